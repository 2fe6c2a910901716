// The header of the list's outline view: a click first forgets the
// outline's last clicked row, a double click does nothing, and any other
// click is the platform header's (the table's action with no clicked row).
#pragma once

#include "platform/ui/TableHeaderView.h"

namespace tessaray {

class TYTableHeaderView : public platform::ui::TableHeaderView {
public:
    using TableHeaderView::TableHeaderView;
    void mouseDown(const platform::ui::Event& event) override;
};

}   // namespace tessaray
