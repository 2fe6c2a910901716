// The request for the user's attention: headless it is only recorded, and
// it leaves the windows as they were.
#include "UiTesting.h"

#include "platform/ui/Window.h"

namespace {

using namespace platform::ui;

class AttentionTest : public uitest::UiTest {};

TEST_F(AttentionTest, RequestsAreRecordedAndLeaveTheWindowsAlone) {
    auto& app = Application::shared();
    const int before = app.userAttentionRequests();
    app.requestUserAttention();   // no window on the screen
    auto window = platform::make<Window>(Rect{100, 100, 200, 120});
    window->makeKeyAndOrderFront();
    app.requestUserAttention();
    app.processEvents();
    EXPECT_EQ(app.userAttentionRequests(), before + 2);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMiniaturized());
    window->orderOut();
}

}   // namespace
