/*
 * Defines the one process-wide reference to the process panel manager.
 */
#include "model/TYProcessPanelManagerBase.h"

namespace tessaray {

platform::Ref<TYProcessPanelManagerBase> _processPanelManager;

} // namespace tessaray
