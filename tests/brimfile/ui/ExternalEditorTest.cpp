// The outside editor end to end: a remote file downloaded into a private
// copy, the fixture editor (tests/fixtures/editor) started on it with the
// copy's path and the file's address, its saves in place and by rename
// uploaded to the scripted server, the end of the editor ending the
// tracking (or not, when it ends within 2 s), and the copies' names.
#include "MainWindowTesting.h"

#include "brimfile/ui/ExternalEditor.h"
#include "brimfile/ui/WindowOwner.h"

#include "platform/ui/ModalScript.h"
#include "platform/ui/Window.h"
#include "support/FtpTestServer.h"
#include "support/FtpTestSite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace brimfile::test {

namespace {

namespace fs = std::filesystem;

const std::string kFixtureEditor = std::string(TY_FIXTURES_DIR) + "/editor/fixture-editor";

class ExternalEditorTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        std::signal(SIGPIPE, SIG_IGN);
        guard = std::make_unique<platform::ui::ModalScript>("Brim");
        runtime = dir + "/run";
        editorDir = dir + "/editor";
        fs::create_directories(runtime);
        fs::create_directories(editorDir);
        for (const char* name : {"XDG_RUNTIME_DIR", "FIXTURE_EDITOR_DIR"}) {
            const char* v = std::getenv(name);
            savedEnv[name] = v ? std::optional<std::string>(v) : std::nullopt;
        }
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("FIXTURE_EDITOR_DIR", editorDir.c_str(), 1);
        prefs->set(ExternalEditor::kCommandKey, platform::Value(platform::Array{kFixtureEditor, "%f", "%u"}));
        gBBEditor = std::make_unique<ExternalEditor>(BBEditCallback);
        platform::ui::setApplicationCommandHandler(BrimfileCommandInterceptor);
    }
    void TearDown() override {
        // Every editor still running is told to end, and its end is seen.
        for (const auto& e : fs::directory_iterator(editorDir)) {
            std::string name = e.path().filename().string();
            if (name.rfind("control-", 0) == 0 && !ZombieOrGone(std::stoi(name.substr(8))))
                Tell(std::stoi(name.substr(8)), "exit");
        }
        if (gBBEditor) {
            EXPECT_TRUE(testsupport::waitFor(
                [&] {
                    clock->advance(0);
                    return gBBEditor->RunningCount() == 0;
                },
                "the editors' ends"));
        }
        gBBEditor.reset();
        WindowOwner::Shared().DestroyAll();
        guard.reset();
        for (const auto& [name, value] : savedEnv) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        MainWindowTest::TearDown();
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Select(CBrowser* b, std::initializer_list<std::string> names) {
        std::vector<DataBrowserItemID> ids;
        for (const std::string& n : names)
            for (DataBrowserItemID id : b->GetItems(false))
                if (b->GetTextItem(id, kPropName) == n) ids.push_back(id);
        b->Control()->setSelectedItems(ids, platform::ui::DataBrowser::SelectionOption::Assign);
    }
    static void Focus(CMainWindow* w, std::int32_t list) { w->GetWindowRef()->makeFirstResponder(w->Control(list)); }

    // The editors started so far: their process id and arguments.
    std::map<int, std::vector<std::string>> Editors() const {
        std::map<int, std::vector<std::string>> out;
        for (const auto& e : fs::directory_iterator(editorDir)) {
            std::string name = e.path().filename().string();
            if (name.rfind("args-", 0) != 0 || name.find(".part") != std::string::npos) continue;
            std::istringstream in(Read(e.path().string()));
            std::vector<std::string> args;
            for (std::string line; std::getline(in, line);) args.push_back(line);
            out[std::stoi(name.substr(5))] = args;
        }
        return out;
    }
    // The editors are started already: the wait moves no time.
    ::testing::AssertionResult WaitForEditors(std::size_t count) {
        return testsupport::waitFor([&] { return Editors().size() >= count; }, std::to_string(count) + " editors");
    }
    // Hands the editor a line and waits until it has acted on it (an exit:
    // until it has gone).
    void Tell(int pid, const std::string& line) {
        const std::string control = editorDir + "/control-" + std::to_string(pid);
        int fd = -1;
        ASSERT_TRUE(testsupport::waitFor(
            [&] {
                fd = ::open(control.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                return fd >= 0 || errno != ENXIO;
            },
            "the editor's control pipe"));
        ASSERT_GE(fd, 0) << control;
        std::string text = line + "\n";
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
        const std::string done = editorDir + "/done-" + std::to_string(pid);
        if (line.rfind("exit", 0) == 0) {
            ASSERT_TRUE(
                testsupport::waitFor([&] { return ::kill(pid, 0) != 0 || ZombieOrGone(pid); }, "the editor's exit"));
            return;
        }
        ASSERT_TRUE(testsupport::waitFor([&] { return Read(done).find(line + "\n") != std::string::npos; },
                                         "the editor's \"" + line + "\""));
    }
    static bool ZombieOrGone(int pid) {
        std::string stat = Read("/proc/" + std::to_string(pid) + "/stat");
        auto close = stat.rfind(')');
        return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
    }
    // Runs the main loop (without moving the time) until the editors that
    // ended were reported.
    ::testing::AssertionResult RunUntilEditorsEnded(std::size_t running) {
        return testsupport::waitFor(
            [&] {
                clock->advance(0);
                return gBBEditor->RunningCount() == running;
            },
            "the editors' ends seen");
    }
    // A connected window showing the server's root, the remote pane in focus.
    CMainWindow* Connected(const FtpTestServer& server) {
        CServerInfo site = Site(server, "Local");
        CMainWindow* w = NewWindowConnection(&site);
        EXPECT_TRUE(RunUntilIdle(w, "the log-in"));
        Focus(w, CMainWindow::kRemoteList);
        return w;
    }

    std::unique_ptr<platform::ui::ModalScript> guard;
    std::string runtime, editorDir;
    std::map<std::string, std::optional<std::string>> savedEnv;
};

TEST_F(ExternalEditorTest, ARemoteFileIsEditedAndEachSaveUploadedOnce) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    fs::create_directories(server->Root() + "/pub");
    std::ofstream(server->Root() + "/pub/notes.txt") << "original";
    CServerInfo site = Site(*server, "Local");
    site.fRemote = "/pub";
    CMainWindow* w = NewWindowConnection(&site);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in"));
    Focus(w, CMainWindow::kRemoteList);
    ASSERT_EQ(w->RemoteDir().UTF8(), "/pub");

    Select(w->RemoteBrowser(), {"notes.txt"});
    CWindow::SendCommandEventTo(commandCode("bbed"), w->GetWindowRef(), 0);
    ASSERT_TRUE(RunUntilIdle(w, "the download of the copy"));
    ASSERT_TRUE(WaitForEditors(1));
    auto [pid, args] = *Editors().begin();
    const std::string copy = runtime + "/Brimfile/notes.txt";
    EXPECT_EQ(args,
              (std::vector<std::string>{copy, "ftp://" + server->User() + "@" + server->Address() + "/pub/notes.txt"}));
    EXPECT_EQ(Read(copy), "original");
    ASSERT_EQ(gBBEditor->Records().Count(), 1u);

    struct Save {
        const char* how;
        const char* text;
    };
    int stores = Count(*server, "STOR");
    for (const Save& save : {Save{"inplace", "saved in place"}, Save{"rename", "saved by rename"}}) {
        SCOPED_TRACE(save.how);
        Tell(pid, std::string(save.how) + " " + save.text);
        ASSERT_TRUE(RunUntil([&] { return Read(server->Root() + "/pub/notes.txt") == save.text; }, "the upload"));
        ASSERT_TRUE(RunUntilIdle(w, "the upload's end"));
        EXPECT_EQ(Count(*server, "STOR"), ++stores);
        EXPECT_EQ(WindowList().size(), 1u);   // the idle window of the site took it
    }
    // A save under another name is no save of the copy.
    Tell(pid, "other elsewhere");
    clock->advance(1);
    ASSERT_TRUE(RunUntilIdle(w, "nothing"));
    EXPECT_EQ(Count(*server, "STOR"), stores);

    // The editor ends long after its start: the tracking ends, later saves
    // of the copy upload nothing.
    clock->advance(ExternalEditor::kHandOverTime);
    Tell(pid, "exit");
    ASSERT_TRUE(RunUntilEditorsEnded(0));
    EXPECT_EQ(gBBEditor->Records().Count(), 0u);
    std::ofstream(copy) << "changed by another program";
    clock->advance(1);
    ASSERT_TRUE(RunUntilIdle(w, "nothing"));
    EXPECT_EQ(Count(*server, "STOR"), stores);
    EXPECT_EQ(Read(server->Root() + "/pub/notes.txt"), "saved by rename");
}

TEST_F(ExternalEditorTest, AnEditorEndingWithinTwoSecondsHandedTheFileOver) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    std::ofstream(server->Root() + "/notes.txt") << "original";
    CMainWindow* w = Connected(*server);
    Select(w->RemoteBrowser(), {"notes.txt"});
    CWindow::SendCommandEventTo(commandCode("bbed"), w->GetWindowRef(), 0);
    // The clock stops once the editor has started: every poll moves it, and
    // the polls until the command ends could add up to the hand-over time.
    ASSERT_TRUE(RunUntil([&] { return gBBEditor->RunningCount() == 1; }, "the editor's start"));
    ASSERT_TRUE(WaitForEditors(1));
    int first = Editors().begin()->first;
    Tell(first, "exit");
    ASSERT_TRUE(RunUntilEditorsEnded(0));
    EXPECT_EQ(gBBEditor->Records().Count(), 1u);   // kept until the program ends
    ASSERT_TRUE(RunUntilIdle(w, "the end of the command"));

    // The same file again while the first copy exists: a copy in BrimfileTmp0.
    CWindow::SendCommandEventTo(commandCode("bbed"), w->GetWindowRef(), 0);
    ASSERT_TRUE(RunUntilIdle(w, "the second download"));
    ASSERT_TRUE(WaitForEditors(2));
    auto editors = Editors();
    editors.erase(first);
    auto [second, args] = *editors.begin();
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args[0], runtime + "/Brimfile/BrimfileTmp0/notes.txt");
    EXPECT_EQ(Read(args[0]), "original");
    EXPECT_EQ(gBBEditor->Records().Count(), 2u);

    // The first copy is still tracked: a save of it by another program uploads.
    std::ofstream(runtime + "/Brimfile/notes.txt") << "after the hand-over";
    ASSERT_TRUE(RunUntil([&] { return Read(server->Root() + "/notes.txt") == "after the hand-over"; }, "the upload"));
    ASSERT_TRUE(RunUntilIdle(w, "the upload's end"));
    clock->advance(ExternalEditor::kHandOverTime);
    Tell(second, "exit");
    ASSERT_TRUE(RunUntilEditorsEnded(0));
    EXPECT_EQ(gBBEditor->Records().Count(), 1u);
}

TEST_F(ExternalEditorTest, FoldersAndLinksStartNothingAndLocalFilesUploadNothing) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("list_text": "drwxr-xr-x 2 u g 4096 Jan  1  2024 sub\r\n)"
                           R"(lrwxrwxrwx 1 u g 9 Jan  1  2024 link -> notes.txt\r\n")");
    ASSERT_TRUE(server);
    SetGroup("Prefs", platform::Dictionary{{"ShowAlias", 1}});   // links are listed
    CMainWindow* w = Connected(*server);
    Select(w->RemoteBrowser(), {"sub", "link"});
    ASSERT_EQ(w->RemoteBrowser()->GetSelectedItems().size(), 2u) << ::testing::PrintToString(Names(w->RemoteBrowser()));
    CWindow::SendCommandEventTo(commandCode("bbed"), w->GetWindowRef(), 0);
    EXPECT_EQ(w->RunningCommand(), cmdNONE);
    EXPECT_EQ(Count(*server, "RETR"), 0);
    EXPECT_EQ(gBBEditor->StartedCount(), 0);

    // A local file goes to the editor with its path as address; its saves
    // go nowhere.
    w->SetLocalDir(FSSpec(home));
    ASSERT_TRUE(w->RefreshFileBrowser());
    Focus(w, CMainWindow::kLocalList);
    Select(w->LocalBrowser(), {"notes.txt", "Documents"});
    CWindow::SendCommandEventTo(commandCode("bbed"), w->GetWindowRef(), 0);
    ASSERT_TRUE(WaitForEditors(1));
    auto [pid, args] = *Editors().begin();
    EXPECT_EQ(args, (std::vector<std::string>{home + "/notes.txt", home + "/notes.txt"}));
    Tell(pid, "inplace edited locally");
    clock->advance(1);
    ASSERT_TRUE(RunUntilIdle(w, "nothing"));
    EXPECT_EQ(Count(*server, "STOR"), 0);
    EXPECT_EQ(WindowList().size(), 1u);
    EXPECT_EQ(Read(home + "/notes.txt"), "edited locally");
}

// The copies' names: unsafe ones get no copy and nothing is written
// outside the private folder; a name beginning with "-" reaches the editor
// as an absolute path.
TEST_F(ExternalEditorTest, CopiesAreMadeOnlyForSafeNamesInThePrivateFolder) {
    for (const char* name : {"../x", "a/b", ".", "..", ""}) {
        SCOPED_TRACE(name);
        FSSpec copy;
        EXPECT_FALSE(BBEditTemporaryFile::createFileSpec(name, copy));
    }
    FSSpec none;
    EXPECT_FALSE(BBEditTemporaryFile::createFileSpec(nullptr, none));
    EXPECT_FALSE(fs::exists(runtime + "/x"));
    EXPECT_FALSE(fs::exists(runtime + "/Brimfile/a"));

    FSSpec copy;
    ASSERT_TRUE(BBEditTemporaryFile::createFileSpec("-rf", copy));
    EXPECT_EQ(copy.path, runtime + "/Brimfile/-rf");
    auto record = std::make_unique<BBEditInfo>();
    record->fFile = copy;
    gBBEditor->editInBBEdit(std::move(record));
    ASSERT_TRUE(WaitForEditors(1));
    EXPECT_EQ(Editors().begin()->second.at(0), runtime + "/Brimfile/-rf");

    // Sub-folders are never reused: a third copy of a name goes into the next one.
    FSSpec a, b, c;
    ASSERT_TRUE(BBEditTemporaryFile::createFileSpec("same.txt", a));
    ASSERT_TRUE(BBEditTemporaryFile::createFileSpec("same.txt", b));
    ASSERT_TRUE(BBEditTemporaryFile::createFileSpec("other.txt", c));
    EXPECT_EQ(b.path, runtime + "/Brimfile/BrimfileTmp0/same.txt");
    EXPECT_EQ(c.path, runtime + "/Brimfile/other.txt");
    fs::create_directory(runtime + "/Brimfile/BrimfileTmp1");   // taken by something else
    FSSpec d;
    ASSERT_TRUE(BBEditTemporaryFile::createFileSpec("same.txt", d));
    EXPECT_EQ(d.path, runtime + "/Brimfile/BrimfileTmp2/same.txt");
}

TEST_F(ExternalEditorTest, APrivateFolderThatIsALinkOrNotOursGivesNoCopy) {
    fs::create_directories(dir + "/elsewhere");
    fs::create_directory_symlink(dir + "/elsewhere", runtime + "/Brimfile");
    FSSpec copy;
    EXPECT_FALSE(BBEditTemporaryFile::createFileSpec("notes.txt", copy));
    EXPECT_TRUE(fs::is_empty(dir + "/elsewhere"));
    fs::remove(runtime + "/Brimfile");
    if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user can only be made as root";
    fs::create_directory(runtime + "/Brimfile");
    ASSERT_EQ(::chown((runtime + "/Brimfile").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(BBEditTemporaryFile::createFileSpec("notes.txt", copy));
    EXPECT_TRUE(fs::is_empty(runtime + "/Brimfile"));
}

TEST_F(ExternalEditorTest, TheCommandIsAnArgumentVector) {
    struct Case {
        const char* what;
        platform::Array stored;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"unset: xdg-open", {}, {"xdg-open", "/p/a b.txt"}},
        {"path and address", {"ed", "--", "%u", "%f"}, {"ed", "--", "ftp://u@h/a b.txt", "/p/a b.txt"}},
        {"only whole arguments are replaced", {"ed", "--file=%f", "%f%u", "'%f'"}, {"ed", "--file=%f", "%f%u", "'%f'"}},
        {"an empty program: the default", {"", "%f"}, {"xdg-open", "/p/a b.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prefs->set(ExternalEditor::kCommandKey, platform::Value(c.stored));
        EXPECT_EQ(ExternalEditor::MakeArguments(ExternalEditor::CommandTemplate(), "/p/a b.txt", "ftp://u@h/a b.txt"),
                  c.expected);
    }
}

}   // namespace
}   // namespace brimfile::test
