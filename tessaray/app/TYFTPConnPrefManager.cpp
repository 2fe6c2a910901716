/*
 * Shows, compares and saves the FTP settings of one site at a time, whether the site is open or
 * only a stored document. refreshPrefsPanel fills the controls and isUpdated compares them with
 * the same source; both look for a stored dictionary first and for an open site second.
 * setPreferences carries the controls to an open site, writePrefsToDict to a dictionary. Settings
 * shared with other remote sites are left to the inherited methods. A single pane is kept and
 * reused, and a notification keeps its MacBinary pop-up in step with the site.
 */
#include "tessaray/app/TYFTPConnPrefManager.h"

#include "tessaray/app/TYPrefControls.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tessaray/remote/ftp/TYFTPFileSystemRep.h"

namespace tessaray {

namespace {

// The one pane, made after the notification centre so that it goes away
// (and stops observing) before the centre does at exit.
platform::Ref<TYFTPConnPrefManager>& sharedPaneSlot() {
    (void)platform::NotificationCenter::defaultCenter();
    static platform::Ref<TYFTPConnPrefManager> pane;
    return pane;
}

using namespace prefcontrols;

// A null result lets the callers tell a missing key from a stored false or 0, and the lookup adds
// nothing to the dictionary.
const platform::Value* entry(const platform::Dictionary& dict, const std::string& key) {
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : &it->second;
}

int flagOf(const platform::Value& value) { return value.boolValue() ? 1 : 0; }

int numberOf(const platform::Value& value) { return value.intValue(); }

// Numbers outside 1 to 3 count as 1: a stored 0 or 4 gives 1, a stored 3 stays 3.
int defaultTransferType() {
    const int type = static_cast<int>(platform::UserDefaults::standard().integer("TYDefaultFTPTransferStyle"));
    return type >= 1 && type <= 3 ? type : 1;
}

// Stands in for the flag in documents that have none, both when shown and when compared, so an
// untouched pane counts as unchanged.
int defaultUseAFlag() { return platform::UserDefaults::standard().boolean("TYFTPUseAFlag") ? 1 : 0; }

}   // namespace

TYFTPConnPrefManager::~TYFTPConnPrefManager() {
    // The token stays empty in an object that connPrefManager did not set up.
    if (macBinaryObserver_) platform::NotificationCenter::defaultCenter().removeObserver(macBinaryObserver_);
}

platform::Ref<TYFTPConnPrefManager> TYFTPConnPrefManager::connPrefManager() {
    // A failed load is logged, but the pane is kept and handed out all the same, and later calls
    // do not try again. The slot is filled last, so isFsRepLoaded answers 0 until the setup is
    // done.
    if (!sharedPaneSlot()) {
        auto pane = platform::make<TYFTPConnPrefManager>();
        std::string error;
        pane->interfaceFile_ = platform::ui::InterfaceFile::load("FTPPrefs", pane, &error);
        if (!pane->interfaceFile_) platform::log(0, pane->className(), "connPrefManager", error);
        // The MacBinary question of a transfer answered "Always" shows here
        // at once when the pane shows that site.
        platform::Weak<TYFTPConnPrefManager> weak = pane;
        // The closure holds the pane weakly. A strong reference in the centre would keep the pane
        // alive, and the destructor that removes the observer would not run.
        pane->macBinaryObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
            TYFTPFileSystemRep::kMacBinaryModeChanged, [weak](const platform::Notification& note) {
                auto me = weak.lock();
                if (!me) return;
                auto site = me->ftpSite();
                // Changes of another site are ignored, and so are those that come while the
                // controls show a stored document.
                if (site && !me->unopenedConnDict() && note.object.get() == site.get())
                    me->showMacBinaryMode(static_cast<int>(site->macBinaryMode()));
            });
        sharedPaneSlot() = pane;
    }
    return sharedPaneSlot();
}

int TYFTPConnPrefManager::isFsRepLoaded(const platform::Ref<TYFileSystemRep>& site) {
    // Asks the slot and not connPrefManager, so the question alone does not load the interface.
    return sharedPaneSlot() && site && sharedPaneSlot()->currentFsRep() == site ? 1 : 0;
}

void TYFTPConnPrefManager::awakeFromInterface(platform::ui::InterfaceFile& file) {
    takeCommonOutlets(file);
    copyLinkButton_ = file.outlet<platform::ui::Button>("copyLinkButton");
    contControlButton_ = file.outlet<platform::ui::Button>("contControlButton");
    useAFlagButton_ = file.outlet<platform::ui::Button>("useAFlagButton");
    pasvButton_ = file.outlet<platform::ui::Button>("pasvButton");
    macbPopup_ = file.outlet<platform::ui::PopUpButton>("macbPopup");
    transferTypePopup_ = file.outlet<platform::ui::PopUpButton>("transferTypePopup");
    accountText_ = file.outlet<platform::ui::TextField>("accountText");
    _tmpWindow = file.outlet<platform::ui::Window>("_tmpWindow");
    connPrefView_ = file.outlet<platform::ui::View>("connPrefView");
    // The view lives in the panel that shows the pane, not in its holder window.
    if (connPrefView_) connPrefView_->removeFromSuperview();
    if (_tmpWindow) _tmpWindow->orderOut();
    // By now the view is out of the window and held by connPrefView_, so the window can be let go.
    _tmpWindow.reset();
}

platform::Ref<TYFTPFileSystemRep> TYFTPConnPrefManager::ftpSite() const {
    // Null when there is no current site and also when it is not an FTP site, so one test by the
    // caller covers both.
    return std::dynamic_pointer_cast<TYFTPFileSystemRep>(currentFsRep());
}

void TYFTPConnPrefManager::showMacBinaryMode(int mode) {
    if (!macbPopup_) return;
    const bool known = mode >= TYMacBinaryMode::MacBinaryAsk && mode <= TYMacBinaryMode::MacBinaryNever;
    // The disabled state carries meaning: setPreferences leaves the site's mode alone while the
    // pop-up is disabled.
    macbPopup_->selectItemWithTag(known ? mode : TYMacBinaryMode::MacBinaryNotApplicable);
    macbPopup_->setEnabled(known);
}

void TYFTPConnPrefManager::showTransferType(int type) {
    // Types count from 1 and items from 0, so type 3 selects item 2. The choice is read back by
    // tag, so the items must carry the tags 1, 2 and 3 in this order.
    if (transferTypePopup_ && type >= 1 && type <= 3) transferTypePopup_->selectItemAtIndex(type - 1);
}

int TYFTPConnPrefManager::isUpdated() {
    // The inherited answer is held back until the port field has been set up, because that has to
    // happen on each call, changed or not.
    const int inherited = TYRemoteConnPrefManager::isUpdated();
    // Through the firewall toolkit the proxy's port is used: the site's own
    // port field is emptied and shut.
    if (remoteHostPortText) {
        if (platform::UserDefaults::standard().boolean("TYUseFirewallToolkit")) {
            remoteHostPortText->setStringValue("");
            remoteHostPortText->setEnabled(false);
            remoteHostPortText->setBackgroundColor(platform::ui::Color::windowBackgroundColor());
        } else {
            remoteHostPortText->setEnabled(true);
            remoteHostPortText->setBackgroundColor(platform::ui::Color::whiteColor());
        }
    }
    if (inherited == 1) return 1;
    const std::string account = text(accountText_);
    const int useA = isOn(useAFlagButton_), passive = isOn(pasvButton_);
    const int transfer = selectedTag(transferTypePopup_);
    if (auto dict = unopenedConnDict()) {
        const platform::Value* v = entry(*dict, "TYFTPAccount");
        const std::string stored = v ? v->stringValue() : std::string();
        if ((!stored.empty() || !account.empty()) && stored != account) return 1;
        v = entry(*dict, "FTPCopiesLinks");
        // A missing key counts as off, as it does in refreshPrefsPanel.
        if ((v && flagOf(*v)) != (isOn(copyLinkButton_) != 0)) return 1;
        v = entry(*dict, "TYFTPUseAFlag");
        if ((v ? flagOf(*v) : defaultUseAFlag()) != useA) return 1;
        v = entry(*dict, "FTPPassiveConnection");
        if ((v ? flagOf(*v) : 0) != passive) return 1;
        v = entry(*dict, "TYFTPFileTransferType");
        // A missing type is compared as the user default, which is what refreshPrefsPanel showed
        // for it.
        if ((v ? numberOf(*v) : defaultTransferType()) != transfer) return 1;
        return 0;
    }
    if (auto site = ftpSite()) {
        if (account != site->ftpAccountName()) return 1;
        if (useA != (site->useAFlag() ? 1 : 0)) return 1;
        if (passive != (site->isPassive() ? 1 : 0)) return 1;
        // Other modes are shown as "N/A", where the selected tag says nothing about a change by
        // the user.
        const int mode = static_cast<int>(site->macBinaryMode());
        if (mode >= TYMacBinaryMode::MacBinaryAsk && mode <= TYMacBinaryMode::MacBinaryNever &&
            selectedTag(macbPopup_) != mode)
            return 1;
        if (transfer != static_cast<int>(site->ftpTransferType())) return 1;
    }
    return 0;
}

void TYFTPConnPrefManager::setPreferences() {
    // Cancel on the question saves nothing and leaves the panel up.
    if (!confirmCounts()) return;
    // The FTP settings go into the site before saveState runs, so they are part of what is saved.
    if (auto site = ftpSite()) {
        site->ftpAccountName(text(accountText_));
        site->useAFlag(isOn(useAFlagButton_));
        site->isPassive(isOn(pasvButton_));
        // A disabled pop-up ("N/A": no Mac server) leaves the mode alone.
        if (macbPopup_ && macbPopup_->isEnabled()) {
            const int mode = selectedTag(macbPopup_);
            if (mode >= TYMacBinaryMode::MacBinaryAsk && mode <= TYMacBinaryMode::MacBinaryNever)
                site->macBinaryMode(static_cast<TYMacBinaryMode>(mode));
        }
        const int type = selectedTag(transferTypePopup_);
        if (type >= 1 && type <= 3) site->ftpTransferType(static_cast<TYFTPTransferType>(type));
    }
    applyPreferences();
    if (auto site = ftpSite()) {
        // This comes after applyPreferences, so a port set there does not outlast it, and before
        // saveState, so the site is saved with the 0.
        if (platform::UserDefaults::standard().boolean("TYUseFirewallToolkit")) site->remoteHostPort(0);
        site->saveState(nullptr);
    }
    dataChanged(0);
    if (auto panel = connPrefsPanel()) panel->orderOut();
}

void TYFTPConnPrefManager::writePrefsToDict(platform::Dictionary& dict) {
    // The inherited keys are written first, so the values below win for a key that both write.
    // refreshPrefsPanel and isUpdated look up these settings by the same names, so a renamed key
    // has to change there too.
    TYRemoteConnPrefManager::writePrefsToDict(dict);
    dict["TYFTPAccount"] = text(accountText_);
    dict["FTPCopiesLinks"] = yesNo(isOn(copyLinkButton_));
    dict["TYFTPUseAFlag"] = yesNo(isOn(useAFlagButton_));
    dict["FTPPassiveConnection"] = yesNo(isOn(pasvButton_));
    dict["TYFTPMacBinaryMode"] = platform::Value(selectedTag(macbPopup_));
    dict["TYFTPFileTransferType"] = platform::Value(selectedTag(transferTypePopup_));
}

void TYFTPConnPrefManager::refreshPrefsPanel() {
    if (auto dict = unopenedConnDict()) {
        const platform::Value* v = entry(*dict, "TYFTPAccount");
        setText(accountText_, v ? v->stringValue() : std::string());
        v = entry(*dict, "FTPCopiesLinks");
        setOn(copyLinkButton_, v ? flagOf(*v) : 0);
        v = entry(*dict, "TYFTPUseAFlag");
        setOn(useAFlagButton_, v ? flagOf(*v) : defaultUseAFlag());
        v = entry(*dict, "FTPPassiveConnection");
        setOn(pasvButton_, v ? flagOf(*v) : 0);
        // A document without a type shows the default one, which the change
        // test compares with (not what the previous site left there).
        int type = (v = entry(*dict, "TYFTPFileTransferType")) ? numberOf(*v) : defaultTransferType();
        // A stored 9 is shown as the default type.
        if (type < 1 || type > 3) type = defaultTransferType();
        showTransferType(type);
        if ((v = entry(*dict, "TYFTPMacBinaryMode"))) showMacBinaryMode(numberOf(*v));
    } else if (auto site = ftpSite()) {
        setText(accountText_, site->ftpAccountName());
        setOn(useAFlagButton_, site->useAFlag());
        setOn(pasvButton_, site->isPassive());
        showMacBinaryMode(static_cast<int>(site->macBinaryMode()));
        showTransferType(static_cast<int>(site->ftpTransferType()));
    } else {
        platform::log(0, className(), "refreshPrefsPanel", "ERROR: no current FSRep!!");
        return;
    }
    // The inherited part runs last, and not at all when there is neither a document nor a site.
    TYRemoteConnPrefManager::refreshPrefsPanel();
}

void TYFTPConnPrefManager::resetDefaults() {
    // The inherited reset goes first so that the choices below stand. They change controls only
    // and reach a site or document when the pane is saved.
    TYRemoteConnPrefManager::resetDefaults();
    setOn(copyLinkButton_, 1);
    setOn(useAFlagButton_, defaultUseAFlag());
    setOn(contControlButton_, 1);
    setOn(pasvButton_, 0);
    if (macbPopup_ && macbPopup_->numberOfItems() > 0) macbPopup_->selectItemAtIndex(0);
    if (transferTypePopup_ && transferTypePopup_->numberOfItems() > 0) transferTypePopup_->selectItemAtIndex(0);
    setText(accountText_, "");
}

}   // namespace tessaray
