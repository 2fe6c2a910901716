// A busy indicator with an action sends it to its target when clicked.
#include "UiTesting.h"

#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Window.h"

#include <vector>

using namespace platform;
using namespace platform::ui;

namespace {

class Opener : public Object {
public:
    void open(const Ref<ProgressIndicator>& sender) { senders.push_back(sender.get()); }
    static Selector selector() {
        return Selector::method<Opener, ProgressIndicator>("getProcessPanel:", &Opener::open);
    }
    std::vector<ProgressIndicator*> senders;
};

// Sees the presses that go up the responder chain.
class Backdrop : public View {
public:
    using View::View;
    void mouseDown(const Event&) override { ++presses; }
    int presses = 0;
};

class BusyIndicatorTest : public uitest::UiTest {};

}   // namespace

TEST_F(BusyIndicatorTest, AClickSendsTheActionToTheTarget) {
    auto window = make<Window>(Rect(100, 100, 200, 100));
    auto backdrop = make<Backdrop>(Rect(0, 0, 200, 100));
    auto busy = make<ProgressIndicator>(Rect(170, 70, 16, 16), ProgressIndicatorStyle::Spinning);
    window->contentView()->addSubview(backdrop);
    backdrop->addSubview(busy);
    window->orderFront();
    Event click = Event::mouse(EventType::LeftMouseDown, Point{178, 78}, 0, 1, window.get());

    // Without an action the press goes on to the view behind.
    Application::shared().sendEvent(click);
    EXPECT_EQ(backdrop->presses, 1);

    auto opener = make<Opener>();
    busy->setTarget(opener);
    busy->setAction(Opener::selector());
    EXPECT_EQ(busy->target(), opener);
    EXPECT_EQ(busy->action().name(), "getProcessPanel:");
    busy->startAnimation();
    Application::shared().sendEvent(click);
    EXPECT_EQ(opener->senders, (std::vector<ProgressIndicator*>{busy.get()}));
    EXPECT_EQ(backdrop->presses, 1);
    busy->stopAnimation();
    Application::shared().sendEvent(click);
    EXPECT_EQ(opener->senders.size(), 2u);

    // A target that went away gets nothing.
    opener.reset();
    EXPECT_FALSE(busy->sendAction());
    Application::shared().sendEvent(click);
    EXPECT_EQ(backdrop->presses, 1);
    window->close();
}
