/*
 * Stacks two subviews with a divider between them and keeps them filling the view. adjustSubviews,
 * setDividerPosition and divider drags go through placeSubviews, which sets both frames, and then
 * didResizeSubviews, which tells the delegate. The divider's position is not stored but read back
 * from the first subview's frame, so a delegate that lays the subviews out itself moves the
 * divider too.
 */
#include "platform/ui/SplitView.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

void SplitViewDelegate::splitViewResizeSubviewsWithOldSize(SplitView& splitView, Size) { splitView.adjustSubviews(); }

SplitView::SplitView() : SplitView(Rect()) {}

SplitView::SplitView(const Rect& frame) : View(frame) {}

void SplitView::setDelegate(const Ref<Object>& delegate) { delegate_ = delegate; }

SplitViewDelegate* SplitView::splitDelegate() const {
    Ref<Object> d = delegate_.lock();
    // The local reference ends with this call, so callers lock delegate_ themselves to keep the
    // returned pointer valid. A delegate of another type gives null.
    return dynamic_cast<SplitViewDelegate*>(d.get());
}

Rect SplitView::dividerRect() const {
    if (subviews().size() < 2) return Rect();
    return Rect(0, subviews()[0]->frame().maxY(), bounds().width(), dividerThickness());
}

double SplitView::dividerPosition() const { return subviews().empty() ? 0 : subviews()[0]->frame().maxY(); }

bool SplitView::isSubviewCollapsed(const View& subview) const {
    return subview.superview() == this && subview.frame().height() <= 0;
}

void SplitView::placeSubviews(double upper) {
    if (subviews().size() < 2) return;
    double w = bounds().width(), t = dividerThickness();
    double room = std::max(0.0, bounds().height() - t);
    // With height 109 and thickness 9 the room is 100; a request for 130 becomes 100 and leaves
    // the lower subview at height 0.
    upper = std::clamp(upper, 0.0, room);
    Rect a(0, 0, w, upper), b(0, upper + t, w, room - upper);
    View& first = *subviews()[0];
    View& second = *subviews()[1];
    if (first.frame() != a) first.setFrame(a);
    if (second.frame() != b) second.setFrame(b);
    resetCursorRects();
    setNeedsDisplay();
}

void SplitView::didResizeSubviews() {
    if (resizing_) return;   // told once the resize is done
    Ref<Object> keep = delegate_.lock();
    if (auto* d = splitDelegate()) d->splitViewDidResizeSubviews(*this);
}

void SplitView::adjustSubviews() {
    if (subviews().size() < 2) return;
    double a = std::max(0.0, subviews()[0]->frame().height());
    double b = std::max(0.0, subviews()[1]->frame().height());
    double room = std::max(0.0, bounds().height() - dividerThickness());
    // Heights 30 and 60 in a room of 120 become 40 and 80. When both are zero there is no
    // proportion to keep, so the room is halved.
    double upper = a + b > 0 ? std::round(room * a / (a + b)) : std::round(room / 2);
    placeSubviews(upper);
    didResizeSubviews();
}

void SplitView::setDividerPosition(double y) {
    placeSubviews(y);
    didResizeSubviews();
}

void SplitView::resizeSubviewsWithOldSize(Size oldSize) {
    Ref<Object> keep = delegate_.lock();
    // adjustSubviews ends in didResizeSubviews, whether called here or by the delegate. The flag
    // mutes that call, so the delegate hears once, below.
    resizing_ = true;
    if (auto* d = splitDelegate())
        d->splitViewResizeSubviewsWithOldSize(*this, oldSize);
    else
        adjustSubviews();
    resizing_ = false;
    didResizeSubviews();
}

void SplitView::resetCursorRects() {
    View::resetCursorRects();
    // Remembered so that drawRect can notice a divider moved without placeSubviews and renew the
    // cursor area.
    cursorDivider_ = dividerRect();
    if (!cursorDivider_.isEmpty()) addCursorRect(cursorDivider_, Cursor::ResizeUpDown);
}

void SplitView::mouseDown(const Event& e) {
    Point p = convertPointFromView(e.locationInWindow(), nullptr);
    Rect divider = dividerRect();
    Window* w = window();
    if (divider.isEmpty() || !divider.contains(p) || !w) return View::mouseDown(e);
    // The loop below handles events and calls the delegate before mouseDown returns, so both
    // objects are held until it ends.
    Ref<View> keep = selfAs<View>();
    Ref<Object> keepDelegate = delegate_.lock();
    // A press at y 104 on a divider starting at 100 gives 4; dragging to 154 then asks for 150, so
    // the divider doesn't jump to the pointer.
    double grab = p.y - divider.minY();   // where on the divider it was taken
    double t = dividerThickness();
    for (;;) {
        std::optional<Event> next =
            w->nextEventMatchingMask(eventMask(EventType::LeftMouseDragged) | eventMask(EventType::LeftMouseUp));
        if (!next) break;
        Point q = convertPointFromView(next->locationInWindow(), nullptr);
        double room = std::max(0.0, bounds().height() - t);
        double want = std::round(q.y - grab);
        double lo = 0, hi = room;
        auto* d = splitDelegate();
        if (d) {
            lo = std::clamp(d->splitViewConstrainMinCoordinate(*this, 0, 0), 0.0, room);
            // Using lo as the lower limit keeps hi from falling below it, which the std::clamp for
            // pos requires.
            hi = std::clamp(d->splitViewConstrainMaxCoordinate(*this, room, 0), lo, room);
        }
        double pos = std::clamp(want, lo, hi);
        // Past a bound, a subview that may collapse goes once the drag has
        // gone more than half way from the bound to the far end.
        if (d && want < lo && want < lo / 2 && d->splitViewCanCollapseSubview(*this, *subviews()[0])) pos = 0;
        // With room 100 and hi 80, the lower subview can collapse once the drag passes 90.
        if (d && want > hi && want > (hi + room) / 2 && d->splitViewCanCollapseSubview(*this, *subviews()[1]))
            pos = room;
        if (pos != dividerPosition()) {
            placeSubviews(pos);
            didResizeSubviews();
        }
        // Tested last, so the point of release still moves the divider.
        if (next->type() == EventType::LeftMouseUp) break;
    }
}

void SplitView::drawRect(GraphicsContext& context, const Rect&) {
    Rect r = dividerRect();
    // The subviews may have been placed by others.
    if (r != cursorDivider_) resetCursorRects();
    if (!r.isEmpty()) drawDividerInRect(context, r);
}

void SplitView::drawDividerInRect(GraphicsContext& context, const Rect& r) {
    // A dimple in the middle of the bar.
    double d = std::min(6.0, r.height() - 2);
    if (d <= 0) return;
    Rect dot(r.midX() - d / 2, r.midY() - d / 2, d, d);
    context.fillOval(dot, Color::controlShadowColor());
    context.strokeOval(dot, Color::darkGray(), 0.5);
}

}   // namespace platform::ui
