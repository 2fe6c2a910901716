// The user's name and the whole group list of the process, however long.
#include "platform/workspace/UserGroups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(UserGroups, NameGroupsAndHost) {
    EXPECT_FALSE(platform::currentUserName().empty());
    const auto ids = platform::currentGroupIDs();
    ASSERT_FALSE(ids.empty());
    EXPECT_NE(std::find(ids.begin(), ids.end(), getegid()), ids.end());
    EXPECT_TRUE(platform::primaryGroupOfUser(platform::currentUserName()));
    EXPECT_FALSE(platform::primaryGroupOfUser("no-such-user-here-x"));
    EXPECT_FALSE(platform::hostName().empty());
    EXPECT_EQ(platform::runsAsSuperUser(), geteuid() == 0);
}

// A user in more groups than a fixed list of 30 holds still gets them all.
TEST(UserGroups, MoreThanThirtyGroupsAreAllRead) {
    if (geteuid() != 0) GTEST_SKIP() << "setting the group list needs the super-user";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::vector<gid_t> many;
        for (gid_t g = 50000; g < 50045; ++g) many.push_back(g);
        if (setgroups(many.size(), many.data()) != 0) _exit(2);
        const auto ids = platform::currentGroupIDs();
        for (gid_t g : many)
            if (std::find(ids.begin(), ids.end(), g) == ids.end()) _exit(1);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a group missing, 2: setgroups failed";
}

}   // namespace
