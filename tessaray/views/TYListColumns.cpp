/*
 * Keeps the list view's columns as one constant table, together with the functions that turn a rep
 * into what a cell shows. An entry carries the function for its own column, so the list view gets
 * a cell's value by calling through the entry, with no switch over the columns. The lookups search
 * the table from the front and hand out references or pointers into it, which stay good for as
 * long as the program runs. The order of the entries matters, because the last one is also the
 * fallback of a lookup.
 */
#include "tessaray/views/TYListColumns.h"

#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYFileRep.h"
#include "platform/core/CalendarDate.h"
#include "platform/core/ShownText.h"

#include <algorithm>
#include <array>

namespace tessaray {

namespace {

using Column = TYListColumn;
namespace ui = platform::ui;

// For the icon column: it has no value to show, as its picture is put on the cell just before
// drawing.
ui::ObjectValue noValue(TYFileRep&, const std::string&) { return {}; }
ui::ObjectValue nameOf(TYFileRep& rep, const std::string&) { return platform::shownText(rep.filename()); }
// The date may be missing; the cell then gets an empty text instead of a formatted date.
ui::ObjectValue lastChangedOf(TYFileRep& rep, const std::string& format) {
    const auto date = rep.modifyDate();
    return date ? date->format(format) : std::string();
}
ui::ObjectValue sizeOf(TYFileRep& rep, const std::string&) { return rep.sizeString(); }
ui::ObjectValue ownerOf(TYFileRep& rep, const std::string&) { return rep.fileOwner(); }
ui::ObjectValue groupOf(TYFileRep& rep, const std::string&) { return rep.fileGroup(); }
ui::ObjectValue permissionsOf(TYFileRep& rep, const std::string&) { return permissionString(rep.permissions()); }
ui::ObjectValue emptyText(TYFileRep&, const std::string&) { return std::string(); }

// A field left out keeps the default of TYListColumnInfo: Permissions names no sort key, so it has
// 0 and a click on its header does not sort. Filler has to stay last, since listColumnInfo falls
// back on the last entry.
constexpr std::array kColumns{
    TYListColumnInfo{.column = Column::Icon, .identifier = "10", .width = 45, .minWidth = 20, .value = noValue},
    TYListColumnInfo{.column = Column::Name,
                     .identifier = "1",
                     .title = "Name",
                     .width = 200,
                     .minWidth = 40,
                     .editable = true,
                     .viewerFont = true,
                     .sortKey = TYSortByName,
                     .value = nameOf},
    TYListColumnInfo{.column = Column::LastChanged,
                     .identifier = "2",
                     .title = "Last Changed",
                     .width = 130,
                     .minWidth = 40,
                     .viewerFont = true,
                     .sortKey = TYSortByModificationDate,
                     .value = lastChangedOf},
    TYListColumnInfo{.column = Column::Size,
                     .identifier = "3",
                     .title = "Size",
                     .width = 70,
                     .minWidth = 30,
                     .viewerFont = true,
                     .sortKey = TYSortBySize,
                     .value = sizeOf},
    TYListColumnInfo{.column = Column::Owner,
                     .identifier = "4",
                     .title = "Owner",
                     .width = 70,
                     .minWidth = 30,
                     .editable = true,
                     .viewerFont = true,
                     .sortKey = TYSortByOwner,
                     .value = ownerOf},
    TYListColumnInfo{.column = Column::Group,
                     .identifier = "5",
                     .title = "Group",
                     .width = 70,
                     .minWidth = 30,
                     .editable = true,
                     .viewerFont = true,
                     .sortKey = TYSortByGroup,
                     .value = groupOf},
    TYListColumnInfo{.column = Column::Permissions,
                     .identifier = "6",
                     .title = "Permissions",
                     .width = 90,
                     .minWidth = 40,
                     .editable = true,
                     .viewerFont = true,
                     .value = permissionsOf},
    TYListColumnInfo{.column = Column::Filler, .identifier = "11", .width = 20, .minWidth = 10, .value = emptyText},
};

}   // namespace

std::span<const TYListColumnInfo> listColumns() { return kColumns; }

const TYListColumnInfo& listColumnInfo(TYListColumn column) {
    const auto* it = std::find_if(kColumns.begin(), kColumns.end(),
                                  [column](const TYListColumnInfo& info) { return info.column == column; });
    // A column without an entry gets the Filler entry, so the reference is valid for any argument.
    return it != kColumns.end() ? *it : kColumns.back();
}

const TYListColumnInfo* listColumnWithIdentifier(std::string_view identifier) {
    // The comparison is by text, not by number: "3" finds Size, while "03" finds nothing.
    const auto* it = std::find_if(kColumns.begin(), kColumns.end(),
                                  [identifier](const TYListColumnInfo& info) { return identifier == info.identifier; });
    return it != kColumns.end() ? it : nullptr;
}

const TYListColumnInfo* listColumnForSortKey(TYSortKey key) {
    // Icon, Permissions and Filler all hold the key 0. Without this test a search for 0 would
    // return Icon, the first of them, as if it could be sorted by.
    if (key == 0) return nullptr;
    const auto* it = std::find_if(kColumns.begin(), kColumns.end(),
                                  [key](const TYListColumnInfo& info) { return info.sortKey == key; });
    return it != kColumns.end() ? it : nullptr;
}

}   // namespace tessaray
