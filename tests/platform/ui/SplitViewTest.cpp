// The split view: divider drags tracked inside mouseDown under a delegate
// that bounds the divider, lets a subview collapse and hears afterwards;
// size changes laid out by the delegate; the divider drawn by subclasses.
#include "UiTesting.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/SplitView.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/ViewWidget.h"
#include "platform/ui/qt/WindowWidget.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <string>
#include <vector>

using namespace platform;
using namespace platform::ui;

namespace {

// Keeps whole rows of a given height for the upper view, at least one row
// for the lower one, and may let the upper one collapse.
class RowsDelegate : public Object, public SplitViewDelegate {
public:
    double splitViewConstrainMinCoordinate(SplitView&, double, int) override { return minimum; }
    double splitViewConstrainMaxCoordinate(SplitView& s, double, int) override {
        return (int(s.bounds().height() - s.dividerThickness()) / int(row) - 1) * row;
    }
    bool splitViewCanCollapseSubview(SplitView& s, View& v) override {
        return collapsible && &v == s.subviews()[0].get();
    }
    void splitViewResizeSubviewsWithOldSize(SplitView& s, Size old) override {
        log->push_back("layout from " + std::to_string(int(old.height)));
        if (s.bounds().height() <= 3) return;   // too small to lay out
        SplitViewDelegate::splitViewResizeSubviewsWithOldSize(s, old);
    }
    void splitViewDidResizeSubviews(SplitView& s) override {
        log->push_back("resized to " + std::to_string(int(s.dividerPosition())));
    }
    double row = 40;
    double minimum = 0;
    bool collapsible = false;
    std::vector<std::string>* log = nullptr;
};

// Brackets the drag the way a subclass does, and paints its divider first.
class BracketingSplitView : public SplitView {
public:
    using SplitView::SplitView;
    void mouseDown(const Event& e) override {
        log->push_back("started");
        SplitView::mouseDown(e);
        log->push_back("finished");
    }
    void drawDividerInRect(GraphicsContext& c, const Rect& r) override {
        c.fillRect(r, Color::rgb(0.9, 0.1, 0.1));
        SplitView::drawDividerInRect(c, r);
    }
    std::vector<std::string>* log = nullptr;
};

class SplitViewTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = make<Window>(Rect(50, 50, 300, 300));
        split = make<BracketingSplitView>(Rect(10, 10, 200, 209));
        split->log = &log;
        upper = make<View>(Rect(0, 0, 200, 60));
        lower = make<View>(Rect(0, 69, 200, 140));
        split->addSubview(upper);
        split->addSubview(lower);
        window->contentView()->addSubview(split);
        delegate = make<RowsDelegate>();
        delegate->log = &log;
        split->setDelegate(delegate);
        window->orderFront();
        Application::shared().processEvents();
    }
    void TearDown() override {
        window->close();
        UiTest::TearDown();
    }
    // A point of the split view (flipped) in window coordinates.
    Point at(double y) const { return split->convertPointToView(Point{50, y}, nullptr); }
    Event mouse(EventType type, double y) const { return Event::mouse(type, at(y), 0, 1, window.get()); }
    // Presses on the divider's middle after posting the drag's events.
    void drag(const std::vector<double>& to, bool release = true) {
        double grab = split->dividerPosition() + 4;
        for (double y : to) window->postEvent(mouse(EventType::LeftMouseDragged, y + 4));
        if (release) window->postEvent(mouse(EventType::LeftMouseUp, to.empty() ? grab : to.back() + 4));
        Application::shared().sendEvent(mouse(EventType::LeftMouseDown, grab));
    }

    Ref<Window> window;
    Ref<BracketingSplitView> split;
    Ref<View> upper, lower;
    Ref<RowsDelegate> delegate;
    std::vector<std::string> log;
};

}   // namespace

TEST_F(SplitViewTest, TheDividerLiesBetweenTheStackedSubviews) {
    EXPECT_EQ(split->dividerThickness(), 9);
    EXPECT_EQ(split->dividerRect(), Rect(0, 60, 200, 9));
    EXPECT_TRUE(split->isFlipped());
    // The subclass's own drawing comes first in the divider's place.
    Ref<Image> shot = window->snapshot();
    ASSERT_TRUE(shot);
    Point p = at(61);   // window coordinates, origin lower left
    Color c = shot->colorAt(int(p.x), int(p.y));
    EXPECT_NEAR(c.redComponent(), 0.9, 0.05);
    EXPECT_NEAR(c.greenComponent(), 0.1, 0.05);

    // The resize cursor follows the divider.
    Cursor cursor = Cursor::Arrow;
    EXPECT_TRUE(detail::ViewAccess::cursorAt(*split, Point{50, 64}, &cursor));
    EXPECT_EQ(cursor, Cursor::ResizeUpDown);
    split->setDividerPosition(100);
    EXPECT_FALSE(detail::ViewAccess::cursorAt(*split, Point{50, 64}, &cursor));
    EXPECT_TRUE(detail::ViewAccess::cursorAt(*split, Point{50, 104}, &cursor));
}

TEST_F(SplitViewTest, DragsAreTrackedInsideMouseDownWithinTheDelegatesBounds) {
    // The split view is 209 high: 200 for the subviews, the lower one keeps a
    // row of 40, so the divider goes no lower than 160.
    struct Case {
        const char* what;
        std::vector<double> moves;
        double minimum;
        bool collapsible;
        double divider;
    };
    const Case cases[] = {
        {"a plain move", {80, 100}, 0, false, 100},
        {"held at the delegate's maximum", {190}, 0, false, 160},
        {"held at the top", {-30}, 0, false, 0},
        {"held at a minimum", {30}, 40, false, 40},
        {"a collapsible view stays until half way", {25}, 40, true, 40},
        {"and collapses beyond", {15}, 40, true, 0},
        {"and comes back when dragged out again", {15, 120}, 40, true, 120},
    };
    for (const Case& c : cases) {
        split->setDividerPosition(60);
        delegate->minimum = c.minimum;
        delegate->collapsible = c.collapsible;
        log.clear();
        drag(c.moves);
        EXPECT_EQ(split->dividerPosition(), c.divider) << c.what;
        EXPECT_EQ(upper->frame(), Rect(0, 0, 200, c.divider)) << c.what;
        EXPECT_EQ(lower->frame(), Rect(0, c.divider + 9, 200, 200 - c.divider)) << c.what;
        EXPECT_EQ(split->isSubviewCollapsed(*upper), c.divider == 0) << c.what;
        // The whole drag happens inside mouseDown, the delegate hearing of
        // each move of the divider.
        ASSERT_GE(log.size(), 2u) << c.what;
        EXPECT_EQ(log.front(), "started") << c.what;
        EXPECT_EQ(log.back(), "finished") << c.what;
        if (c.divider != 60) {
            EXPECT_EQ(log[log.size() - 2], "resized to " + std::to_string(int(c.divider))) << c.what;
        }
    }
}

TEST_F(SplitViewTest, ADragEndsWhenTheButtonIsUpAndOtherPressesGoOn) {
    // Without a release in the stream and no button held, tracking ends.
    drag({100}, false);
    EXPECT_EQ(split->dividerPosition(), 100);
    EXPECT_EQ(log, (std::vector<std::string>{"started", "resized to 100", "finished"}));

    // A press elsewhere (here a subview's, passed up to the split view) is
    // not tracked; the events posted meanwhile are dispatched by the loop.
    log.clear();
    window->postEvent(mouse(EventType::LeftMouseDragged, 150));
    Application::shared().sendEvent(mouse(EventType::LeftMouseDown, 20));
    EXPECT_EQ(log, (std::vector<std::string>{"started", "finished"}));
    Application::shared().processEvents();
    EXPECT_EQ(split->dividerPosition(), 100);
}

TEST_F(SplitViewTest, SizeChangesAreLaidOutByTheDelegate) {
    split->setFrameSize(Size{200, 409});
    // The delegate's layout (here the proportional one), told once.
    EXPECT_EQ(log, (std::vector<std::string>{"layout from 209", "resized to 120"}));
    EXPECT_EQ(upper->frame(), Rect(0, 0, 200, 120));
    EXPECT_EQ(lower->frame(), Rect(0, 129, 200, 280));

    // A delegate may leave a size alone.
    log.clear();
    split->setFrameSize(Size{200, 3});
    EXPECT_EQ(log, (std::vector<std::string>{"layout from 409", "resized to 120"}));
    EXPECT_EQ(upper->frame(), Rect(0, 0, 200, 120));

    // Without a delegate the proportions are kept.
    split->setDelegate(nullptr);
    split->setFrameSize(Size{200, 209});
    EXPECT_EQ(upper->frame(), Rect(0, 0, 200, 60));
    EXPECT_EQ(lower->frame(), Rect(0, 69, 200, 140));
}

TEST_F(SplitViewTest, ADragFromTheToolkitIsTrackedUntilItsRelease) {
    QWidget* top = detail::WindowAccess::widget(*window);
    Point p = at(64);   // the divider's middle, window coordinates
    QPoint press(int(p.x), int(window->contentRect().height() - p.y));
    QWidget* target = top->childAt(press);
    ASSERT_TRUE(target);
    // What the user does while the button is down waits in the toolkit's
    // queue; the press starts the tracking that takes it.
    QPointF from = target->mapFrom(top, QPointF(press)), to = from + QPointF(0, 40);
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseMove, to, target->mapToGlobal(to), Qt::NoButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, to, target->mapToGlobal(to),
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    bool tooLate = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        tooLate = true;   // end the drag so the test can fail rather than hang
        QTest::mouseRelease(top->windowHandle(), Qt::LeftButton, {}, press);
    });
    deadline.start(20000);
    QTest::mousePress(top->windowHandle(), Qt::LeftButton, {}, press);
    deadline.stop();
    EXPECT_FALSE(tooLate) << "the drag was still tracked after 20 s";
    EXPECT_EQ(split->dividerPosition(), 100);
    EXPECT_EQ(log, (std::vector<std::string>{"started", "resized to 100", "finished"}));
    if (!tooLate) QTest::mouseRelease(top->windowHandle(), Qt::LeftButton, {}, press + QPoint(0, 40));
    Application::shared().processEvents();
    EXPECT_EQ(split->dividerPosition(), 100);
}
