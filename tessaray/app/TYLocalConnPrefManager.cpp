/*
 * Makes the one shared preferences pane for the local disk and connects its controls. The pane is
 * created on the first request and then kept, while isFsRepLoaded only looks at it and never
 * creates it.
 */
#include "tessaray/app/TYLocalConnPrefManager.h"

#include "platform/core/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tessaray {

namespace {

// Returned by reference so that connPrefManager can fill it.
platform::Ref<TYLocalConnPrefManager>& sharedPane() {
    static platform::Ref<TYLocalConnPrefManager> pane;
    return pane;
}

}   // namespace

platform::Ref<TYLocalConnPrefManager> TYLocalConnPrefManager::connPrefManager() {
    if (!sharedPane()) {
        auto pane = platform::make<TYLocalConnPrefManager>();
        std::string error;
        pane->interfaceFile_ = platform::ui::InterfaceFile::load("LocalPrefs", pane, &error);
        // A failed load is logged, but the pane is still kept and returned, so later calls do not
        // try the file again.
        if (!pane->interfaceFile_) platform::log(0, pane->className(), "connPrefManager", error);
        sharedPane() = pane;
    }
    return sharedPane();
}

int TYLocalConnPrefManager::isFsRepLoaded(const platform::Ref<TYFileSystemRep>& site) {
    // Compares object identity: another site object with equal settings does not count.
    return sharedPane() && site && sharedPane()->currentFsRep() == site ? 1 : 0;
}

void TYLocalConnPrefManager::awakeFromInterface(platform::ui::InterfaceFile& file) {
    auto take = [&](auto& field, const char* name) { file.takeOutlet(field, name, this); };
    takeCommonOutlets(file);
    take(compressText, "compressText");
    take(uncompressText, "uncompressText");
    take(archiverText, "archiverText");
    take(_tmpWindow, "_tmpWindow");
    take(connPrefView_, "connPrefView");
    // The view lives in the panel that shows the pane, not in its holder window.
    if (connPrefView_) connPrefView_->removeFromSuperview();
    // The window is taken off screen before its reference is dropped.
    if (_tmpWindow) _tmpWindow->orderOut();
    _tmpWindow.reset();
}

}   // namespace tessaray
