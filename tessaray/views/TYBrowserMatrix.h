// One column of the column browser: a one-column matrix of browser rows
// listing the children of one folder. It fills itself from its folder
// (filter and sort order of the window only in the current column; a long
// listing fills its first rows at once and the rest in short slices, one
// per run-loop pass, so that the window keeps answering; a large folder's
// list is filtered and sorted on a worker first), follows
// the folder's change counter, keeps or restores the selection and the
// scroll position, and sizes itself. Main thread.
#pragma once

#include "tessaray/views/TYBrowserCell.h"
#include "tessaray/views/TYFSView.h"
#include "tessaray/views/TYIconMatrix.h"

#include "platform/ui/FieldEditor.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace tessaray {

class TYBrowserMatrix;

// What a column asks of the browser view that owns it. The browser view is
// a TYFSView that implements this too.
class TYBrowserColumnOwner {
public:
    virtual ~TYBrowserColumnOwner() = default;
    // The size every column takes.
    virtual platform::ui::Size matrixSize() const = 0;
    // Whether the column is the view's current (focused) column.
    virtual bool isCurrentMatrix(const TYBrowserMatrix& column) const = 0;
    virtual void releaseInspector() {}
    virtual void resetFirstResponder() {}
    // Selects the current column and loads the result.
    virtual void selectAllInView(const platform::Ref<platform::Object>& /*sender*/) {}
};

class TYBrowserMatrix : public TYIconMatrix, public platform::ui::TextDelegate {
public:
    explicit TYBrowserMatrix(const platform::ui::Rect& frame);
    ~TYBrowserMatrix() override;

    // --- set-up ------------------------------------------------------------------
    void setup();
    void setCellSizeForClass(platform::ui::CellFactory factory);
    void setFont(const platform::ui::Font& font);
    double cellHeight() const { return cellSize().height; }
    double getWidth() const;
    platform::Ref<TYFSView> browserView() const { return browserView_.lock(); }
    void browserView(const platform::Ref<TYFSView>& view) { browserView_ = view; }
    platform::ui::View* scrollView() const { return scrollView_; }
    void setScrollView(platform::ui::View* view) { scrollView_ = view; }
    int lastRow() const { return lastRow_; }
    void setLastRow(int row) { lastRow_ = row; }
    unsigned lastModifiers() const { return lastModifiers_; }
    void lastModifiers(unsigned flags) { lastModifiers_ = flags; }
    unsigned shiftKeyDown() const { return shiftKeyDown_; }
    void shiftKeyDown(unsigned flag) { shiftKeyDown_ = flag; }
    unsigned commandKeyDown() const { return commandKeyDown_; }
    void commandKeyDown(unsigned flag) { commandKeyDown_ = flag; }
    std::uint32_t currentVersion() const { return currentVersion_; }
    void currentVersion(std::uint32_t version) { currentVersion_ = version; }
    RepRef repToBeSelected() const { return repToBeSelected_.lock(); }
    RepRef directoryRep() const { return directoryRep_; }

    // --- loading and refresh -------------------------------------------------------
    void directoryRep(const RepRef& folder);
    void repToBeSelected(const RepRef& rep);
    int loadDirectoryFrom(const RepRef& folder, const RepRef& select);
    int loadDirectoryFrom(const RepRef& folder);
    bool needsUpdate() const;
    // A long listing fills this many rows at once (more when a row to
    // select lies further down), then slices of at most kRowsPerPass rows
    // and kSliceMilliseconds, one per run-loop pass. The rows end a slice
    // on a machine at ease (a few milliseconds); the time ends it on a busy
    // one, where the thread's waits for a core count in it too, so that a
    // slice stays well inside what a user notices as a stall.
    static constexpr int kRowsAtOnce = 2000;
    static constexpr int kRowsPerPass = 8000;
    static constexpr int kSliceMilliseconds = 20;
    // A folder of at least this many children has its list (filter and
    // order) made on a worker; the column keeps its rows until the list is
    // back, then fills as above. What the worker needs of the children is
    // taken kTakenPerPass children per run-loop pass.
    static constexpr std::size_t kListOnWorkerFrom = 10000;
    static constexpr std::size_t kTakenPerPass = 10000;
    // Whether rows of the listing are still to come (its list being made
    // or its rows being filled).
    bool isFilling() const { return pendingFill_ != nullptr || pendingList_ != nullptr; }
    void updateDisplays() override;
    void resetDisplays() override;
    void unload() override;
    void terminate();

    // --- selection --------------------------------------------------------------------
    std::vector<RepRef> selectedReps() const override;
    CellRef selectedIconCell() const override;
    CellRef selectedObject() const;
    void selectCell(const CellRef& cell) override;
    CellRef selectCellWithTitle(const std::string& name);
    bool selectBrowserCellWithRep(const RepRef& rep);
    RepRef repWithNameApprox(const std::string& text);
    void tySelectAll(const platform::Ref<platform::Object>& sender);
    void selectAllInView(const platform::Ref<platform::Object>& sender);
    void scrollVisible(int row);

    // --- sizing and drawing --------------------------------------------------------------
    void sizeToCellsIfFree();
    void sizeToFit() override;
    void resizeWithOldSuperviewSize(platform::ui::Size oldSize) override;
    platform::ui::Color selectedCellColor();
    void drawRect(platform::ui::GraphicsContext& context, const platform::ui::Rect& dirty) override;

    // --- mouse and keys (TYBrowserMatrixInput.cpp) ------------------------------------
    void mouseDown(const platform::ui::Event& event) override;
    // The deferred single click on a member of a multiple selection.
    void multipleSelectionHit(const CellRef& cell);
    // The column's action: the browser view loads what was clicked.
    RepRef cellClicked(const platform::Ref<platform::Object>& sender);
    // Keys go to the window, which knows type-ahead, Return, Tab and arrows.
    void keyDown(const platform::ui::Event& event) override;
    void keyUp(const platform::ui::Event& event) override;
    void mouseDragged(const platform::ui::Event&) override {}
    void arrowKeyDown(const platform::ui::Event&) {}
    void arrowKeyUp(const platform::ui::Event&) {}
    unsigned canLoad() const { return canLoad_; }

    // --- renaming in place ------------------------------------------------------------
    void startEditRepName(const RepRef& rep);
    void startEditingInCell(const CellRef& cell, const platform::ui::Event* event);
    CellRef editedCell() const { return editedCell_; }
    bool textShouldBeginEditing(platform::ui::FieldEditor&) override { return true; }
    void textDidBeginEditing(platform::ui::FieldEditor&) override {}
    void textDidChange(platform::ui::FieldEditor& editor) override;
    void textDidEndEditing(platform::ui::FieldEditor& editor) override;
    bool isRefillHeld() const { return refillHeld_; }

    // --- drag and drop --------------------------------------------------------------------
    // The cell under the point only over its icon, its shown name and 3
    // points more: the blank right part of a row targets the column's folder.
    CellRef cellHitAtLocation(platform::ui::Point point, int* row, int* col, bool includeText) override;
    RepRef draggedFileRep() override;
    platform::Ref<platform::ui::Image> selectedImage() override;
    RepRef defaultDropTarget() override { return directoryRep_; }
    bool acceptsForeignDrops() const override { return true; }
    bool useBaseIfCellNotWritable() const override { return true; }
    using TYIconMatrix::draggingEntered;
    using TYIconMatrix::draggingUpdated;
    using TYIconMatrix::performDragOperation;
    unsigned draggingEntered(const TYDragFacts& info) override;
    unsigned draggingUpdated(const TYDragFacts& info) override;
    bool performDragOperation(const TYDragFacts& info) override;
    void reflectOpenState() override;

    std::string className() const override { return "TYBrowserMatrix"; }

private:
    // The selected rows' reps as one rep: a multiple rep of the site's class
    // for several, the rep for one, null for none.
    RepRef selectionAsRep() const;
    // Lets the platform matrix select the clicked row(s) and send the action.
    void trackClick(const platform::ui::Event& event);
    // Once the edit has ended: the refill that waited for it, a moment later.
    void refillHeldRows();
    TYBrowserColumnOwner* owner() const;
    platform::ui::View* clipView() const;
    double clipOriginY() const;
    void scrollClipTo(double x, double y);
    // Every row whose state is on, in order.
    std::vector<CellRef> selectedRows() const;
    TYBrowserCell* rowCell(int row) const;
    // The list of a large folder while a worker makes it.
    struct PendingList;
    // Takes the folder's children and has a worker filter and sort them.
    void listOnWorker(const RepRef& folder, int filter, const std::string& extension, int sortKey);
    // Takes the next children of the list being taken; once all are taken,
    // hands them to the worker.
    void takeListStep(const std::shared_ptr<PendingList>& request);
    // The worker's order: shown, unless the folder changed meanwhile (then
    // the list is made again).
    void listArrived(const std::shared_ptr<PendingList>& request, const std::vector<std::uint32_t>& order);
    // Fills the rows with the listing and restores selection and scrolling;
    // answers 0 when the rep to select is no longer listed.
    int showListing(const RepRef& folder, std::vector<RepRef> listing);
    // The rest of a long listing, filled in slices.
    struct PendingFill;
    // Fills the rows from `from` up to `to` with the listing's reps; answers
    // the end of what was filled (it stops at a missing row or a nameless rep).
    int fillRows(const std::vector<RepRef>& listing, int from, int to, PendingFill& look);
    // Shortens the row's name to the column (with the whole name as its
    // tip) when it does not fit.
    void fitName(TYBrowserCell& cell, int row, PendingFill& look);
    // Fits the names of the rows in the rect that were filled unfitted.
    void fitRowsIn(const platform::ui::Rect& rect);
    // The next slice of the pending fill, then the next turn's.
    void fillNextSlice(const std::shared_ptr<PendingFill>& fill);
    void scheduleNextSlice();

    RepRef directoryRep_;
    platform::Weak<TYFSView> browserView_;
    int lastRow_ = -1;
    int newSelection_ = 0;
    unsigned shiftKeyDown_ = 0, commandKeyDown_ = 0;
    unsigned canLoad_ = 0;
    unsigned lastModifiers_ = 0;
    double lastPosition_ = 0;
    platform::ui::View* scrollView_ = nullptr;   // the enclosing scroll view outlives the column
    std::uint32_t currentVersion_ = 0;
    // Counts the refills of the rows (cells are reused by a refill, so a
    // deferred click compares this instead).
    std::uint64_t reloads_ = 0;
    platform::Weak<TYFileRep> repToBeSelected_;
    bool hasRepToBeSelected_ = false;   // a rep was set, though it may be gone since
    CellRef editedCell_;
    // A refill of the rows came while a name was edited: it waits for the
    // edit's end (a refill reuses the cells and would drop what is typed).
    bool refillHeld_ = false;
    // The item of the row pressed, taken at the press: the rows may be
    // refilled before the moves that start a drag have come (a listing that
    // arrives meanwhile reuses the cells for other items). Not kept alive
    // by the column.
    platform::Weak<TYFileRep> pressedRep_;
    platform::Ref<platform::ui::Image> draggedImage_;
    std::optional<platform::ui::Color> selColor_;
    std::shared_ptr<PendingFill> pendingFill_;
    std::shared_ptr<PendingList> pendingList_;
    std::shared_ptr<PendingFill> fitting_;   // the fonts and width of the last fill
};

}   // namespace tessaray
