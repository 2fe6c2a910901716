// The outline view of list mode. Its data source, delegate and action
// target is the window's list view; the window's delegate is the viewer's
// display manager. Beyond the platform's outline view: a slow second click
// on the text of the one selected row starts editing it (a double click
// opens the row instead), a click on one row of a multiple selection
// shrinks the selection to it after a pause, a press outside any text draws
// a rubber band that selects rows, and a Command-click toggles one row.
// Drags over the list are tied to the application's drag state.
#pragma once

#include "tessaray/model/TYFileRep.h"
#include "platform/ui/OutlineView.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaray {

class TYDisplayManager;
class TYFileSystemRep;

// The drag operation mask of the drag over a list, written at every drag
// update and read by the list's drop validation (main thread only).
extern unsigned _dragMask;

// What the outline view asks of its delegate beyond the viewer base
// (TYFSView); the list view implements it.
class TYOutlineDelegate {
public:
    virtual ~TYOutlineDelegate() = default;
    virtual int isExpanding() const = 0;
    virtual void isExpanding(int flag) = 0;
    virtual void needLocalDirectoryUpdate(int flag) = 0;
    // The text last drawn in the cell "row:identifier"; nothing when none.
    virtual std::optional<std::string> stringValueForKey(const std::string& key) = 0;
    // The reps of the selected rows in row order.
    virtual std::vector<platform::Ref<TYFileRep>> selectedReps() { return {}; }
    virtual platform::Ref<platform::Object> cellDoubleClickedAction(const platform::Ref<platform::Object>&) {
        return nullptr;
    }
};

class TYOutlineView : public platform::ui::OutlineView {
public:
    using RepRef = platform::Ref<TYFileRep>;
    TYOutlineView();
    explicit TYOutlineView(const platform::ui::Rect& frame);

    // A folder never opens under a hovering drag, nor while any drag of
    // the program or from outside is under way.
    void autoExpandItem(const platform::Ref<platform::Object>& item) override;
    void expandItem(const platform::Ref<platform::Object>& item, bool expandChildren = false) override;
    void selectAll(const platform::Ref<platform::Object>& sender = nullptr) override;
    // Outline column: 22 points per open level + 45.
    void _resizeOutlineColumn();
    void clearClickedRow() { clickedRow_ = -1; }
    int clickedRow() const override;
    // The delayed single click on a row of a multiple selection.
    void multipleSelectionHit(const platform::Ref<platform::Object>& sender);
    // The delayed click on the selected row's text: edits it when no other
    // press came in between.
    void slowClickHit(const platform::Ref<platform::Object>& sender);
    void deselectAll(const platform::Ref<platform::Object>& sender = nullptr) override;
    // Ignored while the list expands a folder during a click, or while a
    // delayed single click waits.
    void selectRow(int row, bool byExtendingSelection) override;
    platform::Ref<platform::ui::TableColumn> columnAtIndex(int index) const { return tableColumnAt(index); }
    // 2: the outline column; 1: the point lies on the cell's text; 0: not.
    int isTextAtLocation(platform::ui::Point p, int row, int column);
    void selectRowsInRect(const platform::ui::Rect& rect);
    // The rubber band; true when the mouse moved.
    int doDrag(const platform::ui::Event& mouseDown);
    platform::Ref<platform::ui::Menu> menuForEvent(const platform::ui::Event& event) override;
    void mouseDown(const platform::ui::Event& event) override;
    unsigned currentOp() const { return currentOp_; }
    unsigned isDragging() const { return isDragging_; }
    void reloadData() override;

    void draggedImage_endedAt_operation(const platform::Ref<platform::ui::Image>& image,
                                        platform::ui::Point screenPoint, int operation) override;
    bool performDragOperation(platform::ui::DraggingInfo& info) override;
    int draggingEntered(platform::ui::DraggingInfo& info) override;
    int draggingUpdated(platform::ui::DraggingInfo& info) override;
    int draggingSourceOperationMaskForLocal(bool local) override;

    // Tests see the state linking a press to its delayed click.
    int didDoubleClick() const { return didDoubleClick_; }
    int clickedSelection() const { return clickedSelection_; }

private:
    TYOutlineDelegate* owner() const;
    class TYFSView* listView() const;
    platform::Ref<TYDisplayManager> manager() const;
    RepRef repAtRow(int row) const;

    unsigned currentOp_ = 0;
    unsigned isDragging_ = 0;
    int clickedRow_ = -1;
    int didDoubleClick_ = 0;
    int clickedSelection_ = 0;
    // The rep the delayed single click is for (a reload renumbers rows).
    RepRef clickedRep_;
    // Presses seen, and the rep, column and press of a waiting slow click.
    unsigned presses_ = 0;
    unsigned slowClickPress_ = 0;
    int slowClickColumn_ = -1;
    RepRef slowClickRep_;
};

}   // namespace tessaray
