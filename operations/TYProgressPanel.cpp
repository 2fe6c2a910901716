#include "operations/TYProgressPanel.h"

#include "model/TYProcessPanelManagerBase.h"

TYProgressPanel* TYProgressPanel::shared() {
    return dynamic_cast<TYProgressPanel*>(_processPanelManager.get());
}
