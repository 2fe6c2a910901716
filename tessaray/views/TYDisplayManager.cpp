/*
 * Runs one viewer window: it loads the window's interface file, builds a view for a style when
 * asked, shows a file or folder in it and keeps the status line up to date. A new viewer goes
 * through init, gets its root and window, and then loads its first rep. Loading runs from
 * loadRepAnswer through loadRepResetHistory into the current view, which answers the rep it really
 * shows. The methods share currentFileRep_, currentViewer_ and the hasTerminated_ flag, which
 * turns loads and refreshes into no-ops. Refreshing compares the version of the current rep with
 * the one last drawn, and a large folder's status line is gathered over several run loop passes.
 */
#include "tessaray/views/TYDisplayManager.h"

#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/framework/ZNUtil.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYFolderSummary.h"
#include "tessaray/model/TYLocalFileRep.h"
#include "tessaray/model/TYMultipleRep.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/ValueObject.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"
#include "tessaray/views/TYDocumentWindow.h"
#include "tessaray/views/TYFSScrollView.h"
#include "tessaray/views/TYFSView.h"
#include "tessaray/views/TYHistoryNode.h"
#include "tessaray/views/TYBrowserView.h"
#include "tessaray/views/TYPlainFSView.h"
#include "tessaray/views/TYIconView.h"
#include "tessaray/views/TYListColumns.h"
#include "tessaray/views/TYListView.h"
#include "platform/ui/ScrollView.h"
#include "tessaray/views/TYShelfMatrix.h"
#include "tessaray/views/TYSplitView.h"
#include "tessaray/views/TYViewerAppController.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>

namespace tessaray {

namespace ui = platform::ui;
using platform::Ref;

namespace {

constexpr const char* kClass = "TYDisplayManager";
// From this many children on, a folder's status line is gathered in steps,
// from the next pass on.
constexpr std::size_t kStatusLineLaterFrom = 10000;
// How many of a large folder's children its status line walks in one pass.
constexpr std::size_t kStatusLineStep = 10000;

// The map is a function-local static, built on the first call, so a factory can be registered at
// any point of start-up without depending on the order in which other statics are set up.
std::map<int, TYDisplayManager::ViewFactory>& viewFactories() {
    static std::map<int, TYDisplayManager::ViewFactory> factories;
    return factories;
}

// A process-unique identifier of a viewer.
std::string globallyUniqueString() {
    // The counter alone keeps two ids of one process apart, even when both are made within the
    // same clock tick: the first id ends in "-0", the second in "-1". The seed is drawn once per
    // process and the time is read on each call; they tell ids of different runs apart.
    static std::atomic<unsigned> counter{0};
    static const unsigned long long seed = std::random_device{}();
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    return platform::format("%llx-%llx-%u", seed, static_cast<unsigned long long>(now), counter.fetch_add(1));
}

// The class side: sites reach it by the class name.
class TYDisplayManagerClassSide : public platform::Object, public TYDisplayManagerClass {
public:
    // A viewer that is null or of another class becomes null in the cast, and duplicateViewer
    // answers null for it.
    Ref<TYDisplayManagerBase> duplicateViewer(const Ref<TYDisplayManagerBase>& viewer) override {
        return TYDisplayManager::duplicateViewer(std::dynamic_pointer_cast<TYDisplayManager>(viewer));
    }
    Ref<TYDisplayManagerBase> getNewViewerRootedAt(const Ref<TYFileRep>& root, const Ref<TYFileSystemRep>& site,
                                                   const Ref<TYDisplayManagerBase>& forViewer, int mode, int type,
                                                   const Ref<TYFileRep>& loadRep) override {
        // Here a null or foreign forViewer is no failure: the new viewer is then made without a
        // model and takes its layout from the user defaults.
        return TYDisplayManager::getNewViewerRootedAt(
            root, site, std::dynamic_pointer_cast<TYDisplayManager>(forViewer), mode, type, loadRep);
    }
    Ref<TYDisplayManagerBase> newViewer() override { return TYDisplayManager::newManager(); }
};

void requestAppUpdateDisplays() { queueUpdateDisplays(); }

}   // namespace

// --- classes and factories -------------------------------------------------------

void TYDisplayManager::setViewFactory(int style, ViewFactory factory) { viewFactories()[style] = std::move(factory); }

// Affects only views still to be built. A viewer that already has a view for a style keeps it,
// because ensureView looks in its own views_ first.
void TYDisplayManager::resetViewFactories() { viewFactories().clear(); }

void TYDisplayManager::registerClasses() {
    // Every call registers again, so a name another class took meanwhile is ours again.
    auto& r = platform::ClassRegistry::shared();
    r.registerClass<TYDisplayManagerClassSide>("TYDisplayManager");
    r.registerClass<TYDocumentWindow>("TYDocumentWindow");
    r.registerClass<TYOutlineView>("TYOutlineView");
}

// Construction is in two steps because init can fail. Callers must expect null; the reason is
// logged here, and the half-made manager is destroyed on return, so the destructor has to cope
// with outlets that were never set.
Ref<TYDisplayManager> TYDisplayManager::newManager() {
    auto manager = platform::make<TYDisplayManager>();
    std::string error;
    if (!manager->init(&error)) {
        platform::log(0, kClass, "init", error);
        return nullptr;
    }
    return manager;
}

TYDisplayManager::TYDisplayManager() {
    using S = platform::Selector;
    ui::Actions::registerOnce<TYDisplayManager>({
        S::method<TYDisplayManager>("goBack:", &TYDisplayManager::goBack),
        S::method<TYDisplayManager>("goForward:", &TYDisplayManager::goForward),
        S::method<TYDisplayManager>("goUp:", &TYDisplayManager::goUp),
        S::method<TYDisplayManager>("goToFolder:", &TYDisplayManager::goToFolder),
        S::method<TYDisplayManager>("selectPath:", &TYDisplayManager::selectPath),
        S::method<TYDisplayManager>("setViewerType:", &TYDisplayManager::setViewerType),
        S::method<TYDisplayManager>("showStatusbar:", &TYDisplayManager::showStatusbar),
        S::method<TYDisplayManager>("getProcessPanel:", &TYDisplayManager::getProcessPanel),
        S::method<TYDisplayManager>("updateCurrentDirectory:", &TYDisplayManager::updateCurrentDirectory),
        S::method<TYDisplayManager>("open:", &TYDisplayManager::open),
        S::method<TYDisplayManager>("moveToTrash:", &TYDisplayManager::moveToTrash),
        S::method<TYDisplayManager>("destroy:", &TYDisplayManager::destroy),
        S::method<TYDisplayManager>("download:", &TYDisplayManager::download),
        S::method<TYDisplayManager>("copy:", &TYDisplayManager::copy),
        S::method<TYDisplayManager>("filterDirectory:", &TYDisplayManager::filterDirectory),
        S::method<TYDisplayManager>("sortDirectory:", &TYDisplayManager::sortDirectory),
        S::method<TYDisplayManager>("ftpTransferType:", &TYDisplayManager::ftpTransferType),
        S::method<TYDisplayManager>("customizeToolbar:", &TYDisplayManager::customizeToolbar),
        S::method<TYDisplayManager>("showToolbar:", &TYDisplayManager::showToolbar),
        S::method<TYDisplayManager>("getInspectorPanel:", &TYDisplayManager::getInspectorPanel),
    });
}

Ref<TYDisplayManager> TYDisplayManager::makeSameKind() const { return newManager(); }

// Loads the interface file with this object as owner. window_ is not set here but by
// awakeFromInterface, so the last line turns a file that names no window into a failure.
bool TYDisplayManager::init(std::string* error) {
    // The static runs the registration once per process, at the first viewer, and before the load
    // so that the class names are known when the file is read.
    static const bool registered = (registerClasses(), true);
    (void)registered;
    interfaceFile_ = ui::InterfaceFile::load(nibName(), self(), error);
    if (!interfaceFile_) return false;
    displayID_ = globallyUniqueString();
    const int sortTag = static_cast<int>(platform::UserDefaults::standard().integer("TYDefaultSortTag"));
    // The stored tag may be anything the defaults hold. A value outside the range from
    // TYSortByName to TYSortByGroup falls back to sorting by name.
    currentSortTag_ = sortTag >= TYSortByName && sortTag <= TYSortByGroup ? sortTag : TYSortByName;
    return window_ != nullptr;
}

// Also run for every other file loaded with the viewer as owner (the
// go-to-folder sheet): only the outlets a file names are taken, so the
// viewer keeps its window and controls.
void TYDisplayManager::awakeFromInterface(ui::InterfaceFile& file) {
    auto take = [&](auto& field, const char* name) { file.takeOutlet(field, name, this); };
    take(window_, "window");
    take(statusBarView_, "statusBarView");
    take(currentFolderText_, "currentFolderText");
    take(infoText_, "infoText");
    take(availSpaceText_, "availSpaceText");
    take(progressBar_, "progressBar");
    take(chasingArrowView_, "chasingArrowView");
    take(backButton_, "backButton");
    take(forwardButton_, "forwardButton");
    take(upButton_, "upButton");
    take(navigateView_, "navigateView");
    take(tablView_, "tablView");
    awakeToolbarOutlets(file);
    // Reached again for each later file, where the hasLoaded_ test in awakeFromNib ends it at
    // once.
    awakeFromNib();
}

// One-time setup of the outlets. The hasLoaded_ guard matters because awakeFromInterface also runs
// for the go-to-folder sheet: a second pass would replace the recent folders menu with an empty
// one and blank the folder text.
void TYDisplayManager::awakeFromNib() {
    if (hasLoaded_) return;
    hasLoaded_ = 1;
    recentFoldersMenu_ = platform::make<ui::MenuItem>("Recent Folders");
    recentFoldersMenu_->setSubmenu(platform::make<ui::Menu>("Recent Folders"));
    if (chasingArrowView_) {
        chasingArrowView_->setTarget(self());
        chasingArrowView_->setAction(
            platform::Selector::method<TYDisplayManager>("getProcessPanel:", &TYDisplayManager::getProcessPanel));
    }
    removeProgressBar();
    if (currentFolderText_) currentFolderText_->setStringValue("");
    if (tablView_) {
        // The table's scroll view leaves the window here but stays alive through tablView_ until
        // ensureView takes its table for the list style.
        tablView_->removeFromSuperview();
        if (auto table = std::dynamic_pointer_cast<ui::TableView>(tablView_->documentView())) {
            table->sizeLastColumnToFit();
            auto controller = viewerAppController();
            for (const auto& column : table->tableColumns()) {
                // A column whose identifier the list columns don't know keeps the font of the
                // interface file and is only logged. A known one gets the controller's font if its
                // info asks for the viewer font.
                if (const TYListColumnInfo* info = listColumnWithIdentifier(column->identifier())) {
                    if (info->viewerFont && controller) column->dataCell()->setFont(controller->font());
                } else {
                    platform::log(0, kClass, "awakeFromNib",
                                  "Undefined outline view columns: don't know if the font should be set up properly!");
                }
            }
        }
    }
    if (auto w = std::dynamic_pointer_cast<TYDocumentWindow>(window_)) w->awakeFromNib();
}

// Takes the viewer apart from the inside out: history and current rep first, then the shelf and
// the current view are unloaded while the window still exists, and the window goes nearly last.
// Each member is tested, since a manager whose init failed also ends here.
TYDisplayManager::~TYDisplayManager() {
    platform::log(4, kClass, "dealloc", "viewer released");
    rootHistoryNode_.reset();
    if (progressBar_) progressBar_->removeFromSuperview();
    currentFileRep_.reset();
    if (shelfMatrix_) {
        shelfMatrix_->unload();
        shelfMatrix_->aboutToClose();
    }
    if (currentViewer_) currentViewer_->unload();
    if (splitView_) splitView_->removeFromSuperview();
    if (boundingScroll_) boundingScroll_->setDocumentView(nullptr);
    if (shelfMatrix_) shelfMatrix_->removeFromSuperview();
    // The go-to-folder sheet, when still up, leaves the window before it goes.
    if (goToFolderPanel_ && window_ && window_->attachedSheet() == goToFolderPanel_)
        window_->endSheet(*goToFolderPanel_);
    if (window_) {
        // Cleared before the window is ordered out, so that the window has no delegate to call
        // back while this object is being destroyed.
        window_->setDelegate(nullptr);
        window_->orderOut();
    }
    if (goToFolderPanel_) goToFolderPanel_->orderOut();
}

// --- creation ------------------------------------------------------------------------

Ref<TYDisplayManager> TYDisplayManager::getNewViewerRootedAt(const RepRef& root, const SiteRef& site,
                                                             const Ref<TYDisplayManager>& model, int mode, int type,
                                                             const RepRef& rep) {
    // Zero means that no height came from a model; setupWindow is then given 350. These locals are
    // the defaults, which mode 1 overwrites with the model's values.
    double height = 0;
    int shelfRows = 1;
    int needsStatusbar = 1;
    int visible = static_cast<int>(platform::UserDefaults::standard().integer("TYNumVisibleCols"));
    if (!site || !rep) return nullptr;
    // Without a given root, a home-only site is rooted at the rep itself and another site at its
    // root rep. On a home-only site a plain file as rep therefore fails the directory test below
    // and no viewer is made.
    RepRef top = root ? root : (site->homeOnly() ? rep : site->rootRep());
    if (!top || !top->isDirectory()) {
        platform::log(0, kClass, "getNewViewerRootedAt:fsRep:forViewer:mode:type:loadRep:",
                      platform::format("%@ not a directory!", top ? top->fullPath() : std::string("(null)")));
        return nullptr;
    }
    auto manager = model ? model->makeSameKind() : newManager();
    if (!manager) return nullptr;
    // Taken after the null checks, so a viewer that could not be made uses up no number.
    manager->tag_ = viewerGlobals().viewerCounter++;
    // Mode 1 copies the look of the model: visible columns, content height, shelf rows and status
    // bar here, shelf cells and toolbar further down. With another mode the model only decides the
    // kind of manager.
    if (mode == 1 && model) {
        visible = model->numVisibleCols_;
        if (model->window_) height = model->window_->contentView()->frame().size.height;
        if (model->shelfMatrix_) shelfRows = model->shelfMatrix_->shelfRows();
        needsStatusbar = model->isStatusBarVisible();
    }
    // Must come before loadRepAnswer, which on a home-only site sends reps outside this root back
    // to it.
    manager->viewerRoot(top);
    const int width =
        std::max(100, static_cast<int>(platform::UserDefaults::standard().integer("TYBrowserColumnWidth")));
    manager->setupWindow(height > 0 ? height : 350.0, 4.0, 4.0, type, width, shelfRows, visible, needsStatusbar, site);
    manager->setupInspector();
    // The rep is loaded while the window is still hidden. updateDisplays does nothing for a window
    // that isn't visible, so the status line waits for a refresh after displayWindow.
    manager->loadRepAnswer(rep);
    if (mode == 1 && model && model->shelfMatrix_) {
        manager->shelfMatrix_->copyCellsFrom(model->shelfMatrix_);
        manager->shelfMatrix_->setNeedsDisplay();
    }
    if (mode == 1 && model && model->window_)
        if (auto modelBar = model->window_->toolbar()) {
            const auto configuration = modelBar->configurationDictionary();
            if (configuration.size() >= 2) {
                // The toolbar has to be set up before the next line asks the window for it;
                // otherwise there would be nothing to put the model's configuration on.
                manager->setupToolbar();
                if (auto bar = manager->window_ ? manager->window_->toolbar() : nullptr) {
                    bar->setConfigurationFromDictionary(configuration);
                    bar->setVisible(modelBar->isVisible());
                    // Passing through icon-only makes the next call a real change of mode whenever
                    // the model uses another mode, whatever the configuration has just set.
                    bar->setDisplayMode(platform::ui::ToolbarDisplayModeIconOnly);
                    bar->setDisplayMode(modelBar->displayMode());
                }
            }
        }
    manager->displayWindow(1);
    // The site learns of the viewer last, when it has its root, rep and window.
    site->addViewer(manager);
    return manager;
}

// Opens a second viewer with the same root, type and look through mode 1. A model with nothing
// current shows its root. Answers null for a model that has no root yet.
Ref<TYDisplayManager> TYDisplayManager::duplicateViewer(const Ref<TYDisplayManager>& model) {
    if (!model || !model->viewerRoot_) return nullptr;
    auto manager = getNewViewerRootedAt(model->viewerRoot_, model->fileSystemRep(), model, 1, model->viewerType_,
                                        model->currentFileRep_ ? model->currentFileRep_ : model->viewerRoot_);
    if (manager) manager->setupInspector();
    return manager;
}

void TYDisplayManager::fileSystemRep(const SiteRef& site) { fileSystemRep_ = site; }

// --- showing a rep -------------------------------------------------------------------

TYDisplayManager::RepRef TYDisplayManager::loadRepAnswer(const RepRef& requested) {
    // A terminated viewer loads nothing and answers null, and so does a null request, so callers
    // may pass a current rep that isn't set.
    if (hasTerminated_ || !requested) return nullptr;
    RepRef rep = requested;
    // On a home-only site the viewer can't leave its root. With the root at /home/x, a request for
    // /home/x/docs passes, while /etc is replaced by /home/x.
    auto site = fileSystemRep();
    if (site && site->homeOnly() && viewerRoot_ && rep != viewerRoot_ && !viewerRoot_->isAncestorOf(rep))
        rep = viewerRoot_;
    currentFileRep(rep);
    loadRepResetHistory(rep, 1);
    // When the view showed something else, this is still the rep asked for: loadRepResetHistory
    // only queues the load of the replacement, which becomes current later.
    return currentFileRep_;
}

// Loads with the sort reset and the view told to load cleanly. The request is made before the load
// and stays set until loadRepResetHistory completes one, so it also covers a replacement that had
// to be queued.
void TYDisplayManager::cleanLoadRep(const RepRef& rep) {
    if (hasTerminated_) return;
    if (currentViewer_) currentViewer_->wantsCleanLoad(TYLoadClean);
    resetCurrentSort();
    loadRepAnswer(rep);
}

void TYDisplayManager::loadRepResetHistory(const RepRef& rep, int) {
    if (hasTerminated_ || !rep) return;
    auto site = fileSystemRep();
    // Starts loading the folder to be shown unless that is under way or has ended. LoadedWithError
    // counts as ended, so a folder that failed isn't asked for again each time something in it is
    // selected.
    if (auto folder = rep->directoryAncestor()) {
        const auto status = folder->repStatus();
        if (!folder->isLoading() && status != TYRepStatus::Valid && status != TYRepStatus::LoadedWithError)
            TYLocalDirRep::loadForViewer(folder);
    }
    // Room for the path and two columns more, but at least the visible number. With 4 visible
    // columns, a path of 5 elements asks for 7 and a path of 1 for 4.
    makeColumns(std::max(rep->pathElementCount() + 2, numVisibleCols_));
    RepRef answer = currentViewer_ ? currentViewer_->loadRep(rep) : nullptr;
    // Without an answer, which includes having no current view, the home folder or the site's root
    // stands in. Without a site the answer stays null and the load ends here.
    if (!answer) {
        platform::log(0, kClass, "loadRep:resetHistory:", "LOAD ERROR, no newRep!\n");
        if (site) answer = site->homeOnly() ? site->homeDirectoryRep() : site->rootRep();
    }
    // The view settled on another rep. Its load is queued instead of called from here, so loads
    // don't nest, and the history is left alone because the rep asked for was never shown.
    if (answer != rep) {
        if (answer)
            queueSelector(
                *this, platform::Selector::method<TYDisplayManager, TYFileRep>("loadRep:", &TYDisplayManager::loadRep),
                answer);
        return;
    }
    // Has no effect when loadRepAnswer came first, as the rep is then already current.
    currentFileRep(answer);
    if (shelfMatrix_) shelfMatrix_->setNeedsDisplay();
    resetHistory(rep);
    // Ends a clean load asked for by cleanLoadRep, so that the next load is a normal one again.
    if (currentViewer_) currentViewer_->wantsCleanLoad(TYLoadNormal);
    updateToolbar();
}

void TYDisplayManager::currentFileRep(const RepRef& rep) {
    // Returning early for the same rep keeps currentVersion_, so selecting it again doesn't redraw
    // an unchanged status line.
    if (rep == currentFileRep_) return;
    currentFileRep_ = rep;
    requestAppUpdateDisplays();
    // Zero marks the new rep as not yet drawn: the update queued above then finds its version
    // higher and redraws the status line.
    currentVersion_ = 0;
}

void TYDisplayManager::updateViewer() {
    if (hasTerminated_) return;
    loadRepAnswer(currentFileRep_);
}

void TYDisplayManager::open(const Ref<platform::Object>&) {
    auto rep = currentFileRep_;
    if (!rep || hasTerminated_) return;
    if (rep->isOpenable()) {
        rep->openDocumentInApp("");
        return;
    }
    // A folder the view already shows is left as it is. Loading it again through cleanLoadRep
    // would reset its sort order.
    auto shown = currentViewer_ ? currentViewer_->directoryRep() : nullptr;
    if (rep != shown) cleanLoadRep(rep);
}

void TYDisplayManager::openAsDirectory(const Ref<platform::Object>&) { openRepAsDirectory(nullptr); }

void TYDisplayManager::openRepAsDirectory(const RepRef& given) {
    auto rep = given ? given : currentFileRep_;
    // Only an unopened package qualifies, so a second call for the same rep does nothing: its kind
    // is OpenedAsFolder by then.
    if (!rep || rep->filePackage() != TYFilePackageKind::Package) return;
    // The old status is dropped before the load, because loadRepResetHistory doesn't load a folder
    // whose status is still Valid.
    rep->invalidateStatus();
    rep->filePackage(TYFilePackageKind::OpenedAsFolder);
    loadRepAnswer(rep);
    setLastColumn(currentCol_);
}

void TYDisplayManager::updateCurrentDirectory(const Ref<platform::Object>&) {
    if (hasTerminated_) return;
    // Makes the window itself the first responder, which takes the focus from a name being edited
    // before its folder is read again.
    if (window_) window_->makeFirstResponder(window_.get());
    auto folder = currentViewer_ ? currentViewer_->directoryRep() : nullptr;
    // With no folder from the view, the folder of the current rep is reloaded instead.
    if (!folder && currentFileRep_) folder = currentFileRep_->directoryAncestor();
    if (folder) {
        folder->resetFilePackages();
        folder->reloadSelf();
    }
    if (auto controller = tyGlobals().appDelegate) controller->updateDisplays();
}

// True for the current rep and for the folders above it. With /a/b/c current, /a/b is used and
// /a/b/d is not.
bool TYDisplayManager::usesRep(const RepRef& rep) const {
    if (!rep || !currentFileRep_) return false;
    return rep == currentFileRep_ || rep->isAncestorOf(currentFileRep_);
}

// Moves the viewer up only if it shows the rep or something below it. A rep without a parent
// leaves the viewer where it is.
void TYDisplayManager::selectParentOf(const RepRef& rep) {
    if (hasTerminated_ || !usesRep(rep)) return;
    if (auto parent = rep->parent()) loadRepAnswer(parent);
}

// Splits the path at the site's separator and keeps the root as a component of its own: "/a/b"
// becomes "/", "a", "b". A null rep or an empty path gives an empty list.
std::vector<std::string> TYDisplayManager::pathComponentsOfRep(const RepRef& rep) const {
    std::vector<std::string> parts;
    if (!rep) return parts;
    const std::string path = rep->fullPath();
    if (path.empty()) return parts;
    auto site = fileSystemRep();
    const std::string separator = site ? site->separatorString() : "/";
    // Handled apart because the loop would find an empty part on each side of the separator and
    // give two components for the root.
    if (path == separator) return {separator};
    std::size_t start = 0;
    while (true) {
        auto at = path.find(separator, start);
        parts.push_back(path.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + separator.size();
    }
    // An absolute path starts with an empty part, which is turned into the separator to stand for
    // the root. A path that doesn't start with one keeps its first name.
    if (!parts.empty() && parts.front().empty()) parts.front() = separator;
    if (parts.empty()) platform::log(0, kClass, "pathComponentsOfRep:", platform::format("Bad Path:%@", path));
    return parts;
}

void TYDisplayManager::setNeedsDisplay(int) {
    if (window_) window_->contentView()->setNeedsDisplay();
}

bool TYDisplayManager::hasMultipleSelection() const { return currentFileRep_ && currentFileRep_->isMultiple(); }

// Shelf reps come first, then those of the current view that aren't in the list yet, so a folder
// that is both on the shelf and in the view is listed once.
std::vector<TYDisplayManager::RepRef> TYDisplayManager::displayedReps() const {
    std::vector<RepRef> reps;
    if (shelfMatrix_) reps = shelfMatrix_->displayedReps();
    if (currentViewer_)
        for (auto& rep : currentViewer_->displayedReps())
            if (std::find(reps.begin(), reps.end(), rep) == reps.end()) reps.push_back(rep);
    return reps;
}

Ref<TYFSView> TYDisplayManager::viewOfStyle(int style) const {
    // Looks up without operator[], which would insert a null view and make ensureView believe that
    // the style is already built.
    auto it = views_.find(style);
    return it == views_.end() ? nullptr : it->second;
}

// Builds the view of a style once and keeps it, so going back to a style finds the same view. A
// registered factory goes first; if it answers null, the built-in view is used. A later call with
// another rect doesn't resize a view that exists.
void TYDisplayManager::ensureView(int style, const ui::Rect& rect) {
    if (views_.count(style)) return;
    Ref<TYFSView> view;
    auto& factories = viewFactories();
    if (auto it = factories.find(style); it != factories.end() && it->second) view = it->second(style, rect);
    if (!view && style == TYViewerStyleColumns) view = platform::make<TYBrowserView>(rect);
    if (!view && style == TYViewerStyleList) {
        // The list takes the outline view of the interface file's scroll view.
        auto list = platform::make<TYListView>(
            ui::Rect(rect.origin.x, rect.origin.y - 3, rect.size.width + 2, rect.size.height - 3));
        auto table = tablView_ ? std::dynamic_pointer_cast<TYOutlineView>(tablView_->documentView()) : nullptr;
        if (!table) table = platform::make<TYOutlineView>(rect);
        // The table leaves its old scroll view before the list takes it, so that it never has two
        // owners on screen. The local reference keeps it alive in between.
        if (tablView_) tablView_->setDocumentView(nullptr);
        table->setBackgroundColor(viewerGlobals().bckgdColor);
        list->tableView(table);
        list->fileSystemRep(fileSystemRep());
        list->displayManager(me());
        // Runs last, once the list has its table, site and manager.
        list->setup();
        tablView_.reset();
        view = list;
    }
    if (!view && style == TYViewerStyleIcons) view = platform::make<TYIconView>(rect);
    // An unknown style gets the plain view, so each entry in views_ holds a view and users of the
    // map need no null test.
    if (!view) view = platform::make<TYPlainFSView>(rect);
    views_[style] = view;
}

// --- refresh ---------------------------------------------------------------------------

void TYDisplayManager::updateDisplays() {
    // A hidden viewer skips the refresh and leaves currentVersion_ as it was, so a change made
    // meanwhile is still noticed at the first update after it becomes visible.
    if (hasTerminated_ || !window_ || !window_->isVisible()) return;
    auto site = fileSystemRep();
    // When the current rep has been deleted, the viewer moves to the nearest ancestor that still
    // exists, or else to the site's home folder. It returns then, since making another rep current
    // queues a new update.
    if (currentFileRep_ && currentFileRep_->isDeleted()) {
        RepRef to = currentFileRep_->undeletedAncestor();
        if (!to && site) to = site->homeDirectoryRep();
        if (to) loadRepAnswer(to);
        return;
    }
    if (currentViewer_) currentViewer_->updateDisplays();
    if (shelfMatrix_) shelfMatrix_->updateDisplays();
    if (auto rep = currentFileRep_) {
        const auto version = rep->currentVersion();
        // Redraws only after a change. A newly selected rep at version 3 meets a stored 0 and is
        // drawn; on the next pass 3 meets 3 and nothing happens.
        if (isStatusBarVisible() && currentVersion_ < version) {
            // A folder with 9999 children is drawn in this pass, one with 10000 is gathered in
            // steps.
            if (rep->childCount() < kStatusLineLaterFrom)
                redrawStatusLine(rep);
            else
                gatherStatusLine(rep);
        }
        // Recorded at once, even if the line is still being gathered, so later updates don't start
        // the walk afresh. The summary carries its own version to notice changes during the walk.
        currentVersion_ = version;
    } else if (infoText_) {
        infoText_->setStringValue("");
    }
    updateFilterWarning();
    displayAvailSpace();
    // Despite its name the member holds a number of process cells, not just yes or no.
    if (site && tyGlobals().processPanelManager)
        hasActiveProcesses_ = tyGlobals().processPanelManager->numberOfProcessCellsForFsRep(site);
    updateProgressItems();
}

void TYDisplayManager::gatherStatusLine(const RepRef& rep) {
    // A large folder's line (its size and its extensions for the filter, a
    // walk over every child) is gathered from the next pass of the run loop
    // on, a step per pass, so that it neither adds to the viewer's own work
    // on the folder in this pass nor takes one long pass of its own.
    int parts = 0;
    // The size is summed only for a single folder whose size isn't known yet, which a negative
    // fSize marks.
    if (!rep->isMultiple() && rep->fSize() < 0 && rep->isDirectory()) parts |= TYFolderSummary::SizePart;
    // Extensions are needed when the rep is itself the folder, being its own directory ancestor,
    // and isn't the one whose path was loaded last.
    if (rep->directoryAncestor() == rep && rep->fullPath() != lastLoadedDirPath_)
        parts |= TYFolderSummary::ExtensionsPart;
    // Replaces a summary still in progress; a step already queued will then work on the new one.
    statusSummary_ = std::make_shared<TYFolderSummary>(rep, parts);
    // The step holds the viewer weakly and does nothing if the viewer is gone when its turn comes.
    platform::Weak<TYDisplayManager> weak = me();
    platform::RunLoop::main().performCoalesced(0, self(), platform::Selector::function("redrawStatusLine:", [weak] {
                                                   if (auto manager = weak.lock()) manager->gatherStatusLineStep();
                                               }));
}

// Does one step of the walk, then either queues the next or draws the line. With no summary left,
// as after unload, a step still queued ends here.
void TYDisplayManager::gatherStatusLineStep() {
    const auto summary = statusSummary_;
    if (!summary) return;
    if (hasTerminated_ || !window_) {
        statusSummary_.reset();
        return;
    }
    const auto current = currentFileRep_;
    // The sums hold only for the folder and version the walk began with, so a changed selection or
    // folder discards them instead of showing a mixture of old and new.
    if (!current || current != summary->folder() || current->currentVersion() != summary->folderVersion()) {
        // Another rep or a change of the folder: its own update gathers again.
        statusSummary_.reset();
        return;
    }
    // False means that children are left. At 10000 per step, a folder of 25000 is spread over
    // three passes, and other events get their turn in between.
    if (!summary->step(kStatusLineStep)) {
        platform::Weak<TYDisplayManager> weak = me();
        platform::RunLoop::main().performCoalesced(0, self(), platform::Selector::function("redrawStatusLine:", [weak] {
                                                       if (auto manager = weak.lock()) manager->gatherStatusLineStep();
                                                   }));
        return;
    }
    if (isStatusBarVisible()) redrawStatusLine(current);
    // Released only after the drawing, because redrawStatusLine reads the size from it through
    // gatheredSummary.
    statusSummary_.reset();
}

// Hands out the sums only when the walk is finished and belongs to this very folder at its present
// version. Null in the other cases makes the caller fall back to the plain data string.
const TYFolderSummary* TYDisplayManager::gatheredSummary(const TYFileRep& folder) const {
    const auto* summary = statusSummary_.get();
    if (!summary || !summary->isDone() || summary->folder().get() != &folder ||
        folder.currentVersion() != summary->folderVersion())
        return nullptr;
    return summary;
}

void TYDisplayManager::redrawStatusLine(const RepRef& rep) {
    if (currentFolderText_) {
        // Prefers the folder the view shows; without one, the folder of the rep is used.
        auto folder = currentViewer_ ? currentViewer_->directoryRep() : nullptr;
        if (!folder) folder = rep->directoryAncestor();
        // The path is measured in the text field's own font against its present width, so the same
        // folder can be shortened differently after a resize.
        const auto font = currentFolderText_->font();
        const std::string path = folder ? folder->fullPath() : std::string();
        currentFolderText_->setStringValue(reduceBeginningToLength(
            path, currentFolderText_->frame().size.width, [&](const std::string& t) { return font.widthOfString(t); }));
    }
    if (infoText_) {
        // For a large folder the size has been gathered already and is passed in, with the site's
        // directory block size or 0 without a site.
        const auto* summary = gatheredSummary(*rep);
        if (summary && summary->has(TYFolderSummary::SizePart)) {
            auto site = rep->fsRep();
            infoText_->setStringValue(
                rep->longDataStringWithSum(summary->size(site ? static_cast<int>(site->dirBlockSize()) : 0)));
        } else {
            infoText_->setStringValue(rep->longDataString());
        }
    }
    // Inspector and toolbar are refreshed along with the line, so the version test in
    // updateDisplays spares them repeated work too.
    updateInspector();
    updateToolbar();
    if (statusBarView_) statusBarView_->setNeedsDisplay();
}

void TYDisplayManager::resetDisplays() {
    if (hasTerminated_) return;
    if (shelfMatrix_) shelfMatrix_->resetDisplays();
    if (currentViewer_) currentViewer_->resetDisplays();
    // Comes after the resets, so that the refresh works on shelf and view in their new state.
    updateDisplays();
}

void TYDisplayManager::displayWindow(int) {
    if (hasTerminated_ || !window_) return;
    window_->makeKeyAndOrderFront();
}

// --- operations -------------------------------------------------------------------------

void TYDisplayManager::operationFinished(const Ref<TYProcessCellBase>& cell) {
    if (!cell) return;
    // Runs before the termination test, so a closing viewer also lets go of the key of its
    // finished operation.
    if (!progressKey_.empty() && cell->key() == progressKey_) progressKey_.clear();
    if (hasTerminated_) return;
    auto info = cell->infoDict();
    if (!info) return;
    auto it = info->find("TargetRep");
    // From here on it is about naming the target: its name is opened for editing only if the info
    // names a single rep and its TargetNeedsSelect entry is true.
    if (it == info->end()) return;
    auto rep = std::dynamic_pointer_cast<TYFileRep>(it->second);
    if (!rep || rep->isMultiple()) return;
    auto select = info->find("TargetNeedsSelect");
    if (select == info->end() || !truthValue(platform::unbox(select->second))) return;
    // A name the user has begun to edit meanwhile keeps the editor.
    if (auto site = fileSystemRep(); site && site->isEditing()) return;
    if (currentViewer_) currentViewer_->startEditRepName(rep);
}

// Takes the focus from any editor first, then hands the operation to the current rep, which is
// passed as its own target.
void TYDisplayManager::fileOp(TYOpCode op) {
    if (hasTerminated_) return;
    if (window_) window_->makeFirstResponder(window_.get());
    if (currentFileRep_) currentFileRep_->fileOp(op, currentFileRep_);
}

void TYDisplayManager::moveToTrash(const Ref<platform::Object>&) {
    // Set before the operation starts, so that the controller already knows which viewer it came
    // from.
    if (auto controller = viewerAppController()) controller->currentDisplayID(displayID_);
    fileOp(TYOpCode::MoveToTrash);
}

void TYDisplayManager::destroy(const Ref<platform::Object>&) {
    if (auto controller = viewerAppController()) controller->currentDisplayID(displayID_);
    // Differs from moveToTrash only in the operation code, which deletes instead of moving to the
    // trash.
    fileOp(TYOpCode::Delete);
}

void TYDisplayManager::download(const Ref<platform::Object>&) {
    auto rep = currentFileRep_;
    auto site = fileSystemRep();
    // A local site has nothing to download, so the command does nothing there.
    if (!rep || !site || site->isLocal()) return;
    rep->download();
    // The process panel opens after the download has been started, and only if the user default
    // asks for it.
    if (platform::UserDefaults::standard().boolean("TYURLShowProgress")) getProcessPanel(nullptr);
}

void TYDisplayManager::getProcessPanel(const Ref<platform::Object>& sender) {
    if (auto controller = viewerAppController()) controller->getProcessPanel(sender);
}

void TYDisplayManager::getInspectorPanel(const Ref<platform::Object>& sender) {
    if (auto controller = viewerAppController()) controller->getInspectorPanel(sender);
}

// --- termination --------------------------------------------------------------------------

void TYDisplayManager::hasTerminated(int flag) {
    hasTerminated_ = flag;
    for (auto& [style, view] : views_) view->hasTerminated(flag);
    if (shelfMatrix_) shelfMatrix_->hasTerminated(flag);
}

void TYDisplayManager::unload() {
    // Cleared directly, not through the setter, which would queue another update of the displays
    // for a viewer that is going away.
    currentFileRep_.reset();
    // Also stops a gathering under way: the queued step finds no summary and returns.
    statusSummary_.reset();
    if (shelfMatrix_) shelfMatrix_->unload();
    if (currentViewer_) currentViewer_->unload();
}

}   // namespace tessaray
