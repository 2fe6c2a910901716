// The icon viewer's grid: one TYIconViewCell per file of the shown folder,
// laid out row by row to the width of the viewer area. On top of the icon
// matrix it computes the grid, fills it from a file list, selects cells by
// rep, handles presses (rename by a click on the selected name, rubber band
// on empty space, double clicks that open or load, the delayed click on a
// multiple selection), paints its background while a drag hovers over it
// and carries out drops into the shown folder. The viewer window's info box
// uses one too, without a parent view. Main thread.
#pragma once

#include "platform/core/Object.h"
#include "tessaray/views/TYIconMatrix.h"

#include <string>
#include <vector>

namespace tessaray {

class TYFSView;

class TYIconViewMatrix : public TYIconMatrix {
public:
    explicit TYIconViewMatrix(const platform::ui::Rect& frame);
    ~TYIconViewMatrix() override;

    // What loadFromArray and selectRep are given as the selection: nothing,
    // a list of reps, or one rep (a multiple rep selects its members).
    struct Selection {
        Selection() = default;
        Selection(std::nullptr_t) {}
        Selection(RepRef one) : rep(std::move(one)) {}
        Selection(std::vector<RepRef> many) : reps(std::move(many)), isArray(true) {}
        RepRef rep;
        std::vector<RepRef> reps;
        bool isArray = false;
    };

    // --- drops ---------------------------------------------------------------------
    bool useBaseIfCellNotWritable() const override { return true; }
    RepRef defaultDropTarget() override;
    using TYIconMatrix::draggingEntered;
    using TYIconMatrix::draggingExited;
    using TYIconMatrix::performDragOperation;
    unsigned draggingEntered(const TYDragFacts& info) override;
    void draggingExited(const TYDragFacts* info) override;
    bool performDragOperation(const TYDragFacts& info) override;
    // Carries out the drop kept by performDragOperation (run 0.5 s later).
    void _reallyDroppedItem();
    unsigned defaultDragOperation() const override { return TYDragOperationGeneric; }
    bool canDragEmptyRect() const override { return true; }
    bool acceptsForeignDrops() const override { return true; }
    void reflectOpenState() override;
    bool isOpaque() const override { return isOpen_ != 0; }

    // --- selection and clicks ----------------------------------------------------------
    // Every cell unselected, no current cell, then the platform's deselection.
    void deselectAllCells();
    // The delayed single click on one icon of a multiple selection.
    void multipleSelectionHit(const CellRef& cell);
    void mouseDown(const platform::ui::Event& event) override;
    void handleDoubleClick(const CellRef& cell) override;
    void loadPathWithRep(const RepRef& rep);
    void resetDisplays() override;
    void updateDisplays() override;
    bool acceptsFirstMouse(const platform::ui::Event*) const override { return true; }

    // --- the grid ------------------------------------------------------------------------
    // Fills the grid with the files and selects the selection; answers what
    // selectRep answers.
    RepRef loadFromArray(const std::vector<RepRef>& files, const Selection& selection);
    // Selects the cells of the selection (files is not used). Answers the rep
    // asked for, also when no cell shows it; nothing for a list or nothing.
    RepRef selectRep(const Selection& selection, const std::vector<RepRef>& files = {});
    // Rows and columns for N files (0: the present cells, grid kept) and the
    // frame from the viewer area; at least one column.
    void realignSelfForCount(int count);
    void drawRect(platform::ui::GraphicsContext& context, const platform::ui::Rect& dirty) override;
    // Refills the grid with the parent view's files and selection.
    void windowDidResize(const platform::Ref<platform::Object>& notification);
    RepRef loadPath(const RepRef&) { return nullptr; }

    // --- accessors -------------------------------------------------------------------------
    int iconCols() const { return iconCols_; }
    void iconCols(int cols) { iconCols_ = cols; }
    int iconRows() const { return iconRows_; }
    void iconRows(int rows) { iconRows_ = rows; }
    // The icon view (a TYIconView) showing this matrix (not kept). Its
    // cellClicked: is the matrix's action, sent to the matrix's target.
    platform::Ref<TYFSView> parentView() const { return parentView_.lock(); }
    void parentView(const platform::Ref<TYFSView>& view) { parentView_ = view; }
    int drawnState() const { return _drawnState; }
    RepRef dragSource() const { return _dragSource; }
    RepRef dragTarget() const { return _dragTarget; }

    std::string className() const override { return "TYIconViewMatrix"; }

protected:
    // The folder the parent view shows, or null.
    RepRef parentDirectoryRep() const;

    int iconRows_ = 0;
    int iconCols_ = 0;
    int _drawnState = 0;
    platform::Weak<TYFSView> parentView_;
    RepRef _dragSource, _dragTarget;
};

}   // namespace tessaray
