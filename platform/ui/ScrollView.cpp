/*
 * Lays out a clip view, an optional table header and two Qt scroll bars, and keeps bars and
 * document position in step. User input on a bar goes through barAction to a Scroller, whose
 * action is scrollerAction unless redirected; that moves the clip view. The way back is
 * reflectScrolledClipView, which computes ranges and positions from the clip view, the one source
 * of the current position. Changes of size, border, document or scroller settings go through tile,
 * which ends by reflecting too.
 */
#include "platform/ui/ScrollView.h"

#include "platform/ui/TableHeaderView.h"
#include "platform/ui/TableView.h"

#include "platform/ui/ClipView.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Scroller.h"
#include "platform/ui/qt/QtSupport.h"
#include "platform/ui/qt/ViewWidget.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace platform::ui {

// The bars are freed by their parent widget, so they are held as plain pointers. The Scroller
// objects carry the hit part and value that an action reads.
struct ScrollView::Scrollers {
    QScrollBar* vertical = nullptr;   // children of the view's widget
    QScrollBar* horizontal = nullptr;
    Ref<Scroller> verticalScroller;
    Ref<Scroller> horizontalScroller;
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

}   // namespace

// The style can only be asked once a QApplication exists, so one is ensured first.
double ScrollView::scrollerWidth() {
    detail::ensureApplication();
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// A vertical scroller takes width and a horizontal one takes height. A 100 by 80 frame with a
// border of 2, both scrollers and a bar extent of 16 leaves 80 by 60. Frames too small for their
// parts give 0, not a negative size.
Size ScrollView::contentSizeForFrameSize(Size s, bool hasH, bool hasV, BorderType border) {
    double b = borderWidth(border), w = scrollerWidth();
    return Size{std::max(0.0, s.width - 2 * b - (hasV ? w : 0)), std::max(0.0, s.height - 2 * b - (hasH ? w : 0))};
}

// Undoes contentSizeForFrameSize, except where that one stopped at 0.
Size ScrollView::frameSizeForContentSize(Size s, bool hasH, bool hasV, BorderType border) {
    double b = borderWidth(border), w = scrollerWidth();
    return Size{s.width + 2 * b + (hasV ? w : 0), s.height + 2 * b + (hasH ? w : 0)};
}

ScrollView::ScrollView() : ScrollView(Rect()) {}

ScrollView::ScrollView(const Rect& frame) : View(frame), scrollers_(std::make_unique<Scrollers>()) {
    clip_ = std::make_shared<ClipView>(Rect(Point{}, frame.size));
    addSubview(clip_);
    // tile places the subviews itself, so automatic resizing would compete with it.
    setAutoresizesSubviews(false);
    auto* w = widget();
    scrollers_->vertical = new QScrollBar(Qt::Vertical, w);
    scrollers_->horizontal = new QScrollBar(Qt::Horizontal, w);
    scrollers_->vertical->hide();
    scrollers_->horizontal->hide();
    static const Selector action =
        Selector::method<ScrollView, Scroller>("scrollerAction:", &ScrollView::scrollerAction);
    scrollers_->verticalScroller = make<Scroller>(this, false);
    scrollers_->horizontalScroller = make<Scroller>(this, true);
    scrollers_->verticalScroller->setAction(action);
    scrollers_->horizontalScroller->setAction(action);
    // Only what the user does to a bar triggers actions; moves made by
    // reflectScrolledClipView do not.
    QObject::connect(scrollers_->vertical, &QScrollBar::actionTriggered, [this](int a) { barAction(false, a); });
    QObject::connect(scrollers_->horizontal, &QScrollBar::actionTriggered, [this](int a) { barAction(true, a); });
    // Needs the clip view, bars and scrollers created above, since tile uses them.
    tile();
}

ScrollView::~ScrollView() {
    // Callers may still hold a scroller obtained from horizontalScroller(), so its pointer back to
    // this view is cleared.
    scrollers_->verticalScroller->owner_ = nullptr;
    scrollers_->horizontalScroller->owner_ = nullptr;
    // The bars belong to the widget and their handlers capture this, so the connections are cut
    // before the members go away.
    QObject::disconnect(scrollers_->vertical, nullptr, nullptr, nullptr);
    QObject::disconnect(scrollers_->horizontal, nullptr, nullptr, nullptr);
}

Ref<View> ScrollView::documentView() const { return clip_->documentView(); }

void ScrollView::setDocumentView(const Ref<View>& view) {
    // The document has to be in place before tile, which takes the table header and the autohide
    // decision from it.
    clip_->setDocumentView(view);
    tile();
    reflectScrolledClipView(*clip_);
}

Ref<Scroller> ScrollView::horizontalScroller() const { return scrollers_->horizontalScroller; }

// The line and page amounts are used twice: scrollerAction moves by them directly, and the bars
// hold whole-number copies as their steps. Reflecting refreshes those copies.
void ScrollView::setHorizontalLineScroll(double v) {
    hLineScroll_ = v;
    reflectScrolledClipView(*clip_);
}

void ScrollView::setVerticalLineScroll(double v) {
    vLineScroll_ = v;
    reflectScrolledClipView(*clip_);
}

void ScrollView::setHorizontalPageScroll(double v) {
    hPageScroll_ = v;
    reflectScrolledClipView(*clip_);
}

void ScrollView::setVerticalPageScroll(double v) {
    vPageScroll_ = v;
    reflectScrolledClipView(*clip_);
}

void ScrollView::setLineScroll(double v) {
    hLineScroll_ = vLineScroll_ = v;
    reflectScrolledClipView(*clip_);
}

void ScrollView::setPageScroll(double v) {
    hPageScroll_ = vPageScroll_ = v;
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
    // Measured as if there were no horizontal scroller. horizontalShown asks this method, so
    // asking back would recurse without end. A document that fits exactly needs no scroller.
    Size c = contentSizeForFrameSize(frame().size, false, false, border_);
    return clip_->documentRect().height() > c.height;
}

bool ScrollView::horizontalShown() const {
    if (!hasHorizontal_) return false;
    if (!autohides_) return true;
    // A visible vertical scroller narrows the content, which can be what makes the horizontal one
    // necessary.
    Size c = contentSizeForFrameSize(frame().size, false, verticalShown(), border_);
    return clip_->documentRect().width() > c.width;
}

// Decides which scrollers show, then places header, clip view and bars inside the border.
// Visibility comes first because it determines the content size that the rest divides up.
void ScrollView::tile() {
    bool v = verticalShown(), h = horizontalShown();
    double b = borderWidth(border_), w = scrollerWidth();
    Size c = contentSizeForFrameSize(frame().size, h, v, border_);
    // A table's header sits above the clip view and scrolls with it sideways.
    // The header of a table shown before goes with it: it would hide the top
    // of the next document.
    auto* shownTable = dynamic_cast<TableView*>(documentView().get());
    const Ref<TableHeaderView> shownHeader = shownTable ? shownTable->headerView() : nullptr;
    // A copy of the list, since removing a header changes the subviews during the loop. Without a
    // table shownHeader is null, so any header found is removed.
    const auto subviewsNow = subviews();
    for (const auto& sub : subviewsNow)
        if (auto old = std::dynamic_pointer_cast<TableHeaderView>(sub); old && old != shownHeader)
            old->removeFromSuperview();
    double hh = 0;
    if (auto* table = shownTable; table && table->headerView()) {
        Ref<TableHeaderView> header = table->headerView();
        // The header takes at most the content height, so the clip view below never gets a
        // negative one. With 200 available and a header of 17, the clip view gets 183.
        hh = std::min(header->frame().height(), c.height);
        if (header->superview() != this) {
            header->removeFromSuperview();
            addSubview(header);
        }
        header->setFrame(Rect(b, b, c.width, hh));
    }
    clip_->setFrame(Rect(b, b + hh, c.width, c.height - hh));
    // Qt places widgets in whole pixels, so the frame is rounded once here and the bars are placed
    // from the far edges. With both shown, each bar stops short of the shared corner.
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

namespace {

// How far a page step moves: the visible extent less the part kept in view.
double pageStep(double visible, double keep) { return std::max(1.0, visible - keep); }

}   // namespace

// Derives the bars, scrollers and header offset from the clip view. The flag makes calls that
// arrive during the update return at once, and a clip view other than this view's own is ignored.
void ScrollView::reflectScrolledClipView(ClipView& clip) {
    if (&clip != clip_.get() || reflecting_) return;
    reflecting_ = true;
    Rect d = clip.documentRect();
    Rect b = clip.bounds();
    // Rounded up so that a last fraction of the document stays within the bar's range; 0 when the
    // document fits.
    int vmax = int(std::max(0.0, std::ceil(d.height() - b.height())));
    int hmax = int(std::max(0.0, std::ceil(d.width() - b.width())));
    // The bar counts from the top of the document. In an unflipped view the top is the largest y:
    // for a height of 500 with 200 visible, an origin at y 300 gives position 0.
    double vpos = clip.isFlipped() ? b.minY() - d.minY() : d.maxY() - b.maxY();
    double hpos = b.minX() - d.minX();
    if (auto* table = dynamic_cast<TableView*>(documentView().get()); table && table->headerView())
        table->headerView()->setBoundsOrigin(Point{b.minX(), 0});
    auto* v = scrollers_->vertical;
    auto* h = scrollers_->horizontal;
    // The range has to be set before the value, because Qt limits a value to the current range.
    v->setRange(0, vmax);
    v->setPageStep(int(pageStep(b.height(), vPageScroll_)));
    v->setSingleStep(std::max(1, int(vLineScroll_)));
    v->setValue(int(std::lround(vpos)));
    h->setRange(0, hmax);
    h->setPageStep(int(pageStep(b.width(), hPageScroll_)));
    h->setSingleStep(std::max(1, int(hLineScroll_)));
    h->setValue(int(std::lround(hpos)));
    auto proportion = [](double visible, double whole) { return whole > 0 ? std::min(1.0, visible / whole) : 1.0; };
    // The position becomes a fraction from 0 to 1, the second argument the visible share: 200 of
    // 500 gives 0.4. Without a scrollable distance the position is 0.
    scrollers_->verticalScroller->setDoubleValue(vmax > 0 ? vpos / vmax : 0, proportion(b.height(), d.height()));
    scrollers_->horizontalScroller->setDoubleValue(hmax > 0 ? hpos / hmax : 0, proportion(b.width(), d.width()));
    reflecting_ = false;
}

// Translates a Qt slider action into a scroller part. Moves to either end and drags become a Knob
// hit with a fraction; for line and page steps the value stays 0 and scrollerAction uses the
// amounts instead.
void ScrollView::barAction(bool horizontal, int action) {
    QScrollBar* bar = horizontal ? scrollers_->horizontal : scrollers_->vertical;
    Ref<Scroller> scroller = horizontal ? scrollers_->horizontalScroller : scrollers_->verticalScroller;
    // The action may be redirected to code that drops the last reference to this view; this one
    // keeps it alive until the method ends.
    Ref<Object> keep = self();
    double value = 0;
    ScrollerPart part = ScrollerPart::Knob;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: part = ScrollerPart::IncrementLine; break;
    case QAbstractSlider::SliderSingleStepSub: part = ScrollerPart::DecrementLine; break;
    case QAbstractSlider::SliderPageStepAdd: part = ScrollerPart::IncrementPage; break;
    case QAbstractSlider::SliderPageStepSub: part = ScrollerPart::DecrementPage; break;
    case QAbstractSlider::SliderToMinimum: value = 0; break;
    case QAbstractSlider::SliderToMaximum: value = 1; break;
    case QAbstractSlider::SliderMove:
        // Qt has already moved the slider position but not yet the value, so the position tells
        // where the user wants to go: 150 of 300 gives 0.5.
        value = bar->maximum() > 0 ? double(bar->sliderPosition()) / bar->maximum() : 0;
        break;
    default: return;
    }
    scroller->trackScroll(part, value);
    // The bar shows where the view stands now, whatever the action did.
    reflectScrolledClipView(*clip_);
    // After this handler Qt copies the slider position into the value. Resetting it keeps the bar
    // at the real position, even when the action scrolled elsewhere or not at all.
    bar->setSliderPosition(bar->value());
}

// Turns the hit part into an offset from the document's start, limits it, and converts it back to
// a clip view origin. Working in offsets lets both axes and both vertical orientations share the
// same steps.
void ScrollView::scrollerAction(const Ref<Scroller>& scroller) {
    if (!scroller) return;
    Rect d = clip_->documentRect();
    Rect b = clip_->bounds();
    bool horizontal = scroller->isHorizontal();
    double visible = horizontal ? b.width() : b.height();
    // The distance the document can move; 0 when it fits, which makes the clamp below bring the
    // offset back to the start.
    double range = std::max(0.0, (horizontal ? d.width() : d.height()) - visible);
    double line = horizontal ? hLineScroll_ : vLineScroll_;
    double page = pageStep(visible, horizontal ? hPageScroll_ : vPageScroll_);
    // The offset from the document's start (its top when scrolling vertically).
    double offset = horizontal ? b.minX() - d.minX() : clip_->isFlipped() ? b.minY() - d.minY() : d.maxY() - b.maxY();
    switch (scroller->hitPart()) {
    case ScrollerPart::Knob: offset = scroller->doubleValue() * range; break;
    case ScrollerPart::IncrementLine: offset += line; break;
    case ScrollerPart::DecrementLine: offset -= line; break;
    case ScrollerPart::IncrementPage: offset += page; break;
    case ScrollerPart::DecrementPage: offset -= page; break;
    case ScrollerPart::NoPart: return;
    }
    offset = std::clamp(offset, 0.0, range);
    // Starts from the current origin so that the other axis stays where it is.
    Point o = b.origin;
    if (horizontal)
        o.x = d.minX() + offset;
    else
        o.y = clip_->isFlipped() ? d.minY() + offset : d.maxY() - b.height() - offset;
    clip_->scrollToPoint(clip_->constrainScrollPoint(o));
    reflectScrolledClipView(*clip_);
}

void ScrollView::scrollWheel(const Event& e) {
    Rect b = clip_->bounds();
    // A positive deltaY moves towards the document's top: a delta of 2 with a line amount of 10
    // lowers a flipped origin by 20 and raises an unflipped one by 20. The event is not passed on,
    // even when nothing moves.
    double dy = -e.deltaY() * vLineScroll_, dx = -e.deltaX() * hLineScroll_;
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
        // Two nested one-unit outlines fill the width of 2 that borderWidth reserves for these
        // border types.
        context.strokeRect(r, Color::controlShadowColor());
        context.strokeRect(r.insetBy(1, 1), Color::controlHighlightColor());
    }
}

}   // namespace platform::ui
