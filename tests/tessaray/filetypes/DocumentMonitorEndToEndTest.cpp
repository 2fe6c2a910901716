// Remote editing end to end: a text file of an FTP site on a real vsftpd is
// opened for editing as a viewer opens it, downloaded into the documents
// root, opened by the desktop workspace with the default application of
// its type (a desktop entry whose program is the recording stand-in editor
// of tests/fixtures/editor-record), and the editor's change is uploaded by
// the site's own save back. Operations run on worker threads; the main loop
// runs on a virtual clock.
#include "DocumentMonitorFixture.h"

#include "tessaray/operations/TYThreadArgument.h"
#include "platform/workspace/DesktopWorkspace.h"
#include "tessaray/remote/ftp/ConnectionTestSupport.h"
#include "support/OwnDesktop.h"

#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace monitortest {
namespace {

using brimfile::FtpTestServer;

class RemoteEditing : public ftpconntest::FtpConnectionFixture {
protected:
    MonitorSurroundings env;
    std::shared_ptr<platform::DesktopWorkspace> desktop;
    std::shared_ptr<platform::Workspace> previousWorkspace;
    std::map<std::string, std::optional<std::string>> savedVariables;
    bool previousThreads = true;
    std::string record, quit;

    void SetUp() override {
        services = std::make_shared<MonitorServices>();
        FtpConnectionFixture::SetUp();
        env.setUp(*app);
        previousThreads = TYThreadArgument::usesThreads();
        // A desktop of its own: the stand-in editor opens text files.
        const std::string data = env.dir + "/data", config = env.dir + "/config";
        std::filesystem::create_directories(data + "/applications");
        std::filesystem::create_directories(config);
        writeFile(data + "/applications/ty-edit-record.desktop",
                  "[Desktop Entry]\nType=Application\nName=Recording Editor\nExec=\"" TY_FIXTURES_DIR
                  "/editor-record/editor-record\" %f\nMimeType=text/plain;\n");
        writeFile(config + "/mimeapps.list", "[Default Applications]\ntext/plain=ty-edit-record.desktop\n");
        record = env.dir + "/editor-arguments";
        quit = env.dir + "/editor-quit";
        ASSERT_EQ(::mkfifo(quit.c_str(), 0600), 0);
        setVariable("XDG_DATA_HOME", data);
        setVariable("XDG_CONFIG_HOME", config);
        setVariable("XDG_DATA_DIRS", env.dir + "/sysdata:" + testsupport::OwnSystemData());
        setVariable("XDG_CONFIG_DIRS", env.dir + "/sysconfig");
        setVariable("XDG_CURRENT_DESKTOP", "");
        setVariable("TY_EDITOR_RECORD", record);
        setVariable("TY_EDITOR_QUIT", quit);
        desktop = std::make_shared<platform::DesktopWorkspace>();
        previousWorkspace = tyGlobals().workspace;
        tyGlobals().workspace = desktop;
    }
    void TearDown() override {
        env.tearDown(*app);
        TYThreadArgument::usesThreads(previousThreads);
        tyGlobals().workspace = previousWorkspace;
        for (const auto& [name, value] : savedVariables) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        FtpConnectionFixture::TearDown();
    }
    void setVariable(const std::string& name, const std::string& value) {
        if (!savedVariables.count(name)) {
            const char* old = std::getenv(name.c_str());
            savedVariables[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // The text file of the server, listed by its FTP site and opened for
    // editing as a viewer opens it (the file model hands it to the
    // monitor); the editor has started.
    Ref<TYFileRep> openForEditing(FtpTestServer& server, const std::string& text) {
        writeFile(server.Root() + "/notes.txt", text);
        auto site = openSite(server);
        auto home = site->homeDirectoryRep();
        if (!home) return nullptr;
        TYThreadArgument::usesThreads(false);
        home->repStatus(TYRepStatus::NotLoaded);
        home->validateRep();
        auto notes = home->fileWithCSName("notes.txt");
        TYThreadArgument::usesThreads(true);
        if (!notes) return nullptr;
        app->displayID = "viewer-1";
        EXPECT_EQ(notes->openDocumentInApp(""), 1);
        EXPECT_TRUE(runUntil([&] { return std::filesystem::exists(record); }, "the editor to start"));
        return notes;
    }
    // Tells the editor to quit (after the hand-over time, so that its end
    // closes its documents) and runs the main loop without moving its clock
    // until its end has been handled.
    ::testing::AssertionResult quitEditor() {
        clock->advance(platform::kHandOverTime);
        const int fd = ::open(quit.c_str(), O_WRONLY);
        if (fd < 0) return ::testing::AssertionFailure() << "cannot open " << quit;
        const bool written = ::write(fd, "quit\n", 5) == 5;
        ::close(fd);
        if (!written) return ::testing::AssertionFailure() << "cannot write " << quit;
        return testsupport::waitFor(
            [&] {
                clock->advance(0);
                return desktop->runningPrograms() == 0;
            },
            "the editor's end");
    }
    // Runs the main loop (moving its clock in small steps) until the
    // condition holds.
    ::testing::AssertionResult runUntil(const std::function<bool()>& done, const std::string& what) {
        return testsupport::waitFor(
            [&] {
                clock->advance(0.05);
                return done();
            },
            what);
    }
};

TEST_F(RemoteEditing, TheEditorsChangeReachesTheServerByteForByte) {
    REQUIRE_VSFTPD();
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    const std::string original = "caf\xc3\xa9 au lait\n\tindented line\nlast line without the editor\n";
    writeFile(server->Root() + "/notes.txt", original);

    auto site = ftpSite(*server);
    site->isPassive(1);
    std::string error;
    ASSERT_EQ(site->loadHomeDirectory(&error), TYRetCode::Done) << error;
    auto home = site->homeDirectoryRep();
    ASSERT_TRUE(home);
    TYThreadArgument::usesThreads(false);
    home->repStatus(TYRepStatus::NotLoaded);
    home->validateRep();
    auto notes = home->fileWithCSName("notes.txt");
    ASSERT_TRUE(notes);
    TYThreadArgument::usesThreads(true);

    // Opened as a viewer opens it: the file model hands it to the monitor.
    app->displayID = "viewer-1";
    EXPECT_EQ(notes->openDocumentInApp(""), 1);
    const std::string copy = TYDocumentMonitor::_localPathForRep(notes);
    EXPECT_EQ(copy, env.root + "/127.0.0.1@" + server->User() + "@FTP" + notes->fullPath());

    // Downloaded, opened in the editor; the editor appends a line.
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(record); }, "the editor to start"));
    std::string arguments = readFile(record);
    EXPECT_EQ(arguments, copy + std::string(1, '\0'));
    auto monitor = TYDocumentMonitor::monitorForDoc(notes);
    ASSERT_TRUE(monitor);
    EXPECT_EQ(monitor->monitorStatus(), TYMonitorStatus::Monitoring);
    EXPECT_EQ(monitor->appName(), env.dir + "/data/applications/ty-edit-record.desktop");

    // Saved back by the site: the server has the editor's bytes.
    const std::string edited = original + "appended by the editor\n";
    ASSERT_TRUE(
        runUntil([&] { return readFile(server->Root() + "/notes.txt") == edited; }, "the edited file on the server"));
    ASSERT_TRUE(runUntil([&] { return env.panel->processCells().empty(); }, "the save back's row to end"));
    EXPECT_EQ(readFile(copy), edited);
    EXPECT_EQ(notes->fSize(), static_cast<double>(edited.size()));
    EXPECT_TRUE(app->alerts.empty());

    // The editor quits: the document closes and its copy goes.
    clock->advance(platform::kHandOverTime);
    const int fd = ::open(quit.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "quit\n", 5), 5);
    ::close(fd);
    ASSERT_TRUE(runUntil([&] { return !TYDocumentMonitor::monitorForDoc(notes); }, "the document to close"));
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(readFile(server->Root() + "/notes.txt"), edited);
}

TEST_F(RemoteEditing, ASaveMadeAsTheEditorQuitsReachesTheServerBeforeTheCopyGoes) {
    REQUIRE_VSFTPD();
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    setVariable("TY_EDITOR_SAVE_AT_QUIT", "saved as the editor quit");
    const std::string original = "first line\n";
    auto notes = openForEditing(*server, original);
    ASSERT_TRUE(notes);
    const std::string copy = TYDocumentMonitor::_localPathForRep(notes);
    const std::string remote = server->Root() + "/notes.txt";
    const std::string first = original + "appended by the editor\n";
    ASSERT_TRUE(runUntil([&] { return readFile(remote) == first; }, "the first save on the server"));
    ASSERT_TRUE(runUntil([&] { return env.panel->processCells().empty(); }, "the save back's row to end"));

    // The editor saves and ends at once: its end is handled before the
    // folder's watch reports the save.
    ASSERT_TRUE(quitEditor());
    ASSERT_TRUE(runUntil([&] { return !TYDocumentMonitor::monitorForDoc(notes); }, "the document to close"));
    EXPECT_EQ(readFile(remote), first + "saved as the editor quit\n");
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_TRUE(app->alerts.empty());
}

TEST_F(RemoteEditing, ALastSaveThatCannotBeUploadedKeepsTheCopyAndNamesIt) {
    REQUIRE_VSFTPD();
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    setVariable("TY_EDITOR_SAVE_AT_QUIT", "saved as the editor quit");
    auto notes = openForEditing(*server, "first line\n");
    ASSERT_TRUE(notes);
    const std::string copy = TYDocumentMonitor::_localPathForRep(notes);
    const std::string remote = server->Root() + "/notes.txt";
    ASSERT_TRUE(runUntil([&] { return readFile(remote) == "first line\nappended by the editor\n"; },
                         "the first save on the server"));
    ASSERT_TRUE(runUntil([&] { return env.panel->processCells().empty(); }, "the save back's row to end"));

    // The server's file becomes a folder: the last save cannot go up.
    std::filesystem::remove(remote);
    std::filesystem::create_directory(remote);
    app->answers = {1, 1, 1};
    ASSERT_TRUE(quitEditor());
    ASSERT_TRUE(runUntil([&] { return !TYDocumentMonitor::monitorForDoc(notes); }, "the document to close"));
    EXPECT_EQ(readFile(copy), "first line\nappended by the editor\nsaved as the editor quit\n");
    const auto named = std::count_if(app->alerts.begin(), app->alerts.end(), [&](const auto& alert) {
        return alert.message.find("could not be saved back") != std::string::npos &&
               alert.message.find(copy) != std::string::npos;
    });
    EXPECT_EQ(named, 1) << app->alerts.size() << " alerts";
}

}   // namespace
}   // namespace monitortest
