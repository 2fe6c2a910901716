// The controller's services: refresh, panels, documents and viewers, site
// document names, the conversion of old site documents, and URLs.
#include "tessaray/app/TYAppController.h"
#include "tessaray/app/TYDocConversion.h"
#include "tessaray/app/TYGlobalPrefManager.h"
#include "tessaray/app/TYMenuEditManager.h"

#include "tessaray/filetypes/TYInspectorController.h"
#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/model/TYFileRep.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "tessaray/model/TYSiteDocument.h"
#include "tessaray/operations/TYDownloadAgent.h"
#include "tessaray/operations/TYLocalConnection.h"
#include "tessaray/operations/TYThreadArgument.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/RunLoop.h"
#include "platform/core/URL.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/ValueObject.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYProcessPanelManager.h"
#include "tessaray/views/TYProcessCell.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <cstdio>
#include <filesystem>

namespace tessaray {

namespace {

platform::Ref<TYFileSystemRep> asSite(const platform::Ref<platform::Object>& object) {
    return std::dynamic_pointer_cast<TYFileSystemRep>(object);
}

platform::Ref<TYDisplayManager> asViewer(const platform::Ref<TYDisplayManagerBase>& viewer) {
    return std::dynamic_pointer_cast<TYDisplayManager>(viewer);
}

bool onMainThread() {
    return mainTYThread == std::thread::id() ? platform::RunLoop::isMainThread()
                                             : std::this_thread::get_id() == mainTYThread;
}

constexpr const char* kRecentFoldersTitle = "Recent Folders";

// The menu's inspector tab items reach the controller by this action.
const bool inspectorTabActionRegistered = [] {
    platform::ui::Actions::add(
        {platform::Selector::method<TYAppController>("showInspectorTab:", &TYAppController::showInspectorTab)});
    return true;
}();

// The tag of a menu item, control or view that sent an action; 0 for none.
int senderTag(const platform::Ref<platform::Object>& sender) {
    if (auto item = std::dynamic_pointer_cast<platform::ui::MenuItem>(sender)) return item->tag();
    if (auto view = std::dynamic_pointer_cast<platform::ui::View>(sender)) return view->tag();
    return 0;
}

}   // namespace

// ---- refresh ---------------------------------------------------------------------

void TYAppController::updateDisplays() {
    if (!onMainThread()) {
        std::fputs("ERROR! Update from subthread!!\n", stdout);
        std::fflush(stdout);
        return;
    }
    const auto documents = docArray();
    for (const auto& document : documents)
        if (auto site = asSite(document)) site->updateDisplays();
    queueInspectorUpdate();
}

void TYAppController::updateWindows() { platform::ui::Application::shared().updateWindows(); }

void TYAppController::resetDisplays() {
    const auto documents = docArray();
    for (const auto& document : documents)
        if (auto site = asSite(document)) site->resetDisplays();
    if (inspectorController_) inspectorController_->resetDisplays();
}

int TYAppController::isLastConnection(const platform::Ref<TYFileSystemRep>& site) {
    return docArray().size() == 1 && docArray().front() == site ? 1 : 0;
}

void TYAppController::queueInspectorUpdate() {
    // Nothing to update until the inspector exists; bursts give one update.
    if (!inspectorController_) return;
    static const platform::Selector update("update",
                                           [](platform::Object* target, const platform::Ref<platform::Object>&) {
                                               if (auto* inspector = dynamic_cast<TYInspectorController*>(target))
                                                   inspector->update();
                                           });
    queueSelector(*inspectorController_, update);
}

// ---- panels ----------------------------------------------------------------------

void TYAppController::getProcessPanel(const platform::Ref<platform::Object>& sender) {
    auto panel = tyGlobals().processPanelManager;
    if (!panel) return;
    if (sender)
        if (auto manager = std::dynamic_pointer_cast<TYProcessPanelManager>(panel)) manager->isHandOpened(1);
    panel->orderFrontPanel();
}

platform::Ref<TYInspectorController> TYAppController::inspectorController() {
    if (inspectorController_) return inspectorController_;
    TYInspectorController::registerClass();
    std::string error;
    auto file = platform::ui::InterfaceFile::load("InspectorPanel", selfAs<TYAppController>(), &error);
    auto inspector = file ? file->outlet<TYInspectorController>("inspectorController") : nullptr;
    if (!inspector) {
        platform::log(0, className(), "inspectorController", file ? "no inspectorController in InspectorPanel" : error);
        return nullptr;
    }
    inspectorController_ = inspector;
    platform::Weak<TYAppController> weak = selfAs<TYAppController>();
    // The item shown is the current viewer's current item.
    inspector->currentItemProvider([weak]() -> platform::Ref<TYFileRep> {
        auto controller = weak.lock();
        auto viewer = controller ? controller->currentDisplayManager() : nullptr;
        return viewer ? viewer->currentFileRep() : nullptr;
    });
    inspector->showGlobalPrefsTab([weak](int tab) {
        if (auto controller = weak.lock())
            if (auto manager = controller->getGlobalPrefsPanel(nullptr)) manager->selectTabViewItem(tab);
    });
    inspector->afterAppChoice([weak] {
        if (auto controller = weak.lock()) controller->resetDisplays();
    });
    inspector->setup();
    return inspectorController_;
}

void TYAppController::getInspectorPanel(const platform::Ref<platform::Object>& sender) {
    auto inspector = inspectorController();
    if (!inspector) return;
    int tab = sender ? senderTag(sender) : 411;
    if (tab == 211) tab = 412;
    inspector->setTabViewWithTag(tab);
    if (auto panel = inspector->inspectorPanel()) panel->orderFront();
    inspector->update();
}

void TYAppController::showInspectorTab(const platform::Ref<platform::Object>& sender) { getInspectorPanel(sender); }

void TYAppController::goToFolder(const platform::Ref<platform::Object>& sender) {
    if (auto viewer = currentDisplayManager()) viewer->goToFolder(sender);
}

// ---- documents and viewers ------------------------------------------------------

std::string TYAppController::docNameForHost(const std::string& host, const std::string& user,
                                            const std::string& protocol) {
    return siteDocumentName(host, user, protocol);
}

std::string TYAppController::docPathForHost(const std::string& host, const std::string& user,
                                            const std::string& protocol) {
    const std::string folder = documentDirectory();
    if (folder.empty()) return "";
    const std::string name = docNameForHost(host, user, protocol);
    if (auto found = docPathsDict_.find(name); found != docPathsDict_.end()) return found->second;
    return folder + "/" + name;
}

void TYAppController::freeDoc(const platform::Ref<ZNDocumentClass>& doc) {
    auto site = std::dynamic_pointer_cast<TYFileSystemRep>(doc);
    if (!site) return;
    const std::string path = docPathForHost(site->remoteHostName(), site->remoteUserName(), site->protocolName());
    if (inspectorController_) inspectorController_->fsRepClosed(site);
    std::erase_if(connectionDict_, [&](const auto& entry) {
        return entry.second == site && (entry.first == path || entry.first.rfind(path + "\n", 0) == 0);
    });
    ZNAppController::freeDoc(doc);
}

platform::Ref<TYFileSystemRep> TYAppController::findDocWithID(const std::string& documentID) {
    for (const auto& document : docArray())
        if (auto site = asSite(document); site && site->TYDocumentID() == documentID) return site;
    return nullptr;
}

std::string TYAppController::currentDisplayID() { return currentDisplayID_; }
void TYAppController::currentDisplayID(const std::string& displayID) { currentDisplayID_ = displayID; }
std::string TYAppController::defaultToolbarID() { return defaultToolbarID_; }

platform::Ref<TYDisplayManager> TYAppController::currentDisplayManager() { return currentViewer_.lock(); }

void TYAppController::setCurrentDoc(const platform::Ref<TYDisplayManager>& manager) {
    platform::Ref<TYDisplayManager> viewer = manager;
    if (viewer) {
        auto site = viewer->fileSystemRep();
        if (!site || !site->mainViewer()) viewer = nullptr;
    }
    if (viewer != currentViewer_.lock() && viewer && goMenu_) {
        // The Go menu holds the current viewer's recent folders, at the top.
        if (auto recent = viewer->recentFoldersMenu()) {
            if (auto old = goMenu_->itemWithTitle(kRecentFoldersTitle); old && old != recent) goMenu_->removeItem(old);
            if (goMenu_->indexOfItem(recent.get()) < 0) goMenu_->insertItem(recent, 0);
        }
    }
    // The site preferences panel, while it shows, follows the viewer.
    if (connPrefsPanel_ && connPrefsPanel_->isVisible()) resetConnPrefsPanel(viewer, "");
    currentDisplayID_ = viewer ? viewer->displayID() : "";
    currentViewer_ = viewer;
    ZNAppController::setCurrentDoc(std::static_pointer_cast<platform::Object>(viewer));
    if (inspectorController_) inspectorController_->update();
    if (menuEditManager_) menuEditManager_->resetConnMenuNames();
}

platform::Ref<TYDisplayManager> TYAppController::viewerWithID(const std::string& displayID) {
    if (displayID.empty()) return nullptr;
    auto current = currentDisplayManager();
    if (current && current->displayID() == displayID) return current;
    if (current)
        if (auto site = current->fileSystemRep())
            if (auto viewer = asViewer(site->viewerWithID(displayID))) return viewer;
    for (const auto& document : docArray())
        if (auto site = asSite(document))
            if (auto viewer = asViewer(site->viewerWithID(displayID))) return viewer;
    return nullptr;
}

platform::Ref<platform::ui::Window> TYAppController::currentViewerWindow() {
    auto viewer = viewerWithID(currentDisplayID_);
    return viewer ? viewer->window() : nullptr;
}

void TYAppController::closeConnection(const platform::Ref<platform::Object>&) {
    auto viewer = currentDisplayManager();
    auto site = viewer ? viewer->fileSystemRep() : nullptr;
    if (!site) return;
    if (!site->isLocal() && viewer->window()) {
        viewer->window()->makeKeyAndOrderFront();
        const int answer = runAlertSheetInWindow(
            viewer->window(), platform::localizedString("Disconnect Site"), platform::localizedString("Disconnect"),
            platform::localizedString("Cancel"), "", nullptr,
            platform::localizedString("Are you sure you want to disconnect from %@?"), {site->remoteHostName()});
        if (answer == 1) site->closeConnection();
        return;
    }
    site->closeConnection();
}

// ---- drag state and menus ---------------------------------------------------------

platform::Ref<platform::Object> TYAppController::globalDragSource() { return globalDragSource_; }
void TYAppController::globalDragSource(const platform::Ref<platform::Object>& rep) { globalDragSource_ = rep; }
platform::Ref<platform::Object> TYAppController::globalDragTarget() { return globalDragTarget_; }
void TYAppController::globalDragTarget(const platform::Ref<platform::Object>& rep) { globalDragTarget_ = rep; }
std::vector<std::string> TYAppController::externalDraggedPaths() { return externalDraggedPaths_; }
void TYAppController::externalDraggedPaths(const std::vector<std::string>& paths) { externalDraggedPaths_ = paths; }

void TYAppController::clearDragPaths() {
    globalDragSource_ = nullptr;
    globalDragTarget_ = nullptr;
    externalDraggedPaths_.clear();
    globalDragStartMask_ = 0;
    globalDragEndMask_ = 0;
    viewerGlobals().tyDragRef = nullptr;
}

// ---- opening sites ------------------------------------------------------------------

void TYAppController::launchNewConnection(const platform::Ref<TYFileSystemRep>& site) {
    auto panel = tyGlobals().processPanelManager;
    if (!site || !panel) return;
    const std::string key = panel->addOp(TYOpCode::InitSite, nullptr, site, nullptr, 1, 1);
    if (key.empty()) return;
    TYThreadArgument::newThreadForOp(TYOpCode::InitSite, site, nullptr, key);
}

// ---- application defaults ------------------------------------------------------------

void TYAppController::saveSuffixInfo() {
    if (defaultsPath_.empty()) return;
    if (!suffixDict.empty()) tyGlobals().appDefaults["TYSuffixMappings"] = platform::Value(suffixDict);
    if (!typeDict.empty()) tyGlobals().appDefaults["TYTypeMappings"] = platform::Value(typeDict);
    std::string error;
    if (!platform::PropertyList::write(platform::Value(tyGlobals().appDefaults), defaultsPath_,
                                       platform::PropertyListFormat::XML, &error))
        platform::logLine(0, "Cannot write " + defaultsPath_ + ": " + error);
}

// ---- conversion of old site documents -----------------------------------------------

void TYAppController::convertTYDFiles() {
    const std::string folder = documentDirectory();
    if (folder.empty()) return;
    const auto outcome = convertSiteDocuments(folder, shortVersion());
    auto names = outcome.failed;
    names.insert(names.end(), outcome.notMoved.begin(), outcome.notMoved.end());
    if (names.empty()) return;
    platform::Array list;
    for (const auto& name : names) list.push_back(name);
    runAlertSheetInWindow(
        nullptr, platform::localizedString("Alert"), "", "", "", nullptr,
        platform::localizedString("Site Preference File Conversion Failed on\n%@\nThese file(s) have been moved to %@"),
        {platform::Value(list).description(), folder + "/" + kConversionFailedFolder});
}

// ---- URLs ---------------------------------------------------------------------------

namespace {

// Why the text is not downloaded, or "" when it may be.
std::string urlRefusal(const std::string& text) {
    if (TYDownloadAgent::acceptsURL(platform::splitURL(text))) return "";
    return platform::format(
        platform::localizedString("Cannot download %@: only http, https and ftp URLs with a host can be downloaded"),
        TYDownloadAgent::displayText(text));
}

const platform::Selector& openURLSelector() {
    static const platform::Selector selector(
        "openURLString:", [](platform::Object* target, const platform::Ref<platform::Object>& argument) {
            auto* controller = dynamic_cast<TYAppController*>(target);
            auto text = std::dynamic_pointer_cast<platform::ValueObject>(argument);
            if (controller && text) controller->openURLString(text->value().stringValue());
        });
    return selector;
}

}   // namespace

bool TYAppController::downloadRunning() {
    auto panel = std::dynamic_pointer_cast<TYProcessPanelManager>(tyGlobals().processPanelManager);
    const std::string directory = platform::standardUserDefaults().string("TYDownloadDirectory");
    if (!panel || directory.empty()) return false;
    // The folder's rep may be made anew between look-ups: compared by path.
    const std::string folder = std::filesystem::path(directory).lexically_normal().string();
    for (const auto& cell : panel->processCells()) {
        if (cell->op() != TYOpCode::Download) continue;
        auto target = std::dynamic_pointer_cast<TYFileRep>(cell->targetRep());
        if (target && std::filesystem::path(target->fullPath()).lexically_normal().string() == folder) return true;
    }
    return false;
}

int TYAppController::openURLString(const std::string& text, std::string* reason) {
    // The text is checked as received: split before any escape is removed,
    // and handed on unchanged.
    if (const std::string refusal = urlRefusal(text); !refusal.empty()) {
        if (reason) *reason = refusal;
        return 6;
    }
    if (!_fileManager) {
        // Before launch: once launch is done, once per text.
        startedAsBackgroundProcess_ = 1;
        queueSelector(*this, openURLSelector(), platform::box(text));
        return 0;
    }
    if (downloadRunning()) {
        // One download into the download folder runs at a time (the panel
        // refuses a second one): this one starts after it.
        perform(*this, openURLSelector(), platform::box(text), 1.0, true);
        return 0;
    }
    auto& defaults = platform::standardUserDefaults();
    TYLocalConnection::downloadURL(text, defaults.boolean("TYURLOpenViewer") ? 1 : 0, startedAsBackgroundProcess_,
                                   TYConnection::downloadPostAction());
    if (defaults.boolean("TYURLShowProgress")) getProcessPanel(nullptr);
    return 0;
}

int TYAppController::openURL(platform::ui::Pasteboard& pasteboard, std::string* error) {
    for (const auto& type : pasteboard.types()) {
        if (type != platform::ui::StringPboardType) continue;
        const auto text = pasteboard.stringForType(type);
        return text ? openURLString(*text, error) : 0;
    }
    return 0;
}

int TYAppController::getURL(const std::string& text, std::string* errorText) {
    if (text.empty()) {
        if (errorText) *errorText = "No URL provided!";
        return 6;
    }
    return openURLString(text, errorText);
}

void TYAppController::download(const platform::Ref<platform::Object>& sender) {
    if (!sender || sender != std::static_pointer_cast<platform::Object>(downloadButton_)) {
        if (auto viewer = currentDisplayManager()) viewer->download(sender);
        return;
    }
    const std::string text = remoteHostText_ ? remoteHostText_->stringValue() : "";
    if (const std::string refusal = urlRefusal(text); !refusal.empty()) {
        runAlertSheetInWindow(loginPanel_, platform::localizedString("Alert"), "", "", "", nullptr, "%@", {refusal});
        return;
    }
    if (loginPanel_) loginPanel_->orderOut();
    auto& defaults = platform::standardUserDefaults();
    if (defaults.boolean("TYURLShowProgress") && tyGlobals().processPanelManager)
        tyGlobals().processPanelManager->orderFrontPanel();
    TYLocalConnection::downloadURL(text, defaults.boolean("TYURLOpenViewer") ? 1 : 0, 0,
                                   TYConnection::downloadPostAction());
}

}   // namespace tessaray
