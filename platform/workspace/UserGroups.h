// The user running the program: login name and the groups it belongs to.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// The login name of the real user ("" when the user database has none).
std::string currentUserName();
// The ids of every supplementary group of the process (the whole list,
// however long); empty when it cannot be read.
std::vector<gid_t> currentGroupIDs();

} // namespace platform
