#include "tessaray/app/TYConnPrefManager.h"

#include "tessaray/app/TYAppController.h"
#include "tessaray/app/TYFTPConnPrefManager.h"
#include "tessaray/app/TYLocalConnPrefManager.h"
#include "tessaray/app/TYMenuEditManager.h"
#include "tessaray/app/TYPrefControls.h"
#include "tessaray/app/TYRexecConnPrefManager.h"
#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/framework/ZNUtil.h"
#include "tessaray/model/TYRemoteFileSystemRep.h"
#include "tessaray/model/TYSiteDocument.h"
#include "platform/core/Bundle.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/FileManager.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/TextEncoding.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/ValueObject.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Panel.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYDisplayManager.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace tessaray {

using platform::Dictionary;
using platform::Ref;

namespace {

using namespace prefcontrols;

std::string stringFor(const Dictionary& dict, const std::string& key) {
    auto it = dict.find(key);
    if (it == dict.end()) return "";
    return it->second.isString() ? it->second.asString() : it->second.stringValue();
}

std::string defaultString(const std::string& key) { return platform::UserDefaults::standard().string(key); }

std::uint32_t defaultRemoteEncoding() {
    return static_cast<std::uint32_t>(platform::UserDefaults::standard().integer("TYDefaultRemoteEncoding"));
}

Ref<TYAppController> controller() { return std::dynamic_pointer_cast<TYAppController>(tyGlobals().appDelegate); }

const platform::Selector& reloadMenusSelector() {
    static const platform::Selector selector("loadConnectionMenus",
                                             [](platform::Object* target, const Ref<platform::Object>&) {
                                                 if (auto* c = dynamic_cast<TYAppController*>(target))
                                                     if (auto manager = c->menuEditManager())
                                                         manager->loadConnectionMenus();
                                             });
    return selector;
}

template <class Pane> TYConnPrefPaneClass paneClassOf(const std::string& name, const std::string& siteClass) {
    TYConnPrefPaneClass cls;
    cls.name = name;
    cls.fileSystemRepClass = siteClass;
    cls.connPrefManager = [] { return std::static_pointer_cast<TYConnPrefManager>(Pane::connPrefManager()); };
    cls.isFsRepLoaded = [](const Ref<TYFileSystemRep>& site) { return Pane::isFsRepLoaded(site); };
    cls.newPrefDict = [] { return Pane::newPrefDict(); };
    return cls;
}

const std::map<std::string, TYConnPrefPaneClass>& paneClasses() {
    static const std::map<std::string, TYConnPrefPaneClass> classes = [] {
        std::map<std::string, TYConnPrefPaneClass> m;
        m["TYFTPConnPrefManager"] =
            paneClassOf<TYFTPConnPrefManager>("TYFTPConnPrefManager", TYFTPConnPrefManager::fileSystemRepClass());
        m["TYRexecConnPrefManager"] =
            paneClassOf<TYRexecConnPrefManager>("TYRexecConnPrefManager", TYRexecConnPrefManager::fileSystemRepClass());
        m["TYLocalConnPrefManager"] = paneClassOf<TYLocalConnPrefManager>("TYLocalConnPrefManager", "");
        return m;
    }();
    return classes;
}

// The pane class of a site: the local pane for the local disk, else the one
// its preferenceManagerClass names.
const TYConnPrefPaneClass* paneClassOfSite(const TYFileSystemRep& site) {
    if (site.isLocal()) return TYConnPrefManager::paneClassNamed("TYLocalConnPrefManager");
    return TYConnPrefManager::paneClassNamed(site.preferenceManagerClass());
}

// The sites reach their panes through the model's lookup: a closing site
// tells the pane that shows it.
void installPaneLookup() {
    static std::once_flag once;
    std::call_once(once, [] {
        TYConnPrefManagerBase::Lookup lookup;
        lookup.prefManager = [](const TYFileSystemRep& site) -> Ref<TYConnPrefManagerBase> {
            const TYConnPrefPaneClass* cls = paneClassOfSite(site);
            return cls && cls->connPrefManager ? cls->connPrefManager() : nullptr;
        };
        lookup.hasLoadedPrefManager = [](const TYFileSystemRep& site) {
            const TYConnPrefPaneClass* cls = paneClassOfSite(site);
            if (!cls || !cls->isFsRepLoaded) return 0;
            auto ref = std::dynamic_pointer_cast<TYFileSystemRep>(
                std::const_pointer_cast<platform::Object>(site.weak_from_this().lock()));
            return cls->isFsRepLoaded(ref);
        };
        TYConnPrefManagerBase::lookup(std::move(lookup));
    });
}

}   // namespace

void TYConnPrefManager::registerControllerActions() {
    installPaneLookup();
    struct ControllerActions;
    auto forController = [](void (TYAppController::*method)(const Ref<platform::Object>&), const char* name) {
        return platform::Selector(
            name,
            [method](platform::Object* target, const Ref<platform::Object>& sender) {
                if (auto* c = dynamic_cast<TYAppController*>(target)) (c->*method)(sender);
            },
            [](const platform::Object* target) { return dynamic_cast<const TYAppController*>(target) != nullptr; });
    };
    platform::ui::Actions::registerOnce<ControllerActions>({
        forController(&TYAppController::openConnectionPrefs, "openConnectionPrefs:"),
        forController(&TYAppController::showConnPrefs, "showConnPrefs:"),
    });
}

TYConnPrefManager::TYConnPrefManager() {
    installPaneLookup();
    using S = platform::Selector;
    platform::ui::Actions::registerOnce<TYConnPrefManager>({
        S::method<TYConnPrefManager>("removePreferences:", &TYConnPrefManager::removePreferences),
        S::method<TYConnPrefManager>("cancel:", &TYConnPrefManager::cancel),
    });
}

void TYConnPrefManager::takeCommonOutlets(platform::ui::InterfaceFile& file) {
    auto take = [&](auto& field, const char* name) { file.takeOutlet(field, name, this); };
    Ref<platform::ui::Button> setButton;
    take(setButton, "setPrefsButton");
    if (setButton) setPrefsButton(setButton);
    take(maxConnText, "maxConnText");
    take(remoteHostPortText, "remoteHostPortText");
    take(maxPersConnText, "maxPersConnText");
    take(persConnTimeoutText, "persConnTimeoutText");
    take(autoOpenButton, "autoOpenButton");
    take(deletePrefsButton, "deletePrefsButton");
    take(homeOnlyButton, "homeOnlyButton");
    take(allFilesButton, "allFilesButton");
    take(monitorButton, "monitorButton");
    take(encodingsPopup_, "encodingsPopup");
}

// ---- class side -----------------------------------------------------------------------------

const TYConnPrefPaneClass* TYConnPrefManager::paneClassNamed(const std::string& name) {
    auto it = paneClasses().find(name);
    return it == paneClasses().end() ? nullptr : &it->second;
}

const TYConnPrefPaneClass* TYConnPrefManager::paneClassFor(const Ref<TYFileSystemRep>& site) {
    return site ? paneClassOfSite(*site) : nullptr;
}

Dictionary TYConnPrefManager::newPrefDict() {
    Dictionary d;
    d["TYLoadHomeOnly"] = "NO";
    d["TYAutoOpen"] = "NO";
    for (const char* key : {"TYMaxConnections", "TYMaxPersistentConnections", "TYPersistentConnTimeout"})
        d[key] = defaultString(key);
    d["TYCharacterEncoding"] = std::to_string(defaultRemoteEncoding());
    return d;
}

int TYConnPrefManager::defaultPortForProtocol(const std::string& protocol) {
    auto c = controller();
    if (!c) return 0;
    auto it = c->protocolMappings().find(protocol);
    if (it == c->protocolMappings().end() || !it->second.isString()) return 0;
    auto& registry = platform::ClassRegistry::shared();
    if (!registry.contains(it->second.asString())) return 0;
    auto site = registry.makeAs<TYFileSystemRep>(it->second.asString());
    return site ? site->defaultProtocolPort() : 0;
}

int TYConnPrefManager::defaultPort() const {
    if (auto site = currentFsRep()) return site->defaultProtocolPort();
    if (unopenedConnDict_) return defaultPortForProtocol(stringFor(*unopenedConnDict_, "TYFSRepProtocolName"));
    return 0;
}

// ---- what the pane edits ---------------------------------------------------------------------

Ref<platform::ui::Window> TYConnPrefManager::connPrefsPanel() const {
    if (connPrefsPanel_) return connPrefsPanel_;
    auto c = controller();
    return c ? c->connPrefsPanel() : nullptr;
}

void TYConnPrefManager::currentFsRep(const Ref<TYFileSystemRep>& site) {
    currentFsRep_ = site;
    aboutToClose_ = 0;
}

void TYConnPrefManager::connectionAboutToClose(const Ref<TYFileSystemRep>& site) {
    if (site && currentFsRep() == site) aboutToClose_ = 1;
}

std::string TYConnPrefManager::remoteHostName() const {
    if (unopenedConnDict_) return stringFor(*unopenedConnDict_, "TYRemoteHostName");
    auto site = currentFsRep();
    return site ? site->remoteHostName() : "";
}

std::string TYConnPrefManager::remoteUserName() const {
    if (unopenedConnDict_) return stringFor(*unopenedConnDict_, "TYRemoteUsername");
    auto site = currentFsRep();
    return site ? site->remoteUserName() : "";
}

// ---- the change test ---------------------------------------------------------------------

int TYConnPrefManager::isUpdated() {
    const int port = intValue(text(remoteHostPortText));
    if (unopenedConnDict_) {
        const Dictionary& d = *unopenedConnDict_;
        auto flagDiffers = [&](const Ref<platform::ui::Button>& box, const char* key) {
            return box && isOn(box) != (truthValue(stringFor(d, key)) ? 1 : 0);
        };
        if (flagDiffers(monitorButton, "TYMonitoresDocs")) return 1;
        if (flagDiffers(homeOnlyButton, "TYLoadHomeOnly")) return 1;
        if (flagDiffers(autoOpenButton, "TYAutoOpen")) return 1;
        if (remoteHostPortText && port != intValue(stringFor(d, "TYRemoteHostPort"))) return 1;
        const std::pair<Ref<platform::ui::TextField>, const char*> counts[] = {
            {maxConnText, "TYMaxConnections"},
            {maxPersConnText, "TYMaxPersistentConnections"},
            {persConnTimeoutText, "TYPersistentConnTimeout"}};
        for (const auto& [field, key] : counts)
            if (field && d.count(key) && intValue(text(field)) != intValue(stringFor(d, key))) return 1;
        if (encodingsPopup_ && d.count("TYCharacterEncoding") &&
            static_cast<std::uint32_t>(selectedTag(encodingsPopup_)) !=
                static_cast<std::uint32_t>(std::stoul("0" + stringFor(d, "TYCharacterEncoding").substr(0, 10))))
            return 1;
        return 0;
    }
    auto site = currentFsRep();
    if (!site) return 0;
    if (monitorButton && isOn(monitorButton) != (site->monitoresDocs() ? 1 : 0)) return 1;
    if (autoOpenButton && isOn(autoOpenButton) != (site->autoOpen() ? 1 : 0)) return 1;
    if (homeOnlyButton && isOn(homeOnlyButton) != (site->homeOnly() ? 1 : 0)) return 1;
    if (remoteHostPortText && port != site->remoteHostPort()) return 1;
    if (auto remote = std::dynamic_pointer_cast<TYRemoteFileSystemRep>(site)) {
        if (maxConnText && intValue(text(maxConnText)) != remote->maxConnections()) return 1;
        if (maxPersConnText && intValue(text(maxPersConnText)) != remote->maxPersistentConnections()) return 1;
        if (persConnTimeoutText && intValue(text(persConnTimeoutText)) != remote->persistentConnTimeout()) return 1;
    }
    if (encodingsPopup_ && static_cast<std::uint32_t>(selectedTag(encodingsPopup_)) != site->characterEncoding()) {
        needReload_ = 1;
        return 1;
    }
    return 0;
}

void TYConnPrefManager::dataChanged(const Ref<platform::Object>& sender) {
    TYPrefManager::dataChanged(sender);
    const bool edited = lastUpdateLevel() != 0;
    if (auto view = connPrefView())
        if (auto window = view->window()) window->setDocumentEdited(edited);
    if (unopenedConnDict_ && homeOnlyButton && unopenedConnDict_->count("TYLoadHomeOnly") &&
        isOn(homeOnlyButton) != (truthValue(stringFor(*unopenedConnDict_, "TYLoadHomeOnly")) ? 1 : 0))
        unopenedConnDict_->erase("TYViewerDisplayList");
}

// ---- filling and writing -------------------------------------------------------------------

void TYConnPrefManager::writePrefsToDict(Dictionary& dict) {
    if (monitorButton) dict["TYMonitoresDocs"] = yesNo(isOn(monitorButton));
    if (autoOpenButton) dict["TYAutoOpen"] = yesNo(isOn(autoOpenButton));
    if (homeOnlyButton) dict["TYLoadHomeOnly"] = yesNo(isOn(homeOnlyButton));
    if (encodingsPopup_)
        dict["TYCharacterEncoding"] = std::to_string(static_cast<std::uint32_t>(selectedTag(encodingsPopup_)));
    if (maxConnText) dict["TYMaxConnections"] = text(maxConnText);
    if (maxPersConnText) dict["TYMaxPersistentConnections"] = text(maxPersConnText);
    if (persConnTimeoutText) dict["TYPersistentConnTimeout"] = text(persConnTimeoutText);
    if (remoteHostPortText) {
        const int port = intValue(text(remoteHostPortText));
        if (port > 0 && port != defaultPort())
            dict["TYRemoteHostPort"] = text(remoteHostPortText);
        else
            dict.erase("TYRemoteHostPort");
    }
}

void TYConnPrefManager::refreshPrefsPanel() {
    // 1.
    if (encodingsPopup_ && encodingsPopup_->numberOfItems() <= 1) {
        fillEncodingPopup(encodingsPopup_);
        selectEncoding(encodingsPopup_, defaultRemoteEncoding());
    }
    auto site = currentFsRep();
    if (unopenedConnDict_) {
        // 2.
        const Dictionary& d = *unopenedConnDict_;
        // A missing key shows as off, as the change test reads it: a box
        // left from another site would otherwise count as an edit.
        auto fill = [&](const Ref<platform::ui::Button>& box, const char* key) {
            setOn(box, truthValue(stringFor(d, key)));
        };
        fill(homeOnlyButton, "TYLoadHomeOnly");
        fill(monitorButton, "TYMonitoresDocs");
        fill(autoOpenButton, "TYAutoOpen");
        setText(remoteHostPortText, stringFor(d, "TYRemoteHostPort"));
        const std::pair<Ref<platform::ui::TextField>, const char*> counts[] = {
            {maxConnText, "TYMaxConnections"},
            {maxPersConnText, "TYMaxPersistentConnections"},
            {persConnTimeoutText, "TYPersistentConnTimeout"}};
        for (const auto& [field, key] : counts) setText(field, d.count(key) ? stringFor(d, key) : defaultString(key));
        if (d.count("TYCharacterEncoding"))
            selectEncoding(encodingsPopup_, static_cast<std::uint32_t>(
                                                std::stoul("0" + stringFor(d, "TYCharacterEncoding").substr(0, 10))));
        if (homeOnlyButton) homeOnlyButton->setEnabled(true);
    } else if (site) {
        // 3.
        setOn(monitorButton, site->monitoresDocs());
        if (homeOnlyButton) {
            homeOnlyButton->setEnabled(false);
            setOn(homeOnlyButton, site->homeOnly());
        }
        setOn(autoOpenButton, site->autoOpen());
        setText(remoteHostPortText, site->remoteHostPort() ? std::to_string(site->remoteHostPort()) : "");
        if (auto remote = std::dynamic_pointer_cast<TYRemoteFileSystemRep>(site)) {
            setText(maxConnText, std::to_string(remote->maxConnections()));
            setText(maxPersConnText, std::to_string(remote->maxPersistentConnections()));
            setText(persConnTimeoutText, std::to_string(remote->persistentConnTimeout()));
        }
        selectEncoding(encodingsPopup_, site->characterEncoding());
    }
    // 4.
    if (deletePrefsButton) deletePrefsButton->setEnabled(unopenedConnDict_.has_value());
    needReload_ = 0;
    TYPrefManager::refreshPrefsPanel();
}

void TYConnPrefManager::resetDefaults() {
    setOn(homeOnlyButton, 0);
    setOn(autoOpenButton, platform::UserDefaults::standard().boolean("TYAutoOpen"));
    setText(maxConnText, defaultString("TYMaxConnections"));
    setText(maxPersConnText, defaultString("TYMaxPersistentConnections"));
    setText(persConnTimeoutText, defaultString("TYPersistentConnTimeout"));
    setText(remoteHostPortText, "");
    selectEncoding(encodingsPopup_, defaultRemoteEncoding());
    TYPrefManager::resetDefaults();
}

// ---- saving ---------------------------------------------------------------------------------

void TYConnPrefManager::setPreferences() {
    if (confirmCounts()) applyPreferences();
}

bool TYConnPrefManager::confirmCounts() {
    auto c = controller();
    // 1. and 2. Only a pane with the count fields has counts to check.
    const int n = std::clamp(intValue(text(maxConnText)), 1, 10);
    const int k = std::min(std::clamp(intValue(text(maxPersConnText)), 0, 10), n);
    if (maxPersConnText && k == 0 && c) {
        const int answer = c->runAlertSheetInWindow(
            connPrefsPanel(), platform::localizedString("Alert"), platform::localizedString("Set"),
            platform::localizedString("Cancel"), "", nullptr,
            platform::localizedString(
                "You set Max Persistent Connections to 0. That means, Tessaray will log on every time you touch "
                "the browser and disconnect when the task is finished. This may slow operation down considerably. "
                "Are you sure you want to set this to 0?"),
            {});
        return answer == platform::ui::Alert::DefaultReturn;
    }
    return true;
}

void TYConnPrefManager::applyPreferences() {
    auto c = controller();
    const int n = std::clamp(intValue(text(maxConnText)), 1, 10);
    const int k = std::min(std::clamp(intValue(text(maxPersConnText)), 0, 10), n);
    auto site = currentFsRep();
    if (unopenedConnDict_) {
        // 3. The counts go in as typed; the writer leaves any password out.
        writePrefsToDict(*unopenedConnDict_);
        std::string error;
        if (!dictPath_.empty() && !writeSiteDocument(*unopenedConnDict_, dictPath_, &error) && c)
            c->runAlertSheetInWindow(connPrefsPanel(), platform::localizedString("Alert"), "", "", "", nullptr,
                                     platform::localizedString("Cannot save %@: %@"), {dictPath_, error});
        if (c) c->prefsChangedFor(*unopenedConnDict_);
    } else if (site) {
        // 4. The home-only choice of an open site stays as it is.
        if (monitorButton) site->monitoresDocs(isOn(monitorButton));
        if (autoOpenButton) site->autoOpen(isOn(autoOpenButton));
        if (auto remote = std::dynamic_pointer_cast<TYRemoteFileSystemRep>(site)) {
            if (maxConnText) remote->maxConnections(n);
            if (maxPersConnText) remote->maxPersistentConnections(k);
            if (persConnTimeoutText) remote->persistentConnTimeout(intValue(text(persConnTimeoutText)));
        }
        if (remoteHostPortText)
            site->remoteHostPort(static_cast<std::uint16_t>(intValue(text(remoteHostPortText)) & 0xffff));
        if (encodingsPopup_) {
            site->characterEncoding(static_cast<std::uint32_t>(selectedTag(encodingsPopup_)));
            if (site->characterEncoding() == 0) site->characterEncoding(defaultRemoteEncoding());
        }
        if (c)
            if (auto state = site->stateDict()) c->prefsChangedFor(*state);
    }
    // 5.
    TYPrefManager::setPreferences();
    if (site && !unopenedConnDict_) {
        site->saveState(nullptr);
        if (needReload_) site->updateViewers();
    }
}

void TYConnPrefManager::pathNotFound(const std::string& path) {
    if (auto c = controller())
        c->runAlertSheetInWindow(connPrefsPanel(), platform::localizedString("Alert"), "", "", "", nullptr,
                                 platform::localizedString("Cannot find %@"), {path});
}

void TYConnPrefManager::removePreferences(const Ref<platform::Object>&) {
    auto c = controller();
    if (!dictPath_.empty()) {
        bool stopped = false;
        std::string error;
        const bool removed =
            platform::FileManager::remove(dictPath_, &error, [&](const std::string& reason, const std::string& path) {
                if (c)
                    c->runAlertSheetInWindow(connPrefsPanel(), platform::localizedString("Alert"), "", "", "", nullptr,
                                             platform::localizedString("File operation error:\n%@\nwith file: %@"),
                                             {reason, path});
                stopped = true;
                return false;
            });
        if (!removed && !stopped && c)
            c->runAlertSheetInWindow(connPrefsPanel(), platform::localizedString("Alert"), "", "", "", nullptr,
                                     platform::localizedString("File operation error:\n%@\nwith file: %@"),
                                     {error, dictPath_});
        if (!removed) return;
        if (c) perform(*c, reloadMenusSelector(), nullptr, 1.0, true);
    }
    if (auto panel = connPrefsPanel()) panel->orderOut();
}

// ---- closing ---------------------------------------------------------------------------------

void TYConnPrefManager::cancel(const Ref<platform::Object>&) {
    if (auto panel = connPrefsPanel()) panel->performClose();
}

bool TYConnPrefManager::windowShouldClose(platform::ui::Window&) {
    // A site that is closing is not asked about.
    if (aboutToClose_ || isUpdated() == TYPrefsUnchanged) return true;
    if (auto c = controller()) {
        const int answer = c->runAlertSheetInWindow(
            connPrefsPanel(), platform::localizedString("Alert"), platform::localizedString("Save"),
            platform::localizedString("Cancel"), "", nullptr,
            platform::localizedString("Site Preferences have been edited. Do you want to save these?"), {});
        if (answer == platform::ui::Alert::DefaultReturn) setPreferences();
    }
    return true;
}

void TYConnPrefManager::windowWillClose(platform::ui::Window& window) {
    window.setDocumentEdited(false);
    unopenedConnDict_.reset();
    currentFsRep_.reset();
    dictPath_.clear();
}

// ===== the application controller's side ======================================================

namespace {

constexpr const char* kLocalViewerName = "Local File Viewer";
constexpr int kLocalPrefsTag = 1003;

// The pane class of a protocol name: the local pane for the local disk.
const TYConnPrefPaneClass* paneClassForProtocol(TYAppController& c, const std::string& protocol) {
    if (protocol == kLocalViewerName) return TYConnPrefManager::paneClassNamed("TYLocalConnPrefManager");
    auto cls = c.classObjectForProtocol(protocol);
    auto site = cls ? cls() : nullptr;
    return site ? TYConnPrefManager::paneClassFor(site) : nullptr;
}

}   // namespace

void TYAppController::openLoginConnectionPrefs(const Ref<platform::Object>&) {
    openConnectionPrefs(remoteHostText_ ? remoteHostText_->stringValue() : "",
                        remoteUserText_ ? remoteUserText_->stringValue() : "", currentProtocolName());
}

void TYAppController::openConnectionPrefs(const Ref<platform::Object>& sender) {
    auto item = std::dynamic_pointer_cast<platform::ui::MenuItem>(sender);
    if (!item) return;
    if (item->tag() == kLocalPrefsTag) {
        if (auto local = localSite()) {
            if (auto viewer = local->mainViewer()) viewer->displayWindow(1);
            showConnPrefs(nullptr);
            return;
        }
        openConnectionPrefs(kLocalViewerName, "", kLocalViewerName);
        return;
    }
    // The item's document names the site; its title is for display only.
    const platform::Value& represented = platform::unbox(item->representedObject());
    const std::string path = represented.isString() ? represented.asString() : std::string();
    auto dict = readSiteDocument(path);
    if (!dict) {
        platform::ui::Alert::runPanel(platform::localizedString("Alert"),
                                      platform::format(platform::localizedString("Cannot find %@"), path));
        return;
    }
    openConnectionPrefs(stringFor(*dict, "TYRemoteHostName"), stringFor(*dict, "TYRemoteUsername"),
                        stringFor(*dict, "TYFSRepProtocolName"));
}

void TYAppController::openConnectionPrefs(const std::string& host, const std::string& user,
                                          const std::string& protocol) {
    auto alert = [](const std::string& message, const std::string& argument) {
        platform::ui::Alert::runPanel(platform::localizedString("Alert"),
                                      platform::format(platform::localizedString(message), argument));
    };
    // 1.
    const std::string path = docPathForHost(host, user, protocol);
    if (path.empty()) {
        alert("Cannot save new preference file %@", path);
        return;
    }
    // 2.
    if (auto found = connectionDict_.find(path); found != connectionDict_.end() && found->second) {
        if (auto viewer = found->second->mainViewer()) {
            viewer->displayWindow(1);
            showConnPrefs(nullptr);
            return;
        }
    }
    // 3. A new document goes through the site-document writer: readable by
    // the user only, never with a password.
    if (!readSiteDocument(path)) {
        const TYConnPrefPaneClass* pane = paneClassForProtocol(*this, protocol);
        if (!pane) {
            alert("Cannot find preference manager for %@ protocol", protocol);
            return;
        }
        Dictionary dict = pane->newPrefDict ? pane->newPrefDict() : Dictionary{};
        dict["TYRemoteHostName"] = host;
        dict["TYRemoteUsername"] = user;
        dict["TYMonitoresDocs"] = user == "anonymous" ? "NO" : "YES";
        dict["TYFSRepProtocolName"] = protocol;
        std::string error;
        if (!writeSiteDocument(dict, path, &error) || !platform::FileManager::setPermissions(path, 0600)) {
            alert("Cannot save new preference file %@", path);
            return;
        }
    }
    // 4.
    canChangeSitePrefs();
    if (currentPrefManager_) {
        currentPrefManager_->dictPath("");
        currentPrefManager_->unopenedConnDict(std::nullopt);
        currentPrefManager_->currentFsRep(nullptr);
    }
    resetConnPrefsPanel(nullptr, path);
}

void TYAppController::showConnPrefs(const Ref<platform::Object>& sender) {
    // A site asking for its own preferences shows them through its main
    // viewer; anything else shows the current viewer's site.
    Ref<TYDisplayManager> viewer;
    if (auto site = std::dynamic_pointer_cast<TYFileSystemRep>(sender))
        viewer = std::dynamic_pointer_cast<TYDisplayManager>(site->mainViewer());
    resetConnPrefsPanel(viewer ? viewer : currentDisplayManager(), "");
    if (connPrefsPanel_ && currentPrefManager_) connPrefsPanel_->makeKeyAndOrderFront();
}

int TYAppController::canChangeSitePrefs() {
    auto pane = currentPrefManager_;
    if (!connPrefsPanel_ || !pane || pane->remoteHostName().empty() || pane->aboutToClose()) return 1;
    if (pane->isUpdated() == TYPrefsUnchanged) return 1;
    const int answer = runAlertSheetInWindow(
        connPrefsPanel_, platform::localizedString("Alert"), platform::localizedString("Save Changes"),
        platform::localizedString("Discard Changes"), "", nullptr,
        platform::localizedString("Connection Preferences for %@ - %@ Have Been Edited"),
        {pane->remoteHostName(), pane->remoteUserName()});
    if (answer == platform::ui::Alert::DefaultReturn) pane->setPreferences();
    return 1;
}

void TYAppController::resetConnPrefsPanel(const Ref<TYDisplayManager>& viewer, const std::string& path) {
    // 1.
    canChangeSitePrefs();
    if (!viewer && currentPrefManager_ && currentPrefManager_->unopenedConnDict()) return;
    // 2. The panel's file names this controller as its owner: its outlets
    // come in through awakeFromInterface.
    if (!connPrefsLoaded_) {
        connPrefsLoaded_ = true;
        std::string error;
        if (auto file = platform::ui::InterfaceFile::load("ConnPrefs", self(), &error))
            interfaces_.push_back(file);
        else
            platform::log(0, "TYAppController", "resetConnPrefsPanel:dictPath:", error);
    }
    if (connPrefInfoText_) connPrefInfoText_->setStringValue("");
    // 3.
    Ref<TYFileSystemRep> site;
    std::optional<Dictionary> dict;
    const TYConnPrefPaneClass* paneClass = nullptr;
    if (viewer || path.empty()) {
        site = viewer ? viewer->fileSystemRep() : nullptr;
        paneClass = TYConnPrefManager::paneClassFor(site);
    } else {
        dict = readSiteDocument(path);
        if (!dict) dict = TYConnPrefManager::newPrefDict();
        paneClass = paneClassForProtocol(*this, stringFor(*dict, "TYFSRepProtocolName"));
    }
    // 4.
    Ref<TYConnPrefManager> pane = paneClass && paneClass->connPrefManager ? paneClass->connPrefManager() : nullptr;
    if (!site && currentPrefManager_) currentPrefManager_->currentFsRep(nullptr);
    // 5.
    if (pane != currentPrefManager_ || !pane) {
        Ref<platform::ui::View> shown = currentPrefManager_ ? currentPrefManager_->connPrefView() : nullptr;
        if (!shown) shown = noSelectionBox_;
        if (shown) shown->removeFromSuperview();
        currentPrefManager_ = pane;
        if (!pane) {
            if (connPrefsPanel_) connPrefsPanel_->orderOut();
            return;
        }
        if (auto view = pane->connPrefView(); view && connPrefsPanel_) {
            const auto size = view->frame().size;
            connPrefsPanel_->setContentSize(platform::ui::Size(size.width, size.height + 20.0));
            view->setFrameOrigin(platform::ui::Point(0, 0));
            if (auto content = connPrefsPanel_->contentView()) content->addSubview(view);
        }
    }
    if (!connPrefsPanel_) return;
    // 6.
    auto info = [&](const std::string& format, const std::vector<platform::FormatArg>& arguments) {
        if (connPrefInfoText_)
            connPrefInfoText_->setStringValue(platform::formatList(platform::localizedString(format), arguments));
    };
    std::string protocol;
    if (dict) {
        pane->currentFsRep(nullptr);
        pane->dictPath(path);
        pane->unopenedConnDict(*dict);
        protocol = stringFor(*dict, "TYFSRepProtocolName");
        info("%@ Site Preferences (unopened) for %@ - %@",
             {protocol, stringFor(*dict, "TYRemoteHostName"), stringFor(*dict, "TYRemoteUsername")});
    } else {
        pane->dictPath("");
        pane->unopenedConnDict(std::nullopt);
        pane->currentFsRep(site);
        protocol = site ? site->protocolName() : "";
        if (site && site->isLocal() && protocol.empty()) protocol = kLocalViewerName;
        info("%@ Site Preferences for %@ - %@",
             {protocol, site ? site->remoteHostName() : "", site ? site->remoteUserName() : ""});
    }
    connPrefsPanel_->setTitle(platform::format(platform::localizedString("%@ Site Preferences"), protocol));
    if (dict) connPrefsPanel_->makeKeyAndOrderFront();
    // 7.
    connPrefsPanel_->setDelegate(pane);
    pane->refreshPrefsPanel();
}

}   // namespace tessaray
