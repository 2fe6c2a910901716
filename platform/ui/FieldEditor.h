// The field editor: the one text editor a window lends to the cells that
// edit text in place (a name typed over an icon or a row). A cell places it
// as a subview of its control (Cell::editWithFrame / selectWithFrame) and
// names a delegate; Return, Tab, Escape or a click elsewhere in the window
// end the session, and the delegate hears of its beginning, its changes and
// its end.
//
// The editor grows with its text in the directions it is resizable in,
// within its minimum and maximum size; its text container (the width the
// text wraps at) follows the view's width or height when it tracks them.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace platform::ui {

class Cell;
class FieldEditor;

// How an editing session ended (FieldEditor::textMovement()).
enum class TextMovement {
    Other = 0,   // a click elsewhere, or the program ended it
    Return = 0x10,
    Tab = 0x11,
    Backtab = 0x12,
    Cancel = 0x17,   // Escape: the text was put back as it was
};

// What the field editor tells its delegate (not retained).
class TextDelegate {
public:
    virtual ~TextDelegate() = default;
    // Asked at the first change of a session, the editor showing it; false
    // takes the change back (the session goes on, and asks again at the
    // next change).
    virtual bool textShouldBeginEditing(FieldEditor&) { return true; }
    virtual void textDidBeginEditing(FieldEditor&) {}
    virtual void textDidChange(FieldEditor&) {}
    // Once per session, however it ended (textMovement() tells how).
    virtual void textDidEndEditing(FieldEditor&) {}
};

class FieldEditor : public View {
public:
    FieldEditor();
    ~FieldEditor() override;

    // --- text ---------------------------------------------------------
    std::string string() const;
    // Sets the text as the program's (no delegate calls, no undo step).
    void setString(const std::string& text);
    Font font() const { return font_; }
    void setFont(const Font& font);
    TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment a);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& c);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool flag);
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& c);

    // --- selection (character offsets) ------------------------------------
    void setSelectedRange(int start, int length);
    void selectedRange(int* start, int* length) const;
    void selectAll(const Ref<Object>& sender = nullptr);

    // --- size ---------------------------------------------------------
    bool isHorizontallyResizable() const { return hResizable_; }
    void setHorizontallyResizable(bool flag);
    bool isVerticallyResizable() const { return vResizable_; }
    void setVerticallyResizable(bool flag);
    Size minSize() const { return minSize_; }
    void setMinSize(Size size);
    Size maxSize() const { return maxSize_; }
    void setMaxSize(Size size);
    // Sets the frame's size kept within the minimum and maximum.
    void setConstrainedFrameSize(Size size);
    // Grows or shrinks the frame to the text in the resizable directions.
    void sizeToFit();

    // --- text container -------------------------------------------------
    // The area the text is laid out in; a tracked side follows the view.
    Size containerSize() const;
    void setContainerSize(Size size);
    bool widthTracksTextView() const { return widthTracks_; }
    void setWidthTracksTextView(bool flag);
    bool heightTracksTextView() const { return heightTracks_; }
    void setHeightTracksTextView(bool flag);
    // The size the text needs laid out at the given wrapping width (no
    // limit when not finite).
    Size textSize(double wrapWidth) const;

    // --- undo ---------------------------------------------------------
    bool allowsUndo() const { return allowsUndo_; }
    void setAllowsUndo(bool flag);
    bool canUndo() const;
    bool canRedo() const;
    void undo(const Ref<Object>& sender = nullptr);
    void redo(const Ref<Object>& sender = nullptr);

    // Edit actions reaching the editor through the responder chain.
    void copy(const Ref<Object>& sender);
    void cut(const Ref<Object>& sender);
    void paste(const Ref<Object>& sender);
    // Edit > Delete: the selected text goes, the clipboard stays as it is.
    void deleteSelection(const Ref<Object>& sender);

    // --- the session ----------------------------------------------------
    // The delegate must implement TextDelegate; it is not retained.
    void setDelegate(const Ref<Object>& delegate);
    Ref<Object> delegate() const { return delegate_.lock(); }
    // The object using the editor (the cell that placed it), null between
    // sessions; not retained.
    Ref<Object> client() const { return client_.lock(); }
    // Whether a session runs (placed by a cell and not yet ended).
    bool isEditing() const { return editing_; }
    // How the last session ended.
    TextMovement textMovement() const { return movement_; }
    // Ends the session as if by the key; the delegate hears textDidEndEditing.
    void endEditing(TextMovement movement = TextMovement::Other);

    // --- for Cell -------------------------------------------------------
    // Starts a session for the client in the control: the editor becomes
    // a subview of the control at the frame (the control's coordinates)
    // with the text, and its first responder.
    void beginSession(const Ref<Object>& client, View& control, const Rect& frame, const std::string& text,
                      const Ref<Object>& delegate);
    // Puts the caret where the event clicked (window coordinates).
    void placeCaretAt(const Event& mouse);

    // --- responder ------------------------------------------------------
    bool acceptsFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void keyDown(const Event& e) override;
    void mouseDown(const Event& e) override;
    void drawRect(GraphicsContext& context, const Rect& dirty) override;
    bool isFlipped() const override { return true; }

    struct Impl;

protected:
    void frameDidChange(const Rect& old) override;

private:
    TextDelegate* textDelegate() const;
    void userChanged();
    void applyLook();
    void finish(TextMovement movement);

    std::unique_ptr<Impl> impl_;
    Font font_;
    TextAlignment alignment_ = TextAlignment::Left;
    Color textColor_;
    Color backgroundColor_;
    bool drawsBackground_ = true;
    bool hResizable_ = false;
    bool vResizable_ = false;
    Size minSize_;
    Size maxSize_{1e7, 1e7};
    Size containerSize_{1e7, 1e7};
    bool widthTracks_ = true;
    bool heightTracks_ = false;
    bool allowsUndo_ = false;
    Weak<Object> delegate_;
    Weak<Object> client_;
    bool editing_ = false;
    bool begun_ = false;   // the delegate heard textDidBeginEditing this session
    bool ending_ = false;
    std::string original_;   // the text as the session began (Escape puts it back)
    TextMovement movement_ = TextMovement::Other;
};

}   // namespace platform::ui
