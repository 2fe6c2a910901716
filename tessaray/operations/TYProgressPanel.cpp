/*
 * Answers null both without a manager and when the manager is no TYProgressPanel.
 */
#include "tessaray/operations/TYProgressPanel.h"

#include "tessaray/model/TYProcessPanelManagerBase.h"

namespace tessaray {

TYProgressPanel* TYProgressPanel::shared() {
    return dynamic_cast<TYProgressPanel*>(tyGlobals().processPanelManager.get());
}

}   // namespace tessaray
