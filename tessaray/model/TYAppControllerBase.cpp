/*
 * Reaches the one application controller through tyGlobals().appDelegate and casts it to the side
 * each caller needs. Both free functions cope with a missing controller, and the folder of the
 * site documents is derived from docPathForHost.
 */
#include "tessaray/model/TYAppControllerBase.h"

#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/foundation/TYThreadChecks.h"
#include "tessaray/framework/ZNDocumentControllerBase.h"

namespace tessaray {

std::string TYAppControllerBase::documentDirectory() {
    // The host is a placeholder, as only the part before the last slash is used: "/a/b/x" gives
    // "/a/b", and an empty path gives "".
    const std::string path = docPathForHost("x", "", "");
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void queueUpdateDisplays() {
    assertMainThread("queueUpdateDisplays");
    // The controller is also a platform object; the run loop needs that side.
    auto controller = std::dynamic_pointer_cast<platform::Object>(tyGlobals().appDelegate);
    if (!controller) return;
    static const platform::Selector selector("updateDisplays",
                                             [](platform::Object* target, const platform::Ref<platform::Object>&) {
                                                 // The queue hands back a plain platform object, so
                                                 // the cast recovers the side that has
                                                 // updateDisplays.
                                                 if (auto* c = dynamic_cast<TYAppControllerBase*>(target))
                                                     c->updateDisplays();
                                             });
    queueSelector(*controller, selector);
}

platform::Ref<ZNDocumentControllerBase> appFrameworkController() {
    return std::dynamic_pointer_cast<ZNDocumentControllerBase>(tyGlobals().appDelegate);
}

}   // namespace tessaray
