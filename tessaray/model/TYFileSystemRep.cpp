/*
 * Holds one site's file tree, viewers, names and connection settings, and carries the site from
 * log-in to close. Paths are resolved from the root rep, and missing folders are made on the way.
 * A finished log-in arrives in operationFinished(), which opens the first viewer or goes to
 * closeConnection(); that marks the site as terminated and waits in closeLoop() until no process
 * rows remain, after which unload() clears the state. The tree, lists and strings share one tree
 * lock, while viewers are called from a copy of their list, outside the lock that guards it.
 */
#include "tessaray/model/TYFileSystemRep.h"

#include "tessaray/foundation/TYThreadChecks.h"
#include "tessaray/framework/ZNDocumentControllerBase.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYFileTypeServices.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/ValueObject.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"

#include <algorithm>

namespace tessaray {

namespace {

using Guard = std::lock_guard<TYTreeLock>;

const platform::Selector& closeLoopSelector() {
    static const platform::Selector selector =
        platform::Selector::method<TYFileSystemRep>("closeLoop", &TYFileSystemRep::closeLoop);
    return selector;
}

// The target arrives as a plain object and is cast back to the controller; any other target is
// ignored.
const platform::Selector& freeDocSelector() {
    static const platform::Selector selector(
        "freeDoc:", [](platform::Object* target, const platform::Ref<platform::Object>& document) {
            if (auto* controller = dynamic_cast<ZNDocumentControllerBase*>(target))
                controller->freeDoc(std::dynamic_pointer_cast<ZNDocumentClass>(document));
        });
    return selector;
}

}   // namespace

// The lock is created in the initializer, before the body runs, so it exists for every later
// accessor. init() fetches the same four paths again.
TYFileSystemRep::TYFileSystemRep() : treeLock_(std::make_shared<TYTreeLock>()) {
    localArchiverPath_ = TYFileSystemRep::defaultLocalArchiverPath();
    localCompressPath_ = TYFileSystemRep::defaultLocalCompressPath();
    localUncompressPath_ = TYFileSystemRep::defaultLocalUncompressPath();
    localUnzipPath_ = TYFileSystemRep::defaultLocalUnzipPath();
}

bool TYFileSystemRep::init() {
    if (!ZNDocumentClass::init()) return false;
    // The defaults are fetched before the lock is taken, so that it is held only for the
    // assignments. If the base init() fails, the paths stay as the constructor set them.
    const std::string archiver = defaultLocalArchiverPath();
    const std::string compress = defaultLocalCompressPath();
    const std::string uncompress = defaultLocalUncompressPath();
    const std::string unzip = defaultLocalUnzipPath();
    {
        Guard guard(treeLock());
        localArchiverPath_ = archiver;
        localCompressPath_ = compress;
        localUncompressPath_ = uncompress;
        localUnzipPath_ = unzip;
    }
    characterEncoding_.store(
        static_cast<std::uint32_t>(platform::standardUserDefaults().integer("TYDefaultRemoteEncoding")));
    return true;
}

// The qualified call runs this class's unload(), as the derived part is already gone. After an
// earlier unload() it returns at once.
TYFileSystemRep::~TYFileSystemRep() {
    platform::log(4, className(), "dealloc", "");
    TYFileSystemRep::unload();
}

platform::Ref<TYFileSystemRep> TYFileSystemRep::me() { return selfAs<TYFileSystemRep>(); }

std::string TYFileSystemRep::description() const {
    const std::string host = remoteHostName();
    if (!host.empty()) return host;
    return platform::Object::description();
}

// ---- class answers ---------------------------------------------------------------

platform::Ref<TYOperationClass> TYFileSystemRep::protocolClass() const {
    return TYOperationClass::named(protocolClassName());
}

platform::Ref<TYDisplayManagerClass> TYFileSystemRep::displayManagerClass() const {
    return TYDisplayManagerClass::named("TYDisplayManager");
}

// Null when the protocol's class is not found; directoryForPath() then logs the failure and
// returns null.
TYFileRepClass TYFileSystemRep::folderRepClass() const {
    auto operationClass = protocolClass();
    return operationClass ? operationClass->directoryRepClass() : nullptr;
}

// The hook may be unset, in which case there is no manager. closeConnection() asks
// hasLoadedPrefManager() first, so that closing does not request a manager that was never loaded.
platform::Ref<TYConnPrefManagerBase> TYFileSystemRep::prefManager() const {
    const auto& lookup = TYConnPrefManagerBase::lookup();
    return lookup.prefManager ? lookup.prefManager(*this) : nullptr;
}

int TYFileSystemRep::hasLoadedPrefManager() const {
    const auto& lookup = TYConnPrefManagerBase::lookup();
    return lookup.hasLoadedPrefManager ? lookup.hasLoadedPrefManager(*this) : 0;
}

std::string TYFileSystemRep::documentFilePath() const {
    auto controller = tyGlobals().appDelegate;
    if (!controller) return "";
    return controller->docPathForHost(remoteHostName(), remoteUserName(), protocolName());
}

// ---- tree and paths ------------------------------------------------------------------

platform::Ref<TYFileRep> TYFileSystemRep::rootRep() const {
    Guard guard(treeLock());
    return rootRep_;
}

void TYFileSystemRep::rootRep(const platform::Ref<TYFileRep>& rep) {
    // Declared before the guard so that it is destroyed after it: the old root, which may take a
    // whole tree with it, is then not released under this guard.
    platform::Ref<TYFileRep> old;
    Guard guard(treeLock());
    if (rootRep_ == rep) return;
    old = std::move(rootRep_);
    rootRep_ = rep;
}

// The home rep is held weakly, so something else, such as the tree, must keep it alive. Once it is
// gone the result is null, and callers have to check.
platform::Ref<TYFileRep> TYFileSystemRep::homeDirectoryRep() const {
    Guard guard(treeLock());
    return homeDirectoryRep_.lock();
}

void TYFileSystemRep::homeDirectoryRep(const platform::Ref<TYFileRep>& rep) {
    {
        Guard guard(treeLock());
        homeDirectoryRep_ = rep;
    }
    // Set after the guard's scope has ended, so the lock taken here is not held while the rep
    // changes.
    if (rep) rep->fileType(TYFileType::HomeFolder);
}

platform::Ref<TYFileRep> TYFileSystemRep::viewerRootRep() const { return homeOnly() ? homeDirectoryRep() : rootRep(); }

// Marks every folder above the home folder up to the root, but not the home folder itself. For a
// home at "/a/b" these are "/a" and "/".
void TYFileSystemRep::validateParentsOfHome() {
    auto home = homeDirectoryRep();
    if (!home) return;
    for (auto ancestor = home->parent(); ancestor; ancestor = ancestor->parent()) ancestor->isHomePath(1);
}

bool TYFileSystemRep::isRootPath(const std::string& path) const { return path == separatorString(); }

// Only looks up and never makes a rep: it goes down one name at a time and gives null at the first
// name it cannot find. Components that are just the separator are skipped, because the walk
// already starts at the root.
platform::Ref<TYFileRep> TYFileSystemRep::_directoryForPath(const std::string& path) {
    auto current = rootRep();
    if (!current) return nullptr;
    if (path == separatorString()) return current;
    for (const auto& component : pathComponentsWithSeparator(path, separatorChar())) {
        if (isRootPath(component)) continue;
        current = current->fileWithName(component);
        if (!current) return nullptr;
    }
    return current;
}

// Makes missing folders from the bottom up by calling itself for the parent. With only the root
// present, "/a/b" makes b, then the call for "/a" makes a and adds it to the root, and finally b
// is added to a. The nested calls take the lock again, so it must be re-entrant.
platform::Ref<TYFileRep> TYFileSystemRep::directoryForPath(const std::string& path) {
    // Held throughout, so that two threads asking for the same missing folder
    // make it once.
    Guard guard(treeLock());
    // With the shortcut on, the home path is answered without walking the tree. This comes before
    // the test for an empty path, so an empty home path still finds the home rep.
    auto home = usesHomeShortCut() ? homeDirectoryRep() : nullptr;
    if (home && path == homePath()) return home;
    if (path.empty()) {
        platform::logLine(0, "Empty Path, cannot return Directory Rep");
        return nullptr;
    }
    if (auto existing = _directoryForPath(path)) return existing;

    const char separator = separatorChar();
    TYFileRepClass repClass = folderRepClass();
    platform::Ref<TYFileRep> rep =
        repClass ? repClass(TYFileType::Folder, lastPathComponent(path, separator), me()) : nullptr;
    if (!rep) {
        platform::logLine(0, "FATAL error, could not allocate directory object!!\n");
        return nullptr;
    }
    // The root has no parent to look for, so it is stored as the tree's root and ends the
    // recursion.
    if (path == separatorString()) {
        rep->filename(separatorString());
        rootRep(rep);
        return rep;
    }
    const std::string parentPath = stringByDeletingLastPathComponent(path, separator);
    // A path whose folder part is itself cannot lead anywhere further up.
    auto parent = parentPath == path ? nullptr : directoryForPath(parentPath);
    // If no parent can be had, the rep is still returned but hangs outside the tree.
    // operationFinished() therefore checks parent() before it roots a viewer at such a rep.
    if (parent) parent->addFileRep(rep);
    rep->parent(parent);
    return rep;
}

// May add to the tree, since directoryForPath() makes missing folders. The search by name in the
// parent folder is reached only when that call returns null.
platform::Ref<TYFileRep> TYFileSystemRep::repForPath(const std::string& path) {
    if (auto folder = directoryForPath(path)) return folder;
    const char separator = separatorChar();
    auto folder = directoryForPath(stringByDeletingLastPathComponent(path, separator));
    return folder ? folder->fileWithName(lastPathComponent(path, separator)) : nullptr;
}

// ---- volume information -----------------------------------------------------------------

void TYFileSystemRep::addFSInfo(const platform::Ref<TYFSInfo>& info) {
    if (!info) return;
    Guard guard(treeLock());
    // Compared by reference, so the same object is held once, while two objects with equal
    // contents would both be kept.
    if (std::find(fsInfoObjects_.begin(), fsInfoObjects_.end(), info) == fsInfoObjects_.end())
        fsInfoObjects_.push_back(info);
}

void TYFileSystemRep::removeFSInfo(const platform::Ref<TYFSInfo>& info) {
    // Outlives the guard, as it is declared first, so the last reference is not dropped under it.
    platform::Ref<TYFSInfo> removed;
    Guard guard(treeLock());
    auto it = std::find(fsInfoObjects_.begin(), fsInfoObjects_.end(), info);
    if (it == fsInfoObjects_.end()) return;
    removed = std::move(*it);
    fsInfoObjects_.erase(it);
}

void TYFileSystemRep::invalidateFSInfo() {
    // Walks a copy of the list, so the lock is not held while the status of each object changes.
    for (const auto& info : fsInfoObjects()) info->repStatus(TYRepStatus::NotLoaded);
}

std::vector<platform::Ref<TYFSInfo>> TYFileSystemRep::fsInfoObjects() const {
    Guard guard(treeLock());
    return fsInfoObjects_;
}

// ---- users and groups ------------------------------------------------------------------------

StringArray TYFileSystemRep::ownerNames() const {
    Guard guard(treeLock());
    return ownerNames_;
}

void TYFileSystemRep::ownerNames(const StringArray& names) {
    Guard guard(treeLock());
    ownerNames_ = names;
}

void TYFileSystemRep::addOwnersFromArray(const StringArray& names) {
    // Names that arrive after the site has terminated are dropped. Otherwise new names are
    // appended in the order they come, and known ones are skipped.
    if (hasTerminated()) return;
    Guard guard(treeLock());
    for (const auto& name : names)
        if (std::find(ownerNames_.begin(), ownerNames_.end(), name) == ownerNames_.end()) ownerNames_.push_back(name);
}

platform::Array TYFileSystemRep::groups() const {
    Guard guard(treeLock());
    return groups_;
}

void TYFileSystemRep::groups(const platform::Array& groups) {
    Guard guard(treeLock());
    groups_ = groups;
}

bool TYFileSystemRep::verifyGroupByName(const std::string& name) const {
    const platform::Value wanted(name);
    for (const auto& entry : groups())
        if (entry == wanted) return true;
    return false;
}

// Resolves the group ids once and keeps the result. The lookup runs without the lock, so two
// threads may both do it; the first list stored wins and both return that one. Ids without a name
// are left out, and an empty list is kept too.
StringArray TYFileSystemRep::namedGroups() {
    {
        Guard guard(treeLock());
        if (namedGroups_) return *namedGroups_;
    }
    StringArray names;
    for (const auto& entry : groups())
        if (auto name = groupNameForID(entry.intValue())) names.push_back(*name);
    Guard guard(treeLock());
    if (!namedGroups_) namedGroups_ = std::move(names);
    return *namedGroups_;
}

std::optional<std::string> TYFileSystemRep::userNameForID(int /*id*/) const { return std::nullopt; }

// Knows no names, so without an override namedGroups() comes out empty.
std::optional<std::string> TYFileSystemRep::groupNameForID(int /*id*/) const { return std::nullopt; }

// ---- viewers ------------------------------------------------------------------------------------

std::optional<TYFileSystemRep::ViewerList> TYFileSystemRep::displayList() const {
    // No value means that there is no viewer list at all, as after unload(); this differs from a
    // list that is merely empty. viewerSnapshot() gives an empty list for both.
    Guard guard(treeLock());
    return displayList_;
}

// A copy, so viewers may be added or removed while a caller walks it, and no viewer is called with
// this lock held. A viewer removed during the walk can still be called once more.
TYFileSystemRep::ViewerList TYFileSystemRep::viewerSnapshot() const {
    Guard guard(treeLock());
    return displayList_ ? *displayList_ : ViewerList{};
}

void TYFileSystemRep::addViewer(const ViewerRef& viewer) {
    if (!viewer) return;
    Guard guard(treeLock());
    // After unload() there is no list, so a late viewer is not taken in.
    if (!displayList_) return;
    if (std::find(displayList_->begin(), displayList_->end(), viewer) == displayList_->end())
        displayList_->push_back(viewer);
}

// Removing the last viewer closes the site. A null or unknown viewer removes nothing, but the test
// for an empty list is still made and can close the site as well.
void TYFileSystemRep::removeViewer(const ViewerRef& viewer) {
    bool empty;
    {
        Guard guard(treeLock());
        if (viewer && displayList_) {
            auto it = std::find(displayList_->begin(), displayList_->end(), viewer);
            if (it != displayList_->end()) displayList_->erase(it);
        }
        empty = !displayList_ || displayList_->empty();
    }
    // Called after the guard's scope, because closing calls out to viewers, the panel and the
    // controller.
    if (empty) closeConnection();
}

// The viewer that has been in the list longest. operationFinished() takes null as the sign that a
// first viewer has to be opened.
TYFileSystemRep::ViewerRef TYFileSystemRep::mainViewer() const {
    Guard guard(treeLock());
    if (!displayList_ || displayList_->empty()) return nullptr;
    return displayList_->front();
}

TYFileSystemRep::ViewerRef TYFileSystemRep::viewerWithID(const std::string& displayID) const {
    if (displayID.empty()) return nullptr;
    for (const auto& viewer : viewerSnapshot())
        if (viewer->displayID() == displayID) return viewer;
    return nullptr;
}

bool TYFileSystemRep::isVisible() const {
    for (const auto& viewer : viewerSnapshot())
        if (viewer->isWindowVisible()) return true;
    return false;
}

void TYFileSystemRep::displayWindows() {
    assertMainThread("TYFileSystemRep::displayWindows");
    if (!viewersEnabled()) return;
    for (const auto& viewer : viewerSnapshot()) viewer->displayWindow(1);
}

void TYFileSystemRep::updateViewers() {
    assertMainThread("TYFileSystemRep::updateViewers");
    if (!viewersEnabled()) return;
    // Volumes and tree are marked as out of date before the viewers update, so that they do not
    // refresh from data still marked as current.
    invalidateFSInfo();
    if (auto root = rootRep()) root->invalidateStatus();
    for (const auto& viewer : viewerSnapshot()) viewer->updateViewer();
}

void TYFileSystemRep::resetDisplays() {
    assertMainThread("TYFileSystemRep::resetDisplays");
    if (!viewersEnabled()) return;
    for (const auto& viewer : viewerSnapshot()) viewer->resetDisplays();
}

void TYFileSystemRep::updateDisplays() {
    assertMainThread("TYFileSystemRep::updateDisplays");
    if (!viewersEnabled()) return;
    for (const auto& viewer : viewerSnapshot()) viewer->updateDisplays();
}

void TYFileSystemRep::pathDeleted(const std::string& path) {
    assertMainThread("TYFileSystemRep::pathDeleted");
    if (!viewersEnabled()) return;
    for (const auto& viewer : viewerSnapshot()) viewer->pathDeleted(path);
}

void TYFileSystemRep::displayAvailSpace() {
    assertMainThread("TYFileSystemRep::displayAvailSpace");
    for (const auto& viewer : viewerSnapshot()) viewer->displayAvailSpace();
}

void TYFileSystemRep::selectParentOf(const platform::Ref<TYFileRep>& rep) {
    assertMainThread("TYFileSystemRep::selectParentOf");
    // The root has no parent that a viewer could select.
    if (!rep || rep->isRoot()) return;
    for (const auto& viewer : viewerSnapshot()) viewer->selectParentOf(rep);
}

void TYFileSystemRep::dragMenuCallBack(const platform::Ref<platform::Object>& argument) {
    assertMainThread("TYFileSystemRep::dragMenuCallBack");
    for (const auto& viewer : viewerSnapshot()) viewer->dragMenuCallBack(argument);
}

void TYFileSystemRep::operationStarted() {
    assertMainThread("TYFileSystemRep::operationStarted");
    for (const auto& viewer : viewerSnapshot()) viewer->operationStarted();
}

void TYFileSystemRep::removeProgressBar() {
    assertMainThread("TYFileSystemRep::removeProgressBar");
    for (const auto& viewer : viewerSnapshot()) viewer->removeProgressBar();
}

// With a count of 2 or more, a percent of 40 is passed on as 101; with 0 or 1 it stays 40.
void TYFileSystemRep::percentOfProgress(int percent, const std::string& key) {
    assertMainThread("TYFileSystemRep::percentOfProgress");
    // Nothing keeps a count of progress rows, so the percent passes unchanged
    // unless a subclass counts them.
    const int shown = _progressCellCount >= 2 ? 101 : percent;
    for (const auto& viewer : viewerSnapshot()) viewer->percentOfProgress(shown, key);
}

void TYFileSystemRep::hasTerminated(int flag) {
    assertMainThread("TYFileSystemRep::hasTerminated");
    // Stored before the viewers are told, so one that asks the site back already gets the new
    // value.
    hasTerminated_.store(flag);
    for (const auto& viewer : viewerSnapshot()) viewer->hasTerminated(flag);
}

void TYFileSystemRep::duplicateCurrentViewer(const platform::Ref<platform::Object>& /*sender*/) {
    assertMainThread("TYFileSystemRep::duplicateCurrentViewer");
    auto viewerClass = TYDisplayManagerClass::named("TYDisplayManager");
    auto controller = appFrameworkController();
    if (!viewerClass || !controller) return;
    // Works on the application's current document, which need not be a viewer of this site. The
    // cast gives null if that document is not a display manager.
    viewerClass->duplicateViewer(std::dynamic_pointer_cast<TYDisplayManagerBase>(controller->currentDoc()));
}

// Several viewers may show the same folder, so each rep is listed once, in the order first seen.
std::vector<platform::Ref<TYFileRep>> TYFileSystemRep::repsToCheckModified() const {
    std::vector<platform::Ref<TYFileRep>> reps;
    for (const auto& viewer : viewerSnapshot())
        for (const auto& rep : viewer->displayedReps())
            if (rep && std::find(reps.begin(), reps.end(), rep) == reps.end()) reps.push_back(rep);
    return reps;
}

int TYFileSystemRep::numOps() {
    auto panel = tyGlobals().processPanelManager;
    return panel ? panel->numberOfProcessCellsForFsRep(me()) : 0;
}

// ---- the site's own row -------------------------------------------------------------------------

void TYFileSystemRep::opCancelled(const platform::Ref<platform::Object>& /*sender*/) { operationFinished(); }

// operationFinished() reads a load status of 0 as a log-in that was given up.
void TYFileSystemRep::deallocateHandle() { loadStatus_.store(0); }

void TYFileSystemRep::addresses(double** /*fileSize*/, double** totalSize, double** /*fileBytes*/,
                                double** /*totalBytes*/, int** /*filePercent*/, int** totalPercent,
                                int** /*fileAverage*/, int** /*totalAverage*/, std::uint32_t** /*lastReportTime*/,
                                std::uint32_t** /*transferStart*/, std::string** message,
                                std::string** /*totalTimeLeft*/, std::string** /*fileTimeLeft*/,
                                std::string** /*currentFileName*/) {
    // Hands out pointers into this object, so they are valid only as long as it lives. The other
    // arguments are left untouched, and a caller must give them a value beforehand.
    // reportProgress() writes the percent and the text behind two of these pointers.
    if (totalSize) *totalSize = &_totalArg;
    if (totalPercent) *totalPercent = &_percentArg;
    if (message) *message = &_stringArg;
}

// ---- life cycle ---------------------------------------------------------------------------------------

void TYFileSystemRep::unload() {
    ViewerList viewers;
    platform::Ref<TYFileRep> root;
    {
        Guard guard(treeLock());
        // The missing list marks a site that is already unloaded, so a second call, such as the
        // one from the destructor, does nothing.
        if (!displayList_) return;
        homeDirectoryRep_.reset();
        // Viewers and root are taken out under the lock but unloaded after it is released, so
        // their own calls back into the site find no list and no root, and do not run under this
        // guard.
        viewers = std::move(*displayList_);
        displayList_.reset();
        root = std::move(rootRep_);
    }
    for (const auto& viewer : viewers) viewer->unload();
    // A viewer may be the caller of this (through removeViewer): the list is
    // released on the next pass of the main run loop, not under its feet.
    if (!viewers.empty()) platform::RunLoop::main().post([released = std::move(viewers)] {});
    if (root) root->unload();
    root.reset();

    // The strings and lists go last, so that viewers and reps could still ask for them while
    // unloading. From here on the separator is empty too, so paths can no longer be resolved
    // through this site.
    Guard guard(treeLock());
    _stringArg.clear();
    ownerNames_.clear();
    fsInfoObjects_.clear();
    separatorString_.clear();
    resolvedUserNames_.clear();
    resolvedGroupNames_.clear();
    protocolClassName_.clear();
    localArchiverPath_.clear();
    localArchiveFlags_.clear();
    localArchiveCopyLinkFlags_.clear();
    localUnarchiveFlags_.clear();
    localCompressPath_.clear();
    localUncompressPath_.clear();
    localCatPath_.clear();
    localUnzipPath_.clear();
    remoteHostName_.clear();
    remoteUserName_.clear();
    remotePassword_.clear();
    documentID_.clear();
    fsDict_.clear();
    connectionDict_.reset();
    tmpDir_.clear();
    archiverPath_.clear();
    archiveFlags_.clear();
    archiveCopyLinkFlags_.clear();
    unarchiveFlags_.clear();
    compressPath_.clear();
    uncompressPath_.clear();
    unzipPath_.clear();
    homePath_.clear();
}

void TYFileSystemRep::closeConnection() {
    assertMainThread("TYFileSystemRep::closeConnection");
    // Keeps the site alive to the end of this method, even if viewers or the controller drop their
    // references on the way.
    auto keep = me();
    // Marked first, so that an operation finishing from now on only removes its row in
    // operationFinished() and opens no viewer or alert.
    hasTerminated(1);
    saveState(nullptr);
    if (auto controller = tyGlobals().appDelegate) controller->siteDidClose();
    if (auto panel = tyGlobals().processPanelManager) panel->fsRepWillClose(keep);
    if (auto services = TYFileTypeServices::shared()) services->closeDocumentsForFsRep(keep);
    if (hasLoadedPrefManager()) {
        try {
            if (auto pane = prefManager()) pane->connectionAboutToClose(keep);
        } catch (...) {
            // A failing preference pane does not stop the close.
        }
    }
    closeCounter_.store(0);
    closeLoop();
}

// Checks every two seconds until the site has no process rows; there is no upper limit. If the
// rows vanish after five seconds, the checks at 0, 2 and 4 seconds wait, the one at 6 seconds
// unloads, and closeCounter_ ends at 3.
void TYFileSystemRep::closeLoop() {
    assertMainThread("TYFileSystemRep::closeLoop");
    auto keep = me();
    auto panel = tyGlobals().processPanelManager;
    if (panel && panel->numberOfProcessCellsForFsRep(keep) > 0) {
        platform::logLine(3, "Waiting to Close....");
        platform::RunLoop::main().performAfter(2.0, keep, closeLoopSelector());
        closeCounter_.fetch_add(1);
        return;
    }
    // Unloaded before the controller is asked to free the document, which happens two seconds
    // later with the site itself as the argument.
    unload();
    // The controller is also a platform object; the run loop needs that side.
    if (auto controller = std::dynamic_pointer_cast<platform::Object>(appFrameworkController()))
        platform::RunLoop::main().performAfter(2.0, controller, freeDocSelector(), keep);
}

// ---- accessors ---------------------------------------------------------------------------------------------

#define TY_SITE_STRING(getter, field)                                                                                  \
    std::string TYFileSystemRep::getter() const {                                                                      \
        Guard guard(treeLock());                                                                                       \
        return field;                                                                                                  \
    }                                                                                                                  \
    void TYFileSystemRep::getter(const std::string& value) {                                                           \
        Guard guard(treeLock());                                                                                       \
        field = value;                                                                                                 \
    }

// Each line below makes a getter and a setter of the same name, both under the tree lock. The
// getter returns a copy, so the result stays valid when another thread sets the field.
TY_SITE_STRING(remotePassword, remotePassword_)
TY_SITE_STRING(tmpDir, tmpDir_)
TY_SITE_STRING(archiverPath, archiverPath_)
TY_SITE_STRING(archiveFlags, archiveFlags_)
TY_SITE_STRING(archiveCopyLinkFlags, archiveCopyLinkFlags_)
TY_SITE_STRING(unarchiveFlags, unarchiveFlags_)
TY_SITE_STRING(compressPath, compressPath_)
TY_SITE_STRING(uncompressPath, uncompressPath_)
TY_SITE_STRING(unzipPath, unzipPath_)
TY_SITE_STRING(separatorString, separatorString_)
TY_SITE_STRING(protocolClassName, protocolClassName_)
TY_SITE_STRING(remoteHostName, remoteHostName_)
TY_SITE_STRING(remoteUserName, remoteUserName_)
TY_SITE_STRING(TYDocumentID, documentID_)
TY_SITE_STRING(localArchiverPath, localArchiverPath_)
TY_SITE_STRING(localArchiveCopyLinkFlags, localArchiveCopyLinkFlags_)
TY_SITE_STRING(localArchiveFlags, localArchiveFlags_)
TY_SITE_STRING(localUnarchiveFlags, localUnarchiveFlags_)
TY_SITE_STRING(localCompressPath, localCompressPath_)
TY_SITE_STRING(localCatPath, localCatPath_)
TY_SITE_STRING(localUncompressPath, localUncompressPath_)
TY_SITE_STRING(localUnzipPath, localUnzipPath_)
TY_SITE_STRING(homePath, homePath_)
#undef TY_SITE_STRING

platform::Dictionary TYFileSystemRep::fsDict() const {
    Guard guard(treeLock());
    return fsDict_;
}

void TYFileSystemRep::fsDict(const platform::Dictionary& dict) {
    Guard guard(treeLock());
    fsDict_ = dict;
}

// No value means that no connection settings are waiting. operationFinished() loads them after a
// successful log-in and then clears them.
std::optional<platform::Dictionary> TYFileSystemRep::connectionDict() const {
    Guard guard(treeLock());
    return connectionDict_;
}

void TYFileSystemRep::connectionDict(std::optional<platform::Dictionary> dict) {
    Guard guard(treeLock());
    connectionDict_ = std::move(dict);
}

// --- operation entry points ---------------------------------------------------------------

namespace {

// The English text is itself the lookup key, so changing a text in the code also changes which
// translation is found.
std::string localizedText(const std::string& english) {
    return platform::mainBundle().localizedString(english, "", "");
}

}   // namespace

int TYFileSystemRep::listFolderNow(const platform::Ref<TYFileRep>& folder) {
    // A local folder reads itself at once; other sites say how they list.
    return folder && isLocal() && folder->validateRep() == 1 ? 1 : 0;
}

// Any status other than NotLoaded counts as known, so a folder is listed only if it was never
// read. Null and plain files give 0.
int TYFileSystemRep::knowNamesIn(const platform::Ref<TYFileRep>& folder) {
    if (!folder || !folder->isDirectory()) return 0;
    if (folder->repStatus() != TYRepStatus::NotLoaded) return 1;
    return listFolderNow(folder);
}

// Chooses the route by where the two ends live: local to local is a file operation, a local source
// or one without a site is sent by this site, and a remote source with a local target is fetched
// by the source's own site. Two remote ends need three checks first.
int TYFileSystemRep::remoteCopyRep(const platform::Ref<TYFileRep>& source, const platform::Ref<TYFileRep>& target,
                                   int /*mode*/, TYOpCode op, const std::string& key) {
    assertMainThread("TYFileSystemRep::remoteCopyRep");
    auto sourceSite = source ? source->fsRep() : nullptr;
    // fileOp() takes the target before the source, the reverse of the calls below. It also stands
    // outside the try block, so its exceptions reach the caller, while those of the other routes
    // become 0.
    if (source && source->isLocal() && isLocal()) return fileOp(op, target, source, key);
    try {
        if (!sourceSite || sourceSite->isLocal()) return localToRemote(source, target, op, key);
        if (isLocal()) return sourceSite->remoteToLocal(source, target, op, key);
        // Shows the alert if there is a controller and gives 0, so each failed check can return
        // its result directly.
        auto refuse = [&](const std::string& format, const std::vector<platform::FormatArg>& args) {
            if (auto controller = tyGlobals().appDelegate)
                controller->runAlertSheetInWindow(controller->currentViewerWindow(), localizedText("Protocol Error"),
                                                  "", "", "", nullptr, format, args);
            return 0;
        };
        const std::string noDirect =
            localizedText("The %@ protocol does not support direct Remote-to-Remote File Transfers");
        // This site, the target, is checked before the source, so when neither can transfer
        // directly the alert names the target's protocol.
        if (!canTransferRemoteToRemote()) return refuse(noDirect, {protocolName()});
        if (!sourceSite->canTransferRemoteToRemote()) return refuse(noDirect, {sourceSite->protocolName()});
        if (transferStyle() != sourceSite->transferStyle())
            return refuse(localizedText("The source and target connections must use the same tranfer protocol "
                                        "(FTP, SSH, SFTP, Unix)"),
                          {});
        return remoteToRemoteStart(source, target, key);
    } catch (...) {
        return 0;
    }
}

// The download needs a rep for the local folder, which comes from the local viewer's tree. Without
// a controller or a local viewer the folder is passed on as null.
int TYFileSystemRep::openRemoteDocument(const platform::Ref<TYFileRep>& rep, const std::string& localPath,
                                        const std::string& key) {
    assertMainThread("TYFileSystemRep::openRemoteDocument");
    auto controller = tyGlobals().appDelegate;
    auto local = controller ? controller->getLocalViewer(0) : nullptr;
    auto folder = local ? local->directoryForPath(localPath) : nullptr;
    return remoteToLocal(rep, folder, TYOpCode::OpenDocumentPrepare, key);
}

TYRetCode TYFileSystemRep::executeThreadCommand(const std::string& key, TYOpCode op,
                                                const platform::Ref<platform::Object>& /*arg*/,
                                                platform::Ref<platform::Object>* returnObject) {
    platform::log(4, className(), "executeThreadCommand:op:arg:returnObject:", key);
    // Only the log-in does work here; other operations are reported as done without any.
    if (op != TYOpCode::InitSite) return TYRetCode::Done;
    if (auto panel = tyGlobals().processPanelManager)
        if (auto cell = panel->processCellWithKey(key))
            cell->opObject(std::dynamic_pointer_cast<OpObjectProtocol>(self()));
    std::string error;
    const int result = loadHomeDirectory(&error);
    // The text is handed over even when it is empty. operationFinished() treats an empty text as
    // no error.
    if (returnObject) *returnObject = platform::box(error);
    return static_cast<TYRetCode>(result);
}

// A negative percent or a missing message leaves the earlier value: -1 with a text changes the
// text alone. The lock is the global thread lock, not the tree lock.
void TYFileSystemRep::reportProgress(int percent, const std::optional<std::string>& message) {
    std::lock_guard guard(tyGlobals().threadLock);
    if (percent >= 0) _percentArg = percent;
    if (message) _stringArg = *message;
}

// Handles the end of an operation on the main thread. Log-in and verification first settle whether
// the site may open; failure leads back to the log-in panel and closes the site. Other operations
// go straight to the common end, which loads waiting settings, opens a viewer if there is none,
// removes the row and saves the state.
void TYFileSystemRep::operationFinished(const std::string& key, const platform::Ref<platform::Object>& data,
                                        TYRetCode retCode) {
    assertMainThread("TYFileSystemRep::operationFinished");
    auto keep = me();
    auto panel = tyGlobals().processPanelManager;
    auto controller = tyGlobals().appDelegate;
    auto cell = panel && !key.empty() ? panel->processCellWithKey(key) : nullptr;
    platform::log(3, className(), "operationFinished:data:retCode:", key);
    const TYOpCode op = cell ? cell->op() : TYOpCode::None;
    removeProgressBar();
    auto removeRow = [&] {
        if (cell && panel) panel->removeProcessCell(cell);
    };
    // While the site closes, removing the row is all that is left to do, and closeLoop() is
    // waiting for just that.
    if (hasTerminated()) {
        removeRow();
        return;
    }
    const platform::Value& value = platform::unbox(data);
    // Data that is not a string counts as no error.
    const std::string error = value.isString() ? value.asString() : std::string();

    enum class Outcome { Open, Fail };
    Outcome outcome = Outcome::Open;
    if (op == TYOpCode::InitSite || op == TYOpCode::VerifySettings) {
        if (loadStatus() != 0) {
            bool failed = false;
            if (!error.empty()) {
                // Without a home folder there is nothing to show, so an error is then treated as
                // Fatal whatever code came with it.
                const int effective =
                    homeDirectoryRep() ? static_cast<int>(retCode) : static_cast<int>(TYRetCode::Fatal);
                platform::Ref<platform::ui::Window> window;
                if (auto viewer = mainViewer())
                    window = viewer->window();
                else if (controller)
                    window = controller->loginPanel();
                const std::string title = localizedText("Login Error");
                const std::vector<platform::FormatArg> args{remoteHostName(), error};
                // Codes above Cancelled fail after a plain alert. For the others the user may
                // continue despite the error; any answer but 1 fails, and without a controller the
                // answer is taken as 1.
                if (effective > static_cast<int>(TYRetCode::Cancelled)) {
                    if (controller)
                        controller->runAlertSheetInWindow(window, title, "", "", "", nullptr, "%@:\n%@", args);
                    failed = true;
                } else {
                    const int answer =
                        controller
                            ? controller->runAlertSheetInWindow(window, title, localizedText("Continue"),
                                                                localizedText("Close"), "", nullptr, "%@:\n%@", args)
                            : 1;
                    failed = answer != 1;
                }
            }
            if (failed) {
                outcome = Outcome::Fail;
            } else if (op == TYOpCode::VerifySettings) {
                // Verification ends here: the settings are saved and dropped, the row goes, and no
                // viewer is opened.
                saveState(nullptr);
                connectionDict(std::nullopt);
                removeRow();
                queueUpdateDisplays();
                std::lock_guard guard(tyGlobals().threadLock);
                _stringArg.clear();
                return;
            } else {
                static const platform::Selector verify =
                    platform::Selector::method<TYFileSystemRep>("verifyInitLoad", &TYFileSystemRep::verifyInitLoad);
                // Only queued; this call goes on to open the site below.
                queueSelector(*this, verify);
            }
        } else if (!error.empty()) {
            if (controller)
                controller->runAlertSheetInWindow(controller->loginPanel(), localizedText("Login Error"), "", "", "",
                                                  nullptr, localizedText("Connection to %@ aborted"),
                                                  {remoteHostName()});
            outcome = Outcome::Fail;
        } else {
            // A log-in cancelled without an error text opens the site only
            // when it has a home folder to show; without one a viewer would
            // have no root.
            outcome = homeDirectoryRep() ? Outcome::Open : Outcome::Fail;
        }
    }

    if (outcome == Outcome::Fail) {
        // The row goes first because closeLoop() waits as long as the site has one. The panel is
        // called before closeConnection(), as unload() clears the host, user and connection
        // settings.
        removeRow();
        if (controller) controller->reRunLoginPanelFor(keep);
        closeConnection();
        return;
    }

    const auto dict = connectionDict();
    if (dict) (void)loadFromDict(*dict);
    // Only a site without a viewer gets one here, so later operations do not open more windows.
    if (!mainViewer()) {
        platform::Ref<TYFileRep> toLoad = homeDirectoryRep();
        if (dict) {
            auto it = dict->find("TYInitialDirectory");
            if (it != dict->end() && it->second.isString() && !it->second.asString().empty()) {
                std::string path = it->second.asString();
                // A relative folder is taken under the home folder.
                if (path.front() != separatorChar()) {
                    // With a home folder of "/home/x" and a setting of "docs" the path becomes
                    // "/home/x/docs". homePath() serves when there is no home rep.
                    auto home = homeDirectoryRep();
                    const std::string homeFolder = home ? home->fullPath() : homePath();
                    path = stringByAppendingPathComponent(homeFolder, path, separatorChar());
                }
                // Only a rep placed in the tree can root the first viewer.
                if (auto rep = repForPath(path); rep && rep->parent()) toLoad = rep;
            }
        }
        if (auto viewerClass = displayManagerClass()) {
            const int style = static_cast<int>(platform::UserDefaults::standard().integer("TYDefaultViewerStyle"));
            if (auto viewer = viewerClass->getNewViewerRootedAt(viewerRootRep(), keep, nullptr, 2, style, toLoad)) {
                std::string toolbar = controller ? controller->defaultToolbarID() : std::string();
                // The user's default toolbar serves only when the controller is missing or names
                // none.
                if (toolbar.empty()) toolbar = platform::UserDefaults::standard().string("TYDefaultToolbarID");
                viewer->setupToolbar(toolbar);
                viewer->setupInspector();
            }
        }
    }
    if (!isLocal() && controller) controller->reloadConnectionMenusLater();
    {
        // Cleared under the same lock with which reportProgress() writes the text.
        std::lock_guard guard(tyGlobals().threadLock);
        _stringArg.clear();
    }
    removeRow();
    saveState(nullptr);
    // Cleared once used, so that the next operation to finish does not load the same settings
    // again.
    connectionDict(std::nullopt);
}

}   // namespace tessaray
