// The columns of Tessaray's list view, by name, in one table: the identifier
// each column has in the viewer's interface file, its title and widths,
// what its cells show, whether it is edited in place, whether it takes the
// viewer's font and which sort key a click on its header chooses. The list
// view, the set-up of the interface's columns and the sort read this table;
// the interface file's columns are checked against it by the tests.
#pragma once

#include "tessaray/foundation/TYSortKey.h"
#include "platform/ui/TableColumn.h"

#include <span>
#include <string>
#include <string_view>

namespace tessaray {

class TYFileRep;

enum class TYListColumn {
    Icon,          // the entry's small icon; the outline's disclosure column
    Name,          // the entry's name, in italics for a link
    LastChanged,   // the modification date
    Size,
    Owner,
    Group,
    Permissions,   // the permission letters
    Filler,        // an empty column at the right end
};

struct TYListColumnInfo {
    TYListColumn column = TYListColumn::Filler;
    const char* identifier = "";   // the column's identifier in the interface file
    const char* title = "";
    double width = 0;
    double minWidth = 0;
    bool editable = false;     // its cells can be edited in place
    bool viewerFont = false;   // its cells take the viewer's font
    TYSortKey sortKey = 0;     // what a click on its header sorts by; 0: nothing
    // What a cell shows for an entry (the date in the given format).
    platform::ui::ObjectValue (*value)(TYFileRep& rep, const std::string& dateFormat) = nullptr;
};

// Every column, in the order of the interface file.
std::span<const TYListColumnInfo> listColumns();

const TYListColumnInfo& listColumnInfo(TYListColumn column);

// The column of an identifier; nullptr for one the table does not have.
const TYListColumnInfo* listColumnWithIdentifier(std::string_view identifier);

// The column whose header chooses the sort key; nullptr for none.
const TYListColumnInfo* listColumnForSortKey(TYSortKey key);

}   // namespace tessaray
