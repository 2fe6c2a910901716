/*
 * Gives cells their basic behaviour: a cell holds text or an image together with its look and
 * state, and the setters here call changed() so that the view in controlView_ is redrawn. Numbers
 * are converted to and from the text, which is the one stored value. Sizes and inner rectangles
 * start from the same border inset, and drawing runs from drawWithFrame, which strokes the border,
 * to drawInteriorWithFrame. For editing in place a FieldEditor is set up first, then given a
 * session, and only then a caret or selection.
 */
#include "platform/ui/Cell.h"

#include "platform/ui/FieldEditor.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform::ui {

namespace {

constexpr double kTextInset = 2;   // left and right of the text

// The inset equals the number of nested lines drawWithFrame strokes, two for a bezel and one for a
// border, so the two have to change together.
double borderInset(const Cell& c) {
    if (c.isBezeled()) return 2;
    if (c.isBordered()) return 1;
    return 0;
}

}   // namespace

Cell::Cell() : Cell(std::string()) {}

Cell::Cell(const std::string& text) : type_(CellType::Text), text_(text) {}

Cell::Cell(const Ref<Image>& image) : type_(CellType::Image), image_(image) {}

// A copy starts unhighlighted and without a view, so changing it does not redraw the original's
// view. The image is shared and not duplicated. Fields are listed by hand, so a new one must be
// added here or copies will lose it.
Cell::Cell(const Cell& o)
    : Object(o), type_(o.type_), text_(o.text_), represented_(o.represented_), font_(o.font_), alignment_(o.alignment_),
      wraps_(o.wraps_), lineBreakMode_(o.lineBreakMode_), enabled_(o.enabled_), editable_(o.editable_),
      selectable_(o.selectable_), bordered_(o.bordered_), bezeled_(o.bezeled_), highlighted_(false), image_(o.image_),
      state_(o.state_), allowsMixed_(o.allowsMixed_), controlView_(nullptr), scrollable_(o.scrollable_),
      showsFirstResponder_(o.showsFirstResponder_) {}

// Makes a plain Cell, so a subclass has to override this or its copies lose their own type and
// fields.
Ref<Cell> Cell::copy() const { return std::make_shared<Cell>(*this); }

void Cell::changed() {
    // A cell that is not yet in a view has no controlView_; its setters then just store the value.
    if (controlView_) controlView_->setNeedsDisplay();
}

void Cell::setStringValue(const std::string& text) {
    if (text_ == text) return;
    text_ = text;
    changed();
}

// Reads through the virtual stringValue(), so a ButtonCell yields its state. Text without a
// leading number gives 0, and "12 items" gives 12.
int Cell::intValue() const { return std::atoi(stringValue().c_str()); }

void Cell::setIntValue(int v) { setStringValue(std::to_string(v)); }

double Cell::doubleValue() const { return std::atof(stringValue().c_str()); }

void Cell::setDoubleValue(double v) {
    char buf[64];
    // The format keeps six significant digits: 0.5 is stored as "0.5", but 1234567 as
    // "1.23457e+06".
    std::snprintf(buf, sizeof buf, "%g", v);
    setStringValue(buf);
}

void Cell::setFont(const Font& font) {
    font_ = font;
    changed();
}

void Cell::setAlignment(TextAlignment a) {
    alignment_ = a;
    changed();
}

void Cell::setWraps(bool flag) {
    wraps_ = flag;
    // Turning wrapping on replaces a truncating mode with WordWrap. Turning it off changes
    // WordWrap to Clip and leaves a truncating mode as it is.
    if (flag)
        lineBreakMode_ = LineBreakMode::WordWrap;
    else if (lineBreakMode_ == LineBreakMode::WordWrap)
        lineBreakMode_ = LineBreakMode::Clip;
    changed();
}

void Cell::setLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    wraps_ = mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharWrap;
    changed();
}

void Cell::setEnabled(bool flag) {
    enabled_ = flag;
    changed();
}

void Cell::setBordered(bool flag) {
    bordered_ = flag;
    // Border and bezel exclude each other, but turning one off does not bring the other back.
    if (flag) bezeled_ = false;
    changed();
}

void Cell::setBezeled(bool flag) {
    bezeled_ = flag;
    if (flag) bordered_ = false;
    changed();
}

void Cell::setHighlighted(bool flag) {
    if (highlighted_ == flag) return;
    highlighted_ = flag;
    changed();
}

void Cell::setImage(const Ref<Image>& image) {
    image_ = image;
    // A text cell stays a text cell when it gets an image, which is what lets BrowserCell show
    // both.
    if (image && type_ == CellType::Null) type_ = CellType::Image;
    changed();
}

void Cell::setState(int state) {
    // Where mixed is not allowed, -1 is taken as on and not as off.
    if (state < 0 && !allowsMixed_) state = OnState;
    if (state > 0) state = OnState;
    if (state_ == state) return;
    state_ = state;
    changed();
}

// With mixed allowed the cycle is off, on, mixed, off; without it, off and on alternate. A cell
// still in the mixed state goes to off in either case.
int Cell::nextState() const {
    if (state_ == OffState) return OnState;
    if (state_ == OnState) return allowsMixed_ ? MixedState : OffState;
    return OffState;
}

Size Cell::cellSize() const {
    double b = borderInset(*this);
    Size s;
    if (type_ == CellType::Text) {
        Size t = font_.sizeOfString(stringValue());
        // Text 30 wide in a bezelled cell gives 30 + 4 for the text insets + 4 for the bezel = 38.
        s = Size{t.width + 2 * kTextInset, std::ceil(font_.lineHeight())};
    } else if (type_ == CellType::Image && image_) {
        s = image_->size();
    }
    return Size{s.width + 2 * b, s.height + 2 * b};
}

Size Cell::cellSizeForBounds(const Rect& bounds) const {
    if (type_ != CellType::Text) {
        Size s = cellSize();
        return Size{std::min(s.width, bounds.width()), s.height};
    }
    double b = borderInset(*this);
    if (wraps_) {
        // Bounds of 100 with a bezel leave 100 - 4 - 4 = 92 for the text. Very narrow bounds still
        // give a positive wrapping width of 1.
        double width = std::max(1.0, bounds.width() - 2 * b - 2 * kTextInset);
        Size t = font_.sizeOfString(stringValue(), width);
        // Empty text still takes the height of one line.
        double h = std::max(t.height, std::ceil(font_.lineHeight()));
        return Size{std::min(bounds.width(), t.width + 2 * kTextInset + 2 * b), h + 2 * b};
    }
    Size s = cellSize();
    return Size{std::min(s.width, bounds.width()), s.height};
}

Rect Cell::drawingRectForBounds(const Rect& bounds) const {
    double b = borderInset(*this);
    return bounds.insetBy(b, b);
}

Rect Cell::titleRectForBounds(const Rect& bounds) const {
    Rect r = drawingRectForBounds(bounds);
    return r.insetBy(kTextInset, 0);
}

Rect Cell::imageRectForBounds(const Rect& bounds) const { return drawingRectForBounds(bounds); }

Color Cell::textColorForDrawing() const {
    if (!enabled_) return Color::disabledControlTextColor();
    if (highlighted_) return Color::selectedTextColor();
    return Color::controlTextColor();
}

void Cell::drawWithFrame(GraphicsContext& ctx, const Rect& frame, View& view) {
    if (bezeled_) {
        ctx.strokeRect(frame, Color::controlShadowColor());
        ctx.strokeRect(frame.insetBy(1, 1), Color::controlHighlightColor().blended(0.5, Color::controlShadowColor()));
    } else if (bordered_) {
        ctx.strokeRect(frame, Color::black());
    }
    drawInteriorWithFrame(ctx, frame, view);
}

void Cell::drawInteriorWithFrame(GraphicsContext& ctx, const Rect& frame, View& view) {
    Rect inner = drawingRectForBounds(frame);
    if (highlighted_ && type_ == CellType::Text) ctx.fillRect(inner, Color::selectedControlColor());
    if (type_ == CellType::Image) {
        if (!image_) return;
        Rect ir = imageRectForBounds(frame);
        Size s = image_->size();
        // The image is centred at its own size and not scaled, so one larger than the cell sticks
        // out equally on opposite sides.
        Rect into(ir.minX() + (ir.width() - s.width) / 2, ir.minY() + (ir.height() - s.height) / 2, s.width, s.height);
        ctx.drawImage(*image_, into, Rect(), CompositeOp::SourceOver, enabled_ ? 1.0 : 0.5);
        return;
    }
    if (type_ != CellType::Text) return;
    Rect tr = titleRectForBounds(frame);
    // Text on one line is centred vertically, while wrapping text keeps the full height and starts
    // at the top.
    if (!wraps_) {
        double lh = std::ceil(font_.lineHeight());
        if (tr.height() > lh) {
            double off = std::floor((tr.height() - lh) / 2);
            tr = Rect(tr.minX(), tr.minY() + off, tr.width(), lh);
        }
    }
    (void)view;
    ctx.drawString(stringValue(), tr, font_, textColorForDrawing(), alignment_, lineBreakMode_);
}

void Cell::highlight(bool flag, const Rect& frame, View& view) {
    if (highlighted_ == flag) return;
    highlighted_ = flag;
    // Redraws just the given frame in the given view, where setHighlighted goes through
    // controlView_ and needs the cell to be attached to it.
    view.setNeedsDisplayInRect(frame);
}

bool Cell::startTrackingAt(Point, View&) { return true; }
bool Cell::continueTracking(Point, Point, View&) { return true; }
void Cell::stopTracking(Point, Point, View&, bool) {}

Ref<Cell> ActionCell::copy() const { return std::make_shared<ActionCell>(*this); }

// ---------------------------------------------------------------------------
// Editing in place

namespace {

// Sets the editor up for a session of the cell: its text wraps at the
// frame's width when the cell wraps, else runs on in one line.
bool prepareEditor(Cell& cell, const Rect& frame, View& controlView, FieldEditor* editor) {
    // Without an editor or a window no session is begun, and the callers return without any
    // effect.
    if (!editor || !controlView.window()) return false;
    editor->setFont(cell.font());
    editor->setAlignment(cell.alignment());
    editor->setWidthTracksTextView(false);
    editor->setHeightTracksTextView(false);
    editor->setContainerSize(Size{cell.wraps() ? frame.width() : 1e7, 1e7});
    return true;
}

}   // namespace

void Cell::editWithFrame(const Rect& frame, View& controlView, FieldEditor* editor, const Ref<Object>& delegate,
                         const Event* event) {
    if (!prepareEditor(*this, frame, controlView, editor)) return;
    // Holds the editor for the rest of the method, in case something run by beginSession lets go
    // of the last other reference.
    Ref<FieldEditor> keep = editor->selfAs<FieldEditor>();
    editor->beginSession(self(), controlView, frame, stringValue(), delegate);
    if (event) editor->placeCaretAt(*event);
}

void Cell::selectWithFrame(const Rect& frame, View& controlView, FieldEditor* editor, const Ref<Object>& delegate,
                           int start, int length) {
    if (!prepareEditor(*this, frame, controlView, editor)) return;
    Ref<FieldEditor> keep = editor->selfAs<FieldEditor>();
    editor->beginSession(self(), controlView, frame, stringValue(), delegate);
    // Follows beginSession because that call hands over the text the range refers to.
    editor->setSelectedRange(start, length);
}

void Cell::endEditing(FieldEditor* editor) {
    // The editor may be serving another cell by now, so a session is ended only when this cell is
    // its client.
    if (!editor || editor->client().get() != this) return;
    Ref<FieldEditor> keep = editor->selfAs<FieldEditor>();
    editor->endEditing(TextMovement::Other);
}

}   // namespace platform::ui
