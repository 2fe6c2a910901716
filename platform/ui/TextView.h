// A plain multi-line text view: text in one font, edited in the toolkit's
// plain text editor with its own scroll bars. What the user types is read
// back with string(); lines end in "\n".
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace platform::ui {

class TextView;

// What a text view tells its delegate (not retained) about the user's
// editing; text set by the program is not reported.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual void textDidChange(TextView&) {}
    // The insertion point moved or the selection changed.
    virtual void textViewDidChangeSelection(TextView&) {}
};

class TextView : public View {
public:
    TextView();
    explicit TextView(const Rect& frame);
    ~TextView() override;

    std::string string() const;
    void setString(const std::string& text);
    bool isEditable() const { return editable_; }
    void setEditable(bool flag);
    Font font() const { return font_; }
    void setFont(const Font& font);
    // Adds text at the end.
    void appendString(const std::string& text);
    // For tests: types the text as keystrokes at the end, as the user
    // would ("\b" is the Backspace key).
    void typeKeys(const std::string& text);

    void setDelegate(const Ref<Object>& delegate) { delegate_ = delegate; }
    Ref<Object> delegate() const { return delegate_.lock(); }

    void setFrame(const Rect& frame) override;

private:
    struct Editor;
    std::unique_ptr<Editor> editor_;
    bool editable_ = true;
    bool settingText_ = false;   // the program changes the text: nothing is reported
    Font font_ = Font::userFixedPitchFont(11);
    Weak<Object> delegate_;
    void updateEditor();
    TextViewDelegate* textDelegate() const;
};

}   // namespace platform::ui
