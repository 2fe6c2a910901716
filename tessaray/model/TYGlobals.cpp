/*
 * The shared state is a function-local static, built on the accessor's first call; reset empties
 * it in place, so references to it stay good.
 */
#include "tessaray/model/TYGlobals.h"

#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "platform/workspace/Workspace.h"

namespace tessaray {

void TYGlobals::reset() {
    appDelegate.reset();
    processPanelManager.reset();
    workspace.reset();
    appDefaults = platform::Dictionary{};
    ignoreFiles.clear();
}

TYGlobals& tyGlobals() {
    static TYGlobals globals;
    return globals;
}

}   // namespace tessaray
