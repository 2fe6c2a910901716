/*
 * Miniaturises through the base window first and then queues the update, so the update finds the
 * new state. Keys end in an empty keyDown that does not call the base.
 */
#include "tessaray/framework/ui/ZNDocumentWindow.h"

#include "tessaray/framework/ui/ZNAppController.h"

namespace tessaray {

using namespace platform;
using namespace platform::ui;

ZNDocumentWindow::ZNDocumentWindow() = default;

ZNDocumentWindow::ZNDocumentWindow(const Rect& contentRect, unsigned styleMask) : Window(contentRect, styleMask) {}

void ZNDocumentWindow::miniaturize(const Ref<Object>& sender) {
    Window::miniaturize(sender);
    ZNAppController::queueUpdateWindows();
}

void ZNDocumentWindow::keyDown(const Event&) {}

}   // namespace tessaray
