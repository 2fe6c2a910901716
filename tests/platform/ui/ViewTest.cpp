/*
 * Checks how nested views, flipped and not, place points, clicks, scrolling and resizes. The
 * fixture builds a three-deep chain of views in one window, and each probe view stores where a
 * click landed in its own coordinates, so tests compare plain numbers. The scrolling test adds its
 * own scroll view to that window, and the autoresizing test works on views outside it.
 */
#include "UiTesting.h"

#include "platform/ui/ClipView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace platform;
using namespace platform::ui;

namespace {

class FlippedView : public View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
    // A null view in the conversion stands for the window, so the event's location passes down
    // through each superview's flip and offset.
    void mouseDown(const Event& e) override { downAt = convertPointFromView(e.locationInWindow(), nullptr); }
    Point downAt{-1, -1};
};

class PlainView : public View {
public:
    using View::View;
    void mouseDown(const Event& e) override { downAt = convertPointFromView(e.locationInWindow(), nullptr); }
    Point downAt{-1, -1};
};

class ViewTest : public uitest::UiTest {
protected:
    // The base set-up has to come first: it selects the offscreen platform and installs the run
    // loop before a window is made.
    void SetUp() override {
        UiTest::SetUp();
        window = make<Window>(Rect(0, 0, 400, 300));
        outer = make<PlainView>(Rect(10, 20, 200, 100));
        inner = make<FlippedView>(Rect(5, 10, 50, 40));
        innerFlipped = make<FlippedView>(Rect(4, 6, 20, 10));
        window->contentView()->addSubview(outer);
        outer->addSubview(inner);
        inner->addSubview(innerFlipped);
    }
    Ref<Window> window;
    Ref<PlainView> outer;
    Ref<FlippedView> inner;
    Ref<FlippedView> innerFlipped;
};

}   // namespace

TEST_F(ViewTest, ConvertsPointsThroughFlippedAndUnflippedViews) {
    // The inner view's frame is in its unflipped superview: it spans y 10..50
    // there, so its top left (0, 0 in its own flipped coordinates) is at
    // (5, 50) in the outer view and (15, 70) in the window.
    struct Case {
        const View* view;
        Point own;
        Point inWindow;
    } cases[] = {
        {inner.get(), {0, 0}, {15, 70}},
        {inner.get(), {0, 40}, {15, 30}},
        {inner.get(), {50, 10}, {65, 60}},
        {outer.get(), {0, 0}, {10, 20}},
        {outer.get(), {200, 100}, {210, 120}},
        // Flipped in flipped: y keeps growing downwards.
        {innerFlipped.get(), {0, 0}, {19, 64}},
        {innerFlipped.get(), {20, 10}, {39, 54}},
    };
    for (const auto& c : cases) {
        Point w = c.view->convertPointToView(c.own, nullptr);
        EXPECT_EQ(w, c.inWindow) << c.view->className() << " (" << c.own.x << ", " << c.own.y << ")";
        EXPECT_EQ(c.view->convertPointFromView(c.inWindow, nullptr), c.own);
    }
    // Between two views directly.
    EXPECT_EQ(innerFlipped->convertPointToView(Point{0, 0}, outer.get()), (Point{9, 44}));
    // The corner (0, 0) maps to (5, 50) and (50, 40) to (55, 10), so the result has to be given
    // from its new lower left, (5, 10).
    EXPECT_EQ(outer->convertRectFromView(Rect(0, 0, 50, 40), inner.get()), Rect(5, 10, 50, 40));
}

TEST_F(ViewTest, MouseEventsArriveAtTheDeepestViewInItsCoordinates) {
    window->orderFront();
    // (15, 69) is (5, 49) in the outer view and (0, 1) in the inner one; innerFlipped starts at x
    // 4 there and is missed.
    window->sendEvent(Event::mouse(EventType::LeftMouseDown, Point{15, 69}, 0, 1, window.get()));
    EXPECT_EQ(inner->downAt, (Point{0, 1}));
    window->sendEvent(Event::mouse(EventType::LeftMouseUp, Point{15, 69}, 0, 1, window.get()));

    window->sendEvent(Event::mouse(EventType::LeftMouseDown, Point{150, 100}, 0, 1, window.get()));
    EXPECT_EQ(outer->downAt, (Point{140, 80}));
    // (20, 60) is (5, 10) in the inner view and (1, 4) in innerFlipped, so the deepest view
    // answers.
    EXPECT_EQ(window->contentView()->hitTest(Point{20, 60}), innerFlipped.get());
    EXPECT_EQ(window->contentView()->hitTest(Point{300, 250}), window->contentView().get());
    inner->setHidden(true);
    // Hiding the inner view takes innerFlipped out of the search with it.
    EXPECT_EQ(window->contentView()->hitTest(Point{20, 60}), outer.get());
    window->close();
}

TEST_F(ViewTest, ScrollingMovesTheDocumentUnderTheClipView) {
    auto scroll = make<ScrollView>(Rect(0, 0, 100, 100));
    scroll->setHasVerticalScroller(true);
    auto doc = make<FlippedView>(Rect(0, 0, 80, 500));
    scroll->setDocumentView(doc);
    window->contentView()->addSubview(scroll);
    Ref<ClipView> clip = scroll->contentView();
    EXPECT_TRUE(clip->isFlipped());
    EXPECT_EQ(clip->bounds().origin, (Point{0, 0}));

    EXPECT_TRUE(doc->scrollRectToVisible(Rect(0, 300, 10, 20)));
    double visibleTop = clip->bounds().origin.y;
    // Scrolling goes just far enough: the rectangle's lower edge, 300 + 20, meets the end of the
    // visible part.
    EXPECT_EQ(visibleTop, 320 - clip->bounds().height());
    // The point of the document at the top of the clip view is now 320 - height.
    Point top = doc->convertPointFromView(scroll->convertPointToView(Point{0, 0}, nullptr), nullptr);
    EXPECT_EQ(top.y, visibleTop);
    // Never beyond the end of the document.
    clip->scrollToPoint(clip->constrainScrollPoint(Point{0, 10000}));
    EXPECT_EQ(clip->bounds().maxY(), 500);
}

TEST_F(ViewTest, AutoresizingSharesTheChangeAmongTheFlexibleParts) {
    auto box = make<View>(Rect(0, 0, 200, 100));
    auto wide = make<View>(Rect(10, 10, 100, 20));
    wide->setAutoresizingMask(ViewWidthSizable | ViewMinYMargin);
    auto pinned = make<View>(Rect(150, 70, 40, 20));
    pinned->setAutoresizingMask(ViewMinXMargin | ViewMinYMargin);
    box->addSubview(wide);
    box->addSubview(pinned);
    box->setFrameSize(Size{300, 150});
    // The box grows by 100 by 50. The width takes all of the 100, and the margin below takes the
    // 50: y 10 becomes 60, so the distance to the top stays 70.
    EXPECT_EQ(wide->frame(), Rect(10, 60, 200, 20));
    EXPECT_EQ(pinned->frame(), Rect(250, 120, 40, 20));
}
