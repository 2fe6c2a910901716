// The cell of the icon-like matrices of a viewer window: one rep shown as an
// icon with its name centred under it. It lays icon, highlight and name out
// from the icon size, shortens a name that does not fit (offering the full
// name as a tool tip), shows the hover state of a drag, hands drops on
// itself to the window's manager and renames its file in place.
//
// TYIconCellInterface is what every icon matrix sends to its cells; the
// browser column's rows answer it too without deriving from TYIconCell.
#pragma once

#include "tessaray/model/TYFileRep.h"
#include "platform/core/Object.h"
#include "platform/ui/Cell.h"
#include "platform/ui/Drag.h"
#include "platform/ui/FieldEditor.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextFieldCell.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class Event;
class GraphicsContext;
class View;
}   // namespace platform::ui

namespace tessaray {

class TYIconMatrix;
class TYImage;

// Drag operations as the platform counts them.
enum TYDragOperation : unsigned {
    TYDragOperationNone = 0,
    TYDragOperationCopy = 1,
    TYDragOperationLink = 2,
    TYDragOperationGeneric = 4,   // the program's move
    TYDragOperationPrivate = 8,
    TYDragOperationAll = 15,      // copy, link, generic and private together
    TYDragOperationDelete = 32,   // dropped on the Trash
    TYDragOperationEvery = 0xffffffffu,
};
// A drop reaches the model as its TYDropMode: the same numbers.
static_assert(static_cast<int>(TYDragOperationCopy) == TYDropModeCopy &&
              static_cast<int>(TYDragOperationLink) == TYDropModeLink &&
              static_cast<int>(TYDragOperationGeneric) == TYDropModeMove);

// Whether an operation mask asks for a link drop: read as a signed 32-bit
// number it is not negative and has bit 18 set, or has bits 19 and 20 both
// set. (No mask the platform's drags produce sets these bits.)
bool isLinkDropMask(unsigned mask);
// Whether a cell showing `target` takes `dragged`: always while another
// program's paths are being dragged, never on an empty cell, else as the
// target rep decides.
// What a drag of `source` entering a cell that takes it proposes: a move
// (generic) on one site and volume with a writable source, else a copy.
unsigned cellDropOperation(const platform::Ref<TYFileRep>& source, const platform::Ref<TYFileRep>& target);
bool cellCanDrop(const platform::Ref<TYFileRep>& target, const platform::Ref<TYFileRep>& dragged, unsigned mask);

// What the cells and matrices read of a drag passing over them (the
// platform's drag information, taken once per call).
struct TYDragFacts {
    // The source's operation mask (every operation: no key narrowed it).
    unsigned sourceMask = TYDragOperationEvery;
    platform::ui::Point locationInWindow;
    // The file paths the drag carries from another program (none: the drag
    // has no file names).
    std::optional<std::vector<std::string>> filePaths;
    // The view of this program the drag started in, else null (not owned).
    const platform::Object* source = nullptr;
    // The platform's token of the running drag (kept as tyDragRef while a
    // drag of this program passes over a remote viewer), else null.
    platform::Ref<platform::Object> dragToken;
};

// The platform's token of a running drag as an object (kept as tyDragRef).
class TYDragTokenObject : public platform::Object {
public:
    explicit TYDragTokenObject(platform::ui::DragToken token) : token_(std::move(token)) {}
    const platform::ui::DragToken& token() const { return token_; }

private:
    platform::ui::DragToken token_;
};

// The source operation mask of a drag (every operation without one).
inline unsigned dragSourceMask(const TYDragFacts* facts) { return facts ? facts->sourceMask : TYDragOperationEvery; }

class TYIconCellInterface {
public:
    using RepRef = platform::Ref<TYFileRep>;
    virtual ~TYIconCellInterface() = default;

    // Drop test, hover start (0 refuse, 1 copy, 4 move) and end, drop.
    virtual bool canDrop(const RepRef& dragged, unsigned mask) = 0;
    virtual unsigned iconEntered(const TYDragFacts* info) = 0;
    virtual void iconExited(const TYDragFacts* info) = 0;
    virtual bool iconDropped(const RepRef& dragged) = 0;
    virtual void resetDisplays() = 0;
    virtual void updateDisplays() = 0;
    virtual void setCellAttributes(const platform::ui::Rect& frame, const platform::Ref<TYIconMatrix>& parent,
                                   int tag) = 0;
    virtual void unloadFileRep() = 0;
    virtual void invalidateRep() = 0;
    virtual RepRef fileRep() const = 0;
    virtual void fileRep(const RepRef& rep) = 0;
    virtual bool selected() const = 0;
    virtual void selected(bool flag) = 0;
    virtual int isOpen() const = 0;
    virtual void isOpen(int flag) = 0;
    virtual platform::ui::Rect iconRect() const = 0;
    virtual platform::ui::Point iconOrigin() const { return iconRect().origin; }
    // The icon's rectangle; flipped: the area it covers in flipped coordinates.
    virtual platform::ui::Rect iconRectFlipped(bool flipped) const;
    virtual platform::ui::Rect currentTextRect() const { return {}; }
    virtual int toolTipTag() const = 0;
    virtual void toolTipTag(int tag) = 0;
    virtual void parentMatrix(const platform::Ref<TYIconMatrix>& matrix) = 0;
    virtual void aboutToClose() {}
};

// The cell interface of a matrix's cell, or null.
TYIconCellInterface* iconCellOf(const platform::Ref<platform::ui::Cell>& cell);

class TYIconCell : public platform::ui::ActionCell, public TYIconCellInterface, public platform::ui::TextDelegate {
public:
    TYIconCell();
    TYIconCell(const TYIconCell& other);
    ~TYIconCell() override;
    platform::Ref<platform::ui::Cell> copy() const override;

    // --- drag and drop ---------------------------------------------------------
    bool canDrop(const RepRef& dragged, unsigned mask) override;
    unsigned iconEntered(const TYDragFacts* info) override;
    void iconExited(const TYDragFacts* info) override;
    bool iconDropped(const RepRef& dragged) override;

    // --- refresh -------------------------------------------------------------------
    void resetDisplays() override;
    void updateDisplays() override;
    // The rep's full path; for a selection every member's path, each followed
    // by one space.
    std::string fullPath() const;

    // --- rep and layout ---------------------------------------------------------------
    void setCellAttributes(const platform::ui::Rect& frame, const platform::Ref<TYIconMatrix>& parent,
                           int tag) override;
    void unloadFileRep() override;
    void invalidateRep() override;
    void fileRep(const RepRef& rep) override;
    RepRef fileRep() const override { return fileRep_; }
    virtual void setSelectedRectFor(const std::string& text);
    virtual void setTextRect(bool flag);
    void setDisplayName(const std::string& name);
    virtual void setRects();
    virtual bool shouldHighlightText() const { return false; }
    void drawHighLight(platform::ui::GraphicsContext& context, const platform::ui::Rect& frame);
    virtual platform::ui::Color cellBackgroundColor() const;
    virtual bool needsHighlight() const { return true; }
    void drawInteriorWithFrame(platform::ui::GraphicsContext& context, const platform::ui::Rect& frame,
                               platform::ui::View& controlView) override;
    bool acceptsFirstMouse(const platform::ui::Event*) const { return true; }
    bool selected() const override { return selected_; }
    void selected(bool flag) override;
    platform::ui::Point iconOrigin() const override { return iconRect_.origin; }
    platform::ui::Rect iconRectFlipped(bool flipped) const override;

    // --- rename in place ----------------------------------------------------------------
    // Starts the rename at the press (or, without one, with the whole name
    // selected) when the cell is selected, shows a rep that can be renamed
    // and the volume is writable.
    void startEditing(const platform::ui::Event* event);
    void textDidBeginEditing(platform::ui::FieldEditor& editor) override;
    void textDidChange(platform::ui::FieldEditor& editor) override;
    void textDidEndEditing(platform::ui::FieldEditor& editor) override;
    virtual bool canEditFilename() const { return true; }
    // The window's field editor while a rename runs, else null.
    platform::ui::FieldEditor* fEditor() const { return fEditor_; }

    // --- accessors -------------------------------------------------------------------------
    std::string displayName() const { return displayName_; }
    void displayName(const std::string& name) { displayName_ = name; }
    platform::Ref<TYIconMatrix> parentMatrix() const { return parentMatrix_.lock(); }
    void parentMatrix(const platform::Ref<TYIconMatrix>& matrix) override { parentMatrix_ = matrix; }
    int isOpen() const override { return isOpen_; }
    void isOpen(int flag) override { isOpen_ = flag; }
    std::uint32_t currentVersion() const { return currentVersion_; }
    void currentVersion(std::uint32_t version) { currentVersion_ = version; }
    platform::ui::Rect frameRect() const { return frameRect_; }
    void frameRect(const platform::ui::Rect& rect);
    platform::ui::Rect currentTextRect() const override { return currentTextRect_; }
    void currentTextRect(const platform::ui::Rect& rect) { currentTextRect_ = rect; }
    platform::ui::Rect iconRect() const override { return iconRect_; }
    void iconRect(const platform::ui::Rect& rect) { iconRect_ = rect; }
    platform::ui::Point selectedOrigin() const { return selectedOrigin_; }
    const platform::Ref<platform::ui::TextFieldCell>& textCell() const { return textCell_; }
    platform::Ref<TYImage> fileIcon() const { return fileIcon_; }
    void fileIcon(const platform::Ref<TYImage>& icon) { fileIcon_ = icon; }
    int toolTipTag() const override { return toolTipTag_; }
    void toolTipTag(int tag) override { toolTipTag_ = tag; }
    int didAbbreviate() const { return didAbbreviate_; }
    platform::ui::Font iconFont() const { return font_; }
    void aboutToClose() override {}

    // The row height of every icon cell: icon size + 26, fixed by the first
    // cell made.
    static double browserCellHeight();

    // The whole name of the item (the host name for a site's root), as
    // assistive technologies read it; the name drawn may be shortened.
    std::string title() const override;

    std::string className() const override { return "TYIconCell"; }
    std::string description() const override { return displayName_; }

protected:
    // The name's width in the text cell's font.
    double nameWidth(const std::string& name) const;
    void updateToolTip();
    void redisplayMatrix(bool now);
    platform::Ref<TYImage> iconForDrawing(bool* enabled);

    platform::ui::Rect frameRect_, currentTextRect_, iconRect_;
    platform::Ref<TYImage> hilite_;
    platform::Ref<TYImage> fileIcon_;
    int selected_ = 0;
    int isOpen_ = 0;
    platform::ui::Point selectedOrigin_;
    platform::ui::Font font_;
    RepRef fileRep_;
    platform::Weak<TYIconMatrix> parentMatrix_;
    std::string displayName_;
    platform::Ref<platform::ui::TextFieldCell> textCell_;
    platform::ui::FieldEditor* fEditor_ = nullptr;   // the window's, while a rename runs
    // The item whose name is edited: a refill or a new layout of the grid
    // may hand the cell another meanwhile.
    RepRef editedRep_;
    std::uint32_t currentVersion_ = 0;
    int toolTipTag_ = 0;
    int didAbbreviate_ = 0;
};

}   // namespace tessaray
