// Codes of the viewer windows: the kinds of view and the sort keys.
#pragma once

namespace tessaray {

// The kind of view a viewer window shows. Menu and toolbar items that choose
// one carry it as tag, or the value + 107 (108, 109, 110).
enum TYViewerStyle : int {
    TYViewerStyleColumns = 1,
    TYViewerStyleList = 2,
    TYViewerStyleIcons = 3,
};
constexpr int kViewerStyleTagOffset = 107;

// The key a viewer sorts its folders by (the type is the helper unit's
// TYSortKey, an int).
enum : int {
    TYSortByName = 1,
    TYSortByModificationDate = 2,
    TYSortBySize = 3,
    TYSortByOwner = 4,
    TYSortByGroup = 5,
};

// The modes of TYFSView::wantsCleanLoad.
enum TYCleanLoadMode : int {
    TYLoadNormal = 0,
    TYLoadClean = 1,
    TYLoadScrolledByHand = 2,
};

}   // namespace tessaray
