// What an FTP entry answers from the server's listing style: sizes,
// readability and writability, whether it opens, the refusals of what FTP
// servers cannot do (links) or are unlikely to accept (modes beyond 0777),
// and the completion of its operations.
#include "tessaray/remote/ftp/TYFTPFileRep.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYOpInfo.h"
#include "tessaray/model/TYProcessCellBase.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "platform/core/Bundle.h"
#include "platform/core/ValueObject.h"
#include "tessaray/remote/ftp/TYFTPFileSystemRep.h"

#include <algorithm>

namespace tessaray {

namespace {

using enum codes::TYOpCode;

// Answers questions about one FTP entry from its listed mode, size, type and status, and stops or
// confirms some requests before they reach the inherited shell code. Sizes travel upward:
// sizeString asks recursiveSize about a folder without a size and hands the sum to fSize. On
// completion, operationFinished first adjusts the entry's status and the result code, then passes
// both on to the base class. The questions and refusals of fileOp and setPerms share the alert
// helper that follows.
int alertSheet(const std::string& title, const std::string& defaultButton, const std::string& alternateButton,
               const std::string& message, const std::vector<platform::FormatArg>& arguments) {
    auto controller = tyGlobals().appDelegate;
    // With no controller nobody can be asked, so the default button's answer is given; setPerms
    // takes it as Cancel and changes nothing.
    if (!controller) return 1;
    return controller->runAlertSheetInWindow(controller->currentViewerWindow(), platform::localizedString(title),
                                             defaultButton.empty() ? "" : platform::localizedString(defaultButton),
                                             alternateButton.empty() ? "" : platform::localizedString(alternateButton),
                                             "", nullptr, platform::localizedString(message), arguments);
}

}   // namespace

// One unknown part makes the whole sum unknown, so a partial total is never given. Files of 100
// and 250 bytes beside a loaded folder holding 50 give 400; if that folder is not loaded, the
// result is -1. A loaded empty folder gives 0.
double TYFTPFileRep::recursiveSize() {
    if (repStatus() != TYRepStatus::Valid) return -1;
    double sum = 0;
    for (const auto& child : fileArray()) {
        double size = child->fSize();
        // A child's own size wins when it is 0 or more; only a folder below 0 is descended into.
        if (size < 0 && child->isDirectory())
            if (auto folder = std::dynamic_pointer_cast<TYFTPFileRep>(child)) size = folder->recursiveSize();
        if (size < 0) return -1;
        sum += size;
    }
    return sum;
}

std::string TYFTPFileRep::sizeString() {
    double size = fSize();
    if (size < 0 && isDirectory()) {
        size = recursiveSize();
        // An unknown sum is passed on as -1 too, and a size below 0 makes the next call sum again.
        fSize(size);
    }
    return size < 0 ? std::string("--") : stringForSize(size);
}

bool TYFTPFileRep::isReadable() const {
    auto site = fsRep();
    if (!site || !site->hasPermissions() || isRoot()) return true;
    const int mode = permissions();
    // 0444 joins the read bits of owner, group and others, so any one of them is enough.
    const bool readBit = (mode & 0444) != 0;
    if (!isDirectory()) return readBit;
    if (fileOwner().empty()) return true;
    // A group match answers before the execute test. A folder with mode 0640 is therefore readable
    // for a member of its group; for others it has a read bit but no execute bit and is refused,
    // while 0750 passes.
    if (mode & 040) {
        const StringArray groups = site->namedGroups();
        if (std::find(groups.begin(), groups.end(), fileGroup()) != groups.end()) return true;
    }
    if (!readBit) return false;
    // A folder is entered through its execute bit.
    return (mode & 0111) != 0;
}

bool TYFTPFileRep::isWritable() const {
    auto site = fsRep();
    if (!site || !site->hasPermissions()) return true;
    if (isRoot() && permissions() == 0) return true;
    return TYRexecFileRep::isWritable();
}

bool TYFTPFileRep::isOpenable() {
    const TYFileType type = fileType();
    // Tested ahead of the general link line, which could otherwise answer 1 for a link to ".".
    if (type == TYFileType::DotLink) return false;
    if (type == TYFileType::Folder && filePackage() == TYFilePackageKind::NotPackage) return false;
    if (isLink() || type == TYFileType::UnknownLink) return true;
    return TYRexecFileRep::isOpenable();
}

int TYFTPFileRep::willLoad() {
    // Validation is only requested here; its result is not looked at, and the load goes ahead with
    // 1 either way.
    if (fileType() == TYFileType::UnknownTypeFile) validateRep();
    return 1;
}

// Either pointer may be null. A link with a known target answers with the target's name, path and
// type. Without one, the text "../pub/docs" gives that text as path, "docs" as name, and the
// link's own type.
TYFileType TYFTPFileRep::typeName(std::string* outName, std::string* outPath) const {
    if (isLink()) {
        std::string targetPath;
        if (auto target = linkTargetPath(&targetPath)) {
            if (outName) *outName = target->filename();
            if (outPath) *outPath = target->fullPath();
            return target->fileType();
        }
        const std::string text = linkTo();
        if (outPath) *outPath = text;
        if (outName) *outName = lastPathComponent(text, '/');
        return fileType();
    }
    if (outName) *outName = filename();
    if (outPath) *outPath = fullPath();
    return fileType();
}

// A link the site cannot make is refused here, before any row is made; the
// site refuses the other ops it does not start.
void TYFTPFileRep::fileOp(TYOpCode op, const platform::Ref<TYFileRep>& source) {
    if (!startsOnFTP(op) && opInfo(op).kind == TYFileOpKind::Link) {
        alertSheet("Protocol Error", "", "", "FTP protocol does not support symbolic links", {});
        return;
    }
    TYRexecFileRep::fileOp(op, source);
}

int TYFTPFileRep::setPerms(int mode, int recursive, int changedFlag, int directories, int files) {
    // The entry's present mode decides, not the requested one: 01777 or 04755 asks, 0755 does not.
    if (permissions() > 0777) {
        const int answer = alertSheet(
            "Alert", "Cancel", "Set",
            "%@ has advanced permissions, setting permissions is likely to fail. You should use a shell to change "
            "permissions on this file. Are you sure you want to try to set the permissions?",
            {fullPath()});
        if (answer == 1) return 0;
    }
    return TYRexecFileRep::setPerms(mode, recursive, changedFlag, directories, files);
}

void TYFTPFileRep::operationFinished(const std::string& key, const platform::Ref<platform::Object>& data,
                                     TYRetCode retCode) {
    // The inherited completion asks the nearest undeleted ancestor of a
    // deleted entry to validate.
    if (retCode != TYRetCode::ErrorText) {
        auto panel = tyGlobals().processPanelManager;
        // The row tells which operation ended. Without a panel, key or row only the folder
        // handling is skipped; the result is still translated and passed on.
        auto cell = panel && !key.empty() ? panel->processCellWithKey(key) : nullptr;
        if (cell && cell->op() == ListFolder) {
            if (retCode == TYRetCode::Done) {
                auto up = parent();
                // A parent that is already loading or has left the not-loaded state is left alone,
                // so no second validation is asked for.
                if (up && !up->isLoading() && up->repStatus() == TYRepStatus::NotLoaded) up->validateRep();
            } else if (retCode > TYRetCode::Cancelled) {
                repStatus(TYRepStatus::Unreadable);
            }
        }
        const platform::Value& reply = platform::unbox(data);
        // This must see the code before the next line folds others into Failed; otherwise a folder
        // just marked Unreadable would be changed to LoadedWithError when no data came.
        if (retCode == TYRetCode::Failed && (!data || reply.isNull())) repStatus(TYRepStatus::LoadedWithError);
        if (retCode != TYRetCode::Done && retCode != TYRetCode::Cancelled) retCode = TYRetCode::Failed;
    }
    TYRexecFileRep::operationFinished(key, data, retCode);
}

}   // namespace tessaray
