/*
 * Ties a tree of views to a matching tree of Qt widgets: a View creates and deletes its own
 * ViewWidget, and the two trees are relinked together. Qt input enters at the widget, becomes an
 * Event in window coordinates and goes out through the window; painting comes back as drawRect in
 * the view's coordinates. Views measure y upwards unless flipped, Qt downwards, so geometry passes
 * through pointToQt and pointFromQt. frame_ and boundsOrigin_ are the source and widget geometry
 * is derived, so a change to either must be followed by placing the affected widgets again.
 */
#include "platform/ui/View.h"

#include "platform/ui/ClipView.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/DragSupport.h"
#include "platform/ui/qt/Painting.h"
#include "platform/ui/qt/QtSupport.h"
#include "platform/ui/qt/ViewWidget.h"
#include "platform/ui/qt/WindowWidget.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace platform::ui {

// ---------------------------------------------------------------------------
// The widget

namespace detail {

ViewWidget::ViewWidget(View* view) : view_(view) {
    // Qt does not give this widget keyboard focus by click or Tab; the views work with the
    // window's first responder instead.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground, false);
    setAutoFillBackground(false);
}

void ViewWidget::paintEvent(QPaintEvent* e) {
    if (!view_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    GraphicsContext ctx(GraphicsContext::Impl::forView(&p, view_->isFlipped(), view_->bounds()));
    QRect r = e->rect();
    Point a = ViewAccess::pointFromQt(*view_, Point{double(r.left()), double(r.top())});
    // Uses left plus width because QRect::right() is one pixel short of the true edge. In an
    // unflipped view the two corners swap in y, hence the min and fabs below.
    Point b = ViewAccess::pointFromQt(*view_, Point{double(r.left() + r.width()), double(r.top() + r.height())});
    Rect dirty(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    view_->drawRect(ctx, dirty);
}

void ViewWidget::sendMouse(QMouseEvent* e, EventType type, int clickCount) {
    if (!view_ || !view_->window()) return;
    // Holds the view through delivery, as a handler may remove it from its superview and drop the
    // last other reference.
    Ref<View> keep = view_->selfAs<View>();
    Event ev = Event::mouse(type, windowPointOf(*view_, e->position()), modifiersFromQt(e->modifiers()), clickCount,
                            view_->window());
    // Qt counts in milliseconds, the event in seconds: 1500 becomes 1.5.
    ev.setTimestamp(double(e->timestamp()) / 1000.0);
    ev.setHitView(view_);
    WindowAccess::deliver(*view_->window(), ev);
}

void ViewWidget::mousePressEvent(QMouseEvent* e) {
    int count = clickCountForPress(e);
    if (e->button() == Qt::RightButton)
        sendMouse(e, EventType::RightMouseDown, count);
    else if (e->button() == Qt::LeftButton)
        sendMouse(e, EventType::LeftMouseDown, count);
}

// Qt sends this event in place of the second press, so it is handled as a press and
// clickCountForPress works out the count.
void ViewWidget::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void ViewWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton)
        sendMouse(e, EventType::RightMouseUp, 1);
    else if (e->button() == Qt::LeftButton)
        sendMouse(e, EventType::LeftMouseUp, 1);
}

void ViewWidget::mouseMoveEvent(QMouseEvent* e) {
    if (!view_) return;
    if (ViewAccess::hasCursorRects(*view_)) {
        Cursor c;
        Point p = ViewAccess::pointFromQt(*view_, Point{e->position().x(), e->position().y()});
        if (ViewAccess::cursorAt(*view_, p, &c))
            setCursor(qtCursor(c));
        else
            unsetCursor();
    }
    // With both buttons down the drag counts as a left one. Moves without a button go on only when
    // the window accepts them, and Qt reports those only while mouse tracking is on.
    if (e->buttons() & Qt::LeftButton)
        sendMouse(e, EventType::LeftMouseDragged, 1);
    else if (e->buttons() & Qt::RightButton)
        sendMouse(e, EventType::RightMouseDragged, 1);
    else if (view_->window() && view_->window()->acceptsMouseMovedEvents())
        sendMouse(e, EventType::MouseMoved, 0);
}

void ViewWidget::wheelEvent(QWheelEvent* e) {
    if (!view_ || !view_->window()) return;
    Ref<View> keep = view_->selfAs<View>();
    // Angle deltas are eighths of a degree and a usual wheel notch is 15 degrees, taken as three
    // lines: 120 / 8 / 15 * 3 = 3. A pixel delta, when there is one, replaces this at ten pixels a
    // line, so 25 pixels give 2.5.
    QPointF d = e->angleDelta() / 8.0 / 15.0 * 3.0;   // lines
    if (!e->pixelDelta().isNull()) d = QPointF(e->pixelDelta()) / 10.0;
    Event ev = Event::scroll(windowPointOf(*view_, e->position()), d.x(), d.y(), modifiersFromQt(e->modifiers()),
                             view_->window());
    ev.setHitView(view_);
    WindowAccess::deliver(*view_->window(), ev);
}

bool ViewWidget::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip && view_) {
        auto* help = static_cast<QHelpEvent*>(e);
        Point p = ViewAccess::pointFromQt(*view_, Point{double(help->pos().x()), double(help->pos().y())});
        Rect r;
        std::string text = ViewAccess::toolTipAt(*view_, p, &r);
        if (text.empty()) {
            QToolTip::hideText();
            // Ignoring the event lets Qt offer it to the parent widget, so a superview's tool tip
            // can show where this view has none.
            e->ignore();
        } else {
            Point a = ViewAccess::pointToQt(*view_, r.origin);
            Point b = ViewAccess::pointToQt(*view_, Point{r.maxX(), r.maxY()});
            QRect qr(QPoint(int(std::min(a.x, b.x)), int(std::min(a.y, b.y))),
                     QSize(int(std::fabs(b.x - a.x)), int(std::fabs(b.y - a.y))));
            // Qt hides the tip once the pointer leaves qr, so the text of a neighbouring rectangle
            // is asked for afresh.
            QToolTip::showText(help->globalPos(), qs(text), this, qr);
        }
        return true;
    }
    return QWidget::event(e);
}

std::string ViewAccess::toolTipAt(const View& v, Point p, Rect* rect) {
    // Searches from the newest rectangle back, so the later one wins where two overlap. The first
    // hit ends the search even when its text is empty, which keeps the view's plain tool tip from
    // showing there.
    for (auto it = v.toolTips_.rbegin(); it != v.toolTips_.rend(); ++it) {
        if (it->rect.contains(p)) {
            if (rect) *rect = it->rect;
            return it->text ? it->text() : std::string();
        }
    }
    if (!v.toolTip_.empty()) {
        if (rect) *rect = v.bounds();
        return v.toolTip_;
    }
    return {};
}

bool ViewAccess::cursorAt(const View& v, Point p, Cursor* cursor) {
    // As with tool tips the newest rectangle wins; without a hit *cursor is left untouched.
    for (auto it = v.cursorRects_.rbegin(); it != v.cursorRects_.rend(); ++it) {
        if (it->rect.contains(p)) {
            *cursor = it->cursor;
            return true;
        }
    }
    return false;
}

Qt::CursorShape qtCursor(Cursor c) {
    switch (c) {
    case Cursor::Arrow: return Qt::ArrowCursor;
    case Cursor::IBeam: return Qt::IBeamCursor;
    case Cursor::PointingHand: return Qt::PointingHandCursor;
    case Cursor::OpenHand: return Qt::OpenHandCursor;
    case Cursor::ClosedHand: return Qt::ClosedHandCursor;
    case Cursor::Crosshair: return Qt::CrossCursor;
    case Cursor::ResizeLeftRight: return Qt::SplitHCursor;
    case Cursor::ResizeUpDown: return Qt::SplitVCursor;
    case Cursor::Wait: return Qt::WaitCursor;
    }
    return Qt::ArrowCursor;
}

Point windowPointOf(const View& view, QPointF local) {
    Point p = ViewAccess::pointFromQt(view, Point{local.x(), local.y()});
    return view.convertPointToView(p, nullptr);
}

unsigned modifiersFromQt(Qt::KeyboardModifiers m) {
    unsigned out = 0;
    if (m & Qt::ShiftModifier) out |= ShiftKeyMask;
    // Control becomes the command mask and Meta the control mask. On macOS Qt itself reports the
    // Command key as Control, so the mapping holds there too.
    if (m & Qt::ControlModifier) out |= CommandKeyMask;
    if (m & Qt::AltModifier) out |= AlternateKeyMask;
    if (m & Qt::MetaModifier) out |= ControlKeyMask;
    if (m & Qt::KeypadModifier) out |= NumericPadKeyMask;
    return out;
}

int clickCountForPress(const QMouseEvent* e) {
    // A press continues the series when it has the same button, lies within 4 units of the
    // previous press on both axes and comes within the double click interval. It is measured
    // against the press before, not the first: with an interval of 400 ms, presses at 0, 300 and
    // 600 ms count 1, 2, 3. The statics are shared by all view widgets and change on every call,
    // so call this once per press.
    static qint64 lastTime = -1;
    static QPointF lastPos;
    static Qt::MouseButton lastButton = Qt::NoButton;
    static int count = 0;
    qint64 t = qint64(e->timestamp());
    QPointF pos = e->globalPosition();
    bool near = std::fabs(pos.x() - lastPos.x()) <= 4 && std::fabs(pos.y() - lastPos.y()) <= 4;
    if (lastTime >= 0 && e->button() == lastButton && near && t - lastTime <= QApplication::doubleClickInterval())
        ++count;
    else
        count = 1;
    lastTime = t;
    lastPos = pos;
    lastButton = e->button();
    return count;
}

}   // namespace detail

// ---------------------------------------------------------------------------
// View

View::View() : View(Rect()) {}

View::View(const Rect& frame) : frame_(frame) {
    // Qt needs its application object before a widget is made. The widget starts hidden and
    // without a parent; addSubview gives it place and visibility.
    detail::ensureApplication();
    widget_ = new detail::ViewWidget(this);
    widget_->hide();
    widget_->setGeometry(0, 0, int(std::lround(frame.size.width)), int(std::lround(frame.size.height)));
}

View::~View() {
    // Subviews may outlive this view when others hold them. Their widgets must leave the parent
    // first, because Qt deletes child widgets with it and the subviews would be left with dangling
    // pointers.
    for (auto& sub : subviews_) {
        sub->superview_ = nullptr;
        sub->setWindow(nullptr);
        if (sub->widget_) {
            sub->widget_->hide();
            sub->widget_->setParent(nullptr);
        }
    }
    subviews_.clear();
    if (widget_) {
        widget_->detachView();
        delete widget_;
    }
}

void View::setFrame(const Rect& frame) {
    Rect old = frame_;
    // Stored before the subviews are resized: they read the new size from here and are passed only
    // the old one.
    frame_ = frame;
    if (old.size != frame.size) {
        if (autoresizesSubviews_) resizeSubviewsWithOldSize(old.size);
        if (!cursorRects_.empty()) resetCursorRects();
    }
    placeWidget();
    // Needed even for subviews whose frames did not change, since in an unflipped view their Qt y
    // depends on this height. A subview with y 10 and height 20 lies at Qt y 70 when the height is
    // 100, and at 120 when it is 150.
    if (old.size != frame.size) placeSubviewWidgets();
    if (old != frame) {
        frameDidChange(old);
        if (auto* clip = dynamic_cast<ClipView*>(superview_)) clip->documentFrameDidChange();
    }
}

void View::setFrameOrigin(Point origin) { setFrame(Rect(origin, frame_.size)); }
void View::setFrameSize(Size size) { setFrame(Rect(frame_.origin, size)); }

void View::setBoundsOrigin(Point origin) {
    if (origin == boundsOrigin_) return;
    boundsOrigin_ = origin;
    // Scrolling leaves the subviews' frames alone and moves only their widgets: in a flipped view
    // with bounds origin y 30, a subview at y 50 lies at Qt y 20.
    placeSubviewWidgets();
    setNeedsDisplay();
}

// Qt's coordinates of the view: origin top left, y down.
Point View::pointToQt(Point p) const {
    // Unflipped, y is mirrored within the bounds: with bounds origin 20 and height 100, y 30
    // becomes 20 + 100 - 30 = 90 less nothing more, and pointFromQt turns 90 back into 30. The two
    // must stay exact inverses.
    double h = frame_.size.height;
    return Point{p.x - boundsOrigin_.x, isFlipped() ? p.y - boundsOrigin_.y : boundsOrigin_.y + h - p.y};
}

Point View::pointFromQt(Point q) const {
    double h = frame_.size.height;
    return Point{q.x + boundsOrigin_.x, isFlipped() ? q.y + boundsOrigin_.y : boundsOrigin_.y + h - q.y};
}

Point View::qtOriginInSuperview() const {
    if (!superview_) return Point{};
    Point topLeft = superview_->pointToQt(Point{frame_.origin.x, frame_.origin.y});
    // In an unflipped superview the frame origin is the bottom left corner, so the height is taken
    // off to reach the top left one that Qt wants.
    if (!superview_->isFlipped()) topLeft.y -= frame_.size.height;
    return topLeft;
}

Point View::pointFromSuperview(Point p) const {
    Point q;
    if (superview_) {
        q = superview_->pointToQt(p);
        Point o = qtOriginInSuperview();
        q.x -= o.x;
        q.y -= o.y;
    } else {
        // Without a superview the point is taken in window coordinates, with y up from the bottom
        // even when this view is flipped.
        q = Point{p.x, frame_.size.height - p.y};
    }
    return pointFromQt(q);
}

void View::placeWidget() {
    if (!widget_) return;
    Point o = superview_ ? qtOriginInSuperview() : Point{};
    // Rounds the edges, not the size, so that neighbours still meet: spans 0 to 10.5 and 10.5 to
    // 21 become 0 to 11 and 11 to 21, where rounded widths of 11 each would overlap. A view
    // without a superview is only resized, never moved.
    int x0 = int(std::lround(o.x)), y0 = int(std::lround(o.y));
    int x1 = int(std::lround(o.x + frame_.size.width)), y1 = int(std::lround(o.y + frame_.size.height));
    if (superview_)
        widget_->setGeometry(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    else
        widget_->resize(std::max(0, x1 - x0), std::max(0, y1 - y0));
}

void View::placeSubviewWidgets() {
    for (auto& sub : subviews_) sub->placeWidget();
}

void View::addSubview(const Ref<View>& view) {
    if (!view || view.get() == this) return;
    // Leaving the old superview drops its reference, and the argument may itself be an element of
    // that subview list. A view already in this one is moved to the end, which is the front.
    Ref<View> keep = view;
    view->removeFromSuperview();
    subviews_.push_back(view);
    view->superview_ = this;
    view->widget_->setParent(widget_);
    view->placeWidget();
    // Qt hides a widget when its parent changes, so visibility is set again from hidden_.
    view->widget_->setVisible(!view->hidden_);
    view->setWindow(window_);
    view->viewDidMoveToSuperview();
    setNeedsDisplay();
}

void View::removeFromSuperview() {
    View* s = superview_;
    if (!s) return;
    Ref<View> keep = selfAs<View>();
    // Focus is given up while the view is still linked, because isDescendantOf walks the superview
    // pointers and window_ is cleared below.
    if (window_ && window_->firstResponder() &&
        (window_->firstResponder() == this || (dynamic_cast<View*>(window_->firstResponder()) &&
                                               static_cast<View*>(window_->firstResponder())->isDescendantOf(this))))
        window_->makeFirstResponder(nullptr);
    auto& subs = s->subviews_;
    subs.erase(std::remove(subs.begin(), subs.end(), keep), subs.end());
    superview_ = nullptr;
    widget_->hide();
    widget_->setParent(nullptr);
    setWindow(nullptr);
    viewDidMoveToSuperview();
    s->setNeedsDisplay();
}

void View::replaceSubview(View* old, const Ref<View>& with) {
    if (!old || old->superview_ != this || !with) return;
    Ref<View> keepOld = old->selfAs<View>();
    auto it = std::find(subviews_.begin(), subviews_.end(), keepOld);
    std::size_t index = std::size_t(it - subviews_.begin());
    old->removeFromSuperview();
    addSubview(with);
    // Keep the drawing order: move the new view where the old one was.
    auto last = std::prev(subviews_.end());
    if (index < subviews_.size() - 1) {
        // Replacing B in A, B, C by X gives A, C, X after the append; rotating from index 1 gives
        // A, X, C. The widget is then put just under C's, so that Qt's stacking agrees with the
        // list.
        std::rotate(subviews_.begin() + long(index), last, subviews_.end());
        if (index + 1 < subviews_.size()) with->widget_->stackUnder(subviews_[index + 1]->widget_);
    }
}

void View::setWindow(Window* w) {
    // This also ends the walk down the tree, which relies on subviews having the same window as
    // their superview.
    if (window_ == w) return;
    window_ = w;
    if (w && !draggedTypes_.empty()) detail::enableDrops(*w);
    for (auto& sub : subviews_) sub->setWindow(w);
    viewDidMoveToWindow();
}

bool View::isDescendantOf(const View* view) const {
    // A view counts as its own descendant; setHidden needs this to notice that the view itself is
    // first responder.
    for (const View* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

View* View::viewWithTag(int tag) {
    if (this->tag() == tag) return this;
    for (auto& sub : subviews_)
        if (View* v = sub->viewWithTag(tag)) return v;
    return nullptr;
}

View* View::viewWithControlID(const std::string& signature, int index) {
    // An empty signature matches nothing, not even a view whose own signature is empty.
    if (signature_ == signature && controlIndex_ == index && !signature.empty()) return this;
    for (auto& sub : subviews_)
        if (View* v = sub->viewWithControlID(signature, index)) return v;
    return nullptr;
}

ScrollView* View::enclosingScrollView() const {
    for (View* v = superview_; v; v = v->superview_)
        if (auto* s = dynamic_cast<ScrollView*>(v)) return s;
    return nullptr;
}

Responder* View::nextResponder() const {
    // A responder set explicitly comes first, then the superview; only the content view passes on
    // to the window.
    if (Responder* r = Responder::nextResponder()) return r;
    if (superview_) return superview_;
    if (window_ && window_->contentView().get() == this) return window_;
    return nullptr;
}

Point View::convertPointToView(Point p, const View* to) const {
    // Adds up Qt offsets to the root and flips y once there, so mixed flipping on the way needs no
    // special case. In a root of height 200, point (5, 5) of an unflipped 50 by 50 view at (10,
    // 20) is Qt (5, 45), plus (10, 130) is (15, 175), and so window point (15, 25). Between two
    // views the result is meaningful only when they share a root.
    Point q = pointToQt(p);
    const View* v = this;
    while (v->superview_) {
        Point o = v->qtOriginInSuperview();
        q.x += o.x;
        q.y += o.y;
        v = v->superview_;
    }
    Point windowPoint{q.x, v->frame_.size.height - q.y};
    if (!to) return windowPoint;
    return to->convertPointFromView(windowPoint, nullptr);
}

Point View::convertPointFromView(Point p, const View* from) const {
    Point windowPoint = from ? from->convertPointToView(p, nullptr) : p;
    Point sum;
    const View* v = this;
    while (v->superview_) {
        Point o = v->qtOriginInSuperview();
        sum.x += o.x;
        sum.y += o.y;
        v = v->superview_;
    }
    // Undoes convertPointToView: flips y at the root first, then takes off the summed offsets.
    Point q{windowPoint.x - sum.x, v->frame_.size.height - windowPoint.y - sum.y};
    return pointFromQt(q);
}

Rect View::convertRectToView(const Rect& r, const View* to) const {
    // Converts two opposite corners and sorts them again, since a change of flipping swaps top and
    // bottom and would otherwise give a negative height.
    Point a = convertPointToView(r.origin, to);
    Point b = convertPointToView(Point{r.maxX(), r.maxY()}, to);
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

Rect View::convertRectFromView(const Rect& r, const View* from) const {
    Point a = convertPointFromView(r.origin, from);
    Point b = convertPointFromView(Point{r.maxX(), r.maxY()}, from);
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

View* View::hitTest(Point pointInSuperview) {
    if (hidden_) return nullptr;
    // The point is in the superview's coordinates, or the window's for a root view, whose frame
    // origin is therefore left out. Subviews are tried from last to first, so the one drawn in
    // front gets the hit.
    Rect f = superview_ ? frame_ : Rect(Point{}, frame_.size);
    if (!f.contains(pointInSuperview)) return nullptr;
    Point p = pointFromSuperview(pointInSuperview);
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
        if (View* hit = (*it)->hitTest(p)) return hit;
    return this;
}

Rect View::visibleRect() const {
    Rect r = bounds();
    const View* child = this;
    // Cuts the bounds by those of each ancestor in turn, in this view's coordinates, and stops
    // once nothing is left. Hidden ancestors are not considered.
    for (const View* v = superview_; v; child = v, v = v->superview_) {
        Rect inSuper = v->bounds();
        Rect mine = convertRectFromView(inSuper, v);
        r = r.intersection(mine);
        if (r.isEmpty()) return r;
    }
    (void)child;
    return r;
}

bool View::scrollRectToVisible(const Rect& r) {
    for (View* v = superview_; v; v = v->superview_) {
        if (auto* clip = dynamic_cast<ClipView*>(v)) {
            Rect inClip = clip->convertRectFromView(r, this);
            Rect b = clip->bounds();
            Point o = b.origin;
            // Scrolls the nearest clip view by the least distance: with 0 to 100 showing, a span
            // of 150 to 180 moves the origin to 80. The near edge is tested last and wins when the
            // span is too long: 20 to 180 first gives 80, then 20. False means that nothing had to
            // move or no clip view was found.
            if (inClip.maxX() > b.maxX()) o.x += inClip.maxX() - b.maxX();
            if (inClip.minX() < o.x) o.x = inClip.minX();
            if (inClip.maxY() > o.y + b.height()) o.y += inClip.maxY() - (o.y + b.height());
            if (inClip.minY() < o.y) o.y = inClip.minY();
            if (o == b.origin) return false;
            clip->scrollToPoint(clip->constrainScrollPoint(o));
            if (auto* sv = clip->enclosingScrollView()) sv->reflectScrolledClipView(*clip);
            return true;
        }
    }
    return false;
}

void View::setNeedsDisplay(bool flag) {
    // update() only queues a repaint, and Qt merges several into one; passing false does not
    // withdraw one already queued.
    if (flag && widget_) widget_->update();
}

void View::setNeedsDisplayInRect(const Rect& r) {
    if (!widget_ || r.isEmpty()) return;
    Point a = pointToQt(r.origin), b = pointToQt(Point{r.maxX(), r.maxY()});
    // Rounds outwards so that pixels covered in part are repainted too: 10.2 to 20.5 is taken as
    // 10 to 21.
    QRect qr(QPoint(int(std::floor(std::min(a.x, b.x))), int(std::floor(std::min(a.y, b.y)))),
             QPoint(int(std::ceil(std::max(a.x, b.x))), int(std::ceil(std::max(a.y, b.y)))));
    widget_->update(qr);
}

void View::display() {
    // Unlike update(), repaint() paints before it returns.
    if (widget_) widget_->repaint();
}

void View::drawRect(GraphicsContext&, const Rect&) {}

void View::setHidden(bool hidden) {
    if (hidden_ == hidden) return;
    hidden_ = hidden;
    // A hidden view must not keep the focus, whether it is first responder itself or holds the one
    // that is.
    if (hidden && window_ && window_->firstResponder()) {
        auto* fr = dynamic_cast<View*>(window_->firstResponder());
        if (fr && fr->isDescendantOf(this)) window_->makeFirstResponder(nullptr);
    }
    // A widget without a parent would open as a window of its own if shown, so a detached view
    // only records the flag and addSubview applies it later.
    if (widget_ && (superview_ || (window_ && window_->contentView().get() == this))) widget_->setVisible(!hidden);
}

bool View::isHiddenOrHasHiddenAncestor() const {
    for (const View* v = this; v; v = v->superview_)
        if (v->hidden_) return true;
    return false;
}

Ref<Image> View::snapshot() {
    QImage img = widget_->grab().toImage();
    return detail::imageFromQImage(img);
}

void View::resizeSubviewsWithOldSize(Size oldSize) {
    for (auto& sub : subviews_) sub->resizeWithOldSuperviewSize(oldSize);
}

namespace {

// Shares `delta` among the flexible parts of one axis.
void resizeAxis(double delta, bool minFlexible, bool sizeFlexible, bool maxFlexible, double oldSuper, double& pos,
                double& size) {
    int parts = int(minFlexible) + int(sizeFlexible) + int(maxFlexible);
    if (parts == 0 || delta == 0) return;
    // Parts share the change by their old lengths. With an old superview of 100, margins 10 and
    // 30, size 60 and a delta of 50, the position grows by 5 and the size by 30, giving 15 and 90;
    // the remaining 15 falls to the far margin.
    if (sizeFlexible && parts > 1 && oldSuper > 0) {
        // Proportional share, as the platform does when several parts flex.
        double total = (minFlexible ? pos : 0) + size + (maxFlexible ? oldSuper - pos - size : 0);
        if (total <= 0) total = 1;
        double dMin = minFlexible ? delta * pos / total : 0;
        double dSize = delta * size / total;
        pos += dMin;
        size += dSize;
        if (size < 0) size = 0;
        return;
    }
    // Otherwise the parts share equally: two flexible margins and a delta of 50 move the view by
    // 25. The far margin's share is never stored, as it follows from the other two.
    double share = delta / parts;
    if (minFlexible) pos += share;
    if (sizeFlexible) size = std::max(0.0, size + share);
}

}   // namespace

void View::resizeWithOldSuperviewSize(Size oldSize) {
    if (!superview_ || autoresizingMask_ == ViewNotSizable) return;
    Size now = superview_->frame_.size;
    Rect f = frame_;
    unsigned m = autoresizingMask_;
    // X and y are worked out separately on a copy, so that setFrame runs once with both results
    // and carries the change down to this view's own subviews.
    resizeAxis(now.width - oldSize.width, m & ViewMinXMargin, m & ViewWidthSizable, m & ViewMaxXMargin, oldSize.width,
               f.origin.x, f.size.width);
    resizeAxis(now.height - oldSize.height, m & ViewMinYMargin, m & ViewHeightSizable, m & ViewMaxYMargin,
               oldSize.height, f.origin.y, f.size.height);
    if (f != frame_) setFrame(f);
}

int View::addToolTipRect(const Rect& r, std::string text) {
    // Wraps fixed text as a provider, so toolTipAt has one kind to call; a provider runs each time
    // its tip is asked for.
    return addToolTipRect(r, [t = std::move(text)] { return t; });
}

int View::addToolTipRect(const Rect& r, std::function<std::string()> provider) {
    // Tags are not reused after removal, so an old tag cannot remove a newer rectangle.
    int tag = nextToolTipTag_++;
    toolTips_.push_back(ToolTip{tag, r, std::move(provider)});
    return tag;
}

void View::removeToolTip(int tag) {
    toolTips_.erase(
        std::remove_if(toolTips_.begin(), toolTips_.end(), [tag](const ToolTip& t) { return t.tag == tag; }),
        toolTips_.end());
}

void View::removeAllToolTips() { toolTips_.clear(); }

void View::setToolTip(std::string text) { toolTip_ = std::move(text); }

void View::addCursorRect(const Rect& r, Cursor cursor) {
    cursorRects_.push_back(CursorRect{r, cursor});
    // Without tracking Qt reports moves only while a button is down, and the cursor would not
    // change on hovering.
    if (widget_) widget_->setMouseTracking(true);
}

void View::discardCursorRects() {
    cursorRects_.clear();
    // Drops a cursor set by an earlier move, which would otherwise stay until the next one; mouse
    // tracking is left on.
    if (widget_) widget_->unsetCursor();
}

// Called by setFrame when the size changes, as rectangles laid out for the old size no longer fit.
void View::resetCursorRects() { discardCursorRects(); }

void View::setMenu(const Ref<Menu>& menu) { menu_ = menu; }

Ref<Menu> View::menuForEvent(const Event&) { return menu_; }

void View::rightMouseDown(const Event& e) {
    // The menu comes from menuForEvent and not from menu_ directly, so it can depend on the event;
    // with none the click goes on to the Responder handling.
    if (Ref<Menu> m = menuForEvent(e)) {
        Menu::popUpContextMenu(m, e, this);
        return;
    }
    Responder::rightMouseDown(e);
}

}   // namespace platform::ui
