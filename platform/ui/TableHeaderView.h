// The header above a table's columns: draws each column's header cell,
// the highlighted column shaded and a column's indicator image at its
// right. A click on a column tells the table (headerClicked), which sends
// its action with clickedRow -1; a press on a column's right edge resizes
// the column by dragging.
#pragma once

#include "platform/ui/View.h"

namespace platform::ui {

class TableView;

class TableHeaderView : public View {
public:
    TableHeaderView();
    explicit TableHeaderView(const Rect& frame);

    // The table whose columns the header shows (not retained).
    Ref<TableView> tableView() const { return table_.lock(); }
    void setTableView(const Ref<TableView>& table);

    // Index of the column under the point (own coordinates); -1 when none.
    int columnAtPoint(Point p) const;
    Rect headerRectOfColumn(int column) const;

    static constexpr double DefaultHeight = 17;

    bool isFlipped() const override { return true; }
    void drawRect(GraphicsContext& context, const Rect& dirty) override;
    void mouseDown(const Event& e) override;

private:
    Weak<TableView> table_;
};

}   // namespace platform::ui
