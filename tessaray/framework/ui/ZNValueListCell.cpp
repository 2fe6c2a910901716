/*
 * Sets up the non-editable leaf cell of value lists; a copy keeps its tag and its weak matrix
 * link.
 */
#include "tessaray/framework/ui/ZNValueListCell.h"

namespace tessaray {

using namespace platform;
using namespace platform::ui;

ZNValueListCell::ZNValueListCell(const std::string& text) : BrowserCell(text) {
    setEditable(false);
    setLeaf(true);
}

Ref<Cell> ZNValueListCell::copy() const { return std::make_shared<ZNValueListCell>(*this); }

}   // namespace tessaray
