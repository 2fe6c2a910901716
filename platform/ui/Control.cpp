/*
 * Forwards a control's value, look and enabled state to its cell, and turns mouse tracking or a
 * programmed click into an action or a command event. mouseDown() starts the cell's tracking,
 * mouseDragged() keeps the highlight in step with the pointer, and mouseUp() calls clicked() when
 * tracking was still on and the pointer is inside. clicked() ends in sendAction(), where a command
 * code takes precedence over the action. Without a cell the getters answer defaults and the
 * setters just ask for a redraw.
 */
#include "platform/ui/Control.h"

#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"

namespace platform::ui {

Control::Control() : Control(Rect()) {}

// While this constructor runs, makeCell() resolves to Control's own version; a subclass replaces
// the cell by calling installCell() from its constructor.
Control::Control(const Rect& frame) : View(frame) { installCell(); }

Ref<Cell> Control::makeCell() const { return std::make_shared<ActionCell>(); }

void Control::installCell() { setCell(makeCell()); }

void Control::setCell(const Ref<Cell>& cell) {
    // The old cell is shared and may outlive the change, so it loses its link to this control
    // before the new one is linked.
    if (cell_) cell_->setControlView(nullptr);
    cell_ = cell;
    if (cell_) cell_->setControlView(this);
    setNeedsDisplay();
}

std::string Control::stringValue() const { return cell_ ? cell_->stringValue() : std::string(); }

void Control::setStringValue(const std::string& text) {
    if (cell_) cell_->setStringValue(text);
    setNeedsDisplay();
}

int Control::intValue() const { return cell_ ? cell_->intValue() : 0; }

void Control::setIntValue(int v) {
    if (cell_) cell_->setIntValue(v);
    setNeedsDisplay();
}

double Control::doubleValue() const { return cell_ ? cell_->doubleValue() : 0; }

void Control::setDoubleValue(double v) {
    if (cell_) cell_->setDoubleValue(v);
    setNeedsDisplay();
}

Font Control::font() const { return cell_ ? cell_->font() : Font(); }

void Control::setFont(const Font& font) {
    if (cell_) cell_->setFont(font);
    setNeedsDisplay();
}

TextAlignment Control::alignment() const { return cell_ ? cell_->alignment() : TextAlignment::Left; }

void Control::setAlignment(TextAlignment a) {
    if (cell_) cell_->setAlignment(a);
    setNeedsDisplay();
}

bool Control::isEnabled() const { return cell_ ? cell_->isEnabled() : true; }

void Control::setEnabled(bool flag) {
    if (cell_) cell_->setEnabled(flag);
    setNeedsDisplay();
}

void Control::setTarget(const Ref<Object>& target) {
    target_ = target;
    // The weak pointer alone cannot tell a target never set from one that died; sendAction() needs
    // the difference.
    hasTarget_ = target != nullptr;
}

bool Control::sendAction(const Selector& action, const Ref<Object>& target) {
    if (!action) return false;
    Ref<Object> self = selfAs<Control>();
    return Application::shared().sendAction(action, target, self);
}

bool Control::sendAction() {
    if (command_) return sendCommand(command_, window());
    Ref<Object> t = target_.lock();
    // A null target would send the action up the responder chain, to a receiver nobody chose.
    if (hasTarget_ && !t) return false;   // the target went away
    return sendAction(action_, t);
}

void Control::performClick(const Ref<Object>&) {
    if (!isEnabled()) return;
    // The action may drop the last other reference to this control.
    Ref<Control> keep = selfAs<Control>();
    if (cell_) {
        cell_->highlight(true, bounds(), *this);
        cell_->highlight(false, bounds(), *this);
    }
    clicked();
}

void Control::sizeToFit() {
    if (!cell_) return;
    Size s = cell_->cellSize();
    setFrameSize(s);
}

void Control::drawRect(GraphicsContext& context, const Rect&) {
    if (cell_) cell_->drawWithFrame(context, bounds(), *this);
}

void Control::mouseDown(const Event& e) {
    if (!cell_ || !isEnabled()) return;
    Point p = convertPointFromView(e.locationInWindow(), nullptr);
    tracking_ = cell_->startTrackingAt(p, *this);
    lastPoint_ = p;
    if (tracking_) cell_->highlight(true, bounds(), *this);
}

void Control::mouseDragged(const Event& e) {
    if (!tracking_ || !cell_) return;
    Point p = convertPointFromView(e.locationInWindow(), nullptr);
    bool inside = bounds().contains(p);
    // Once the cell ends the tracking, later drags are ignored and the release does not click.
    if (!cell_->continueTracking(lastPoint_, p, *this)) tracking_ = false;
    cell_->highlight(inside && tracking_, bounds(), *this);
    lastPoint_ = p;
}

void Control::mouseUp(const Event& e) {
    if (!cell_) return;
    Ref<Control> keep = selfAs<Control>();
    bool was = tracking_;
    tracking_ = false;
    Point p = convertPointFromView(e.locationInWindow(), nullptr);
    cell_->stopTracking(lastPoint_, p, *this, true);
    cell_->highlight(false, bounds(), *this);
    if (was && bounds().contains(p)) clicked();
}

void Control::clicked() { sendAction(); }

}   // namespace platform::ui
