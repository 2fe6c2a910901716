// What the operations subsystem asks of the operations panel besides its
// registry of rows (TYProcessPanelManagerBase): a refresh of the sites'
// progress and of the panel's meters. The panel's manager derives from both;
// the runner and the operation objects find this side of the one manager in
// processPanelManager by a cast.
#pragma once

#include "platform/core/Object.h"

namespace tessaray {

class TYProgressPanel {
public:
    virtual ~TYProgressPanel() = default;

    // Reads every row's meters, tells each site the percent of its
    // operation and redraws the meters of the shown row. Main thread.
    virtual void updateProgress() = 0;

    // The TYProgressPanel side of processPanelManager, or null.
    static TYProgressPanel* shared();
};

}   // namespace tessaray
