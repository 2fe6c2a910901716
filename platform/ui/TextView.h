// A plain multi-line text view: text in one font, edited in the toolkit's
// plain text editor with its own scroll bars. What the user types is read
// back with string(); lines end in "\n".
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace platform::ui {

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

    void setFrame(const Rect& frame) override;

private:
    struct Editor;
    std::unique_ptr<Editor> editor_;
    bool editable_ = true;
    Font font_ = Font::userFixedPitchFont(11);
    void updateEditor();
};

} // namespace platform::ui
