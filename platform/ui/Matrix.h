// Matrices: a grid of cells of one size, with a selection that follows one
// of four modes:
//   Radio      exactly one cell is on (none when empty selection is allowed);
//   Highlight  a click turns a cell's state over, the others keep theirs;
//   List       the selection is the highlighted cells; a click selects one,
//              Shift extends from the anchor, Command toggles, a drag
//              selects the range from the anchor;
//   Track      cells track the mouse and nothing stays selected.
// A click sends the action (the cell's own, else the matrix's); a
// double click sends the double action too. Matrices are flipped.
//
// Shrinking the grid keeps the cells beyond the new size for reuse; growing
// it again takes them back in order before new cells are made.
#pragma once

#include "platform/ui/Control.h"

#include <vector>

namespace platform::ui {

enum class MatrixMode { Radio = 0, Highlight = 1, List = 2, Track = 3 };

class Matrix : public Control {
public:
    Matrix();
    explicit Matrix(const Rect& frame, MatrixMode mode = MatrixMode::Radio, int rows = 0, int columns = 0);

    MatrixMode mode() const { return mode_; }
    void setMode(MatrixMode mode);
    bool allowsEmptySelection() const { return allowsEmpty_; }
    void setAllowsEmptySelection(bool flag) { allowsEmpty_ = flag; }

    // --- cells --------------------------------------------------------
    // New cells are copies of the prototype, else made by the factory,
    // else plain action cells.
    void setPrototype(const Ref<Cell>& cell) { prototype_ = cell; }
    Ref<Cell> prototype() const { return prototype_; }
    void setCellClass(CellFactory factory) { factory_ = std::move(factory); }
    const CellFactory& cellClass() const { return factory_; }
    template <class T> static CellFactory cellClassOf() {
        return [] { return Ref<Cell>(std::make_shared<T>()); };
    }

    int numberOfRows() const { return rows_; }
    int numberOfColumns() const { return cols_; }
    Ref<Cell> cellAtRow(int row, int column) const;
    const std::vector<Ref<Cell>>& cells() const { return cells_; }
    Ref<Cell> cellWithTag(int tag) const;
    // Row and column of a cell of the grid; false when it is not in it.
    bool getRowColumnOfCell(const Cell* cell, int* row, int* column) const;

    // Makes a new cell for the place (does not put it there).
    virtual Ref<Cell> makeCellAtRow(int row, int column);
    // Resizes the grid; deselects everything.
    virtual void renewRows(int rows, int columns);
    void addRow();
    void insertRow(int row);
    void removeRow(int row);
    void addColumn();
    void insertColumn(int column);
    void removeColumn(int column);
    void putCell(const Ref<Cell>& cell, int row, int column);
    // Empties the grid and drops the cells kept for reuse.
    void removeAllCells();

    // --- geometry -----------------------------------------------------
    Size cellSize() const { return cellSize_; }
    void setCellSize(Size size);
    Size intercellSpacing() const { return spacing_; }
    void setIntercellSpacing(Size size);
    Rect cellFrameAtRow(int row, int column) const;
    // The cell under a point (own coordinates); false between or outside cells.
    bool getRowColumnForPoint(Point p, int* row, int* column) const;
    // The frame takes exactly the size of the grid.
    void sizeToCells();
    // Cells take the size of the largest one, then sizeToCells.
    void sizeToFit() override;
    void scrollCellToVisibleAtRow(int row, int column);

    // --- selection ----------------------------------------------------
    Ref<Cell> selectedCell() const { return cellAtRow(selRow_, selCol_); }
    int selectedRow() const { return selCol_ >= 0 ? selRow_ : -1; }
    int selectedColumn() const { return selRow_ >= 0 ? selCol_ : -1; }
    // Every selected cell in row-major order.
    std::vector<Ref<Cell>> selectedCells() const;
    // Makes the cell the selection (-1: clears it, unless radio mode
    // forbids an empty selection).
    void selectCellAtRow(int row, int column);
    virtual void selectCell(const Ref<Cell>& cell);
    bool selectCellWithTag(int tag);
    void deselectAllCells();
    void deselectSelectedCell();
    void selectAll(const Ref<Object>& sender = nullptr);
    // Selects (or with highlight false deselects) the cells between the
    // row-major indexes start and end; the anchor is where a later Shift
    // click extends from.
    void setSelectionFrom(int start, int end, int anchor, bool highlight);
    bool isCellSelected(const Cell& cell) const;

    // --- actions and look ---------------------------------------------
    Selector doubleAction() const { return doubleAction_; }
    void setDoubleAction(const Selector& action) { doubleAction_ = action; }
    // Sends the selected cell's action, else the matrix's.
    using Control::sendAction;
    bool sendAction();
    bool sendDoubleAction();
    // The row and column clicked last, and the clicks of that click.
    int clickedRow() const { return clickedRow_; }
    int clickedColumn() const { return clickedCol_; }
    void setDrawsBackground(bool flag) {
        drawsBackground_ = flag;
        setNeedsDisplay();
    }
    bool drawsBackground() const { return drawsBackground_; }
    void setBackgroundColor(const Color& c) {
        background_ = c;
        setNeedsDisplay();
    }
    Color backgroundColor() const { return background_; }
    void setDrawsCellBackground(bool flag) {
        drawsCellBackground_ = flag;
        setNeedsDisplay();
    }
    void setCellBackgroundColor(const Color& c) {
        cellBackground_ = c;
        setNeedsDisplay();
    }
    void setAutoscroll(bool flag) { autoscroll_ = flag; }
    void drawCellAtRow(int row, int column);

    void drawRect(GraphicsContext& context, const Rect& dirty) override;
    void mouseDown(const Event& e) override;
    void mouseDragged(const Event& e) override;
    void mouseUp(const Event& e) override;
    // Arrow keys move the selection in list and radio mode.
    void keyDown(const Event& e) override;
    bool acceptsFirstResponder() const override { return mode_ == MatrixMode::List; }
    bool performKeyEquivalent(const Event& e) override;

protected:
    int indexOf(int row, int column) const { return row * cols_ + column; }
    bool valid(int row, int column) const { return row >= 0 && column >= 0 && row < rows_ && column < cols_; }

private:
    void setCellSelected(Cell& cell, bool on);
    void selectRange(int from, int to);
    void trackTo(int row, int column, const Event& e);
    Ref<Cell> takeSpareOrMake(int row, int column);

    MatrixMode mode_ = MatrixMode::Radio;
    bool allowsEmpty_ = false;
    Ref<Cell> prototype_;
    CellFactory factory_;
    std::vector<Ref<Cell>> cells_;   // row-major, rows_ * cols_
    std::vector<Ref<Cell>> spare_;   // kept from shrinking, reused in order
    int rows_ = 0, cols_ = 0;
    Size cellSize_{100, 17};
    Size spacing_{1, 1};
    int selRow_ = -1, selCol_ = -1;
    int anchor_ = -1;
    Selector doubleAction_;
    int clickedRow_ = -1, clickedCol_ = -1;
    bool drawsBackground_ = false;
    Color background_;
    bool drawsCellBackground_ = false;
    Color cellBackground_;
    bool autoscroll_ = false;
    // Mouse tracking.
    bool tracking_ = false;
    int trackRow_ = -1, trackCol_ = -1;
    int clickCount_ = 0;
    std::vector<bool> selectionAtDown_;
};

}   // namespace platform::ui
