// The controller's launch: its outlets, the launch sequence with the checks
// of the bundle's files, the local disk site and the empty login panel.
#include "tessaray/app/TYAppController.h"
#include "tessaray/app/TYConnPrefManager.h"
#include "tessaray/app/TYMenuEditManager.h"
#include "tessaray/app/TYApplication.h"

#include "tessaray/foundation/NSUserDefaultsAdditions.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYLocalFileSystemRep.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "tessaray/model/TYSiteDocument.h"
#include "platform/core/Bundle.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/FileManager.h"
#include "platform/core/PropertyList.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Panel.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/workspace/Volumes.h"
#include "tessaray/remote/ftp/TYFTPFileSystemRep.h"
#include "tessaray/remote/shell/TYRexecFileSystemRep.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYLocalDisplayManager.h"

#include <unistd.h>

namespace tessaray {

namespace {

std::string text(const std::string& key) { return platform::localizedString(key); }

// The class side of the local viewers: new viewers are local display
// managers (the kind of the model; an unset-up one serves when none is given).
class TYLocalDisplayManagerClassSide : public platform::Object, public TYDisplayManagerClass {
public:
    // The cast gives null for a viewer of another kind, and that null is what
    // TYDisplayManager::duplicateViewer() then receives.
    platform::Ref<TYDisplayManagerBase> duplicateViewer(const platform::Ref<TYDisplayManagerBase>& viewer) override {
        return TYDisplayManager::duplicateViewer(std::dynamic_pointer_cast<TYDisplayManager>(viewer));
    }
    platform::Ref<TYDisplayManagerBase> getNewViewerRootedAt(const platform::Ref<TYFileRep>& root,
                                                             const platform::Ref<TYFileSystemRep>& site,
                                                             const platform::Ref<TYDisplayManagerBase>& forViewer,
                                                             int mode, int type,
                                                             const platform::Ref<TYFileRep>& loadRep) override {
        auto model = std::dynamic_pointer_cast<TYDisplayManager>(forViewer);
        // A model that is a TYDisplayManager goes through with its mode unchanged. A null model,
        // or one of another kind, falls to the substitute below.
        if (model) return TYDisplayManager::getNewViewerRootedAt(root, site, model, mode, type, loadRep);
        // Only the model's kind is used when it is not copied (mode other than 1).
        auto kind = platform::make<TYLocalDisplayManager>();
        // The fresh substitute has no content worth copying, so mode 1, which would copy the
        // model, is passed on as 2. Any other mode goes through as it came.
        return TYDisplayManager::getNewViewerRootedAt(root, site, kind, mode == 1 ? 2 : mode, type, loadRep);
    }
    platform::Ref<TYDisplayManagerBase> newViewer() override { return TYLocalDisplayManager::newLocalManager(); }
};

}   // namespace

// Registers the selectors that interface controls send to the controller. The login panel, the
// menus and the connection preferences each add their own set in the calls that follow.
TYAppController::TYAppController() {
    using S = platform::Selector;
    platform::ui::Actions::registerOnce<TYAppController>({
        S::method<TYAppController>("localViewer:", &TYAppController::localViewer),
        S(
            "getGlobalPrefsPanel:",
            [](platform::Object* target, const platform::Ref<platform::Object>& sender) {
                // A target of another class is ignored here. The second function of this selector
                // answers whether a target can take the action at all, using the same cast.
                if (auto* controller = dynamic_cast<TYAppController*>(target)) controller->getGlobalPrefsPanel(sender);
            },
            [](const platform::Object* target) { return dynamic_cast<const TYAppController*>(target) != nullptr; }),
    });
    registerLoginPanelActions();
    registerMenuActions();
    TYConnPrefManager::registerControllerActions();
}

TYAppController::~TYAppController() {
    if (colorObserver_) platform::NotificationCenter::defaultCenter().removeObserver(colorObserver_);
}

// Makes the classes available by name, so a site or viewer class can be found from text. A class
// that is to be created by name has to be added here under the exact string used for the look-up.
void TYAppController::registerClass() {
    ZNAppController::registerFrameworkClasses();
    TYDisplayManager::registerClasses();
    auto& registry = platform::ClassRegistry::shared();
    registry.registerClass<TYAppController>("TYAppController");
    // The name of the viewer class leads to its class-side object, not to a viewer. Viewers are
    // then made through that object's methods.
    registry.registerClass<TYLocalDisplayManagerClassSide>("TYLocalDisplayManager");
    TYMenuEditManager::registerClass();
    // The site classes of this system, by the names of the protocol map.
    registry.registerClass<TYFTPFileSystemRep>("TYFTPFileSystemRep");
    registry.registerClass<TYRexecFileSystemRep>("TYRexecFileSystemRep");
}

// Connects the controls of the interface file to the fields of this controller. The strings must
// match the outlet names in that file letter for letter, odd spellings such as "dowloadDirText"
// included.
void TYAppController::awakeFromInterface(platform::ui::InterfaceFile& file) {
    ZNAppController::awakeFromInterface(file);
    // The lambda is generic because the outlets have many different types, from panels to menus
    // and the menu edit manager.
    auto take = [&](auto& field, const char* name) { file.takeOutlet(field, name, this); };
    take(loginPanel_, "loginPanel");
    take(connPrefsPanel_, "connPrefsPanel");
    take(sshProxyPasswordPanel_, "sshProxyPasswordPanel");
    take(appListPanel_, "appListPanel");
    take(remoteHostText_, "remoteHostText");
    take(remoteUserText_, "remoteUserText");
    take(remotePasswordText_, "remotePasswordText");
    take(connPrefInfoText_, "connPrefInfoText");
    take(remoteVisiblePasswordText_, "remoteVisiblePasswordText");
    take(remoteHostPortText_, "remoteHostPortText");
    take(directoryText_, "directoryText");
    take(dowloadDirText_, "dowloadDirText");
    take(sshProxyPasswordText_, "sshProxyPasswordText");
    take(appListEditText_, "appListEditText");
    take(appListText_, "appListText");
    take(skipAutoButton_, "skipAutoButton");
    take(cancelAutoButton_, "cancelAutoButton");
    take(loginButton_, "loginButton");
    take(anonButton_, "anonButton");
    take(usePasvButton_, "usePasvButton");
    take(homeOnlyButton_, "homeOnlyButton");
    take(repeatButton_, "repeatButton");
    take(downloadButton_, "downloadButton");
    take(protocolPopup_, "protocolPopup");
    take(sshModePopup_, "sshModePopup");
    take(editPrefsButton_, "editPrefsButton");
    take(autoLoginBox_, "autoLoginBox");
    take(noSelectionBox_, "noSelectionBox");
    take(goMenu_, "goMenu");
    take(contextMenu_, "contextMenu");
    take(infoPanel_, "infoPanel");
    take(versionText_, "versionText");
    take(menuEditManager_, "menuEditManager");
    // These two calls come last so that the outlets taken above are already in place when they
    // run.
    awakeAppListPanel();
    awakeMenus(file);
}

// --- launch ------------------------------------------------------------------------------

void TYAppController::applicationWillFinishLaunching() {
    // The framework's version is not run. There is no Services provider on
    // this desktop; the dock menu is made for the site submenus.
    appDockMenu_ = platform::make<platform::ui::Menu>("DockMenu");
    appDockMenu_->setAutoenablesItems(false);
}

// Runs the launch in a fixed order: checks that can end the program first, then checks that only
// warn, then sites and windows. A fatal check returns early, so hasLaunched_ is not set and the
// waiting work is not run.
void TYAppController::applicationDidFinishLaunching() {
    auto& defaults = platform::UserDefaults::standard();
    // 1.
    setAppVersion(appVersion());
    ZNAppController::applicationDidFinishLaunching();
    // 2.
    if (auto* app = dynamic_cast<TYApplication*>(&platform::ui::Application::shared()))
        app->observeApplicationTermination();
    // 4.
    if (defaults.integer("TYDefaultSortTag") <= 0)
        writePersistentDefaults("TYDefaultSortTag", platform::Value(std::string("1")));
    // 5. The check box waits outside any window until an alert takes it.
    if (repeatButton_) repeatButton_->removeFromSuperview();
    // 6.
    getInfoPanel(nullptr);
    // The about panel doubles as the progress window during launch. Its real title is kept here
    // and put back by hideInfoPanel.
    std::string aboutTitle;
    if (infoPanel_) {
        aboutTitle = infoPanel_->title();
        infoPanel_->setTitle(text("Initializing..."));
        infoPanel_->display();
    }
    // Each way out of the launch from here on calls this, so the about panel never stays up with a
    // progress title. It captures by reference, so it uses the title read above.
    auto hideInfoPanel = [&] {
        if (!infoPanel_) return;
        infoPanel_->orderOut();
        infoPanel_->setTitle(aboutTitle);
    };
    // 7.
    auto templates = TYFileSystemRep::commandTemplates();
    // The command templates must exist and hold a "DEFAULT" entry. A missing table and a table
    // without that entry are treated alike, and both end the program.
    if (!templates || templates->find("DEFAULT") == templates->end()) {
        platform::ui::Alert::runPanel(
            text("Alert"),
            text("Some files in the Resource directory appear to be corrupted. Please download Tessaray again!"));
        hideInfoPanel();
        launchExits().terminate();
        // The return is needed even after terminate(): should that call come back, the remaining
        // steps must not run without templates.
        return;
    }
    // 8. An open request before launch may have run it already.
    if (!_fileManager && !initGlobals()) {
        // Reached only when _fileManager was null and initGlobals() reported failure. If
        // _fileManager was already set, initGlobals() is not called a second time.
        hideInfoPanel();
        return;   // initGlobals has ended the program
    }
    // 9. and 10.
    if (!_hadGlobalDict) {
        platform::ui::Alert::runPanel(text("Alert"), text("Cannot find GlobalDefaults.xml, exiting..."));
        hideInfoPanel();
        launchExits().terminate();
        return;
    }
    // An empty protocol map is as fatal as a missing one, because site classes are chosen by the
    // names in it.
    if (protocolMappings_.empty()) {
        platform::ui::Alert::runPanel(
            text("Alert"), text("Cannot find ProtocolClassMappings.xml in the application wrapper, exiting..."));
        hideInfoPanel();
        launchExits().terminate();
        return;
    }
    // 11.
    if (const std::string error = cleanTempDirectoryForFSRep(nullptr); !error.empty()) {
        // This is a warning only, and the launch goes on. An empty string from
        // cleanTempDirectoryForFSRep() means success, and any other text is the reason shown to
        // the user.
        platform::ui::Alert::runPanel(
            text("Alert"),
            platform::format(text("%@ already exist and cannot be removed for the following reason:\n%@.\nOpening "
                                  "documents may fail for this reason. Please try to remove it manually"),
                             _localTempDir + "/TYDocuments", error));
    }
    // 12.
    if (!font_) {
        // The message names the font stored under "TYFont", but the stored setting is not changed.
        // Only font_ gets the fallback, so the warning returns at the next launch while the font
        // is still not found.
        platform::ui::Alert::runPanel(
            text("Alert"),
            platform::format(text("Font \"%@\" not found, defaulting to Helvetica 12.0"), defaults.string("TYFont")));
        font_ = platform::ui::Font::named("Helvetica", 12.0);
    }
    // 13.
    resetGlobalSSHClientPaths();
    // 15. and 16.
    if (infoPanel_) {
        // display() draws the new title at once, before loadConnections() is entered.
        infoPanel_->setTitle(text("Loading Sites..."));
        infoPanel_->display();
    }
    // Sites are loaded before step 18, which leaves a login panel that is already visible alone.
    // Calling newDocument() at that point would empty the fields of that panel.
    loadConnections();
    // 17.
    if (defaults.boolean("TYShowLocalBrowser")) (void)getLocalViewer(1);
    // 18.
    if ((!loginPanel_ || !loginPanel_->isVisible()) && defaults.boolean("TYDisplayLoginAtStartup"))
        (void)newDocument(nullptr);
    // 19.
    hideInfoPanel();
    // Set before the waiting work runs, so that work already finds the controller launched.
    hasLaunched_ = 1;
    runWaitingForLaunch();
}

// --- the local disk site ---------------------------------------------------------------

platform::Ref<TYFileSystemRep> TYAppController::getLocalViewer(int flag) {
    // Values for the local site: the stored "Local File Viewer" document when it can be read,
    // otherwise this host's name, the effective user and an empty password. It is called anew each
    // time, so a document saved in the meantime is picked up.
    auto localDict = [&] {
        const std::string folder = documentDirectory();
        if (auto read = readSiteDocument(folder.empty() ? std::string() : folder + "/Local File Viewer")) return *read;
        // The buffer starts as zeros and gethostname() is given one byte less than its size, so
        // the name stays terminated even when it is cut short. On failure the name becomes empty.
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
        return platform::Dictionary{
            {"TYRemoteHostName", platform::Value(std::string(host))},
            {"TYRemoteUsername", platform::Value(platform::FileManager::userName(::geteuid()))},
            {"TYRemotePassword", platform::Value(std::string())},
        };
    };
    // The first call builds the site and sets it up in this thread. Later calls reuse it, until
    // localViewerDidRelease() drops the reference.
    if (!localViewer_) {
        const platform::Dictionary dict = localDict();
        auto doc = newDocumentOfClass(documentClassOf<TYLocalFileSystemRep>());
        auto site = std::dynamic_pointer_cast<TYFileSystemRep>(doc);
        // localViewer_ is still unset here, so after a failed creation the next call tries again
        // from the start.
        if (!site) return nullptr;
        // Stored before the set-up below, so a nested call to getLocalViewer() finds this site
        // instead of making a second one.
        localViewer_ = site;
        // The mount table path is handed over before the values are loaded and InitSite runs.
        if (auto local = std::dynamic_pointer_cast<TYLocalFileSystemRep>(site)) local->mountTablePath(mountTablePath());
        site->loadDictValues(dict);
        std::string key;
        // The key identifies this operation's cell in the process panel and is used below to
        // remove it. Without a process panel the key stays empty and no cell is looked for.
        if (auto panel = tyGlobals().processPanelManager)
            key = panel->addOp(TYOpCode::InitSite, nullptr, site, nullptr, 1, 1);
        platform::Ref<platform::Object> returned;
        (void)site->executeThreadCommand("", TYOpCode::InitSite, nullptr, &returned);
        // The command was executed directly, so its end is reported by hand. Done is passed
        // whatever the command returned.
        site->operationFinished("", nullptr, TYRetCode::Done);
        if (auto panel = tyGlobals().processPanelManager; panel && !key.empty())
            if (auto cell = panel->processCellWithKey(key)) panel->removeProcessCell(cell);
        // The viewers of the stored document are made hidden: asked for,
        // they are shown as those of a site that was there already.
        if (flag != 0 && site->mainViewer()) site->displayWindows();
        return site;
    }
    auto site = localViewer_;
    // With flag 0 the caller only wants the site object, so no window is shown or rebuilt.
    if (flag == 0) return site;
    if (auto viewer = site->mainViewer()) {
        viewer->displayWindow(1);
    } else {
        // The site exists but has no viewer left, so the values are read again and loaded before
        // loadFromDict() uses them to bring viewers back.
        const platform::Dictionary dict = localDict();
        site->loadDictValues(dict);
        (void)site->loadFromDict(dict);
    }
    // Tested again because loadFromDict() may not have produced a viewer.
    if (site->mainViewer()) site->displayWindows();
    return site;
}

void TYAppController::localViewer(const platform::Ref<platform::Object>&) { (void)getLocalViewer(1); }

// Drops the controller's reference, so the next getLocalViewer() makes and initialises a new site.
void TYAppController::localViewerDidRelease() { localViewer_.reset(); }

// Brings up the login panel when the last viewer window is gone, so the user is not left without a
// window. Nothing happens while the program is quitting.
void TYAppController::siteDidClose() {
    if (quitting_) return;
    // The delayed block holds only a weak reference, so waiting in the run loop does not keep the
    // controller alive.
    platform::Weak<TYAppController> weak = selfAs<TYAppController>();
    // A delay of 0 puts the check in a later turn of the run loop, after the caller that is
    // closing the site has returned.
    platform::RunLoop::main().performAfter(0, [weak] {
        auto controller = weak.lock();
        // The conditions are tested now, not when the block was queued: in between, quitting may
        // have begun or another window may have opened.
        if (!controller || controller->quitting_ || controller->hasViewerWindowOrLoginPanel()) return;
        (void)controller->newDocument(nullptr);
    });
}

bool TYAppController::hasViewerWindowOrLoginPanel() {
    // A miniaturized window counts as shown, since the user can still bring it back.
    auto shown = [](const platform::Ref<platform::ui::Window>& window) {
        return window && (window->isVisible() || window->isMiniaturized());
    };
    if (shown(loginPanel_)) return true;
    // A local copy is walked, so a change to the controller's own list does not disturb the loop.
    const auto documents = docArray();
    for (const auto& document : documents) {
        auto site = std::dynamic_pointer_cast<TYFileSystemRep>(document);
        // Documents that are not sites, and sites that have ended, do not count even if they still
        // have windows.
        if (!site || site->hasTerminated()) continue;
        if (auto list = site->displayList())
            for (const auto& viewer : *list)
                if (viewer && shown(viewer->window())) return true;
    }
    return false;
}

// --- the login panel (its behaviour: TYAppControllerLogin.cpp) ------------------------

platform::Ref<platform::ui::Window> TYAppController::loginPanel() { return loginPanel_; }

}   // namespace tessaray
