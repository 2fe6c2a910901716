/*
 * Answers questions about the user and host by asking the C library afresh on each call, with no
 * cached state. Failed lookups yield an empty value instead of an error.
 */
#include "platform/workspace/UserGroups.h"

#include <algorithm>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace platform {

std::string currentUserName() {
    const uid_t uid = getuid();
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // The call reports an unknown user by returning 0 with found left null, so both are tested.
    // The name points into buffer and is copied into the returned string before buffer is
    // destroyed.
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name) return "";
    return found->pw_name;
}

std::vector<gid_t> currentGroupIDs() {
    // The list can grow between the two calls: ask again until it fits.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int count = getgroups(0, nullptr);
        if (count < 0) return {};
        // The spare slot keeps the size above zero, because getgroups with size 0 only counts and
        // fills nothing.
        std::vector<gid_t> ids(static_cast<std::size_t>(count) + 1);
        const int got = getgroups(static_cast<int>(ids.size()), ids.data());
        if (got >= 0) {
            ids.resize(static_cast<std::size_t>(got));
            // The effective group is not always in the supplementary list.
            const gid_t effective = getegid();
            if (std::find(ids.begin(), ids.end(), effective) == ids.end()) ids.insert(ids.begin(), effective);
            return ids;
        }
    }
    return {};
}

std::optional<gid_t> primaryGroupOfUser(const std::string& login) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwnam_r(login.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    return found->pw_gid;
}

bool runsAsSuperUser() { return geteuid() == 0; }

std::string hostName() {
    char name[256] = {};
    // The last byte stays zero, so even a truncated name is terminated.
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

}   // namespace platform
