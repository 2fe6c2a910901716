// The shell site's operation front-ends: every request of the file model
// becomes an operation object of the site's family, filled with the fields
// its dispatcher reads and started on a worker thread. The front-ends never
// talk to the host; the result comes back on the main thread to the row's
// target. Paths and names put into srcDir, srcList and targetDir are quoted
// for the shell here (the transfer passes replace them with plain paths).
#include "tessaray/remote/shell/TYRexecFileSystemRep.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/framework/ZNUtil.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYMultipleRep.h"
#include "tessaray/model/TYOpInfo.h"
#include "tessaray/model/TYProcessCellBase.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "tessaray/operations/TYThreadArgument.h"
#include "platform/core/Bundle.h"
#include "platform/core/ValueObject.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/UserDefaults.h"
#include "tessaray/remote/shell/TYRexecFileRep.h"
#include "tessaray/remote/shell/TYRexecMultipleRep.h"
#include "tessaray/remote/shell/TYRexecOperation.h"

namespace tessaray {

namespace {

using enum codes::TYOpCode;
using RepRef = platform::Ref<TYFileRep>;

// The class object of the shell family's operations.
class TYRexecOperationClass : public platform::Object, public TYOperationClass {
public:
    // The folder class of this family is TYRexecFileRep, the same class that listFolderNow casts
    // its folder to before it parses a reply into it.
    TYFileRepClass directoryRepClass() const override { return TYFileRep::repClass<TYRexecFileRep>(); }
};

// Registration happens during static initialization, before any site asks for its operation class.
// The registered name must stay the same as the one operationClass looks up.
const bool registered = [] {
    platform::ClassRegistry::shared().registerClass<TYRexecOperationClass>("TYRexecOperation");
    TYRexecMultipleRep::registerClass();
    return true;
}();

// Answers null when the object is no file rep, so one test in the caller covers both a null
// argument and a wrong type.
RepRef fileRepOf(const platform::Ref<TYGenericRep>& rep) { return std::dynamic_pointer_cast<TYFileRep>(rep); }

// A missing rep gives an empty string and not a quoted empty word, so the field it fills stays
// plainly empty.
std::string quotedPath(const RepRef& rep) { return rep ? bourneString(rep->fullPath()).text() : std::string(); }

// The parent object's path is preferred. Without one, the last component is cut off the rep's own
// path with the site's separator, or '/' when there is no site: "/home/docs/a.txt" gives
// "/home/docs", which is then quoted.
std::string quotedParentPath(const RepRef& rep) {
    if (!rep) return {};
    if (auto parent = rep->parent()) return bourneString(parent->fullPath()).text();
    auto site = rep->fsRep();
    return bourneString(stringByDeletingLastPathComponent(rep->fullPath(), site ? site->separatorChar() : '/')).text();
}

// 1 (overall and per-file progress) for several entries or a folder, else 2.
int displayTypeFor(const RepRef& source) {
    // Callers may pass a source whose cast failed, so null counts like a single file. A multiple
    // rep holding one plain file also gives 2, while one holding three files, or a single folder,
    // gives 1.
    if (!source) return 2;
    if (source->isMultiple()) return source->numberOfReps() > 1 || source->isDirectory() ? 1 : 2;
    return source->isDirectory() ? 1 : 2;
}

// The refusal: an alert sheet on the current viewer window; answers 0.
int refuse(const std::string& message) {
    // The localized text is handed over as the argument of "%@" and not as the format itself, so a
    // percent sign in a translation cannot be read as a directive. Without an application delegate
    // nothing is shown, but the caller still gets 0.
    if (auto controller = tyGlobals().appDelegate)
        controller->runAlertSheetInWindow(controller->currentViewerWindow(), platform::localizedString("Alert"), "", "",
                                          "", nullptr, "%@", {platform::localizedString(message)});
    return 0;
}

}   // namespace

platform::Ref<TYRexecOperation> TYRexecFileSystemRep::newOperation(const std::string& key,
                                                                   const platform::Ref<TYFileSystemRep>& site) {
    return TYConnection::newConnectionForKey<TYRexecOperation>(key, site);
}

// The opcode goes into the operation before the thread starts, because the worker may read it at
// once. The answer 1 means that the request was accepted and says nothing of its outcome. With
// detach 0 nothing runs here and the caller has to execute the operation itself.
int TYRexecFileSystemRep::runCommand(TYOpCode op, const platform::Ref<TYRexecOperation>& operation, int detach) {
    operation->op(op);
    if (detach) TYThreadArgument::newThreadForOp(op, operation, nullptr, operation->connectionKey());
    return 1;
}

// Finds the class by the name registered above in this file; a change to one of the two strings
// needs the same change to the other.
platform::Ref<TYOperationClass> TYRexecFileSystemRep::operationClass() const {
    (void)registered;
    return TYOperationClass::named("TYRexecOperation");
}

// The opcode is a parameter because validateDirectory sends the same request with its own code.
// The worker gets both the object to fill and the quoted path for the command.
int TYRexecFileSystemRep::loadDirectory(const RepRef& rep, const std::string& key, TYOpCode op) {
    auto operation = newOperation(key, selfAs<TYFileSystemRep>());
    operation->srcRep(rep);
    operation->srcDir(quotedPath(rep));
    return runCommand(op, operation, 1);
}

int TYRexecFileSystemRep::validateDirectory(const RepRef& rep, const std::string& key, TYOpCode op) {
    return loadDirectory(rep, key, op);
}

int TYRexecFileSystemRep::listFolderNow(const RepRef& folder) { return listFolderNow(folder, quotedPath(folder)); }

// Lists synchronously on the calling thread, so the caller is blocked until the host has answered.
// commandPath goes into the command as it stands and must already be quoted; it may differ from
// the folder's own path.
int TYRexecFileSystemRep::listFolderNow(const RepRef& folder, const std::string& commandPath) {
    auto listed = std::dynamic_pointer_cast<TYRexecFileRep>(folder);
    if (!listed) return 0;
    auto operation = newOperation("", selfAs<TYFileSystemRep>());
    operation->srcRep(folder);
    operation->srcDir(commandPath);
    operation->op(ListFolder);
    platform::Ref<platform::Object> reply;
    // The operation is executed directly instead of through runCommand, which is what makes the
    // reply available here. Any code other than Done leaves the folder's status as it was.
    if (operation->executeThreadCommand("", ListFolder, nullptr, &reply) != TYRetCode::Done) return 0;
    std::string error;
    // Parsing is given the folder's real, unquoted path and not commandPath, so the quoting never
    // gets into the listed entries. The error text stays local; callers learn of a failure by the
    // 0.
    if (listed->parseData(platform::unbox(reply), ListFolder, selfAs<TYFileSystemRep>(), folder->fullPath(), 0,
                          &error) != 1)
        return 0;
    // Marked valid only after the parse succeeded, so a failed listing is not taken for a fresh
    // one.
    folder->repStatus(TYRepStatus::Valid);
    return 1;
}

int TYRexecFileSystemRep::getSizeInfoFor(const platform::Ref<TYGenericRep>& generic, const std::string& key) {
    const RepRef rep = fileRepOf(generic);
    if (!rep) return 0;
    auto operation = newOperation(key, selfAs<TYFileSystemRep>());
    operation->srcDir(quotedPath(rep));
    operation->srcRep(rep);
    return runCommand(Size, operation, 1);
}

// Passes the path alone and no srcRep, as the request concerns the file system that holds the path
// and not the entry itself.
int TYRexecFileSystemRep::getFileSystemInfoFor(const RepRef& rep, const std::string& key) {
    auto operation = newOperation(key, selfAs<TYFileSystemRep>());
    operation->srcDir(quotedPath(rep));
    return runCommand(MountPointInfo, operation, 1);
}

int TYRexecFileSystemRep::setPerms(int mode, const platform::Ref<TYGenericRep>& generic, int recursive, int changedFlag,
                                   const std::string& key) {
    const RepRef rep = fileRepOf(generic);
    if (!rep) return 0;
    auto operation = newOperation(key, selfAs<TYFileSystemRep>());
    // The command gets the parent folder and the entry names separately. For "/home/docs/a.txt"
    // srcDir is the quoted "/home/docs" and srcList holds the name, so a selection of several
    // entries in one folder fits into one request.
    operation->srcDir(quotedParentPath(rep));
    operation->srcList(rep->assembleFileNames());
    operation->srcRep(rep);
    operation->recursiveFlag(recursive);
    operation->perms(mode);
    operation->changedFlag(changedFlag);
    return runCommand(SetPermissions, operation, 1);
}

// This overload accepts the separate flags for directories and files but does not use them; the
// mode applies as in the shorter form.
int TYRexecFileSystemRep::setPerms(int mode, const platform::Ref<TYGenericRep>& rep, int recursive, int changedFlag,
                                   int /*directories*/, int /*files*/, const std::string& key) {
    return setPerms(mode, rep, recursive, changedFlag, key);
}

int TYRexecFileSystemRep::setGroup(const std::string& group, const platform::Ref<TYGenericRep>& generic,
                                   const std::string& key, int recursive) {
    const RepRef rep = fileRepOf(generic);
    if (!rep) return 0;
    auto operation = newOperation(key, selfAs<TYFileSystemRep>());
    // Unlike setPerms, no folder or name list is filled in here; the entries travel as srcRep
    // alone.
    operation->groupName(group);
    operation->recursiveFlag(recursive);
    operation->srcRep(rep);
    return runCommand(SetGroup, operation, 1);
}

int TYRexecFileSystemRep::setOwner(const std::string& owner, const platform::Ref<TYGenericRep>& generic,
                                   const std::string& key, int recursive) {
    const RepRef rep = fileRepOf(generic);
    if (!rep) return 0;
    auto operation = newOperation(key, selfAs<TYFileSystemRep>());
    operation->ownerName(owner);
    operation->recursiveFlag(recursive);
    operation->srcRep(rep);
    return runCommand(SetOwner, operation, 1);
}

int TYRexecFileSystemRep::changeName(const platform::Ref<TYGenericRep>& generic, const std::string& newName,
                                     const std::string& key) {
    const RepRef rep = fileRepOf(generic);
    if (!rep) return 0;
    auto operation = newOperation(key, selfAs<TYFileSystemRep>());
    operation->srcRep(rep);
    operation->srcDir(quotedParentPath(rep));
    operation->srcList(rep->opfilename());
    // targetDir carries the new name here and not a folder. Renaming "/home/docs/a.txt" to "b.txt"
    // sends the folder "/home/docs", the old name in srcList and the quoted "b.txt" in targetDir.
    operation->targetDir(bourneString(newName).text());
    return runCommand(Rename, operation, 1);
}

int TYRexecFileSystemRep::fileOp(TYOpCode op, const RepRef& target, const platform::Ref<TYGenericRep>& generic,
                                 const std::string& key) {
    const RepRef source = fileRepOf(generic);
    auto start = [&](const platform::Ref<TYRexecOperation>& operation) { return runCommand(op, operation, 1); };
    // Adds the target and the source names, then starts. If a source yields no names the answer is
    // 0 and nothing is started, since a command with an empty list would have nothing to act on.
    // Without a source the list is left alone and the operation starts anyway.
    auto named = [&](const platform::Ref<TYRexecOperation>& operation, const std::string& targetDir) {
        operation->targetDir(targetDir);
        if (source) {
            auto names = source->assembleFileNamesForOp(op, target, key);
            if (!names || names->empty()) return 0;
            operation->srcList(*names);
        }
        return start(operation);
    };
    // All refusals come before newOperation, so a rejected request leaves no connection object
    // behind under its key.
    if (!startsOnShell(op)) {
        internalError(platform::localizedString("Illegal rexec operation"));
        return 0;
    }
    if (op == Compress && compressPath().empty())
        return refuse(
            "No compress program is specified for this connection, please reset your Connection Preferences!");
    if (isArchiveOp(op) && uncompressPath().empty())
        return refuse(
            "No uncompress program is specified for this connection, please reset your Connection Preferences!");

    auto operation = newOperation(key, selfAs<TYFileSystemRep>());
    operation->srcRep(source);
    operation->srcDir(quotedParentPath(source));
    switch (opInfo(op).kind) {
    // Links are made from file objects rather than from a list of names, so the entries go into
    // the enumerator. When none can be assembled the enumerator is empty, but the operation is
    // still started.
    case TYFileOpKind::Link: {
        std::vector<RepRef> items;
        if (source)
            if (auto files = source->assembleFilesForOp(op, target, key)) items = *files;
        operation->fileEnumerator(items);
        operation->targetDir(quotedPath(target));
        operation->targetRep(target);
        return start(operation);
    }
    // No names are assembled for these two; the worker has the source object and its parent
    // folder.
    case TYFileOpKind::Delete:
    case TYFileOpKind::Trash: operation->targetRep(target); return start(operation);
    // A duplicate stays in its folder, so targetDir holds the new file name and not a path. The
    // other kinds, under default, get the full path of the target folder.
    case TYFileOpKind::Duplicate:
        return named(operation, target ? bourneString(target->filename()).text() : std::string());
    default: return named(operation, quotedPath(target));
    }
}

int TYRexecFileSystemRep::remoteToLocal(const RepRef& source, const RepRef& target, TYOpCode op,
                                        const std::string& key) {
    auto operation = newOperation(key, selfAs<TYFileSystemRep>());
    // A download is started as the preparing pass of an ordinary transfer. The progress cell of
    // the same key is switched as well, so that cell and operation agree on the opcode, and this
    // has to happen before runCommand stores it.
    if (op == Download) {
        op = RemoteToLocalPrepare;
        if (auto panel = tyGlobals().processPanelManager)
            if (auto cell = panel->processCellWithKey(key)) cell->op(op);
        operation->isDownload(1);
        operation->postAction(TYConnection::downloadPostAction());
    }
    operation->srcRep(source);
    operation->targetRep(target);
    operation->transactionDisplayType(displayTypeFor(source));
    return runCommand(op, operation, 1);
}

int TYRexecFileSystemRep::localToRemote(const platform::Ref<TYGenericRep>& generic, const RepRef& target, TYOpCode op,
                                        const std::string& key) {
    const RepRef source = fileRepOf(generic);
    auto operation = newOperation(key, selfAs<TYFileSystemRep>());
    operation->srcRep(source);
    operation->targetRep(target);
    operation->transactionDisplayType(displayTypeFor(source));
    return runCommand(op, operation, 1);
}

// Starts on the source's site, which need not be this one. Without a source or its site there is
// no session to prepare on, and the answer is 0.
int TYRexecFileSystemRep::remoteToRemoteStart(const platform::Ref<TYGenericRep>& generic, const RepRef& target,
                                              const std::string& key) {
    const RepRef source = fileRepOf(generic);
    auto sourceSite = source ? source->fsRep() : nullptr;
    if (!sourceSite) return 0;
    // The preparing pass runs on the source site's session.
    auto family = std::dynamic_pointer_cast<TYRexecFileSystemRep>(sourceSite);
    auto operation = family ? family->newOperation(key, sourceSite) : newOperation(key, sourceSite);
    operation->srcRep(source);
    operation->targetRep(target);
    operation->srcConnectionObject(sourceSite);
    operation->transactionDisplayType(displayTypeFor(source));
    return runCommand(RemoteToRemotePrepare, operation, 1);
}

// Continues with the operation object of the preparing pass, so the fields that pass filled are
// still there. The answer 2 marks an object of another family, distinct from the 0 of a refused
// request.
int TYRexecFileSystemRep::concludeRemoteToLocal(const platform::Ref<TYConnection>& object, TYOpCode op) {
    auto operation = std::dynamic_pointer_cast<TYRexecOperation>(object);
    if (!operation) return 2;
    return runCommand(op, operation, 1);
}

int TYRexecFileSystemRep::concludeLocalToRemote(const platform::Ref<TYConnection>& object, TYOpCode op) {
    return concludeRemoteToLocal(object, op);
}

int TYRexecFileSystemRep::concludeRemoteToRemote(const platform::Ref<TYConnection>& object, TYOpCode op) {
    auto operation = std::dynamic_pointer_cast<TYRexecOperation>(object);
    if (!operation) return 2;
    // The error file of the first pass becomes the source's, and the target's is cleared so that
    // the copying pass does not find the old name there.
    operation->srcErrorFile(operation->targetErrorFile());
    operation->targetErrorFile("");
    // From here on the operation belongs to this site, while the preparing pass was bound to the
    // source site.
    operation->connectionObject(selfAs<TYFileSystemRep>());
    // The preparing pass's session on the source site carries the copy; a
    // second source connection that pass took for its listings goes back to
    // the source's pool (kept, it stayed lent out for good, and after a few
    // copies the source site had no connection left to lend).
    const auto prepared = operation->targetHandle();
    const auto extra = operation->srcHandle();
    operation->srcHandle(prepared);
    operation->targetHandle(nullptr);
    // With sessions A as target handle and B as source handle, A moves to the source side and B is
    // released. If both were the same session, releasing it would take away the one the copy is
    // about to use.
    if (extra && extra != prepared) extra->releaseHandle();
    return runCommand(op, operation, 1);
}

}   // namespace tessaray
