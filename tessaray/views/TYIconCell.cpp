/*
 * Lays out, draws and refreshes one icon with its name, answers drags over it and runs the rename
 * of its file. A new rep, frame or selection state goes through setTextRect or setRects, which
 * leave the rectangles and the shown name in members that drawing and editing then read.
 * currentVersion_ ties the cached icon and name to the rep's version: putting it back to 0 makes
 * the next updateDisplays compare afresh. The parent matrix is held weakly, so code that needs it
 * locks it and copes with null. During a rename fEditor_ and editedRep_ are set, and the name is
 * not drawn by the cell.
 */
#include "tessaray/views/TYIconCell.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYMultipleRep.h"
#include "platform/core/Log.h"
#include "platform/core/ShownText.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYIconMatrix.h"
#include "tessaray/views/TYImage.h"
#include "tessaray/views/TYViewerAppController.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace tessaray {

using platform::Ref;
using platform::ui::Color;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Size;

namespace {
constexpr const char* kClass = "TYIconCell";
double cellHeight = 0;   // browserCellHeight: fixed by the first cell made
}   // namespace

// The sign test comes first, so the default mask of all ones, which is -1 when signed, is no link.
// 0x40000 (bit 18) and 0x180000 (bits 19 and 20) are links; 0x80000 alone is not.
bool isLinkDropMask(unsigned mask) {
    const auto value = static_cast<std::int32_t>(mask);
    if (value < 0) return false;
    return (mask & (1u << 18)) != 0 || ((mask & (1u << 19)) != 0 && (mask & (1u << 20)) != 0);
}

// With the origin at the lower edge of a flipped view, the top lies one height less: y 100 and
// height 40 give 60.
Rect TYIconCellInterface::iconRectFlipped(bool flipped) const {
    Rect r = iconRect();
    if (flipped) r.origin.y -= r.size.height;
    return r;
}

// A cross cast between two unrelated bases; a null cell gives null as well.
TYIconCellInterface* iconCellOf(const Ref<platform::ui::Cell>& cell) {
    return dynamic_cast<TYIconCellInterface*>(cell.get());
}

// The first call computes the height and later calls return it, even if the icon size has changed
// since. An icon size of 64 gives 90.
double TYIconCell::browserCellHeight() {
    if (cellHeight == 0) cellHeight = viewerGlobals().tyImageSize + 26;
    return cellHeight;
}

TYIconCell::TYIconCell() {
    const double s = viewerGlobals().tyImageSize;
    browserCellHeight();
    auto controller = viewerAppController();
    font_ = controller ? controller->font() : platform::ui::Font::systemFont(12);
    hilite_ = TYImage::hilite();
    textCell_ = platform::make<platform::ui::TextFieldCell>(std::string());
    textCell_->setBackgroundColor(Color::whiteColor());
    textCell_->setDrawsBackground(true);
    textCell_->setEnabled(true);
    textCell_->setBezeled(false);
    textCell_->setBordered(false);
    textCell_->setAlignment(platform::ui::TextAlignment::Center);
    textCell_->setSelectable(false);
    textCell_->setFont(font_);
    textCell_->setEditable(canEditFilename());
    setBordered(false);
    setSelectable(false);
    // A sample text is measured for the height of a name line. That height stays, as the layout
    // methods below change only the origin and width of the text rectangle.
    textCell_->setStringValue("UU");
    const Size name = textCell_->cellSizeForBounds(Rect(0, 57, 120, s));
    textCell_->setStringValue("");
    currentTextRect_ = Rect(0, 0, name.width, name.height);
    iconRect_ = Rect(0, 0, s, s + 26);
}

// The copy gets a text cell of its own, so that naming one cell does not rename the other. Hover
// state, field editor, edited rep and tool tip tag start empty: they belong to the original's
// drag, rename and registration.
TYIconCell::TYIconCell(const TYIconCell& other)
    : ActionCell(other), TYIconCellInterface(other), frameRect_(other.frameRect_),
      currentTextRect_(other.currentTextRect_), iconRect_(other.iconRect_), hilite_(other.hilite_),
      fileIcon_(other.fileIcon_), selected_(other.selected_), isOpen_(0), selectedOrigin_(other.selectedOrigin_),
      font_(other.font_), fileRep_(other.fileRep_), parentMatrix_(other.parentMatrix_),
      displayName_(other.displayName_),
      textCell_(std::static_pointer_cast<platform::ui::TextFieldCell>(other.textCell_->copy())),
      currentVersion_(other.currentVersion_) {}

TYIconCell::~TYIconCell() = default;

Ref<platform::ui::Cell> TYIconCell::copy() const { return platform::make<TYIconCell>(*this); }

// ---- drag and drop ---------------------------------------------------------------------------------

bool cellCanDrop(const platform::Ref<TYFileRep>& target, const platform::Ref<TYFileRep>& dragged, unsigned mask) {
    // This comes before the test for an empty cell, so a true result does not prove that there is
    // a target.
    auto controller = viewerAppController();
    if (controller && !controller->externalDraggedPaths().empty()) return true;
    if (!target) return false;
    // The call needs somewhere to put this answer, but it is not used: cellDropOperation compares
    // the volumes itself.
    bool sameVolume = false;
    return target->canAcceptFileDrop(dragged, isLinkDropMask(mask), &sameVolume);
}

unsigned cellDropOperation(const platform::Ref<TYFileRep>& source, const platform::Ref<TYFileRep>& target) {
    // A drag from another program has no source rep and so ends up as a copy.
    if (!source || !target) return TYDragOperationCopy;
    // A move stays on one site and one volume, and needs the file writable;
    // without a known volume on either side it is a copy.
    auto sourceRoot = source->mountRootRep();
    auto ownRoot = target->mountRootRep();
    const bool sameSite = source->fsRep() && source->fsRep() == target->fsRep();
    // Both roots must be known, since two null roots would otherwise compare equal and turn a copy
    // into a move.
    const bool sameVolume = sourceRoot && ownRoot && sourceRoot == ownRoot;
    return sameSite && sameVolume && source->isWritable() ? TYDragOperationGeneric : TYDragOperationCopy;
}

bool TYIconCell::canDrop(const RepRef& dragged, unsigned mask) { return cellCanDrop(fileRep_, dragged, mask); }

// Returns the proposed operation and opens the cell. A drag of this program is judged by canDrop;
// one from outside needs dragged paths and a directory whose status is at least NotLoaded.
unsigned TYIconCell::iconEntered(const TYDragFacts* info) {
    auto controller = viewerAppController();
    auto source = controller ? std::dynamic_pointer_cast<TYFileRep>(controller->globalDragSource()) : nullptr;
    if (source) {
        if (!canDrop(source, dragSourceMask(info))) return TYDragOperationNone;
    } else {
        if (!fileRep_ || fileRep_->repStatus() < TYRepStatus::NotLoaded || !fileRep_->isDirectory() || !controller ||
            controller->externalDraggedPaths().empty())
            return TYDragOperationNone;
    }
    // Still needed after canDrop, which also agrees for an empty cell while outside paths are
    // being dragged.
    if (!fileRep_) return TYDragOperationNone;
    const int wasOpen = isOpen_;
    isOpen_ = 1;
    // Only the change from closed to open draws, so repeated calls during one hover cost no
    // redraw.
    if (!wasOpen) redisplayMatrix(true);
    return cellDropOperation(source, fileRep_);
}

void TYIconCell::iconExited(const TYDragFacts*) {
    isOpen_ = 0;
    redisplayMatrix(true);
}

// The controller learns the display first, so that it is current while the manager handles the
// drop. The drag paths are cleared last, because the drop tests read them as the sign of a drag
// from outside.
bool TYIconCell::iconDropped(const RepRef& dragged) {
    auto matrix = parentMatrix();
    auto manager = matrix ? matrix->displayManager() : nullptr;
    auto controller = viewerAppController();
    if (controller && manager) controller->currentDisplayID(manager->displayID());
    if (manager) manager->iconDropped(dragged, fileRep_, matrix->currentOp());
    isOpen_ = 0;
    // Version 0 makes the next updateDisplays take any rep version above 0 as a change.
    currentVersion_ = 0;
    queueUpdateDisplays();
    if (controller) controller->clearDragPaths();
    return true;
}

// ---- refresh ---------------------------------------------------------------------------------------------

void TYIconCell::resetDisplays() {
    currentVersion_ = 0;
    updateDisplays();
}

// Does nothing unless the rep is newer than what the cell shows: rep version 3 against 2
// refreshes, 3 against 3 returns. Selections of several items are left out.
void TYIconCell::updateDisplays() {
    if (!fileRep_ || fileRep_->isMultiple() || fileRep_->currentVersion() <= currentVersion_) return;
    fileIcon_.reset();
    currentVersion_ = fileRep_->currentVersion();
    displayName_.clear();
    setTextRect(!selected_);
    redisplayMatrix(false);
}

std::string TYIconCell::fullPath() const {
    if (!fileRep_) return "";
    if (auto selection = std::dynamic_pointer_cast<TYMultipleRep>(fileRep_)) {
        std::string paths;
        // A null member still adds its space; members /a and /b give "/a /b ".
        for (const auto& member : selection->selectedArray()) paths += (member ? member->fullPath() : "") + " ";
        return paths;
    }
    return fileRep_->fullPath();
}

// ---- rep and layout --------------------------------------------------------------------------------------

void TYIconCell::setCellAttributes(const Rect& frame, const Ref<TYIconMatrix>& parent, int tag) {
    frameRect(frame);
    parentMatrix(parent);
    setTag(tag);
}

void TYIconCell::unloadFileRep() {
    // Called while the rep is still in place, so an override can use it.
    aboutToClose();
    fileRep(nullptr);
    redisplayMatrix(false);
}

void TYIconCell::invalidateRep() {
    if (fileRep_) fileRep_->invalidateStatus();
}

// Setting the same rep again keeps its icon and version but lays the name out anew, which
// textDidEndEditing uses to bring back the old name after a failed rename.
void TYIconCell::fileRep(const RepRef& rep) {
    if (rep != fileRep_) {
        fileRep_ = rep;
        fileIcon_.reset();
        currentVersion_ = 0;
    }
    displayName_.clear();
    setTextRect(!selected_);
    // Must follow setTextRect, because the tip depends on the text rectangle and on whether the
    // name was shortened.
    updateToolTip();
    queueUpdateDisplays();
}

void TYIconCell::updateToolTip() {
    auto matrix = parentMatrix();
    if (!matrix || !matrix->usesStaticToolTips()) return;
    // One tip per cell: an earlier one goes before a new one is registered.
    if (toolTipTag_ > 0) {
        matrix->removeToolTip(toolTipTag_);
        toolTipTag_ = 0;
    }
    if (fileRep_ && didAbbreviate_) toolTipTag_ = matrix->addToolTipRect(currentTextRect_, fileRep_->filename());
}

// The bare width; callers add their own margin, 12 for a plain name and 20 for a selected one.
double TYIconCell::nameWidth(const std::string& name) const { return textCell_->font().widthOfString(name); }

// Places icon, highlight and name in the frame. For icon size 64 and a frame at x 100, y 0 and
// width 120, the centre is 160: the icon starts at x 128, the highlight 10 further left at 118,
// both with y 71 as their lower edge. A name 14 high in a row of 90 starts at y 75, leaving one
// unit below it.
void TYIconCell::setRects() {
    const double s = viewerGlobals().tyImageSize;
    const double h = s / 2.0;
    const double c = frameRect_.origin.x + static_cast<double>(static_cast<int>(frameRect_.size.width) / 2);
    iconRect_.origin = Point{c - h, frameRect_.origin.y + s + 7};
    selectedOrigin_ = Point{c - (h + 10), frameRect_.origin.y + s + 7};
    currentTextRect_.origin.y = frameRect_.origin.y + browserCellHeight() - currentTextRect_.size.height - 1;
    currentTextRect_.origin.x = frameRect_.origin.x + frameRect_.size.width / 2 - currentTextRect_.size.width / 2;
}

void TYIconCell::frameRect(const Rect& rect) {
    frameRect_ = rect;
    setRects();
}

// Chooses how the name is shown: in full when the cell is selected and flag is false, otherwise
// fitted to the frame. Callers that change the selection must set selected_ first.
void TYIconCell::setTextRect(bool flag) {
    if (!fileRep_) {
        textCell_->setStringValue("");
        displayName_.clear();
        // An empty cell keeps a centred strip 10 wide, hence the 5 taken off.
        currentTextRect_.size.width = 10;
        currentTextRect_.origin.x = frameRect_.origin.x + static_cast<int>(frameRect_.size.width) / 2 - 5;
        return;
    }
    auto controller = viewerAppController();
    // The font is set before any measuring, since nameWidth asks the text cell for it.
    if (controller) textCell_->setFont(fileRep_->isLink() ? controller->italicFont() : controller->font());
    const std::string name = platform::shownText(title());
    if (!selected_ || flag) {
        setDisplayName(name);
    } else {
        setSelectedRectFor(name);
        displayName_ = name;
        textCell_->setStringValue(name);
    }
}

std::string TYIconCell::title() const {
    if (!fileRep_) return {};
    std::string name = fileRep_->filename();
    auto site = fileRep_->fsRep();
    // A site's root is recognised by a filename equal to the separator.
    if (site && name == site->separatorString()) name = site->remoteHostName();
    return name;
}

// Fits the name to the frame and records in didAbbreviate_ whether it was cut. In a frame 120
// wide, a name of 108 just fits with its margin of 12. One of 109 is reduced with a limit of 107
// and gets a rectangle of 125, which overhangs the frame by about 2.5 on each side.
void TYIconCell::setDisplayName(const std::string& name) {
    const double w = nameWidth(name) + 12;
    didAbbreviate_ = 0;
    double width;
    if (w <= frameRect_.size.width) {
        displayName_ = name;
        width = w;
    } else {
        const auto font = textCell_->font();
        displayName_ = reduceToLength(name, frameRect_.size.width - 13,
                                      [&font](const std::string& text) { return font.widthOfString(text); });
        didAbbreviate_ = 1;
        width = frameRect_.size.width + 5;
    }
    currentTextRect_.size.width = width;
    currentTextRect_.origin.x = frameRect_.origin.x + static_cast<int>(frameRect_.size.width) / 2 - width / 2;
    textCell_->setStringValue(displayName_);
}

// Sizes the rectangle for the whole text, centred on the frame but kept inside the matrix. In a
// matrix 400 wide, a rectangle of 100 at x 350 moves to 300. Empty text leaves the rectangle as it
// was.
void TYIconCell::setSelectedRectFor(const std::string& text) {
    if (text.empty()) return;
    const double width = nameWidth(text) + 20;
    double x = frameRect_.origin.x + frameRect_.size.width / 2 - width / 2;
    auto matrix = parentMatrix();
    if (matrix && x + width > matrix->frame().size.width) x -= x + width - matrix->frame().size.width;
    // The left edge is checked last and wins: a name wider than the matrix starts at 1 and runs
    // over on the right.
    if (x < 1) x = 1;
    currentTextRect_.origin.x = x;
    currentTextRect_.size.width = width;
}

void TYIconCell::drawHighLight(platform::ui::GraphicsContext& context, const Rect&) {
    if (hilite_ && hilite_->image())
        context.compositeImage(*hilite_->image(), selectedOrigin_, Rect(), platform::ui::CompositeOp::Copy);
}

Color TYIconCell::cellBackgroundColor() const {
    if (selected_) return Color::whiteColor();
    auto matrix = parentMatrix();
    return matrix ? matrix->backgroundColor() : viewerGlobals().bckgdColor;
}

// Needs a rep; drawInteriorWithFrame tests for it first. The flag tells whether the normal or the
// disabled picture is drawn.
Ref<TYImage> TYIconCell::iconForDrawing(bool* enabled) {
    const auto status = fileRep_->repStatus();
    *enabled = fileRep_->isValid();
    // File packages are exempt from this and keep the state that isValid gave.
    if (fileRep_->isDirectory() && !fileRep_->isFilePackage() && status < TYRepStatus::NotLoaded) *enabled = false;
    // The unknown icon is drawn as enabled whatever was decided above, and is not cached, so the
    // cell's own icon can return once the status improves.
    if (status < -3) {
        *enabled = true;
        return TYImage::defaultUnknownIcon();
    }
    // currentVersion_ is left alone here; otherwise updateDisplays would miss the change and not
    // renew the name.
    if (fileRep_->currentVersion() > currentVersion_) fileIcon_.reset();
    if (!fileIcon_) fileIcon_ = TYImage::fromObject(fileRep_->fileIcon());
    if (!fileIcon_) fileIcon_ = TYImage::doc();
    return fileIcon_;
}

void TYIconCell::drawInteriorWithFrame(platform::ui::GraphicsContext& context, const Rect& frame,
                                       platform::ui::View& controlView) {
    if (!fileRep_) return;
    bool enabled = true;
    auto icon = iconForDrawing(&enabled);
    // A cell under a drag gets the same highlight as a selected one.
    if (selected_ || isOpen_) {
        if (needsHighlight()) drawHighLight(context, frame);
        if (shouldHighlightText() && !fEditor_) textCell_->setBackgroundColor(cellBackgroundColor());
    } else {
        textCell_->setBackgroundColor(cellBackgroundColor());
    }
    try {
        auto image = icon ? (enabled ? icon->image() : icon->disabledImage()) : nullptr;
        if (image) {
            // The icon origin is its lower-left corner in the flipped matrix.
            const Point at = iconRect_.origin;
            context.drawImage(*image,
                              Rect(at.x, at.y - image->size().height, image->size().width, image->size().height));
        }
    } catch (...) {
        // A broken icon costs the picture, not the name.
    }
    // The field editor shows the text during a rename, so drawing the name too would put it there
    // twice.
    if (!fEditor_) textCell_->drawWithFrame(context, currentTextRect_, controlView);
}

// Selecting shows the full name and deselecting the fitted one. The matrix is not asked to redraw
// here.
void TYIconCell::selected(bool flag) {
    const int value = flag ? 1 : 0;
    if (value == selected_) return;
    selected_ = value;
    setTextRect(!flag);
}

Rect TYIconCell::iconRectFlipped(bool flipped) const {
    Rect r = iconRect_;
    if (flipped) r.origin.y -= r.size.height;
    return r;
}

void TYIconCell::redisplayMatrix(bool now) {
    auto matrix = parentMatrix();
    if (!matrix) return;
    // Hover changes are drawn at once; refreshed content waits for the next display pass.
    if (now)
        matrix->display();
    else
        matrix->setNeedsDisplay();
}

// ---- rename in place ------------------------------------------------------------------------------------

namespace {
// Marks the rep's site as renaming (which holds back periodic refreshes).
void markEditing(const Ref<TYFileRep>& rep, int flag) {
    if (auto site = rep ? rep->fsRep() : nullptr) site->isEditing(flag);
}
}   // namespace

// The site is marked as editing only at the end, so no early return leaves its refreshes held
// back.
void TYIconCell::startEditing(const platform::ui::Event* event) {
    if (!fileRep_ || !canEditFilename() || !selected_ || fileRep_->isMultiple() || fileRep_->isReadOnly()) return;
    auto matrix = parentMatrix();
    textCell_->setShowsFirstResponder(false);
    auto* window = matrix ? matrix->window() : nullptr;
    platform::ui::FieldEditor* editor = window ? window->fieldEditor(true, textCell_.get()) : nullptr;
    if (!editor) {
        platform::logLine(0, "ERROR: Could not get window text editor");
        markEditing(fileRep_, 0);
        return;
    }
    // An editor exists only if there was a window and so a matrix, which is why the matrix is used
    // below without another test.
    fEditor_ = editor;
    // The rep is remembered because the cell may be given another before the edit ends.
    editedRep_ = fileRep_;
    editor->setAlignment(platform::ui::TextAlignment::Center);
    editor->setHorizontallyResizable(true);
    editor->setAllowsUndo(true);
    textCell_->setStringValue(displayName_);
    if (event)
        textCell_->editWithFrame(currentTextRect_, *matrix, editor, self(), event);
    else
        textCell_->selectWithFrame(currentTextRect_, *matrix, editor, self(), 0,
                                   static_cast<int>(textCell_->stringValue().size()));
    markEditing(fileRep_, 1);
}

void TYIconCell::textDidBeginEditing(platform::ui::FieldEditor& editor) {
    if (!fileRep_ || !canEditFilename()) return;
    fEditor_ = &editor;
    // Keeps the rep that startEditing stored; the shown one serves only when the edit began
    // another way.
    if (!editedRep_) editedRep_ = fileRep_;
    editor.setAlignment(platform::ui::TextAlignment::Center);
    editor.setDrawsBackground(true);
    editor.setBackgroundColor(Color::whiteColor());
    editor.setHorizontallyResizable(true);
    markEditing(fileRep_, 1);
}

// Widens or narrows the text rectangle as the user types and makes the editor follow it.
void TYIconCell::textDidChange(platform::ui::FieldEditor& editor) {
    setSelectedRectFor(editor.string());
    editor.setAlignment(platform::ui::TextAlignment::Center);
    editor.setFrame(currentTextRect_);
    editor.setContainerSize(currentTextRect_.size);
    editor.display();
}

// Applies the edited name to the rep the edit began with, then takes the editor down. Whether the
// cell still shows that rep decides if its own name and rectangle change too.
void TYIconCell::textDidEndEditing(platform::ui::FieldEditor& editor) {
    const std::string edited = editor.string();
    // From here on the cell draws its name itself again.
    fEditor_ = nullptr;
    // Taking the rep out also empties the member, so the next rename cannot pick up this one.
    RepRef rep = std::exchange(editedRep_, nullptr);
    if (!rep) rep = fileRep_;
    if (!rep || !canEditFilename()) return;
    // The cell may show another item by now: that one's name stays as it is.
    const bool shown = rep == fileRep_;
    // Bytes of the name that are not UTF-8 were edited as their shown form.
    const std::string text = platform::bytesForShownText(rep->filename(), edited);
    markEditing(rep, 0);
    if (text.empty() || text == rep->filename()) {
        // Nothing to rename: the old name shows again.
        if (shown) setTextRect(!selected_);
    } else if (!rep->changeNameTo(text)) {
        // Refused: laying the same rep out again puts its real filename back.
        if (shown) fileRep(rep);
    } else if (shown) {
        // The new name shows until the refreshed listing arrives.
        displayName_ = platform::shownText(text);
        setSelectedRectFor(displayName_);
    }
    // Replaces the typed text in every case, including when the cell now shows another item.
    textCell_->setStringValue(displayName_);
    markEditing(rep, 0);
    auto matrix = parentMatrix();
    if (!matrix) return;
    if (auto* window = matrix->window()) window->endEditingFor(textCell_.get());
    // A copy of the list, since removing a view changes the matrix's own list during the loop.
    const auto subviews = matrix->subviews();
    for (const auto& view : subviews) view->removeFromSuperview();
    matrix->setNeedsDisplay();
}

}   // namespace tessaray
