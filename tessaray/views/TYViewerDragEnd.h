// The end of a drag out of a viewer, the same for its icon matrix and its
// list: a drop on the Trash moves the dragged item there (a removable volume
// is ejected; a site that cannot, or a read-only disk, says so in an alert
// sheet), and a remote item dropped into a folder of another program is
// downloaded there. Then the drag is over: its token and paths are forgotten.
#pragma once

#include "platform/core/Object.h"

#include <functional>
#include <string>

namespace platform::ui {
class Window;
}

namespace tessaray {

class TYDisplayManager;
class TYFileSystemRep;

struct TYViewerDragEnd {
    // The viewer's own site (its host is named when the Trash is refused).
    platform::Ref<TYFileSystemRep> site;
    // The viewer's manager (it ejects a removable volume).
    platform::Ref<TYDisplayManager> manager;
    // The window the alert sheets show in.
    platform::Ref<platform::ui::Window> sheetWindow;
    // The folder of another program the drag token was dropped in; "" when
    // none. Null: asked of the platform.
    std::function<std::string(const platform::Ref<platform::Object>& token)> dropFolder;
};

// Ends the drag; `toTrash` when it was dropped on the Trash. False when the
// Trash was refused (the drag then ends there: nothing is downloaded).
bool TYViewerDragEnded(const TYViewerDragEnd& end, bool toTrash);

}   // namespace tessaray
