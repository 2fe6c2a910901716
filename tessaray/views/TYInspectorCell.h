// The cell of a viewer window's info box: the window's current rep as a
// fixed 48-point icon without a name. It is always selected, its geometry
// never follows its frame, and a selection of several items is shown as
// no item. Main thread.
#pragma once

#include "tessaray/views/TYIconViewCell.h"

namespace tessaray {

class TYInspectorCell : public TYIconViewCell {
public:
    TYInspectorCell();
    TYInspectorCell(const TYInspectorCell& other) = default;
    platform::Ref<platform::ui::Cell> copy() const override;

    using TYIconCell::fileRep;
    // A multiple rep is taken as none; another rep than the shown one drops
    // the cached icon. The display name is cleared in every case.
    void fileRep(const RepRef& rep) override;
    void setRects() override {}
    bool selected() const override { return true; }
    void selected(bool) override {}
    void setSelectedRectFor(const std::string&) override {}
    void setTextRect(bool) override {}

    std::string className() const override { return "TYInspectorCell"; }
};

}   // namespace tessaray
