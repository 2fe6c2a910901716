// Opening a site: from the login panel's dictionary merged under the stored
// site document, through the site class of its protocol to the connect
// operation; the return to the panel after a failed log-in; the sites
// opened at launch, from the site menus and from site documents handed to
// the program; and the site-menu manager.
#include "tessaray/app/TYAppController.h"
#include "tessaray/app/TYKeychainManager.h"
#include "tessaray/app/TYMenuEditManager.h"

#include "tessaray/foundation/NSDictionaryAdditions.h"
#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/framework/ZNUtil.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYRemoteFileSystemRep.h"
#include "tessaray/model/TYSiteDocument.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/ValueObject.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Panel.h"
#include "platform/ui/TextField.h"
#include "tessaray/views/TYDisplayManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

namespace tessaray {

namespace {

using platform::Dictionary;
using platform::Ref;
using platform::Value;

// Marks the local disk's own entry among the site documents. loadConnectionWithDict returns null
// for it without an alert, and applicationOpenFile answers it with a queued local viewer instead
// of a connection.
constexpr const char* kLocalSiteHost = "Local File Viewer";

std::string localized(const std::string& key) { return platform::localizedString(key); }

// A missing key, a null value and an empty string all come back as an empty string, so callers
// test one thing. Where presence itself matters, has() is used instead.
std::string text(const Dictionary& dict, const char* key) {
    auto it = dict.find(key);
    return it == dict.end() || it->second.isNull() ? std::string() : it->second.stringValue();
}

// True for an entry holding an empty string, where text() gives the same result as for a missing
// key; only a missing key or a null value counts as absent.
bool has(const Dictionary& dict, const char* key) {
    auto it = dict.find(key);
    return it != dict.end() && !it->second.isNull();
}

// Ignores case, so "Anonymous" matches too. The cast to unsigned char is needed because
// std::tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes.
bool isAnonymous(const std::string& user) {
    std::string lower = user;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "anonymous";
}

// The port a site connects to.
long effectivePort(const Ref<TYFileSystemRep>& site) {
    // A stored port of 0 means none was given. With a protocol default of 22, a site storing 0 and
    // one storing 22 both yield 22 and so compare as the same port.
    return site->remoteHostPort() != 0 ? site->remoteHostPort() : site->defaultProtocolPort();
}

// A site document with at least one entry; nothing otherwise.
std::optional<Dictionary> readDocument(const std::string& path) {
    auto document = readSiteDocument(path);
    if (document && document->empty()) return std::nullopt;
    return document;
}

// The regular-file test matters because directories usually carry the execute bit as well. stat
// follows symbolic links, so a link to a program passes.
bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Log lines are plain text: a host or file name in them is never a format.
void logLine(const char* method, const std::string& message) { platform::log(0, "TYAppController", method, message); }

// The selector is a function-local static, built on first use and shared by later calls. The cast
// in its body makes it do nothing for a target that is not this controller.
const platform::Selector& reloadMenusSelector() {
    static const platform::Selector selector("loadConnectionMenus",
                                             [](platform::Object* target, const Ref<platform::Object>&) {
                                                 if (auto* controller = dynamic_cast<TYAppController*>(target))
                                                     if (auto manager = controller->menuEditManager())
                                                         manager->loadConnectionMenus();
                                             });
    return selector;
}

const platform::Selector& delayedLocalViewerSelector() {
    static const platform::Selector selector("delayedLocalViewer",
                                             [](platform::Object* target, const Ref<platform::Object>&) {
                                                 if (auto* controller = dynamic_cast<TYAppController*>(target))
                                                     controller->delayedLocalViewer();
                                             });
    return selector;
}

}   // namespace

// ---- the site-menu manager -----------------------------------------------------------

Ref<TYMenuEditManager> TYAppController::menuEditManager() {
    // The manager is created on the first call and kept. Its controller is set before the
    // interface file is loaded, since that file is loaded with the manager as its owner.
    if (!menuEditManager_) {
        menuEditManager_ = platform::make<TYMenuEditManager>();
        menuEditManager_->controller(selfAs<TYAppController>());
    }
    if (!menuEditorLoaded_) {
        // Set before the load, not after it: a call that comes back here from takePanel or setup
        // gets the manager at once instead of loading again. It also means a failed load is logged
        // once and not retried.
        menuEditorLoaded_ = true;
        std::string error;
        if (auto file = platform::ui::InterfaceFile::load("MenuEditor", menuEditManager_, &error)) {
            menuEditManager_->takePanel(*file);
            interfaces_.push_back(file);
        } else {
            platform::log(0, "TYAppController", "menuEditManager", error);
        }
        // Runs once, whether or not the interface file could be loaded, so the manager may be set
        // up without a panel.
        menuEditManager_->setup();
    }
    return menuEditManager_;
}

void TYAppController::reloadConnectionMenusLater() {
    // Called when a remote site has connected: the passwords of the sites
    // now open go to the keychain.
    storePendingPasswords();
    perform(*this, reloadMenusSelector(), nullptr, 1.0, true);
}

// ---- passwords after log-in -----------------------------------------------------------

void TYAppController::storePasswordWhenOpened(const Ref<TYFileSystemRep>& site, const Dictionary& dict) {
    if (!site) return;
    // Keeps one entry per site: a second log-in attempt replaces the dictionary of the first, so a
    // password typed wrongly before is not the one stored. The entries hold the site weakly and do
    // not keep a failed one alive.
    std::erase_if(pendingPasswords_, [&](const auto& entry) { return entry.first.lock() == site; });
    pendingPasswords_.emplace_back(site, dict);
}

void TYAppController::storePendingPasswords() {
    // The list is moved out first because the loop appends sites still logging in to the member
    // again; iterating over the member itself would invalidate the loop. The clear puts the
    // moved-from vector into a known empty state.
    auto pending = std::move(pendingPasswords_);
    pendingPasswords_.clear();
    for (auto& [weak, dict] : pending) {
        auto site = weak.lock();
        if (!site) continue;   // gone without opening
        // The main viewer is the sign that the log-in succeeded. Without one the entry goes back
        // on the list and waits for the next call.
        if (!site->mainViewer()) {
            pendingPasswords_.emplace_back(weak, std::move(dict));   // still logging in
            continue;
        }
        // The entry has already left the list, so a keychain failure is not retried on the next
        // call.
        try {
            TYKeychainManager::defaultManager()->storePasswordForConnectionDictionary(dict);
        } catch (const std::exception&) {
            // nothing stored; the site is open all the same
        }
    }
}

// ---- from the login panel ---------------------------------------------------------------

Ref<TYFileSystemRep> TYAppController::initiateConnectionWithDict(const Dictionary& dict) {
    // Returns the launched site, or null. A null result alone does not mean failure: when an open
    // site was brought forward openRefused_ is left untouched, while the refusals shown as alerts
    // set it.
    auto& defaults = platform::UserDefaults::standard();
    // The message travels as an argument to "%@", so a percent sign in a host name or path is
    // shown as it is and not read as a format.
    auto sheet = [&](const std::string& message) -> Ref<TYFileSystemRep> {
        openRefused_ = true;
        runAlertSheetInWindow(loginPanel_, localized("Alert"), "", "", "", nullptr, "%@", {message});
        return nullptr;
    };
    // 1.
    const bool savesPasswords = defaults.boolean("TYSavesPasswords");
    const std::string host = text(dict, "TYRemoteHostName"), user = text(dict, "TYRemoteUsername"),
                      protocol = text(dict, "TYFSRepProtocolName");
    // 2. An SFTP site is not an SSH site here.
    const bool isSSH = protocol == "SSH";
    std::string sshPath, scpPath, sftpPath;
    if (isSSH) {
        // Comes before the three defaults are read, so the paths used below are those in force
        // after the reset. For other protocols they stay empty.
        resetGlobalSSHClientPaths();
        sshPath = defaults.string("TYLocalSSHClientPath");
        scpPath = defaults.string("TYLocalSCPClientPath");
        sftpPath = defaults.string("TYLocalSFTPClientPath");
        if (sshPath.empty())
            return sheet(localized("Cannot find ssh client, connection aborted. Please install ssh on your system "
                                   "and make sure it is in your PATH. For more information read Tessaray Help/SSH "
                                   "Issues."));
        if (scpPath.empty())
            return sheet(localized("Cannot find scp client, connection aborted. Please install ssh/scp on your system "
                                   "and make sure it is in your PATH. For more information read Tessaray Help/SSH "
                                   "Issues."));
    }
    // 3.
    const std::string path = docPathForHost(host, user, protocol);
    // 4. The same site open with a viewer (same port too) comes to the
    // front; nothing new starts.
    const long port = std::strtol(text(dict, "TYRemoteHostPort").c_str(), nullptr, 10);
    // Keys are the document path, or the path, a newline and a port. Including the newline in the
    // prefix test keeps "sites/a" from matching "sites/ab" while "sites/a\n2222" still matches. An
    // empty path matches nothing.
    for (const auto& [key, open] : connectionDict_) {
        if (path.empty() || !open || (key != path && key.rfind(path + "\n", 0) != 0)) continue;
        // A blank or non-numeric port parses to 0 and counts as the protocol's default. With a
        // default of 22, a blank field matches a site open on 22, but 2222 does not and goes on to
        // a new connection.
        if ((port > 0 ? port : open->defaultProtocolPort()) != effectivePort(open)) continue;
        // An entry without a viewer is passed over, so a site that never finished opening does not
        // block a new attempt.
        if (auto viewer = open->mainViewer()) {
            viewer->displayWindow(1);
            return nullptr;
        }
    }
    // 5.
    Dictionary work = dict;
    // With no readable, non-empty document, work stays a plain copy of the panel's dictionary and
    // this whole block is passed over.
    if (auto stored = readDocument(path)) {
        // 5.1 The panel's values win; keys only the document has stay.
        work = mergeDataFromDict(*stored, dict);
        // 5.2
        if (savesPasswords && text(work, "TYRemotePassword").empty()) {
            try {
                if (auto found = TYKeychainManager::defaultManager()->passwordForConnectionDictionary(work))
                    work["TYRemotePassword"] = Value(*found);
            } catch (const std::exception&) {
                // no password: the site's log-in decides
            }
        }
        // Needs exactly "YES": another spelling, or a missing key, leaves the proxy off.
        const bool usesProxy = isSSH && text(work, "TYSSHUseProxy") == "YES";
        // 5.3
        std::optional<std::string> proxyPassword;
        if (usesProxy) {
            if (savesPasswords) {
                const std::string proxyHost = text(work, "TYSSHProxyHost"), proxyUser = text(work, "TYSSHProxyUser");
                // Both names are needed to look up a proxy password. If either is absent, nothing
                // is searched and the missing password is refused in 5.4.
                if (has(work, "TYSSHProxyHost") && has(work, "TYSSHProxyUser")) {
                    try {
                        proxyPassword =
                            TYKeychainManager::defaultManager()->passwordForUser(proxyUser, proxyHost, "SSH", 0);
                    } catch (const std::exception&) {
                        proxyPassword.reset();
                    }
                    // Fallback when the keychain has none: the document's encoded password is
                    // decoded and copied to the keychain, so the next connection can find it
                    // there. If decoding yields nothing, 5.4 refuses.
                    if (!proxyPassword && has(work, "TYSSHProxyPass")) {
                        proxyPassword = decPass(text(work, "TYSSHProxyPass"));
                        if (proxyPassword) {
                            try {
                                TYKeychainManager::defaultManager()->storePassword(*proxyPassword, proxyUser, proxyHost,
                                                                                   "SSH", 0);
                            } catch (const std::exception&) {
                                // kept for this connection only
                            }
                        }
                    }
                }
            } else {
                // Asked each time; it is never kept.
                if (sshProxyPasswordText_) sshProxyPasswordText_->setStringValue("");
                // The value 2 is the panel's abort answer and ends the attempt with an alert.
                // Another answer goes on, though an empty password is still caught in 5.4.
                if (runSSHProxyPasswordPanel() == 2) {
                    openRefused_ = true;
                    runAlertSheetInWindow(loginPanel_, localized("Alert"), "", "", "", nullptr,
                                          localized("Connection to %@ aborted"), {host});
                    return nullptr;
                }
                proxyPassword = sshProxyPassword();
            }
            // 5.4
            if (!proxyPassword || proxyPassword->empty()) {
                // Reached from both branches: a keychain and document without a password, or an
                // empty answer in the panel. The lambda's null result is dropped here because the
                // connection preferences are opened before returning.
                sheet(localized("You have SSH Proxy enabled. Please supply a password for the proxy!"));
                openLoginConnectionPrefs(nullptr);
                return nullptr;
            }
            work["TYSSHProxyPass"] = Value(*proxyPassword);
        }
        // 5.5 The site's own client programs, when they cannot run.
        if (isSSH) {
            // Holds the global path by reference, which is valid because the entries live no
            // longer than the loop over sshPath, scpPath and sftpPath.
            struct Client {
                const char* key;
                const std::string& global;
                const char* message;
            };
            for (const Client& client : {Client{"TYLocalSSHClientPath", sshPath, "ssh client reset to %@"},
                                         Client{"TYLocalSCPClientPath", scpPath, "scp client reset to %@"},
                                         Client{"TYLocalSFTPClientPath", sftpPath, "sftp client reset to %@"}}) {
                if (client.global.empty()) continue;   // only sftp may have none
                const std::string own = text(work, client.key);
                // A program of the site's own is kept while it can run. If the document names
                // "/opt/ssh", which is gone, and the global path is "/usr/bin/ssh", work gets the
                // latter and a log line says so. An empty entry is left empty.
                if (own.empty() || own == client.global || isExecutableFile(own)) continue;
                work[client.key] = Value(client.global);
                logLine("initiateConnectionWithDict:", platform::format(localized(client.message), client.global));
            }
        }
    }
    // 6. A changed home-only choice drops the stored viewers.
    const bool homeOnly = homeOnlyButton_ && homeOnlyButton_->state() != 0;
    // Compared before the new choice overwrites the old. A stored "YES" with the button off gives
    // true != false and the viewer list is dropped; a dictionary without the key keeps its list. A
    // missing button counts as off.
    if (has(work, "TYLoadHomeOnly") && (truthValue(work["TYLoadHomeOnly"]) != 0) != homeOnly)
        work.erase("TYViewerDisplayList");
    work["TYLoadHomeOnly"] = Value(std::string(homeOnly ? "YES" : "NO"));
    // 7.
    auto site = loadConnectionWithDict(work);
    // A site without a document path is returned but not entered in connectionDict_, so step 4
    // cannot find it later.
    if (site && !path.empty()) {
        // The same document's site on another port, still open, keeps its
        // place: this one goes beside it.
        std::string key = path;
        // With the path's site showing a viewer on port 22, a new one on 2222 is filed under path,
        // newline, "2222". If the older site has no viewer or the same port, the new one takes the
        // plain path key and replaces it.
        if (auto found = connectionDict_.find(path); found != connectionDict_.end() && found->second &&
                                                     found->second != site && found->second->mainViewer() &&
                                                     effectivePort(found->second) != effectivePort(site))
            key = path + "\n" + std::to_string(effectivePort(site));
        connectionDict_[key] = site;
    }
    return site;
}

// Creates the site once the user and host names are present and launches it last. Null comes with
// an alert and openRefused_ for missing names or a failed address, but silently for the local
// entry and for a protocol without a class. A returned site may still be logging in.
Ref<TYFileSystemRep> TYAppController::loadConnectionWithDict(const Dictionary& dict) {
    auto sheet = [&](const std::string& title, const std::string& message) -> Ref<TYFileSystemRep> {
        openRefused_ = true;
        runAlertSheetInWindow(loginPanel_, title, "", "", "", nullptr, "%@", {message});
        return nullptr;
    };
    // 1.
    if (text(dict, "TYRemoteUsername").empty()) return sheet(localized("Alert"), localized("No user name!"));
    const std::string host = text(dict, "TYRemoteHostName");
    if (host.empty()) return sheet(localized("Alert"), localized("No Host name!"));
    // 2.
    if (host == kLocalSiteHost) return nullptr;
    // 3.
    auto cls = classObjectForProtocol(text(dict, "TYFSRepProtocolName"));
    if (!cls) return nullptr;
    auto site = std::dynamic_pointer_cast<TYFileSystemRep>(
        createDocumentObjectOfClass([cls] { return Ref<ZNDocumentClass>(cls()); }));
    if (!site) return nullptr;
    // 4.
    site->loadDictValues(dict);
    // 5. A site whose address cannot be set up leaves the document list.
    if (auto remote = std::dynamic_pointer_cast<TYRemoteFileSystemRep>(site))
        if (auto error = remote->setAddressInfo()) {
            // Must precede the return: createDocumentObjectOfClass has already registered the
            // site, and it would otherwise stay listed without ever being launched.
            freeDoc(site);
            return sheet(localized("Network Error"), *error);
        }
    // 6.
    launchNewConnection(site);
    return site;
}

void TYAppController::reRunLoginPanelFor(const Ref<TYFileSystemRep>& site) {
    if (!site) return;
    // A refused log-in keeps no password.
    std::erase_if(pendingPasswords_, [&](const auto& entry) {
        // Entries whose site no longer exists are removed in the same pass.
        auto pending = entry.first.lock();
        return !pending || pending == site;
    });
    Dictionary dict = site->connectionDict().value_or(Dictionary{});
    // The typed password goes back into its field as it was: its stored
    // text form keeps only eight bits of each character.
    std::string password;
    // An anonymous user's password stays in the dictionary. For other users it is taken out before
    // the panel runs and put back afterwards, if passwords are saved and the panel has left its
    // field empty.
    if (!isAnonymous(text(dict, "TYRemoteUsername"))) {
        password = text(dict, "TYRemotePassword");
        dict.erase("TYRemotePassword");
    }
    runLoginPanel(dict);
    if (!password.empty() && platform::UserDefaults::standard().boolean("TYSavesPasswords") && currentPasswordText_ &&
        currentPasswordText_->stringValue().empty())
        currentPasswordText_->setStringValue(password);
}

// ---- at launch ---------------------------------------------------------------------------

void TYAppController::loadConnections() {
    // 1. and 2.
    currentAutoLoginEnum_.reset();
    // A fresh, empty list has to exist before the menus load, because that pass is what adds the
    // sites to be opened at launch.
    autoLoginArray_.emplace();
    if (auto manager = menuEditManager()) manager->loadConnectionMenus();
    // 3.
    if (!autoOpenPath_.empty()) {
        // The path was left by applicationOpenFile before launch. Its document goes after those
        // gathered from the menus, and the path is cleared even if it cannot be read, so it is
        // used once.
        if (auto early = readDocument(autoOpenPath_)) autoLoginArray_->push_back(*early);
        autoOpenPath_.clear();
    }
    // 4. Menus reloaded while it runs add nothing to it (autoOpenCollector).
    if (!autoLoginArray_->empty()) {
        // Index 0 is the first collected site, and it is set before the panel runs. The panel gets
        // no dictionary here, unlike in openKnownConnectionFor.
        currentAutoLoginEnum_ = 0;
        runLoginPanel(std::nullopt);
        resetPassTextColor(nullptr);
    } else {
        finishAutoLogin(true);
    }
}

// ---- known sites --------------------------------------------------------------------------

void TYAppController::openKnownConnectionFor(const std::string& host, const std::string& user,
                                             const std::string& protocol) {
    // 1.
    const std::string path = docPathForHost(host, user, protocol);
    if (path.empty()) {
        logLine("openKnownConnectionFor:::", platform::format(localized("Cannot find config path for %@"), host));
        return;
    }
    // 2.
    if (auto found = connectionDict_.find(path); found != connectionDict_.end()) {
        if (auto viewer = found->second ? found->second->mainViewer() : nullptr) {
            viewer->displayWindow(1);
            return;
        }
        // The entry has no viewer, so it is dropped and the site is opened afresh through the
        // panel.
        connectionDict_.erase(found);
    }
    // 3.
    auto dict = readDocument(path);
    if (!dict) {
        logLine("openKnownConnectionFor:::", platform::format(localized("Config file %@ damaged or missing"), path));
        return;
    }
    // 4.
    finishAutoLogin(false);
    runLoginPanel(*dict);
    resetPassTextColor(nullptr);
}

void TYAppController::openKnownConnection(const Ref<platform::Object>& sender) {
    // The item's document names the site: its title is for display only.
    auto item = std::dynamic_pointer_cast<platform::ui::MenuItem>(sender);
    if (!item) return;
    const platform::Value& represented = platform::unbox(item->representedObject());
    const std::string path = represented.isString() ? represented.asString() : std::string();
    // Read here for its three names; openKnownConnectionFor works out the path from them again and
    // reads the document found there.
    auto dict = readDocument(path);
    if (!dict) {
        logLine("openKnownConnection:", platform::format(localized("Config file %@ damaged or missing"), path));
        return;
    }
    openKnownConnectionFor(text(*dict, "TYRemoteHostName"), text(*dict, "TYRemoteUsername"),
                           text(*dict, "TYFSRepProtocolName"));
}

// ---- site documents handed to the program ------------------------------------------------------

namespace {

// What was asked for before launch had finished, in the order asked.
std::vector<std::function<void()>>& waitingForLaunch() {
    static std::vector<std::function<void()>> waiting;
    return waiting;
}

}   // namespace

void TYAppController::whenLaunched(std::function<void()> fn) {
    // Works through the application delegate rather than this object, and a null delegate simply
    // means the request waits. After launch the function runs before this call returns.
    auto me = std::dynamic_pointer_cast<TYAppController>(tyGlobals().appDelegate);
    // The controller becomes the delegate only during launch: a request
    // before then waits as well.
    if (me && me->hasLaunched_) {
        fn();
        return;
    }
    waitingForLaunch().push_back(std::move(fn));
}

void TYAppController::runWaitingForLaunch() {
    // Taken out before posting, so a request arriving later starts a new list and nothing is
    // posted twice. Posting in list order keeps the order in which things were asked for.
    auto waiting = std::move(waitingForLaunch());
    waitingForLaunch().clear();
    // Run by the main loop once launch has returned: in the default mode, so
    // after any panel that launch left running modally.
    for (auto& fn : waiting) platform::RunLoop::main().post(std::move(fn), platform::RunLoop::kDefaultMode);
}

// Returns false before any viewer is built if the local site, the folder or the viewer class is
// missing, or if the path is not a directory.
bool TYAppController::openLocalFolder(const std::string& path) {
    auto site = getLocalViewer(0);
    auto folder = site ? site->directoryForPath(path) : nullptr;
    auto viewerClass = site ? site->displayManagerClass() : nullptr;
    if (!folder || !folder->isDirectory() || !viewerClass) return false;
    const int style = static_cast<int>(platform::UserDefaults::standard().integer("TYDefaultViewerStyle"));
    auto viewer = viewerClass->getNewViewerRootedAt(site->viewerRootRep(), site, nullptr, 2, style, folder);
    if (!viewer) return false;
    // The toolbar chosen in this run comes first and the stored default is the fallback. Quitting
    // writes defaultToolbarID_ back under this same key.
    std::string toolbar = defaultToolbarID();
    if (toolbar.empty()) toolbar = platform::UserDefaults::standard().string("TYDefaultToolbarID");
    viewer->setupToolbar(toolbar);
    viewer->setupInspector();
    return true;
}

bool TYAppController::applicationOpenFile(const std::string& file) {
    // A folder opens in a viewer of the local disk (once launch has run).
    std::error_code ec;
    // The error_code form returns false for a missing or unreadable path instead of throwing; such
    // a path then goes on to be read as a site document.
    if (std::filesystem::is_directory(file, ec)) {
        if (hasLaunched_) return openLocalFolder(file);
        // The path is captured by value because the caller's string may be gone when this runs.
        // The true returned below means the request was accepted, not that the folder has opened.
        whenLaunched([file] {
            if (auto me = std::dynamic_pointer_cast<TYAppController>(tyGlobals().appDelegate))
                me->openLocalFolder(file);
        });
        return true;
    }
    // 1.
    auto dict = readDocument(file);
    if (!dict) {
        platform::ui::Alert::runPanel(localized("Alert"),
                                      platform::format(localized("%@ is damaged, cannot open"), file));
        return false;
    }
    // 2. Only the names are taken: the support folder's document of that
    // site is the one opened.
    const std::string host = text(*dict, "TYRemoteHostName"), user = text(*dict, "TYRemoteUsername"),
                      protocol = text(*dict, "TYFSRepProtocolName");
    // 3.
    const bool launched = hasLaunched_ != 0;
    if (!_fileManager && !initGlobals()) return false;
    // 4.
    if (host == kLocalSiteHost) {
        // Queued rather than called, so this handler returns before the viewer is set up.
        queueSelector(*this, delayedLocalViewerSelector());
        return true;
    }
    // 5.
    if (launched) {
        // The result stays true even if the site's document turns out to be missing, which is then
        // just logged.
        openKnownConnectionFor(host, user, protocol);
        return true;
    }
    // 6.
    const std::string path = docPathForHost(host, user, protocol);
    if (path.empty()) {
        logLine("application:openFile:", platform::format(localized("Cannot find config path for %@"), host));
        return true;
    }
    // Holds a single path, picked up by loadConnections; a further site document before launch
    // replaces it.
    autoOpenPath_ = path;
    return true;
}

void TYAppController::delayedLocalViewer() { (void)getLocalViewer(1); }

}   // namespace tessaray
