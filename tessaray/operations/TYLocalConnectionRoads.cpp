// The class side of TYLocalConnection: the local site's front-ends and their
// three roads (worker, workspace, Trash), and the class object the site
// finds by name.
#include "tessaray/operations/TYLocalConnection.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYLocalFileRep.h"
#include "tessaray/model/TYOpInfo.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/workspace/Workspace.h"
#include "tessaray/operations/TYCompletionTarget.h"
#include "tessaray/operations/TYThreadArgument.h"
#include "platform/core/Bundle.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Format.h"
#include "platform/core/URL.h"
#include "platform/core/UserDefaults.h"

#include <cstdio>
#include <ctime>
#include <exception>

namespace tessaray {

namespace {

using RepRef = TYConnection::RepRef;

// The class object registered for the local site.
class TYLocalConnectionClass : public platform::Object, public TYOperationClass {
public:
    // Together with the overrides below, this lets the site work through the TYOperationClass
    // interface. Each front-end forwards to the static of the same name, so the class object holds
    // no state and one instance serves every row.
    TYFileRepClass directoryRepClass() const override { return TYFileRep::repClass<TYLocalDirRep>(); }
    int fileOp(TYOpCode op, const RepRef& target, const platform::Ref<TYGenericRep>& source,
               const std::string& key) override {
        return TYLocalConnection::fileOp(op, target, source, key);
    }
    int changeName(const platform::Ref<TYGenericRep>& rep, const std::string& newName,
                   const std::string& key) override {
        return TYLocalConnection::changeName(rep, newName, key);
    }
    int setGroup(const std::string& group, const platform::Ref<TYGenericRep>& rep, const std::string& key,
                 int recursive) override {
        return TYLocalConnection::setGroup(group, rep, key, recursive);
    }
    int setOwner(const std::string& owner, const platform::Ref<TYGenericRep>& rep, const std::string& key,
                 int recursive) override {
        return TYLocalConnection::setOwner(owner, rep, key, recursive);
    }
    int setPerms(int mode, const platform::Ref<TYGenericRep>& rep, int recursive, int changedFlag, int directories,
                 int files, const std::string& key) override {
        return TYLocalConnection::setPerms(mode, rep, recursive, changedFlag, directories, files, key);
    }
    int localToRemote(const platform::Ref<TYGenericRep>& source, const RepRef& target, TYOpCode op,
                      const std::string& key) override {
        // Source comes before target here, the reverse of fileOp; TYLocalConnection::localToRemote
        // swaps them back when it calls fileOp.
        return TYLocalConnection::localToRemote(source, target, op, key);
    }
};

// Null for a null rep and for one that is not a TYFileRep. The front-ends test for this first and
// answer 0 before they make any operation object.
RepRef fileRep(const platform::Ref<TYGenericRep>& rep) { return std::dynamic_pointer_cast<TYFileRep>(rep); }

// The row is looked up by key each time it is needed, not kept by the callers, so the answer may
// be null; finishRow accepts that.
platform::Ref<TYProcessCellBase> rowOf(const std::string& key) {
    auto panel = tyGlobals().processPanelManager;
    return panel ? panel->processCellWithKey(key) : nullptr;
}

// The row's target receives the result.
void finishRow(const platform::Ref<TYProcessCellBase>& cell, const std::string& key, TYRetCode code) {
    if (!cell) return;
    // A reference of its own keeps the target alive through the call, even if the row lets go of
    // it while the completion runs.
    const auto target = cell->targetRep();
    // The two target types are tried in this order and only one is told. A null target, or one of
    // neither type, gets nothing.
    if (auto* rep = dynamic_cast<TYGenericRep*>(target.get()))
        rep->operationFinished(key, nullptr, code);
    else if (auto* other = dynamic_cast<TYCompletionTarget*>(target.get()))
        other->operationFinished(key, nullptr, code);
}

std::string parentPath(const std::string& path) { return stringByDeletingLastPathComponent(path, '/'); }

// The path less its last extension: where a backup "path.<secs>" came from.
std::string originalOfBackup(const std::string& backup) {
    // "/a/report.txt.1700000000" gives "/a/report.txt": only the last extension goes. A dot before
    // the last slash belongs to a folder, so "/a.b/file" comes back whole instead of being cut to
    // "/a".
    const auto dot = backup.rfind('.');
    const auto slash = backup.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return backup;
    return backup.substr(0, dot);
}

// Either lookup is enough; the attributes are read only when exists says no.
bool anythingAt(const std::string& path) {
    return platform::FileManager::exists(path) || platform::FileManager::attributes(path, false).has_value();
}

// Settles the set-aside copies of replaced items: dropped once the operation
// put something in each one's place, else moved back to its own name.
void settleBackups(const std::vector<std::string>& backups, bool succeeded) {
    // Each backup is judged by itself. If the operation succeeded but left nothing at "/a/x", then
    // "/a/x.1700000000" is moved back while its neighbours are dropped. An empty list, as for a
    // duplicate or a link, does nothing.
    for (const auto& backup : backups) {
        const std::string original = originalOfBackup(backup);
        if (succeeded && anythingAt(original))
            platform::FileManager::remove(backup);
        else
            platform::FileManager::move(backup, original);
    }
}

// The workspace's file operation for the kind of an op on the workspace road.
platform::WorkspaceOperation workspaceOperationFor(TYOpCode op) {
    // Every kind without a case of its own becomes Destroy, so a new kind put on the workspace
    // road needs a case here first, or its items would be destroyed.
    switch (opInfo(op).kind) {
    case TYFileOpKind::Move: return platform::WorkspaceOperation::Move;
    case TYFileOpKind::Copy: return platform::WorkspaceOperation::Copy;
    case TYFileOpKind::Duplicate: return platform::WorkspaceOperation::Duplicate;
    case TYFileOpKind::Link: return platform::WorkspaceOperation::Link;
    default: return platform::WorkspaceOperation::Destroy;
    }
}

void noteChanged(const std::string& folder) {
    if (auto workspace = tyGlobals().workspace) workspace->noteFileSystemChanged(folder);
}

// The worker road: a non-empty list goes to the worker runner; an empty one
// ends the row at once with 1.
int startOnWorker(const platform::Ref<TYLocalConnection>& object, const std::optional<TYFileRep::RepArray>& list,
                  const std::string& key) {
    // A missing list and an empty one are treated alike. The op is set to None before
    // operationFinished because that method tests it to clear the row's op too, and flag 1 makes
    // it leave the backups alone. The answer is 1 since the row has already been ended and the
    // caller must not end it again.
    if (!list || list->empty()) {
        object->returnValue(1);
        object->op(TYOpCode::None);
        object->opTag(1);
        object->operationFinished(1);
        return 1;
    }
    // The object must be complete before the runner gets it: the worker may start at once, so
    // nothing on this side writes to it after the next call.
    object->srcFileReps(*list);
    TYThreadArgument::newThreadForOp(object->op(), object, nullptr, key);
    return 1;
}

// Copies each replaced item aside to "path.<secs>" and removes it. On a
// failure the user is told, the items already set aside are moved back, and
// the answer is false.
bool setReplacedAside(const TYFileRep::RepArray& replaced, std::vector<std::string>& backups) {
    // The time is taken once, so all items of one operation share a suffix. At 1700000000, "/a/x"
    // goes to "/a/x.1700000000". The suffix holds no dot, which is what lets originalOfBackup find
    // the old name by cutting at the last one.
    const long seconds = static_cast<long>(std::time(nullptr));
    for (const auto& rep : replaced) {
        if (!rep) continue;
        const std::string path = rep->fullPath();
        const std::string backup = platform::format("%@.%ld", path, seconds);
        bool copied =
            platform::FileManager::copy(path, backup, nullptr, {}, platform::FileManager::CopyMode::Preserving);
        // The item is removed only after its copy succeeded, so until then the original stays
        // untouched in its place.
        bool removed = copied && platform::FileManager::remove(path);
        if (!removed) {
            if (auto controller = tyGlobals().appDelegate)
                controller->runAlertSheetInWindow(
                    controller->currentViewerWindow(), platform::localizedString("Alert"), "", "", "", nullptr,
                    platform::localizedString("failed to replace %@, please remove manually and try again!"), {path});
            // A copy that failed is dropped; one whose item could not be
            // removed (wholly) is kept, as it may be all that is left of it.
            if (!copied)
                platform::FileManager::remove(backup);
            else if (!anythingAt(path))
                platform::FileManager::move(backup, path);
            // The list holds only the items before this one, as an item is added after both its
            // steps worked; the current item was dealt with just above. Passing false moves each
            // of them back.
            settleBackups(backups, false);
            backups.clear();
            return false;
        }
        // Recorded only now, so every path in the list stands for an item that was copied and
        // removed.
        backups.push_back(backup);
    }
    return true;
}

// Answers 0 only when the replaced items could not be set aside; on every other path the row is
// ended here or will be ended by the notification, and the answer is 1.
int workspaceRoad(TYOpCode op, const RepRef& target, const RepRef& source, const std::string& srcFolder,
                  const std::vector<std::string>& names, const TYFileRep::RepArray& replaced, const std::string& key) {
    std::vector<std::string> backups;
    if (!setReplacedAside(replaced, backups)) return 0;

    // These starting values mean failure: without a workspace they stay as they are, and the row
    // ends with Failed below.
    bool succeeded = false;
    long tag = 0;
    try {
        if (auto workspace = tyGlobals().workspace)
            succeeded = workspace->performFileOperation(workspaceOperationFor(op), srcFolder,
                                                        target ? target->fullPath() : std::string(), names, tag);
    } catch (const std::exception&) {
        // The tag is passed by reference and may have been filled before the exception, so it is
        // cleared as well. The operation then counts as ended and the backups are put back.
        succeeded = false;
        tag = 0;
    }
    // The folder is reported whatever the outcome, even while the operation is still running. It
    // is empty when the source has no parent.
    if (!srcFolder.empty()) noteChanged(srcFolder);
    if (target) noteChanged(parentPath(target->fullPath()));

    // A positive tag that was not started brings no notification: it has ended too.
    if (tag <= 0 || !succeeded) {
        // Tag 0 with success is an operation done at once: backups are dropped and the row gets
        // Done. Tag 5 without success is a failure: backups are moved back and the row gets
        // Failed. The backups are settled first, so the target finds the disk in its final state.
        settleBackups(backups, succeeded);
        finishRow(rowOf(key), key, succeeded ? TYRetCode::Done : TYRetCode::Failed);
        return 1;
    }
    // Only a running operation needs an object, to keep the tag and the backups until the
    // notification comes.
    auto object = TYLocalConnection::newConnectionForKey(key, op, target, source);
    object->opTag(tag);
    object->backupPaths(backups);
    // Success is assumed here; didPerformFileOp changes it to 2 if the notification reports a
    // failure.
    object->returnValue(1);
    // Observing comes last because the handler compares the tag and then settles the backups, so
    // both must be in place.
    object->observeWorkspace();
    return 1;
}

int trashRoad(const RepRef& source, const std::string& key) {
    std::vector<std::string> paths;
    for (const auto& member : source->selectedArray())
        if (member) paths.push_back(member->fullPath());
    // Stays true when there is nothing to move, so an empty selection ends the row with Done.
    bool all = true;
    if (!paths.empty()) {
        std::string folder = source->parent() ? source->parent()->fullPath() : std::string();
        // moveFilesToTrash refuses an empty folder, so for a source without a parent path the
        // folder of the first item is used.
        if (folder.empty()) folder = parentPath(paths.front());
        all = TYLocalConnection::moveFilesToTrash(paths, folder);
    }
    finishRow(rowOf(key), key, all ? TYRetCode::Done : TYRetCode::Failed);
    return 1;
}

}   // namespace

void TYLocalConnection::registerClass() {
    // Made on the first call and kept until the program ends. The factory below hands out this
    // same object on each request, and needs no capture because the variable is static.
    static const auto classObject = platform::make<TYLocalConnectionClass>();
    platform::ClassRegistry::shared().registerClass("TYLocalConnection",
                                                    [] { return platform::Ref<platform::Object>(classObject); });
}

platform::Ref<TYLocalConnection> TYLocalConnection::newConnectionForKey(const std::string& key, TYOpCode op,
                                                                        const RepRef& target, const RepRef& source) {
    auto object = TYConnection::newConnectionForKey<TYLocalConnection>(key, nullptr);
    object->op(op);
    object->srcRep(source);
    object->targetRep(target);
    return object;
}

int TYLocalConnection::fileOp(TYOpCode op, const RepRef& target, const GenericRef& sourceRep, const std::string& key) {
    const RepRef source = fileRep(sourceRep);
    if (!source) return 0;
    const auto parent = source->parent();
    const std::string srcFolder = parent ? parent->fullPath() : std::string();
    // The road comes from the op's entry in the op table, so an op is rerouted there and not here.
    // The worker road leaves the switch and continues below it.
    switch (opInfo(op).localRoad) {
    case TYLocalRoad::Workspace: {
        // Moves and copies ask about the entries they replace, which are
        // set aside first.
        const TYFileOpKind kind = opInfo(op).kind;
        // The other kinds pass the source's names as they are, with no replaced items, so no
        // backups are made for them.
        if (kind != TYFileOpKind::Move && kind != TYFileOpKind::Copy)
            return workspaceRoad(op, target, source, srcFolder, source->fileNameArray(), {}, key);
        TYFileRep::RepArray replaced;
        // One call gives both the files to work on and, through the third argument, the items they
        // will replace.
        const auto list = source->assembleFilesForOp(op, target, &replaced, key);
        const auto names = list ? TYFileRep::nameArrayForFiles(*list) : std::vector<std::string>{};
        // Nothing is left to do, and nothing has been set aside yet. Unlike an empty list on the
        // worker road, this leaves the row for the caller to end.
        if (names.empty()) return 0;
        return workspaceRoad(op, target, source, srcFolder, names, replaced, key);
    }
    case TYLocalRoad::Trash: return trashRoad(source, key);
    case TYLocalRoad::Worker: break;
    }
    auto object = newConnectionForKey(key, op, target, nullptr);
    object->srcRep(source);
    // This form of assembleFilesForOp reports no replaced items, so the worker road sets nothing
    // aside.
    return startOnWorker(object, source->assembleFilesForOp(op, target, key), key);
}

int TYLocalConnection::localToRemote(const GenericRef& rep, const RepRef& folder, TYOpCode op, const std::string& key) {
    return fileOp(op, folder, rep, key);
}

int TYLocalConnection::changeName(const GenericRef& rep, const std::string& name, const std::string& key) {
    const RepRef source = fileRep(rep);
    if (!source) return 0;
    auto object = newConnectionForKey(key, TYOpCode::Rename, nullptr, source);
    object->newName(name);
    // The list is the source itself, not its selection, so it is never empty and a rename always
    // reaches the worker.
    return startOnWorker(object, TYFileRep::RepArray{source}, key);
}

int TYLocalConnection::setGroup(const std::string& group, const GenericRef& rep, const std::string& key,
                                int recursive) {
    const RepRef source = fileRep(rep);
    if (!source) return 0;
    auto object = newConnectionForKey(key, TYOpCode::SetGroup, nullptr, source);
    // The group and the flag travel on the object, because the runner is given only the op, the
    // object and the key.
    object->groupName(group);
    object->recursiveFlag(recursive);
    return startOnWorker(object, source->assembleFilesForOp(TYOpCode::SetGroup, nullptr, key), key);
}

int TYLocalConnection::setOwner(const std::string& owner, const GenericRef& rep, const std::string& key,
                                int recursive) {
    const RepRef source = fileRep(rep);
    if (!source) return 0;
    // Same course as setGroup; the op is what tells the worker whether to use the owner or the
    // group.
    auto object = newConnectionForKey(key, TYOpCode::SetOwner, nullptr, source);
    object->ownerName(owner);
    object->recursiveFlag(recursive);
    return startOnWorker(object, source->assembleFilesForOp(TYOpCode::SetOwner, nullptr, key), key);
}

int TYLocalConnection::setPerms(int mode, const GenericRef& rep, int recursive, int changedFlag, int directories,
                                int files, const std::string& key) {
    const RepRef source = fileRep(rep);
    if (!source) return 0;
    auto object = newConnectionForKey(key, TYOpCode::SetPermissions, nullptr, source);
    // All settings must be stored before startOnWorker, which may set the worker going at once.
    object->recursiveFlag(recursive);
    object->directoryFlag(directories);
    object->fileFlag(files);
    object->changedFlag(changedFlag);
    object->perms(mode);
    return startOnWorker(object, source->assembleFilesForOp(TYOpCode::SetPermissions, nullptr, key), key);
}

// --- URL download (op 59) ---------------------------------------------------------------------

int TYLocalConnection::downloadURL(const std::string& url, int openViewer, int startedApp, int postAction) {
    auto& defaults = platform::standardUserDefaults();
    auto controller = tyGlobals().appDelegate;
    auto panel = tyGlobals().processPanelManager;
    // Without the controller no question or alert can be shown, and without the panel there is no
    // row, so the call ends quietly.
    if (!controller || !panel) return 1;
    const std::string directory = defaults.string("TYDownloadDirectory");
    const auto local = controller->getLocalViewer(0);
    // An empty setting is not looked up. It ends in the same alert as a missing local viewer or a
    // folder that cannot be found.
    const RepRef folder = (local && !directory.empty()) ? local->directoryForPath(directory) : nullptr;
    if (!folder) {
        controller->runAlertSheetInWindow(controller->loginPanel(), platform::localizedString("File Transfer"), "", "",
                                          "", nullptr, platform::localizedString("Cannot use the download folder %@"),
                                          {directory});
        return 1;
    }
    // Done before the folder is asked for its files below, so that the check for an existing file
    // does not rest on an earlier listing.
    folder->reloadSelf();

    // A URL the tool will not be given asks nothing: its row ends with why.
    std::string name;
    // An empty newName means the file keeps its name, and a resumeLocation of 0 means the transfer
    // starts at the beginning.
    std::string newName;
    double resumeLocation = 0;
    if (const auto parts = platform::splitURL(url); TYDownloadAgent::acceptsURL(parts))
        name = TYDownloadAgent::fileNameOf(*parts);
    // The folder is asked only about a usable file name. When there is none, no question comes up
    // and the download goes on to get its row.
    if (const RepRef existing = TYDownloadAgent::isFileName(name) ? folder->fileWithName(name) : nullptr) {
        if (defaults.boolean("TYDownloadRename")) {
            // All names in the folder are collected so that duplicateName can pick one that is not
            // taken.
            StringArray names;
            if (const auto files = folder->fileDict())
                for (const auto& [fileName, rep] : *files) names.push_back(fileName);
            newName = existing->duplicateName(names, "");
        } else {
            const int answer = controller->runAlertSheetInWindow(
                controller->loginPanel(), platform::localizedString("File Transfer"),
                platform::localizedString("Replace"), platform::localizedString("Resume Transfer"),
                platform::localizedString("Abort"), nullptr,
                platform::localizedString("A file named %@ already exists in the download folder (%@)"),
                {name, directory});
            // The user gave up. No row has been added yet, so there is nothing to undo.
            if (answer == -1) return 1;
            // With 4096 bytes already there, the transfer resumes at 4096. Any other answer leaves
            // 0, so the file is fetched from the start.
            if (answer == 0) resumeLocation = existing->fSize();
        }
    }

    // A second download into the same folder gets no row and does not start.
    const std::string key = panel->addOp(TYOpCode::Download, nullptr, folder, nullptr, 1, 1);
    if (key.empty()) return 1;
    // The local viewer is passed as the site here, while the file operations above pass none.
    auto object = TYConnection::newConnectionForKey<TYLocalConnection>(key, local);
    if (!newName.empty()) object->newName(newName);
    object->targetDir(folder->fullPath());
    object->targetRep(folder);
    object->isDownload(1);
    object->downloadURL(url);
    object->openViewer(openViewer);
    object->startedApp(startedApp);
    object->resumeLocation(resumeLocation);
    object->postAction(postAction);
    object->op(TYOpCode::Download);
    object->transactionDisplayType(4);
    if (auto cell = panel->processCellWithKey(key)) cell->setDisplayString();
    // Comes after all the fields are set, since the worker may read any of them as soon as it
    // starts.
    TYThreadArgument::newThreadForOp(TYOpCode::Download, object, nullptr, key);
    return 1;
}

bool TYLocalConnection::moveFilesToTrash(const std::vector<std::string>& paths, const std::string& parent) {
    if (parent.empty()) return false;
    auto workspace = tyGlobals().workspace;
    if (!workspace) return false;
    bool all = false;
    try {
        all = workspace->moveToTrash(paths);
    } catch (const std::exception&) {
        // An exception counts as not every item having arrived, though some may have.
        all = false;
    }
    // Reported even after a failure, because part of the items may already have left the folder.
    noteChanged(parent);
    return all;
}

// --- the workspace's completion ---------------------------------------------------------------

void TYLocalConnection::observeWorkspace() {
    // The handler holds only a weak reference. A strong one would let the notification centre keep
    // the object alive after its row is gone, and the destructor could not end the observing.
    std::weak_ptr<TYLocalConnection> weak = std::static_pointer_cast<TYLocalConnection>(self());
    observerToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::DidPerformFileOperationNotification, [weak](const platform::Notification& notification) {
            if (auto object = weak.lock()) object->didPerformFileOp(notification);
        });
    isObserver(1);
}

void TYLocalConnection::stopObserving() {
    // Token 0 stands for not observing, so a second call removes nothing.
    if (observerToken_) platform::NotificationCenter::defaultCenter().removeObserver(observerToken_);
    observerToken_ = 0;
    isObserver(0);
}

void TYLocalConnection::didPerformFileOp(const platform::Notification& notification) {
    const platform::Value& info = notification.userInfo;
    // Without a dictionary the tag is 0, which never matches, because workspaceRoad starts
    // observing only with a positive tag.
    const long tag = info.isDictionary() ? static_cast<long>(info[platform::OperationNumberKey].integerValue()) : 0;
    std::printf("in didPerformFileOp, operation:%ld, opTag:%ld\n", tag, opTag());
    std::fflush(stdout);
    // Each waiting object hears of every completion. One with tag 7 ignores a notification for 9
    // and goes on waiting.
    if (tag != opTag()) return;
    // A workspace that says how the operation ended is believed.
    if (info.isDictionary() && info[platform::OperationSucceededKey].isBoolean() &&
        !info[platform::OperationSucceededKey].boolValue())
        returnValue(2);
    // Unless the notification carried a Boolean false, returnValue is still the 1 set at the
    // start. Flag 0 has the backups settled to match.
    operationFinished(0);
}

void TYLocalConnection::operationFinished(int flag) {
    // The row owns this object and may go with the completion.
    const auto keep = self();
    const std::string key = connectionKey();
    const auto cell = rowOf(key);
    // Only an operation with nothing to do arrives here with None, set by startOnWorker; the row's
    // op is cleared before its target hears of the end.
    if (op() == TYOpCode::None && cell) cell->op(TYOpCode::None);
    if (flag == 0) settleBackups(backupPaths(), returnValue() == 1);
    // Observing ends before the target is told, so no later notification can finish this operation
    // a second time.
    if (isObserver()) stopObserving();
    // Comes last, as the completion may release the row; the local references to the row and to
    // this object keep both valid until the call returns.
    finishRow(cell, key, static_cast<TYRetCode>(returnValue()));
}

}   // namespace tessaray
