/*
 * Keeps the tree of the local site in step with the disk and passes file operations on. init()
 * hooks the site to mount and unmount events and to a repeating timer; each tick sends the reps to
 * check through invalidateModifiedReps(), which marks vanished entries deleted and reads changed
 * folders again. The volume events refresh the same tree and the list of local mount points, and
 * setMountPaths() is the step that rebuilds that list from the mount table. The operation methods
 * hold no logic of their own: they look up the operation class on each call and answer 0 when
 * there is none.
 */
#include "tessaray/model/TYLocalFileSystemRep.h"

#include "tessaray/foundation/NSArrayAdditions.h"
#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/TYThreadChecks.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYLocalFSInfo.h"
#include "tessaray/model/TYLocalFileRep.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/workspace/UserGroups.h"
#include "platform/workspace/Volumes.h"

#include <algorithm>

namespace tessaray {

namespace {

// A default that is absent or not an array gives an empty list, which the callers treat as nothing
// excluded.
StringArray stringArrayDefault(const std::string& key) {
    StringArray out;
    const platform::Value v = platform::standardUserDefaults().object(key);
    if (v.isArray())
        for (const auto& item : v.asArray()) out.push_back(item.stringValue());
    return out;
}

bool contains(const StringArray& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The user info is read only when it is a dictionary; otherwise the path is empty.
std::string devicePath(const platform::Notification& n) {
    return n.userInfo.isDictionary() ? n.userInfo[platform::kDevicePathKey].stringValue() : std::string();
}

}   // namespace

TYLocalFileSystemRep::TYLocalFileSystemRep() = default;

TYLocalFileSystemRep::~TYLocalFileSystemRep() { stopObserving(); }

// May run more than once, as it does when unload() is followed by the destructor: the tokens go
// back to 0, which means not registered, and the timer reference is dropped, so a second call
// finds nothing to remove.
void TYLocalFileSystemRep::stopObserving() {
    auto& center = platform::NotificationCenter::defaultCenter();
    if (mountToken_) center.removeObserver(mountToken_);
    if (unmountToken_) center.removeObserver(unmountToken_);
    mountToken_ = unmountToken_ = 0;
    if (invalidationTimer_) invalidationTimer_->invalidate();
    invalidationTimer_.reset();
}

// When the base set-up fails nothing has been registered yet, so the early return leaves no
// observer or timer behind.
bool TYLocalFileSystemRep::init() {
    if (!TYFileSystemRep::init()) return false;
    remoteHostName("Local File Viewer");
    remoteUserName(platform::currentUserName());
    isRoot(platform::runsAsSuperUser() ? 1 : 0);
    protocolClassName("TYLocalConnection");
    // The callbacks hold the site weakly. A strong reference kept by the notification centre or
    // the timer would keep the site alive, and the destructor that removes them could not run. A
    // callback that comes after the site is gone does nothing.
    std::weak_ptr<TYLocalFileSystemRep> weak = std::static_pointer_cast<TYLocalFileSystemRep>(self());
    auto& center = platform::NotificationCenter::defaultCenter();
    mountToken_ = center.addObserver(platform::kWorkspaceDidMountNotification, [weak](const platform::Notification& n) {
        if (auto site = weak.lock()) site->WMDidMount(n);
    });
    unmountToken_ =
        center.addObserver(platform::kWorkspaceDidUnmountNotification, [weak](const platform::Notification& n) {
            if (auto site = weak.lock()) site->WMDidUnmount(n);
        });
    if (platform::logEnabled(3)) platform::logLine(3, "Restarting timer");
    invalidationTimer_ = platform::Timer::schedule(10.0, true, [weak](platform::Timer&) {
        if (auto site = weak.lock()) site->softUpdate();
    });
    return true;
}

platform::Ref<TYDisplayManagerClass> TYLocalFileSystemRep::displayManagerClass() const {
    return TYDisplayManagerClass::named("TYLocalDisplayManager");
}

// Reads back the group list that loadHomeDirectory() stored, as plain texts.
StringArray TYLocalFileSystemRep::namedGroups() {
    StringArray names;
    for (const auto& g : groups()) names.push_back(g.stringValue());
    return names;
}

// With the support folder "/a" the answer is "/a/Local File Viewer"; without an application
// delegate or a folder it is empty, so callers must allow for an empty path.
std::string TYLocalFileSystemRep::documentFilePath() const {
    auto controller = tyGlobals().appDelegate;
    if (!controller) return "";
    const std::string folder = controller->documentDirectory();
    return folder.empty() ? std::string() : folder + "/" + protocolName();
}

// ---- file operations ----------------------------------------------------------------------

int TYLocalFileSystemRep::fileOp(TYOpCode op, const platform::Ref<TYFileRep>& target,
                                 const platform::Ref<TYGenericRep>& source, const std::string& key) {
    auto ops = protocolClass();
    return ops ? ops->fileOp(op, target, source, key) : 0;
}

int TYLocalFileSystemRep::changeName(const platform::Ref<TYGenericRep>& rep, const std::string& newName,
                                     const std::string& key) {
    auto ops = protocolClass();
    return ops ? ops->changeName(rep, newName, key) : 0;
}

int TYLocalFileSystemRep::setPerms(int mode, const platform::Ref<TYGenericRep>& rep, int recursive, int changedFlag,
                                   int directories, int files, const std::string& key) {
    if (platform::logEnabled(4)) platform::log(4, className(), "setPerms", "");
    auto ops = protocolClass();
    return ops ? ops->setPerms(mode, rep, recursive, changedFlag, directories, files, key) : 0;
}

// The size operation has no target: the rep to measure travels as the source.
int TYLocalFileSystemRep::getSizeInfoFor(const platform::Ref<TYGenericRep>& rep, const std::string& key) {
    auto ops = protocolClass();
    return ops ? ops->fileOp(TYOpCode::Size, nullptr, rep, key) : 0;
}

int TYLocalFileSystemRep::setGroup(const std::string& group, const platform::Ref<TYGenericRep>& rep,
                                   const std::string& key, int recursive) {
    auto ops = protocolClass();
    return ops ? ops->setGroup(group, rep, key, recursive) : 0;
}

int TYLocalFileSystemRep::setOwner(const std::string& owner, const platform::Ref<TYGenericRep>& rep,
                                   const std::string& key, int recursive) {
    auto ops = protocolClass();
    return ops ? ops->setOwner(owner, rep, key, recursive) : 0;
}

int TYLocalFileSystemRep::localToRemote(const platform::Ref<TYGenericRep>& source,
                                        const platform::Ref<TYFileRep>& target, TYOpCode op, const std::string& key) {
    auto ops = protocolClass();
    return ops ? ops->localToRemote(source, target, op, key) : 0;
}

TYFileRepClass TYLocalFileSystemRep::folderRepClass() const {
    if (auto inherited = TYFileSystemRep::folderRepClass()) return inherited;
    return TYFileRep::repClass<TYLocalDirRep>();
}

// ---- tree --------------------------------------------------------------------------------

platform::Ref<TYFileRep> TYLocalFileSystemRep::repForPath(const std::string& path) {
    bool isFolder = false;
    const bool exists = platform::FileManager::exists(path, &isFolder);
    // This site is only the fallback. When the application has a local viewer, its site answers
    // instead, so the rep returned may belong to another site object than the one asked.
    platform::Ref<TYFileSystemRep> local = std::static_pointer_cast<TYFileSystemRep>(self());
    if (auto controller = tyGlobals().appDelegate)
        if (auto site = controller->getLocalViewer(0)) local = site;
    if (exists && isFolder) {
        auto rep = local->directoryForPath(path);
        if (!rep) return nullptr;
        rep->fileType(TYFileType::Folder);
        rep->reloadSelf();
        return rep;
    }
    // For anything but a folder the parent is read first and the name is then looked up in the
    // fresh listing: "/a/b.txt" reads "/a" and searches it for "b.txt". A path that does not exist
    // takes this way too, and the lookup decides the answer.
    auto folder = local->directoryForPath(stringByDeletingLastPathComponent(path, '/'));
    if (!folder) return nullptr;
    folder->reloadSelf();
    return folder->fileWithName(lastPathComponent(path, '/'));
}

void TYLocalFileSystemRep::allocateRootRep() {
    auto root = directoryForPath("/");
    rootRep(root);
    if (root) root->filename(platform::hostName());
}

int TYLocalFileSystemRep::loadHomeDirectory(std::string* /*error*/) {
    allocateRootRep();
    homeDirectoryRep(directoryForPath(platform::FileManager::homeDirectory()));
    // Stays 0 when the group ids or the root volume cannot be read. When only the group names are
    // missing, the size has already been filled in and is kept, with an empty group list.
    std::uint32_t size = 0;
    const auto names = groupsForCurrentUser(nullptr, &size);
    platform::Array list;
    if (names)
        for (const auto& n : *names) list.emplace_back(n);
    groups(list);
    blockSize(size);
    return 1;
}

// Both out parameters may be null. The primary group is written before the steps that can fail, so
// it can be set even when the answer is none.
std::optional<StringArray> TYLocalFileSystemRep::groupsForCurrentUser(gid_t* primaryGroup, std::uint32_t* blockSize) {
    const std::string login = platform::currentUserName();
    if (auto gid = platform::primaryGroupOfUser(login); gid && primaryGroup) *primaryGroup = *gid;
    const auto ids = platform::currentGroupIDs();
    if (ids.empty()) return std::nullopt;
    StringArray names;
    for (gid_t id : ids) {
        const std::string name = platform::FileManager::groupName(id);
        // An id without a name is left out: of two ids with one name known, one name is returned.
        if (!name.empty()) names.push_back(name);
    }
    const auto space = platform::volumeSpace("/");
    if (!space) return std::nullopt;
    if (blockSize) *blockSize = space->blockSize;
    if (!names.empty()) return names;
    if (auto controller = tyGlobals().appDelegate)
        controller->runAlertSheetInWindow(
            controller->currentViewerWindow(), platform::mainBundle().localizedString("Alert", "", ""), "", "", "",
            nullptr, platform::mainBundle().localizedString("Cannot find groups for user %@", "", ""), {login});
    return std::nullopt;
}

// ---- volumes and refresh --------------------------------------------------------------

std::vector<std::string> TYLocalFileSystemRep::localMountPaths() const { return localMountPaths_; }

void TYLocalFileSystemRep::localMountPaths(std::vector<std::string> paths) { localMountPaths_ = std::move(paths); }

// The root's volume information is made once, on the first call that finds a root without it;
// later calls only refresh the mount list.
void TYLocalFileSystemRep::setMountPaths() {
    if (auto root = rootRep(); root && !root->fsInfo()) {
        auto info = TYFSInfo::newWithSourceRep<TYLocalFSInfo>(root);
        root->fsInfo(info);
        info->fsRep(std::static_pointer_cast<TYFileSystemRep>(self()));
        addFSInfo(info);
        info->validateRep();
        // Set after validateRep(), so that the root counts as not removable whatever the
        // validation stored.
        info->isRemovable(false);
    }
    // While the default is off the list is left as it was, not cleared.
    if (platform::standardUserDefaults().boolean("TYScansLocalMountPoints"))
        localMountPaths_ = platform::mountedLocalVolumePaths(mountTablePath_);
}

// The mount list is refreshed before the root is read again. The answer is the base's result,
// whatever the later reload finds.
int TYLocalFileSystemRep::loadFromDict(const platform::Dictionary& dict) {
    setMountPaths();
    const int result = TYFileSystemRep::loadFromDict(dict);
    if (auto root = rootRep()) root->reloadSelf();
    if (auto list = displayList())
        for (const auto& viewer : *list) viewer->displayAvailSpace();
    return result;
}

void TYLocalFileSystemRep::updateViewers() {
    setMountPaths();
    TYFileSystemRep::updateViewers();
}

void TYLocalFileSystemRep::softUpdate() {
    assertMainThread("TYLocalFileSystemRep::softUpdate");
    // A skipped tick does not lose a change: the comparison uses the dates kept in the reps, so a
    // later tick still finds the difference.
    if (isEditing() || !mainViewer()) return;
    invalidateModifiedReps(repsToCheckModified());
    updateDisplays();
}

// Works in two passes: the loop marks deletions and collects the folders to read, then each
// collected folder is read once, after all reps have been judged.
void TYLocalFileSystemRep::invalidateModifiedReps(const std::vector<platform::Ref<TYFileRep>>& reps) {
    const StringArray excluded = stringArrayDefault("TYExcludedMounts");
    std::vector<platform::Ref<TYFileRep>> reload;
    auto compare = [&](const platform::Ref<TYFileRep>& rep) {
        if (!rep) return;
        const auto attrs = platform::FileManager::attributes(rep->fullPath(), true);
        const auto known = rep->modifyDate();
        // Any difference counts, not just a newer date, so a folder whose date went backwards is
        // read again as well. Missing attributes or an unknown date also lead to a reload.
        if (attrs && known && *known == platform::CalendarDate(attrs->modificationDate)) return;
        // Three files on screen from one changed folder all lead to the same ancestor, which is
        // entered once.
        tyAddObjectIfAbsent(reload, rep);
        if (platform::logEnabled(1)) platform::logLine(1, platform::format("modified dir:%@", rep->fullPath()));
    };
    auto deleted = [&](const platform::Ref<TYFileRep>& rep) {
        if (platform::logEnabled(3)) platform::logLine(3, platform::format("%@ has been deleted", rep->fullPath()));
        // The ancestor is looked up before deleteSelf() changes the rep, and is read again in the
        // second pass.
        auto survivor = rep->undeletedAncestor();
        rep->deleteSelf();
        if (survivor) tyAddObjectIfAbsent(reload, survivor);
    };
    for (auto it = reps.rbegin(); it != reps.rend(); ++it) {
        const auto& rep = *it;
        // Deletion is tested here, inside the loop, because an earlier round may have deleted a
        // rep that comes later in the list.
        if (!rep || rep->isUnknownLink() || rep->isMultiple() || rep->isDeleted()) continue;
        const std::string path = rep->fullPath();
        if (rep->isDirectory()) {
            // The match is on the whole path: excluding "/net" skips the folder "/net" itself but
            // not "/net/a". It comes before the existence check, so an excluded folder is not
            // marked deleted here.
            if (contains(excluded, path)) continue;
            if (!platform::FileManager::exists(path))
                deleted(rep);
            else
                compare(rep);
        } else if (!platform::FileManager::exists(path) && !platform::FileManager::attributes(path, false)) {
            // For an entry that is not a folder both lookups must fail before it counts as
            // deleted.
            deleted(rep);
        } else {
            // A file is judged by the date of its folder, which changes when entries are added,
            // removed or renamed. New contents in an existing file do not by themselves cause a
            // reload.
            compare(rep->undeletedAncestor());
        }
    }
    for (const auto& rep : reload) rep->reloadSelf();
}

void TYLocalFileSystemRep::WMDidMount(const platform::Notification& notification) {
    const std::string path = devicePath(notification);
    const StringArray excluded = stringArrayDefault("TYExcludedMounts");
    // An excluded volume stops here, before the mount list and the viewers are touched.
    if (!excluded.empty() && contains(excluded, path)) return;
    setMountPaths();
    updateViewers();
    const auto volume = platform::volumeMountedAt(path, mountTablePath_);
    // Only a volume that can be unmounted is offered to the main viewer, and its folder is
    // validated before the viewer receives it.
    if (volume && volume->isUnmountable) {
        auto rep = directoryForPath(path);
        if (!rep) return;
        rep->validateRep();
        if (auto viewer = mainViewer()) viewer->dropRepInAvailableCell(rep);
    }
}

// For a volume that was at "/mnt/usb" the folder "/mnt" is validated. Unlike a mount, this does
// not consult the exclusion list.
void TYLocalFileSystemRep::WMDidUnmount(const platform::Notification& notification) {
    const std::string path = devicePath(notification);
    if (auto parent = directoryForPath(stringByDeletingLastPathComponent(path, '/'))) parent->validateRep();
    setMountPaths();
    updateDisplays();
}

// Ends the change check only; the mount and unmount observers stay until unload() or the
// destructor removes them.
void TYLocalFileSystemRep::closeConnection() {
    if (invalidationTimer_) invalidationTimer_->invalidate();
    invalidationTimer_.reset();
    if (auto controller = tyGlobals().appDelegate) controller->localViewerDidRelease();
    TYFileSystemRep::closeConnection();
}

// The observers and the timer go first, so that no event reaches the site once the base has
// unloaded it.
void TYLocalFileSystemRep::unload() {
    stopObserving();
    localMountPaths_.clear();
    TYFileSystemRep::unload();
}

}   // namespace tessaray
