#include "tessaray/views/TYInspectorCell.h"

namespace tessaray {

using platform::Ref;
using platform::ui::Rect;

TYInspectorCell::TYInspectorCell() {
    iconRect_ = Rect(0, 48, 48, 48);
    selectedOrigin_ = platform::ui::Point{0, 0};
    currentTextRect_.size.width = -1;
    selected_ = 1;
    // No name: the text cell stays empty and is never drawn over anything.
    textCell_->setStringValue("");
    textCell_->setDrawsBackground(false);
    textCell_->setEditable(false);
    displayName_.clear();
}

Ref<platform::ui::Cell> TYInspectorCell::copy() const { return platform::make<TYInspectorCell>(*this); }

void TYInspectorCell::fileRep(const RepRef& rep) {
    // A selection of several items is shown as no item.
    RepRef shown = rep && rep->isMultiple() ? nullptr : rep;
    if (shown != fileRep_) {
        fileRep_ = shown;
        fileIcon(nullptr);
        currentVersion_ = 0;
    }
    displayName_.clear();
}

}   // namespace tessaray
