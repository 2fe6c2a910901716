// The shell file rep asking the host itself, on a session of its site's pool
// opened with the rexec fixture: what is at a rep's path (a file, a folder,
// nothing), with names the shell must take as exactly one word.
#include "ShellTestSupport.h"

#include "tessaray/remote/shell/TYRexecFileRep.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace shelltest;
using FT = TYFileType;

// The scratch folder must exist before a test runs: paths are made by appending to its name, so
// with an empty one "/a b" would be created at the root of the file system.
class RexecFileRepSession : public ShellSiteFixture {
protected:
    std::string scratch;
    void SetUp() override {
        ShellSiteFixture::SetUp();
        scratch = scratchFolder();
        ASSERT_FALSE(scratch.empty());
    }
};

// The files are made with local calls because the server runs on this machine and its shells see
// the same disk. Each name breaks in its own way if it is not quoted as one word: the space splits
// it, the substitution runs a command, and the leading dash reads as an option.
TEST_F(RexecFileRepSession, ExistenceIsAskedOfTheHost) {
    std::filesystem::create_directory(scratch + "/a b");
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
        // Builds a rep without any listing and ties it to its folder in both directions. It is
        // declared a PlainFile even for "missing", so the 0 expected there can come only from the
        // host's answer, not from the type the rep was given.
        auto file = [&](const std::string& name) {
            auto rep = TYFileRep::newWithType<TYRexecFileRep>(FT::PlainFile, name, site);
            auto parent = folder(scratch);
            parent->addFileRep(rep);
            rep->parent(parent);
            return rep;
        };
        ASSERT_TRUE(folder(scratch + "/a b"));
        EXPECT_EQ(folder(scratch + "/a b")->validateExistence(), FT::Folder);
        EXPECT_EQ(file("$(touch pwned)")->validateExistence(), FT::PlainFile);
        EXPECT_EQ(file("-rf")->validateExistence(), FT::PlainFile);
        EXPECT_EQ(file("missing")->validateExistence(), 0);
        // A shell that ran the substitution would leave "pwned" in its current folder, so both the
        // scratch folder and the test's own working folder are looked at.
        EXPECT_FALSE(std::filesystem::exists(scratch + "/pwned"));
        EXPECT_FALSE(std::filesystem::exists("pwned"));
        // A name that is not there is an ordinary answer, so even "missing" must raise no alert.
        EXPECT_TRUE(app->alerts.empty());
    }
}

// The listing template's real reply in every shell, read into the folder:
// every name comes back as exactly the file's name.
TEST_F(RexecFileRepSession, TheListingTemplateFillsTheFolder) {
    // Unquoted, these names would be options, patterns, a home folder or, for "=ls" in zsh, the
    // path of a command. The escaped bytes are an accented letter in UTF-8.
    const std::vector<std::string> names = {"-rf", "=ls", "a b", "a'b", "$(x)", "caf\xc3\xa9", "run*", "~"};
    for (const auto& name : names) std::ofstream(scratch + "/" + name) << "12345";
    std::filesystem::create_directory(scratch + "/sub");
    // The link leads nowhere: only its text matters, which must come back unexpanded.
    std::filesystem::create_symlink("$(touch pwned)", scratch + "/link");
    // A newline in a name starts a line of its own, which is the rest of the
    // name; this name sorts last.
    std::ofstream(scratch + "/~~\nfake") << "x";
    for (const std::string& shell : TestShells()) {
        SCOPED_TRACE(shell);
        RexecTestServer::Options options;
        options.shell = shell;
        auto server = startServer(options);
        ASSERT_TRUE(server);
        auto site = shellSite(server->Port(), options);
        site->lsFlags("-la");
        site->ownerNameLength(0);
        std::string error;
        auto session = openSession(site, &error);
        ASSERT_TRUE(session) << error;
        platform::Value reply;
        // The listing command below is given no folder, so the session has to be moved there
        // first.
        ASSERT_EQ(CommandParser::runWithConnection(site, session, &reply, 0, "cdtodir", {bourneString(scratch)}),
                  kCommandOK);
        ASSERT_EQ(CommandParser::runWithConnection(
                      site, session, &reply, 0, "filelist",
                      {bourneString("ls"), TYPlainText("-la"), TYPlainText(""), bourneString("uuencode")}),
                  kCommandOK);
        auto dir = std::dynamic_pointer_cast<TYRexecFileRep>(site->directoryForPath(scratch));
        ASSERT_TRUE(dir);
        // The load is played by hand: a row is opened for it and then finished with the reply just
        // read. Finishing must take that row away again, hence the check for an empty panel.
        const std::string key = dir->startOperation(TYOpCode::ListFolder, nullptr, nullptr, 1, 0);
        dir->operationFinished(key, platform::box(reply), TYRetCode::Done);
        EXPECT_TRUE(panel->rows.empty());
        for (const auto& name : names) {
            auto child = dir->fileWithCSName(name);
            ASSERT_TRUE(child) << name;
            EXPECT_EQ(child->fSize(), 5) << name;
        }
        EXPECT_EQ(dir->fileWithCSName("sub")->fileType(), FT::Folder);
        EXPECT_EQ(dir->fileWithCSName("link")->linkTo(), "$(touch pwned)");
        ASSERT_TRUE(dir->fileWithCSName("~~\nfake"));
        EXPECT_EQ(dir->fileWithCSName("~~\nfake")->fSize(), 1);
        // The part before the newline must not turn up as an entry of its own.
        EXPECT_FALSE(dir->fileWithCSName("~~"));
        EXPECT_FALSE(std::filesystem::exists(scratch + "/pwned"));
        // The expectations above do not stop the loop, so rows left by a failure in one shell are
        // cleared to keep them from failing the next.
        session->closeFile();
        panel->rows.clear();
    }
}

TEST_F(RexecFileRepSession, NoSessionIsShown) {
    RexecTestServer::Options options;
    auto server = startServer(options);
    ASSERT_TRUE(server);
    // The server already runs with the default password, so this change reaches only the site made
    // below and its log-in is refused.
    options.password = "wrong";
    auto site = shellSite(server->Port(), options);
    auto rep = std::dynamic_pointer_cast<TYRexecFileRep>(site->directoryForPath(scratch));
    ASSERT_TRUE(rep);
    app->answers = {1};
    // The result is the same 0 as for a path with nothing there; only the alert tells the user
    // that the host was never asked.
    EXPECT_EQ(rep->validateExistence(), 0);
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(app->alerts[0].title, "Alert");
    EXPECT_FALSE(app->alerts[0].message.empty());
}

}   // namespace
