/*
 * Draws a frame around a browser column while that column is open as a drop target, and passes
 * drag calls and plain clicks on to it. The column is looked up through the document view on each
 * call, and the methods that use it cope with there being none. The frame depends on isOpenPrev_,
 * a cached copy of the column's open state that reflectOpenState refreshes and drawRect reads. A
 * drop runs in two stages: performDrop picks source and target, then reallyDroppedItem does the
 * work after the pause.
 */
#include "tessaray/views/TYBrowserScrollView.h"

#include "platform/ui/ClipView.h"
#include "platform/ui/Drag.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Pasteboard.h"
#include "tessaray/views/TYBrowserMatrix.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYViewerAppController.h"
#include "tessaray/views/TYViewerGlobals.h"

namespace tessaray {

namespace ui = platform::ui;
using platform::Ref;

TYBrowserScrollView::TYBrowserScrollView(const ui::Rect& frame) : ScrollView(frame) {
    registerForDraggedTypes({ui::FilenamesPboardType, ui::StringPboardType});
    setHasVerticalScroller(true);
    setHasHorizontalScroller(false);
    setBorderType(ui::BorderType::LineBorder);
    setAutoresizesSubviews(true);
    setAutoresizingMask(ui::ViewHeightSizable);
    setDrawsBackground(false);
}

TYBrowserScrollView::~TYBrowserScrollView() = default;

TYBrowserMatrix* TYBrowserScrollView::column() const { return dynamic_cast<TYBrowserMatrix*>(documentView().get()); }

void TYBrowserScrollView::mouseDown(const ui::Event& event) {
    auto* matrix = column();
    // One of the four modifier keys is enough to make the click load nothing.
    if (!matrix ||
        (event.modifierFlags() & (ui::ShiftKeyMask | ui::ControlKeyMask | ui::AlternateKeyMask | ui::CommandKeyMask)))
        return;
    auto folder = matrix->directoryRep();
    auto manager = matrix->displayManager();
    if (folder && manager) manager->loadRep(folder);
}

void TYBrowserScrollView::reflectOpenState() {
    auto* matrix = column();
    const int open = matrix ? matrix->isOpen() : 0;
    // An unchanged state costs no redraw. A missing column counts as closed, so a frame left from
    // before is taken away.
    if (open == isOpenPrev_) return;
    isOpenPrev_ = open;
    // Open: drawRect frames the column; closed: the frame goes with a redraw.
    setNeedsDisplay();
    if (auto* win = window()) win->flushWindow();
}

void TYBrowserScrollView::drawRect(ui::GraphicsContext& context, const ui::Rect& dirty) {
    // The base class draws first so that the frame ends up on top.
    ScrollView::drawRect(context, dirty);
    if (!isOpenPrev_) return;
    const ui::Size content = contentSize();
    // With bounds at 0, 0 and a content size of 200 by 300, this strokes a rectangle at 1, 1 of
    // 198 by 299. The size comes from contentSize rather than bounds, which leaves out the
    // scroller.
    context.strokeRect(ui::Rect(bounds().origin.x + 1, bounds().origin.y + 1, content.width - 2, content.height - 1),
                       viewerGlobals().selectedCellOutlColor, 2);
}

int TYBrowserScrollView::draggingEntered(ui::DraggingInfo& info) {
    // Forgets the cached state, so a column that is open after this call counts as changed even if
    // the last hover left a 1 here.
    isOpenPrev_ = 0;
    auto* matrix = column();
    // The column must handle the drag before reflectOpenState reads isOpen, or the frame would
    // show the state from before the drag came in.
    const int answer = matrix ? matrix->draggingEntered(info) : 0;
    reflectOpenState();
    return answer;
}

int TYBrowserScrollView::draggingUpdated(ui::DraggingInfo& info) {
    auto* matrix = column();
    return matrix ? matrix->draggingUpdated(info) : 0;
}

void TYBrowserScrollView::draggingExited(ui::DraggingInfo& info) {
    if (auto* matrix = column()) matrix->draggingExited(info);
    reflectOpenState();
}

bool TYBrowserScrollView::prepareForDragOperation(ui::DraggingInfo& info) {
    auto* matrix = column();
    return matrix ? matrix->prepareForDragOperation(info) : false;
}

bool TYBrowserScrollView::performDragOperation(ui::DraggingInfo& info) {
    auto* matrix = column();
    return matrix ? matrix->performDragOperation(info) : false;
}

void TYBrowserScrollView::concludeDragOperation(ui::DraggingInfo& info) {
    if (auto* matrix = column()) matrix->concludeDragOperation(info);
}

// True means only that the drop was scheduled; how it turns out is not reported back to the
// caller.
bool TYBrowserScrollView::performDrop(const TYDragFacts&) {
    auto* matrix = column();
    if (!matrix) return false;
    auto controller = viewerAppController();
    // Null when the drag source is not a TYFileRep; reallyDroppedItem then turns to the external
    // paths.
    RepRef dragged = controller ? std::dynamic_pointer_cast<TYFileRep>(controller->globalDragSource()) : nullptr;
    RepRef target = controller ? std::dynamic_pointer_cast<TYFileRep>(controller->globalDragTarget()) : nullptr;
    if (!target) target = matrix->directoryRep();
    viewerGlobals().tyDragRef.reset();
    // The pause holds both reps and does nothing once the column or its
    // site is gone.
    platform::Weak<TYBrowserScrollView> weak = std::static_pointer_cast<TYBrowserScrollView>(self());
    matrix->performDeferredDrop(dragged, target, [weak](const Ref<platform::Object>& source, const RepRef& onto) {
        if (auto scroll = weak.lock()) scroll->reallyDroppedItem(std::dynamic_pointer_cast<TYFileRep>(source), onto);
    });
    return true;
}

void TYBrowserScrollView::reallyDroppedItem(const RepRef& dragged, const RepRef& target) {
    auto* matrix = column();
    auto controller = viewerAppController();
    const std::vector<std::string> paths = controller ? controller->externalDraggedPaths() : std::vector<std::string>{};
    // Read after the pause, so the operation the column holds at that moment is the one carried
    // out.
    const unsigned op = matrix ? matrix->currentOp() : 0;
    // A dragged rep takes precedence over external paths. Drops with no target or nothing to copy
    // also land in this branch, where the inner test fails and nothing happens.
    if (dragged || !target || paths.empty()) {
        bool sameVolume = false;
        auto manager = matrix ? matrix->displayManager() : nullptr;
        if (dragged && target && manager && target->canAcceptFileDrop(dragged, false, &sameVolume))
            manager->iconDropped(dragged, target, op);
    } else {
        // Files from another program: a local folder links, moves or copies
        // them as the drop mode says; a remote one uploads them.
        target->copyLocalPath(paths, target->isLocal() ? static_cast<int>(op)
                                                       : static_cast<int>(TYOpCode::LocalToRemotePrepare));
    }
    // Runs after either branch, so the paths of this drop are not taken for those of the next.
    if (controller) controller->clearDragPaths();
}

}   // namespace tessaray
