#include "app/TYRemoteConnPrefManager.h"

#include "platform/ui/PopUpButton.h"
#include "platform/ui/Window.h"

namespace tessaray {

void TYRemoteConnPrefManager::connectionAboutToClose(const platform::Ref<TYFileSystemRep>& site) {
    if (site && currentFsRep() == site) closing_ = 1;
}

} // namespace tessaray
