// The list as the source of drags (to other viewers, the Trash, other
// programs' folders) and as the target of drops.
#include "tessaray/views/TYListView.h"

#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYMultipleRep.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/Timer.h"
#include "platform/ui/Drag.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYIconCell.h"
#include "tessaray/views/TYViewerAppController.h"
#include "tessaray/views/TYViewerDragEnd.h"
#include "tessaray/views/TYViewerGlobals.h"

namespace tessaray {

using platform::Ref;
namespace ui = platform::ui;

namespace {
// The drop waits for the drag to finish (0.1 s) and then pauses (0.5 s).
constexpr double kDropDelay = 0.1 + 0.5;
}   // namespace

// Items that are not reps are skipped, and if none remain the answer is false before the
// pasteboard or the current rep has been touched. Otherwise the drag is described twice: as a rep
// in the controller's globalDragSource, which validateDrop and acceptDrop read, and as full paths
// on the pasteboard.
bool TYListView::writeItems(ui::OutlineView&, const std::vector<Ref<platform::Object>>& items,
                            ui::Pasteboard& pasteboard) {
    TYFileRep::RepArray reps;
    for (const auto& item : items)
        if (auto r = rep(item)) reps.push_back(r);
    if (reps.empty()) return false;
    pasteboard.declareTypes({ui::FilenamesPboardType}, self());
    // The dragged reps become the current rep, as a click on them does.
    cellClicked(reps);
    auto site = fileSystemRep();
    auto controller = viewerAppController();
    if (controller) {
        // A target left from an earlier drag must not outlive the start of this one.
        controller->globalDragTarget(nullptr);
        // One rep is its own drag source. Several are wrapped in a multiple rep, which takes the
        // parent of the last one, while the pasteboard still gets one path per rep: three dragged
        // files give one source and three paths.
        if (reps.size() == 1) {
            controller->globalDragSource(reps.front());
        } else if (auto multiple = TYMultipleRep::newWithReps<TYMultipleRep>(reps, site)) {
            multiple->parent(reps.back()->parent());
            controller->globalDragSource(multiple);
        }
    }
    platform::Value paths = platform::Value::array();
    for (const auto& r : reps) paths.append(r->fullPath());
    pasteboard.setPropertyList(paths, ui::FilenamesPboardType);
    return true;
}

void TYListView::draggedImage_endedAt_operation(const Ref<ui::Image>&, ui::Point, int operation) {
    if (hasTerminated()) return;
    // Holds the list alive until the method returns, since ending the drag runs code outside this
    // class.
    auto keep = selfAs<TYListView>();
    TYViewerDragEnd end;
    end.site = fileSystemRep();
    end.manager = displayManager();
    if (end.manager) end.sheetWindow = end.manager->window();
    // The shown folder counts as changed, unless the Trash was refused.
    if (!TYViewerDragEnded(end, operation == ui::DragOperationDelete)) return;
    if (auto shown = directoryRep()) shown->updateCurrentVersion(false);
}

// Called while the drag hovers, so it only computes an answer and changes no state of the list.
// The target is the folder that the row under the pointer belongs to, or the shown folder when
// there is no row. A read-only target refuses the drop.
int TYListView::validateDrop(ui::OutlineView&, ui::DraggingInfo&, const Ref<platform::Object>& item, int) {
    auto i = rep(item);
    RepRef t = i ? i->directoryAncestor() : directoryRep();
    auto controller = viewerAppController();
    auto s = controller ? std::dynamic_pointer_cast<TYFileRep>(controller->globalDragSource()) : nullptr;
    if (hasTerminated() || !t || t->isReadOnly()) return ui::DragOperationNone;
    bool ok = false, same = false, needsCopy = false;
    const auto paths = controller ? controller->externalDraggedPaths() : std::vector<std::string>{};
    // External paths take precedence over a drag source, which is why _reallyDroppedItem empties
    // them after each drop. In this branch a copy is needed unless the target's site is local; in
    // the other one it is needed when source and target have different sites.
    if (!paths.empty()) {
        ok = t->canAcceptExternalPaths(paths, &same);
        auto targetSite = t->fsRep();
        needsCopy = !(targetSite && targetSite->isLocal());
    } else {
        ok = s && t->canAcceptFileDrop(s, false, &same);
        needsCopy = s && t->fsRep() != s->fsRep();
    }
    if (!ok) return ui::DragOperationNone;
    // A mask of exactly Copy or Link settles the operation, and an empty mask refuses it. A wider
    // mask falls through to the rules below, which choose between a copy and Generic.
    const int mask = int(_dragMask);
    if (mask == 0) return ui::DragOperationNone;
    if (mask == ui::DragOperationCopy) return ui::DragOperationCopy;
    if (mask == ui::DragOperationLink) return ui::DragOperationLink;
    // From another program: a move only within one volume of the local disk.
    if (!s) return needsCopy || !same ? ui::DragOperationCopy : ui::DragOperationGeneric;
    // Within one site, a source that canAcceptFileDrop reports as same gives Generic; the same
    // answer across two sites gives a copy. What is left becomes a copy too, unless the mask is
    // exactly Generic or the source is the target.
    if (s != t && same) return needsCopy ? ui::DragOperationCopy : ui::DragOperationGeneric;
    if (mask != ui::DragOperationGeneric && s != t) return ui::DragOperationCopy;
    return ui::DragOperationGeneric;
}

// Answers true before any file is touched; the work runs later in _reallyDroppedItem. A drop on
// the source itself or on the folder it already lies in is refused.
bool TYListView::acceptDrop(ui::OutlineView&, ui::DraggingInfo&, const Ref<platform::Object>& item, int) {
    auto i = rep(item);
    RepRef t = i ? i->directoryAncestor() : directoryRep();
    auto controller = viewerAppController();
    auto s = controller ? std::dynamic_pointer_cast<TYFileRep>(controller->globalDragSource()) : nullptr;
    if (hasTerminated() || !t || t == s || (s && t == s->parent())) return false;
    dragSource_ = s;
    dragTarget_ = t;
    // The work waits for the drag to finish: after the pause the kept
    // source and target meet, unless the site closed meanwhile.
    const unsigned op = tableView_ ? tableView_->currentOp() : 0;
    platform::Weak<TYListView> weak = selfAs<TYListView>();
    std::vector<std::string> paths = controller ? controller->externalDraggedPaths() : std::vector<std::string>{};
    // The members hold only one source and target, so a second drop within the 0.6 s replaces the
    // first. Without this the older timer would fire with the newer pair.
    if (dropTimer_) dropTimer_->invalidate();
    dropTimer_ = platform::Timer::schedule(kDropDelay, false, [weak, op, paths](platform::Timer&) {
        auto list = weak.lock();
        if (!list || list->hasTerminated()) return;
        list->droppedOperation_ = op;
        list->droppedPaths_ = paths;
        list->_reallyDroppedItem();
    });
    return true;
}

void TYListView::_reallyDroppedItem() {
    auto keep = selfAs<TYListView>();
    const unsigned o = droppedOperation_;
    auto controller = viewerAppController();
    auto manager = displayManager();
    if (controller && manager) controller->currentDisplayID(manager->displayID());
    // Source and target are moved into locals and the members emptied before any operation starts,
    // so a drop accepted meanwhile can store its own pair without being overwritten here.
    RepRef s = std::move(dragSource_);
    RepRef t = std::move(dragTarget_);
    dragSource_.reset();
    dragTarget_.reset();
    auto paths = std::move(droppedPaths_);
    droppedPaths_.clear();
    // There are three routes: paths from another program, source and target on one site, and a
    // transfer between two sites. On one site an operation of 0 does nothing, and any value other
    // than Copy or Link moves the file.
    if (t && !s && !paths.empty()) {
        auto shown = directoryRep();
        auto shownSite = shown ? shown->fsRep() : nullptr;
        int x = int(o);
        if (!(shownSite && shownSite->isLocal()))
            x = o == ui::DragOperationLink ? TYOpCode::LocalToRemote2Prepare : TYOpCode::LocalToRemotePrepare;
        t->copyLocalPath(paths, x);
    } else if (t && s && t->fsRep() == s->fsRep()) {
        if (o == ui::DragOperationCopy)
            t->fileOp(TYOpCode::Copy, s);
        else if (o == ui::DragOperationLink)
            t->fileOp(TYOpCode::DropLink, s);
        else if (o != 0)
            t->fileOp(TYOpCode::Move, s);
    } else if (t && s) {
        t->remoteFileDropped(s, int(o));
    }
    if (controller) controller->externalDraggedPaths({});
}

}   // namespace tessaray
