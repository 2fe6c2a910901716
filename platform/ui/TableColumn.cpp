/*
 * Holds a column's header and data cells and keeps its width within limits. Changes to the width
 * go through setWidth, which re-tiles the table only when the clamped value differs; the limit
 * setters call it when the present width falls outside. The cell setters ignore null, so both
 * cells exist from construction on and title() needs no check.
 */
#include "platform/ui/TableColumn.h"

#include "platform/ui/TableView.h"
#include "platform/ui/TextFieldCell.h"

#include <algorithm>

namespace platform::ui {

TableColumn::TableColumn(std::string identifier)
    : identifier_(std::move(identifier)), headerCell_(std::make_shared<Cell>()),
      dataCell_(std::make_shared<TextFieldCell>()) {
    headerCell_->setFont(Font::labelFont(Font::smallSystemFontSize()));
    dataCell_->setLineBreakMode(LineBreakMode::TruncateTail);
}

void TableColumn::setHeaderCell(const Ref<Cell>& cell) {
    if (cell) headerCell_ = cell;
}

std::string TableColumn::title() const { return headerCell_->stringValue(); }

void TableColumn::setTitle(const std::string& title) { headerCell_->setStringValue(title); }

void TableColumn::setDataCell(const Ref<Cell>& cell) {
    if (!cell) return;
    dataCell_ = cell;
    if (tableView_) tableView_->setNeedsDisplay();
}

Ref<Cell> TableColumn::dataCellForRow(int) const { return dataCell_; }

void TableColumn::setWidth(double width) {
    // std::clamp needs ordered limits, and setMinWidth can pass maxWidth_. With a minimum of 200
    // and a maximum of 150, the width becomes 200.
    width = std::clamp(width, minWidth_, std::max(minWidth_, maxWidth_));
    if (width == width_) return;
    width_ = width;
    if (tableView_) tableView_->tile();
}

void TableColumn::setMinWidth(double w) {
    minWidth_ = std::max(0.0, w);
    if (width_ < minWidth_) setWidth(minWidth_);
}

void TableColumn::setMaxWidth(double w) {
    maxWidth_ = std::max(minWidth_, w);
    if (width_ > maxWidth_) setWidth(maxWidth_);
}

std::string TableColumn::description() const { return "TableColumn " + identifier_; }

}   // namespace platform::ui
