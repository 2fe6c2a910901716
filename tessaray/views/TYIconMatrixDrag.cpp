// The icon matrix as a drag source: a press on an item drags it out at the
// fourth drag event, a press on empty space draws a rubber band once the
// pointer moved by more than a point; the end of a drag handles the Trash
// and a remote item dropped into a folder outside the program.
#include "tessaray/views/TYIconMatrix.h"

#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYImage.h"
#include "tessaray/views/TYViewerAppController.h"
#include "tessaray/views/TYViewerDragEnd.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <cmath>
#include <cstdlib>

namespace tessaray {

using platform::Ref;
using platform::ui::Event;
using platform::ui::EventType;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Size;

namespace {
constexpr const char* kClass = "TYIconMatrix";

std::string lastPathComponentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

TYIconMatrix::DragRunner& dragRunner() {
    static TYIconMatrix::DragRunner runner;
    return runner;
}
TYIconMatrix::DropLocation& dropLocation() {
    static TYIconMatrix::DropLocation location;
    return location;
}

// The platform's drag: the paths go as file names between our own views;
// other programs get file URLs only for files of this machine, and for a
// remote item the offer to save it in a folder of their choice.
void platformDrag(TYIconMatrix& source, const Ref<platform::ui::Image>& image, Point at, const Event& press,
                  const std::vector<std::string>& paths, bool local) {
    using namespace platform::ui;
    auto& pasteboard = Pasteboard::withName(DragPboard);
    std::vector<std::string> types{FilenamesPboardType};
    types.push_back(local ? FileURLPboardType : DirectSavePboardType);
    pasteboard.declareTypes(types);
    platform::Array list;
    for (const auto& path : paths) list.push_back(platform::Value(path));
    pasteboard.setPropertyList(platform::Value(list), FilenamesPboardType);
    if (local)
        pasteboard.setPropertyList(platform::Value(list), FileURLPboardType);
    else if (!paths.empty())
        pasteboard.setString(lastPathComponentOf(paths.front()), DirectSavePboardType);
    source.dragImage(image, at, Size{0, 0}, press, pasteboard, &source, false);
}

}   // namespace

void TYIconMatrix::setDragRunner(DragRunner runner) { dragRunner() = std::move(runner); }
void TYIconMatrix::setDropLocation(DropLocation location) { dropLocation() = std::move(location); }

TYIconMatrix::RepRef TYIconMatrix::draggedFileRep() {
    auto manager = displayManager();
    return manager ? manager->currentFileRep() : nullptr;
}

Ref<platform::ui::Image> TYIconMatrix::selectedImage() {
    auto rep = draggedFileRep();
    auto icon = rep ? TYImage::fromObject(rep->fileIcon()) : nullptr;
    if (!icon) icon = TYImage::doc();
    return icon->image();
}

int TYIconMatrix::draggingSourceOperationMaskForLocal(bool local) {
    return local ? platform::ui::DragOperationEvery : platform::ui::DragOperationGeneric;
}

void TYIconMatrix::draggedImage_beganAt(const Ref<platform::ui::Image>&, Point point) { draggedImageBeganAt(point); }

void TYIconMatrix::draggedImage_endedAt_operation(const Ref<platform::ui::Image>&, Point point, int operation) {
    draggedImageEndedAt(point, static_cast<unsigned>(operation));
}

void TYIconMatrix::draggedImageBeganAt(Point) {
    platform::log(4, kClass, "draggedImage:beganAt:", "");
    // A drag of a remote item keeps its token from the start: the toolkit
    // need not report the drag over its own matrix before the pointer has
    // left for another program, which may then ask where to save it.
    auto site = fileSystemRep();
    auto controller = viewerAppController();
    if (site && !site->isLocal() && controller && controller->globalDragSource())
        if (auto token = platform::ui::currentDragToken())
            viewerGlobals().tyDragRef = platform::make<TYDragTokenObject>(token);
    if (auto* cell = iconCellOf(selectedIconCell())) cell->iconExited(nullptr);
}

void TYIconMatrix::draggedImageEndedAt(Point, unsigned operation) {
    platform::log(4, kClass, "draggedImage:endedAt:operation:", "");
    TYViewerDragEnd end;
    end.site = fileSystemRep();
    end.manager = displayManager();
    end.sheetWindow = window() ? std::static_pointer_cast<platform::ui::Window>(window()->self()) : nullptr;
    end.dropFolder = dropLocation();
    TYViewerDragEnded(end, operation == TYDragOperationDelete);
}

bool TYIconMatrix::doDrag(const Event& event, const CellRef& given) {
    if (hasTerminated_) return false;
    draggingRect_ = Rect();
    auto manager = displayManager();
    auto controller = viewerAppController();
    if (controller && manager) controller->currentDisplayID(manager->displayID());
    isDrag_ = 0;
    auto keep = me();
    platform::ui::Window* win = window();
    if (win) win->endEditingFor(this);

    CellRef cell = given ? given : selectedIconCell();
    auto* icon = iconCellOf(cell);
    const bool hasRep = icon && icon->fileRep();
    if ((!hasRep && !canDragEmptyRect()) || event.clickCount() >= 2) return false;
    if (!hasRep) cell.reset();
    if (!win) return false;

    const Point start = convertPointFromView(event.locationInWindow(), nullptr);
    const unsigned mask =
        platform::ui::eventMask(EventType::LeftMouseUp) | platform::ui::eventMask(EventType::LeftMouseDragged);
    int drags = 0;
    bool result = false;
    bool decided = false;
    auto& app = platform::ui::Application::shared();
    while (!decided) {
        auto next = app.nextEvent(mask, platform::ui::Application::DistantFuture, true);
        if (!next) break;   // no button held and nothing queued
        const Event& e = *next;
        if (e.type() == EventType::LeftMouseDragged && cell) {
            if (++drags < 4) continue;
            auto rep = draggedFileRep();
            if (controller) controller->globalDragSource(rep);
            if (!rep) {
                isDrag_ = 0;
                return false;
            }
            const auto& run = dragRunner();
            const Point at = iconCellOf(cell)->iconOrigin();
            if (run)
                run(*this, selectedImage(), at, event, rep->filePathArray(), rep->isLocal() != 0);
            else
                platformDrag(*this, selectedImage(), at, event, rep->filePathArray(), rep->isLocal() != 0);
            isDrag_ = 1;
            decided = true;
        } else if (e.type() == EventType::LeftMouseDragged) {
            const Point current = convertPointFromView(e.locationInWindow(), nullptr);
            isDrag_ = 1;
            const int dx = static_cast<int>(current.x) - static_cast<int>(start.x);
            const int dy = static_cast<int>(current.y) - static_cast<int>(start.y);
            if (std::abs(dx) <= 1 && std::abs(dy) <= 1) continue;
            draggingRect_ =
                Rect(dx < 0 ? start.x + dx : start.x, dy < 0 ? current.y : start.y, std::abs(dx), std::abs(dy));
            if (draggingRect_.size.width == 0) draggingRect_.size.width = 1;
            if (draggingRect_.size.height == 0) draggingRect_.size.height = 1;
            if (!visibleRect().contains(Rect(current.x, current.y, 1, 1))) {
                int r = -1, c = -1;
                if (cellAtPoint(current, &r, &c)) scrollCellToVisibleAtRow(r, c);
            }
            // The band is drawn over the window at once, as a passing state.
            if (win->hasCachedImage()) win->restoreCachedImage();
            const Rect inWindow = convertRectToView(draggingRect_, nullptr);
            win->cacheImageInRect(inWindow);
            win->drawInOverlay([inWindow](platform::ui::GraphicsContext& context) {
                context.strokeRect(inWindow, platform::ui::Color::black());
            });
        } else if (e.type() == EventType::LeftMouseUp) {
            // After a drag the release ends it here (with what was queued
            // before it); otherwise the caller's own tracking sees the click.
            if (isDrag_)
                app.discardEvents(platform::ui::Application::AnyEventMask, e);
            else
                app.postEvent(e, true);
            decided = true;
        }
    }
    result = isDrag_ != 0;
    if (win->hasCachedImage()) win->discardCachedImage();
    if (controller) controller->clearDragPaths();
    return result;
}

}   // namespace tessaray
