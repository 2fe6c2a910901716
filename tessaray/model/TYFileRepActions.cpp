// The user's actions on file reps: the questions asked before an operation
// starts (home folder, delete or Trash, existing names), the operation's row
// with its placeholders, drops, copies of local paths, downloads, renaming,
// names of duplicates and new items, the drop tests, group and owner; and
// opening reps in applications.
#include "tessaray/foundation/NSArrayAdditions.h"
#include "tessaray/model/TYFileRep.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/NSUserDefaultsAdditions.h"
#include "tessaray/foundation/TYThreadChecks.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYUserQuestion.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYFileTypeServices.h"
#include "tessaray/model/TYLocalMultipleRep.h"
#include "tessaray/model/TYMultipleRep.h"
#include "tessaray/model/TYOpInfo.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/workspace/Workspace.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/TextEncoding.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/ValueObject.h"
#include "platform/workspace/DesktopEntries.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace tessaray {

namespace {

// The first two keys are fields of one application entry. kAppList sits a level higher, in the
// record kept for an extension or a type, and holds an array of such entries.
const char* const kAppPath = "TYIconEntryAppPath";
const char* const kAppName = "TYIconEntryAppName";
const char* const kAppList = "TYIconEntryAppList";

// The English text is itself the lookup key, so a string reworded in the code needs the same
// change in the translations. Formats are translated before they are filled, so a translation has
// to keep the placeholders.
std::string L(const std::string& english) { return platform::mainBundle().localizedString(english, "", ""); }

// An alert in the current viewer window; without a controller the default
// button's answer (nothing is shown, nothing is asked).
int alert(const std::string& title, const std::string& defaultButton, const std::string& alternateButton,
          const std::string& otherButton, const std::string& format, const std::vector<platform::FormatArg>& args) {
    auto controller = tyGlobals().appDelegate;
    if (!controller) return 1;
    // The callers read the answer as 1 for the default button and 0 for the alternate one;
    // openDocumentInApp reads -1 as the third button. Swapping the buttons of a question therefore
    // changes which number means consent.
    return controller->runAlertSheetInWindow(controller->currentViewerWindow(), title, defaultButton, alternateButton,
                                             otherButton, nullptr, format, args);
}

// Answers an empty string for a value that is not a dictionary, has no path or has a path of
// another kind, so callers can treat an empty result as "no application" without checking the
// entry themselves.
std::string entryPath(const platform::Value& entry) {
    if (!entry.isDictionary()) return "";
    const auto& d = entry.asDictionary();
    auto it = d.find(kAppPath);
    return it != d.end() && it->second.isString() ? it->second.asString() : "";
}

// The application's name is taken from the last component of its path, so an entry built here has
// the same two fields as those read from the tables.
platform::Value newEntry(const std::string& path) {
    return platform::Value::dictionary(
        {{kAppPath, platform::Value(path)}, {kAppName, platform::Value(lastPathComponent(path))}});
}

// Two entries count as the same application when their paths are equal; the names play no part.
// The result is signed so that -1 can mean "not listed", and callers test it before using it as an
// index.
std::ptrdiff_t indexOfPath(const platform::Array& list, const std::string& path) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (entryPath(list[i]) == path) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// Looks up table[key][kAppList]. A missing key or a value of the wrong kind at either level gives
// an empty array, so the result can be searched or looped over directly.
platform::Array appList(const platform::Dictionary& table, const std::string& key) {
    auto it = table.find(key);
    if (it == table.end() || !it->second.isDictionary()) return {};
    const auto& d = it->second.asDictionary();
    auto list = d.find(kAppList);
    return list != d.end() && list->second.isArray() ? list->second.asArray() : platform::Array{};
}

}   // namespace

// ---- names ---------------------------------------------------------------------------

std::string TYFileRep::newNameForBase(const std::string& base, const platform::Ref<TYFileRep>& dir) {
    // Without a folder there is nothing to clash with, and the base is returned unchecked.
    if (!dir || !dir->fileWithName(base)) return base;
    // Counts up without a limit until the folder has no item of that name. With "NewFolder" and
    // "NewFolder1" present, the result is "NewFolder2".
    for (int i = 1;; ++i) {
        std::string name = platform::format("%@%d", base, i);
        if (!dir->fileWithName(name)) return name;
    }
}

// Builds candidates from the name without its extension and returns the first one not in names.
// With the formats untranslated and the word "Copy", "report.txt" gives "report Copy.txt", then
// "report 2.txt", "report 3.txt" and so on. With an empty word the first candidate is "report
// 1.txt".
std::string TYFileRep::duplicateNameFor(const std::string& name, const StringArray& names, const std::string& word) {
    // The extension as filenameExtension answers it: a dot file loses its dot first.
    const std::string extension = pathExtension(name.size() > 1 && name[0] == '.' ? name.substr(1) : name);
    // The extra 1 removes the dot before the extension: "report.txt" has 10 characters, and 10 - 3
    // - 1 leaves the 6 of "report". The leading dot of a dot file stays in the base, so ".bashrc"
    // has no extension and becomes ".bashrc Copy".
    const std::string base = extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
    for (int i = 1; i <= 50; ++i) {
        std::string candidate = (i == 1 && !word.empty()) ? platform::format(L("%@ %@"), base, word)
                                                          : platform::format(L("%@ %d"), base, i);
        if (!extension.empty()) candidate += "." + extension;
        if (std::find(names.begin(), names.end(), candidate) == names.end()) return candidate;
    }
    // After 50 taken candidates the search gives up. The empty string is the failure answer, which
    // callers have to test before using it as a name.
    return "";
}

std::string TYFileRep::duplicateNameFor(const std::string& name, const StringArray& names) {
    return duplicateNameFor(name, names, L("Copy"));
}

// Adds the audible sign of failure to the static search: when no candidate is free the controller
// beeps, and the empty string is still returned to the caller.
std::string TYFileRep::duplicateName(const StringArray& names, const std::string& word) const {
    std::string candidate = duplicateNameFor(filename(), names, word);
    if (candidate.empty())
        if (auto controller = tyGlobals().appDelegate) controller->beep();
    return candidate;
}

std::string TYFileRep::duplicateName() const {
    auto folder = parent();
    // A rep without a parent has no siblings to compare with, so it gets the empty answer, without
    // the beep.
    if (!folder) return "";
    StringArray names;
    for (const auto& child : folder->fileArray()) names.push_back(child->filename());
    return duplicateName(names, L("Copy"));
}

StringArray TYFileRep::duplicateNameList() const { return {filename(), duplicateName()}; }

// ---- questions -------------------------------------------------------------------------

bool TYFileRep::confirmHomeFolderOperation(TYOpCode op) {
    // An operation without a short name cannot be put into the question, so it is allowed without
    // asking.
    auto shortName = shortOpName(op);
    if (!shortName) return true;
    // Continue is the alternate button, hence the comparison with 0. Abort is the default, so when
    // there is no controller to ask, alert answers 1 and the operation is refused.
    return alert(L("Alert"), L("Abort"), L("Continue"), "", L("You are about to %@ your Home Folder, are you sure?"),
                 {*shortName}) == 0;
}

// Answers the reps the operation should work on, here just this one, or nullopt when the user
// stops it. An empty filesToReplace does not prove that the target is free of the name: it also
// stays empty when the operation or the preference rules the question out.
std::optional<TYFileRep::RepArray> TYFileRep::assembleFilesForOp(TYOpCode op, const platform::Ref<TYFileRep>& target,
                                                                 RepArray* filesToReplace, const std::string& key) {
    if (filesToReplace) filesToReplace->clear();
    const bool intoOwnParent = target && target == parent();
    if (target && asksBeforeReplacing(op, intoOwnParent) &&
        platform::UserDefaults::standard().boolean("TYOverwriteWarning")) {
        // A folder never opened is read first: its loaded children alone
        // would let a file of the same name be replaced unasked.
        if (auto site = target->fsRep()) site->knowNamesIn(target);
        // Only the user's Replace, answer 1, lets the operation go on. The existing rep is then
        // reported through filesToReplace, if the caller passed one; nothing is removed here.
        if (auto existing = target->fileWithName(filename())) {
            TYUserQuestion question{
                key, L("File Transfer"), L("Replace"), L("Stop"), "", fileComparisonMessageWithRep(existing)};
            const int answer = askUserAndWait(question, 1);
            if (answer != 1) return std::nullopt;
            if (filesToReplace) filesToReplace->push_back(existing);
        }
    }
    return RepArray{selfAs<TYFileRep>()};
}

std::optional<std::string> TYFileRep::assembleFileNamesForOp(TYOpCode op, const platform::Ref<TYFileRep>& target,
                                                             const std::string& key) {
    // The replace question is still asked, but as no list is passed, the caller does not learn
    // which file would be replaced. A stop by the user comes back as nullopt.
    auto reps = assembleFilesForOp(op, target, nullptr, key);
    if (!reps || reps->empty()) return std::nullopt;
    return componentsJoinedByString(nameArrayForFiles(*reps), " ");
}

std::string TYFileRep::fileComparisonMessageWithRep(const platform::Ref<TYFileRep>& existing) const {
    if (!existing) return "";
    // A rep compared with itself would always come out as identical and of equal size, which says
    // nothing, so the case is logged and gives no message.
    if (existing.get() == this) {
        platform::logLine(0, "ERROR: self compare in fileComparisonMessageWithRep");
        return "";
    }
    const auto theirs = existing->modifyDate();
    const auto mine = modifyDate();
    // Two files compare by size whatever their kinds (a local document and
    // a plain remote file); a folder on either side says so.
    std::string sizeWord = L("(folder)");
    if (!existing->isDirectory() && !isDirectory()) {
        const auto existingSize = static_cast<long long>(existing->fSize());
        const auto incomingSize = static_cast<long long>(fSize());
        // The words describe the existing file as seen from the incoming one. With 100 bytes
        // existing and 300 incoming the message says "(smaller)", and the dates below follow the
        // same direction.
        sizeWord = existingSize == incomingSize  ? L("(equal size)")
                   : existingSize < incomingSize ? L("(smaller)")
                                                 : L("(bigger)");
    }
    // This wording also stands when either date is unknown, not just when both are equal. The
    // three formats take the size word first and the path second, matching the arguments of the
    // final call.
    std::string format = "An identical %@ version of %@ already exists";
    if (theirs && mine) {
        const double a = theirs->unixTime();
        const double b = mine->unixTime();
        if (a < b)
            format = "An older %@ version of %@ already exists";
        else if (a > b)
            format = "A newer %@ version of %@ already exists";
    }
    return platform::format(L(format), sizeWord, existing->fullPath());
}

// ---- starting operations ------------------------------------------------------------------

platform::Ref<TYFileRep> TYFileRep::newItemPlaceholder(const platform::Ref<TYFileRep>& folder, TYFileType type,
                                                       const std::string& base, int mode) {
    if (!folder) return nullptr;
    auto site = fsRep();
    auto rep = folder->ownRepClass()(type, newNameForBase(base, folder), site);
    if (!rep) return nullptr;
    rep->fileType(type);
    rep->repStatus(TYRepStatus::Valid);
    rep->permissions(mode);
    rep->parent(folder);
    folder->addFileRep(rep);
    return rep;
}

// Chooses the target handed to the operation. Removals have none; creating operations get a new
// placeholder, which is already in its folder on return; the others work on this rep. For
// Duplicate, returning this rep means that no placeholder could be made.
platform::Ref<TYFileRep> TYFileRep::setupForFileOp(TYOpCode op, const platform::Ref<TYFileRep>& source,
                                                   const platform::Ref<TYInfoDictionary>& /*info*/) {
    using enum codes::TYOpCode;
    if (isRemoval(op)) return nullptr;
    switch (op) {
    case Duplicate: {
        // The source is what gets duplicated when there is one. Name, type, class and site of the
        // placeholder all come from that original, not from the receiver.
        auto original = source ? source : selfAs<TYFileRep>();
        // A selection is never filed in a folder: its members are
        // duplicated without placeholders.
        if (original->isMultiple()) return selfAs<TYFileRep>();
        auto folder = original->parent();
        const std::string name = original->duplicateName();
        if (!folder || name.empty()) return selfAs<TYFileRep>();
        auto rep = original->ownRepClass()(original->fileType(), name, original->fsRep());
        if (!rep) return selfAs<TYFileRep>();
        rep->parent(folder);
        folder->addFileRep(rep);
        return rep;
    }
    // The modes are octal: 0777 gives all rights to everyone, while 0644 lets the owner write and
    // the rest only read.
    case NewFolder: return newItemPlaceholder(directoryAncestor(), TYFileType::Folder, L("NewFolder"), 0777);
    case NewFile: return newItemPlaceholder(directoryAncestor(), TYFileType::PlainFile, L("NewFile"), 0644);
    default: return selfAs<TYFileRep>();
    }
}

// Runs in a fixed order: the questions, the target, the operation's row, then the site. The
// questions come first because setupForFileOp may already add a placeholder to a folder, which a
// user who cancels should not see.
void TYFileRep::fileOp(TYOpCode op, const platform::Ref<TYFileRep>& source) {
    assertMainThread("TYFileRep::fileOp");
    using enum codes::TYOpCode;
    auto site = fsRep();
    if (!isMultiple() && source && source->isHomeDirectory() && !confirmHomeFolderOperation(op)) return;
    // The question is decided by the operation's kind, and its answer may replace op. This has to
    // happen before op is used for the info key, the target and the row, so that a move to the
    // Trash is treated as one from there on.
    if (!isMultiple() && opInfo(op).kind == TYFileOpKind::Delete) {
        const std::string message = L("Do you really want to delete %@? (This operation cannot be undone)");
        if (site && site->canMoveToTrash()) {
            const int answer = alert(L("Alert"), L("Delete"), L("Move To Trash"), L("Cancel"), message, {fullPath()});
            // With a Trash there are three answers: 1 keeps the deletion, 0 turns it into a move
            // to the Trash, and anything else leaves without doing anything.
            if (answer == 0)
                op = MoveToTrash;
            else if (answer != 1)
                return;
        } else if (alert(L("Alert"), L("Delete"), L("Cancel"), "", message, {fullPath()}) != 1) {
            return;
        }
    }
    platform::Ref<TYInfoDictionary> info;
    if (source) {
        info = platform::make<TYInfoDictionary>();
        (*info)[std::to_string(op)] = source;
    }
    auto target = setupForFileOp(op, source, info);
    // Applies only when the preference for deleting expanded archives is set: the site is told to
    // select the source's parent before the operation starts, while the archive is still there.
    if (isArchiveOp(op) && site && source &&
        platform::UserDefaults::standard().boolean("TYDeleteArchivesAfterExpanding"))
        site->selectParentOf(source);
    // A created item is passed along in the row's info together with a mark that it needs
    // selecting. The dictionary may not exist yet, since it was made above only for an operation
    // with a source.
    if (createsItem(op) && target) {
        if (!info) info = platform::make<TYInfoDictionary>();
        (*info)["TargetRep"] = target;
        (*info)["TargetNeedsSelect"] = platform::box(std::string("YES"));
    }
    // An empty key means that no operation was started, so the site must not be called. Otherwise
    // the key ties the site's work and the final report to the same row.
    const std::string key = startOperation(op, source, info, 1, 0);
    if (key.empty()) return;
    // A site that answers 0, or no site at all, means the operation is closed right here. The
    // row's info is cleared before the finish is reported, so the order of the two steps matters.
    if (!site || site->fileOp(op, target, source, key) == 0) {
        if (auto panel = tyGlobals().processPanelManager)
            if (auto cell = panel->processCellWithKey(key)) cell->infoDict(nullptr);
        TYGenericRep::operationFinished(key, nullptr, TYRetCode::Done);
    }
}

// The receiver is the destination and source is what was dropped on it. The operation follows from
// which of the two sites is local; a missing site counts as not local.
void TYFileRep::remoteFileDropped(const platform::Ref<TYFileRep>& source, int mode) {
    assertMainThread("TYFileRep::remoteFileDropped");
    using enum codes::TYOpCode;
    if (!source) return;
    auto site = fsRep();
    auto sourceSite = source->fsRep();
    TYOpCode op;
    // A download keeps its own code whatever the sites are, so this test has to precede the choice
    // by location.
    if (mode == Download) {
        op = Download;
    } else {
        const bool fromLocal = sourceSite && sourceSite->isLocal();
        const bool toLocal = site && site->isLocal();
        // Within local sites the mode picks link, move or copy, with copy for any other value. For
        // the remaining pairs only the direction sets the code, for example LocalToRemotePrepare
        // for a local file dropped on a remote folder; the mode itself still reaches the site
        // below.
        if (fromLocal && toLocal)
            op = mode == TYDropModeLink ? DropLink : mode == TYDropModeMove ? Move : Copy;
        else if (fromLocal)
            op = LocalToRemotePrepare;
        else if (toLocal)
            op = RemoteToLocalPrepare;
        else
            op = RemoteToRemotePrepare;
    }
    const std::string key = startOperation(op, source, nullptr, 1, 1);
    if (key.empty()) return;
    if (!site || site->remoteCopyRep(source, selfAs<TYFileRep>(), mode, op, key) == 0)
        TYGenericRep::operationFinished(key, nullptr, TYRetCode::Done);
}

// The op argument is used twice: as an operation code for the home folder question and the
// save-back case, and unchanged as the mode given to remoteFileDropped at the end.
void TYFileRep::copyLocalPath(const StringArray& paths, int op) {
    assertMainThread("TYFileRep::copyLocalPath");
    const TYOpCode code = static_cast<TYOpCode>(op);
    const std::string home = platform::FileManager::homeDirectory();
    if (std::find(paths.begin(), paths.end(), home) != paths.end() && !confirmHomeFolderOperation(code)) return;
    auto controller = tyGlobals().appDelegate;
    auto local = controller ? controller->getLocalViewer(0) : nullptr;
    if (!local) return;
    RepArray reps;
    for (const auto& path : paths) {
        if (auto rep = local->repForPath(path)) {
            reps.push_back(rep);
            continue;
        }
        // With several paths the user can continue, answer 0, and the missing one is skipped;
        // Abort drops the whole copy, including the reps already found. A single path offers only
        // Abort.
        const int answer = alert(L("Alert"), L("Abort"), paths.size() > 1 ? L("Continue") : "", "",
                                 L("Copying Failed: Cannot Find %@"), {path});
        if (answer != 0) return;
    }
    if (reps.empty()) return;
    // Saving back is not a drop into this rep. The receiver is the document itself, so the local
    // file is sent to its parent folder, and just the last rep found is used.
    if (code == TYOpCode::SaveBackPrepare) {
        const std::string key = startOperation(code, nullptr, nullptr, 1, 1);
        if (key.empty()) return;
        auto site = fsRep();
        if (!site || site->localToRemote(reps.back(), parent(), code, key) == 0)
            operationFinished(key, nullptr, TYRetCode::Done);
        return;
    }
    if (auto selection = TYMultipleRep::newWithReps<TYLocalMultipleRep>(reps, local)) remoteFileDropped(selection, op);
}

std::string TYFileRep::downloadDirectory() {
    std::string folder = platform::UserDefaults::standard().string("TYDownloadDirectory");
    return folder.empty() ? platform::downloadFolder() : folder;
}

// Makes sure the download folder exists, then treats the download as a drop of this rep on the
// local folder. The result true means the drop was handed over, not that the transfer was started
// or has ended.
bool TYFileRep::download() {
    assertMainThread("TYFileRep::download");
    const std::string folder = downloadDirectory();
    bool isFolder = false;
    if (platform::FileManager::exists(folder, &isFolder)) {
        if (!isFolder) {
            alert(L("Alert"), "", "", "",
                  L("%@ exists, but it is not a directory. Please designate another download directory in the "
                    "Preferences Panel!"),
                  {folder});
            return false;
        }
    } else if (!platform::FileManager::createDirectory(folder)) {
        alert(L("Alert"), "", "", "", L("Cannot create download directory %@, download aborted!"), {folder});
        return false;
    }
    auto controller = tyGlobals().appDelegate;
    auto local = controller ? controller->getLocalViewer(0) : nullptr;
    auto folderRep = local ? local->directoryForPath(folder) : nullptr;
    if (!folderRep) return false;
    // The folder may just have been created or changed outside the program, so its rep is reloaded
    // before anything is dropped on it.
    folderRep->reloadSelf();
    folderRep->remoteFileDropped(selfAs<TYFileRep>(), TYOpCode::Download);
    return true;
}

// Refuses with 0, after an alert, when the parent already has an item of the new name. Without a
// parent that check is skipped, and the base class decides alone.
int TYFileRep::changeNameTo(const std::string& newName) {
    if (auto folder = parent())
        if (folder->fileWithCSName(newName)) {
            alert(L("Alert"), "", "", "", L("A file named %@ already exists!"), {newName});
            return 0;
        }
    return TYGenericRep::changeNameTo(newName);
}

// ---- drop tests ------------------------------------------------------------------------------

bool TYFileRep::canAcceptFileDrop(const platform::Ref<TYFileRep>& dragged, bool isLinkDrop, bool* isSameVolume) {
    if (!dragged) return false;
    auto me = selfAs<TYFileRep>();
    if (auto selection = std::dynamic_pointer_cast<TYMultipleRep>(dragged))
        if (selection->includesRep(me)) return false;
    if (dragged.get() == this) return false;
    if (shouldDisplayAsFile()) return false;
    // Prevents a folder from being put inside itself, such as /a dropped on /a/b.
    if (dragged->isAncestorOf(me)) return false;
    if (repStatus() < TYRepStatus::Unreadable) return false;
    // An item already lies in its own folder, so moving or copying it there is refused. A link
    // next to its original is a sensible request and passes.
    if (!isLinkDrop && dragged->parent() == me) return false;
    if (!isDirectory()) return false;
    if (isSameVolume) *isSameVolume = isOnSameVolumeAs(dragged);
    return true;
}

// Answers from the first path alone: its local rep is looked up and put through canAcceptFileDrop
// as an ordinary drop, not a link.
bool TYFileRep::canAcceptExternalPaths(const StringArray& paths, bool* isSameVolume) {
    if (paths.empty() || !isDirectory() || repStatus() < TYRepStatus::Unreadable) return false;
    const std::string& first = paths.front();
    const std::string folderPath = stringByDeletingLastPathComponent(first);
    // The item is looked up through its parent folder, so a path that yields no separate parent,
    // such as a bare name, cannot be tested and is refused.
    if (folderPath.empty() || folderPath == first) return false;
    auto controller = tyGlobals().appDelegate;
    auto local = controller ? controller->getLocalViewer(0) : nullptr;
    auto folder = local ? local->directoryForPath(folderPath) : nullptr;
    if (!folder) return false;
    // A folder that is not valid yet gets one reload. Its status is read again right away, and if
    // it is still not valid the drop is refused.
    if (folder->repStatus() != TYRepStatus::Valid) {
        folder->reloadSelf();
        if (folder->repStatus() != TYRepStatus::Valid) return false;
    }
    auto item = folder->fileWithName(lastPathComponent(first));
    return item && canAcceptFileDrop(item, false, isSameVolume);
}

// ---- owners, group and owner changes -------------------------------------------------------------

StringArray TYFileRep::ownerNames() const {
    StringArray names;
    auto add = [&names](const std::string& owner) {
        if (!owner.empty() && std::find(names.begin(), names.end(), owner) == names.end()) names.push_back(owner);
    };
    for (const auto& child : fileArray()) add(child->fileOwner());
    add(fileOwner());
    return names;
}

// Works like setOwner below: a key is needed before the site is called, and the finish is reported
// here only when there is no site or it answers 0.
void TYFileRep::setGroup(const std::string& name, int recursive) {
    const std::string key = startOperation(TYOpCode::SetGroup, nullptr, nullptr, 0, 0);
    if (key.empty()) return;
    auto site = fsRep();
    if (!site || site->setGroup(name, selfAs<TYGenericRep>(), key, recursive) == 0)
        TYGenericRep::operationFinished(key, nullptr, TYRetCode::Done);
}

void TYFileRep::setOwner(const std::string& name, int recursive) {
    const std::string key = startOperation(TYOpCode::SetOwner, nullptr, nullptr, 0, 0);
    if (key.empty()) return;
    auto site = fsRep();
    if (!site || site->setOwner(name, selfAs<TYGenericRep>(), key, recursive) == 0)
        TYGenericRep::operationFinished(key, nullptr, TYRetCode::Done);
}

// ---- opening --------------------------------------------------------------------------------------

std::string TYFileRep::localOpenPath() const {
    if (isLink()) {
        std::string target;
        if (linkTargetPath(&target) && !target.empty()) return target;
    }
    return fullPath();
}

// Builds the list in order of preference, and defaultAppToOpen relies on the first entry being the
// best choice. Only a rep without a name gives nullopt; a list with no entries is a possible
// answer.
std::optional<platform::Array> TYFileRep::appsToOpen() {
    const std::string name = filename();
    if (name.empty()) return std::nullopt;
    const std::string extension = filenameExtension();
    const bool claimed = isClaimedType();
    auto services = TYFileTypeServices::shared();
    platform::Dictionary suffixes = services ? services->suffixDict() : platform::Dictionary{};
    // An empty table is taken as not built yet, so it is rebuilt once and read again. It may still
    // be empty afterwards, which the lookups below tolerate.
    if (services && suffixes.empty()) {
        services->rebuildSuffixMappings();
        suffixes = services->suffixDict();
    }
    const platform::Value defaultEntry =
        services ? platform::Value(services->defaultOpenAppDict()) : platform::Value::dictionary();
    const std::string defaultPath = entryPath(defaultEntry);

    // The system's application: the workspace is asked about the local file,
    // or by the name alone for a file of another site. The desktop's choice
    // for the type comes first even when it is also the default open
    // application (which stands in for the desktop's text editor).
    std::string systemApp;
    if (claimed || !extension.empty())
        if (auto workspace = tyGlobals().workspace) {
            std::string app, type;
            const bool known = isLocal() ? workspace->getInfoForFile(fullPath(), app, type)
                                         : workspace->getInfoForName(name, app, type);
            // An item that is itself an application gets no system application here.
            if (known && type != platform::ApplicationFileType) systemApp = app;
        }

    platform::Array list = extension.empty() ? platform::Array{} : appList(suffixes, extension);
    // The entry is copied out before the erase, which would otherwise destroy it. The index has to
    // be a valid one, so both callers test for -1 first.
    auto moveToFront = [&list](std::ptrdiff_t index) {
        platform::Value entry = list[static_cast<std::size_t>(index)];
        list.erase(list.begin() + index);
        list.insert(list.begin(), std::move(entry));
    };
    if (!extension.empty()) {
        if (!systemApp.empty()) {
            const auto index = indexOfPath(list, systemApp);
            if (index >= 0)
                moveToFront(index);
            else
                list.insert(list.begin(), newEntry(systemApp));
        }
        // The user's choice is handled after the system's application so that it ends up ahead of
        // it. With A and B listed for the suffix, B from the system and C chosen, the list goes
        // from A, B to B, A and then C, B, A.
        auto defaultsIt = tyGlobals().appDefaults.find("TYSuffixDefaults");
        if (defaultsIt != tyGlobals().appDefaults.end() && defaultsIt->second.isDictionary() &&
            defaultsIt->second.contains(extension)) {
            const platform::Value choice = defaultsIt->second.asDictionary().at(extension);
            const std::string choicePath = entryPath(choice);
            if (choicePath.empty() || !platform::FileManager::exists(choicePath)) {
                // This changes the shared defaults table, so asking for the list can have a side
                // effect: the stale choice is not found again on the next call.
                defaultsIt->second.remove(extension);   // the application is gone
            } else {
                const auto index = indexOfPath(list, choicePath);
                if (index >= 0)
                    moveToFront(index);
                else
                    list.insert(list.begin(), choice);
            }
        }
    }
    if (!list.empty()) {
        // When the suffix already has applications, the default one is only a last resort and goes
        // to the end, unless it is listed already.
        if (!defaultPath.empty() && indexOfPath(list, defaultPath) < 0) list.push_back(defaultEntry);
    } else {
        if (!defaultPath.empty()) list.push_back(defaultEntry);
        if (!systemApp.empty() && systemApp != defaultPath) {
            // A claimed type prefers the system's application to the default one: without an
            // extension, system application S and default D give S, D.
            if (claimed)
                list.insert(list.begin(), newEntry(systemApp));
            else
                list.push_back(newEntry(systemApp));
        }
    }
    const std::string type = typeString();
    if (!type.empty() && services)
        for (const auto& entry : appList(services->typeDict(), type)) {
            // Applications known for the type go behind those found so far, and one already listed
            // is skipped, so its earlier, better place is kept.
            const std::string path = entryPath(entry);
            if (!path.empty() && indexOfPath(list, path) < 0) list.push_back(entry);
        }
    if (services)
        for (const auto& entry : services->omniOpenAppDicts()) {
            const std::string path = entryPath(entry);
            if (indexOfPath(list, path) < 0) list.push_back(entry);
        }
    return list;
}

std::string TYFileRep::defaultAppToOpen() {
    auto apps = appsToOpen();
    if (!apps || apps->empty()) return "";
    return entryPath(apps->front());
}

// Returns 2 when the document cannot be opened, 0 when the user declines, and otherwise whatever
// the file type services answer. An empty application means the first one from appsToOpen.
int TYFileRep::openDocumentInApp(const std::string& application) {
    assertMainThread("TYFileRep::openDocumentInApp");
    std::string name = filename();
    bool check = true;
    if (isLink() && !linkTo().empty()) {
        // A link is judged by its target: both the test for being openable and the name checked
        // for international characters come from there, as the link's own name may differ.
        if (auto target = linkTargetPath(nullptr)) {
            if (!target->isOpenable()) return 2;
            name = target->filename();
        } else {
            check = false;   // handed on as it is
        }
    } else if (!isOpenable()) {
        return 2;
    }
    auto site = fsRep();
    if (check && site && site->characterEncoding() != platform::TextEncoding::UTF8 && tessaray::isUpperAscii(name) &&
        !platform::UserDefaults::standard().boolean("TYSeenIntlOpenWarning")) {
        const int answer =
            alert(L("Alert"), L("Open"), L("Cancel"), L("Cancel and don't show this message in the future"), "%@",
                  {L("The file name contains international characters wich may not translate correctly to the local "
                     "system. For that reason, local editing of this document may fail. Are you sure you want to "
                     "open this file?")});
        // The third button cancels this opening too. It also stores the preference, so later
        // documents with such names open without the question.
        if (answer == -1) {
            writePersistentDefaults("TYSeenIntlOpenWarning", platform::Value(std::string("YES")));
            return 0;
        }
        if (answer != 1) return 0;
    }
    // The application is looked up only after the user has agreed, since building the list may
    // rebuild the suffix table and drop a stale choice.
    const std::string app = application.empty() ? defaultAppToOpen() : application;
    auto services = TYFileTypeServices::shared();
    if (!services) return 2;
    return services->openNewDocument(selfAs<TYFileRep>(), app, site ? site->monitoresDocs() : 0);
}

}   // namespace tessaray
