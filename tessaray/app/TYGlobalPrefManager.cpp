/*
 * Runs the panel for the settings of the whole application. refreshPrefsPanel copies the user
 * defaults into the controls, isUpdated compares the two, and applyChanges checks the controls and
 * writes them back; a setting has to be read the same way in all three, or an untouched panel
 * would report changes. Check boxes mostly go through two shared tables, while other controls are
 * handled by name. Picked paths and edits of the text view end in dataChanged. The application
 * controller loads the panel when it is first asked for it and reuses it afterwards.
 */
#include "tessaray/app/TYGlobalPrefManager.h"

#include "tessaray/app/TYAppController.h"
#include "tessaray/app/TYPrefControls.h"
#include "tessaray/filetypes/ImageServer.h"
#include "tessaray/model/TYRemoteFileSystemRep.h"
#include "platform/core/Bundle.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/FileManager.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/Process.h"
#include "platform/core/PropertyList.h"
#include "platform/core/TextEncoding.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/FilePanel.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Panel.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/workspace/DesktopEntries.h"

#include <algorithm>
#include <utility>

namespace tessaray {

namespace {

using platform::Ref;
using platform::Value;
using platform::ui::Button;
using platform::ui::PopUpButton;
using platform::ui::TextField;

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

using namespace prefcontrols;

// The field's number as the user typed it (0 for no number).
long fieldNumber(const Ref<TextField>& field) { return field ? field->intValue() : 0; }

// An index out of range leaves the selection alone. Several callers pass a stored number less 1,
// so a stored 0 arrives as -1 and selects nothing.
void selectIndex(const Ref<PopUpButton>& popup, long index) {
    if (popup && index >= 0 && index < popup->numberOfItems()) popup->selectItemAtIndex(int(index));
}

// The encoding of the selected item (its tag holds the number's bits).
platform::StringEncoding encodingOf(const Ref<PopUpButton>& popup) {
    return platform::StringEncoding(selectedTag(popup));
}

// 0 stands for no matrix or no selected cell. isUpdated compares it with a number of at least 1,
// so a missing choice counts as a change.
int matrixTag(const Ref<platform::ui::Matrix>& matrix) {
    auto cell = matrix ? matrix->selectedCell() : nullptr;
    return cell ? cell->tag() : 0;
}

// A stored number that counts as 1 when it is 0 or less (the sort order and
// the action after a download).
long atLeastOne(long value) { return value <= 0 ? 1 : value; }

// A stored 5 is shown as 2 and a stored -1 as 0. The level serves as the item's index in
// refreshPrefsPanel and is compared with its tag in isUpdated, so each item's tag must equal its
// position.
long logLevelShown(long value) { return std::clamp(value, 0L, 2L); }

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    // The separator goes before each part but the first: "a" and "b" with ";" give "a;b", and no
    // parts give an empty text.
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
    return out;
}

std::vector<std::string> stringsOf(const Value& value) {
    std::vector<std::string> out;
    if (!value.isArray()) return out;
    for (const auto& item : value.asArray()) out.push_back(item.stringValue());
    return out;
}

// The search path as stored (an array), split at ";" only when saved.
std::vector<std::string> splitAtSemicolons(const std::string& textValue) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Empty pieces are kept, so that joined() gives back the same text: "a;;b" becomes "a", "" and
    // "b", and an empty text becomes one empty piece. Dropping them would make isUpdated see a
    // change right after saving.
    for (;;) {
        const std::size_t end = textValue.find(';', start);
        out.push_back(textValue.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// The property-list text of an array of strings: "(alpha, beta, gamma)".
std::string domainListText(const std::vector<std::string>& entries) {
    platform::Array array;
    for (const auto& e : entries) array.push_back(Value(e));
    // applyChanges stores this text and isUpdated builds it again to compare, so both have to use
    // this one function.
    return Value(array).description();
}

// The stored domain list as text: the text itself, or the text of an array
// (the registered default is an array).
std::string storedDomainText() {
    const Value value = defaults().object("TYNoSocksDomains");
    if (value.isString()) return value.asString();
    if (value.isArray()) return value.description();
    return "";
}

// Whether the text setting is stored and equals the field's text.
bool sameStoredText(const std::string& key, const Ref<TextField>& field) {
    // A setting that is not stored does not match even an empty field, so it counts as a change
    // until it has been saved once.
    return defaults().hasKey(key) && defaults().string(key) == text(field);
}

// The sound files the players of the platform read.
const std::vector<std::string> kSoundFileTypes = {"wav", "oga", "ogg", "flac", "aiff", "aif", "au", "mp3"};

// "/usr/share/a.wav" gives "/usr/share", "/a.wav" gives "/", and a bare "a.wav" gives ".", so the
// result can be opened as a folder in each case.
std::string parentFolder(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// "/usr/share/a.wav" gives "a.wav", a name without a slash is returned whole, and a path that ends
// in a slash gives an empty text.
std::string lastComponent(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A selector of the manager for an action that answers something.
template <class R>
platform::Selector managerAction(const std::string& name, R (TYGlobalPrefManager::*m)(const Ref<platform::Object>&)) {
    return platform::Selector(
        name,
        [m](platform::Object* target, const Ref<platform::Object>& sender) {
            // The target comes as a plain object, so a target of another class is passed over.
            // What the method answers is dropped here; callers who need the result of applyChanges
            // must call it directly.
            if (auto* manager = dynamic_cast<TYGlobalPrefManager*>(target)) (manager->*m)(sender);
        },
        [](const platform::Object* target) { return dynamic_cast<const TYGlobalPrefManager*>(target) != nullptr; });
}

}   // namespace

TYGlobalPrefManager::TYGlobalPrefManager() {
    using M = TYGlobalPrefManager;
    platform::ui::Actions::registerOnce<TYGlobalPrefManager>({
        managerAction("applyChanges:", &M::applyChanges),
        managerAction<void>("refreshPrefsPanel:", &M::refreshPrefsPanel),
        managerAction("changeAppPath:", &M::changeAppPath),
        managerAction("changeSuccessSoundPath:", &M::changeSuccessSoundPath),
        managerAction("changeFont:", &M::changeFont),
        managerAction("getFontPanel:", &M::getFontPanel),
        managerAction("getGlobalPrefsPanel:", &M::getGlobalPrefsPanel),
    });
}

// The class has to be registered before the interface file that holds the manager is loaded. The
// test allows repeated calls, which happen when an earlier load failed and the controller tries
// again.
void TYGlobalPrefManager::registerClass() {
    auto& registry = platform::ClassRegistry::shared();
    if (!registry.contains("TYGlobalPrefManager")) registry.registerClass<TYGlobalPrefManager>("TYGlobalPrefManager");
}

void TYGlobalPrefManager::awakeFromInterface(platform::ui::InterfaceFile& file) {
    // Outlets are looked up by these exact names, "dowloadDirText" included, so a name can change
    // only together with the interface file.
    auto take = [&](auto& field, const char* name) { file.takeOutlet(field, name, this); };
    // These two are handed on through setters, while the other outlets go straight into fields.
    Ref<Button> setButton, applyButton;
    take(setButton, "setPrefsButton");
    take(applyButton, "applyPrefsButton");
    setPrefsButton(setButton);
    applyPrefsButton(applyButton);
    take(columnWidthText_, "columnWidthText");
    take(defaultAppText_, "defaultAppText");
    take(fontText_, "fontText");
    take(defSSHClientText_, "defSSHClientText");
    take(defSCPClientText_, "defSCPClientText");
    take(defSFTPClientText_, "defSFTPClientText");
    take(globalPrefsPanel_, "globalPrefsPanel");
    take(needsLoginPanelButton_, "needsLoginPanelButton");
    take(showProgressButton_, "showProgressButton");
    take(finderDragButton_, "finderDragButton");
    take(openLocalButton_, "openLocalButton");
    take(beepButton_, "beepButton");
    take(archDeleteButton_, "archDeleteButton");
    take(downloadRenameButton_, "downloadRenameButton");
    take(sshSetButton_, "sshSetButton");
    take(scpSetButton_, "scpSetButton");
    take(sftpSetButton_, "sftpSetButton");
    take(openAppSetButton_, "openAppSetButton");
    take(dowloadDirSetButton_, "dowloadDirSetButton");
    take(needsShelfButton_, "needsShelfButton");
    take(needsIconPathButton_, "needsIconPathButton");
    take(needsToolBarButton_, "needsToolBarButton");
    take(savesPasswordButton_, "savesPasswordButton");
    take(overwriteWarningButton_, "overwriteWarningButton");
    take(showHiddenFilesButton_, "showHiddenFilesButton");
    take(showDownloadProgressButton_, "showDownloadProgressButton");
    take(openRemoteViewerButton_, "openRemoteViewerButton");
    take(quitAfterDownloadButton_, "quitAfterDownloadButton");
    take(decodeButton_, "decodeButton");
    take(sortPopup_, "sortPopup");
    take(debugLevelPopup_, "debugLevelPopup");
    take(stylePopup_, "stylePopup");
    take(defaultProtocolPopup_, "defaultProtocolPopup");
    take(sortTypePopup_, "sortTypePopup");
    take(remoteEncodingPopup_, "remoteEncodingPopup");
    take(ftpPassText_, "ftpPassText");
    take(appPathText_, "appPathText");
    take(dowloadDirText_, "dowloadDirText");
    take(postDownloadActionMatrix_, "postDownloadActionMatrix");
    take(tabView_, "tabView");
    take(socksProxyServerText_, "socksProxyServerText");
    take(httpProxyServerText_, "httpProxyServerText");
    take(ftpProxyServerText_, "ftpProxyServerText");
    take(localAddressesText_, "localAddressesText");
    take(firewallButton_, "firewallButton");
    take(useSocksButton_, "useSocksButton");
    take(useHTTPButton_, "useHTTPButton");
    take(noLocalSocksButton_, "noLocalSocksButton");
    take(socksPortText_, "socksPortText");
    take(httpPortText_, "httpPortText");
    take(remoteHostPortText_, "remoteHostPortText");
    take(noProxyText_, "noProxyText");
    take(addressPopup_, "addressPopup");
    take(successSoundTextField_, "successSoundTextField");
    take(successSoundPathButton_, "successSoundPathButton");

    // Nothing has been edited yet, so there is nothing to set.
    if (setButton) setButton->setEnabled(false);
    // The text view is plain text in one font already.
    if (noProxyText_) noProxyText_->setDelegate(selfAs<TYGlobalPrefManager>());
    if (defaults().hasKey("TYSuccessSoundPath"))
        setText(successSoundTextField_, defaults().string("TYSuccessSoundPath"));
}

// A box added here is shown by refreshPrefsPanel, compared by isUpdated and saved by applyChanges
// without further code there; it still needs its outlet taken in awakeFromInterface. The entries
// are pointers to members, so the one table serves whichever manager applies them.
const std::vector<std::pair<TYGlobalPrefManager::ButtonField, std::string>>& TYGlobalPrefManager::boxSettings() {
    using M = TYGlobalPrefManager;
    static const std::vector<std::pair<ButtonField, std::string>> table = {
        {&M::needsToolBarButton_, "TYNeedsToolbarDisplay"},
        {&M::savesPasswordButton_, "TYSavesPasswords"},
        {&M::overwriteWarningButton_, "TYOverwriteWarning"},
        {&M::showHiddenFilesButton_, "TYShowHiddenFiles"},
        {&M::decodeButton_, "TYDownloadDecode"},
        {&M::downloadRenameButton_, "TYDownloadRename"},
        {&M::showDownloadProgressButton_, "TYURLShowProgress"},
        {&M::openRemoteViewerButton_, "TYURLOpenViewer"},
        {&M::openLocalButton_, "TYShowLocalBrowser"},
        {&M::beepButton_, "TYBeepAfterFileOp"},
        {&M::showProgressButton_, "TYShowProgressBar"},
    };
    return table;
}

// Kept apart from boxSettings because applyChanges saves these only after the proxy checks. The
// first entry is the exception: it is put into the domain earlier and passed over in the later
// loop.
const std::vector<std::pair<TYGlobalPrefManager::ButtonField, std::string>>& TYGlobalPrefManager::proxyBoxSettings() {
    using M = TYGlobalPrefManager;
    static const std::vector<std::pair<ButtonField, std::string>> table = {
        {&M::noLocalSocksButton_, "TYNoSocksOnLocalNetwork"},
        {&M::useSocksButton_, "TYUseSocksProxy"},
        {&M::useHTTPButton_, "TYUseHTTPProxy"},
        {&M::firewallButton_, "TYUseFirewallToolkit"},
    };
    return table;
}

// Commas and white space both separate, and runs of them make no empty entries: "a.org,
// b.org,,c.org" gives three domains. This differs from the search path, where empty pieces are
// kept.
std::vector<std::string> TYGlobalPrefManager::noSocksDomains() const {
    std::vector<std::string> tokens;
    if (!noProxyText_) return tokens;
    std::string token;
    for (char c : noProxyText_->string()) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ',') {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    // The last domain usually has no separator behind it and would be lost without this.
    if (!token.empty()) tokens.push_back(token);
    return tokens;
}

// Called at the start of isUpdated, so each test for changes also brings the fields in line with
// their boxes. A field that is shut keeps its text, so turning the proxy back on shows the old
// server again.
void TYGlobalPrefManager::enableProxyFields() {
    auto follow = [](const Ref<TextField>& field, bool on) {
        if (!field) return;
        field->setEnabled(on);
        field->setBackgroundColor(on ? platform::ui::Color::textBackgroundColor() : platform::ui::Color::lightGray());
    };
    const bool socks = isOn(useSocksButton_), http = isOn(useHTTPButton_), firewall = isOn(firewallButton_);
    follow(socksProxyServerText_, socks);
    follow(socksPortText_, socks);
    if (addressPopup_) addressPopup_->setEnabled(socks);
    follow(httpProxyServerText_, http);
    follow(httpPortText_, http);
    follow(ftpProxyServerText_, firewall);
    follow(remoteHostPortText_, firewall);
}

// Answers 0 for no change, 1 for a change and 2 for a change that needs a new start. The settings
// that answer 2 are tested first, so they are reported even when others have changed too.
int TYGlobalPrefManager::isUpdated() {
    enableProxyFields();
    auto& d = defaults();
    // Read only at start-up.
    if (d.integer("TYBrowserColumnWidth") != fieldNumber(columnWidthText_)) return 2;
    if (d.boolean("TYDisplayLoginAtStartup") != (isOn(needsLoginPanelButton_) != 0)) return 2;

    for (const auto& table : {boxSettings(), proxyBoxSettings()})
        for (const auto& [box, key] : table)
            if (d.boolean(key) != (isOn(this->*box) != 0)) return 1;
    if (d.integer("TYDefaultViewerStyle") != selectedTag(stylePopup_)) return 1;
    // The stored number goes through the same atLeastOne as in refreshPrefsPanel. Without it a
    // stored 0, shown as the first item, would count as a change in an untouched panel.
    if (atLeastOne(d.integer("TYDefaultSortTag")) != selectedTag(sortPopup_)) return 1;
    if (d.integer("TYDirectorySortType") != selectedTag(sortTypePopup_)) return 1;
    if (atLeastOne(d.integer("TYURLADownloadAction")) != matrixTag(postDownloadActionMatrix_)) return 1;
    // A stored level of 5 is shown as 2 and has to compare equal to it, hence the same clamping as
    // when it is shown.
    if (logLevelShown(d.integer("TYLoggingLevel")) != selectedTag(debugLevelPopup_)) return 1;
    if (platform::StringEncoding(d.integer("TYDefaultRemoteEncoding")) != encodingOf(remoteEncodingPopup_)) return 1;
    if (d.integer("TYNameResolution") != selectedTag(addressPopup_)) return 1;
    // Ports are compared as numbers, so a different spelling of the same number is not a change.
    for (const auto& [field, key] :
         {std::pair{socksPortText_, "TYDefaultSocksPort"}, std::pair{httpPortText_, "TYDefaultHTTPProxyPort"},
          std::pair{remoteHostPortText_, "TYDefaultFTPFirewallPort"}})
        if (d.integer(key) != fieldNumber(field)) return 1;
    for (const auto& [field, key] :
         {std::pair{ftpPassText_, "TYAnonymousPasswd"}, std::pair{successSoundTextField_, "TYSuccessSoundPath"},
          std::pair{socksProxyServerText_, "TYSocksProxyServer"}, std::pair{httpProxyServerText_, "TYHTTPProxyServer"},
          std::pair{ftpProxyServerText_, "TYFTPProxyServer"}})
        if (!sameStoredText(key, field)) return 1;
    // Compared as joined text, the form in which the field shows the stored array.
    if (joined(stringsOf(d.array("TYAppSearchPath")), ";") != text(appPathText_)) return 1;
    if (!def_compare("TYDefaultOpenApp", defaultAppText_)) return 1;
    if (!def_compare("TYDownloadDirectory", dowloadDirText_)) return 1;
    // Both sides are property-list texts, because the stored value may be a text or an array.
    // Spacing and commas typed differently in the field do not count, as the domains are split out
    // first.
    if (storedDomainText() != domainListText(noSocksDomains())) return 1;
    return 0;
}

void TYGlobalPrefManager::alert(const std::string& message, const std::vector<platform::FormatArg>& arguments) {
    // Without an application delegate nothing is shown, but the callers still refuse the change.
    if (!tyGlobals().appDelegate) return;
    // The message is translated while it still holds its "%@", and the arguments travel
    // separately, so one translation serves all values.
    tyGlobals().appDelegate->runAlertSheetInWindow(globalPrefsPanel_, platform::localizedString("Alert"), "", "", "",
                                                   nullptr, platform::localizedString(message), arguments);
}

int TYGlobalPrefManager::applyChanges(const Ref<platform::Object>&) {
    // A refusal leaves the stored settings as they were, since the domain is stored only at the
    // end. The log level, the default application of ImageServer and a newly made downloads folder
    // are not taken back. The question to isUpdated must come before the domain is stored, because
    // it compares the controls with the old values.
    constexpr int kSaved = 1, kRefused = 2;
    auto& d = defaults();
    // Starting from the stored domain keeps the settings that this panel does not edit; an empty
    // one is used when nothing has been stored.
    platform::Dictionary domain = d.hasPersistentDomain() ? d.persistentDomain() : platform::Dictionary();

    // 1. The settings of the panel's first tabs.
    domain["TYBrowserColumnWidth"] = text(columnWidthText_);
    domain["TYDefaultViewerStyle"] = std::to_string(selectedTag(stylePopup_));
    domain["TYDefaultSortTag"] = std::to_string(selectedTag(sortPopup_));
    domain["TYDirectorySortType"] = std::to_string(selectedTag(sortTypePopup_));
    for (const auto& [box, key] : boxSettings()) domain[key] = yesNo(isOn(this->*box));
    domain["TYURLADownloadAction"] = Value(matrixTag(postDownloadActionMatrix_));
    domain["TYDisplayLoginAtStartup"] = yesNo(isOn(needsLoginPanelButton_));
    domain["TYAnonymousPasswd"] = text(ftpPassText_);
    const int logLevel = selectedTag(debugLevelPopup_);
    domain["TYLoggingLevel"] = std::to_string(logLevel);
    platform::setLogLevel(logLevel);   // at once, even when a later step refuses
    domain["TYDefaultRemoteEncoding"] = std::to_string(encodingOf(remoteEncodingPopup_));
    // An empty field leaves the stored path in the domain.
    if (!text(successSoundTextField_).empty()) domain["TYSuccessSoundPath"] = text(successSoundTextField_);

    // 2. The default application: a path, or the application of that name;
    // the icon service opens with it from now on.
    std::string app = text(defaultAppText_);
    // An empty field falls back on the stored application. When that is empty too, the step is
    // skipped and the setting stays as it is.
    if (app.empty()) app = d.string("TYDefaultOpenApp");
    if (!app.empty()) {
        // Text that begins with "/" is taken as a path, other text is looked up as a name. An
        // empty answer means that no such application is known.
        const std::string path = app.front() == '/' ? app : platform::fullPathForApplication(app);
        if (path.empty() || !platform::FileManager::exists(path)) {
            alert("Cannot find application \"%@\"", {app});
            // This puts the stored values back into all controls, so the user's other edits are
            // lost as well. The refusals for proxies further down keep the edits and at most
            // restore a port.
            refreshPrefsPanel();
            return kRefused;
        }
        ImageServer::setDefaultOpenDictWithApp(path);
        domain["TYDefaultOpenApp"] = path;
    }

    // 3. The download folder, the user's downloads folder when none is given.
    if (text(dowloadDirText_).empty()) setText(dowloadDirText_, platform::downloadFolder());
    const std::string folder = text(dowloadDirText_);
    // The desktop's downloads folder is the user's even before anything was
    // downloaded: it is made when it is missing (as the desktop would make it).
    // Any other folder must exist already.
    if (folder == platform::downloadFolder() && !platform::FileManager::exists(folder))
        platform::FileManager::createDirectory(folder, 0755, true);
    // The result of making the folder is not tested above, because a failure shows up here: the
    // path must exist, be a folder and be writable.
    bool isFolder = false;
    if (!platform::FileManager::exists(folder, &isFolder) || !isFolder || !platform::FileManager::isWritable(folder)) {
        alert("\"%@\" does not exist or it is not writable!", {folder});
        refreshPrefsPanel();
        return kRefused;
    }
    domain["TYDownloadDirectory"] = folder;

    // 4.
    platform::Array searchPath;
    for (const auto& piece : splitAtSemicolons(text(appPathText_))) searchPath.push_back(Value(piece));
    domain["TYAppSearchPath"] = Value(searchPath);
    domain["TYNoSocksOnLocalNetwork"] = yesNo(isOn(noLocalSocksButton_));
    // Stored as text even where the registered default is an array; storedDomainText reads both
    // forms.
    domain["TYNoSocksDomains"] = domainListText(noSocksDomains());

    // 5. A proxy that is on needs its server and port.
    if (isOn(useSocksButton_)) {
        // Only an empty port is caught at this point; its range is checked further down.
        if (text(socksPortText_).empty()) {
            alert("If SOCKS is enabled, you must enter a port number", {});
            // The stored port is put back, so the field is not left empty after the alert.
            setText(socksPortText_, d.string("TYDefaultSocksPort"));
            return kRefused;
        }
        if (text(socksProxyServerText_).empty()) {
            alert("If SOCKS is enabled, you must enter the name of the proxy server", {});
            return kRefused;
        }
    }
    if (isOn(useHTTPButton_) && text(httpProxyServerText_).empty()) {
        alert("If HTTP Proxy is enabled, you must enter the name of the proxy server", {});
        return kRefused;
    }
    // The firewall follows the pattern of SOCKS: port first, with the stored one put back, then
    // the server, whose field is left for the user to fill.
    if (isOn(firewallButton_)) {
        if (text(remoteHostPortText_).empty()) {
            alert("If the FTP Firewall Toolkit is enabled, you must enter a port number", {});
            setText(remoteHostPortText_, d.string("TYDefaultFTPFirewallPort"));
            return kRefused;
        }
        if (text(ftpProxyServerText_).empty()) {
            alert("If the FTP Firewall Toolkit is enabled, you must enter the name of the proxy server", {});
            return kRefused;
        }
    }

    // 6.
    if (isUpdated() == TYPrefsChangedAtNextStart)
        alert("These changes will take effect next time you start Tessaray", {});

    // 7. A port is 16 bits: 65536 would become port 0.
    const long socksPort = fieldNumber(socksPortText_);
    // The check runs whether or not SOCKS is on. An empty field reads as 0 and is refused, 65535
    // is accepted and 65536 is not.
    if (socksPort < 1 || socksPort > 65535) {
        alert("invalid SOCKS port: this value must be between 1 and 65535", {});
        setText(socksPortText_, d.string("TYDefaultSocksPort"));
        return kRefused;
    }

    // 8.
    domain["TYNameResolution"] = std::to_string(selectedTag(addressPopup_));
    domain["TYSocksProxyServer"] = text(socksProxyServerText_);
    domain["TYHTTPProxyServer"] = text(httpProxyServerText_);
    domain["TYFTPProxyServer"] = text(ftpProxyServerText_);
    // The ports are stored as the text typed, not as the number that was checked.
    domain["TYDefaultSocksPort"] = text(socksPortText_);
    domain["TYDefaultHTTPProxyPort"] = text(httpPortText_);
    domain["TYDefaultFTPFirewallPort"] = text(remoteHostPortText_);
    for (const auto& [box, key] : proxyBoxSettings())
        if (key != "TYNoSocksOnLocalNetwork") domain[key] = yesNo(isOn(this->*box));

    // 9.
    d.setPersistentDomain(domain);
    std::string error;
    // A failed write is only logged; the new domain is already set, and the method goes on and
    // answers that it has saved.
    if (!d.synchronize(&error)) platform::log(0, className(), "applyChanges:", error);
    // The class name is needed here. A plain call would reach this class's own setPreferences,
    // which calls applyChanges again without end.
    TYPrefManager::setPreferences();
    // The cast gives null when there is no delegate or it is of another class, and the displays
    // are then left alone.
    if (auto controller = std::dynamic_pointer_cast<TYAppController>(tyGlobals().appDelegate))
        controller->resetDisplays();
    return kSaved;
}

void TYGlobalPrefManager::setPreferences() {
    // 1 is the answer for saved. After a refusal the panel stays up, so that the user can correct
    // the entry.
    if (applyChanges() == 1 && globalPrefsPanel_) globalPrefsPanel_->orderOut();
}

void TYGlobalPrefManager::refreshPrefsPanel(const Ref<platform::Object>&) { refreshPrefsPanel(); }

void TYGlobalPrefManager::refreshPrefsPanel() {
    auto& d = defaults();
    setText(columnWidthText_, d.string("TYBrowserColumnWidth"));
    // Stored styles count from 1 and items from 0, so style 2 selects item 1. The same holds for
    // the two sort pop-ups below.
    selectIndex(stylePopup_, d.integer("TYDefaultViewerStyle") - 1);
    selectIndex(sortPopup_, atLeastOne(d.integer("TYDefaultSortTag")) - 1);
    selectIndex(sortTypePopup_, d.integer("TYDirectorySortType") - 1);
    for (const auto& table : {boxSettings(), proxyBoxSettings()})
        for (const auto& [box, key] : table) setOn(this->*box, d.boolean(key));
    setOn(needsLoginPanelButton_, d.boolean("TYDisplayLoginAtStartup"));
    setOn(needsShelfButton_, d.boolean("TYNeedsShelfDisplay"));
    // A stored 0 or negative action selects the cell with tag 1, which is also what isUpdated
    // expects.
    if (postDownloadActionMatrix_)
        postDownloadActionMatrix_->selectCellWithTag(int(atLeastOne(d.integer("TYURLADownloadAction"))));
    setText(ftpPassText_, d.string("TYAnonymousPasswd"));
    // Levels start at 0, so the level itself is the index and no 1 is taken off.
    selectIndex(debugLevelPopup_, logLevelShown(d.integer("TYLoggingLevel")));
    // The list has to be filled before the stored encoding can be looked up in it by title.
    fillEncodingPopup(remoteEncodingPopup_);
    if (remoteEncodingPopup_) {
        // An encoding the list lacks leaves the selection as it is.
        const auto encoding = platform::StringEncoding(d.integer("TYDefaultRemoteEncoding"));
        if (remoteEncodingPopup_->indexOfItemWithTitle(platform::TextEncoding::localizedName(encoding)) >= 0)
            selectEncoding(remoteEncodingPopup_, encoding);
    }
    if (d.hasKey("TYSuccessSoundPath")) setText(successSoundTextField_, d.string("TYSuccessSoundPath"));
    setText(appPathText_, joined(stringsOf(d.array("TYAppSearchPath")), ";"));
    setText(defaultAppText_, d.string("TYDefaultOpenApp"));
    setText(dowloadDirText_, d.string("TYDownloadDirectory"));
    // The domains are joined with commas, which noSocksDomains() splits again, so the list
    // survives being shown and saved.
    if (noProxyText_) noProxyText_->setString(joined(TYRemoteFileSystemRep::noSocksDomains(), ","));
    setText(socksProxyServerText_, d.string("TYSocksProxyServer"));
    setText(httpProxyServerText_, d.string("TYHTTPProxyServer"));
    setText(ftpProxyServerText_, d.string("TYFTPProxyServer"));
    setText(socksPortText_, d.string("TYDefaultSocksPort"));
    setText(httpPortText_, d.string("TYDefaultHTTPProxyPort"));
    setText(remoteHostPortText_, d.string("TYDefaultFTPFirewallPort"));
    // These numbers start at 0 and are used as the index directly, unlike the styles and sort
    // orders above.
    selectIndex(addressPopup_, d.integer("TYNameResolution"));
    std::vector<std::string> networks;
    // Null entries in the list are passed over. The resulting text is for display only: neither
    // isUpdated nor applyChanges reads this field.
    for (const auto& network : TYRemoteFileSystemRep::localAddressMasks())
        if (network) networks.push_back(network->ipAddress());
    setText(localAddressesText_, joined(networks, ","));
    TYPrefManager::refreshPrefsPanel();
}

void TYGlobalPrefManager::selectTabViewItem(int index) {
    if (!tabView_) return;
    tabView_->selectTabViewItemAtIndex(index);
    tabView_->setNeedsDisplay();
}

// Tells which field a picker button fills by comparing object addresses. The null test must come
// first: a button outlet that is missing is null too, and a null sender would otherwise match it
// and get that field.
Ref<TextField> TYGlobalPrefManager::fieldOfPicker(const platform::Object* button) const {
    if (!button) return nullptr;
    if (button == sshSetButton_.get()) return defSSHClientText_;
    if (button == scpSetButton_.get()) return defSCPClientText_;
    if (button == sftpSetButton_.get()) return defSFTPClientText_;
    if (button == openAppSetButton_.get()) return defaultAppText_;
    if (button == dowloadDirSetButton_.get()) return dowloadDirText_;
    return nullptr;
}

void TYGlobalPrefManager::changeAppPath(const Ref<platform::Object>& sender) {
    // For a button that fieldOfPicker does not know the field is null, and the panel opens at
    // "/usr/bin" to choose a file.
    const Ref<TextField> field = fieldOfPicker(sender.get());
    platform::ui::OpenPanel panel;
    panel.setAllowsMultipleSelection(false);
    const std::string current = text(field);
    std::string start = "/usr/bin";
    if (sender && sender.get() == dowloadDirSetButton_.get()) {
        panel.setCanChooseFiles(false);
        panel.setCanChooseDirectories(true);
        // The panel opens one level above the current folder, so that the folder itself can be
        // seen and chosen: "/data/in" opens at "/data".
        if (!current.empty()) start = parentFolder(current);
    } else {
        panel.setCanChooseFiles(true);
        panel.setCanChooseDirectories(false);
        // With no application set the panel opens at the home folder, while the client fields
        // start at "/usr/bin" when empty.
        if (sender && sender.get() == openAppSetButton_.get())
            start = current.empty() ? platform::FileManager::homeDirectory() : parentFolder(current);
        else if (field && field != defaultAppText_ && !current.empty())
            start = parentFolder(current);
    }
    // Anything but exactly one chosen name leaves the field as it was; dataChanged follows in
    // either case.
    if (panel.runModal(start) == platform::ui::OpenPanel::OK && panel.filenames().size() == 1)
        setText(field, panel.filenames().front());
    dataChanged();
}

void TYGlobalPrefManager::changeSuccessSoundPath(const Ref<platform::Object>&) {
    platform::ui::OpenPanel panel;
    panel.setCanChooseFiles(true);
    panel.setCanChooseDirectories(false);
    panel.setAllowsMultipleSelection(false);
    const std::string stored = defaults().string("TYSuccessSoundPath");
    // With a stored sound the panel opens in its folder and names the file; otherwise it opens at
    // the system's sounds. The stored path is used, not one picked since and not yet saved.
    const int answer = stored.empty() ? panel.runModal("/usr/share/sounds", kSoundFileTypes)
                                      : panel.runModal(parentFolder(stored), kSoundFileTypes, lastComponent(stored));
    if (answer == platform::ui::OpenPanel::OK && !panel.filenames().empty()) {
        // The choice goes into the field only and is stored when the changes are applied. A
        // cancelled panel changes nothing and reports nothing.
        setText(successSoundTextField_, panel.filenames().back());
        dataChanged();
    }
}

void TYGlobalPrefManager::getGlobalPrefsPanel(const Ref<platform::Object>&) {
    // Refreshing before showing drops edits that were left unsaved when the panel was last up.
    refreshPrefsPanel();
    if (globalPrefsPanel_) globalPrefsPanel_->makeKeyAndOrderFront();
}

// The domain list is a text view, so its edits arrive through these delegate calls, set up in
// awakeFromInterface.
void TYGlobalPrefManager::textDidChange(platform::ui::TextView&) { dataChanged(); }

void TYGlobalPrefManager::textViewDidChangeSelection(platform::ui::TextView&) { dataChanged(); }

std::string TYGlobalPrefManager::validSSHClientPath(const std::string& name) {
    // Only bare names are looked up; a name with a slash gives an empty text even if such a file
    // exists.
    if (name.empty() || name.find('/') != std::string::npos) return "";
    const std::string home = platform::FileManager::homeDirectory();
    // The order decides when several folders hold the program: one in "/usr/local/bin" wins over
    // one in "/usr/bin".
    for (const std::string& folder : {std::string("/usr/local/bin"), std::string("/usr/bin"), std::string("/bin"),
                                      home + "/unix/bin", home + "/Executables"}) {
        const std::string path = folder + "/" + name;
        bool isFolder = false;
        // Folders usually carry the execute permission too, so they have to be ruled out
        // separately.
        if (platform::FileManager::exists(path, &isFolder) && !isFolder && platform::FileManager::isExecutable(path))
            return path;
    }
    // Programs outside the fixed folders are left to "which", which searches the PATH. Its error
    // output is discarded, so only the answer itself is looked at.
    platform::Process::Options options;
    options.program = "which";
    options.arguments = {name};
    options.input = platform::Process::Stream::null();
    options.output = platform::Process::Stream::pipe();
    options.error = platform::Process::Stream::null();
    const auto result = platform::Process::run(options);
    // No answer can be had when "which" could not be started, and the name then counts as not
    // found.
    if (!result.started) return "";
    const std::string output = result.output.substr(0, 1024);
    // Only text that begins with an absolute path counts as a find; an empty answer or a message
    // does not.
    if (output.empty() || output.front() != '/') return "";
    // Cuts off the line end and whatever follows: "/opt/bin/ssh" with a newline gives
    // "/opt/bin/ssh". Without any white space the end is npos and the whole text is returned.
    const std::size_t end = output.find_first_of(" \t\r\n\f\v");
    return output.substr(0, end);
}

// The controller's side: the panel is made on first use.
Ref<TYGlobalPrefManager> TYAppController::getGlobalPrefsPanel(const Ref<platform::Object>& sender) {
    // After a failed load the pointer is still null, so the next call tries again.
    if (!globalPrefManager_) {
        TYGlobalPrefManager::registerClass();
        std::string error;
        auto file = platform::ui::InterfaceFile::load("GlobalPrefs", selfAs<TYAppController>(), &error);
        // The controller owns the file, and the manager made from it is fetched as an outlet.
        // Keeping it in the field lets later calls skip the load.
        if (file) globalPrefManager_ = file->outlet<TYGlobalPrefManager>("globalPrefManager");
        if (!globalPrefManager_) {
            // Two failures end here: the file did not load, which has its own message, or it
            // loaded without a manager in it.
            platform::log(0, className(), "getGlobalPrefsPanel:", file ? "no globalPrefManager in GlobalPrefs" : error);
            return nullptr;
        }
    }
    globalPrefManager_->getGlobalPrefsPanel(sender);
    return globalPrefManager_;
}

}   // namespace tessaray
