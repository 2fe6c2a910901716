// The shell file rep asking the host itself, on a session of its site's pool
// opened with the rexec fixture: what is at a rep's path (a file, a folder,
// nothing), with names the shell must take as exactly one word.
#include "ShellTestSupport.h"

#include "remote/shell/TYRexecFileRep.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace shelltest;
using FT = TYFileType;

// Runs validateExistence against real files in a scratch folder made anew for each test. The first
// test creates a folder and files with awkward names, then repeats the same questions in every
// installed test shell, each with its own server and site. The second logs in with a wrong
// password and checks the result and the alert.
class RexecFileRepSession : public ShellSiteFixture {
protected:
    std::string scratch;
    void SetUp() override {
        ShellSiteFixture::SetUp();
        char tmpl[] = "/tmp/ty-exist-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        scratch = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        // With the error code, a failed removal does not throw, so the base TearDown still runs.
        std::filesystem::remove_all(scratch, ec);
        ShellSiteFixture::TearDown();
    }
};

TEST_F(RexecFileRepSession, ExistenceIsAskedOfTheHost) {
    std::filesystem::create_directory(scratch + "/a b");
    // Created without a shell, so the file name really holds these characters.
    std::ofstream(scratch + "/$(touch pwned)") << "x";
    std::ofstream(scratch + "/-rf") << "x";
    for (const std::string& shell : TestShells()) {
        SCOPED_TRACE(shell);
        RexecTestServer::Options options;
        options.shell = shell;
        auto server = startServer(options);
        ASSERT_TRUE(server);
        auto site = shellSite(server->Port(), options);
        site->remoteShell(shell);
        auto folder = [&](const std::string& path) {
            return std::dynamic_pointer_cast<TYRexecFileRep>(site->directoryForPath(path));
        };
        auto file = [&](const std::string& name) {
            auto rep = TYFileRep::newWithType<TYRexecFileRep>(FT::PlainFile, name, site);
            auto parent = folder(scratch);
            // The rep has only a bare name; its parent supplies the folder.
            parent->addFileRep(rep);
            rep->parent(parent);
            return rep;
        };
        ASSERT_TRUE(folder(scratch + "/a b"));
        EXPECT_EQ(folder(scratch + "/a b")->validateExistence(), FT::Folder);
        EXPECT_EQ(file("$(touch pwned)")->validateExistence(), FT::PlainFile);
        EXPECT_EQ(file("-rf")->validateExistence(), FT::PlainFile);
        // The rep was made as a PlainFile, so 0 shows the answer does not come from its own type.
        EXPECT_EQ(file("missing")->validateExistence(), 0);
        EXPECT_FALSE(std::filesystem::exists(scratch + "/pwned"));
        // The touch has a relative path, so an expanded name would leave its file in the shell's
        // working directory.
        EXPECT_FALSE(std::filesystem::exists("pwned"));
        EXPECT_TRUE(app->alerts.empty());
    }
}

TEST_F(RexecFileRepSession, NoSessionIsShown) {
    RexecTestServer::Options options;
    auto server = startServer(options);
    ASSERT_TRUE(server);
    // Changed after the server started with the default password, so only the site uses the wrong
    // one.
    options.password = "wrong";
    auto site = shellSite(server->Port(), options);
    auto rep = std::dynamic_pointer_cast<TYRexecFileRep>(site->directoryForPath(scratch));
    ASSERT_TRUE(rep);
    app->answers = {1};
    // A missing file also gives 0; only the alert tells the two apart.
    EXPECT_EQ(rep->validateExistence(), 0);
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(app->alerts[0].title, "Alert");
    EXPECT_FALSE(app->alerts[0].message.empty());
}

} // namespace
