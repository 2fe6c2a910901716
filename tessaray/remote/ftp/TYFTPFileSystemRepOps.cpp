// The FTP site's operation front-ends: what FTP cannot do is refused here
// with an alert; everything else becomes an FTP operation filled with the
// fields its dispatcher reads and started on a worker. Paths go in as they
// are: FTP commands take a path as one argument, never through a shell.
#include "tessaray/remote/ftp/TYFTPFileSystemRep.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/framework/ZNUtil.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYOpInfo.h"
#include "platform/core/Bundle.h"
#include "platform/core/ValueObject.h"
#include "tessaray/remote/ftp/TYFTPFileRep.h"
#include "tessaray/remote/ftp/TYFTPMultipleRep.h"
#include "tessaray/remote/ftp/TYFTPOperation.h"

namespace tessaray {

namespace {

using enum codes::TYOpCode;
using RepRef = platform::Ref<TYFileRep>;

// Evaluated for its side effect during static initialisation: TYFTPMultipleRep gets registered
// without a call from outside. The value itself carries nothing; loadDirectory names it only so
// that the constant counts as used.
const bool registered = [] {
    TYFTPMultipleRep::registerClass();
    return true;
}();

// Null comes back for a null argument and for a rep that is not a TYFileRep. setPerms, changeName
// and getSizeInfoFor then answer 0 without starting an operation, while fileOp goes on with an
// empty source.
RepRef fileRepOf(const platform::Ref<TYGenericRep>& rep) { return std::dynamic_pointer_cast<TYFileRep>(rep); }

// The parent object's path is preferred; the text of the rep's own path is cut only when no parent
// is linked. A null rep gives an empty string, which fileOp relies on when its source is no file
// rep.
std::string parentPath(const RepRef& rep) {
    if (!rep) return {};
    if (auto parent = rep->parent()) return parent->fullPath();
    return stringByDeletingLastPathComponent(rep->fullPath(), '/');
}

// "Protocol Error" on the current viewer window; the answer.
int protocolError(const std::string& message, const std::string& defaultButton = "",
                  const std::string& alternateButton = "") {
    // Without a controller the answer is 0, which the caller that looks at the answer (it compares
    // with 1) takes as a refusal.
    auto controller = tyGlobals().appDelegate;
    if (!controller) return 0;
    // The message goes in as the argument of "%@", so a percent sign in a translated text is
    // printed and not read as a format. Empty button titles stay empty instead of being looked up.
    return controller->runAlertSheetInWindow(controller->currentViewerWindow(),
                                             platform::localizedString("Protocol Error"),
                                             defaultButton.empty() ? "" : platform::localizedString(defaultButton),
                                             alternateButton.empty() ? "" : platform::localizedString(alternateButton),
                                             "", nullptr, "%@", {platform::localizedString(message)});
}

}   // namespace

// Here srcDir is the folder itself, not its parent as in setPerms, changeName and fileOp, because
// the folder's contents are what gets listed. A null rep still starts the operation, with an empty
// srcDir.
int TYFTPFileSystemRep::loadDirectory(const RepRef& rep, const std::string& key, TYOpCode op) {
    (void)registered;
    auto operation = newOperation(key, selfAs<TYFileSystemRep>());
    operation->srcRep(rep);
    operation->srcDir(rep ? rep->fullPath() : std::string());
    return runCommand(op, operation, 1);
}

// Validation takes the same path as a load; only the op code the caller passes tells the two
// apart.
int TYFTPFileSystemRep::validateDirectory(const RepRef& rep, const std::string& key, TYOpCode op) {
    return loadDirectory(rep, key, op);
}

// The inherited listing wants the path as a separate argument, so a null folder has to be answered
// (0) before its path is read.
int TYFTPFileSystemRep::listFolderNow(const RepRef& folder) {
    return folder ? TYRexecFileSystemRep::listFolderNow(folder, folder->fullPath()) : 0;
}

// Only srcRep is filled; srcDir stays as newOperation left it, unlike in the operations that work
// from the parent folder.
int TYFTPFileSystemRep::getSizeInfoFor(const platform::Ref<TYGenericRep>& generic, const std::string& key) {
    const RepRef rep = fileRepOf(generic);
    if (!rep) return 0;
    auto operation = newOperation(key, selfAs<TYFileSystemRep>());
    operation->srcRep(rep);
    return runCommand(Size, operation, 1);
}

// The rep is ignored: the question concerns the site, so the operation is started with neither an
// entry nor a folder.
int TYFTPFileSystemRep::getFileSystemInfoFor(const RepRef& /*rep*/, const std::string& key) {
    return runCommand(MountPointInfo, newOperation(key, selfAs<TYFileSystemRep>()), 1);
}

// The entry is handed over as srcRep together with its parent folder as srcDir. The mode and both
// flags pass through unchanged, so their meaning is settled where the operation reads them, not
// here.
int TYFTPFileSystemRep::setPerms(int mode, const platform::Ref<TYGenericRep>& generic, int recursive, int changedFlag,
                                 const std::string& key) {
    const RepRef rep = fileRepOf(generic);
    if (!rep) return 0;
    auto operation = newOperation(key, selfAs<TYFileSystemRep>());
    operation->srcRep(rep);
    operation->srcDir(parentPath(rep));
    operation->recursiveFlag(recursive);
    operation->perms(mode);
    operation->changedFlag(changedFlag);
    return runCommand(SetPermissions, operation, 1);
}

// The separate choices for directories and files are dropped. A caller that sets only one of them
// gets the same operation as one that sets both.
int TYFTPFileSystemRep::setPerms(int mode, const platform::Ref<TYGenericRep>& rep, int recursive, int changedFlag,
                                 int /*directories*/, int /*files*/, const std::string& key) {
    return setPerms(mode, rep, recursive, changedFlag, key);
}

// Nothing is started and no alert appears: the answer is a fixed 2, whatever the arguments, and
// setOwner does the same.
int TYFTPFileSystemRep::setGroup(const std::string&, const platform::Ref<TYGenericRep>&, const std::string&, int) {
    return 2;
}

int TYFTPFileSystemRep::setOwner(const std::string&, const platform::Ref<TYGenericRep>&, const std::string&, int) {
    return 2;
}

// The new name travels in targetDir, so for a Rename that field holds a name and not a folder.
// srcDir holds the folder that contains the entry. A reader of the operation must know the op code
// before it interprets targetDir.
int TYFTPFileSystemRep::changeName(const platform::Ref<TYGenericRep>& generic, const std::string& newName,
                                   const std::string& key) {
    const RepRef rep = fileRepOf(generic);
    if (!rep) return 0;
    auto operation = newOperation(key, selfAs<TYFileSystemRep>());
    operation->srcDir(parentPath(rep));
    operation->srcRep(rep);
    operation->targetDir(newName);
    return runCommand(Rename, operation, 1);
}

// The checks run from cheapest to last: can FTP do this at all, are there enough connections, then
// the fields are filled. Both refusals return 0 before newOperation is called, so no half-filled
// operation is left behind. A null source is not refused: it gives an empty srcDir and an empty
// file list.
int TYFTPFileSystemRep::fileOp(TYOpCode op, const RepRef& target, const platform::Ref<TYGenericRep>& generic,
                               const std::string& key) {
    const RepRef source = fileRepOf(generic);
    const TYOpInfo& info = opInfo(op);
    // The op's table entry decides, not the op code itself. An op that FTP gains must have
    // startsOn.ftp set there; the switch below only picks the wording of the refusal.
    if (!info.startsOn.ftp) {
        switch (info.kind) {
        case TYFileOpKind::Archive: protocolError("Compress/Uncompress are not supported in the FTP protocol."); break;
        case TYFileOpKind::Trash:
            protocolError("Move to Trash is not supported on FTP due to server constraints.");
            break;
        case TYFileOpKind::Link: protocolError("FTP protocol does not support symbolic links"); break;
        default: internalError(platform::localizedString("Illegal operation")); break;
        }
        return 0;
    }
    // A copy on the server goes through a second session.
    if (info.copiesEntries && maxConnections() <= 1) {
        // The default button opens this site's connection preferences.
        const int answer =
            protocolError("Copy or move operations require at least 2 simultaneous connections to the remote FTP "
                          "host. The number of simultaneous connections is set using the Connection Preferences",
                          "Show Connection Preferences", "Cancel");
        // Both buttons end in 0. Opening the preferences does not resume the copy, so the user
        // starts it again after raising the limit: a limit of 1 is refused here, 2 passes.
        if (answer == 1)
            if (auto controller = tyGlobals().appDelegate) controller->showConnPrefs(selfAs<TYFileSystemRep>());
        return 0;
    }

    auto operation = newOperation(key, selfAs<TYFileSystemRep>());
    operation->srcRep(source);
    operation->srcDir(parentPath(source));
    switch (info.kind) {
    // A duplicate lands beside its original, so the target folder is read back from the srcDir set
    // above; that assignment has to stay ahead of this switch. The entries come from
    // assembleFiles, without the op and target that the other kinds pass along.
    case TYFileOpKind::Duplicate:
        operation->srcFileReps(source ? source->assembleFiles() : std::vector<RepRef>{});
        operation->targetDir(operation->srcDir());
        if (target) target->isUpperAscii(1);
        operation->targetRep(target);
        return runCommand(op, operation, 1);
    default: {
        // Moves, copies, deletions and new items: the entries and the target folder.
        std::vector<RepRef> files;
        // When the assembly yields nothing, files stays empty and the operation is started all the
        // same.
        if (source)
            if (auto assembled = source->assembleFilesForOp(op, target, key)) files = *assembled;
        operation->srcFileReps(files);
        operation->targetDir(target ? target->fullPath() : std::string());
        operation->targetRep(target);
        return runCommand(op, operation, 1);
    }
    }
}

}   // namespace tessaray
