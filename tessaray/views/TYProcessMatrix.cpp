/*
 * Runs the base list set-up first, then makes TYProcessCell the cell class and sets list mode.
 */
#include "tessaray/views/TYProcessMatrix.h"

#include "tessaray/views/TYProcessCell.h"

namespace tessaray {

void TYProcessMatrix::awakeFromNib() {
    ZNValueListMatrix::awakeFromNib();
    setCellClass(platform::ui::Matrix::cellClassOf<TYProcessCell>());
    setMode(platform::ui::MatrixMode::List);
}

}   // namespace tessaray
