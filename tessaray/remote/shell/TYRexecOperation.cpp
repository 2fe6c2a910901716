// The dispatcher of shell-site operations: each op code becomes runs of
// named command templates on a session borrowed from the site's pool, and
// each reply is judged by one of two rules:
// - the empty-reply rule: a command that printed nothing succeeded; any
//   output (or a failed run) is a failure, and the output goes into the
//   error text;
// - the error-text rule: the operation succeeded when nothing was added to
//   its error text.
// Paths and names reach a template only as quoted words: the front-ends put
// quoted paths into srcDir, srcList and targetDir, and everything else the
// dispatcher quotes itself.
#include "tessaray/remote/shell/TYRexecOperation.h"

#include "tessaray/foundation/NSFileManagerAdditions.h"
#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYGenericRep.h"
#include "tessaray/model/TYOpInfo.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/Format.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/ValueObject.h"
#include "tessaray/remote/shell/CommandParser.h"
#include "tessaray/remote/shell/TYRemoteFileHandle.h"
#include "tessaray/remote/shell/TYRexecFileSystemRep.h"
#include "tessaray/remote/shell/TYShellTrace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>

namespace tessaray {

namespace {

using enum codes::TYOpCode;

// Shared by the operations of the whole process; the constructor adds one, so the first operation
// gets 1. The number goes into the scratch and error file names, which keeps operations that run
// at the same time from using the same name.
std::atomic<int> operationNumbers{0};

std::mutex tempDirLock;
std::string tempDirOverride;   // guarded by tempDirLock
std::string tempDirDefault;    // guarded by tempDirLock; made once

std::string L(const std::string& text) { return platform::localizedString(text); }

platform::Ref<platform::Object> boxed(const std::string& text) { return platform::box(platform::Value(text)); }

// The text of a reply: a string as it is, data up to its closing zero byte.
std::string replyText(const platform::Ref<platform::Object>& reply) {
    const platform::Value& value = platform::unbox(reply);
    if (value.isString()) return value.asString();
    if (value.isData()) {
        const auto& bytes = value.dataValue();
        std::string text(bytes.begin(), bytes.end());
        const auto nul = text.find('\0');
        if (nul != std::string::npos) text.resize(nul);
        return text;
    }
    // A null reply reads as empty text, so callers can test the text without asking first whether
    // a reply came; other kinds of value give their string form.
    return value.isNull() ? std::string() : value.stringValue();
}

// The last line of a text that is not empty.
std::string lastLine(const std::string& text) {
    // Line ends at the tail are cut first, else a reply that ends in a newline would have an empty
    // last line: "busy\n1\r\n" gives "1". Text made only of line ends gives an empty string.
    std::string trimmed = text;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r')) trimmed.pop_back();
    const auto cut = trimmed.rfind('\n');
    return cut == std::string::npos ? trimmed : trimmed.substr(cut + 1);
}

std::string lowercase(std::string text) {
    // The cast matters for bytes above 127: where char is signed they would be negative, and
    // tolower is not defined for those.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The path of the folder that holds the rep.
std::string parentPathOf(const TYConnection::RepRef& rep) {
    // The parent rep's own path is preferred; without a parent the last component is cut off the
    // full path with the site's separator, or '/' when there is no site. The result is not quoted,
    // so callers pass it through bourneString before a template sees it.
    if (!rep) return {};
    if (auto parent = rep->parent()) return parent->fullPath();
    auto site = rep->fsRep();
    return stringByDeletingLastPathComponent(rep->fullPath(), site ? site->separatorChar() : '/');
}

// Already quoted by the front-end that filled the field.
TYPlainText quoted(const std::string& text) { return TYPlainText(text); }

// The private temporary folder, made when missing; empty when it cannot be
// made ours.
std::string defaultTempDir() {
    const std::string folder = privateTemporaryFolder();
    return makePrivateFolder(folder) ? folder : std::string();
}

}   // namespace

// --- life -------------------------------------------------------------------------------------------

TYRexecOperation::TYRexecOperation() : identityNumber_(operationNumbers.fetch_add(1) + 1) {}

// The local error file lives as long as the operation, because transferPass() reads it after the
// transfer. The handle is closed before the name is removed.
TYRexecOperation::~TYRexecOperation() {
    if (debuglevel() > 3) platform::logLine(0, platform::format("%@:%s - %@", className(), "dealloc", description()));
    if (auto handle = compressErrorHandle()) handle->closeFile();
    const std::string errorFile = localCompressErrorFile();
    if (!errorFile.empty()) ::unlink(errorFile.c_str());
}

int TYRexecOperation::identityNumber() const { return identityNumber_; }

// The status is set to Stopped before the base class lets the handle go, so that loops testing
// connStatus() between items return Cancelled instead of starting another template run.
void TYRexecOperation::deallocateHandle() {
    connStatus(TYConnStatus::Stopped);
    TYConnection::deallocateHandle();
}

void TYRexecOperation::reallyDeallocateHandle() {
    if (auto handle = srcHandle()) handle->closeFile();
    TYConnection::reallyDeallocateHandle();
}

// --- fields -----------------------------------------------------------------------------------------

std::string TYRexecOperation::tmpFile() const {
    // These accessors hold scratchLock_ for a single read or write and return copies, so a caller
    // never keeps a reference into a field another thread may replace. A test followed by a set,
    // as in setupTempAndErrorFiles(), takes the lock twice and is not one atomic step.
    std::lock_guard guard(scratchLock_);
    return tmpFile_;
}
void TYRexecOperation::tmpFile(const std::string& name) {
    std::lock_guard guard(scratchLock_);
    tmpFile_ = name;
}
std::string TYRexecOperation::srcErrorFile() const {
    std::lock_guard guard(scratchLock_);
    return srcErrorFile_;
}
void TYRexecOperation::srcErrorFile(const std::string& quotedPath) {
    std::lock_guard guard(scratchLock_);
    srcErrorFile_ = quotedPath;
}
std::string TYRexecOperation::targetErrorFile() const {
    std::lock_guard guard(scratchLock_);
    return targetErrorFile_;
}
void TYRexecOperation::targetErrorFile(const std::string& quotedPath) {
    std::lock_guard guard(scratchLock_);
    targetErrorFile_ = quotedPath;
}
std::string TYRexecOperation::localCompressErrorFile() const {
    std::lock_guard guard(scratchLock_);
    return localCompressErrorFile_;
}
void TYRexecOperation::localCompressErrorFile(const std::string& path) {
    std::lock_guard guard(scratchLock_);
    localCompressErrorFile_ = path;
}
platform::Ref<ZNFileHandle> TYRexecOperation::compressErrorHandle() const {
    std::lock_guard guard(scratchLock_);
    return compressErrorHandle_;
}
void TYRexecOperation::compressErrorHandle(const platform::Ref<ZNFileHandle>& handle) {
    std::lock_guard guard(scratchLock_);
    compressErrorHandle_ = handle;
}
std::vector<TYConnection::RepRef> TYRexecOperation::fileEnumerator() const {
    std::lock_guard guard(scratchLock_);
    return fileEnumerator_;
}
void TYRexecOperation::fileEnumerator(const std::vector<RepRef>& items) {
    std::lock_guard guard(scratchLock_);
    fileEnumerator_ = items;
}
std::shared_ptr<platform::Process> TYRexecOperation::compressTask() const {
    std::lock_guard guard(scratchLock_);
    return compressTask_;
}
void TYRexecOperation::compressTask(const std::shared_ptr<platform::Process>& task) {
    std::lock_guard guard(scratchLock_);
    compressTask_ = task;
}
int TYRexecOperation::modifyDateIndex() const { return modifyDateIndex_.load(); }
void TYRexecOperation::modifyDateIndex(int index) { modifyDateIndex_.store(index); }

// --- scratch names ------------------------------------------------------------------------------------

std::string TYRexecOperation::localTempDir() {
    std::lock_guard guard(tempDirLock);
    // An override wins as long as it is not empty; setting an empty one brings the default back.
    if (!tempDirOverride.empty()) return tempDirOverride;
    // Only a folder that could be made is remembered: after a failure the string stays empty, and
    // the next call tries again.
    if (tempDirDefault.empty()) tempDirDefault = defaultTempDir();
    return tempDirDefault;
}

void TYRexecOperation::localTempDir(const std::string& path) {
    std::lock_guard guard(tempDirLock);
    tempDirOverride = path;
}

// Operation 7 gets "TY__7TMP__TY.Z". This is a bare name without a folder.
std::string TYRexecOperation::tmpFilePattern() const { return platform::format("TY__%dTMP__TY.Z", identityNumber_); }

// The result is already a quoted word and must not be quoted again. With site number 3, operation
// 7 and the folder /tmp it stands for /tmp/TY__3_7_ERRORS. A site that is not a shell site counts
// as number 0, and without a temporary folder the bare name is used.
std::string TYRexecOperation::targetErrorFilePattern() const {
    auto site = connectionObject();
    auto shell = std::dynamic_pointer_cast<TYRexecFileSystemRep>(site);
    const int siteNumber = shell ? shell->uniqueNumber() : 0;
    const std::string name = platform::format("TY__%d_%d_ERRORS", siteNumber, identityNumber_);
    const std::string folder = site ? site->tmpDir() : std::string();
    const char separator = site ? site->separatorChar() : '/';
    return bourneString(folder.empty() ? name : stringByAppendingPathComponent(folder, name, separator)).text();
}

// Unlike the remote pattern this path stays unquoted, since it goes to open and unlink and not to
// a shell. An empty result means there is no private folder; it must not be taken for a usable
// path.
std::string TYRexecOperation::localCompressErrorFilePattern() const {
    const std::string folder = localTempDir();
    const std::string name = "TY__" + std::to_string(identityNumber_) + "COMPERROR";
    return folder.empty() ? std::string() : folder + "/" + name;
}

// Returns 1 when the names are ready and 2, with a message in the error text, when a local error
// file could not be made. It may be called again on the same operation: names already set and a
// handle already open are kept.
int TYRexecOperation::setupTempAndErrorFiles() {
    if (tmpFile().empty()) tmpFile(tmpFilePattern());
    if (targetErrorFile().empty()) targetErrorFile(targetErrorFilePattern());
    if (auto shell = std::dynamic_pointer_cast<TYRexecFileSystemRep>(connectionObject()))
        modifyDateIndex(shell->modifyDateIndex());
    // The op table decides whether a local error file is needed. A path set beforehand is opened
    // even when the table does not ask for it.
    const bool wanted = opInfo(op()).writesLocalErrors;
    if (wanted && localCompressErrorFile().empty()) localCompressErrorFile(localCompressErrorFilePattern());
    const std::string path = localCompressErrorFile();
    if (path.empty()) {
        if (!wanted) return 1;
        // No private local folder to put it in.
        addToErrorString(platform::format(L("Cannot create error file %@\n"),
                                          "TY__" + std::to_string(identityNumber_) + "COMPERROR"));
        return 2;
    }
    // An open handle means the file is in use. Going on would unlink it, and later output would
    // land in a file that no longer has a name.
    if (compressErrorHandle()) return 1;
    // Created new and private; never through a link someone put there.
    ::unlink(path.c_str());
    // O_EXCL makes the open fail if the name is there again after the unlink, and O_CLOEXEC keeps
    // the descriptor from passing into programs started with exec.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        addToErrorString(
            platform::format(L(errno == EEXIST || errno == ENOENT || errno == EACCES ? "Cannot create error file %@\n"
                                                                                     : "Cannot open error file %@\n"),
                             path));
        return 2;
    }
    compressErrorHandle(ZNFileHandle::newWithReadFD(fd, fd));
    return 1;
}

// --- the worker body ----------------------------------------------------------------------------------

TYRetCode TYRexecOperation::executeThreadCommand(const std::string& /*key*/, TYOpCode op,
                                                 const platform::Ref<platform::Object>& arg,
                                                 platform::Ref<platform::Object>* returnObject) {
    // The writer and the pump run beside a transfer that is still using its sessions, so both
    // return before the releaseHandle() below. ThreadEnded tells their end apart from the result
    // of an operation.
    if (op == ShellWriter) {
        encode(std::dynamic_pointer_cast<ZNFileHandle>(arg));
        return TYRetCode::ThreadEnded;
    }
    if (op == ShellPump) {
        readWriteLoop();
        return TYRetCode::ThreadEnded;
    }
    const TYRetCode result = runCommand(op, returnObject);
    // The session of a prepared copy between two sites becomes the source
    // session of its transfer pass; it goes back to the pool with the object.
    if (!handsOverConnection(op) || result != TYRetCode::Done) releaseHandle();
    return result;
}

// --- template runs and reply rules ----------------------------------------------------------------------

int TYRexecOperation::runTemplate(const std::string& command, platform::Ref<platform::Object>* reply,
                                  const std::vector<TYCommandArgument>& arguments) {
    // A missing site, or a handle of another type, gives 2 and a text reply. The reply rules then
    // treat it like a failed run, and "No connection" can reach the error text.
    auto site = connectionObject();
    auto session = std::dynamic_pointer_cast<TYRemoteFileHandle>(targetHandle());
    if (!site || !session) {
        if (reply) *reply = boxed(L("No connection"));
        return 2;
    }
    platform::Value value;
    // A caller that passes no reply pointer also gets no output collected; only the run's result
    // comes back.
    const int result = CommandParser::runWithConnection(site, session, reply ? &value : nullptr, 0, command, arguments);
    if (reply) *reply = platform::box(std::move(value));
    return result;
}

// Returns 1 for success and 2 for failure. A data reply counts as empty when its first byte is
// zero, so data of length 0 does not pass, while a string passes when it has no characters. A run
// result other than 1 fails whatever the reply holds.
int TYRexecOperation::emptyReplyResult(int runResult, const platform::Ref<platform::Object>& reply) {
    const platform::Value& value = platform::unbox(reply);
    bool empty = false;
    if (runResult == 1) {
        if (value.isData())
            empty = !value.dataValue().empty() && value.dataValue()[0] == 0;
        else if (value.isString())
            empty = value.asString().empty();
    }
    if (empty) return 1;
    // A failed run whose error text says nothing still fails.
    if (appendErrorStringWithData(reply) == 1 && errorString().empty()) {
        // Reached when the error text is still empty after the append: the reply's own text goes
        // in, or a fixed message when there is none, so that the caller has something to show.
        const std::string text = replyText(reply);
        addToErrorString(text.empty() ? L("The command failed") : text);
    }
    return 2;
}

// The whole error text is tested, not just the last reply, so text left by an earlier step of the
// same operation makes it fail too.
int TYRexecOperation::errorTextResult() const { return errorString().empty() ? 1 : 2; }

// --- the dispatcher ------------------------------------------------------------------------------------

TYRetCode TYRexecOperation::runCommand(TYOpCode op, platform::Ref<platform::Object>* returnObject) {
    // An exception must not leave the worker thread's body. It becomes text plus Failed, and since
    // Failed is not Done, executeThreadCommand() goes on to release the session as after an
    // ordinary failure.
    try {
        return dispatch(op, returnObject);
    } catch (const std::exception& error) {
        addToErrorString(platform::format(L("\nInternal error: %@"), std::string(error.what())));
    } catch (...) {
        addToErrorString(L("\nInternal error"));
    }
    if (returnObject) *returnObject = boxed(errorString());
    return TYRetCode::Failed;
}

namespace {

// The ops a shell site runs: those the op table gives it, and both passes
// of every transfer.
bool runsOnShell(TYOpCode op) {
    const TYOpInfo& info = opInfo(op);
    return info.runsOn.shell || info.pass != TYOpPass::Single;
}

}   // namespace

// Overwrites what returnObject held with the error text, which is empty after a clean run. Ops
// whose reply is the answer, such as a listing or a size, set returnObject themselves and do not
// come through here.
TYRetCode TYRexecOperation::withErrors(TYRetCode result, platform::Ref<platform::Object>* returnObject) {
    if (returnObject) *returnObject = boxed(errorString());
    return result;
}

// The order matters: link targets go to the base class, an upload's preparing pass and unknown ops
// end without a session, and only then is one taken. The cases of the switch can therefore count
// on allocateHandle() having returned Done.
TYRetCode TYRexecOperation::dispatch(TYOpCode op, platform::Ref<platform::Object>* returnObject) {
    if (op == LoadLinkTarget) return TYConnection::runCommand(op, returnObject);
    // An upload's preparing pass walks the local side: it takes no session.
    if (isPreparingPass(op) && isUploadOp(op)) return withErrors(preparePass(op), returnObject);
    if (!runsOnShell(op)) {
        if (debuglevel() >= 0)
            platform::logLine(0, platform::format("%@:%s - %@", className(),
                                                  "runCommand:returnObject:", std::string("Unknown operation!!!")));
        addToErrorString(platform::format(L("Unknown operation %d"), static_cast<int>(op)));
        return withErrors(TYRetCode::Failed, returnObject);
    }

    // The archive rules read their default before a session is taken.
    const bool deleteArchives = platform::UserDefaults::standard().boolean("TYDeleteArchivesAfterExpanding");
    // Without a session the op counts as Cancelled only if it was stopped and nothing was written
    // to the error text. A stop that left a message is reported as ErrorText, so the message is
    // not lost.
    if (const TYRetCode got = allocateHandle(); got != TYRetCode::Done)
        return withErrors(connStatus() == TYConnStatus::Stopped && errorString().empty() ? TYRetCode::Cancelled
                                                                                         : TYRetCode::ErrorText,
                          returnObject);
    // A folder listing is left out because loadFolderOp() reports its own line with the folder's
    // name.
    if (op != ListFolder) reportProgress(TYGenericRep::opName(op));

    switch (op) {
    case ListFolder: return loadFolderOp(returnObject);
    case SetPermissions: return permissionsOp(returnObject);
    case MountPointInfo: return mountPointInfoOp(returnObject);
    case Rename: return renameOp(returnObject);
    case Size: return sizeOp(returnObject);
    case Move:
    case Copy:
    case Duplicate: return copyOp(op, returnObject);
    case DropLink:
    case MenuLink: return withErrors(linkOp(op), returnObject);
    case Delete:
    case MoveToTrash: {
        // When the loop ends as Done, returnObject stays as the caller passed it; any other
        // result, a cancel included, puts the error text there.
        const TYRetCode result = itemLoopOp(op);
        return result == TYRetCode::Done ? result : withErrors(result, returnObject);
    }
    case Compress:
    case Decompress: return withErrors(archiveOp(op, deleteArchives), returnObject);
    case NewFolder:
    case NewFile: return newItemOp(op, returnObject);
    case SetGroup:
    case SetOwner: return ownershipOp(op, returnObject);
    case ResolveLinks: return resolveLinksOp();
    // What is left has passed runsOnShell() without a case of its own, chiefly the passes of
    // transfers, which passOp() sorts out.
    default: return passOp(op, returnObject);
    }
}

TYRetCode TYRexecOperation::emptyReplyOp(const std::string& command, const std::vector<TYCommandArgument>& arguments,
                                         platform::Ref<platform::Object>* returnObject) {
    platform::Ref<platform::Object> reply;
    const int run = runTemplate(command, &reply, arguments);
    // The rule's 1 or 2 is cast straight to TYRetCode, here and in the other ops, so the numbers
    // of that enum must keep matching the two results of the reply rules.
    return withErrors(static_cast<TYRetCode>(emptyReplyResult(run, reply)), returnObject);
}

TYRetCode TYRexecOperation::permissionsOp(platform::Ref<platform::Object>* returnObject) {
    // Without recursion an empty word is passed rather than none, so the arguments after it keep
    // their positions.
    const TYPlainText recursive(recursiveFlag() ? "-R" : "");
    return emptyReplyOp(
        "setpermissions",
        {quoted(srcDir()), recursive, TYPlainText(getPermChangeString(perms(), changedFlag())), quoted(srcList())},
        returnObject);
}

// Output is the answer here, so the empty-reply rule cannot apply: the reply goes to the error
// text only when the run failed, and the error-text rule decides. The caller gets the raw reply in
// both cases.
TYRetCode TYRexecOperation::mountPointInfoOp(platform::Ref<platform::Object>* returnObject) {
    auto shell = std::dynamic_pointer_cast<TYRexecFileSystemRep>(connectionObject());
    platform::Ref<platform::Object> reply;
    const bool longForm = shell && shell->usesLongDF() == 1;
    const int run = runTemplate(longForm ? "longdf" : "df", &reply,
                                {TYPlainText(shell ? shell->dfCommand() : std::string("df")), quoted(srcDir())});
    if (run != 1) appendErrorStringWithData(reply);
    if (returnObject) *returnObject = reply;
    return static_cast<TYRetCode>(errorTextResult());
}

TYRetCode TYRexecOperation::renameOp(platform::Ref<platform::Object>* returnObject) {
    return emptyReplyOp("changename", {quoted(srcDir()), quoted(srcList()), quoted(targetDir())}, returnObject);
}

TYRetCode TYRexecOperation::sizeOp(platform::Ref<platform::Object>* returnObject) {
    const RepRef source = srcRep();
    platform::Ref<platform::Object> reply;
    std::string path;
    // A link is measured at its target. If no target path comes back, the path stays empty and the
    // run below falls back to srcDir().
    if (source && source->isLink()) {
        std::string target;
        source->linkTargetPath(&target);
        path = target;
    }
    // The two paths differ in form: srcDir() is already a quoted word, while the link's target is
    // a plain path and needs quoting here.
    const int run = path.empty() ? runTemplate("findsize", &reply, {quoted(srcDir())})
                                 : runTemplate("findsize", &reply, {bourneString(path)});
    // Tested before the reply is used, since a run that was stopped may have left only part of its
    // output. returnObject is not touched then.
    if (connStatus() != TYConnStatus::Running) return TYRetCode::Cancelled;
    const std::string text = replyText(reply);
    if (returnObject) *returnObject = boxed(text);
    // A size must start with a digit: "1204 ./x" succeeds, while "du: no access" or an empty reply
    // fails. The caller gets the text either way and takes the number out itself.
    return static_cast<TYRetCode>(run == 1 && !text.empty() && std::isdigit(static_cast<unsigned char>(text[0])) ? 1
                                                                                                                 : 2);
}

TYRetCode TYRexecOperation::copyOp(TYOpCode op, platform::Ref<platform::Object>* returnObject) {
    // Copy and Duplicate use the same template; they differ only in what the fields hold.
    return emptyReplyOp(op == Move ? "movefile" : "copyfile",
                        {quoted(srcDir()), quoted(srcList()), quoted(targetDir())}, returnObject);
}

TYRetCode TYRexecOperation::newItemOp(TYOpCode op, platform::Ref<platform::Object>* returnObject) {
    const RepRef source = srcRep();
    platform::Ref<platform::Object> reply;
    const int run = runTemplate(op == NewFolder ? "newfolder" : "newfile", &reply, {quoted(targetDir())});
    const int result = emptyReplyResult(run, reply);
    // The folder above the new item is validated only after success, and before the op returns. It
    // has no influence on the result.
    if (result == 1 && source)
        if (auto folder = source->directoryAncestor()) synchronousValidate(folder);
    return withErrors(static_cast<TYRetCode>(result), returnObject);
}

TYRetCode TYRexecOperation::ownershipOp(TYOpCode op, platform::Ref<platform::Object>* returnObject) {
    auto shell = std::dynamic_pointer_cast<TYRexecFileSystemRep>(connectionObject());
    const RepRef source = srcRep();
    const TYPlainText recursive(recursiveFlag() ? "-R" : "");
    const bool group = op == SetGroup;
    // With no shell site, or no path known for the tool, the bare name chgrp or chown is used and
    // the remote shell has to find it.
    const std::string tool = shell ? (group ? shell->chgrpPath() : shell->chownPath()) : std::string();
    platform::Ref<platform::Object> reply;
    const int run = runTemplate(
        group ? "setgroup" : "setowner", &reply,
        {bourneString(parentPathOf(source)), TYPlainText(tool.empty() ? (group ? "chgrp" : "chown") : tool), recursive,
         bourneString(group ? groupName() : ownerName()), quoted(source ? source->fileNameList() : std::string())});
    const int result = emptyReplyResult(run, reply);
    // The rep takes the new owner at once, so it is right without a new listing. A failed run
    // leaves it alone.
    if (result == 1 && !group && source) source->fileOwner(ownerName());
    return withErrors(static_cast<TYRetCode>(result), returnObject);
}

TYRetCode TYRexecOperation::resolveLinksOp() {
    const RepRef source = srcRep();
    // The session moves into the source's folder before any link in it is resolved, and a stop
    // during that move ends the op before the reps are touched.
    const TYRetCode moved = cdToDir(source ? source->fullPath() : std::string(), targetHandle());
    if (connStatus() != TYConnStatus::Running) return TYRetCode::Cancelled;
    if (moved == TYRetCode::Done && source) {
        for (const auto& child : source->fileArray())
            if (child->isLink()) resolveLinkRep(child);
        // The source can itself be a link of unknown kind. If it turns out to lead to a folder, it
        // is marked NotLoaded, so that its contents count as still to be fetched.
        if (source->isUnknownLink()) {
            resolveLinkRep(source);
            if (source->fileType() == TYFileType::Folder) source->repStatus(TYRepStatus::NotLoaded);
        }
    }
    return TYRetCode::Done;
}

// Sorts the remaining ops: a transfer pass goes straight to transferPass(), which sets up its own
// files. A preparing download first needs getDocumentRep() to answer 1, and any other answer
// becomes the result. Other preparing passes get their scratch and error names here; those of
// uploads do not arrive, as dispatch() has already handled them.
TYRetCode TYRexecOperation::passOp(TYOpCode op, platform::Ref<platform::Object>* returnObject) {
    if (isTransferPass(op)) return withErrors(transferPass(op), returnObject);
    if (isDownloadOp(op)) {
        const int document = getDocumentRep();
        if (document != 1) return withErrors(static_cast<TYRetCode>(document), returnObject);
    } else {
        setupTempAndErrorFiles();
    }
    return withErrors(preparePass(op), returnObject);
}

TYRetCode TYRexecOperation::preparePass(TYOpCode op) {
    const RepRef source = srcRep();
    // From here on targetDir() and srcDir() hold plain full paths taken from the reps, not the
    // quoted words that the single-pass ops hand to their templates as they are.
    if (auto target = targetRep()) targetDir(target->fullPath());
    srcDir(parentPathOf(source));
    // The type must be changed before the walk below starts, because recursiveOp() works on the
    // same rep.
    if (op == OpenDocumentPrepare && source && checkLinkFor(source) == 1) source->fileType(TYFileType::UnknownLink);
    return recursiveOp(op, targetHandle());
}

TYRetCode TYRexecOperation::transferPass(TYOpCode /*op*/) {
    // Has to come first: it makes the local error file that is read back at the end of this
    // method.
    setupTempAndErrorFiles();
    const RepRef source = srcRep();
    // The total is set before the first byte moves, so that progress has something to be measured
    // against; without a source it is 0.
    setTotalTransferSize(source ? source->collectRecursiveSize() : 0);
    TYRetCode result = executeFileTransfer();
    totalTransferFinished();
    const std::string errorFile = localCompressErrorFile();
    if (!errorFile.empty()) {
        // Any text a local tool left here turns the result into Failed, even if the transfer
        // itself reported Done. A file that cannot be opened reads as empty and leaves the result
        // as it is.
        std::ifstream in(errorFile, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!text.str().empty()) {
            addToErrorString(platform::format(L("Local error:\n%@"), text.str()));
            result = TYRetCode::Failed;
        }
    }
    return result;
}

TYRetCode TYRexecOperation::loadFolderOp(platform::Ref<platform::Object>* returnObject) {
    const RepRef source = srcRep();
    reportProgress(platform::format(L("Receiving Data for %@"), srcDir()));
    auto shell = std::dynamic_pointer_cast<TYRexecFileSystemRep>(connectionObject());
    const std::string link = source ? source->linkTo() : std::string();
    // The link's target must be longer than one character to be followed as a second step; with a
    // shorter or unknown target the session goes to the source's full path instead.
    const bool viaLink = source && source->isLink() && link.size() > 1;
    // For a link the session goes to the link's parent first, because a relative target counts
    // from there: for /data/cur with the target "../v2" it goes to /data and then to /v2. Both
    // moves must succeed before anything is listed.
    TYRetCode moved =
        cdToDir(viaLink ? parentPathOf(source) : (source ? source->fullPath() : std::string()), targetHandle());
    if (moved == TYRetCode::Done && viaLink) moved = cdToDir(link, targetHandle());
    if (moved != TYRetCode::Done) {
        if (returnObject) *returnObject = boxed(errorString());
        return connStatus() == TYConnStatus::Stopped ? TYRetCode::Cancelled : moved;
    }
    platform::Ref<platform::Object> reply;
    // The empty third word holds its place in the argument list, so the uuencode path stays the
    // fourth.
    const int run = runTemplate("filelist", &reply,
                                {bourneString(shell ? shell->lsPath() : std::string("ls")),
                                 TYPlainText(shell ? shell->lsFlags() : std::string()), TYPlainText(""),
                                 bourneString(shell ? shell->uuencodePath() : std::string("uuencode"))});
    // A good listing is output too, so only a failed run adds the reply to the error text, and the
    // error-text rule gives the result at the end.
    if (run != 1) appendErrorStringWithData(reply);
    if (viaLink) loadLinkTargetFor(source);
    if (returnObject) *returnObject = reply;
    if (connStatus() == TYConnStatus::Stopped) return TYRetCode::Cancelled;
    return static_cast<TYRetCode>(errorTextResult());
}

// Each item gets a template run of its own. A failure is noted and the loop goes on, so one bad
// item does not keep the others from being handled; the result is Failed if at least one failed.
// Without a source there is nothing to do and the answer is Done.
TYRetCode TYRexecOperation::itemLoopOp(TYOpCode op) {
    const RepRef source = srcRep();
    if (!source) return TYRetCode::Done;
    TYRetCode result = TYRetCode::Done;
    const bool trash = op == MoveToTrash;
    for (const auto& item : source->assembleFiles()) {
        // A stop takes effect between items: those already deleted or moved stay so, and the rest
        // are left alone.
        if (connStatus() != TYConnStatus::Running) return TYRetCode::Cancelled;
        const TYPlainText name(item->opfilename());
        platform::Ref<platform::Object> reply;
        const int run = trash ? runTemplate("movefiletotrash", &reply, {quoted(srcDir()), name, name, name, name, name})
                              : runTemplate("deletefile", &reply, {quoted(srcDir()), name, name, name, name});
        // For a delete, "" and "1\n" pass, and so does "note\n1\n", because only the last line is
        // judged; "rm: x: denied" fails. For the trash, any text at all is a failure.
        const std::string text = replyText(reply);
        // Delete: the template prints "1" when it is done; nothing counts as done too.
        const bool failed =
            trash ? (run != 1 || !text.empty()) : (run != 1 || (!text.empty() && lastLine(text) != "1"));
        if (failed) {
            addToErrorString(platform::format(
                L(trash ? "\nFailed to move %@ to Trash:\n%@" : "\nFailed to delete %@:\n%@"), item->fullPath(), text));
            result = TYRetCode::Failed;
        }
    }
    return result;
}

TYRetCode TYRexecOperation::linkOp(TYOpCode op) {
    const RepRef source = srcRep();
    const RepRef target = targetRep();
    const auto items = fileEnumerator();
    platform::Ref<platform::Object> reply;
    int run = 1;
    // In place means the links are made next to the items: for the menu command, or when the drop
    // target is the very folder the items come from. There the link needs a new name, as the old
    // one is taken. Elsewhere the links can keep the items' names.
    const bool inPlace = op == MenuLink || (source && target && source->parent() == target);
    if (inPlace) {
        const std::string folder =
            op == MenuLink ? parentPathOf(source) : (target ? target->fullPath() : std::string());
        const TYRetCode moved = cdToDir(folder, targetHandle());
        if (moved != TYRetCode::Done) return moved;
        // Every item's reply is judged, so that a failed link among others still fails the op.
        int result = 1;
        for (const auto& item : items) {
            if (connStatus() != TYConnStatus::Running) return TYRetCode::Cancelled;
            // For "a.txt" the menu command links the full path under the name "linkto_a.txt" in
            // the current folder. The drop form uses the bare name as its target, so that link is
            // relative to the folder it lies in.
            if (op == MenuLink)
                run = runTemplate("linkfile", &reply,
                                  {bourneString(item->fullPath()), bourneString("linkto_" + item->filename())});
            else
                run = runTemplate("linkfile", &reply,
                                  {bourneString(item->filename()), bourneString("./linkto_" + item->filename())});
            if (emptyReplyResult(run, reply) != 1) result = 2;
        }
        return static_cast<TYRetCode>(result);
    }
    auto site = connectionObject();
    const char separator = site ? site->separatorChar() : '/';
    // The paths are built from the source's parent folder and each item's name, so the items must
    // lie in the same folder as the source.
    const std::string folder = source ? parentPathOf(source) : std::string();
    std::string paths;
    for (const auto& item : items)
        paths += bourneString(stringByAppendingPathComponent(folder, item->filename(), separator)).text() + " ";
    if (paths.empty()) return TYRetCode::Done;
    // One run makes the links for the whole list. Each path was quoted on its own and the list
    // goes in as plain text; quoting it again would turn several paths into a single word.
    run = runTemplate("linkfile", &reply, {TYPlainText(paths), quoted(targetDir())});
    return static_cast<TYRetCode>(emptyReplyResult(run, reply));
}

// Compresses or expands the items one after another. Replies of failed items gather in the error
// text while the loop goes on, and that text alone decides the result at the end.
TYRetCode TYRexecOperation::archiveOp(TYOpCode op, bool erase) {
    auto site = connectionObject();
    const RepRef source = srcRep();
    if (!site || !source) return TYRetCode::Done;
    const std::string archiver = site->archiverPath();
    const std::string compressor = site->compressPath();
    const std::string uncompressor = site->uncompressPath();
    const std::string unzip = site->unzipPath();
    const TYPlainText dir = quoted(srcDir());
    for (const auto& item : source->assembleFiles()) {
        if (connStatus() != TYConnStatus::Running) return TYRetCode::Cancelled;
        const std::string plainName = item->filename();
        const TYPlainText name(item->opfilename());
        platform::Ref<platform::Object> reply;
        bool ran = true;
        if (op == Compress) {
            // A compressor such as /usr/bin/gzip gives "tar.gz", one such as /usr/bin/compress
            // gives "tar.Z"; the item "notes" then becomes "notes.tar.gz" or "notes.tar.Z".
            const std::string suffix = compressor.find("zip") != std::string::npos ? "tar.gz" : "tar.Z";
            const BourneWord archive = bourneString(plainName + "." + suffix);
            if (erase)
                runTemplate("archive_compress_erase_file", &reply,
                            {dir, bourneString(archiver), TYPlainText(site->archiveFlags()), name,
                             bourneString(compressor), archive, name});
            else
                runTemplate("archive_compress_file", &reply,
                            {dir, bourneString(archiver), TYPlainText(site->archiveFlags()), name,
                             bourneString(compressor), archive});
        } else {
            // The name alone picks the way to expand: "a.zip" is unzipped, "a.tar" is unarchived,
            // "a.tar.gz" and "a.tgz" are uncompressed and unarchived, and "a.gz" is only
            // uncompressed. A name without a dot has an empty extension and takes the last way.
            const auto dot = plainName.rfind('.');
            const std::string extension =
                dot == std::string::npos ? std::string() : lowercase(plainName.substr(dot + 1));
            const bool tarName =
                plainName.find(".tar") != std::string::npos || plainName.find(".tgz") != std::string::npos;
            const TYPlainText flags(site->unarchiveFlags());
            // Tested before the tar forms, so "a.tar.zip" goes to unzip although it contains
            // ".tar".
            if (extension == "zip") {
                if (unzip.empty()) {
                    addToErrorString(platform::format(L("The unzip utility is not found on host %@, cannot unzip %@"),
                                                      site->remoteHostName(), plainName));
                    // No template ran, so there is no reply to judge. The message just added still
                    // makes the op fail, after the remaining items have had their turn.
                    ran = false;
                } else if (erase) {
                    runTemplate("unzip_file_delete", &reply, {dir, name, bourneString(unzip), name, name});
                } else {
                    runTemplate("unzip_file", &reply, {dir, name, bourneString(unzip), name});
                }
            } else if (tarName && extension == "tar") {
                if (erase)
                    runTemplate("unarchive_file_delete", &reply,
                                {dir, name, bourneString(archiver), flags, name, name});
                else
                    runTemplate("unarchive_file", &reply, {dir, name, bourneString(archiver), flags, name});
            } else if (tarName) {
                if (erase)
                    runTemplate("uncompress_unarchive_file_delete", &reply,
                                {dir, name, bourneString(uncompressor), name, bourneString(archiver), flags, name});
                else
                    runTemplate("uncompress_unarchive_file", &reply,
                                {dir, name, bourneString(uncompressor), name, bourneString(archiver), flags});
            } else {
                // The template for compressing a single file serves here with the uncompressor in
                // the tool's place; erase makes no difference on this way.
                runTemplate("compress_file", &reply, {dir, bourneString(uncompressor), name});
            }
        }
        // A reply of at most one character, such as a lone newline, is not taken as a complaint;
        // from two characters on it goes into the error text.
        if (ran && replyText(reply).size() >= 2) appendErrorStringWithData(reply);
    }
    return static_cast<TYRetCode>(errorTextResult());
}

}   // namespace tessaray
