/*
 * Sends key events to the command view and records which inspector panel numbers it asks the
 * application controller for, while the real controller still decides the answer.
 */
#include "FrameworkTesting.h"

#include "tessaray/framework/ui/ZNCommandView.h"

using namespace tessaray;

using namespace platform;
using namespace platform::ui;

namespace {

class Controller : public ZNAppController {
public:
    bool getInspectorPanelWithScreen(int screen) override {
        asked.push_back(screen);
        return ZNAppController::getInspectorPanelWithScreen(screen);
    }
    std::vector<int> asked;
};

class ZNCommandViewTest : public fwtest::FrameworkTest {};

}   // namespace

TEST_F(ZNCommandViewTest, CommandOneAndTwoAskForTheInspector) {
    auto controller = installController<Controller>();
    auto view = make<ZNCommandView>(Rect(0, 0, 10, 10));
    auto key = [](const char* c, unsigned mods = CommandKeyMask) { return Event::key(EventType::KeyDown, c, mods); };
    EXPECT_TRUE(view->performKeyEquivalent(key("1")));
    EXPECT_TRUE(view->performKeyEquivalent(key("2")));
    EXPECT_FALSE(view->performKeyEquivalent(key("3")));
    EXPECT_FALSE(view->performKeyEquivalent(key("x")));
    // The number asked for is the digit less one, so "3" asks for 2, and a key that is no digit
    // asks for -1. Those two are turned down by the controller, after the view has asked.
    EXPECT_EQ(controller->asked, (std::vector<int>{0, 1, 2, -1}));
    EXPECT_FALSE(view->performKeyEquivalent(key("1", 0)));   // not a key equivalent
}
