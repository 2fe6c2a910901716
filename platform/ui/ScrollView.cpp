#include "platform/ui/ScrollView.h"

#include "platform/ui/ClipView.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/qt/QtSupport.h"
#include "platform/ui/qt/ViewWidget.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace platform::ui {

struct ScrollView::Scrollers {
    QScrollBar* vertical = nullptr;     // children of the view's widget
    QScrollBar* horizontal = nullptr;
};

namespace {

double borderWidth(BorderType b) {
    switch (b) {
    case BorderType::NoBorder: return 0;
    case BorderType::LineBorder: return 1;
    case BorderType::BezelBorder:
    case BorderType::GrooveBorder: return 2;
    }
    return 0;
}

} // namespace

double ScrollView::scrollerWidth() {
    detail::ensureApplication();
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

Size ScrollView::contentSizeForFrameSize(Size s, bool hasH, bool hasV, BorderType border) {
    double b = borderWidth(border), w = scrollerWidth();
    return Size{std::max(0.0, s.width - 2 * b - (hasV ? w : 0)), std::max(0.0, s.height - 2 * b - (hasH ? w : 0))};
}

Size ScrollView::frameSizeForContentSize(Size s, bool hasH, bool hasV, BorderType border) {
    double b = borderWidth(border), w = scrollerWidth();
    return Size{s.width + 2 * b + (hasV ? w : 0), s.height + 2 * b + (hasH ? w : 0)};
}

ScrollView::ScrollView() : ScrollView(Rect()) {}

ScrollView::ScrollView(const Rect& frame) : View(frame), scrollers_(std::make_unique<Scrollers>()) {
    clip_ = std::make_shared<ClipView>(Rect(Point{}, frame.size));
    addSubview(clip_);
    setAutoresizesSubviews(false);
    auto* w = widget();
    scrollers_->vertical = new QScrollBar(Qt::Vertical, w);
    scrollers_->horizontal = new QScrollBar(Qt::Horizontal, w);
    scrollers_->vertical->hide();
    scrollers_->horizontal->hide();
    QObject::connect(scrollers_->vertical, &QScrollBar::valueChanged, [this](int) { scrollerMoved(); });
    QObject::connect(scrollers_->horizontal, &QScrollBar::valueChanged, [this](int) { scrollerMoved(); });
    tile();
}

ScrollView::~ScrollView() {
    QObject::disconnect(scrollers_->vertical, nullptr, nullptr, nullptr);
    QObject::disconnect(scrollers_->horizontal, nullptr, nullptr, nullptr);
}

Ref<View> ScrollView::documentView() const { return clip_->documentView(); }

void ScrollView::setDocumentView(const Ref<View>& view) {
    clip_->setDocumentView(view);
    tile();
    reflectScrolledClipView(*clip_);
}

Size ScrollView::contentSize() const { return clip_->frame().size; }

Rect ScrollView::documentVisibleRect() const { return clip_->documentVisibleRect(); }

void ScrollView::setHasVerticalScroller(bool flag) {
    hasVertical_ = flag;
    tile();
}

void ScrollView::setHasHorizontalScroller(bool flag) {
    hasHorizontal_ = flag;
    tile();
}

void ScrollView::setAutohidesScrollers(bool flag) {
    autohides_ = flag;
    tile();
}

void ScrollView::setBorderType(BorderType border) {
    border_ = border;
    tile();
    setNeedsDisplay();
}

void ScrollView::setDrawsBackground(bool flag) { clip_->setDrawsBackground(flag); }

bool ScrollView::verticalShown() const {
    if (!hasVertical_) return false;
    if (!autohides_) return true;
    Size c = contentSizeForFrameSize(frame().size, false, false, border_);
    return clip_->documentRect().height() > c.height;
}

bool ScrollView::horizontalShown() const {
    if (!hasHorizontal_) return false;
    if (!autohides_) return true;
    Size c = contentSizeForFrameSize(frame().size, false, verticalShown(), border_);
    return clip_->documentRect().width() > c.width;
}

void ScrollView::tile() {
    bool v = verticalShown(), h = horizontalShown();
    double b = borderWidth(border_), w = scrollerWidth();
    Size c = contentSizeForFrameSize(frame().size, h, v, border_);
    clip_->setFrame(Rect(b, b, c.width, c.height));
    int W = int(std::lround(frame().width())), H = int(std::lround(frame().height()));
    int bi = int(b), wi = int(w);
    scrollers_->vertical->setVisible(v);
    scrollers_->horizontal->setVisible(h);
    if (v) scrollers_->vertical->setGeometry(W - bi - wi, bi, wi, H - 2 * bi - (h ? wi : 0));
    if (h) scrollers_->horizontal->setGeometry(bi, H - bi - wi, W - 2 * bi - (v ? wi : 0), wi);
    scrollers_->vertical->raise();
    scrollers_->horizontal->raise();
    reflectScrolledClipView(*clip_);
}

void ScrollView::reflectScrolledClipView(ClipView& clip) {
    if (&clip != clip_.get() || reflecting_) return;
    reflecting_ = true;
    Rect d = clip.documentRect();
    Rect b = clip.bounds();
    int vmax = int(std::max(0.0, std::ceil(d.height() - b.height())));
    int hmax = int(std::max(0.0, std::ceil(d.width() - b.width())));
    double vpos = clip.isFlipped() ? b.minY() - d.minY() : d.maxY() - b.maxY();
    scrollers_->vertical->setRange(0, vmax);
    scrollers_->vertical->setPageStep(std::max(1, int(b.height())));
    scrollers_->vertical->setSingleStep(int(lineScroll_));
    scrollers_->vertical->setValue(int(std::lround(vpos)));
    scrollers_->horizontal->setRange(0, hmax);
    scrollers_->horizontal->setPageStep(std::max(1, int(b.width())));
    scrollers_->horizontal->setSingleStep(int(lineScroll_));
    scrollers_->horizontal->setValue(int(std::lround(b.minX() - d.minX())));
    reflecting_ = false;
}

void ScrollView::scrollerMoved() {
    if (reflecting_) return;
    Rect d = clip_->documentRect();
    Rect b = clip_->bounds();
    double v = scrollers_->vertical->value(), h = scrollers_->horizontal->value();
    Point o{d.minX() + h, clip_->isFlipped() ? d.minY() + v : d.maxY() - b.height() - v};
    clip_->scrollToPoint(clip_->constrainScrollPoint(o));
}

void ScrollView::scrollWheel(const Event& e) {
    Rect b = clip_->bounds();
    double dy = -e.deltaY() * lineScroll_, dx = -e.deltaX() * lineScroll_;
    Point o{b.minX() + dx, clip_->isFlipped() ? b.minY() + dy : b.minY() - dy};
    clip_->scrollToPoint(clip_->constrainScrollPoint(o));
    reflectScrolledClipView(*clip_);
}

void ScrollView::frameDidChange(const Rect&) { tile(); }

void ScrollView::drawRect(GraphicsContext& context, const Rect&) {
    if (border_ == BorderType::NoBorder) return;
    Rect r = bounds();
    if (border_ == BorderType::LineBorder) {
        context.strokeRect(r, Color::black());
    } else {
        context.strokeRect(r, Color::controlShadowColor());
        context.strokeRect(r.insetBy(1, 1), Color::controlHighlightColor());
    }
}

} // namespace platform::ui
