// The base of every matrix of icon cells in a viewer window (a column of the
// column browser, the shelf, the icon viewer's grid): its own selection model
// beside the platform matrix's highlighting, row-major cell tags, hit tests
// that count the icon and, where asked, the name, name navigation, double
// clicks, the context menu, refresh fan-out; the drag source (press
// tracking, rubber band, end of a drag) and the drop target (hover, target
// and operation of a drag passing over it). Subclasses supply mouseDown,
// which calls doDrag. Main thread.
#pragma once

#include "tessaray/model/TYFileRep.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "platform/core/Object.h"
#include "platform/core/Timer.h"
#include "platform/ui/Drag.h"
#include "platform/ui/Matrix.h"
#include "tessaray/views/TYIconCell.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class DraggingInfo;
class Event;
class Image;
class Menu;
}   // namespace platform::ui

namespace tessaray {

class TYDisplayManager;

// The reps in the program's order of names.
std::vector<platform::Ref<TYFileRep>> repsSortedByName(std::vector<platform::Ref<TYFileRep>> reps);

class TYIconMatrix : public platform::ui::Matrix {
public:
    using RepRef = platform::Ref<TYFileRep>;
    using CellRef = platform::Ref<platform::ui::Cell>;

    explicit TYIconMatrix(const platform::ui::Rect& frame);
    ~TYIconMatrix() override;

    static platform::ui::Color selectedMatrixBckgdColor();

    int hasTerminated() const { return hasTerminated_; }
    void hasTerminated(int flag) { hasTerminated_ = flag; }

    // --- cells ------------------------------------------------------------------
    CellRef makeCellAtRow(int row, int column) override;
    void renewRows(int rows, int columns) override;
    virtual void unload();
    std::vector<RepRef> displayedReps() const;
    RepRef previousSelectionByName() const;
    RepRef nextSelectionByName() const;
    virtual void invalidateReps();
    virtual void updateDisplays();
    virtual void resetDisplays();
    void drawRect(platform::ui::GraphicsContext& context, const platform::ui::Rect& dirty) override;
    bool isFlipped() const override { return true; }
    bool shouldDelayWindowOrderingForEvent(const platform::ui::Event&) const { return true; }
    virtual bool acceptsFirstMouse(const platform::ui::Event*) const { return true; }
    virtual void handleSingleClick(const platform::Ref<platform::Object>& /*sender*/) {}
    virtual void handleDoubleClick(const CellRef& cell);
    virtual bool canDragEmptyRect() const { return false; }
    virtual bool usesStaticToolTips() const { return true; }
    virtual std::vector<RepRef> selectedReps() const;
    platform::Ref<platform::ui::Menu> menuForEvent(const platform::ui::Event& event) override;

    // --- selection ---------------------------------------------------------------
    RepRef addToSelections(const CellRef& cell);
    RepRef removeToSelections(const CellRef& cell);
    CellRef selectCellWithRep(const RepRef& rep);
    std::vector<RepRef> selectCellsInRect(const platform::ui::Rect& rect);
    void selectedCell(const CellRef& cell) { selectedCell(cell, true); }
    void selectedCell(const CellRef& cell, bool deselect);
    virtual CellRef selectedIconCell() const { return selectedCell_.lock(); }
    CellRef currentCell() const { return currentCell_; }

    // --- hit tests ----------------------------------------------------------------
    CellRef cellHitWithEvent(const platform::ui::Event& event, int* row, int* col, platform::ui::Point* loc);
    virtual CellRef cellHitAtLocation(platform::ui::Point point, int* row, int* col, bool includeText);
    CellRef cellAtPoint(platform::ui::Point point, int* row, int* col) const;

    // --- drag source ------------------------------------------------------------------
    virtual RepRef draggedFileRep();
    virtual platform::Ref<platform::ui::Image> selectedImage();
    // Tracks a press: a drag of the cell's rep at the fourth drag event, or
    // a rubber band on empty space after more than one point. YES when a
    // drag was made or a band drawn.
    bool doDrag(const platform::ui::Event& event, const CellRef& cell);
    virtual bool shouldSlideBack() const { return true; }
    int draggingSourceOperationMaskForLocal(bool local) override;
    void draggedImageBeganAt(platform::ui::Point point);
    void draggedImageEndedAt(platform::ui::Point point, unsigned operation);
    void draggedImage_beganAt(const platform::Ref<platform::ui::Image>& image, platform::ui::Point point) override;
    void draggedImage_endedAt_operation(const platform::Ref<platform::ui::Image>& image, platform::ui::Point point,
                                        int operation) override;
    platform::ui::Rect draggingRect() const { return draggingRect_; }
    int isDrag() const { return isDrag_; }

    // Runs the platform's modal drag of the paths from the matrix (the
    // image placed at the point, started by the press), calling the
    // matrix's draggedImageBeganAt and draggedImageEndedAt before it
    // returns. Tests replace it; null restores the platform's.
    using DragRunner = std::function<void(TYIconMatrix& source, const platform::Ref<platform::ui::Image>& image,
                                          platform::ui::Point at, const platform::ui::Event& press,
                                          const std::vector<std::string>& paths, bool local)>;
    static void setDragRunner(DragRunner runner);
    // The folder outside the program that the running drag (its token) was
    // dropped into, "" when none can be had. Tests replace it; null restores
    // the platform's.
    using DropLocation = std::function<std::string(const platform::Ref<platform::Object>& dragToken)>;
    static void setDropLocation(DropLocation location);

    // --- drop target ---------------------------------------------------------------------
    // The platform's calls, read into the facts of the drag.
    int draggingEntered(platform::ui::DraggingInfo& info) override;
    int draggingUpdated(platform::ui::DraggingInfo& info) override;
    void draggingExited(platform::ui::DraggingInfo& info) override;
    bool prepareForDragOperation(platform::ui::DraggingInfo& info) override;
    bool performDragOperation(platform::ui::DraggingInfo& info) override;
    void concludeDragOperation(platform::ui::DraggingInfo& info) override;
    static TYDragFacts factsOf(platform::ui::DraggingInfo& info);
    virtual unsigned draggingEntered(const TYDragFacts& info);
    virtual unsigned draggingUpdated(const TYDragFacts& info);
    virtual void draggingExited(const TYDragFacts* info);
    virtual bool prepareForDragOperation(const TYDragFacts& info);
    virtual bool performDragOperation(const TYDragFacts& info);
    virtual void concludeDragOperation(const TYDragFacts*) {}
    virtual bool acceptsForeignDrops() const { return false; }
    virtual RepRef defaultDropTarget();
    virtual bool useBaseIfCellNotWritable() const { return false; }
    virtual bool acceptsDropInEmptyCell() const { return false; }
    virtual unsigned defaultDragOperation() const { return 0; }
    virtual void reflectOpenState() {}
    int lastVisitedCell() const { return lastVisitedCell_; }
    void lastVisitedCell(int tag) { lastVisitedCell_ = tag; }

    // --- work after a click or a drop -------------------------------------------------------
    // Runs the action with the cell after the delay (a single click waiting
    // to see whether a double click follows), only while the matrix lives
    // and the cell is still one of its cells.
    void performDelayedClick(const CellRef& cell, std::function<void(const CellRef&)> action, double delay = 0.6);
    // Runs the drop after the main-thread pause, holding source and target,
    // only while the matrix lives and its site has not terminated.
    void performDeferredDrop(const platform::Ref<platform::Object>& source, const RepRef& target,
                             std::function<void(const platform::Ref<platform::Object>&, const RepRef&)> drop,
                             double delay = 0.5);

    // --- accessors ----------------------------------------------------------------------------
    platform::Ref<TYFileSystemRep> fileSystemRep() const { return fileSystemRep_.lock(); }
    void fileSystemRep(const platform::Ref<TYFileSystemRep>& site) { fileSystemRep_ = site; }
    platform::Ref<TYDisplayManager> displayManager() const { return displayManager_.lock(); }
    void displayManager(const platform::Ref<TYDisplayManager>& manager) { displayManager_ = manager; }
    unsigned currentOp() const { return currentOp_; }
    void currentOp(unsigned op) { currentOp_ = op; }
    unsigned currentDefaultOp() const { return currentDefaultOp_; }
    void currentDefaultOp(unsigned op) { currentDefaultOp_ = op; }
    int isOpen() const { return isOpen_; }
    void isOpen(int flag) { isOpen_ = flag; }
    int didDoubleClick() const { return didDoubleClick_; }
    void didDoubleClick(int flag) { didDoubleClick_ = flag; }
    // Detaches every cell before the window goes.
    void aboutToClose();

    std::string className() const override { return "TYIconMatrix"; }

protected:
    platform::Ref<TYIconMatrix> me() { return std::static_pointer_cast<TYIconMatrix>(self()); }
    // The cell with the tag (lastVisitedCell), or null.
    CellRef cellForTag(int tag) const;
    // The platform matrix selects the cell by its tag.
    void selectByTag(const CellRef& cell);
    // Ends the hover of the cell tagged lastVisitedCell.
    void exitVisitedCell(const TYDragFacts* info);

    platform::Weak<TYDisplayManager> displayManager_;
    platform::Weak<TYFileSystemRep> fileSystemRep_;
    platform::Weak<platform::ui::Cell> selectedCell_;
    int lastVisitedCell_ = -1;
    int isDrag_ = 0;
    int isOpen_ = 0;
    unsigned currentOp_ = 0;
    unsigned currentDefaultOp_ = 0;
    platform::ui::Rect draggingRect_;
    CellRef currentCell_;
    int didDoubleClick_ = 0;
    int hasTerminated_ = 0;
    std::vector<platform::Ref<platform::Timer>> pending_;
};

}   // namespace tessaray
