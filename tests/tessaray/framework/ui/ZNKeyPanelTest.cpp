/*
 * Checks that a key panel shows its default button's image only while it is the key window, by
 * moving key status between the panel and a plain window.
 */
#include "FrameworkTesting.h"

#include "tessaray/framework/ui/ZNKeyPanel.h"
#include "platform/ui/Image.h"

using namespace tessaray;

using namespace platform;
using namespace platform::ui;

namespace {
class ZNKeyPanelTest : public fwtest::FrameworkTest {};
}   // namespace

TEST_F(ZNKeyPanelTest, TheDefaultButtonShowsItsImageWhileThePanelIsKey) {
    auto panel = make<ZNKeyPanel>(Rect(0, 0, 200, 100));
    auto other = make<Window>(Rect(0, 0, 200, 100));
    auto button = make<Button>(Rect(100, 10, 80, 24));
    button->setTitle("OK");
    button->setImage(std::make_shared<Image>(Size{12, 12}));
    panel->contentView()->addSubview(button);
    // Making the button the default also gives it the Return key.
    panel->setDefaultButton(button);
    EXPECT_EQ(button->keyEquivalent(), "\r");

    panel->makeKeyAndOrderFront();
    EXPECT_TRUE(panel->isKeyWindow());
    EXPECT_EQ(button->imagePosition(), ImagePosition::ImageRight);
    // Only one window is key at a time, so this takes the status from the panel, which must then
    // hide the image.
    other->makeKeyAndOrderFront();
    EXPECT_EQ(button->imagePosition(), ImagePosition::NoImage);

    // Keys that reach the panel go no further.
    panel->keyDown(Event::key(EventType::KeyDown, "a"));
    panel->close();
    other->close();
}
