// The FTP operation's dispatcher steps: each op code becomes FTP verbs on
// the borrowed control connection or a walk of the recursive engine, whose
// per-entry primitives (remove, make folder, permissions, backups) are
// answered here with FTP commands. Also reloading a folder on the spot and
// resolving links.
#include "tessaray/remote/ftp/TYFTPOperation.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYOpInfo.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/Sleeper.h"
#include "platform/core/ValueObject.h"
#include "tessaray/remote/ftp/TYFTPFileRep.h"
#include "tessaray/remote/shell/TYShellTrace.h"

#include <unistd.h>

#include <cstdio>

namespace tessaray {

namespace {

using enum codes::TYOpCode;

std::string L(const std::string& text) { return platform::localizedString(text); }

platform::Ref<platform::Object> boxed(const std::string& text) { return platform::box(platform::Value(text)); }

// A null entry gives an empty path. An entry without a parent object still gets a folder: the last
// component is cut from its own path, using its site's separator, or '/' when it has no site.
std::string parentPathOf(const TYConnection::RepRef& rep) {
    if (!rep) return {};
    if (auto parent = rep->parent()) return parent->fullPath();
    auto site = rep->fsRep();
    return stringByDeletingLastPathComponent(rep->fullPath(), site ? site->separatorChar() : '/');
}

// Class 2 (or, with below3, any class under 3) of a command's answer; a
// failed send (0 or negative) is never a success.
bool positive(int reply) { return reply == TYFTPReplyClass::PositiveCompletion; }
bool below3(int reply) { return reply > 0 && reply < TYFTPReplyClass::PositiveIntermediate; }

// A listing (data with its closing NUL) parsed into the folder entry.
std::string parseInto(const TYConnection::RepRef& folder, platform::Data&& data,
                      const platform::Ref<TYFileSystemRep>& site) {
    std::string error;
    auto ftpFolder = std::dynamic_pointer_cast<TYFTPFileRep>(folder);
    // A size of 1 is the closing NUL alone, so an empty listing is not handed to the parser. The
    // result is then empty, just as it is for an entry that is not an FTP one.
    if (ftpFolder && data.size() > 1)
        ftpFolder->parseData(platform::Value(std::move(data)), ListFolder, site, folder->fullPath(), 1, &error);
    return error;
}

}   // namespace

// Null when no source connection is held or when the one held is not an FTP connection.
platform::Ref<TYFTPFileHandle> TYFTPOperation::ftpSourceHandle() const {
    return std::dynamic_pointer_cast<TYFTPFileHandle>(srcHandle());
}

// The result is the reply's class, while the reply text goes to reply_string() and the full code
// to code_. The next command overwrites both, so a caller that needs the reason must take it
// before sending anything else. Without a site nothing is sent and 0 comes back, which positive()
// and below3() both count as a failure.
int TYFTPOperation::command(const std::string& text, const platform::Ref<TYFTPFileHandle>& handle,
                            const platform::Ref<TYFTPFileSystemRep>& site, int flags) {
    if (!site) return 0;
    return site->commandWithFlags(text, flags, handle, reply_string(), &code_, statusAddress());
}

// ---- op 3 -------------------------------------------------------------------------------------------------

TYRetCode TYFTPOperation::loadFolderAttempt(platform::Ref<platform::Object>* returnObject) {
    auto site = ftpSite();
    if (!site) return TYRetCode::Failed;
    // A listing beyond the limits fails as it is, without reloads: another
    // try would meet the same listing.
    if (site->ftpStyle() == TYFTPStyle::FTPStyleUnknown) {
        // The listing command is still open for a site of unknown style. The connection must stand
        // in the folder before findListCommand() tries what works there; dirCommand() below relies
        // on that outcome.
        const TYRetCode changed = cdToDir(srcDir(), targetHandle());
        if (changed != TYRetCode::Done) return changed;
        const int found = findListCommand();
        if (listingRefused()) return TYRetCode::ErrorText;
        if (found != 1) return static_cast<TYRetCode>(found);
    }
    reportProgress(platform::format(L("Receiving Data for %@"), srcDir()));
    platform::Data data;
    int result = loadDir(srcDir(), site->dirCommand(), &data);
    if (listingRefused()) return TYRetCode::ErrorText;
    if (result != 1) {
        const RepRef source = srcRep();
        // The error text can show that the folder is gone from the server. Its entry then removes
        // itself, and result 5 keeps the check below from turning this into the general failure 2.
        if (source && source->errorStatusForString(errorString()) == TYRepStatus::Deleted) {
            source->deleteSelf();
            result = 5;
        }
    }
    // A listing counts only when the server closed it with 226. A load that returned 1 but ended
    // with code 250 becomes 2, and its data is not handed out. Other failures without a 226 become
    // 2 as well, except the 5 set above.
    if (result != 5 && code() != 226) {
        TYTrace(0, platform::format("ERROR LOADING %@\n", srcDir()));
        result = 2;
    }
    if (result == 1) {
        if (returnObject) *returnObject = platform::box(platform::Value(std::move(data)));
        return TYRetCode::Done;
    }
    // The server's last reply says why, unless the failing step already did.
    if (errorString().empty()) updateErrorString();
    return static_cast<TYRetCode>(result);
}

// ---- the other ops --------------------------------------------------------------------------------------------

void TYFTPOperation::giveBackError(platform::Ref<platform::Object>* returnObject) {
    // The text is handed over even when it is empty, so after a success the caller receives an
    // empty string object, not an untouched pointer.
    if (returnObject) *returnObject = boxed(errorString());
}

// Judges an op whose steps report through the error text instead of a return value: empty text
// means success. For this to hold, a failing step must leave text behind. The stop is tested
// first, so a stopped op is Cancelled whatever text it gathered.
TYRetCode TYFTPOperation::errorResult(platform::Ref<platform::Object>* returnObject) {
    if (connStatus() != TYConnStatus::Running) return TYRetCode::Cancelled;
    giveBackError(returnObject);
    return errorString().empty() ? TYRetCode::Done : TYRetCode::Failed;
}

TYRetCode TYFTPOperation::failedStep(platform::Ref<platform::Object>* returnObject) {
    // The reason comes from the server's last reply, so this has to run before any further command
    // replaces that reply.
    updateErrorString();
    giveBackError(returnObject);
    return TYRetCode::Failed;
}

// On false the error text has already been handed to returnObject, so the caller just returns its
// code.
bool TYFTPOperation::moreHandle(platform::Ref<platform::Object>* returnObject) {
    if (allocateHandle() == TYRetCode::Done) return true;
    giveBackError(returnObject);
    return false;
}

TYRetCode TYFTPOperation::dispatchOp(TYOpCode op, platform::Ref<platform::Object>* returnObject) {
    // The two passes of a transfer are picked out before the table is asked, so the runsOn.ftp
    // test applies to the remaining ops alone.
    if (isPreparingPass(op))
        return isServerToServerOp(op) ? serverPreparingPassOp(returnObject) : preparingPassOp(op, returnObject);
    if (isTransferPass(op)) return transferPassOp(returnObject);
    if (!opInfo(op).runsOn.ftp) return unknownOp(op, returnObject);
    switch (op) {
    case FTPServerTest: {
        const TYRetCode result = remoteTest();
        giveBackError(returnObject);
        return result;
    }
    // A 4xx reply such as 421 means the connection is of no use now. A 500 from a server that does
    // not know NOOP still counts as Done, because the server did answer.
    case FTPNoOp: return command("NOOP") == TYFTPReplyClass::TransientNegative ? TYRetCode::Failed : TYRetCode::Done;
    case SetPermissions: return setPermissionsOp(returnObject);
    // FTP servers tell nothing of their volumes: the answer is that there is
    // nothing to show.
    case MountPointInfo: return TYRetCode::Done;
    case Rename: return renameEntryOp(returnObject);
    case Size: return folderSizeOp(returnObject);
    case Move:
    case Copy:
    case Duplicate: return serverCopyOp(op, returnObject);
    case Delete: return deleteOp(returnObject);
    case NewFolder: return newFolderOp(returnObject);
    // The run of the connection itself, not of the shell operation it derives from.
    case LoadLinkTarget: return TYConnection::runCommand(op, returnObject);   // NOLINT(bugprone-parent-virtual-call)
    case NewFile: return newFileOp(returnObject);
    case ResolveLinks: return resolveFolderLinksOp(returnObject);
    default: return unknownOp(op, returnObject);
    }
}

// An op this site cannot run fails instead of reporting work that was never
// done.
TYRetCode TYFTPOperation::unknownOp(TYOpCode op, platform::Ref<platform::Object>* returnObject) {
    TYTrace(0, "Unknown operation!!!\n");
    addToErrorString(platform::format(L("Unknown operation %d"), static_cast<int>(op)));
    giveBackError(returnObject);
    return TYRetCode::Failed;
}

TYRetCode TYFTPOperation::setPermissionsOp(platform::Ref<platform::Object>* returnObject) {
    // setPermissions() sends bare file names, so the connection must stand in the parent folder
    // first. The result of the walk is dropped on purpose: errorResult() reads the outcome from
    // the error text.
    if (cdToDir(parentPathOf(srcRep()), targetHandle()) != TYRetCode::Done) return failedStep(returnObject);
    recursiveOp(SetPermissions, targetHandle());
    return errorResult(returnObject);
}

TYRetCode TYFTPOperation::renameEntryOp(platform::Ref<platform::Object>* returnObject) {
    const RepRef source = srcRep();
    TYRetCode result = TYRetCode::Failed;
    // Each step runs only if the one before it succeeded: enter the folder, RNFR answered with
    // class 3 (350), RNTO answered with class 2 (250). For this op targetDir() holds the new name
    // that RNTO sends, not a folder to enter.
    if (cdToDir(srcDir(), targetHandle()) == TYRetCode::Done && source &&
        command("RNFR " + source->filename()) == TYFTPReplyClass::PositiveIntermediate &&
        positive(command("RNTO " + targetDir())))
        result = TYRetCode::Done;
    if (result != TYRetCode::Done) updateErrorString();
    giveBackError(returnObject);
    return result;
}

TYRetCode TYFTPOperation::folderSizeOp(platform::Ref<platform::Object>* returnObject) {
    const RepRef source = srcRep();
    // The walk comes first because it brings in the folders' contents; collecting the sizes
    // afterwards adds up what the entries then hold.
    const TYRetCode walked = recursiveOp(Size, targetHandle());
    if (source) source->collectRecursiveSize();
    // A tree without end is an error; a folder that could not be listed
    // only leaves its size out.
    return walked != TYRetCode::Done && walkTooDeep() ? errorResult(returnObject) : TYRetCode::Done;
}

TYRetCode TYFTPOperation::serverCopyOp(TYOpCode op, platform::Ref<platform::Object>* returnObject) {
    RepRef from = srcRep();
    // Without a single source entry the first of the list takes its place, since its site decides
    // which server the source connection is borrowed from. With neither, there is nothing to copy.
    if (!from) {
        const auto reps = srcFileReps();
        if (reps.empty()) return TYRetCode::Failed;
        from = reps.front();
        srcRep(from);
    }
    auto sourceSite = from->fsRep();
    srcConnectionObject(sourceSite);
    auto* lender = dynamic_cast<TYHandleSource*>(sourceSite.get());
    // The copy needs a second control connection, as one server sends while the other stores. A
    // source handle that is already held is kept; otherwise one is borrowed from the source's
    // site.
    if (!srcHandle()) {
        // getFileHandle() writes through a pointer, so the error text travels in a local copy and
        // is put back afterwards, whether or not a handle was lent.
        std::string error = errorString();
        HandleRef lent = lender ? lender->getFileHandle(&error, self()) : nullptr;
        errorString(error);
        if (!lent) {
            giveBackError(returnObject);
            return TYRetCode::Failed;
        }
        srcHandle(lent);
    }
    // The progress counts against what the sources hold, as far as known.
    std::vector<RepRef> entries = srcFileReps();
    if (entries.empty()) entries.push_back(from);
    // A null entry counts as -1, and sizes that are not above 0 add nothing: 300, a null entry and
    // 200 give a total of 500.
    double total = 0;
    for (const RepRef& rep : entries)
        if (const double size = rep ? rep->collectRecursiveSize() : -1; size > 0) total += size;
    setTotalTransferSize(total);
    if (op == Duplicate) {
        // servToServCopy() starts the walk for Duplicate without changing folders, so both
        // connections are placed here. For Copy and Move it enters the folders itself, after
        // loading the target's listing.
        if (cdToDir(srcDir(), srcHandle()) != TYRetCode::Done ||
            cdToDir(targetDir(), targetHandle()) != TYRetCode::Done)
            return failedStep(returnObject);
    }
    servToServCopy(op);
    return errorResult(returnObject);
}

TYRetCode TYFTPOperation::deleteOp(platform::Ref<platform::Object>* returnObject) {
    // removeRep() names entries by file name alone, so the connection has to stand in the folder
    // that holds them before the walk begins.
    if (cdToDir(srcDir(), targetHandle()) != TYRetCode::Done) return failedStep(returnObject);
    recursiveOp(Delete, targetHandle());
    return errorResult(returnObject);
}

TYRetCode TYFTPOperation::newFolderOp(platform::Ref<platform::Object>* returnObject) {
    const RepRef target = targetRep();
    TYRetCode result = TYRetCode::Failed;
    // MKD gets the bare name and therefore runs in the parent folder. Only a class 2 reply counts
    // here, which is stricter than makeRemoteDirectory(), where any class below 3 will do.
    if (target && cdToDir(parentPathOf(target), targetHandle()) == TYRetCode::Done &&
        positive(command("MKD " + target->filename())))
        result = TYRetCode::Done;
    if (result != TYRetCode::Done)
        updateErrorString();
    else
        listNewItem(target);
    giveBackError(returnObject);
    return result;
}

TYRetCode TYFTPOperation::newFileOp(platform::Ref<platform::Object>* returnObject) {
    const RepRef target = targetRep();
    TYRetCode result = TYRetCode::Failed;
    // Whatever code the upload fails with, the op reports plain Failed; the reason is in the error
    // text.
    if (target && cdToDir(parentPathOf(target), targetHandle()) == TYRetCode::Done &&
        transferLocalToRemote(target, NewFile, 0, 1) == TYRetCode::Done)
        result = TYRetCode::Done;
    if (result != TYRetCode::Done)
        updateErrorString();
    else
        listNewItem(target);
    giveBackError(returnObject);
    return result;
}

void TYFTPOperation::listNewItem(const RepRef& item) {
    // The folder is listed again so that the new entry shows the mode, date
    // and owner the server gave it. It is made whatever the listing says.
    const RepRef folder = item ? item->parent() : nullptr;
    if (!folder) return;
    // Reloading may add to the error text. The text is restored because the caller hands it back
    // right after this, and a failed listing must not look like a failed creation.
    const std::string kept = errorString();
    synchronousValidate(folder);
    errorString(kept);
}

TYRetCode TYFTPOperation::preparingPassOp(TYOpCode op, platform::Ref<platform::Object>* returnObject) {
    if (isDownloadOp(op)) {
        // Downloads get a further connection before the walk. getDocumentRep() then has to answer
        // 1 to go on; any other number is passed on as the result of the op.
        if (!moreHandle(returnObject)) return TYRetCode::ErrorText;
        const int document = getDocumentRep();
        if (document != 1) return static_cast<TYRetCode>(document);
    }
    if (const RepRef target = targetRep()) targetDir(target->fullPath());
    // The walk starts from the folder that holds the source, not from the source itself.
    srcDir(parentPathOf(srcRep()));
    const TYRetCode result = recursiveOp(op, targetHandle());
    if (const RepRef from = srcRep()) from->collectRecursiveSize();
    // The text is handed over before the stop is looked at, so a cancelled walk still returns what
    // it had gathered.
    giveBackError(returnObject);
    // A walk ended by a stop is a stop, whatever step it was in.
    if (result != TYRetCode::Done && connStatus() != TYConnStatus::Running) return TYRetCode::Cancelled;
    return result;
}

TYRetCode TYFTPOperation::serverPreparingPassOp(platform::Ref<platform::Object>* returnObject) {
    const RepRef source = srcRep();
    if (!moreHandle(returnObject)) return TYRetCode::ErrorText;
    if (const RepRef target = targetRep()) targetDir(target->fullPath());
    srcDir(parentPathOf(source));
    // The walk runs as RemoteToRemotePrepare whichever server-to-server preparing op was asked
    // for.
    const TYRetCode result = recursiveOp(RemoteToRemotePrepare, targetHandle());
    giveBackError(returnObject);
    return result;
}

TYRetCode TYFTPOperation::transferPassOp(platform::Ref<platform::Object>* returnObject) {
    const RepRef source = srcRep();
    if (!moreHandle(returnObject)) return TYRetCode::ErrorText;
    // Room for eight memory pages, for example 8 * 4096 = 32768 bytes. The buffer is set up before
    // executeFileTransfer() and lives for this pass only.
    xferbuf_.assign(8 * static_cast<std::size_t>(::getpagesize()), '\0');
    // The total has to be known before the first byte moves, so that progress has something to
    // count against.
    if (source) setTotalTransferSize(source->collectRecursiveSize());
    unrenewedReason_.clear();
    const TYRetCode result = executeFileTransfer();
    totalTransferFinished();
    giveBackError(returnObject);
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity
    // allocated.
    std::vector<char>().swap(xferbuf_);
    return result;
}

TYRetCode TYFTPOperation::resolveFolderLinksOp(platform::Ref<platform::Object>* returnObject) {
    const RepRef source = srcRep();
    if (!moreHandle(returnObject)) return TYRetCode::ErrorText;
    if (cdToDir(srcDir(), targetHandle()) != TYRetCode::Done) return failedStep(returnObject);
    if (connStatus() != TYConnStatus::Running) return TYRetCode::Cancelled;
    if (!source) return TYRetCode::Done;
    // A stop is looked for before each child, so links resolved up to then keep their types. The
    // result of resolveLinkRep() is not needed: one link without an answer does not end the loop.
    for (const auto& child : source->fileArray()) {
        if (connStatus() != TYConnStatus::Running) return TYRetCode::Cancelled;
        if (child->isLink()) resolveLinkRep(child);
    }
    // The folder's own link comes after its children, and only while its type is still unknown. If
    // it proves to be a folder it is marked NotLoaded, because resolveLinkRep() can settle the
    // type from a known target without touching the status.
    if (source->isLink() && source->fileType() == TYFileType::UnknownLink) {
        resolveLinkRep(source);
        if (source->isDirectory()) source->repStatus(TYRepStatus::NotLoaded);
    }
    return TYRetCode::Done;
}

// ---- per-entry primitives ---------------------------------------------------------------------------------------

TYRetCode TYFTPOperation::removeRep(const RepRef& rep, const HandleRef& handle) {
    // After a stop nothing more is removed and no error is added. deleteOp() then reports the stop
    // as Cancelled through errorResult().
    if (connStatus() != TYConnStatus::Running) return TYRetCode::Done;
    if (!rep) return TYRetCode::Failed;
    auto ftp = std::dynamic_pointer_cast<TYFTPFileHandle>(handle);
    // A link to a folder goes with DELE, since the entry to remove is the link and not the folder
    // behind it. RMD is kept for real folders.
    const std::string verb = rep->isDirectory() && !rep->isLink() ? "RMD " : "DELE ";
    if (positive(command(verb + rep->filename(), ftp ? ftp : ftpTargetHandle()))) return TYRetCode::Done;
    updateErrorString();
    return TYRetCode::Failed;
}

TYRetCode TYFTPOperation::makeRemoteDirectory(const std::string& name) {
    // The name is sent as it is, so a bare name is created in whatever folder the connection
    // stands in.
    if (below3(command("MKD " + name))) return TYRetCode::Done;
    updateErrorString();
    return TYRetCode::Failed;
}

TYRetCode TYFTPOperation::setPermissions(int /*bits*/, const RepRef& rep) {
    if (!rep) return TYRetCode::Failed;
    char octal[16];
    // CHMOD takes the mode in octal digits: a perms() of 493 is sent as "755". The mode is the
    // operation's own, the same for each entry, and the bits argument is ignored.
    std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(perms()));
    if (positive(command("SITE CHMOD " + std::string(octal) + " " + rep->filename()))) return TYRetCode::Done;
    updateErrorString();
    return TYRetCode::Failed;
}

TYRetCode TYFTPOperation::createSymbolicLinkFor(const RepRef& rep) {
    // A link is created on the local disk, by the base class, for these two download ops. For
    // other ops nothing is made and the step counts as done, so the walk goes on.
    if (op() == RemoteToLocal || op() == RemoteToLocal2) return TYRexecOperation::createSymbolicLinkFor(rep);
    return TYRetCode::Done;
}

namespace {
// True when the pass writes to the server. The file being replaced is then remote, and the base
// class's way of handling backups does not apply.
bool remoteTargetPass(TYOpCode op) { return isTransferPass(op) && writesRemote(op); }
}   // namespace

std::optional<std::string> TYFTPOperation::backupFileTransfer(const platform::Ref<TYFileTransfer>& node) {
    // No backup is made ahead of a write to the server; the other passes use the base class's
    // backup.
    if (remoteTargetPass(op())) return std::nullopt;
    return TYRexecOperation::backupFileTransfer(node);
}

TYRetCode TYFTPOperation::removeBackupFile(const std::string& path) {
    // An empty path means there is no backup, so nothing is left to do.
    if (path.empty()) return TYRetCode::Done;
    if (!remoteTargetPass(op())) return TYRexecOperation::removeBackupFile(path);
    if (below3(command("DELE " + path))) return TYRetCode::Done;
    addToErrorString(L("Could not remove backup file:\n"));
    updateErrorString();
    return TYRetCode::Failed;
}

TYRetCode TYFTPOperation::restoreBackup(const std::string& path, const RepRef& rep) {
    if (path.empty()) return TYRetCode::Done;
    const TYOpCode current = op();
    if (current != LocalToRemote && current != SaveBack && current != LocalToRemote2)
        return TYRexecOperation::restoreBackup(path, rep);
    int reply = command("RNFR " + path);
    if (reply == TYFTPReplyClass::PositiveIntermediate && rep) reply = command("RNTO " + rep->filename());
    // One test covers both replies. 350 then 250 leaves class 2 and passes. A 550 to RNFR leaves
    // class 5, so RNTO is not sent and the restore fails. With no entry to name, RNFR's class 3
    // stays and fails too, as does 0 or less from a failed send.
    if (reply > TYFTPReplyClass::PositiveCompletion || reply <= 0) {
        if (reply_string()[0] != '\0') addToErrorString(L("Could restore original:\n"));
        updateErrorString();
        return TYRetCode::Failed;
    }
    return TYRetCode::Done;
}

// ---- reloading and links ------------------------------------------------------------------------------------------

TYRetCode TYFTPOperation::synchronousValidate(const RepRef& rep) {
    if (!rep) return TYRetCode::Failed;
    auto sourceSite = std::dynamic_pointer_cast<TYFTPFileSystemRep>(srcConnectionObject());
    // The entry's own site decides which connection lists it: the source connection if it belongs
    // to the source site, otherwise the target's. Site and handle are chosen together, so that the
    // command goes to the server that holds the folder.
    const bool onSource = sourceSite && rep->fsRep() == srcConnectionObject();
    auto site = onSource ? sourceSite : ftpSite();
    if (!site) return TYRetCode::Failed;
    auto handle = onSource ? ftpSourceHandle() : ftpTargetHandle();
    platform::Data data;
    const int loaded = loadDir(rep->fullPath(), site->dirCommand(), &data, handle);
    if (loaded != 1) return static_cast<TYRetCode>(loaded);
    if (code() != 226) {
        updateErrorString();
        return TYRetCode::Failed;
    }
    const std::string error = parseInto(rep, std::move(data), site);
    // A parsing problem is added to the error text, but the folder still becomes Valid and the
    // result is Done. Callers that care have to look at the text.
    if (!error.empty()) addToErrorString(error);
    rep->repStatus(TYRepStatus::Valid);
    return TYRetCode::Done;
}

TYConnection::RepRef TYFTPOperation::loadSingleLinktarget(const RepRef& rep) {
    if (!rep) return nullptr;
    const std::string text = rep->linkTo();
    const auto slash = text.rfind('/');
    if (text.empty() || slash == std::string::npos) return nullptr;
    // The link text is split at its last slash: "/pub/docs/readme" gives the folder "/pub/docs"
    // and the name "readme". Text without a slash, or ending in one, gives no target here.
    const std::string folderPath = text.substr(0, slash);
    const std::string name = text.substr(slash + 1);
    if (name.empty()) return nullptr;
    const RepRef parent = rep->parent();
    if (folderPath.empty() || (parent && folderPath == parent->fullPath()))
        return parent ? parent->fileWithName(name) : nullptr;

    auto site = ftpSite();
    if (!site) return nullptr;
    const RepRef folder = site->repForPath(folderPath);
    if (!folder || connStatus() != TYConnStatus::Running) return nullptr;
    if (folder->isDirectory()) {
        // The folder may be in the middle of a load started elsewhere. It is given at most 20
        // sleeps of 3 before the search gives up, and a stop ends the wait sooner.
        for (int waits = 0; folder->isLoading(); ++waits) {
            if (waits >= 20 || connStatus() != TYConnStatus::Running) return nullptr;
            platform::Sleeper::shared().sleep(3, *statusAddress());
        }
        if (RepRef child = folder->fileWithName(name)) return child;
    }
    // loadDir() gets no path below and lists the folder the connection stands in, so entering it
    // first is required. The connection stays there afterwards; later commands with bare names
    // need their own cdToDir().
    if (cdToDir(folderPath, targetHandle()) != TYRetCode::Done) return nullptr;
    platform::Data data;
    const int loaded = loadDir(std::nullopt, site->dirCommand(), &data);
    if (connStatus() != TYConnStatus::Running || loaded != 1) return nullptr;
    const std::string error = parseInto(folder, std::move(data), site);
    // The listing is kept in the folder entry, so another link into the same folder can be
    // answered by the lookup above without asking the server again.
    folder->repStatus(TYRepStatus::Valid);
    if (!error.empty()) addToErrorString(error);
    return folder->fileWithName(name);
}

// Tries the cheapest answer first: a target entry already known, then the link's own loaded
// contents, then a listing of the target's folder, and last an attempt to enter the link.
int TYFTPOperation::resolveLinkRep(const RepRef& rep) {
    if (!rep || !rep->isLink()) return TYRetCode::Done;
    reportProgress(platform::format(L("Resolving %@"), rep->fullPath()));
    if (!rep->linkTo().empty()) {
        std::string targetPath;
        if (const RepRef target = rep->linkTargetPath(&targetPath)) {
            rep->fileType(target->fileType());
            return TYRetCode::Done;
        }
    }
    // A link that was already listed as a folder needs no further proof.
    if (rep->isDirectory() && rep->repStatus() == TYRepStatus::Valid) {
        rep->resetFilePackage();
        return TYRetCode::Done;
    }
    if (connStatus() != TYConnStatus::Running) return TYRetCode::Cancelled;
    if (const RepRef target = loadSingleLinktarget(rep)) {
        rep->fileType(target->fileType());
        return TYRetCode::Done;
    }
    // loadSingleLinktarget() also returns null when it was stopped. Without this check a stop
    // could be taken for a missing target and the link marked UnknownLink.
    if (connStatus() != TYConnStatus::Running) return TYRetCode::Cancelled;
    // Entering the link is the final test: if the server allows it, the link leads to a folder. If
    // not, it becomes UnknownLink, the type for which resolveFolderLinksOp() tries a folder's own
    // link again.
    const bool folder = cdToDir(rep->fullPath(), targetHandle()) == TYRetCode::Done;
    rep->fileType(folder ? TYFileType::Folder : TYFileType::UnknownLink);
    rep->repStatus(TYRepStatus::NotLoaded);
    rep->resetFilePackage();
    return TYRetCode::Done;
}

}   // namespace tessaray
