#include "tessaray/views/TYLocalShelfMatrix.h"

#include "tessaray/views/TYLocalShelfCell.h"

namespace tessaray {

TYLocalShelfMatrix::TYLocalShelfMatrix(const platform::ui::Rect& frame) : TYShelfMatrix(frame) {
    setCellClass(cellClassOf<TYLocalShelfCell>());
}

void TYLocalShelfMatrix::loadPathWithRep(const RepRef& rep) {
    // The folder is listed again from the disk before it is shown.
    if (auto folder = rep ? (rep->isDirectory() ? rep : rep->parent()) : nullptr)
        folder->recursiveStatus(TYRepStatus::NotLoaded);
    TYShelfMatrix::loadPathWithRep(rep);
}

}   // namespace tessaray
