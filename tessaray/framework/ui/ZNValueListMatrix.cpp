/*
 * Fills a one-column list from objects and sizes it to its scroll view. awakeFromNib finds the
 * scroll view and sets the cell class and size; setContent then rebuilds the rows and ends in
 * sizeToFit, which takes the width from getWidth and the height from the row count. The two
 * row-making overrides give each ZNValueListCell a link back to this matrix.
 */
#include "tessaray/framework/ui/ZNValueListMatrix.h"

#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/framework/ui/ZNValueListCell.h"
#include "platform/ui/Actions.h"

namespace tessaray {

using namespace platform;
using namespace platform::ui;

ZNValueListMatrix::ZNValueListMatrix() : ZNValueListMatrix(Rect()) {}

ZNValueListMatrix::ZNValueListMatrix(const Rect& frame) : Matrix(frame, MatrixMode::List) {
    Actions::registerOnce<ZNValueListMatrix>({
        Selector::method<ZNValueListMatrix>("doubleClicked:", &ZNValueListMatrix::doubleClicked),
    });
    setAllowsEmptySelection(true);
    setDoubleAction(Actions::named("doubleClicked:"));
}

void ZNValueListMatrix::doubleClicked(const Ref<Object>&) {}

void ZNValueListMatrix::awakeFromNib() {
    View* clip = superview();
    View* scroll = clip ? clip->superview() : nullptr;
    auto sv = scroll ? std::dynamic_pointer_cast<ScrollView>(scroll->weak_from_this().lock()) : nullptr;
    setScrollView(sv);
    setCellSizeForClass(Matrix::cellClassOf<ZNValueListCell>());
}

void ZNValueListMatrix::setCellSizeForClass(const CellFactory& cellClass) {
    setIntercellSpacing(Size{0, 0});
    setCellClass(cellClass);
    Ref<Cell> sample = cellClass ? cellClass() : nullptr;
    // Without a sample the spacing and cell class are already changed, but the cell size stays as
    // it was.
    if (!sample) return;
    sample->setStringValue("bla bla");
    Size s = sample->cellSizeForBounds(Rect(0, 0, 10000, 10000));
    // A sample 13 high gives cells of 16; one 20 high stays at 20.
    if (s.height < 16) s.height = 16;
    setCellSize(s);
}

Ref<Cell> ZNValueListMatrix::selectedObject() const { return cellAtRow(selectedRow(), 0); }

void ZNValueListMatrix::setContent(const std::vector<Ref<Object>>& content) {
    removeAllCells();
    for (std::size_t i = 0; i < content.size(); ++i) {
        addRow();
        Ref<Cell> cell = cellAtRow(numberOfRows() - 1, 0);
        // A null element still gets a row, with empty text, so that rows and tags keep matching
        // the indexes of content.
        cell->setStringValue(content[i] ? longDescription(*content[i]) : std::string());
        cell->setTag(int(i));
    }
    sizeToFit();
}

void ZNValueListMatrix::selectCell(const Ref<Cell>& cell) {
    // A null cell leaves the current selection alone instead of reaching the base class.
    if (!cell) return;
    Matrix::selectCell(cell);
}

double ZNValueListMatrix::getWidth() const {
    Ref<ScrollView> sv = scrollView();
    if (!sv) return frame().width();
    return ScrollView::contentSizeForFrameSize(sv->frame().size, sv->hasHorizontalScroller(), sv->hasVerticalScroller(),
                                               sv->borderType())
        .width;
}

void ZNValueListMatrix::sizeToFit() {
    double width = getWidth();
    // Five rows with cells 16 high give a frame 80 high; no rows give height 0.
    double height = numberOfRows() * cellSize().height;
    setFrame(Rect(frame().origin, Size{width, height}));
    setCellSize(Size{width, cellSize().height});
}

Ref<Cell> ZNValueListMatrix::makeCellAtRow(int row, int column) {
    Ref<Cell> cell = Matrix::makeCellAtRow(row, column);
    if (auto* c = dynamic_cast<ZNValueListCell*>(cell.get()))
        c->parentMatrix(std::dynamic_pointer_cast<Matrix>(weak_from_this().lock()));
    return cell;
}

void ZNValueListMatrix::renewRows(int rows, int columns) {
    Matrix::renewRows(rows, columns);
    // weak_from_this yields nothing until a shared pointer owns the matrix, so cells made before
    // that get a null parent.
    auto self = std::dynamic_pointer_cast<Matrix>(weak_from_this().lock());
    for (const auto& cell : cells())
        if (auto* c = dynamic_cast<ZNValueListCell*>(cell.get())) c->parentMatrix(self);
}

}   // namespace tessaray
