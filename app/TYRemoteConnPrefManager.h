// The common part of the connection preference panes of remote sites, as
// far as the shell site's pane needs it: which site (or which stored site
// dictionary) the pane edits, whether the site must reload, and the hooks
// the site kinds extend (the change test, filling the fields, the defaults,
// applying and writing). The panel that shows the panes owns the window.
//
// Threads: main thread only.
#pragma once

#include "app/TYPrefManager.h"
#include "model/TYConnPrefManagerBase.h"
#include "model/TYFileSystemRep.h"
#include "platform/core/Object.h"
#include "platform/core/Value.h"

#include <optional>

namespace platform::ui {
class Window;
class PopUpButton;
}

namespace tessaray {

class TYRemoteConnPrefManager : public TYPrefManager, public TYConnPrefManagerBase {
public:
    // The default dictionary of a new remote site.
    static platform::Dictionary newPrefDict() { return {}; }

    // The open site being edited, or null.
    platform::Ref<TYFileSystemRep> currentFsRep() const { return currentFsRep_.lock(); }
    void currentFsRep(const platform::Ref<TYFileSystemRep>& site) { currentFsRep_ = site; }
    // The dictionary of a site that is not open, or none.
    const std::optional<platform::Dictionary>& unopenedConnDict() const { return unopenedConnDict_; }
    void unopenedConnDict(std::optional<platform::Dictionary> dict) { unopenedConnDict_ = std::move(dict); }
    // Set when a change needs the site to start its sessions again.
    int needReload() const { return needReload_; }
    void needReload(int flag) { needReload_ = flag; }
    // The encoding pop-up of the common settings (may be null).
    platform::Ref<platform::ui::PopUpButton> encodingsPopup() const { return encodingsPopup_; }
    void encodingsPopup(const platform::Ref<platform::ui::PopUpButton>& popup) { encodingsPopup_ = popup; }
    // The window of the connection preference panel (where alerts go).
    platform::Ref<platform::ui::Window> connPrefsPanel() const { return connPrefsPanel_; }
    void connPrefsPanel(const platform::Ref<platform::ui::Window>& window) { connPrefsPanel_ = window; }
    // Whether the site the pane shows is closing.
    int isClosing() const { return closing_; }
    // Whether the pane held changes not yet applied when last evaluated
    // (dataChanged:).
    int hasChanges() const { return lastUpdateLevel() != 0 ? 1 : 0; }

    // The change test, filling, defaults and applying are the preference
    // base's (TYPrefManager); the panes extend them.
    // Writes the common settings into the dictionary.
    virtual void writePrefsToDict(platform::Dictionary& /*dict*/) {}

    void connectionAboutToClose(const platform::Ref<TYFileSystemRep>& site) override;

private:
    platform::Weak<TYFileSystemRep> currentFsRep_;
    std::optional<platform::Dictionary> unopenedConnDict_;
    int needReload_ = 0;
    int closing_ = 0;
    platform::Ref<platform::ui::PopUpButton> encodingsPopup_;
    platform::Ref<platform::ui::Window> connPrefsPanel_;
};

} // namespace tessaray
