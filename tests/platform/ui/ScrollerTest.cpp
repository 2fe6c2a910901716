// The scroll view's scroller: user scrolls send its action once each, the
// scroll view's own action moves by the line and page amounts of the axis,
// and a redirected target can pass the scroller on to the former action.
#include "UiTesting.h"

#include "platform/ui/ClipView.h"
#include "platform/ui/Event.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Scroller.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/WindowWidget.h"

#include <QScrollBar>

#include <vector>

using namespace platform;
using namespace platform::ui;

namespace {

class FlippedView : public View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
};

// A target in place of the scroll view: counts, and passes the scroller on
// to the action and target it replaced when asked to.
class Redirect : public Object {
public:
    void scrollAction(const Ref<Scroller>& s) {
        parts.push_back(s->hitPart());
        if (passOn) formerAction.perform(formerTarget.lock().get(), s);
    }
    static Selector selector() {
        return Selector::method<Redirect, Scroller>("scrollAction:", &Redirect::scrollAction);
    }
    std::vector<ScrollerPart> parts;
    bool passOn = true;
    Selector formerAction;
    Weak<Object> formerTarget;
};

class ScrollerTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = make<Window>(Rect(50, 50, 400, 300));
        scroll = make<ScrollView>(Rect(10, 10, 300, 150));
        scroll->setBorderType(BorderType::BezelBorder);
        scroll->setHasHorizontalScroller(true);
        scroll->setHasVerticalScroller(true);
        doc = make<FlippedView>(Rect(0, 0, 1000, 600));
        scroll->setDocumentView(doc);
        window->contentView()->addSubview(scroll);
        window->orderFront();
        Application::shared().processEvents();
        for (QScrollBar* b : detail::WindowAccess::widget(*window)->findChildren<QScrollBar*>())
            (b->orientation() == Qt::Horizontal ? hbar : vbar) = b;
        ASSERT_TRUE(hbar && vbar);
    }
    void TearDown() override {
        hbar = vbar = nullptr;
        window->close();
        UiTest::TearDown();
    }
    double x() const { return scroll->contentView()->bounds().origin.x; }
    double y() const { return scroll->contentView()->bounds().origin.y; }
    double visibleWidth() const { return scroll->contentSize().width; }
    double range() const { return 1000 - visibleWidth(); }

    Ref<Window> window;
    Ref<ScrollView> scroll;
    Ref<FlippedView> doc;
    QScrollBar* hbar = nullptr;
    QScrollBar* vbar = nullptr;
};

}   // namespace

TEST_F(ScrollerTest, TheScrollViewsOwnActionMovesByTheAmountsOfEachAxis) {
    scroll->setHorizontalLineScroll(100);
    scroll->setHorizontalPageScroll(40);
    scroll->setVerticalLineScroll(7);
    scroll->setVerticalPageScroll(20);
    Ref<Scroller> h = scroll->horizontalScroller();
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->isHorizontal());
    EXPECT_EQ(h->target(), scroll);
    EXPECT_EQ(h->action().name(), "scrollerAction:");
    EXPECT_EQ(scroll->horizontalLineScroll(), 100);
    EXPECT_EQ(scroll->verticalLineScroll(), 7);

    struct Case {
        const char* what;
        double from;
        ScrollerPart part;
        double value;
        double to;   // < 0: the whole range
    };
    double page = visibleWidth() - 40;
    const Case cases[] = {
        {"a line on", 0, ScrollerPart::IncrementLine, 0, 100},
        {"a line back at the start stays", 0, ScrollerPart::DecrementLine, 0, 0},
        {"a line back", 250, ScrollerPart::DecrementLine, 0, 150},
        {"a page keeps the page amount in view", 0, ScrollerPart::IncrementPage, 0, page},
        {"a page back", page + 10, ScrollerPart::DecrementPage, 0, 10},
        {"the knob half way", 0, ScrollerPart::Knob, 0.5, range() / 2},
        {"the knob at the end", 0, ScrollerPart::Knob, 1, -1},
        {"a line past the end stops at the end", range() - 30, ScrollerPart::IncrementLine, 0, -1},
        {"no part does nothing", 120, ScrollerPart::NoPart, 0, 120},
    };
    for (const Case& c : cases) {
        scroll->contentView()->scrollToPoint(Point{c.from, 0});
        scroll->reflectScrolledClipView(*scroll->contentView());
        h->trackScroll(c.part, c.value);
        EXPECT_DOUBLE_EQ(x(), c.to < 0 ? range() : c.to) << c.what;
        EXPECT_EQ(y(), 0) << c.what;
        // The scroller shows the place the view is at.
        EXPECT_NEAR(h->doubleValue(), x() / range(), 1e-9) << c.what;
        EXPECT_EQ(hbar->value(), int(x())) << c.what;
    }
    EXPECT_NEAR(h->knobProportion(), visibleWidth() / 1000, 1e-9);

    // The vertical bar, worked by the user, uses the vertical amounts.
    scroll->contentView()->scrollToPoint(Point{0, 0});
    scroll->reflectScrolledClipView(*scroll->contentView());
    vbar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(y(), 7);
    EXPECT_EQ(x(), 0);
    // The wheel too: one line per step and axis.
    scroll->scrollWheel(Event::scroll(Point{20, 20}, -1, -1));
    EXPECT_EQ(x(), 100);
    EXPECT_EQ(y(), 14);
}

TEST_F(ScrollerTest, EachUserScrollReachesARedirectedTargetOnce) {
    scroll->setHorizontalLineScroll(100);
    Ref<Scroller> h = scroll->horizontalScroller();
    auto redirect = make<Redirect>();
    redirect->formerAction = h->action();
    redirect->formerTarget = h->target();
    h->setTarget(redirect);
    h->setAction(Redirect::selector());
    EXPECT_EQ(h->target(), redirect);
    EXPECT_EQ(h->action().name(), "scrollAction:");

    // Clicks on the bar's arrow and slot, as the bar reports them.
    hbar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_EQ(redirect->parts, (std::vector<ScrollerPart>{ScrollerPart::IncrementLine}));
    EXPECT_EQ(x(), 100);
    hbar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(redirect->parts.size(), 2u);
    EXPECT_EQ(x(), 100 + visibleWidth() - 10);
    // Dragging the knob: once per move, to the knob's place.
    hbar->setSliderDown(true);
    hbar->setSliderPosition(hbar->maximum() / 2);
    hbar->setSliderPosition(hbar->maximum());
    hbar->setSliderDown(false);
    EXPECT_EQ(redirect->parts, (std::vector<ScrollerPart>{ScrollerPart::IncrementLine, ScrollerPart::IncrementPage,
                                                          ScrollerPart::Knob, ScrollerPart::Knob}));
    EXPECT_DOUBLE_EQ(x(), range());

    // Scrolling by program moves the bar but sends nothing.
    doc->scrollRectToVisible(Rect(0, 0, 10, 10));
    scroll->contentView()->scrollToPoint(Point{300, 0});
    scroll->reflectScrolledClipView(*scroll->contentView());
    scroll->scrollWheel(Event::scroll(Point{20, 20}, 1, 0));
    EXPECT_EQ(redirect->parts.size(), 4u);
    EXPECT_EQ(hbar->value(), int(x()));

    // A target that keeps the scroll to itself leaves the view, and the bar
    // stays where the view is.
    redirect->passOn = false;
    double before = x();
    hbar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(redirect->parts.size(), 5u);
    EXPECT_EQ(x(), before);
    EXPECT_EQ(hbar->value(), int(before));

    // A target that went away gets nothing and nothing moves.
    h->setTarget(nullptr);
    h->setTarget(make<Redirect>());   // released at once
    EXPECT_FALSE(h->sendAction());
    hbar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(x(), before);
}

TEST_F(ScrollerTest, AScrollerKeptLongerThanItsScrollViewSendsNothing) {
    Ref<Scroller> h = scroll->horizontalScroller();
    scroll->removeFromSuperview();
    doc.reset();
    scroll.reset();
    EXPECT_EQ(h->target(), nullptr);
    EXPECT_FALSE(h->sendAction());
    h->trackScroll(ScrollerPart::IncrementLine);
}
