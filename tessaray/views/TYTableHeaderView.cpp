/*
 * Clears the outline's clicked row on second clicks too, before they are dropped; a table view of
 * another type skips the clearing.
 */
#include "tessaray/views/TYTableHeaderView.h"

#include "platform/ui/Event.h"
#include "tessaray/views/TYOutlineView.h"

namespace tessaray {

void TYTableHeaderView::mouseDown(const platform::ui::Event& event) {
    if (auto outline = std::dynamic_pointer_cast<TYOutlineView>(tableView())) outline->clearClickedRow();
    if (event.clickCount() > 1) return;
    TableHeaderView::mouseDown(event);
}

}   // namespace tessaray
