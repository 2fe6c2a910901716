// Quitting: the toolbar choice, every remote site closed (each saves its
// document), the local site's state and the application defaults saved.
// The quit is never refused.
#include "app/TYAppController.h"
#include "app/TYRemoteMethods.h"

#include "foundation/NSUserDefaultsAdditions.h"
#include "model/TYFileSystemRep.h"

#include <unistd.h>

namespace tessaray {

bool TYAppController::applicationShouldTerminate() {
    if (!newDummyDragAppPath_.empty()) ::unlink(newDummyDragAppPath_.c_str());
    if (!defaultToolbarID_.empty()) writePersistentDefaults("TYDefaultToolbarID", defaultToolbarID_);
    const auto documents = docArray();
    for (const auto& document : documents) {
        auto site = std::dynamic_pointer_cast<TYFileSystemRep>(document);
        if (site && site != localViewer_) site->closeConnection();
    }
    if (localViewer_) localViewer_->saveState(nullptr);
    saveSuffixInfo();
    // No more requests: the process ends now.
    stopRequestServices();
    return true;
}

} // namespace tessaray
