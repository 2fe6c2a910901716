// Cells: the drawing and mouse-tracking part of controls. A control draws
// one cell; a matrix draws a grid of them. Cells are copied from a
// prototype or made by a factory when a matrix needs new ones.
#pragma once

#include "platform/core/Object.h"
#include "platform/core/Selector.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/UiTypes.h"

#include <functional>
#include <string>

namespace platform::ui {

class Event;
class FieldEditor;
class GraphicsContext;
class Image;
class View;
class Cell;

enum class CellType { Null, Text, Image };

using CellFactory = std::function<Ref<Cell>()>;

class Cell : public Object {
public:
    Cell();                                   // a text cell with empty text
    explicit Cell(const std::string& text);   // a text cell
    explicit Cell(const Ref<Image>& image);   // an image cell
    Cell(const Cell& other);
    Cell& operator=(const Cell&) = delete;
    // A copy of the same class; every subclass answers its own.
    virtual Ref<Cell> copy() const;

    CellType type() const { return type_; }
    void setType(CellType t) { type_ = t; }

    // --- value --------------------------------------------------------
    virtual std::string stringValue() const { return text_; }
    virtual void setStringValue(const std::string& text);
    int intValue() const;
    void setIntValue(int v);
    double doubleValue() const;
    void setDoubleValue(double v);
    Ref<Object> representedObject() const { return represented_; }
    void setRepresentedObject(const Ref<Object>& object) { represented_ = object; }
    virtual std::string title() const { return stringValue(); }
    virtual void setTitle(const std::string& title) { setStringValue(title); }

    // --- look ---------------------------------------------------------
    Font font() const { return font_; }
    void setFont(const Font& font);
    TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment a);
    bool wraps() const { return wraps_; }
    void setWraps(bool flag);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool flag);
    bool isEditable() const { return editable_; }
    void setEditable(bool flag) {
        editable_ = flag;
        if (flag) selectable_ = true;
    }
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool flag) {
        selectable_ = flag;
        if (!flag) editable_ = false;
    }
    bool isBordered() const { return bordered_; }
    void setBordered(bool flag);
    bool isBezeled() const { return bezeled_; }
    void setBezeled(bool flag);
    // Where in the title (in UTF-16 units) the letter is that Alt and it
    // reach the control with: drawn underlined, the title kept as it is.
    // -1 for none; the window gives the letters as it comes on screen.
    int mnemonicIndex() const { return mnemonicIndex_; }
    void setMnemonicIndex(int index) { mnemonicIndex_ = index; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool flag);
    Ref<Image> image() const { return image_; }
    virtual void setImage(const Ref<Image>& image);

    // --- state --------------------------------------------------------
    int state() const { return state_; }
    virtual void setState(int state);
    bool allowsMixedState() const { return allowsMixed_; }
    void setAllowsMixedState(bool flag) { allowsMixed_ = flag; }
    int nextState() const;
    void setNextState() { setState(nextState()); }

    // --- tag, target and action (kept by ActionCell; nothing here) ------
    virtual int tag() const { return -1; }
    virtual void setTag(int) {}
    virtual Selector action() const { return Selector(); }
    virtual void setAction(const Selector&) {}
    virtual Ref<Object> target() const { return nullptr; }
    virtual void setTarget(const Ref<Object>&) {}
    virtual std::string keyEquivalent() const { return std::string(); }

    // --- geometry -----------------------------------------------------
    // The size the cell needs, and the size it needs within the bounds:
    // the width is kept within the bounds, and wrapped text is measured at
    // the bounds' width.
    virtual Size cellSize() const;
    virtual Size cellSizeForBounds(const Rect& bounds) const;
    virtual Rect drawingRectForBounds(const Rect& bounds) const;
    virtual Rect titleRectForBounds(const Rect& bounds) const;
    virtual Rect imageRectForBounds(const Rect& bounds) const;

    // --- drawing ------------------------------------------------------
    // Border, background and interior.
    virtual void drawWithFrame(GraphicsContext& context, const Rect& frame, View& controlView);
    virtual void drawInteriorWithFrame(GraphicsContext& context, const Rect& frame, View& controlView);
    // Sets the highlight and redraws the cell's frame in the view.
    virtual void highlight(bool flag, const Rect& frame, View& controlView);
    // The colour of the text as it is drawn now.
    virtual Color textColorForDrawing() const;

    // --- mouse tracking (the control calls these as the mouse moves) -----
    virtual bool startTrackingAt(Point p, View& controlView);
    virtual bool continueTracking(Point last, Point current, View& controlView);
    virtual void stopTracking(Point last, Point stop, View& controlView, bool mouseIsUp);

    // --- editing in place with the window's field editor ------------------
    // Places the editor as a subview of the control at the frame (the
    // control's coordinates) with the cell's text, font and alignment, makes
    // it the window's first responder and names the delegate (which must
    // implement TextDelegate). editWithFrame puts the caret where the mouse
    // event clicked; selectWithFrame selects the characters [start,
    // start + length). Nothing happens without a window or an editor.
    virtual void editWithFrame(const Rect& frame, View& controlView, FieldEditor* editor, const Ref<Object>& delegate,
                               const Event* event);
    virtual void selectWithFrame(const Rect& frame, View& controlView, FieldEditor* editor, const Ref<Object>& delegate,
                                 int start, int length);
    // Ends the session the cell started in the editor (the delegate hears
    // textDidEndEditing) and takes it out of its control; the cell keeps
    // its own value.
    virtual void endEditing(FieldEditor* editor);
    bool isScrollable() const { return scrollable_; }
    void setScrollable(bool flag) { scrollable_ = flag; }
    // Whether the cell shows itself as the first responder (a focus ring).
    bool showsFirstResponder() const { return showsFirstResponder_; }
    void setShowsFirstResponder(bool flag) { showsFirstResponder_ = flag; }

    // The control that draws the cell (not retained).
    View* controlView() const { return controlView_; }
    void setControlView(View* view) { controlView_ = view; }

protected:
    // Asks the control view to redraw.
    void changed();

private:
    CellType type_ = CellType::Text;
    std::string text_;
    Ref<Object> represented_;
    Font font_;
    TextAlignment alignment_ = TextAlignment::Left;
    bool wraps_ = false;
    LineBreakMode lineBreakMode_ = LineBreakMode::Clip;
    bool enabled_ = true;
    bool editable_ = false;
    bool selectable_ = false;
    bool bordered_ = false;
    bool bezeled_ = false;
    int mnemonicIndex_ = -1;
    bool highlighted_ = false;
    Ref<Image> image_;
    int state_ = OffState;
    bool allowsMixed_ = false;
    View* controlView_ = nullptr;   // the control holds the cell
    bool scrollable_ = false;
    bool showsFirstResponder_ = false;
};

// A cell with a tag, a target and an action.
class ActionCell : public Cell {
public:
    using Cell::Cell;
    ActionCell(const ActionCell&) = default;
    Ref<Cell> copy() const override;

    int tag() const override { return tag_; }
    void setTag(int tag) override { tag_ = tag; }
    Selector action() const override { return action_; }
    void setAction(const Selector& action) override { action_ = action; }
    Ref<Object> target() const override { return target_.lock(); }
    void setTarget(const Ref<Object>& target) override { target_ = target; }

private:
    int tag_ = 0;
    Selector action_;
    Weak<Object> target_;
};

}   // namespace platform::ui
