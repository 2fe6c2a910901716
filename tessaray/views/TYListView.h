// The list view of a viewer window: one folder of a site as a multi-column
// outline (one row per file, folders open in place, one column per file
// attribute, sorted by the viewer's sort key). It is the data source,
// delegate and action target of its TYOutlineView.
//
// Its columns, their identifiers and the sort key of each are the table of
// TYListColumns.h.
//
// The operations are spread over TYListView.cpp (data, columns, loading,
// refresh, sorting), TYListViewSelection.cpp (selection and navigation),
// TYListViewEdit.cpp (editing in place) and TYListViewDrag.cpp (drag and
// drop).
#pragma once

#include "tessaray/views/TYFSView.h"
#include "tessaray/views/TYOutlineView.h"
#include "tessaray/foundation/TYSortKey.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Timer;
}

namespace tessaray {

class TYListView : public TYFSView,
                   public TYOutlineDelegate,
                   public platform::ui::OutlineViewDataSource,
                   public platform::ui::OutlineViewDelegate {
public:
    TYListView();
    explicit TYListView(const platform::ui::Rect& frame);
    ~TYListView() override;

    // --- set-up, data and loading -----------------------------------------------------
    void setup();
    platform::Ref<TYOutlineView> tableView() const { return tableView_; }
    void tableView(const platform::Ref<TYOutlineView>& view);
    std::vector<RepRef> loadPath(const std::vector<RepRef>& reps) override;
    RepRef loadRep(const RepRef& rep) override;
    void updateDisplays() override;
    void resetDisplays() override;
    int columns() override { return 0; }
    void hasTerminated(int flag) override;
    using TYFSView::hasTerminated;
    void unload() override;
    void unloadFiles();
    void displayNow();
    void sizeToFit() override;
    void makeColumnCurrent(int) override {}
    void makeColumnFor(int) override {}
    void readjustWidthFor(int) override {}
    int numberOfItems() override;
    bool isFlipped() const override { return true; }
    void collapseAll();

    // --- columns and sorting ------------------------------------------------------------
    void headerClicked(int columnIndex);
    int columnIDAtIndex(int index) const;
    // Highlights the column (by its number or identifier) with the arrow of
    // the sort direction; the other columns lose theirs. 1 when found.
    int selectTableColumnwithID(int identifier);
    int selectTableColumn(std::string_view identifier);
    // The same for the column that stands for the sort key.
    int selectSortColumn(TYSortKey key);

    // --- flags the outline view uses ------------------------------------------------------
    int needLocalDirectoryUpdate() const { return needLocalDirectoryUpdate_; }
    void needLocalDirectoryUpdate(int flag) override { needLocalDirectoryUpdate_ = flag; }
    int isExpanding() const override { return isExpanding_; }
    void isExpanding(int flag) override { isExpanding_ = flag; }
    std::optional<std::string> stringValueForKey(const std::string& key) override;

    // --- outline data source and delegate -------------------------------------------------
    platform::Ref<platform::Object> child(platform::ui::OutlineView& outline, int index,
                                          const platform::Ref<platform::Object>& item) override;
    bool isItemExpandable(platform::ui::OutlineView& outline, const platform::Ref<platform::Object>& item) override;
    int numberOfChildrenOfItem(platform::ui::OutlineView& outline,
                               const platform::Ref<platform::Object>& item) override;
    platform::ui::ObjectValue objectValueForTableColumn(platform::ui::OutlineView& outline,
                                                        platform::ui::TableColumn& column,
                                                        const platform::Ref<platform::Object>& item) override;
    void willDisplayCell(platform::ui::OutlineView& outline, platform::ui::Cell& cell,
                         platform::ui::TableColumn& column, const platform::Ref<platform::Object>& item) override;
    void itemDidExpand(platform::ui::OutlineView& outline, const platform::Ref<platform::Object>& item) override;
    void itemDidCollapse(platform::ui::OutlineView& outline, const platform::Ref<platform::Object>& item) override;

    // --- editing (TYListViewEdit.cpp) --------------------------------------------------------
    bool shouldEditTableColumn(platform::ui::OutlineView& outline, platform::ui::TableColumn& column,
                               const platform::Ref<platform::Object>& item) override;
    void setObjectValue(platform::ui::OutlineView& outline, const platform::ui::ObjectValue& value,
                        platform::ui::TableColumn& column, const platform::Ref<platform::Object>& item) override;
    void startEditRepName(const RepRef& rep) override;

    // --- drag and drop (TYListViewDrag.cpp) ----------------------------------------------------
    bool writeItems(platform::ui::OutlineView& outline, const std::vector<platform::Ref<platform::Object>>& items,
                    platform::ui::Pasteboard& pasteboard) override;
    void draggedImage_endedAt_operation(const platform::Ref<platform::ui::Image>& image,
                                        platform::ui::Point screenPoint, int operation) override;
    int validateDrop(platform::ui::OutlineView& outline, platform::ui::DraggingInfo& info,
                     const platform::Ref<platform::Object>& item, int childIndex) override;
    bool acceptDrop(platform::ui::OutlineView& outline, platform::ui::DraggingInfo& info,
                    const platform::Ref<platform::Object>& item, int childIndex) override;
    void _reallyDroppedItem();

    // --- state seen by tests ---------------------------------------------------------------
    int hasError() const { return hasError_; }
    int justEdited() const { return justEdited_; }
    int isLoadDir() const { return isLoadDir_; }
    // The cached children of a folder key (none: nothing cached).
    const TYFileRep::RepArray* cachedFiles(const std::string& key) const;
    // The folder key of a folder at or below the shown folder ("" for none).
    std::string folderKey(const RepRef& folder) const;
    static platform::Ref<platform::ui::Image> upArrow();
    static platform::Ref<platform::ui::Image> downArrow();

    // --- selection and navigation (TYListViewSelection.cpp) -------------------------------------
    // The outline view's double action: nothing when no row was clicked.
    platform::Ref<platform::Object> cellDoubleClicked(const platform::Ref<platform::Object>& sender);
    // Opens what was double-clicked, or shows the folder.
    platform::Ref<platform::Object> cellDoubleClickedAction(const platform::Ref<platform::Object>& sender) override;
    // The click action (the sender, or a list of reps): the rep made current.
    RepRef cellClicked(const platform::Ref<platform::Object>& sender) override;
    // The same for the given reps instead of the selected ones.
    RepRef cellClicked(const std::vector<RepRef>& reps);
    std::vector<RepRef> displayedReps() override;
    bool hasVisibleSelection() override;
    bool hasLinkTarget() override;
    RepRef previousSelectionByName() override;
    RepRef nextSelectionByName() override;
    void selectRep(const RepRef& rep) override;
    void deselectAll() override;
    void arrowKeyUp(const platform::ui::Event&) override {}
    void arrowKeyDown(const platform::ui::Event& event) override;
    // Type-select over every shown row; the row found (-1 none) in `index`.
    RepRef repWithNameApprox(const std::string& text) override;
    RepRef repWithNameApprox(const std::string& text, int* index);
    std::vector<RepRef> selectedReps() override;
    void selectAll(const platform::Ref<platform::Object>& sender) override;
    void itemWillExpand(platform::ui::OutlineView& outline, const platform::Ref<platform::Object>& item) override;
    void itemWillCollapse(platform::ui::OutlineView& outline, const platform::Ref<platform::Object>& item) override;
    bool selectionShouldChange(platform::ui::OutlineView& outline) override;
    bool shouldSelectTableColumn(platform::ui::OutlineView& outline, platform::ui::TableColumn* column) override;
    bool shouldSelectItem(platform::ui::OutlineView& outline, const platform::Ref<platform::Object>& item) override;

protected:
    RepRef rep(const platform::Ref<platform::Object>& item) const { return std::dynamic_pointer_cast<TYFileRep>(item); }
    // Stores the folder's filtered children (not when empty) and its counter.
    void cacheFolder(const RepRef& folder, const std::string& key, int filter, const std::string& extension);
    void dropFolder(const std::string& key);

    platform::Ref<TYOutlineView> tableView_;
    // Not owned: the rep is held by its folder; compared only.
    platform::Weak<TYFileRep> justEditedItem_;
    std::string justEditedName_;
    bool hasJustEditedName_ = false;
    RepRef dragSource_;
    RepRef dragTarget_;
    std::map<std::string, TYFileRep::RepArray> fileCache_;
    std::map<std::string, std::uint32_t> versionCache_;
    std::map<std::string, std::string> cellCache_;
    int hasError_ = 0;
    int justEdited_ = 0;
    int isLoadDir_ = 0;
    int needLocalDirectoryUpdate_ = 0;
    int isExpanding_ = 0;
    std::string dateFormat_;
    platform::ui::Font normalFont_;
    platform::ui::Font italicFont_;
    platform::Ref<platform::Timer> dropTimer_;
    // What the pending drop carries out: the drag's operation and the
    // paths of a drag from another program.
    unsigned droppedOperation_ = 0;
    std::vector<std::string> droppedPaths_;
};

}   // namespace tessaray
