/*
 * Fills, checks and saves the shell and search path fields of a shell site's preference pane,
 * leaving the common settings to the base class. isUpdated and refreshPrefsPanel look first for
 * the dictionary of an unopened connection, whose gaps the "DEFAULT" entry fills, and only then
 * for the open site. Saving runs from setPreferences through applyPreferences; for an open site
 * with a changed shell it then borrows a file handle, lets verifyProgramPath try the shell through
 * the site, and gives the handle up again. One pane is shared, so it edits one site at a time.
 */
#include "tessaray/app/TYRexecConnPrefManager.h"

#include "tessaray/app/TYPrefControls.h"
#include "tessaray/foundation/NSDictionaryAdditions.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/TextEncoding.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TabView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tessaray/remote/shell/TYRexecFileSystemRep.h"

namespace tessaray {

namespace {

platform::Ref<TYRexecConnPrefManager> sharedPane;

using namespace prefcontrols;

// A missing key and a value that is no string both give an empty string, so a caller that must
// tell "absent" from "empty" looks the key up itself, as isUpdated does.
std::string stringFor(const platform::Dictionary& dict, const std::string& key) {
    auto it = dict.find(key);
    return it != dict.end() && it->second.isString() ? it->second.asString() : std::string();
}

// When the entry cannot be read the result is empty: the default texts are then empty too, and
// newPrefDict adds nothing to the common defaults.
platform::Dictionary defaultEntry() {
    try {
        return TYFileSystemRep::dictForOS("DEFAULT");
    } catch (const std::exception&) {
        return {};
    }
}

}   // namespace

platform::Ref<TYRexecConnPrefManager> TYRexecConnPrefManager::connPrefManager() {
    if (!sharedPane) {
        auto pane = platform::make<TYRexecConnPrefManager>();
        std::string error;
        pane->interfaceFile_ = platform::ui::InterfaceFile::load("RexecPrefs", pane, &error);
        // A failed load is only logged. The pane is shared all the same, so later calls return it
        // without loading again.
        if (!pane->interfaceFile_) platform::log(0, pane->className(), "connPrefManager", error);
        sharedPane = pane;
    }
    return sharedPane;
}

// Compares by identity, not by content, and never makes the pane just to answer.
int TYRexecConnPrefManager::isFsRepLoaded(const platform::Ref<TYFileSystemRep>& site) {
    return sharedPane && site && sharedPane->currentFsRep() == site ? 1 : 0;
}

platform::Dictionary TYRexecConnPrefManager::newPrefDict() {
    platform::Dictionary defaults = defaultEntry();
    defaults.erase("Commands");
    return mergeDataFromDict(TYRemoteConnPrefManager::newPrefDict(), defaults);
}

void TYRexecConnPrefManager::awakeFromInterface(platform::ui::InterfaceFile& file) {
    takeCommonOutlets(file);
    remoteShellText_ = file.outlet<platform::ui::TextField>("remoteShellText");
    pathText_ = file.outlet<platform::ui::TextField>("pathText");
    _tmpWindow = file.outlet<platform::ui::Window>("_tmpWindow");
    connPrefView_ = file.outlet<platform::ui::View>("connPrefView");
    // The view lives in the panel that shows the pane, not in its holder window.
    if (connPrefView_) connPrefView_->removeFromSuperview();
    if (_tmpWindow) _tmpWindow->orderOut();
    // connPrefView_ keeps the view alive on its own, so the emptied holder window can be let go
    // here.
    _tmpWindow.reset();
}

// Null when nothing is edited or the current site is of another kind; callers test for it.
platform::Ref<TYRexecFileSystemRep> TYRexecConnPrefManager::rexecSite() const {
    return std::dynamic_pointer_cast<TYRexecFileSystemRep>(currentFsRep());
}

int TYRexecConnPrefManager::isUpdated() {
    if (TYRemoteConnPrefManager::isUpdated() == TYPrefsChanged) return 1;
    const std::string shell = text(remoteShellText_), path = text(pathText_);
    if (auto dict = unopenedConnDict()) {
        const auto defaults = defaultEntry();
        std::string dictShell = stringFor(*dict, "TYRemoteShell");
        // Only an absent key takes the default. With no "TYRemoteShell" stored, a default of
        // "/bin/sh" and "/bin/sh" in the field, the two are equal and nothing counts as changed.
        if (dict->find("TYRemoteShell") == dict->end()) dictShell = stringFor(defaults, "TYDefRemoteShell");
        std::string dictPath = stringFor(*dict, "TYRemoteShellSearchPath");
        if (dict->find("TYRemoteShellSearchPath") == dict->end() && defaults.count("TYDefSearchPath"))
            dictPath = stringFor(defaults, "TYDefSearchPath");
        if ((!dictShell.empty() || !shell.empty()) && dictShell != shell) return 1;
        if ((!dictPath.empty() || !path.empty()) && dictPath != path) return 1;
        return 0;
    }
    if (auto site = rexecSite()) {
        if (shell != site->remoteShell()) {
            // Only a new shell asks for a reload; a new search path is reported as a change and no
            // more.
            needReload(1);
            return 1;
        }
        if (path != site->shellSearchPath() && !(path.empty() && site->shellSearchPath().empty())) return 1;
    }
    return 0;
}

// The message is the key for the translation, so its arguments travel separately and are not put
// into the text beforehand. Without an application delegate nothing is shown, yet
// verifyProgramPath still refuses.
void TYRexecConnPrefManager::alert(const std::string& message, const std::vector<platform::FormatArg>& arguments) {
    if (!tyGlobals().appDelegate) return;
    tyGlobals().appDelegate->runAlertSheetInWindow(connPrefsPanel(), platform::localizedString("Alert"), "", "", "",
                                                   nullptr, platform::localizedString(message), arguments);
}

int TYRexecConnPrefManager::verifyProgramPath(const std::string& path, const std::string& label, int isShell) {
    auto site = rexecSite();
    if (!site) return 0;
    if (!site->programPath(path, std::nullopt)) {
        alert("%@ does not exist, cannot reset %@", {path, label});
        return 0;
    }
    // For a program that is no shell, existing on the host is enough.
    if (!isShell) return 1;
    std::string error;
    // The echo flag describes the shell tried last; a shell refused for
    // echoing before must not make this one count as echoing too.
    if (path.find("csh") == std::string::npos) site->commandEcho(0);
    // The name is tested first, so any path containing "csh", such as "/bin/tcsh", is refused
    // without being started.
    if (path.find("csh") != std::string::npos || site->execNewShell(path, &error) != 1) {
        alert("Could not exec %@. It is probably not a Bourne compatible shell. cannot reset %@.", {path, label});
        return 0;
    }
    // Asked again here because the answer belongs to the shell that has just been started.
    site->typeWorks(site->checkTypeWorks());
    if (site->commandEcho() == 0 && site->isSHCompatible(path) == 1) return 1;
    alert("%@ is not sh compatible, cannot reset %@.", {path, label});
    return 0;
}

void TYRexecConnPrefManager::setPreferences() {
    // Cancel on the question saves nothing and leaves the panel up.
    if (!confirmCounts()) return;
    applyPreferences();
    if (auto site = rexecSite()) {
        site->shellSearchPath(text(pathText_));
        const std::string shell = text(remoteShellText_);
        // Stays true after a logged error or a refused shell: the site still has its old shell, so
        // the refresh puts that back into the field and the other changes are saved.
        bool refresh = true;
        if (shell != site->remoteShell()) {
            std::string error;
            auto handle = std::dynamic_pointer_cast<TYRemoteFileHandle>(site->getFileHandle(&error, site));
            if (!error.empty()) {
                platform::log(0, className(), "setPreferences:", error);
            } else if (!handle) {
                dataChanged(0);
                refresh = false;
            } else {
                // The site needs this handle before the check, which talks to the host through the
                // site.
                site->handle(handle);
                if (verifyProgramPath(shell, platform::localizedString("Remote Shell"), 1)) site->remoteShell(shell);
                // When no flags come back, the site keeps the ones it has.
                if (auto flags = site->getLsFlags({site->lsFlags()})) site->lsFlags(*flags);
                // The check may have started another shell on this handle, so it is ended before
                // its release, and the site then drops its reference.
                handle->terminate();
                handle->releaseHandle();
                site->handle(nullptr);
                site->updateViewers();
            }
        }
        if (refresh) {
            refreshPrefsPanel();
            dataChanged(0);
            site->saveState(nullptr);
        }
    }
    if (tabView_ && tabView_->window())
        tabView_->window()->orderOut();
    else if (auto panel = connPrefsPanel())
        panel->orderOut();
}

void TYRexecConnPrefManager::writePrefsToDict(platform::Dictionary& dict) {
    TYRemoteConnPrefManager::writePrefsToDict(dict);
    dict["TYRemoteShell"] = text(remoteShellText_);
    dict["TYRemoteShellSearchPath"] = text(pathText_);
}

void TYRexecConnPrefManager::refreshPrefsPanel() {
    if (auto dict = unopenedConnDict()) {
        const auto defaults = defaultEntry();
        std::string shell = stringFor(*dict, "TYRemoteShell");
        if (shell.empty()) shell = stringFor(defaults, "TYDefRemoteShell");
        std::string path = stringFor(*dict, "TYRemoteShellSearchPath");
        if (path.empty()) path = stringFor(defaults, "TYDefSearchPath");
        setText(remoteShellText_, shell);
        setText(pathText_, path);
    } else if (auto site = rexecSite()) {
        setText(remoteShellText_, site->remoteShell());
        setText(pathText_, site->shellSearchPath());
    } else {
        // With neither a dictionary nor a shell site the fields stay as they are, and the base
        // class's refresh is skipped.
        platform::log(0, className(), "refreshPrefsPanel", "ERROR: no current FSRep!!");
        return;
    }
    TYRemoteConnPrefManager::refreshPrefsPanel();
}

// Changes only what the pane shows for shell and path; the site gets them when setPreferences
// runs.
void TYRexecConnPrefManager::resetDefaults() {
    const auto defaults = defaultEntry();
    setText(remoteShellText_, stringFor(defaults, "TYDefRemoteShell"));
    setText(pathText_, stringFor(defaults, "TYDefSearchPath"));
    // The popup is searched by title, so the encoding must be given by its localized name.
    if (auto popup = encodingsPopup())
        popup->selectItemWithTitle(platform::TextEncoding::localizedName(platform::TextEncoding::ISOLatin1));
    TYRemoteConnPrefManager::resetDefaults();
}

}   // namespace tessaray
