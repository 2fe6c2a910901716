// The desktop's Trash (the freedesktop layout): an item on the file system
// of the user's data folder goes to the home Trash ($XDG_DATA_HOME/Trash),
// an item on another volume to that volume's ".Trash-<uid>" folder at its
// mount point (made, mode 0700, when missing; refused when it is a link or
// not the user's). Each trashed item is renamed into the Trash's "files"
// folder beside an "info/<name>.trashinfo" file, made with O_EXCL before the
// rename, holding its original path and the deletion date. Nothing is copied:
// an item that cannot be renamed there stays where it is, and its info file
// is removed again. Any thread may call these.
#pragma once

#include "platform/workspace/Volumes.h"

#include <string>

namespace platform {

// The home Trash folder.
std::string homeTrashDirectory();

// Moves the item (a link as the link itself) to its Trash. False, with a
// reason in *error, when it cannot; the item is then untouched. On success
// *trashedPath (when given) is where the item now is.
bool moveItemToTrash(const std::string& path, std::string* error = nullptr, std::string* trashedPath = nullptr,
                     const std::string& mountInfoPath = kSystemMountInfoPath);

}   // namespace platform
