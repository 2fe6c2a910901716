// The base of the site-preference panes. A pane edits either an open site
// (its values go to the site at once and the site saves its document) or the
// document of a site that is not open (the values are written into the
// file). It holds the settings every site has: whether remote documents are
// monitored, opening at start-up, the home folder only, the character
// encoding, the session-pool limits and the port. A pane's interface file
// need not hold every control: each step acts only on the controls there.
//
// The pane classes are found by name (a site's preferenceManagerClass):
// paneClassNamed answers the class side (the shared pane, whether it edits a
// site, the default document of a new site).
//
// Threads: main thread only.
#pragma once

#include "tessaray/app/TYPrefManager.h"
#include "tessaray/model/TYConnPrefManagerBase.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "platform/core/Value.h"

#include <functional>
#include <optional>
#include <string>

namespace platform::ui {
class Button;
class InterfaceFile;
class PopUpButton;
class TextField;
class View;
class Window;
}   // namespace platform::ui

namespace tessaray {

class TYConnPrefManager;

// The class side of a pane class.
struct TYConnPrefPaneClass {
    std::string name;
    // The site class the pane edits ("" for none).
    std::string fileSystemRepClass;
    // The shared pane, made with its interface file on first use.
    std::function<platform::Ref<TYConnPrefManager>()> connPrefManager;
    // Whether the shared pane exists and edits the site.
    std::function<int(const platform::Ref<TYFileSystemRep>&)> isFsRepLoaded;
    // The default document of a new site of the class.
    std::function<platform::Dictionary()> newPrefDict;
};

class TYConnPrefManager : public TYPrefManager, public TYConnPrefManagerBase {
public:
    TYConnPrefManager();

    // --- class side ---
    // Registers the controller's site-preference actions (openConnectionPrefs:,
    // showConnPrefs:); the controller calls it once it exists.
    static void registerControllerActions();
    // The pane class of that name (TYFTPConnPrefManager, TYRexecConnPrefManager,
    // TYLocalConnPrefManager); nullptr when none is known.
    static const TYConnPrefPaneClass* paneClassNamed(const std::string& name);
    // The pane class of a site: the local one for the local disk, else the
    // one its preferenceManagerClass names.
    static const TYConnPrefPaneClass* paneClassFor(const platform::Ref<TYFileSystemRep>& site);
    // The default document of a new site: home folder only and opening at
    // start-up off, the counts from the user defaults of the same names and
    // the default remote encoding.
    static platform::Dictionary newPrefDict();
    // The default port of the protocol named in a site document (0 unknown).
    static int defaultPortForProtocol(const std::string& protocol);

    // --- controls (any may be missing) ---
    virtual platform::Ref<platform::ui::View> connPrefView() const { return nullptr; }
    platform::Ref<platform::ui::TextField> maxConnText, remoteHostPortText, maxPersConnText, persConnTimeoutText;
    platform::Ref<platform::ui::Button> autoOpenButton, deletePrefsButton, homeOnlyButton, allFilesButton,
        monitorButton;
    platform::Ref<platform::ui::PopUpButton> encodingsPopup_;
    platform::Ref<platform::ui::PopUpButton> encodingsPopup() const { return encodingsPopup_; }
    void encodingsPopup(const platform::Ref<platform::ui::PopUpButton>& popup) { encodingsPopup_ = popup; }
    // The window the pane is shown in (where its questions go): the
    // site-preferences panel; a test may set its own.
    platform::Ref<platform::ui::Window> connPrefsPanel() const;
    void connPrefsPanel(const platform::Ref<platform::ui::Window>& window) { connPrefsPanel_ = window; }

    // --- what the pane edits ---
    platform::Ref<TYFileSystemRep> currentFsRep() const { return currentFsRep_.lock(); }
    // Also clears aboutToClose.
    void currentFsRep(const platform::Ref<TYFileSystemRep>& site);
    int aboutToClose() const { return aboutToClose_; }
    void aboutToClose(int flag) { aboutToClose_ = flag; }
    const std::string& dictPath() const { return dictPath_; }
    void dictPath(const std::string& path) { dictPath_ = path; }
    const std::optional<platform::Dictionary>& unopenedConnDict() const { return unopenedConnDict_; }
    void unopenedConnDict(std::optional<platform::Dictionary> dict) { unopenedConnDict_ = std::move(dict); }
    int needReload() const { return needReload_; }
    void needReload(int flag) { needReload_ = flag; }
    // The site the pane shows is closing (kept for the panes' own code).
    int isClosing() const { return aboutToClose_; }
    int hasChanges() const { return lastUpdateLevel() != 0 ? 1 : 0; }

    // --- the preference protocol ---
    // Buttons and the window's edited mark follow isUpdated; unticking or
    // ticking home-only in a stored document drops its viewer layout.
    void dataChanged(const platform::Ref<platform::Object>& sender = nullptr) override;
    virtual void writePrefsToDict(platform::Dictionary& dict);
    // Clamps the counts for an open site, asks before 0 persistent
    // sessions, then writes the document or applies to the open site.
    void setPreferences() override;
    void pathNotFound(const std::string& path);
    void resetDefaults() override;
    void refreshPrefsPanel() override;
    void connectionAboutToClose(const platform::Ref<TYFileSystemRep>& site) override;
    int isUpdated() override;
    // Deletes the stored document, rebuilds the site menus 1.0 s later and
    // hides the panel.
    void removePreferences(const platform::Ref<platform::Object>& sender = nullptr);
    std::string remoteHostName() const;
    std::string remoteUserName() const;
    void cancel(const platform::Ref<platform::Object>& sender = nullptr);
    bool windowShouldClose(platform::ui::Window& window) override;
    void windowWillClose(platform::ui::Window& window) override;

protected:
    // The question before 0 persistent sessions: whether to save.
    bool confirmCounts();
    // Saving once the counts are confirmed: the document or the open site.
    void applyPreferences();
    // Takes the common controls and the set button from the pane's
    // interface file (the panes call it when their file is loaded).
    void takeCommonOutlets(platform::ui::InterfaceFile& file);
    // The default port of the edited site's protocol.
    int defaultPort() const;

private:
    platform::Weak<TYFileSystemRep> currentFsRep_;
    int aboutToClose_ = 0;
    int needReload_ = 0;
    std::string dictPath_;
    std::optional<platform::Dictionary> unopenedConnDict_;
    platform::Ref<platform::ui::Window> connPrefsPanel_;
};

}   // namespace tessaray
