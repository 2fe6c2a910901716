// The controller's side of remote editing: the documents folder emptied at
// launch.
#include "tessaray/app/TYAppController.h"

#include "tessaray/filetypes/TYDocumentMonitor.h"

namespace tessaray {

std::string TYAppController::cleanTempDirectoryForFSRep(const platform::Ref<TYFileSystemRep>& site) {
    return TYDocumentMonitor::cleanTempDirectoryForFSRep(site);
}

}   // namespace tessaray
