// Codes of the viewer windows: the kinds of view and the sort keys.
#pragma once

// The keys a viewer sorts its folders by (TYSortByName ...).
#include "tessaray/foundation/TYSortKey.h"

namespace tessaray {

// The kind of view a viewer window shows. Menu and toolbar items that choose
// one carry it as tag, or the value + 107 (108, 109, 110).
enum TYViewerStyle : int {
    TYViewerStyleColumns = 1,
    TYViewerStyleList = 2,
    TYViewerStyleIcons = 3,
};
constexpr int kViewerStyleTagOffset = 107;

// The modes of TYFSView::wantsCleanLoad.
enum TYCleanLoadMode : int {
    TYLoadNormal = 0,
    TYLoadClean = 1,
    TYLoadScrolledByHand = 2,
};

}   // namespace tessaray
