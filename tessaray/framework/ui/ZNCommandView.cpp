/*
 * Passes the number typed with Command to the application controller, whose answer decides whether
 * the key counts as handled.
 */
#include "tessaray/framework/ui/ZNCommandView.h"

#include "tessaray/framework/ui/ZNAppController.h"

#include <cstdlib>

namespace tessaray {

using namespace platform::ui;

bool ZNCommandView::performKeyEquivalent(const Event& event) {
    if (!(event.modifierFlags() & CommandKeyMask)) return false;
    // Text without a leading number gives 0, so the controller is asked for screen -1 and refuses.
    int n = std::atoi(event.charactersIgnoringModifiers().c_str());
    ZNAppController* controller = ZNAppController::shared();
    return controller && controller->getInspectorPanelWithScreen(n - 1);
}

}   // namespace tessaray
