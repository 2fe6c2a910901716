/*
 * Shows part of a document view by moving the bounds origin over it; the document itself is the
 * first subview and there is no separate pointer to it. Changes to the document or to either frame
 * pass the current origin through constrainScrollPoint. A changed document frame is then reported
 * to the enclosing scroll view, if the superview is one.
 */
#include "platform/ui/ClipView.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>

namespace platform::ui {

ClipView::ClipView() : ClipView(Rect()) {}

ClipView::ClipView(const Rect& frame) : View(frame), background_(Color::controlBackgroundColor()) {
    setAutoresizesSubviews(false);
}

Ref<View> ClipView::documentView() const { return subviews().empty() ? nullptr : subviews().front(); }

// The new view is added before the origin is worked out, because isFlipped answers for the
// document in place. Scrolling starts at the document's top, which is maxY less the clip height
// when unflipped.
void ClipView::setDocumentView(const Ref<View>& view) {
    while (!subviews().empty()) subviews().front()->removeFromSuperview();
    if (!view) return;
    addSubview(view);
    Rect d = view->frame();
    setBoundsOrigin(constrainScrollPoint(isFlipped() ? d.origin : Point{d.minX(), d.maxY() - frame().height()}));
    documentFrameDidChange();
}

bool ClipView::isFlipped() const {
    Ref<View> doc = documentView();
    return doc ? doc->isFlipped() : false;
}

Rect ClipView::documentRect() const {
    Ref<View> doc = documentView();
    return doc ? doc->frame() : bounds();
}

Rect ClipView::documentVisibleRect() const {
    Ref<View> doc = documentView();
    if (!doc) return bounds();
    return doc->convertRectFromView(bounds(), this).intersection(doc->bounds());
}

// The std::max calls keep each upper limit from falling below the lower one, as std::clamp
// requires.
Point ClipView::constrainScrollPoint(Point p) const {
    Rect d = documentRect();
    Size s = frame().size;
    double maxX = std::max(d.minX(), d.maxX() - s.width);
    p.x = std::clamp(p.x, d.minX(), maxX);
    if (isFlipped()) {
        double maxY = std::max(d.minY(), d.maxY() - s.height);
        p.y = std::clamp(p.y, d.minY(), maxY);
    } else {
        // An unflipped document shorter than the clip view shows at the top.
        double top = d.maxY() - s.height;
        // A document from y 0 to 50 in a clip 200 high gives -150, so it fills the top 50 units.
        p.y = d.height() <= s.height ? top : std::clamp(p.y, d.minY(), top);
    }
    return p;
}

void ClipView::scrollToPoint(Point p) { setBoundsOrigin(p); }

void ClipView::documentFrameDidChange() {
    Point want = constrainScrollPoint(bounds().origin);
    if (want != bounds().origin) setBoundsOrigin(want);
    if (auto* sv = dynamic_cast<ScrollView*>(superview())) {
        sv->tile();
        sv->reflectScrolledClipView(*this);
    }
}

void ClipView::frameDidChange(const Rect&) {
    Point want = constrainScrollPoint(bounds().origin);
    if (want != bounds().origin) setBoundsOrigin(want);
}

void ClipView::drawRect(GraphicsContext& context, const Rect& dirty) {
    if (drawsBackground_) context.fillRect(dirty, background_, CompositeOp::Copy);
}

}   // namespace platform::ui
