// Hostile file names reach every shell as exactly that file: the template
// "test" sees each one only once the file exists, in the session's folder.
#include "ShellTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace {

using namespace shelltest;

// The test uses one folder both as the shell's start folder and as the place where it creates the
// files.
class ShellNames : public ShellSiteFixture {
protected:
    std::string home;
    void SetUp() override {
        ShellSiteFixture::SetUp();
        home = scratchFolder();
        // A failed assertion in SetUp skips the test body. With an empty path the names below
        // would become files at the root, such as "/a b".
        ASSERT_FALSE(home.empty());
    }
};

TEST_F(ShellNames, EveryShellSeesExactlyTheNamedFile) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    // Each name trips a different shell rule: "-rf" looks like an option, "~" and "*" expand,
    // "$(x)" and "`x`" run a command, and "\xE9t\xE9" is not valid UTF-8.
    const std::string names[] = {
        "-rf", "=ls", "~", "a b", "a'b", "$(x)", "a\nb", "\xE9t\xE9", "caf\xC3\xA9", "#c", "*", "`x`", "a\\b",
    };
    for (const std::string& shell : TestShells()) {
        SCOPED_TRACE(shell);
        RexecTestServer::Options options;
        options.shell = shell;
        options.home = home;   // the shell starts in the scratch folder
        auto server = startServer(options);
        ASSERT_TRUE(server);
        auto site = shellSite(server->Port(), options);
        std::string error;
        auto session = openSession(site, &error);
        ASSERT_TRUE(session) << error;
        for (const std::string& name : names) {
            const auto test = [&] {
                platform::Value reply;
                CommandParser::runWithConnection(site, session, &reply, 0, "test",
                                                 {bourneString(name), bourneString(name)});
                return reply.isString() ? reply.asString() : "(no text)";
            };
            // Asking before creation shows that the answer follows the file; a reply of "0" for
            // everything fails here.
            EXPECT_EQ(test(), "1\n") << "before it exists: " << name;
            const std::string path = home + "/" + name;
            // O_EXCL makes creation fail if the name already exists, so a leftover cannot pass for
            // the new file.
            const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0600);
            ASSERT_GE(fd, 0) << name;
            ::close(fd);
            EXPECT_EQ(test(), "0\n") << "once it exists: " << name;
            ::unlink(path.c_str());
        }
    }
}

}   // namespace
