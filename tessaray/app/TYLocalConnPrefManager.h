// The site-preferences pane of the local disk: the common site settings
// (interface file "LocalPrefs"). Its compress, uncompress and archiver
// fields are shown but have no behaviour.
//
// Threads: main thread only.
#pragma once

#include "tessaray/app/TYConnPrefManager.h"
#include "platform/ui/InterfaceFile.h"

namespace tessaray {

class TYLocalConnPrefManager : public TYConnPrefManager, public platform::ui::InterfaceAwaking {
public:
    // The shared pane, made on first use with the interface file "LocalPrefs".
    static platform::Ref<TYLocalConnPrefManager> connPrefManager();
    // Whether the shared pane exists and edits the site.
    static int isFsRepLoaded(const platform::Ref<TYFileSystemRep>& site);
    static platform::Dictionary newPrefDict() { return TYConnPrefManager::newPrefDict(); }

    // Keeps the pane's view and lets go of the holder window.
    void awakeFromInterface(platform::ui::InterfaceFile& file) override;
    platform::Ref<platform::ui::View> connPrefView() const override { return connPrefView_; }
    int isUpdated() override { return TYConnPrefManager::isUpdated() != TYPrefsUnchanged ? 1 : 0; }
    // The local pane shows what refreshing left in its controls.
    void refreshPrefsPanel() override {}

    platform::Ref<platform::ui::TextField> compressText, uncompressText, archiverText;

private:
    platform::Ref<platform::ui::Window> _tmpWindow;
    platform::Ref<platform::ui::View> connPrefView_;
    platform::Ref<platform::ui::InterfaceFile> interfaceFile_;
};

}   // namespace tessaray
