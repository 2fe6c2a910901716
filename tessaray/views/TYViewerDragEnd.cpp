#include "tessaray/views/TYViewerDragEnd.h"

#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYGlobals.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/ui/Drag.h"
#include "platform/ui/Window.h"
#include "platform/workspace/Trash.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYIconCell.h"
#include "tessaray/views/TYViewerAppController.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <sys/stat.h>

namespace tessaray {

namespace {

std::string platformDropFolder(const platform::Ref<platform::Object>& token) {
    auto object = std::dynamic_pointer_cast<TYDragTokenObject>(token);
    if (!object) return "";
    return platform::ui::dragDropFolder(object->token()).value_or("");
}

// The desktop's Trash as another program names a drop folder.
bool isDesktopTrash(const std::string& folder) {
    if (folder.empty()) return false;
    if (folder == platform::ui::DesktopTrashDropFolder) return true;
    struct stat a {
    }, b{};
    const std::string files = platform::homeTrashDirectory() + "/files";
    return ::stat(folder.c_str(), &a) == 0 && ::stat(files.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// False when the source's site cannot move anything to the Trash.
bool moveToTrash(const TYViewerDragEnd& end, const platform::Ref<TYFileRep>& source) {
    auto app = tyGlobals().appDelegate;
    auto sourceSite = source->fsRep();
    if (!sourceSite || !sourceSite->canMoveToTrash()) {
        if (app)
            app->runAlertSheetInWindow(
                end.sheetWindow, platform::localizedString("Move To Trash Error"), "", "", "", nullptr,
                platform::localizedString("Cannot move %@ to Trash: This operation is not available for %@"),
                {source->filename(), end.site ? end.site->remoteHostName() : ""});
        return false;
    }
    if (source->isRemovableMountPoint()) {
        if (end.manager) end.manager->ejectRep(source);
    } else if (source->isReadOnly()) {
        if (app)
            app->runAlertSheetInWindow(
                end.sheetWindow, platform::localizedString("Move To Trash Error"), "", "", "", nullptr,
                platform::localizedString("Cannot move %@ to Trash: Read Only File System"), {source->filename()});
    } else {
        source->fileOp(TYOpCode::MoveToTrash, source);
    }
    return true;
}

}   // namespace

bool TYViewerDragEnded(const TYViewerDragEnd& end, bool toTrash) {
    auto controller = viewerAppController();
    // The drag source may have been cleared meanwhile (a drop inside the
    // program handled it): then there is nothing to do but forget the drag.
    auto source = controller ? std::dynamic_pointer_cast<TYFileRep>(controller->globalDragSource()) : nullptr;
    // A remote item dropped into a folder outside the program is downloaded
    // there; a drop one of our views handled cleared the token.
    auto token = viewerGlobals().tyDragRef;
    const bool outside = token && source && !source->isLocal();
    const std::string path = !outside ? "" : end.dropFolder ? end.dropFolder(token) : platformDropFolder(token);
    // A file manager's Trash (its address, or the Trash's own folder) is
    // the Trash: nothing is saved into it.
    if (isDesktopTrash(path)) toTrash = true;
    const bool refused = toTrash && source && !moveToTrash(end, source);
    if (outside && !toTrash) {
        auto app = tyGlobals().appDelegate;
        auto local = app && !path.empty() ? app->getLocalViewer(0) : nullptr;
        if (auto target = local ? local->directoryForPath(path) : nullptr) {
            target->reloadSelf();
            target->remoteFileDropped(source, TYDropModeCopy);
        } else {
            platform::logLine(0, "Could not determine drop target!");
        }
    }
    // The drag is over: its token with it.
    viewerGlobals().tyDragRef.reset();
    if (controller) controller->clearDragPaths();
    return !refused;
}

}   // namespace tessaray
