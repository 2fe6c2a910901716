// The user running the program: login name and the groups it belongs to.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// The login name of the real user ("" when the user database has none).
std::string currentUserName();
// The ids of every group of the process: the supplementary list, however
// long, with the effective group first when the list lacks it; empty when
// it cannot be read.
std::vector<gid_t> currentGroupIDs();

// The primary group of the user of that login name; none when the user
// database has no such user.
std::optional<gid_t> primaryGroupOfUser(const std::string& login);
// Whether the process runs with the super-user's effective id.
bool runsAsSuperUser();
// This computer's host name ("" when it cannot be read).
std::string hostName();

}   // namespace platform
