/*
 * Keeps one shelf slot's item, its drag ghost and its delayed work in step. An item arrives by
 * restored state, by a drop or from the matrix, and goes through fileRep, which passes only a
 * changed rep to the icon cell. Dragging over an empty slot sets the shadow image and text, which
 * drawing reads and which leaving or dropping clears again. Two one-shot timers do the late work,
 * one emptying the slot and one handing a drop to the slot's folder. The wired flag decides
 * whether the slot may be emptied without force.
 */
#include "tessaray/views/TYShelfCell.h"

#include "tessaray/framework/ZNUtil.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYMultipleRep.h"
#include "platform/core/Log.h"
#include "platform/core/Format.h"
#include "tessaray/foundation/NSObjectAdditions.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYImage.h"
#include "tessaray/views/TYShelfMatrix.h"
#include "tessaray/views/TYViewerAppController.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <cstdint>

namespace tessaray {

using platform::Ref;
using platform::ui::Color;
using platform::ui::Point;
using platform::ui::Rect;

namespace {
constexpr const char* kClass = "TYShelfCell";
constexpr double kRemovalDelay = 1.0;
constexpr double kSlotDropDelay = 0.1;
}   // namespace

TYShelfCell::TYShelfCell() = default;

// The two timers are left out on purpose. They are shared references, so a copy that held them
// would cancel the original's pending drop or unload in its own destructor.
TYShelfCell::TYShelfCell(const TYShelfCell& other)
    : TYIconCell(other), shadowImage_(other.shadowImage_), shadowText_(other.shadowText_),
      isWiredDown_(other.isWiredDown_) {}

TYShelfCell::~TYShelfCell() {
    if (unloadTimer_) unloadTimer_->invalidate();
    if (dropTimer_) dropTimer_->invalidate();
}

Ref<platform::ui::Cell> TYShelfCell::copy() const { return platform::make<TYShelfCell>(*this); }

Ref<TYShelfMatrix> TYShelfCell::shelf() const { return std::dynamic_pointer_cast<TYShelfMatrix>(parentMatrix()); }

// Asks the matrix to rebuild the tips of its cells rather than this slot's alone, because
// resetToolTip adds a rectangle but removes none; the matrix clears the old ones first.
void TYShelfCell::queueResetToolTips() {
    if (auto matrix = shelf())
        queueSelector(*matrix,
                      platform::Selector::method<TYShelfMatrix>("resetToolTips", &TYShelfMatrix::resetToolTips));
}

// ---- state ----------------------------------------------------------------------------------------------

platform::Dictionary TYShelfCell::stateDict() const {
    platform::Dictionary dict;
    if (!fileRep_) return dict;
    dict["TYViewerShelfPath"] = platform::Value(fileRep_->fullPath());
    dict["TYViewerShelfIsDir"] = platform::Value(std::string(fileRep_->isDirectory() ? "YES" : "NO"));
    dict["TYViewerShelfCellTag"] = platform::Value(std::to_string(tag()));
    return dict;
}

// The fixed slots are settled before the saved state is looked at. With separate root and home,
// slot 0 gets the root and slot 1 the home. With homeOnly, or when both are the same rep, slot 1
// is an ordinary slot and goes on to its saved path. Without a site nothing changes, and the
// answer is still true.
bool TYShelfCell::loadFromDict(const platform::Dictionary* dict) {
    auto matrix = parentMatrix();
    auto site = matrix ? matrix->fileSystemRep() : nullptr;
    if (!site) return true;
    auto home = site->homeDirectoryRep();
    auto root = site->rootRep();
    if (tag() == 0) {
        fileRep(site->homeOnly() ? home : root);
        isWiredDown_ = 1;
        return true;
    }
    if (tag() == 1 && !site->homeOnly() && home != root) {
        fileRep(home);
        isWiredDown_ = 1;
        return true;
    }
    if (!dict) return true;
    auto path = dict->find("TYViewerShelfPath");
    auto rep = site->repForPath(path != dict->end() ? path->second.stringValue() : std::string());
    fileRep(rep);
    if (rep) {
        auto isDir = dict->find("TYViewerShelfIsDir");
        const std::string flag = isDir != dict->end() ? isDir->second.stringValue() : std::string();
        // The type is set from the saved flag, so a restored folder counts as one before its
        // parent has been listed.
        rep->fileType(truthValue(flag) ? TYFileType::Folder : TYFileType::PlainFile);
    }
    return true;
}

// ---- drag and drop ------------------------------------------------------------------------------------------

bool TYShelfCell::canDrop(const RepRef& dragged, unsigned mask) {
    // A filled slot leaves the decision to the icon cell; an empty one takes only reps of its own
    // site, since its state is saved as a bare path that is looked up in that site.
    if (fileRep_) return TYIconCell::canDrop(dragged, mask);
    auto matrix = parentMatrix();
    auto site = matrix ? matrix->fileSystemRep() : nullptr;
    return dragged && site && dragged->fsRep() == site;
}

// The ghost is made only for an empty slot and a drag source that is a file rep of the same site.
// A filled slot is treated as a normal icon, and a rep of another site is refused before anything
// is changed.
unsigned TYShelfCell::iconEntered(const TYDragFacts* info) {
    auto controller = viewerAppController();
    auto source = controller ? std::dynamic_pointer_cast<TYFileRep>(controller->globalDragSource()) : nullptr;
    if (!source || fileRep_) return TYIconCell::iconEntered(info);
    auto matrix = parentMatrix();
    auto site = matrix ? matrix->fileSystemRep() : nullptr;
    if (!site || source->fsRep() != site) return TYDragOperationNone;
    // The ghost: the dragged item's icon at half strength, its name in dark
    // grey; the slot itself stays empty.
    shadowText_ = source->filename();
    auto icon = TYImage::fromObject(source->fileIcon());
    if (!icon) icon = TYImage::doc();
    shadowImage_ = icon ? icon->opaqueImage() : nullptr;
    // These text settings last beyond the hover, so iconExited and iconDropped both put back black
    // text and the background.
    textCell_->setTextColor(Color::darkGray());
    textCell_->setDrawsBackground(false);
    setDisplayName(shadowText_);
    textCell_->setStringValue(displayName_);
    if (matrix) matrix->display();
    return TYDragOperationGeneric;
}

// Null facts mean that the slot's own item is leaving, which empties the slot unless it is wired.
// With facts given, a foreign drag has merely passed over, so the slot just closes and keeps its
// item.
void TYShelfCell::iconExited(const TYDragFacts* info) {
    shadowImage_.reset();
    shadowText_.clear();
    textCell_->setTextColor(Color::black());
    textCell_->setDrawsBackground(true);
    auto matrix = parentMatrix();
    if (info || isWiredDown_) {
        isOpen_ = 0;
    } else {
        // The slot's own item starts being dragged out of the shelf.
        fileRep(nullptr);
    }
    if (!fileRep_) setTextRect(true);
    if (matrix) {
        matrix->setNeedsDisplay();
        matrix->display();
        matrix->selectedCell(nullptr);
    }
    TYIconCell::iconExited(info);
    queueResetToolTips();
}

// Gives the drop timer a way to the icon cell's version; calling iconDropped from the timer would
// only schedule another timer.
bool TYShelfCell::_iconDropped(const RepRef& rep) { return TYIconCell::iconDropped(rep); }

bool TYShelfCell::iconDropped(const RepRef& dragged) {
    platform::log(4, kClass, "iconDropped:", dragged ? dragged->fullPath() : std::string());
    shadowImage_.reset();
    shadowText_.clear();
    auto matrix = parentMatrix();
    auto manager = matrix ? matrix->displayManager() : nullptr;
    auto controller = viewerAppController();
    if (controller && manager) controller->currentDisplayID(manager->displayID());
    textCell_->setTextColor(Color::black());
    textCell_->setDrawsBackground(true);
    if (fileRep_ && !isOpen_) return true;   // the hover was refused
    if (fileRep_) {
        // Into the slot's folder, once the drag has ended.
        if (dropTimer_) dropTimer_->invalidate();
        // The cell is held weakly, so a slot that goes away within the 0.1 s drops nothing, while
        // the dragged rep is held strongly and outlives the end of the drag.
        std::weak_ptr<TYShelfCell> weak = std::static_pointer_cast<TYShelfCell>(self());
        RepRef held = dragged;
        dropTimer_ = platform::Timer::schedule(kSlotDropDelay, false, [weak, held](platform::Timer&) {
            if (auto cell = weak.lock()) cell->_iconDropped(held);
        });
    } else if (dragged) {
        fileRep(dragged);
        if (auto site = dragged->fsRep()) site->saveState(nullptr);
    }
    resetToolTip();
    if (matrix) matrix->setNeedsDisplayInRect(frameRect_);
    return true;
}

// ---- rep --------------------------------------------------------------------------------------------------------

void TYShelfCell::resetToolTip() {
    auto matrix = parentMatrix();
    if (!matrix) return;
    // A tip is needed only where the name was shortened. A 20-byte filename shown as 9 bytes gets
    // a tip with the full name; one shown in full gets none, and its remembered tag is cleared.
    if (fileRep_ && !displayName_.empty() && displayName_.size() < fileRep_->filename().size()) {
        toolTipTag_ = matrix->addToolTipRect(currentTextRect_, fileRep_->filename());
    } else if (toolTipTag_ > 0) {
        toolTipTag_ = 0;
    }
}

void TYShelfCell::invalidateRep() {
    if (isWiredDown_ || !fileRep_) return;
    // A file has no listing of its own to refresh, so its parent folder is marked instead.
    if (fileRep_->isDirectory())
        fileRep_->invalidateStatus();
    else if (auto parent = fileRep_->parent())
        parent->invalidateStatus();
}

void TYShelfCell::reallyUnloadFileRep(bool force) {
    if (isWiredDown_ && !force) return;
    auto matrix = parentMatrix();
    if (matrix) matrix->setNeedsDisplay();
    fileRep(nullptr);
    queueResetToolTips();
}

// A new request restarts the full second. The timer passes force as false, so a slot that was
// wired in the meantime keeps its item.
void TYShelfCell::scheduleUnload() {
    if (unloadTimer_) unloadTimer_->invalidate();
    std::weak_ptr<TYShelfCell> weak = std::static_pointer_cast<TYShelfCell>(self());
    unloadTimer_ = platform::Timer::schedule(kRemovalDelay, false, [weak](platform::Timer&) {
        if (auto cell = weak.lock()) cell->reallyUnloadFileRep(false);
    });
}

void TYShelfCell::unloadFileRep() {
    if (isWiredDown_) return;
    platform::log(4, kClass, "unloadFileRep", description());
    if (auto matrix = parentMatrix()) matrix->setNeedsDisplay();
    scheduleUnload();
}

void TYShelfCell::fileRep(const RepRef& rep) {
    if (rep != fileRep_) TYIconCell::fileRep(rep);
}

void TYShelfCell::selected(bool flag) {
    selected_ = flag ? 1 : 0;
    // A shelf name stays fitted or shortened even when selected.
    setTextRect(true);
}

void TYShelfCell::updateDisplays() {
    if (!fileRep_) return;
    // A deleted item is not redrawn; a wired slot keeps even a deleted rep.
    if (fileRep_->isDeleted()) {
        if (!isWiredDown_) scheduleUnload();
        return;
    }
    // A multiple selection stands or falls as a whole: the first member whose status is below
    // NotLoaded sends the entire selection out of the slot.
    if (auto selection = std::dynamic_pointer_cast<TYMultipleRep>(fileRep_)) {
        for (const auto& member : selection->selectedArray())
            if (member && member->repStatus() < TYRepStatus::NotLoaded) {
                unloadFileRep();
                if (auto matrix = parentMatrix()) matrix->setNeedsDisplay();
                return;
            }
    }
    TYIconCell::updateDisplays();
}

void TYShelfCell::drawInteriorWithFrame(platform::ui::GraphicsContext& context, const Rect& frame,
                                        platform::ui::View& controlView) {
    TYIconCell::drawInteriorWithFrame(context, frame, controlView);
    if (shadowImage_) {
        const Point at = iconRect_.origin;
        const auto size = shadowImage_->size();
        // The icon's origin is its lower edge, so the ghost starts one image height above it:
        // origin y 70 and height 48 give a rectangle from 22 to 70.
        context.drawImage(*shadowImage_, Rect(at.x, at.y - size.height, size.width, size.height), Rect(),
                          platform::ui::CompositeOp::SourceOver, 0.5);
    }
    if (!shadowText_.empty()) textCell_->drawWithFrame(context, currentTextRect_, controlView);
}

// Cancels the delayed work, so that a closing shelf gets no late drop or unload.
void TYShelfCell::aboutToClose() {
    if (unloadTimer_) unloadTimer_->invalidate();
    if (dropTimer_) dropTimer_->invalidate();
    shadowImage_.reset();
}

std::string TYShelfCell::description() const {
    return platform::format("%@:%d tag:%d, rep:%@", className(),
                            static_cast<int>(reinterpret_cast<std::intptr_t>(this)), tag(),
                            fileRep_ ? fileRep_->description() : std::string());
}

}   // namespace tessaray
