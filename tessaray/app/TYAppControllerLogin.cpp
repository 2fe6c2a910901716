// The login panel: the site kinds and the controls each shows, filling the
// panel from site dictionaries and from an ftp URL typed into the host
// field, the checks and questions of the Login button, auto-login with its
// Skip and Cancel buttons, and the SSH proxy password panel.
#include "tessaray/app/TYAppController.h"

#include "tessaray/app/TYKeychainManager.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYRemoteFileSystemRep.h"
#include "tessaray/model/TYSiteDocument.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/Resolver.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Panel.h"
#include "platform/ui/PopUpButton.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>

namespace tessaray {

namespace {

using platform::Dictionary;
using platform::Value;

std::string text(const std::string& key) { return platform::localizedString(key); }

std::string lowercase(std::string s) {
    // The cast to unsigned char matters: std::tolower() is undefined for negative values, which
    // bytes above 127 can give as plain char.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Case does not count, so "Anonymous" and "ANONYMOUS" are also the anonymous user.
bool isAnonymous(const std::string& user) { return lowercase(user) == "anonymous"; }

bool isFTPKind(int kind) { return kind == TYLoginFTP || kind == TYLoginPublicFTP; }
bool isSSHKind(int kind) { return kind == TYLoginSSH || kind == TYLoginSFTP; }

// The text of a key of a site dictionary; "" when missing.
std::string stringFor(const Dictionary& dict, const char* key) {
    auto it = dict.find(key);
    return it == dict.end() ? std::string() : it->second.stringValue();
}

std::string loginName() { return platform::FileManager::userName(::geteuid()); }

// A missing outlet reads as an empty text, and setField() ignores one, so the panel's code can use
// its fields without testing each for null.
std::string fieldText(const platform::Ref<platform::ui::TextField>& field) {
    return field ? field->stringValue() : std::string();
}

void setField(const platform::Ref<platform::ui::TextField>& field, const std::string& value) {
    if (field) field->setStringValue(value);
}

// A port as decimal text: "" unless the text starts with a number above 0.
std::string portText(const std::string& digits) {
    // strtol() skips leading blanks and stops at the first character that is no digit, so "0021"
    // gives "21", "22abc" gives "22", and "abc", "0" and "-5" give "".
    if (digits.empty()) return "";
    const long port = std::strtol(digits.c_str(), nullptr, 10);
    return port > 0 ? std::to_string(port) : std::string();
}

// The host field's text as a URL; only a text naming its host after "//"
// gives one.
std::optional<platform::URLParts> hostURL(const std::string& hostText) { return platform::splitURL(hostText); }

// Reads the setting as a boolean. Step 9 of login() reads the same key as text, to see whether the
// user has been asked yet.
bool savesPasswords() { return platform::UserDefaults::standard().boolean("TYSavesPasswords"); }

std::string anonymousPassword() { return platform::UserDefaults::standard().string("TYAnonymousPasswd"); }

}   // namespace

// --- alerts of the panel ---------------------------------------------------------------

namespace {

// A sheet on the login panel with localized title, buttons and message
// (the message is shown as it is, never used as a format).
int ask(TYAppController& controller, const platform::Ref<platform::ui::Window>& panel, const std::string& title,
        const std::string& defaultButton, const std::string& alternateButton, const std::string& otherButton,
        const std::string& message) {
    // An empty button key stays empty instead of being looked up. By the callers' use, the answer
    // is 1 for the default button and 0 for the alternate one; a third button gives neither, as
    // "Open Anyway" in login() relies on.
    auto local = [](const std::string& key) { return key.empty() ? std::string() : text(key); };
    return controller.runAlertSheetInWindow(panel, text(title), local(defaultButton), local(alternateButton),
                                            local(otherButton), nullptr, "%@", {text(message)});
}

}   // namespace

void TYAppController::registerLoginPanelActions() {
    using S = platform::Selector;
    // A type of its own serves as the key for registerOnce(), because the constructor already uses
    // TYAppController as the key for another set.
    struct LoginPanelActions;
    platform::ui::Actions::registerOnce<LoginPanelActions>({
        S::method<TYAppController>("login:", &TYAppController::login),
        S::method<TYAppController>("protocolChanged:", &TYAppController::protocolChanged),
        S::method<TYAppController>("skipAutoLogin:", &TYAppController::skipAutoLogin),
        S::method<TYAppController>("cancelAutoLogin:", &TYAppController::cancelAutoLogin),
        S::method<TYAppController>("setSSHProxyPass:", &TYAppController::setSSHProxyPass),
        S::method<TYAppController>("cancelSSHProxyPass:", &TYAppController::cancelSSHProxyPass),
        S::method<TYAppController>("editPreferences:", &TYAppController::editPreferences),
        S::method<TYAppController>("openLoginConnectionPrefs:", &TYAppController::openLoginConnectionPrefs),
        S::method<TYAppController>("download:", &TYAppController::download),
    });
}

// --- the kind ------------------------------------------------------------------------------

int TYAppController::currentProtocol() const {
    // The kind is the tag of the selected item, not its position or title. Without a pop-up or a
    // selection the result is 0.
    if (!protocolPopup_) return 0;
    auto item = protocolPopup_->selectedItem();
    return item ? item->tag() : 0;
}

std::string TYAppController::currentProtocolName() const {
    // Public FTP is a choice of the panel only; dictionaries and stored documents carry "FTP" for
    // it. syncPanelToDict() finds the way back through the anonymous user name.
    if (currentProtocol() == TYLoginPublicFTP) return "FTP";
    return protocolPopup_ ? protocolPopup_->titleOfSelectedItem() : std::string();
}

// Makes the panel show the controls that fit the selected kind. It may be called any number of
// times, because views are added or removed only when their place is wrong. The controller's own
// references keep a removed view alive for later.
void TYAppController::setupUIComponents(const platform::Ref<platform::Object>& sender) {
    const int kind = currentProtocol();
    // An unknown kind leaves the panel and currentPasswordText_ as they were.
    if (kind < TYLoginFTP || kind > TYLoginUNIX) return;
    auto content = loginPanel_ ? loginPanel_->contentView() : nullptr;
    // Only a direct child of the content view counts as being in the panel.
    auto inPanel = [&](const auto& view) { return view && content && view->superview() == content.get(); };
    auto show = [&](const auto& view) {
        if (view && content && !inPanel(view)) content->addSubview(view);
    };
    auto remove = [&](const auto& view) {
        if (inPanel(view)) view->removeFromSuperview();
    };

    // The SSH mode pop-up: item 2 ("SSH 2 Only") only for SSH.
    if (kind == TYLoginSSH) {
        show(sshModePopup_);
        // The count keeps the item from being added twice: with two items it goes in at index 2,
        // with three it is already there.
        if (sshModePopup_ && sshModePopup_->numberOfItems() <= 2)
            sshModePopup_->insertItemWithTitle(text("SSH 2 Only"), 2);
    } else if (kind == TYLoginSFTP) {
        show(sshModePopup_);
        if (sshModePopup_ && sshModePopup_->numberOfItems() > 2) sshModePopup_->removeItemAtIndex(2);
    } else {
        remove(sshModePopup_);
    }
    // Passive transfers: FTP kinds only.
    if (isFTPKind(kind)) {
        show(usePasvButton_);
        if (usePasvButton_) usePasvButton_->setEnabled(true);
    } else {
        remove(usePasvButton_);
    }
    // Home folder only: a public site always loads just its home folder.
    if (kind == TYLoginPublicFTP) {
        // The box is ticked although it is about to be removed, because login() still reads its
        // state for "TYLoadHomeOnly".
        if (homeOnlyButton_) homeOnlyButton_->setState(1);
        remove(homeOnlyButton_);
    } else {
        show(homeOnlyButton_);
        if (kind == TYLoginFTP && homeOnlyButton_) homeOnlyButton_->setEnabled(true);
    }
    // The password: in clear for the anonymous password of Public FTP.
    if (kind == TYLoginPublicFTP) {
        // The default is filled in only as the field enters the panel. This method runs on many
        // occasions, and filling it each time would overwrite what the user has typed.
        if (remoteVisiblePasswordText_ && !inPanel(remoteVisiblePasswordText_))
            remoteVisiblePasswordText_->setStringValue(anonymousPassword());
        show(remoteVisiblePasswordText_);
        remove(remotePasswordText_);
        // currentPasswordText_ tells the rest of the panel's code which of the two password fields
        // counts: login() reads it and syncPanelToDict() writes it.
        currentPasswordText_ = remoteVisiblePasswordText_;
    } else {
        show(remotePasswordText_);
        remove(remoteVisiblePasswordText_);
        currentPasswordText_ = remotePasswordText_;
    }
    if (remoteUserText_) {
        if (kind == TYLoginPublicFTP) {
            // The user name is fixed for this kind, so the field is filled and locked. Leaving the
            // kind unlocks it again, and protocolChanged() then removes the name.
            remoteUserText_->setStringValue("anonymous");
            remoteUserText_->setEnabled(false);
            remoteUserText_->setEditable(false);
        } else {
            remoteUserText_->setEnabled(true);
            remoteUserText_->setEditable(true);
        }
    }
    // A sender means the user picked another protocol, so the old folder no longer applies.
    // Internal calls pass null to keep the folder, which populateFromFTPURL() has just set before
    // it gets here.
    if (sender) setField(directoryText_, "");
}

void TYAppController::protocolChanged(const platform::Ref<platform::Object>& sender) {
    const int kind = currentProtocol();
    setupUIComponents(sender);
    // Removes the user name left over from Public FTP. If it stayed while plain FTP is selected,
    // controlTextDidChange() would ask about the protocol just chosen.
    if (kind != TYLoginPublicFTP && isAnonymous(fieldText(remoteUserText_))) setField(remoteUserText_, "");
}

// --- filling the panel ------------------------------------------------------------------

void TYAppController::syncPanelToDict(const std::optional<platform::Dictionary>& dict) {
    // Without a dictionary the panel keeps its contents, which runLoginPanel() relies on when it
    // has no site to show.
    if (!dict) return;
    const Dictionary& d = *dict;
    // Flushing is held back while the fields change, so the panel does not show half-filled
    // states. It must be paired with the enableFlushWindow() further down.
    if (loginPanel_) loginPanel_->disableFlushWindow();
    // 1.
    if (auto it = d.find("TYLoadHomeOnly"); it != d.end() && homeOnlyButton_)
        homeOnlyButton_->setState(it->second.boolValue() ? 1 : 0);
    // A key that is missing leaves its check box as it is. The host and port fields, in contrast,
    // are emptied when their keys are missing.
    if (auto it = d.find("FTPPassiveConnection"); it != d.end() && usePasvButton_)
        usePasvButton_->setState(it->second.boolValue() ? 1 : 0);
    // 2. and 3.
    setField(remoteHostText_, stringFor(d, "TYRemoteHostName"));
    setField(remoteHostPortText_, stringFor(d, "TYRemoteHostPort"));
    // A missing user name does not erase the field. The login name is used only if the field is
    // still empty after this.
    if (const std::string user = stringFor(d, "TYRemoteUsername"); !user.empty()) setField(remoteUserText_, user);
    if (fieldText(remoteUserText_).empty()) setField(remoteUserText_, loginName());
    // 4. and 5.
    const bool anonymous = isAnonymous(fieldText(remoteUserText_));
    // A site stored as "FTP" with the user "anonymous" is shown as "Public FTP", the reverse of
    // what currentProtocolName() does.
    if (const std::string protocol = stringFor(d, "TYFSRepProtocolName"); !protocol.empty() && protocolPopup_) {
        protocolPopup_->selectItemWithTitle(anonymous ? std::string("Public FTP") : protocol);
        // Has to run before the password is written, since it decides which field
        // currentPasswordText_ is, and before the SSH mode is chosen, since it sets the number of
        // items in that pop-up.
        setupUIComponents(nullptr);
    }
    // 6.
    if (sshModePopup_) {
        // "TYSSHMode" wins when it has a text. Otherwise a true "TYSSH2Only" counts as mode 2, and
        // with neither the mode is 0.
        long mode = 0;
        if (const std::string text = stringFor(d, "TYSSHMode"); !text.empty())
            mode = std::strtol(text.c_str(), nullptr, 10);
        else if (auto it = d.find("TYSSH2Only"); it != d.end() && it->second.boolValue())
            mode = 2;
        // The range depends on the protocol: mode 2 fits the three items of SSH, but for SFTP the
        // third item has been removed, so 2 is logged and item 0 is selected.
        if (mode >= 0 && mode < sshModePopup_->numberOfItems()) {
            sshModePopup_->selectItemAtIndex(static_cast<int>(mode));
        } else {
            platform::log(0, "TYAppController", "syncPanelToDict:", "trying to select bad item in sshModePopup");
            sshModePopup_->selectItemAtIndex(0);
        }
    }
    // 7.
    std::string folder = stringFor(d, "TYViewerPath");
    if (auto it = d.find("TYViewerDisplayList");
        it != d.end() && it->second.isArray() && !it->second.asArray().empty()) {
        const Value& first = it->second.asArray().front();
        // The first viewer in the list decides the folder, even when it has no path and the field
        // ends up empty. The top-level "TYViewerPath" is used only if the list is missing or
        // empty.
        folder = first.isDictionary() ? stringFor(first.asDictionary(), "TYViewerPath") : std::string();
    }
    setField(directoryText_, folder);
    // 8. and 9.
    std::string password;
    // An anonymous login never consults the keychain: its password comes from the dictionary or
    // else from the user's default.
    if (anonymous) {
        password = stringFor(d, "TYRemotePassword");
        if (password.empty()) password = anonymousPassword();
    } else if (savesPasswords()) {
        std::optional<std::string> found;
        try {
            found = TYKeychainManager::defaultManager()->passwordForConnectionDictionary(d);
            // Remembers what the keychain gave for this host and user, so step 14 of login() can
            // tell whether the password used is already stored. With nothing found the password is
            // empty, which login() counts as not known.
            currentLoginDict_ = Dictionary{
                {"TYRemoteHostName", Value(fieldText(remoteHostText_))},
                {"TYRemoteUsername", Value(fieldText(remoteUserText_))},
                {"TYRemotePassword", Value(found.value_or(std::string()))},
            };
        } catch (const std::exception&) {
            found.reset();   // no password; the last look-up stays as it was
        }
        // Without a keychain entry, the password in the dictionary is decoded with decPass(). If
        // that gives nothing either, the field becomes empty.
        if (found)
            password = *found;
        else
            password = decPass(stringFor(d, "TYRemotePassword")).value_or(std::string());
    }
    // Also reached with password saving off and a named user. The password is then still empty, so
    // a previous site's password is cleared from the field.
    setField(currentPasswordText_, password);
    if (loginPanel_) {
        loginPanel_->enableFlushWindow();
        if (loginPanel_->isVisible()) loginPanel_->display();
    }
}

void TYAppController::prefsChangedFor(const platform::Dictionary& dict) {
    // A hidden panel is not refilled.
    if (loginPanel_ && loginPanel_->isVisible()) syncPanelToDict(dict);
}

void TYAppController::runLoginPanel(const std::optional<platform::Dictionary>& given) {
    if (!loginPanel_) return;
    // 1.
    if (loginPanel_->isVisible()) loginPanel_->endEditingFor(nullptr);
    // 2.
    std::optional<Dictionary> dict = given;
    // Takes the next site waiting for auto-login and moves the index past it. With three sites and
    // index 0, the first is taken and the index becomes 1; at index 3 none is left and dict stays
    // empty.
    if (!dict && currentAutoLoginEnum_ && autoLoginArray_ && *currentAutoLoginEnum_ < autoLoginArray_->size())
        dict = (*autoLoginArray_)[(*currentAutoLoginEnum_)++];
    // 3. and 4.
    if (dict) portTyped_ = false;
    // The port of a new site comes from its dictionary, so portTyped_ has been cleared before the
    // fields are filled.
    syncPanelToDict(dict);
    // No dictionary although auto-login is under way means the list is used up, so auto-login ends
    // and the panel is closed instead of shown.
    if (!dict && autoLoginInProgress()) {
        finishAutoLogin(true);
        return;
    }
    // 5.
    controlTextDidChange(nullptr);
    resetPassTextColor(nullptr);
    loginPanel_->display();
    loginPanel_->makeKeyAndOrderFront();
    // 6.
    for (const auto& field : {remoteHostText_, remoteUserText_, currentPasswordText_})
        if (field && field->stringValue().empty()) {
            // Puts the cursor in the first empty field, in the order host, user, password. If all
            // are filled, the selection is left alone.
            field->selectText();
            break;
        }
    // 7.
    platform::ui::Application::shared().requestUserAttention();
}

bool TYAppController::openSiteURL(const std::string& url) {
    // False means that nothing was changed. Once the panel and its host field exist the result is
    // true, even for a text that does not parse as a URL.
    if (!loginPanel_ || !remoteHostText_) return false;
    (void)newDocument(nullptr);
    // As if typed: the URL fills the other fields. Its password goes to the
    // password field only, never into the host text.
    const auto parts = hostURL(url);
    // A text that cannot be parsed is put in the field as it is, for the user to correct.
    setField(remoteHostText_, parts ? parts->textWithoutPassword() : url);
    // Passing the host field makes this count as typing in it, which is what lets an ftp URL fill
    // the other fields.
    controlTextDidChange(remoteHostText_.get());
    // Comes after the call above on purpose: the URL in the host field has no password, so
    // populateFromFTPURL() may have just emptied the password field.
    if (parts && parts->hasPassword) setField(currentPasswordText_, parts->password);
    if (remotePasswordText_ && currentProtocol() == TYLoginFTP)
        loginPanel_->makeFirstResponder(remotePasswordText_.get());
    return true;
}

platform::Ref<ZNDocumentClass> TYAppController::newDocument(const platform::Ref<platform::Object>&) {
    // Empties the panel and shows it. The stored-port rule starts afresh, because a port typed for
    // the last site must not hold for the next one.
    portTyped_ = false;
    for (const auto& field :
         {remoteHostPortText_, remoteHostText_, remotePasswordText_, remoteVisiblePasswordText_, directoryText_})
        setField(field, "");
    setField(remoteUserText_, loginName());
    if (homeOnlyButton_) homeOnlyButton_->setState(0);
    if (usePasvButton_) usePasvButton_->setState(0);
    if (sshModePopup_ && sshModePopup_->numberOfItems() > 0) sshModePopup_->selectItemAtIndex(0);
    if (!loginPanel_) return nullptr;
    // A hidden or miniaturized panel goes through runLoginPanel(), which also brings it to the
    // front.
    if (!loginPanel_->isVisible() || loginPanel_->isMiniaturized()) {
        runLoginPanel(std::nullopt);   // a pending auto-login site may fill it
    } else {
        // The panel is already in use, so asking for a new connection ends auto-login but leaves
        // the window open.
        finishAutoLogin(false);
        if (remoteHostText_) remoteHostText_->selectText();
        loginPanel_->makeKeyAndOrderFront();
    }
    controlTextDidChange(nullptr);
    resetPassTextColor(nullptr);
    loginPanel_->display();
    return nullptr;   // the panel, not a document
}

void TYAppController::resetPassTextColor(const platform::Ref<platform::Object>& object) {
    // Brings the controls in line with the selected protocol. Despite the name, no colour is set
    // here.
    setupUIComponents(nullptr);
    // Only a call with an object goes on to look for a stored site. controlTextDidChange() passes
    // null, so typing a user name does not load settings at each key.
    if (object) controlTextDidEndEditing(nullptr);
}

void TYAppController::resetDefaults() {
    if (homeOnlyButton_) homeOnlyButton_->setState(0);
    if (usePasvButton_) usePasvButton_->setState(0);
    for (const auto& field :
         {remoteHostPortText_, remoteHostText_, remoteUserText_, directoryText_, remotePasswordText_})
        setField(field, "");
    // The clear-text field returns to the anonymous default instead of being emptied. The user
    // name is emptied above, where newDocument() would put in the login name.
    setField(remoteVisiblePasswordText_, anonymousPassword());
    if (sshModePopup_ && sshModePopup_->numberOfItems() > 0) sshModePopup_->selectItemAtIndex(0);
}

// Turns off the two buttons that need a complete site. The check boxes are only unticked and stay
// usable.
void TYAppController::disableEverything() {
    if (loginButton_) loginButton_->setEnabled(false);
    if (editPrefsButton_) editPrefsButton_->setEnabled(false);
    if (homeOnlyButton_) homeOnlyButton_->setState(0);
    if (usePasvButton_) usePasvButton_->setState(0);
}

// --- typing ---------------------------------------------------------------------------------

void TYAppController::controlTextDidChange(platform::ui::TextField* field) {
    // Only an edit of the port field sets this; calls from the program pass null or another field.
    // controlTextDidEndEditing() uses it to keep the typed port over a stored one.
    if (field && field == remoteHostPortText_.get()) portTyped_ = true;
    // 1. and 2.
    const auto url = hostURL(fieldText(remoteHostText_));
    // Downloading needs a full URL with both a scheme and a path, so a plain host name leaves the
    // button off.
    if (downloadButton_) downloadButton_->setEnabled(url && !url->path.empty() && !url->scheme.empty());
    // 3.
    if (field && field == remoteHostText_.get() && url && url->scheme == "ftp") {
        // Done only when the host field itself changed. Otherwise an edit to the user or folder
        // field would be overwritten from the URL at once.
        populateFromFTPURL(*url);
        didParseURL_ = 1;
    } else {
        // Any other change clears the flag, so controlTextDidEndEditing() may again fill in a
        // stored site's settings.
        didParseURL_ = 0;
        if (currentProtocol() == TYLoginFTP && isAnonymous(fieldText(remoteUserText_))) {
            const int answer = ask(*this, loginPanel_, "Alert", "Use Public FTP", "Log On Anyway", "",
                                   "If you are connecting to a public FTP site, please use the Public FTP protocol.");
            // "Log On Anyway" goes on with the steps below. Since login() also calls this method,
            // the question can come up again there.
            if (answer == 1) {
                if (protocolPopup_) protocolPopup_->selectItemWithTag(TYLoginPublicFTP);
                protocolChanged(nullptr);
                return;
            }
        }
    }
    // 4.
    if (field && (!loginPanel_ || field->window() != loginPanel_.get())) return;
    // 5.
    if (field && field == remoteUserText_.get()) resetPassTextColor(nullptr);
    // 6.
    const bool enable =
        !fieldText(remoteHostText_).empty() &&
        (!fieldText(remoteUserText_).empty() || (url && !url->host.empty()) || isFTPKind(currentProtocol()));
    // A host is always needed. The user name may be missing for an FTP kind or when the host text
    // is a URL with a host, but login() still refuses to connect if no name is found by then.
    if (loginButton_) loginButton_->setEnabled(enable);
    if (editPrefsButton_) editPrefsButton_->setEnabled(enable);
}

// Spreads an ftp URL over the fields of the panel and selects the matching kind. Folder and port
// are replaced even when the URL has none, while the user name is replaced only when the URL gives
// one.
bool TYAppController::populateFromFTPURL(const platform::URLParts& url) {
    // 1.
    if (url.hasUser && !url.user.empty()) setField(remoteUserText_, url.user);
    setField(directoryText_, url.path);
    setField(remoteHostPortText_, url.port.empty() ? std::string() : portText(url.port));
    // 2.
    const bool publicSite = isAnonymous(url.user) || (!url.hasUser && !url.hasPassword);
    // Examples: no user and no password gives Public FTP, the user "Anonymous" gives Public FTP,
    // and the user "bob" gives plain FTP.
    const int kind = publicSite ? TYLoginPublicFTP : TYLoginFTP;
    // 3.
    if (kind == currentProtocol()) return true;
    // Reached only when the kind changes. Otherwise the password fields are left alone, and
    // login() takes a password in the URL from the URL itself.
    if (protocolPopup_) protocolPopup_->selectItemWithTag(kind);
    if (kind == TYLoginFTP) {
        setField(remotePasswordText_, url.password);
    } else {
        if (!url.hasUser || url.user.empty()) setField(remoteUserText_, "anonymous");
        setField(remoteVisiblePasswordText_, url.password);
    }
    // The null sender keeps setupUIComponents() from clearing the folder set above.
    protocolChanged(nullptr);
    return true;
}

void TYAppController::controlTextDidEndEditing(platform::ui::TextField* field) {
    // 1.
    if (!loginPanel_ || !loginPanel_->isVisible()) return;
    // 2.
    const std::string host = fieldText(remoteHostText_), user = fieldText(remoteUserText_);
    // The FTP kinds can look up a site without a user name; the others need both. With too little
    // to go on, the buttons are turned off and no stored site is sought.
    if (host.empty() || (!isFTPKind(currentProtocol()) && user.empty())) {
        disableEverything();
        return;
    }
    // 3.
    if (didParseURL_) return;
    // Leaving the host or user field, or a call with null, leads to a look-up, because these two
    // with the protocol name the stored document. Leaving another field does not, so its new text
    // is not replaced.
    if (field && field != remoteHostText_.get() && field != remoteUserText_.get()) return;
    // 4. A known site fills in its stored settings (the file name comes from
    // the model's naming, so no typed name reaches outside the support folder).
    const std::string path = docPathForHost(host, user, currentProtocolName());
    if (path.empty()) return;
    if (auto stored = readSiteDocument(path)) {
        // A port the user typed stays: the site on that port is another
        // site, which only shares the stored settings.
        const std::string typedPort = fieldText(remoteHostPortText_);
        // Replaces the panel's contents with the stored settings, which is why the port was read
        // beforehand.
        syncPanelToDict(*stored);
        // With 21 stored and 2121 typed, the field shows 2121 again.
        if (portTyped_) setField(remoteHostPortText_, typedPort);
    }
}

// --- logging in ---------------------------------------------------------------------------

void TYAppController::login(const platform::Ref<platform::Object>&) {
    // 1.
    const int kind = currentProtocol();
    // Filled step by step as the checks pass. A check that fails returns before step 13, so no
    // connection is started from incomplete values.
    Dictionary dict;
    // 2.
    const std::string hostText = fieldText(remoteHostText_);
    if (hostText.empty()) {
        ask(*this, loginPanel_, "Alert", "", "", "", "You must enter a Remote Host Name");
        return;
    }
    // 3.
    auto url = hostURL(hostText);
    if (url && url->host.empty()) url.reset();
    // A text written as an address that names no host, or whose port is no
    // number from 1 to 65535, is refused, never taken for a host name.
    if ((!url && hostText.find("://") != std::string::npos) ||
        (url && !url->port.empty() && portText(url->port).empty())) {
        // Called directly and not through ask(), because the typed text has to go in as an
        // argument. It is shown as written and never looked up as a localized string.
        runAlertSheetInWindow(loginPanel_, text("Alert"), "", "", "", nullptr,
                              text("%@ is not an address Tessaray can connect to: it needs a host name, and a port "
                                   "from 1 to 65535 when it gives one."),
                              {hostText});
        return;
    }
    std::string host, port, protocol;
    if (url) {
        // If the user agrees, only the scheme is disregarded: host, port, user and folder of the
        // URL are still used.
        if (url->scheme != "ftp") {
            const int answer = ask(*this, loginPanel_, "Alert", "Use FTP", "Cancel", "",
                                   "Tessaray only supports FTP URLs, Would you like try to open this URL through FTP?");
            if (answer != 1) return;
        }
        host = url->host;
        port = portText(url->port);
        protocol = "FTP";
    } else {
        // A port after a colon takes the place of the port field: "alpha:2222" gives the host
        // "alpha" and the port "2222", whatever the field says. A text starting with a colon is
        // kept whole as the host.
        if (const auto colon = hostText.find(':'); colon != std::string::npos) {
            if (colon == 0) {
                host = hostText;
            } else {
                host = hostText.substr(0, colon);
                port = portText(hostText.substr(colon + 1));
            }
        } else {
            host = hostText;
            port = portText(fieldText(remoteHostPortText_));
        }
        protocol = currentProtocolName();
    }
    dict["TYFSRepProtocolName"] = Value(protocol);
    // 4.
    dict["TYRemoteHostName"] = Value(host);
    dict["TYRemoteHostPort"] = Value(port);
    // 5.
    const std::string user = url && !url->user.empty() ? url->user : fieldText(remoteUserText_);
    // A user name in the URL comes before the one in the field, so only the lack of both is
    // refused.
    if (user.empty()) {
        ask(*this, loginPanel_, "Alert", "", "", "", "You must enter a Remote User Name");
        return;
    }
    dict["TYRemoteUsername"] = Value(user);
    // 6.
    if (isFTPKind(kind) && usesFirewallToolkit() && TYRemoteFileSystemRep::isIPMask(host)) {
        ask(*this, loginPanel_, "FTP Firewall Alert", "", "", "", "You must enter a textual name for the remote host");
        return;
    }
    // 7.
    controlTextDidChange(nullptr);
    // 8.
    std::string password = url && url->hasPassword ? url->password : fieldText(currentPasswordText_);
    // 9.
    auto& defaults = platform::UserDefaults::standard();
    // Asked once a real password is about to be used and the setting still holds its starting text
    // "INIT". Public FTP does not raise the question.
    if (kind != TYLoginPublicFTP && !password.empty() && defaults.string("TYSavesPasswords") == "INIT") {
        const int answer = ask(
            *this, loginPanel_, "Password Policy", "Use KeyChain", "Do Not Use KeyChain", "",
            "Would you like to use the KeyChain Manager to save your passwords? These passwords can be locked and "
            "managed by the KeyChain Access App (in /Applications/Utilities). If you change your mind later, you can "
            "reset this option under Preferences/Processing");
        // Any other answer leaves "INIT" in place, so the question returns at the next login. A
        // choice made here already applies to step 14 below.
        if (answer == 1 || answer == 0) {
            defaults.set("TYSavesPasswords", Value(std::string(answer == 1 ? "YES" : "NO")));
            defaults.synchronize();
        }
    }
    // 10. An ftp address names the server to connect to, on this machine
    // too; a plain host name of this machine as this user is asked about.
    if (!url && (host == "localhost" || host == platform::net::localHostName()) && user == loginName()) {
        const int answer = ask(*this, loginPanel_, "Alert", "Local Viewer", "Cancel", "Open Anyway",
                               "You are connecting to the local host, you should use the Local Viewer");
        if (answer == 1) {
            (void)getLocalViewer(1);
            // The local viewer takes the place of the connection, so the panel is closed and no
            // remote site is made.
            loginPanel_->orderOut();
            return;
        }
        if (answer == 0) return;
    }
    // 11.
    if (!isSSHKind(kind) && !(url && user == "anonymous") && password.empty()) {
        // Here the default button is "Cancel", so answer 1 stops the login. The SSH kinds are not
        // asked, as they can log in without a password.
        const int answer = ask(*this, loginPanel_, "Alert", "Cancel", "Log In Anyway", "", "Password Field is empty!");
        if (answer == 1) {
            loginPanel_->makeKeyAndOrderFront();
            if (currentPasswordText_) currentPasswordText_->selectText();
            return;
        }
        password.clear();
    }
    // 12.
    dict["TYRemotePassword"] = Value(password);
    // A missing box counts as "NO". The text form is read back with boolValue() in
    // syncPanelToDict().
    const auto yesNo = [](const platform::Ref<platform::ui::Button>& box) {
        return Value(std::string(box && box->state() ? "YES" : "NO"));
    };
    dict["TYLoadHomeOnly"] = yesNo(homeOnlyButton_);
    // The position in the pop-up is the stored mode, so the order of its items is part of the
    // stored format.
    if (isSSHKind(kind) && sshModePopup_)
        dict["TYSSHMode"] = Value(std::to_string(sshModePopup_->indexOfSelectedItem()));
    // For the other kinds the key is left out and the hidden box is unticked, so the setting does
    // not carry over to a later FTP login.
    if (isFTPKind(kind))
        dict["FTPPassiveConnection"] = yesNo(usePasvButton_);
    else if (usePasvButton_)
        usePasvButton_->setState(0);
    // The URL's path comes before the folder field. With both empty the key is left out
    // altogether.
    std::string folder = url ? url->path : std::string();
    if (folder.empty()) folder = fieldText(directoryText_);
    if (!folder.empty()) dict["TYInitialDirectory"] = Value(folder);
    // 13.
    openRefused_ = false;
    // openRefused_ was cleared just before, so if it is set afterwards the refusal belongs to this
    // attempt.
    auto site = initiateConnectionWithDict(dict);
    // A refusal that was shown (an address that cannot be set up, a missing
    // program) leaves the panel as the user filled it, to be corrected.
    if (!site && openRefused_) {
        loginPanel_->makeKeyAndOrderFront();
        return;
    }
    // 14. The password goes to the keychain unless it is the one found there,
    // and only once the site's log-in has succeeded: a mistyped password
    // never replaces the stored one.
    if (site && savesPasswords() && !isAnonymous(user)) {
        // The password counts as known only if host, user and password all match the last keychain
        // look-up. The same password for another user on that host is stored as a new entry.
        const std::string knownPassword = stringFor(currentLoginDict_, "TYRemotePassword");
        const bool known = !knownPassword.empty() && knownPassword == password &&
                           !stringFor(currentLoginDict_, "TYRemoteHostName").empty() &&
                           stringFor(currentLoginDict_, "TYRemoteHostName") == host &&
                           !stringFor(currentLoginDict_, "TYRemoteUsername").empty() &&
                           stringFor(currentLoginDict_, "TYRemoteUsername") == user;
        if (!known) storePasswordWhenOpened(site, dict);
        // Forgotten after use, so a later login is not compared with this site's look-up.
        currentLoginDict_.clear();
    }
    // 15.
    if (autoLoginInProgress())
        runLoginPanel(std::nullopt);
    else
        loginPanel_->orderOut();
}

// --- auto-login -------------------------------------------------------------------------------

void TYAppController::skipAutoLogin(const platform::Ref<platform::Object>&) {
    // With no dictionary given, this moves on to the next waiting site, or ends auto-login when
    // there is none.
    runLoginPanel(std::nullopt);
    // finishAutoLogin() leaves a miniaturized panel alone, so it is closed here once no site is
    // left.
    if (!autoLoginInProgress() && loginPanel_) loginPanel_->orderOut();
}

void TYAppController::cancelAutoLogin(const platform::Ref<platform::Object>&) { finishAutoLogin(true); }

// Drops the waiting sites and the Skip and Cancel controls. It may be called when no auto-login is
// under way, since each part tolerates being gone already.
void TYAppController::finishAutoLogin(bool orderOut) {
    autoLoginArray_.reset();
    currentAutoLoginEnum_.reset();
    if (autoLoginBox_) {
        autoLoginBox_->removeFromSuperview();
        autoLoginBox_.reset();
    }
    // A miniaturized panel stays where the user put it, even when closing was asked for.
    if (orderOut && loginPanel_ && loginPanel_->isVisible() && !loginPanel_->isMiniaturized()) loginPanel_->orderOut();
}

void TYAppController::windowWillMiniaturize(platform::ui::Window& window) {
    // Putting the panel away stops auto-login. False is passed because the window is already on
    // its way out of sight.
    if (&window == loginPanel_.get()) finishAutoLogin(false);
}

bool TYAppController::windowShouldClose(platform::ui::Window& window) {
    // The window closes by itself once true is returned, so only the auto-login state has to be
    // ended here.
    if (&window == loginPanel_.get() && autoLoginInProgress()) finishAutoLogin(false);
    return true;
}

// --- the SSH proxy password panel ---------------------------------------------------------

int TYAppController::runSSHProxyPasswordPanel() {
    // The result is 1 when the user confirmed and 2 when the user cancelled. A missing panel
    // counts as cancelled.
    if (!sshProxyPasswordPanel_) return 2;
    return platform::ui::Application::shared().runModalForWindow(*sshProxyPasswordPanel_);
}

// Can still be read after the modal run has ended, because neither button action empties the
// field.
std::string TYAppController::sshProxyPassword() const { return fieldText(sshProxyPasswordText_); }

void TYAppController::setSSHProxyPass(const platform::Ref<platform::Object>&) {
    if (sshProxyPasswordPanel_) sshProxyPasswordPanel_->orderOut();
    // Ends the modal session, and 1 becomes the result of runSSHProxyPasswordPanel().
    platform::ui::Application::shared().stopModal(1);
}

void TYAppController::cancelSSHProxyPass(const platform::Ref<platform::Object>&) {
    if (sshProxyPasswordPanel_) sshProxyPasswordPanel_->orderOut();
    // The value 2 must stay the same as the one returned for a missing panel, so callers see both
    // as a cancel.
    platform::ui::Application::shared().stopModal(2);
}

}   // namespace tessaray
