/*
 * Keeps the default button's image in step with the panel's key state. The two key-window
 * overrides change it after the base class has run, and setting a button applies the state of that
 * moment.
 */
#include "tessaray/framework/ui/ZNKeyPanel.h"

#include "tessaray/framework/ui/ZNAppController.h"

namespace tessaray {

using namespace platform;
using namespace platform::ui;

ZNKeyPanel::ZNKeyPanel() = default;

ZNKeyPanel::ZNKeyPanel(const Rect& contentRect, unsigned styleMask) : Panel(contentRect, styleMask) {}

void ZNKeyPanel::setDefaultButton(const Ref<Button>& button) {
    defaultButton_ = button;
    Window::setDefaultButton(button);
    if (button) button->setImagePosition(isKeyWindow() ? ImagePosition::ImageRight : ImagePosition::NoImage);
}

void ZNKeyPanel::becomeKeyWindow() {
    Panel::becomeKeyWindow();
    // The button is held weakly, so one already destroyed is simply passed over.
    if (Ref<Button> b = defaultButton_.lock()) b->setImagePosition(ImagePosition::ImageRight);
}

void ZNKeyPanel::resignKeyWindow() {
    Panel::resignKeyWindow();
    if (Ref<Button> b = defaultButton_.lock()) b->setImagePosition(ImagePosition::NoImage);
}

// The base class is not called, which is what stops the key here.
void ZNKeyPanel::keyDown(const Event&) {}

void ZNKeyPanel::miniaturize(const Ref<Object>& sender) {
    Panel::miniaturize(sender);
    ZNAppController::queueUpdateWindows();
}

}   // namespace tessaray
