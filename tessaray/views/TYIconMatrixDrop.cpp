// The icon matrix as a drop target: at every update of a drag passing over
// it, which rep would take the drop (a cell's rep or the matrix's folder),
// which operation it would be and which cell shows the hover.
#include "tessaray/views/TYIconMatrix.h"

#include "platform/core/Log.h"
#include "platform/ui/Drag.h"
#include "platform/ui/Pasteboard.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYViewerAppController.h"
#include "tessaray/views/TYViewerGlobals.h"

namespace tessaray {

using platform::Ref;
using platform::ui::Cell;

namespace {
constexpr const char* kClass = "TYIconMatrix";

// Null means the drag did not start from a file rep of this program: there is no controller, no
// drag source is set, or the source is another kind of object. The methods below take that null as
// the sign of files from outside.
Ref<TYFileRep> dragSource(const Ref<TYViewerAppController>& controller) {
    return controller ? std::dynamic_pointer_cast<TYFileRep>(controller->globalDragSource()) : nullptr;
}
}   // namespace

// ---- the platform's calls ---------------------------------------------------------------------------------

TYDragFacts TYIconMatrix::factsOf(platform::ui::DraggingInfo& info) {
    TYDragFacts facts;
    facts.sourceMask = static_cast<unsigned>(info.draggingSourceOperationMask());
    facts.locationInWindow = info.draggingLocation();
    facts.source = info.draggingSource();
    // The file names: an array of paths, or a single one.
    const platform::Value names = info.draggingPasteboard().propertyListForType(platform::ui::FilenamesPboardType);
    if (names.isArray()) {
        std::vector<std::string> paths;
        // Entries that are not strings are skipped, so an array without any string gives a set but
        // empty list. draggingEntered refuses that just as it refuses an unset one.
        for (const auto& value : names.asArray())
            if (value.isString()) paths.push_back(value.stringValue());
        facts.filePaths = paths;
    } else if (names.isString()) {
        facts.filePaths = std::vector<std::string>{names.stringValue()};
    }
    if (auto token = platform::ui::currentDragToken()) facts.dragToken = platform::make<TYDragTokenObject>(token);
    return facts;
}

int TYIconMatrix::draggingEntered(platform::ui::DraggingInfo& info) {
    return static_cast<int>(draggingEntered(factsOf(info)));
}

int TYIconMatrix::draggingUpdated(platform::ui::DraggingInfo& info) {
    return static_cast<int>(draggingUpdated(factsOf(info)));
}

void TYIconMatrix::draggingExited(platform::ui::DraggingInfo& info) {
    const auto facts = factsOf(info);
    draggingExited(&facts);
}

bool TYIconMatrix::prepareForDragOperation(platform::ui::DraggingInfo& info) {
    return prepareForDragOperation(factsOf(info));
}

bool TYIconMatrix::performDragOperation(platform::ui::DraggingInfo& info) {
    return performDragOperation(factsOf(info));
}

void TYIconMatrix::concludeDragOperation(platform::ui::DraggingInfo& info) {
    const auto facts = factsOf(info);
    concludeDragOperation(&facts);
}

// ---- the decisions ------------------------------------------------------------------------------------------

TYIconMatrix::RepRef TYIconMatrix::defaultDropTarget() {
    auto manager = displayManager();
    return manager ? manager->currentFileRep() : nullptr;
}

// lastVisitedCell_ is left as it was: each caller stores the new tag right after this call, or the
// same hover could be ended twice.
void TYIconMatrix::exitVisitedCell(const TYDragFacts* facts) {
    if (auto* cell = iconCellOf(cellForTag(lastVisitedCell_))) cell->iconExited(facts);
}

// Opens a drag and then lets draggingUpdated answer. Files from outside must bring at least one
// path, or the drag is refused before the operation and the visited tag are reset.
unsigned TYIconMatrix::draggingEntered(const TYDragFacts& facts) {
    auto controller = viewerAppController();
    auto source = dragSource(controller);
    auto site = fileSystemRep();
    // The drag token is kept only for a rep of this program passing over a site that is not local;
    // performDragOperation lets it go.
    if (site && !site->isLocal() && source) viewerGlobals().tyDragRef = facts.dragToken;
    if (!source) {
        if (!facts.filePaths || facts.filePaths->empty()) return TYDragOperationNone;
        // draggingUpdated reads the paths from the controller, not from its facts, so they must be
        // stored before it is called.
        if (controller) controller->externalDraggedPaths(*facts.filePaths);
    }
    currentOp_ = TYDragOperationGeneric;
    // -2 stands for a drag that has just come in and -1 for no cell; draggingUpdated treats both
    // as a first entry into the cell it finds.
    lastVisitedCell_ = -2;
    return draggingUpdated(facts);
}

unsigned TYIconMatrix::draggingUpdated(const TYDragFacts& facts) {
    auto controller = viewerAppController();
    isOpen_ = 0;
    if (controller) controller->globalDragTarget(nullptr);
    const unsigned mask = facts.sourceMask;
    const bool link = isLinkDropMask(mask);
    bool sameVolume = false;

    const platform::ui::Point at = convertPointFromView(facts.locationInWindow, nullptr);
    CellRef hit = cellHitAtLocation(at, nullptr, nullptr, false);
    auto source = dragSource(controller);

    // Over the dragged item itself: its hover ends, and nothing is hovered,
    // so a release here drops nothing.
    if (auto* h = iconCellOf(hit); h && source && h->fileRep() == source) {
        currentOp_ = currentDefaultOp_;
        exitVisitedCell(&facts);
        lastVisitedCell_ = -1;
        isOpen_ = 0;
        reflectOpenState();
        return currentOp_;
    }

    const std::vector<std::string> paths = controller ? controller->externalDraggedPaths() : std::vector<std::string>{};
    const bool external = !paths.empty() && !source;
    auto site = fileSystemRep();
    if (external && site && !site->isLocal()) currentOp_ = currentDefaultOp_ = TYDragOperationCopy;

    RepRef target;
    // At most two passes. The second runs only when the entered cell answered None and the folder
    // may stand in for it; hit is then empty, and every way through an empty hit returns.
    for (;;) {
        // Choosing the target: the cell under the pointer, else the folder.
        if (auto* h = iconCellOf(hit)) {
            target = h->fileRep();
            bool takes;
            // Files from outside are turned away only by a rep shown as a file, so an empty cell
            // takes them. A rep of this program needs acceptsDropInEmptyCell() for an empty cell,
            // or else the consent of the cell's rep, which is also handed sameVolume to fill in. A
            // cell that declines clears hit, and the folder is tried in this same pass.
            if (external)
                takes = !(target && target->shouldDisplayAsFile());
            else
                takes = (!target && acceptsDropInEmptyCell()) ||
                        (target && target->canAcceptFileDrop(source, link, &sameVolume));
            if (!takes) hit.reset();
        }
        if (!hit) {
            auto base = defaultDropTarget();
            exitVisitedCell(&facts);
            lastVisitedCell_ = -1;
            if (!base) {
                currentOp_ = TYDragOperationNone;
                return TYDragOperationNone;
            }
            if (base->isReadOnly()) return TYDragOperationNone;
            if (!acceptsForeignDrops()) {
                currentOp_ = TYDragOperationAll;
                isOpen_ = 0;
                reflectOpenState();
                return TYDragOperationAll;
            }
            // Over the folder, outside files are copied whatever the mask says; the volume test
            // further down serves them only over a cell.
            if (external) {
                currentOp_ = TYDragOperationCopy;
                isOpen_ = 1;
                reflectOpenState();
                if (controller) controller->globalDragTarget(base);
                return TYDragOperationCopy;
            }
            if (!base->canAcceptFileDrop(source, link, &sameVolume)) {
                currentOp_ = TYDragOperationNone;
                isOpen_ = 0;
                reflectOpenState();
                return TYDragOperationNone;
            }
            isOpen_ = 1;
            if (controller) controller->globalDragTarget(base);
            target = base;
        }

        if (target && target->isReadOnly()) return TYDragOperationNone;

        // The operation.
        if (mask == TYDragOperationCopy) {
            // An exact mask is obeyed first: Copy copies, while Link, or Copy with Generic, links.
            // Other masks go on to the volume tests. With mask Every, a rep dragged to another
            // folder of its own volume gets Generic, and to another volume Copy; a mask of just
            // Generic gives Generic in both cases.
            currentOp_ = TYDragOperationCopy;
        } else if (mask == TYDragOperationLink || mask == (TYDragOperationCopy | TYDragOperationGeneric)) {
            currentOp_ = TYDragOperationLink;
        } else if (!source) {
            // Files from another program move only within one volume: a plain
            // drag from a removable disk copies.
            bool oneVolume = false;
            const bool accepts = target && target->canAcceptExternalPaths(paths, &oneVolume);
            currentOp_ = accepts && oneVolume ? TYDragOperationGeneric : TYDragOperationCopy;
        } else if (target && source != target && sameVolume) {
            currentOp_ = TYDragOperationGeneric;
        } else if (mask == TYDragOperationGeneric || !target || target == source) {
            currentOp_ = TYDragOperationGeneric;
        } else {
            currentOp_ = TYDragOperationCopy;
        }

        if (!hit) {
            reflectOpenState();
            return currentOp_;
        }

        // The hover moves to the chosen cell.
        auto* h = iconCellOf(hit);
        const int tag = hit->tag();
        if (lastVisitedCell_ == -1 || lastVisitedCell_ == -2) {
            // On a first entry the cell's own answer replaces the operation worked out above, but
            // only when the mask allows every operation; a narrower mask keeps the one it chose.
            currentDefaultOp_ = h->iconEntered(&facts);
            if (mask == TYDragOperationEvery && currentOp_ != 0) currentOp_ = currentDefaultOp_;
        } else if (lastVisitedCell_ != tag) {
            // Going straight from tag 3 to tag 4 ends the hover of 3 before that of 4 begins. If 4
            // takes the drop, this one update answers None; the next one over 4 finds the tag
            // unchanged and keeps the operation worked out from the mask.
            exitVisitedCell(&facts);
            currentOp_ = TYDragOperationNone;
            currentDefaultOp_ = h->iconEntered(&facts);
        }
        // Stored before a refusal is handled, because the second pass ends the hover through this
        // tag.
        lastVisitedCell_ = tag;

        if (currentDefaultOp_ == 0) {
            if (source && facts.source == this) {
                reflectOpenState();
                return currentOp_;
            }
            currentOp_ = defaultDragOperation();
            if (!useBaseIfCellNotWritable()) {
                reflectOpenState();
                return currentOp_;
            }
            hit.reset();   // the folder becomes the target
            // The cell's volume answer must not count for the folder, which is asked afresh in the
            // next pass.
            sameVolume = false;
            continue;
        }
        if (controller) controller->globalDragTarget(target);
        isOpen_ = 0;
        reflectOpenState();
        return currentOp_;
    }
}

void TYIconMatrix::draggingExited(const TYDragFacts* facts) {
    if (lastVisitedCell_ >= 0) exitVisitedCell(facts);
    lastVisitedCell_ = -1;
    isOpen_ = 0;
    reflectOpenState();
    if (auto controller = viewerAppController()) controller->externalDraggedPaths({});
    currentOp_ = TYDragOperationGeneric;
    platform::log(6, kClass, "draggingExited:", "");
}

// Agrees without a test, since the choice was made during the updates and performDragOperation
// reads it from lastVisitedCell_.
bool TYIconMatrix::prepareForDragOperation(const TYDragFacts&) {
    platform::log(4, kClass, "prepareForDragOperation:", "");
    return true;
}

bool TYIconMatrix::performDragOperation(const TYDragFacts&) {
    platform::log(4, kClass, "performDragOperation:", "");
    auto controller = viewerAppController();
    auto* cell = lastVisitedCell_ >= 0 ? iconCellOf(cellForTag(lastVisitedCell_)) : nullptr;
    if (!cell) {
        // Nothing hovered (or the hovered cell went with a reload): no drop.
        if (controller) controller->clearDragPaths();
    } else {
        cell->iconDropped(dragSource(controller));
    }
    viewerGlobals().tyDragRef.reset();
    isOpen_ = 0;
    return true;
}

}   // namespace tessaray
