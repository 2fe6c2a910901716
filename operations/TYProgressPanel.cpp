/*
 * Answers the global panel manager as a progress panel, or null when it is unset or of another
 * type.
 */
#include "operations/TYProgressPanel.h"

#include "model/TYProcessPanelManagerBase.h"

namespace tessaray {

TYProgressPanel* TYProgressPanel::shared() {
    return dynamic_cast<TYProgressPanel*>(tyGlobals().processPanelManager.get());
}

}   // namespace tessaray
