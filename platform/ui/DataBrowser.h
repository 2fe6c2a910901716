// A list of rows in columns, whose data the owner answers through
// callbacks: columns by four-character property, rows by pointer-sized item
// identifiers (added in one call), cell texts and icons, double clicks and
// selection changes, the order of two items, a context menu, in-place
// editing of one cell, and drags between the program's own lists. The
// toolkit's item view gives the keyboard, selection and editing users know.
//
// Drags between lists of the program go through a DataBrowserDrag: the
// source adds each dragged item (and may refuse it), the target accepts or
// refuses the drag over a row or outside the rows and receives it, and the
// source hears how it ended. The user starts one by dragging selected rows
// with the mouse (a list whose owner adds drag items); the row under the
// mouse is marked while the list under it accepts, the release drops,
// Escape or a release outside every list cancels.
//
// Where a pointer exists, such a drag runs through the program's drag
// layer (Drag.h), so other programs take part: the source's owner says
// what they see of it (file URLs, a name to save under), a drop of local
// files from another program reaches the target as a drag without a source
// list whose items the target's owner makes from the paths, and the folder
// another program names for saving the items is handed to the source.
// Without a pointer (the offscreen platform) the list follows the mouse
// itself, between its own lists only. Main thread only.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/CommandEvent.h"
#include "platform/ui/Event.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

class DataBrowser;
class Image;
class Menu;
class Pasteboard;

using DataBrowserItemID = std::uintptr_t;
using DataBrowserPropertyID = std::uint32_t;

// The items of one drag with their data by kind ("flavours").
class DataBrowserDrag {
public:
    struct Item {
        DataBrowserItemID id = 0;
        std::map<std::string, std::vector<std::uint8_t>> flavors;
    };
    // The list the drag started in; null for a drag of another program.
    DataBrowser* source() const { return source_; }
    const std::vector<Item>& items() const { return items_; }
    std::vector<Item>& items() { return items_; }
    // Adds data of a kind to the item being added (the last one).
    void addFlavor(const std::string& kind, std::vector<std::uint8_t> data = {});
    // A new item of a drag of another program (its id 0), to which
    // addFlavor adds.
    void addItem() { items_.push_back(Item{}); }
    // The folder a target of the program named as the place of the drop
    // ("" when none).
    const std::string& dropLocation() const { return dropLocation_; }
    void setDropLocation(std::string folder) { dropLocation_ = std::move(folder); }
    // The folder another program asked the dragged items to be saved in
    // (nothing when it asked for none).
    const std::optional<std::string>& savedToFolder() const { return savedToFolder_; }

private:
    friend class DataBrowser;
    DataBrowser* source_ = nullptr;   // lives longer than the drag
    std::vector<Item> items_;
    std::string dropLocation_;
    std::optional<std::string> savedToFolder_;
};

class DataBrowser : public View {
public:
    enum class SelectionOption { Assign, Add, Toggle, Remove };
    enum class SortOrder { Increasing, Decreasing };
    enum class ItemState { All, Selected };

    struct Callbacks {
        std::function<std::string(DataBrowserItemID, DataBrowserPropertyID)> text;
        std::function<Ref<Image>(DataBrowserItemID, DataBrowserPropertyID)> icon;
        std::function<void(DataBrowserItemID, unsigned modifiers)> doubleClicked;
        std::function<void()> selectionChanged;
        // Whether the first item comes before the second in increasing order.
        std::function<bool(DataBrowserItemID, DataBrowserItemID, DataBrowserPropertyID)> compare;
        std::function<Ref<Menu>()> contextMenu;
        std::function<void(Menu&, int itemIndex)> menuSelected;
        // Drags: the source adds an item (false: not dragged), the target
        // accepts (item 0: outside the rows) and receives, the source hears
        // the end (true: dropped, false: cancelled).
        std::function<bool(DataBrowserDrag&, DataBrowserItemID)> addDragItem;
        std::function<bool(const DataBrowserDrag&, DataBrowserItemID)> acceptDrag;
        std::function<bool(const DataBrowserDrag&, DataBrowserItemID)> receiveDrag;
        std::function<void(DataBrowserDrag&, bool dropped)> dragEnded;
        // What other programs see of a drag out of this list: the source's
        // owner adds types to the drag's pasteboard (file URLs of local
        // files, a name to save under). Unset: they see nothing they take.
        std::function<void(const DataBrowserDrag&, Pasteboard&)> writeDrag;
        // A drag of another program carrying local files: the target's
        // owner adds an item for a path (false: the path is not taken).
        std::function<bool(DataBrowserDrag&, const std::string& path)> addFileItem;
        // A key pressed in the list (the list still handles it).
        std::function<void(const Event&)> keyDown;
        // A wheel step over the list (steps, positive away from the user);
        // true when the owner scrolled, and the list does not.
        std::function<bool(double delta)> wheel;
        // The user clicked a column's title, which changed the sort column
        // or its order (read them with sortProperty and sortOrder).
        std::function<void()> sortChanged;
        // In-place editing of a cell ended with the text; false refuses it.
        std::function<bool(DataBrowserItemID, DataBrowserPropertyID, const std::string&)> editEnded;
    };

    DataBrowser();
    explicit DataBrowser(const Rect& frame);
    ~DataBrowser() override;

    void setCallbacks(Callbacks callbacks);
    const Callbacks& callbacks() const { return callbacks_; }

    // Sees every key pressed in the list first (typed characters, and the
    // function and editing keys as their key codes); false keeps the key
    // out. Keys the list has no use of its own for (function keys, Delete,
    // Backspace, Escape, keys with Alt) then go on to the window (its
    // menus' key equivalents) instead of the list's type-to-select.
    using KeyFilter = std::function<bool(const Event&)>;
    void setKeyFilter(KeyFilter filter) { keyFilter_ = std::move(filter); }
    const KeyFilter& keyFilter() const { return keyFilter_; }

    // --- columns ------------------------------------------------------
    void addColumn(DataBrowserPropertyID property, const std::string& title, double width);
    // The font of the rows (the toolkit's list font until one is set).
    void setFont(const Font& font);
    Font font() const { return font_; }
    const std::vector<DataBrowserPropertyID>& columns() const { return columns_; }
    // A width of 0 hides the column (its width then reads 0).
    double columnWidth(DataBrowserPropertyID property) const;
    void setColumnWidth(DataBrowserPropertyID property, double width);

    // --- items --------------------------------------------------------
    void addItems(const std::vector<DataBrowserItemID>& items);
    // Removes the items (all when empty).
    void removeItems(const std::vector<DataBrowserItemID>& items = {});
    int itemCount() const { return int(rows_.size()); }
    // The items in display order (all or the selected ones).
    std::vector<DataBrowserItemID> items(ItemState state = ItemState::All) const;
    // Redraws the rows with fresh data, sorting them first.
    void updateItems();

    // --- sorting ------------------------------------------------------
    // The rows are in the order of the sort column (its title carries an
    // arrow for the order); a click on a column's title sorts by it, a
    // second click reverses the order. Lists without a comparator keep the
    // order of their items and show no arrow.
    DataBrowserPropertyID sortProperty() const { return sortProperty_; }
    void setSortProperty(DataBrowserPropertyID property);
    SortOrder sortOrder() const { return sortOrder_; }
    void setSortOrder(SortOrder order);
    void sort();

    // --- scrolling ----------------------------------------------------
    void scrollPosition(std::int32_t* top, std::int32_t* left) const;
    void setScrollPosition(std::int32_t top, std::int32_t left);
    void revealItem(DataBrowserItemID item);

    // --- selection ----------------------------------------------------
    void setSelectedItems(const std::vector<DataBrowserItemID>& items, SelectionOption option);
    bool isItemSelected(DataBrowserItemID item) const;

    // --- editing ------------------------------------------------------
    void setEditable(DataBrowserPropertyID property, bool editable);
    // Starts editing the item's cell of the property.
    bool openEditSession(DataBrowserItemID item, DataBrowserPropertyID property);
    bool isEditing() const;

    // --- what users do (also for tests) --------------------------------
    void doubleClickItem(DataBrowserItemID item, unsigned modifiers = 0);
    // A click on the title of the property's column.
    void clickColumnTitle(DataBrowserPropertyID property);
    // Shows the context menu (the choice is made by the user, or by
    // Menu::setScriptedChoice in tests) and reports the chosen item.
    void openContextMenu(Point at);
    void pressKey(const Event& key);
    void turnWheel(double delta);
    // The largest vertical scroll position.
    std::int32_t maxScrollTop() const;
    // Drags the items of this list onto the target list (over the target
    // item, 0 outside its rows); `drop` false cancels it. True when the
    // target received it.
    bool dragItemsTo(const std::vector<DataBrowserItemID>& items, DataBrowser* target, DataBrowserItemID over,
                     bool drop = true);
    // Runs a drag of the items through the program's drag layer, as the
    // mouse does where a pointer exists (modal; a DragScript plays it in
    // tests): lists of the program and other programs may take it. The
    // source hears the end as with dragItemsTo. Answers the operation it
    // ended with (0: not dropped).
    int dragItemsOut(const std::vector<DataBrowserItemID>& items, const Event& mouseDown);
    // A drag started with the mouse is under way.
    bool isDragging() const;
    // The row marked as the place of a drop (0 none).
    DataBrowserItemID dropTargetItem() const;

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool flag);

    // The colour the selected rows are drawn in: the strong selection
    // colour while the list is its window's first responder, the paler one
    // otherwise, so the user sees which list the keys and commands act on.
    Color selectionColor() const;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    struct Impl;

    // The drag layer's calls (destination and source).
    int draggingEntered(DraggingInfo& info) override;
    int draggingUpdated(DraggingInfo& info) override;
    void draggingExited(DraggingInfo& info) override;
    bool performDragOperation(DraggingInfo& info) override;
    void draggedImage_endedAt_operation(const Ref<Image>& image, Point screenPoint, int operation) override;

protected:
    void frameDidChange(const Rect& old) override;

private:
    void rebuild(const std::vector<DataBrowserItemID>& selected);
    // The drag of the items; null when the owner adds none of them.
    std::unique_ptr<DataBrowserDrag> makeDrag(const std::vector<DataBrowserItemID>& items);
    // Drops (or cancels) the drag and tells the source how it ended.
    bool finishDrag(DataBrowserDrag& drag, DataBrowser* target, DataBrowserItemID over, bool drop);
    // The mouse-started drag: begun by the list view, followed to the list
    // and row under the global point, ended by a release or Escape.
    friend class DataBrowserMouseDrag;
    void beginMouseDrag();
    void moveMouseDrag(double globalX, double globalY);
    void endMouseDrag(bool drop, double globalX, double globalY);
    void markDropTarget(DataBrowserItemID item);
    // The drag of the layer's drag over this list (a list's own or one made
    // from another program's files); null when it carries neither.
    DataBrowserDrag* layerDrag(DraggingInfo& info);
    // The row under a point of the window (0 outside the rows).
    DataBrowserItemID itemAtWindowPoint(Point p) const;
    void sortRows();
    bool isSorted() const;
    void showSortIndicator();
    double frameHeightFlip(double y) const;
    bool rowSelected(int row) const;

    std::unique_ptr<Impl> impl_;
    Callbacks callbacks_;
    KeyFilter keyFilter_;
    Font font_;
    std::vector<DataBrowserPropertyID> columns_;
    std::vector<DataBrowserItemID> rows_;
    DataBrowserPropertyID sortProperty_ = 0;
    SortOrder sortOrder_ = SortOrder::Increasing;
    bool enabled_ = true;
    bool firstResponder_ = false;
};

}   // namespace platform::ui
