/*
 * Draws the headers of a table's columns and turns presses on them into resizes or header clicks.
 * Drawing and hit testing both take column places from headerRectOfColumn, so they agree.
 * mouseDown looks for a resizable right edge first and for a column second, and in both cases
 * takes events itself until the button is released. The table is held weakly, so it is locked and
 * checked before use.
 */
#include "platform/ui/TableHeaderView.h"

#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"

#include <cmath>

namespace platform::ui {

namespace {
constexpr double kResizeMargin = 3;   // a press this close to a column's right edge resizes it
}

TableHeaderView::TableHeaderView() : TableHeaderView(Rect(0, 0, 100, DefaultHeight)) {}

TableHeaderView::TableHeaderView(const Rect& frame) : View(frame) {}

void TableHeaderView::setTableView(const Ref<TableView>& table) {
    table_ = table;
    setNeedsDisplay();
}

Rect TableHeaderView::headerRectOfColumn(int column) const {
    auto table = tableView();
    if (!table || column < 0 || column >= table->numberOfColumns()) return Rect();
    // The header's bounds scroll sideways with the table's clip view.
    Rect c = table->rectOfColumn(column);
    // Only the horizontal place comes from the table; top and height are the header's own.
    return Rect(c.minX(), bounds().minY(), c.width(), bounds().height());
}

int TableHeaderView::columnAtPoint(Point p) const {
    auto table = tableView();
    if (!table) return -1;
    // The y is capped at the height less 1, so with a height of 17 a point at y 20 is tested at 16
    // and still finds its column.
    for (int i = 0; i < table->numberOfColumns(); ++i)
        if (headerRectOfColumn(i).contains(Point{p.x, std::min(p.y, bounds().height() - 1)})) return i;
    return -1;
}

void TableHeaderView::drawRect(GraphicsContext& ctx, const Rect& dirty) {
    ctx.fillRect(dirty, Color::controlColor());
    auto table = tableView();
    if (!table) return;
    auto highlighted = table->highlightedTableColumn();
    for (int i = 0; i < table->numberOfColumns(); ++i) {
        Rect r = headerRectOfColumn(i);
        if (!r.intersects(dirty)) continue;
        auto column = table->tableColumnAt(i);
        if (column == highlighted) ctx.fillRect(r, Color::controlShadowColor().blended(0.6, Color::controlColor()));
        Rect text = r;
        if (auto image = table->indicatorImage(column)) {
            Size s = image->size();
            // An image 8 high in a header 17 high starts 4 below the top, rounded down from 4.5 to
            // a whole offset.
            Rect ir(r.maxX() - s.width - 4, r.minY() + std::floor((r.height() - s.height) / 2), s.width, s.height);
            ctx.drawImage(*image, ir);
            // The image takes its width plus 4 at the right edge; the 6 here leaves a gap of 2
            // between it and the title.
            text.size.width = std::max(0.0, text.width() - s.width - 6);
        }
        column->headerCell()->drawWithFrame(ctx, text, *this);
        ctx.drawLine(Point{r.maxX() - 0.5, r.minY() + 2}, Point{r.maxX() - 0.5, r.maxY() - 2},
                     Color::controlShadowColor());
    }
    Rect b = bounds();
    ctx.drawLine(Point{b.minX(), b.maxY() - 0.5}, Point{b.maxX(), b.maxY() - 0.5}, Color::controlShadowColor());
}

void TableHeaderView::mouseDown(const Event& e) {
    auto table = tableView();
    if (!table) return;
    // The event loops below can run other code, so the header is held until the method returns.
    auto keep = self();
    Point p = convertPointFromView(e.locationInWindow(), nullptr);
    // A press on a column's right edge resizes the column (the one left of
    // the edge) while the button is held.
    for (int i = 0; i < table->numberOfColumns(); ++i) {
        Rect r = headerRectOfColumn(i);
        auto column = table->tableColumnAt(i);
        // For an edge at x 100, presses from 97 to 103 count, including those over the next
        // column. A column that can't be resized is passed over, and the press may still become a
        // click.
        if (std::abs(p.x - r.maxX()) > kResizeMargin || !column->isResizable()) continue;
        const double startWidth = column->width();
        const unsigned mask = eventMask(EventType::LeftMouseUp) | eventMask(EventType::LeftMouseDragged);
        bool resized = false;
        while (auto next = Application::shared().nextEvent(mask)) {
            Point q = convertPointFromView(next->locationInWindow(), nullptr);
            // Measured from the press and the starting width, not from the last event, so a width
            // held at a limit follows the pointer again once it returns. Width 80, pressed at 100
            // and dragged to 130, gives 110.
            column->setWidth(startWidth + (q.x - p.x));
            // Stays true once the width has changed, so a drag that ends back at the starting
            // width is still reported to the table.
            resized = resized || column->width() != startWidth;
            setNeedsDisplay();
            if (next->type() == EventType::LeftMouseUp) break;
        }
        if (resized) table->columnDidResize(column);
        return;
    }
    int column = columnAtPoint(p);
    if (column < 0) return;
    // Wait for the release: the click counts where the button goes up.
    const unsigned mask = eventMask(EventType::LeftMouseUp) | eventMask(EventType::LeftMouseDragged);
    while (auto next = Application::shared().nextEvent(mask))
        if (next->type() == EventType::LeftMouseUp) break;
    table->headerClicked(column, e);
    setNeedsDisplay();
}

}   // namespace platform::ui
