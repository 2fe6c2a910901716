// Table columns: one column of a table or outline view, found by its
// identifier, with a header cell (its title), a data cell that draws every
// row of the column, a width within limits, and an editable flag.
#pragma once

#include "platform/core/Object.h"
#include "platform/ui/Cell.h"

#include <optional>
#include <string>

namespace platform::ui {

class Image;
class TableView;

// The value of one cell as a data source gives it: nothing (nil), a text,
// or an image.
struct ObjectValue {
    ObjectValue() = default;
    ObjectValue(std::string s) : text(std::move(s)) {}
    ObjectValue(const char* s) : text(std::string(s)) {}
    ObjectValue(Ref<Image> i) : image(std::move(i)) {}
    bool isNil() const { return !text && !image; }
    // The text, or "" for an image or nil.
    std::string stringValue() const { return text ? *text : std::string(); }
    std::optional<std::string> text;
    Ref<Image> image;
};

class TableColumn : public Object {
public:
    explicit TableColumn(std::string identifier = std::string());

    const std::string& identifier() const { return identifier_; }
    void setIdentifier(const std::string& identifier) { identifier_ = identifier; }

    // The header cell shows the column's title.
    Ref<Cell> headerCell() const { return headerCell_; }
    void setHeaderCell(const Ref<Cell>& cell);
    std::string title() const;
    void setTitle(const std::string& title);

    // The cell that draws (and edits) every row of the column.
    Ref<Cell> dataCell() const { return dataCell_; }
    void setDataCell(const Ref<Cell>& cell);
    virtual Ref<Cell> dataCellForRow(int row) const;

    double width() const { return width_; }
    // Kept within the minimum and maximum width; the table re-tiles.
    void setWidth(double width);
    double minWidth() const { return minWidth_; }
    void setMinWidth(double w);
    double maxWidth() const { return maxWidth_; }
    void setMaxWidth(double w);
    bool isResizable() const { return resizable_; }
    void setResizable(bool flag) { resizable_ = flag; }
    bool isEditable() const { return editable_; }
    void setEditable(bool flag) { editable_ = flag; }

    // The table the column belongs to (null when none); the table owns its
    // columns and clears this when a column leaves it.
    TableView* tableView() const { return tableView_; }
    void setTableView(TableView* table) { tableView_ = table; }

    std::string description() const override;

private:
    std::string identifier_;
    Ref<Cell> headerCell_;
    Ref<Cell> dataCell_;
    double width_ = 100;
    double minWidth_ = 10;
    double maxWidth_ = 100000;
    bool resizable_ = true;
    bool editable_ = true;
    TableView* tableView_ = nullptr;   // the table outlives its columns' link to it
};

}   // namespace platform::ui
