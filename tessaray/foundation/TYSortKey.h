// The keys the file lists are sorted by: the viewers' sort setting, their
// sort menu and the list view's sortable columns.
#pragma once

namespace tessaray {

using TYSortKey = int;

enum : int {
    TYSortByName = 1,
    TYSortByModificationDate = 2,
    TYSortBySize = 3,
    TYSortByOwner = 4,
    TYSortByGroup = 5,
};

}   // namespace tessaray
