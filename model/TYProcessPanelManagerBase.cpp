#include "model/TYProcessPanelManagerBase.h"

platform::Ref<TYProcessPanelManagerBase> _processPanelManager;
