// The primitives of a shell operation that are not data transfers: link
// targets and link kinds, the synchronous reload of a folder, the change of
// a session's working folder, symbolic links, backups and new folders on
// the remote side. All run on the operation's worker thread.

#include "tessaray/remote/shell/TYRexecOperation.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/model/TYOpInfo.h"
#include "tessaray/model/TYRemoteFileSystemRep.h"
#include "tessaray/operations/TYFileTransfer.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/Sleeper.h"
#include "platform/core/ValueObject.h"
#include "tessaray/remote/shell/CommandParser.h"
#include "tessaray/remote/shell/TYRexecFileRep.h"
#include "tessaray/remote/shell/TYRexecFileSystemRep.h"
#include "tessaray/remote/shell/TYTemplateRun.h"

namespace tessaray {

namespace {

using enum codes::TYOpCode;

// The English text itself is the lookup key, so rewording a message at a call site also changes
// the key its translation is found under.
std::string L(const std::string& english) { return platform::mainBundle().localizedString(english, "", ""); }

// A folder another operation is loading is looked at again after this many
// seconds, at most kLoadingWaits times.
constexpr double kLoadingPause = 3.0;
// With the pause above this bounds the wait in loadSingleLinktarget at 21 times 3 seconds, roughly
// a minute, before the link counts as unresolved.
constexpr int kLoadingWaits = 21;

// The ops whose target is a shell site (uploads, save-back, remote to remote).
bool writesToShellSite(TYOpCode op) { return isTransferPass(op) && writesRemote(op); }

using Run = TYTemplateRun;

// The folder part and the last component of a link text.
std::pair<std::string, std::string> splitLinkText(const std::string& text) {
    // "../lib/a.so" splits into "../lib" and "a.so", "a.so" into an empty folder and "a.so", and
    // "/etc" into "/" and "etc", so that the root is not mistaken for a missing folder part. A
    // text ending in a slash gives an empty last component, which the caller has to reject.
    const auto slash = text.rfind('/');
    if (slash == std::string::npos) return {std::string(), text};
    return {slash == 0 ? std::string("/") : text.substr(0, slash), text.substr(slash + 1)};
}

std::string joinRemote(const std::string& folder, const std::string& name, char separator) {
    // The empty folder has to be handled before back() is called on it. The next test keeps the
    // root from getting a doubled separator: "/" and "etc" give "/etc", "/usr" and "lib" give
    // "/usr/lib".
    if (folder.empty()) return name;
    if (folder.back() == separator) return folder + name;
    return folder + separator + name;
}

}   // namespace

// --- working folder, links ------------------------------------------------------

TYRetCode TYRexecOperation::cdToDir(const std::string& path, const HandleRef& handle) {
    const Run r = runOnSession(connectionObject(), handle, "cdtodir", {bourneString(path)});
    // A stop is looked at before the result, so a command cut short by a cancel is not reported as
    // a failed one.
    if (connStatus() == TYConnStatus::Stopped) return TYRetCode::Cancelled;
    if (r.result != kCommandOK) {
        appendErrorStringWithData(r.object());
        return TYRetCode::Failed;
    }
    const std::string text = r.text();
    // The command can run properly and still not reach the folder: only a reply starting with "0"
    // means the session now stands in it.
    if (!text.empty() && text[0] == '0') return TYRetCode::Done;
    // The shell's own complaint ("can't cd to ...") ends with its line feed.
    if (appendErrorStringWithData(r.object()) == 1 && !text.empty()) addToErrorString(text);
    return TYRetCode::Failed;
}

int TYRexecOperation::checkLinkFor(const RepRef& rep) {
    if (!rep) return 0;
    // The answer of allocateHandle is not used; whether there is a session to ask is decided by
    // targetHandle below.
    allocateHandle();
    if (!targetHandle()) return 0;
    const RepRef parent = rep->parent();
    const Run r =
        runOnSession(connectionObject(), targetHandle(), "checklink",
                     {bourneString(parent ? parent->fullPath() : std::string()), bourneString(rep->filename())});
    const std::string text = localString(r.text());
    const auto lineEnd = text.find('\n');
    // The character just before the first line feed decides: "current@\n" gives 1, "current/\n"
    // gives 0. A reply without a line feed, or one that starts with it, gives 0 too, and the test
    // for lineEnd > 0 keeps the index from going below the start.
    return lineEnd != std::string::npos && lineEnd > 0 && text[lineEnd - 1] == '@' ? 1 : 0;
}

TYConnection::RepRef TYRexecOperation::loadSingleLinktarget(const RepRef& rep) {
    if (!rep) return nullptr;
    const std::string text = rep->linkTo();
    if (text.empty()) return nullptr;
    const RepRef parent = rep->parent();
    const std::string parentPath = parent ? parent->fullPath() : std::string();
    const auto [folderPart, last] = splitLinkText(text);
    // A link text such as "/usr/lib/" names no entry after its last slash, so there is nothing to
    // look up.
    if (last.empty()) return nullptr;

    // A bare name (or a path into the link's own folder) needs no command.
    if (folderPart.empty() || folderPart == parentPath) return parent ? parent->fileWithName(last) : nullptr;

    const SiteRef site = rep->fsRep();
    if (!site) return nullptr;
    const char separator = site->separatorChar() ? site->separatorChar() : '/';
    // A relative folder part is taken from the link's own folder, as the host does.
    const std::string folderPath =
        folderPart[0] == separator ? folderPart : joinRemote(parentPath, folderPart, separator);
    // For a link in "/usr/lib" with the text "../share/x" the path asked for here is
    // "/usr/lib/../share"; the dots are left in it for repForPath to deal with.
    const RepRef folder = site->repForPath(folderPath);
    if (!folder || !folder->isDirectory()) return nullptr;

    // Another operation may be filling this folder, so its listing is awaited instead of parsing a
    // second one into the same object. The limit is tested before each sleep: after 21 pauses a
    // folder still loading gives none, and so does a stop.
    for (int waits = 0; folder->isLoading(); ++waits) {
        if (waits == kLoadingWaits || connStatus() == TYConnStatus::Stopped) return nullptr;
        platform::Sleeper::shared().sleep(kLoadingPause, *statusAddress());
    }
    // After the wait the entry may already be there, which saves the command.
    if (RepRef child = folder->fileWithName(last)) return child;

    auto shellSite = std::dynamic_pointer_cast<TYRexecFileSystemRep>(site);
    auto listed = std::dynamic_pointer_cast<TYRexecFileRep>(folder);
    // Both casts must succeed: the site supplies the listing paths and flags, the folder the
    // parser for the reply.
    if (connStatus() == TYConnStatus::Stopped || !shellSite || !listed) return nullptr;
    // The link's own folder and the unjoined folder part go out as two arguments, while the joined
    // folderPath is used only to find the local object.
    const Run r = runOnSession(connectionObject(), targetHandle(), "linkresolve",
                               {bourneString(parentPath), bourneString(folderPart), TYPlainText(shellSite->lsPath()),
                                TYPlainText(shellSite->lsFlags()), TYPlainText("d"), bourneString(last),
                                TYPlainText(shellSite->uuencodePath())});
    if (connStatus() == TYConnStatus::Stopped) return nullptr;
    if (r.result == kCommandOK && !r.isEmpty()) {
        std::string error;
        listed->parseData(r.reply, ListFolder, site, folder->fullPath(), 1, &error);
        // Only one entry was listed: the folder is loaded again when shown.
        folder->repStatus(TYRepStatus::NotLoaded);
        if (!error.empty()) addToErrorString(error);
    }
    // The lookup is repeated because parseData may have added the entry; a failed or empty listing
    // leaves it unknown and gives none.
    return folder->fileWithName(last);
}

int TYRexecOperation::resolveLinkRep(const RepRef& rep) {
    // From here the cheapest source is tried first: a target already known locally, then a folder
    // already loaded, then the listing of a single entry, and last a trial change into the link
    // itself.
    if (!rep || !rep->isLink()) return TYRetCode::Done;
    reportProgress(platform::format(L("Resolving %@"), rep->fullPath()));
    if (const RepRef parent = rep->parent()) parent->updateCurrentVersion(false);

    if (!rep->linkTo().empty()) {
        std::string targetPath;
        if (const RepRef target = rep->linkTargetPath(&targetPath)) {
            rep->fileType(target->fileType());
            return TYRetCode::Done;
        }
    }
    if (connStatus() != TYConnStatus::Running) return TYRetCode::Cancelled;
    // A link whose contents are already listed has proved to be a folder. Leaving here keeps that
    // listing, which the last step would mark as not loaded.
    if (rep->isDirectory() && rep->repStatus() == TYRepStatus::Valid) {
        rep->resetFilePackage();
        return TYRetCode::Done;
    }
    if (const RepRef target = loadSingleLinktarget(rep)) {
        rep->fileType(target->fileType());
        return TYRetCode::Done;
    }
    // loadSingleLinktarget answers none for a stop as well as for an unknown target, so the status
    // is checked again before another command is sent.
    if (connStatus() != TYConnStatus::Running) return TYRetCode::Cancelled;
    const Run r = runOnSession(connectionObject(), targetHandle(), "cdtodir", {bourneString(rep->fullPath())});
    if (r.result != kCommandOK) {
        errorString(r.text());
        return TYRetCode::Failed;
    }
    const std::string text = r.text();
    // If the shell can change into the link, it leads to a folder. Any other reply marks the link
    // as unknown but still ends with Done, since a link without a usable target is a finding and
    // not an error of the operation.
    rep->fileType(!text.empty() && text[0] == '0' ? TYFileType::Folder : TYFileType::UnknownLink);
    rep->repStatus(TYRepStatus::NotLoaded);
    return TYRetCode::Done;
}

TYRetCode TYRexecOperation::synchronousValidate(const RepRef& rep) {
    if (!rep) return TYRetCode::Failed;
    const SiteRef source = srcConnectionObject();
    // A transfer can have two sites, and the folder must be listed through the session of the site
    // it belongs to; anything not on the source is taken to be on the target.
    const bool onSource = source && rep->fsRep() == source;
    const SiteRef site = onSource ? source : connectionObject();
    if (allocateHandle() != TYRetCode::Done) return TYRetCode::ErrorText;
    HandleRef session = onSource ? srcHandle() : targetHandle();
    // The source session may not have been taken yet. It is fetched on demand and kept in
    // srcHandle, so that later steps find the same one.
    if (onSource && !session) {
        if (auto remote = std::dynamic_pointer_cast<TYRemoteFileSystemRep>(source)) {
            std::string error;
            session = remote->getFileHandle(&error, self());
            if (!error.empty()) addToErrorString(error);
            if (session) srcHandle(session);
        }
    }
    if (!session) return TYRetCode::Failed;

    // The list command below gets no path, so the session must stand in the folder first. The
    // result of cdToDir is passed on unchanged, which keeps Cancelled apart from Failed.
    if (const TYRetCode changed = cdToDir(rep->fullPath(), session); changed != TYRetCode::Done) return changed;

    auto shellSite = std::dynamic_pointer_cast<TYRexecFileSystemRep>(site);
    auto listed = std::dynamic_pointer_cast<TYRexecFileRep>(rep);
    if (!shellSite || !listed) return TYRetCode::Failed;
    const Run r = runOnSession(site, session, "filelist",
                               {TYPlainText(shellSite->lsPath()), TYPlainText(shellSite->lsFlags()), TYPlainText(""),
                                TYPlainText(shellSite->uuencodePath())});
    if (connStatus() == TYConnStatus::Stopped) return TYRetCode::Cancelled;
    if (r.result != kCommandOK) {
        appendErrorStringWithData(r.object());
        return TYRetCode::Failed;
    }
    // An empty reply is accepted without parsing, and the folder's status stays as it was.
    if (r.isEmpty()) return TYRetCode::Done;
    std::string error;
    const int parsed = listed->parseData(r.reply, ListFolder, site, rep->fullPath(), 1, &error);
    if (!error.empty()) addToErrorString(error);
    // Text from the parser is reported even when the listing was usable; only its return value
    // decides about failure.
    if (parsed != 1) return TYRetCode::Failed;
    // Unlike loadSingleLinktarget, this listed the whole folder, so it may count as loaded.
    rep->repStatus(TYRepStatus::Valid);
    return TYRetCode::Done;
}

TYRetCode TYRexecOperation::createSymbolicLinkFor(const RepRef& rep) {
    // When the op does not write to a shell site, the base class makes the link. The backup
    // methods below divide the work the same way.
    if (!writesToShellSite(op())) return TYConnection::createSymbolicLinkFor(rep);
    if (!rep) return TYRetCode::Failed;
    const SiteRef repSite = rep->fsRep();
    const char separator = repSite && repSite->separatorChar() ? repSite->separatorChar() : '/';
    const Run r =
        runOnSession(connectionObject(), targetHandle(), "linkfile",
                     {bourneString(rep->linkTo()), bourneString(joinRemote(targetDir(), rep->filename(), separator))});
    // The command is silent on success, so any text is a complaint. A missing reply is told apart
    // from an empty one and counts as failure.
    if (r.result == kCommandOK && !r.reply.isNull() && r.isEmpty()) return TYRetCode::Done;
    appendErrorStringWithData(r.object());
    return TYRetCode::Failed;
}

TYRetCode TYRexecOperation::makeRemoteDirectory(const std::string& path) {
    const Run r = runOnSession(connectionObject(), targetHandle(), "newfolder", {bourneString(path)});
    // Any output means failure. The text is not added to errorString here, so the caller only
    // learns that it failed.
    return r.result == kCommandOK && r.isEmpty() ? TYRetCode::Done : TYRetCode::Failed;
}

// --- backups ------------------------------------------------------------------------

std::optional<std::string> TYRexecOperation::backupFileTransfer(const platform::Ref<TYFileTransfer>& node) {
    if (!writesToShellSite(op())) return TYConnection::backupFileTransfer(node);
    const RepRef rep = node ? node->fileRep() : nullptr;
    const RepRef folder = targetRep();
    if (!rep || !folder) return std::nullopt;
    const std::string name = rep->filename();
    // Nothing of that name is shown at the target: nothing to keep.
    if (!folder->fileWithName(name)) return std::nullopt;
    // "report.txt" becomes "report.txt.tybbackup". It is a bare name inside targetDir(), and this
    // same name is what removeBackupFile and restoreBackup expect back.
    const std::string backup = name + ".tybbackup";
    const Run r =
        runOnSession(connectionObject(), targetHandle(), "backup_file",
                     {bourneString(targetDir()), bourneString(backup), bourneString(name), bourneString(backup)});
    const std::string text = r.text();
    if (r.result == kCommandOK && !text.empty() && text[0] == '0') return backup;
    addToErrorString(platform::format(L("%@ is not writable, backup failed\n"), bourneString(targetDir()).text()));
    // No value stands both for nothing to keep and for a failed backup; only the line added to
    // errorString tells the two apart.
    return std::nullopt;
}

TYRetCode TYRexecOperation::removeBackupFile(const std::string& backup) {
    // An empty name means that no backup was made, so there is nothing to remove.
    if (backup.empty()) return TYRetCode::Done;
    if (!writesToShellSite(op())) return TYConnection::removeBackupFile(backup);
    const Run r = runOnSession(connectionObject(), targetHandle(), "deletefile",
                               {bourneString(targetDir()), bourneString(backup), bourneString(backup),
                                bourneString(backup), bourneString(backup)});
    const std::string text = r.text();
    // Unlike a delete, an empty reply is a failure here: the template prints "1".
    if (r.result != kCommandOK || text.empty() || text[0] != '1') {
        addToErrorString(platform::format(L("Could not remove backup file %@\n"), backup));
        return TYRetCode::Failed;
    }
    const RepRef target = targetRep();
    const RepRef source = srcRep();
    const SiteRef site = target ? target->fsRep() : nullptr;
    auto shellSite = std::dynamic_pointer_cast<TYRexecFileSystemRep>(connectionObject());
    if (op() == SaveBack && site && site->isRoot() && source && shellSite) {
        // The saved file gets its listed owner and group back: exactly that
        // one name, never what lies below a folder or behind a link.
        const std::string name = source->filename();
        // The target may be the folder holding the file or the file itself. In a folder the entry
        // is looked up by name; if it is not listed, the owner and group of the target itself are
        // used.
        const RepRef listed = target->isDirectory() ? target->fileWithName(name) : nullptr;
        const RepRef owned = listed ? listed : target;
        if (!owned->fileOwner().empty() && !owned->fileGroup().empty()) {
            // The result is not looked at: the backup is already gone at this point, and Done
            // refers to its removal.
            runOnSession(connectionObject(), targetHandle(), "setownergroup",
                         {bourneString(targetDir()), TYPlainText(shellSite->chownPath()), TYPlainText("-h"),
                          bourneString(owned->fileOwner()), bourneString(owned->fileGroup()), bourneString(name)});
        }
    }
    return TYRetCode::Done;
}

TYRetCode TYRexecOperation::restoreBackup(const std::string& backup, const RepRef& rep) {
    if (backup.empty()) return TYRetCode::Done;
    if (!writesToShellSite(op())) return TYConnection::restoreBackup(backup, rep);
    if (!rep) return TYRetCode::Done;
    // Only bare names are sent, without targetDir() as in the backup and delete commands, so the
    // session must already stand in the target folder. The reply is not read; Done says no more
    // than that the command was run.
    runOnSession(
        connectionObject(), targetHandle(), "restore_backup",
        {bourneString(rep->filename()), bourneString(backup), bourneString(rep->filename()), bourneString(backup)});
    return TYRetCode::Done;
}

}   // namespace tessaray
