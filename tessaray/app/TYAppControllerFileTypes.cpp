// The controller's side of the file-type services: set up at launch, with
// the tables saved through the controller.
#include "tessaray/app/TYAppController.h"

#include "tessaray/filetypes/ImageServer.h"
#include "tessaray/filetypes/TYFileTypeServer.h"

namespace tessaray {

void TYAppController::setupImageServerWithTypes() {
    TYFileTypeServices::setShared(std::make_shared<TYFileTypeServer>());
    platform::Weak<TYAppController> weak = selfAs<TYAppController>();
    ImageServer::suffixInfoSaver() = [weak] {
        if (auto me = weak.lock()) me->saveSuffixInfo();
    };
    ImageServer::setupWithTypes();
}

}   // namespace tessaray
