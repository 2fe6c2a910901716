// Text fields: labels (not editable, drawn by their cell) and editable or
// secure entry fields (edited in the toolkit's line editor).
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/TextFieldCell.h"

#include <functional>
#include <memory>

namespace platform::ui {

class TextField;

// What an editable text field tells its delegate (not retained).
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual void controlTextDidBeginEditing(TextField&) {}
    virtual void controlTextDidChange(TextField&) {}
    virtual void controlTextDidEndEditing(TextField&) {}
};

class TextField : public Control {
public:
    TextField();
    explicit TextField(const Rect& frame);
    ~TextField() override;

    Ref<TextFieldCell> textFieldCell() const;
    void setStringValue(const std::string& text) override;
    void setFont(const Font& font) override;
    void setAlignment(TextAlignment a) override;
    void setEnabled(bool flag) override;

    bool isEditable() const;
    void setEditable(bool flag);
    bool isSelectable() const;
    void setSelectable(bool flag);
    bool isBezeled() const;
    void setBezeled(bool flag);
    bool isBordered() const;
    void setBordered(bool flag);
    bool drawsBackground() const;
    void setDrawsBackground(bool flag);
    Color textColor() const;
    void setTextColor(const Color& c);
    Color backgroundColor() const;
    void setBackgroundColor(const Color& c);
    std::string placeholderString() const;
    void setPlaceholderString(const std::string& text);
    // A secure field shows bullets instead of its text.
    bool isSecure() const { return secure_; }
    void setSecure(bool flag);

    void setDelegate(const Ref<Object>& delegate) { delegate_ = delegate; }
    Ref<Object> delegate() const { return delegate_.lock(); }

    // A key filter sees every character typed into the field before it
    // goes in, and may refuse it, silently or with a beep.
    enum class KeyFilterResult { Accept, Refuse, RefuseWithBeep };
    using KeyFilter = std::function<KeyFilterResult(const Event&)>;
    void setKeyFilter(KeyFilter filter);
    const KeyFilter& keyFilter() const { return keyFilter_; }
    // Asks the key filter about a key (for keys that come in another way);
    // false when refused (a beep when asked for).
    bool typeKey(const Event& key);
    // The selected characters [start, end) of an editable field.
    void setSelectedRange(int start, int end);
    void selectedRange(int* start, int* end) const;

    // For tests: types the text as keystrokes at the end of the editor's
    // text, as the user would ("\b" is the Backspace key).
    void typeKeys(const std::string& text);

    // Makes the field first responder with all its text selected.
    void selectText(const Ref<Object>& sender = nullptr);
    bool isEditing() const;

    // Edit actions that reach the field through the responder chain.
    void copy(const Ref<Object>& sender);
    void cut(const Ref<Object>& sender);
    void paste(const Ref<Object>& sender);
    void selectAll(const Ref<Object>& sender);
    // Edit > Delete: the selected text goes, the clipboard stays as it is.
    void deleteSelection(const Ref<Object>& sender);

    bool acceptsFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void keyDown(const Event& e) override;
    void drawRect(GraphicsContext& context, const Rect& dirty) override;

    struct Editor;

protected:
    Ref<Cell> makeCell() const override;
    void frameDidChange(const Rect& old) override;
    // Where the line editor sits in the field (all of it here).
    virtual Rect editorFrame() const;
    // Places the line editor again (after editorFrame() changed).
    void placeEditor();

private:
    void updateEditor();
    TextFieldDelegate* textDelegate() const;
    void editorFocused();
    void editorChanged();
    void editorFinished();
    void editorReturn();

    std::unique_ptr<Editor> editor_;
    KeyFilter keyFilter_;
    bool secure_ = false;
    bool inFocusChange_ = false;
    bool returnSentAction_ = false;
    Weak<Object> delegate_;
};

}   // namespace platform::ui
