// The main window's drags and clipboard against real servers: drops on the
// remote pane (on a folder row, outside the rows, files of another
// program) upload, remote rows dropped on the local pane or saved by
// another program in its folder download, remote rows dropped on the Trash
// are removed on the server after the question, and the folder or the
// selection is copied as addresses. Drags are played by a DragScript.
#include "MainWindowTesting.h"

#include "brimfile/ui/CQuestionWnd.h"
#include "brimfile/ui/WindowOwner.h"

#include "platform/ui/DataBrowser.h"
#include "platform/ui/Drag.h"
#include "platform/ui/Event.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "support/FtpTestServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace brimfile::test {

namespace {

namespace fs = std::filesystem;
using platform::ui::DataBrowser;
using platform::ui::DragScript;
using platform::ui::Pasteboard;

// The codes with which the Trash test answers the question dialog: kOK lets the removal start,
// kCancel must leave the server as it was.
const CommandID kOK = commandCode("ok  ");
const CommandID kCancel = commandCode("not!");

// Reads the whole file as raw bytes. A file that can't be opened gives an empty string, so a
// comparison with known, non-empty contents fails as an ordinary expectation and doesn't throw.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lists the names directly inside the folder, without descending, and throws if the folder doesn't
// exist. The order of a directory iterator is unspecified, so the names are sorted by byte value
// and expected lists must be written in that order: "also gone.txt", "gone.txt", "kept.txt".
std::vector<std::string> OnDisk(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Bytes that a conversion of line ends or characters would change.
std::string Binary(int n, int seed) {
    std::string b;
    // 31 is odd, so 256 steps in a row run through all byte values once, NUL, CR and LF included,
    // and i / 256 shifts each further block by one so that blocks differ. The seed is the first
    // byte: Binary(10, 3) begins 3, 34, 65 and is 14 bytes long with the four line-end bytes added
    // below.
    for (int i = 0; i < n; ++i) b += static_cast<char>((i * 31 + seed + i / 256) & 0xFF);
    return b + "\r\n\n\r";
}

// Gives each test a main window on a real server, a Trash folder of its own and a record of the
// questions asked. The helpers turn names into row ids and lists into window points, because drags
// are given as ids and positions.
class DragAndClipboardTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // A write to a connection that the server has closed would otherwise end the whole test
        // process; with the signal ignored the write fails with EPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        const char* data = std::getenv("XDG_DATA_HOME");
        // An unset variable is kept apart from an empty one, so that TearDown can either restore
        // the old value or unset it again.
        oldDataHome = data ? std::optional<std::string>(data) : std::nullopt;
        // Puts the user's Trash below the test's own folder. It has to be set before any test asks
        // which folder is the Trash, and it keeps the drops away from the real one.
        setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
        trash = dir + "/data/Trash/files";
        fs::create_directories(trash);
        platform::Dictionary p;
        p["MouseConf"] = platform::Value(0);   // no copy-as confirmation
        p["StartMode"] = platform::Value(0);   // binary
        SetGroup("Prefs", p);
        guard = std::make_unique<platform::ui::ModalScript>("Brim");   // an unexpected dialog fails
        // Records each question's text as its dialog is about to run, so cancelled questions count
        // too. The hook is static and captures this fixture, so it must not outlive the test.
        CQuestionWnd::sWillRun = [this](const CQuestionWnd& q) { questions.push_back(q.Message()); };
    }
    // Undoes SetUp from the inside out: the windows go first, while the dialog guard and the
    // question hook still stand, then the hook that points at this fixture is cleared, and the
    // base class comes last.
    void TearDown() override {
        WindowOwner::Shared().DestroyAll();
        guard.reset();
        CQuestionWnd::sWillRun = nullptr;
        if (oldDataHome)
            setenv("XDG_DATA_HOME", oldDataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        MainWindowTest::TearDown();
    }
    // Opens a window on the server and runs the main loop until the log-in is over. A server
    // without a user or password gets "anonymous" and "guest". A failed log-in is recorded but the
    // window is still returned, so callers test the pointer themselves.
    CMainWindow* Connect(const FtpTestServer& server) {
        CServerInfo site;
        site.fName = "test";
        site.fAddr = server.Address().c_str();
        site.fUser = server.User().empty() ? "anonymous" : server.User().c_str();
        site.fPass = server.Password().empty() ? "guest" : server.Password().c_str();
        CMainWindow* w = NewWindowConnection(&site);
        EXPECT_TRUE(RunUntilIdle(w, "the log-in"));
        return w;
    }
    // Finds a row by the text shown in its name column. A missing name gives 0, which as a drop
    // target means "outside the rows", so it must also record a failure or a wrong name would
    // quietly test another case.
    static DataBrowserItemID Row(CBrowser* b, const std::string& name) {
        for (DataBrowserItemID id : b->GetItems(false))
            if (b->GetTextItem(id, kPropName) == name) return id;
        std::string all;
        for (DataBrowserItemID id : b->GetItems(false)) all += "[" + b->GetTextItem(id, kPropName) + "]";
        ADD_FAILURE() << "no row " << name << " among " << all;
        return 0;
    }
    // Keeps the order of the names given, which is the order the Trash question lists them in.
    // Each name that isn't found adds a 0 and a failure.
    static std::vector<DataBrowserItemID> Rows(CBrowser* b, std::initializer_list<std::string> names) {
        std::vector<DataBrowserItemID> out;
        for (const auto& n : names) out.push_back(Row(b, n));
        return out;
    }
    // The folder is set first and the list refreshed after it, so that Row finds the new folder's
    // files. The assertion returns from this helper only; the calling test goes on with the
    // failure recorded.
    static void ShowLocal(CMainWindow* w, const std::string& folder) {
        w->SetLocalDir(FSSpec(folder));
        ASSERT_TRUE(w->RefreshFileBrowser());
    }
    // A press at the middle of the list, to start a drag of its rows.
    static platform::ui::Event PressIn(CMainWindow* w, std::int32_t list) {
        platform::ui::View* v = w->Control(list);
        platform::ui::Point mid{v->frame().size.width / 2, v->frame().size.height / 2};
        // The middle is computed in the list's own coordinates, while the event needs the
        // window's; converting to a null view gives those.
        return platform::ui::Event::mouse(platform::ui::EventType::LeftMouseDown, v->convertPointToView(mid, nullptr),
                                          0, 1, w->GetWindowRef());
    }
    // A point of the list below its rows, in the window's coordinates.
    static platform::ui::Point BelowTheRows(CMainWindow* w, std::int32_t list) {
        platform::ui::View* v = w->Control(list);
        const double h = v->frame().size.height;
        // Stays 12 units above the bottom edge in either orientation: with a height of 300 that is
        // y = 288 in a flipped view, where y grows downwards, and y = 12 otherwise. It holds only
        // while the rows are too few to reach that strip.
        platform::ui::Point p{v->frame().size.width / 2, v->isFlipped() ? h - 12 : 12};
        return v->convertPointToView(p, nullptr);
    }
    std::string HeadName(CMainWindow* w) {
        FileInfoRef head;
        int index = 0;
        return w->TransferList().Get(head, index) && head ? std::string(head->name.c_str()) : "<none>";
    }

    std::unique_ptr<platform::ui::ModalScript> guard;
    // Never emptied within a test, so the counts and indexes checked run over the whole test.
    std::vector<std::string> questions;
    std::optional<std::string> oldDataHome;
    std::string trash;
};

TEST_F(DragAndClipboardTest, FilesDroppedOnTheRemotePaneGoUpIntoTheFolderDroppedOn) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    fs::create_directories(server->Root() + "/sub");
    const std::string up = home + "/up";
    fs::create_directories(up);
    // The three differ in length and in their first byte, so a file stored under another's name
    // doesn't pass the comparison.
    const std::string one = Binary(70000, 1), two = Binary(3000, 2), three = Binary(10, 3);
    std::ofstream(up + "/one.bin", std::ios::binary) << one;
    std::ofstream(up + "/two.bin", std::ios::binary) << two;
    std::ofstream(up + "/three.bin", std::ios::binary) << three;
    CMainWindow* w = Connect(*server);
    ASSERT_NE(w, nullptr);
    ShowLocal(w, up);
    CBrowser* remote = w->RemoteBrowser();
    CBrowser* local = w->LocalBrowser();

    struct Case {
        const char* what;
        std::vector<std::string> names;
        const char* over;   // the remote row dropped on; null outside the rows
        // The expected first entry of the transfer list. For a single file it is the target folder
        // and the name, "sub/one.bin"; for several it is the folder with a closing slash, "sub/",
        // and the files follow as entries of their own.
        const char* head;
        const char* folder;   // where they arrive, below the root
    } cases[] = {
        {"one file on a folder row", {"one.bin"}, "sub", "sub/one.bin", "/sub"},
        {"two files on a folder row", {"two.bin", "three.bin"}, "sub", "sub/", "/sub"},
        {"one file outside the rows", {"one.bin"}, nullptr, "one.bin", ""},
        {"a file row is no folder: into the shown folder", {"two.bin"}, "one.bin", "two.bin", ""},
    };
    // The order of the cases matters: the last one drops on the remote row "one.bin", which is in
    // the root only after the third case has uploaded it there. That drop is refused, so its head
    // and folder values are never compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<DataBrowserItemID> ids;
        for (const auto& n : c.names) ids.push_back(Row(local, n));
        DataBrowserItemID over = c.over ? Row(remote, c.over) : 0;
        // Row id 0 stands for a drop outside the rows. The result says whether the pane took the
        // drop.
        bool dropped = local->Control()->dragItemsTo(ids, remote->Control(), over);
        if (c.over && std::string(c.over) == "one.bin") {
            // A file row takes no drop.
            EXPECT_FALSE(dropped);
            EXPECT_EQ(w->RunningCommand(), cmdNONE);
            continue;
        }
        ASSERT_TRUE(dropped);
        EXPECT_EQ(HeadName(w), c.head);
        // The head entry comes on top of one entry per file: two.bin and three.bin give a count of
        // 3. It is checked before the main loop runs, when the upload has only been started.
        EXPECT_EQ(w->TransferList().Count(), int(c.names.size()) + 1);
        EXPECT_EQ(w->RunningCommand(), cmdPUT);
        ASSERT_TRUE(RunUntilIdle(w, "the upload"));
        for (const auto& n : c.names)
            EXPECT_EQ(Contents(server->Root() + c.folder + "/" + n), Contents(up + "/" + n)) << n;
    }
    EXPECT_TRUE(questions.empty());

    // Files of another program dropped below the rows.
    const std::string outside = dir + "/elsewhere";
    fs::create_directories(outside);
    std::ofstream(outside + "/from another program.bin", std::ios::binary) << Binary(5000, 9);
    DragScript script;
    // The script must be filled before the drag starts, since the drag plays it from beginning to
    // end inside the call.
    script.moveTo(*w->GetWindowRef(), BelowTheRows(w, CMainWindow::kRemoteList)).drop();
    // A text/uri-list holds one address per line, ended by CR LF, with spaces written as %20; the
    // upload must arrive under the decoded name. The source allows a move as well, but the pane
    // must answer with a copy, or the other program could delete its file.
    int op = script.fromOutside({{"text/uri-list", "file://" + outside + "/from%20another%20program.bin\r\n"}},
                                platform::ui::DragOperationCopy | platform::ui::DragOperationMove);
    EXPECT_EQ(op, platform::ui::DragOperationCopy);
    ASSERT_EQ(w->RunningCommand(), cmdPUT);
    ASSERT_TRUE(RunUntilIdle(w, "the upload of another program's file"));
    EXPECT_EQ(Contents(server->Root() + "/from another program.bin"), Binary(5000, 9));

    // The local pane takes no files of another program.
    script.moveTo(*w->GetWindowRef(), BelowTheRows(w, CMainWindow::kLocalList)).drop();
    // No operation, 0, is the refusal. The shown folder is listed afterwards to prove that nothing
    // was copied into it either.
    EXPECT_EQ(script.fromOutside({{"text/uri-list", "file://" + outside + "/from%20another%20program.bin\r\n"}},
                                 platform::ui::DragOperationCopy),
              0);
    EXPECT_EQ(w->RunningCommand(), cmdNONE);
    EXPECT_EQ(OnDisk(up), (std::vector<std::string>{"one.bin", "three.bin", "two.bin"}));
}

TEST_F(DragAndClipboardTest, RemoteRowsComeDownWhereTheyAreDroppedOrSaved) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    const std::string a = Binary(90000, 4), b = Binary(20, 5);
    std::ofstream(server->Root() + "/a.bin", std::ios::binary) << a;
    std::ofstream(server->Root() + "/b.bin", std::ios::binary) << b;
    CMainWindow* w = Connect(*server);
    ASSERT_NE(w, nullptr);
    const std::string down = home + "/down";
    fs::create_directories(down + "/inner");
    ShowLocal(w, down);
    CBrowser* remote = w->RemoteBrowser();
    CBrowser* local = w->LocalBrowser();

    // Onto the local pane: outside the rows into the shown folder, on a
    // folder row into that folder.
    ASSERT_TRUE(remote->Control()->dragItemsTo(Rows(remote, {"a.bin"}), local->Control(), 0));
    // The command must already be running when the drop returns; otherwise the wait that follows
    // would not be waiting for this download.
    ASSERT_EQ(w->RunningCommand(), cmdGET);
    ASSERT_TRUE(RunUntilIdle(w, "the download into the shown folder"));
    EXPECT_EQ(Contents(down + "/a.bin"), a);
    ASSERT_TRUE(
        remote->Control()->dragItemsTo(Rows(remote, {"a.bin", "b.bin"}), local->Control(), Row(local, "inner")));
    ASSERT_EQ(w->RunningCommand(), cmdGET);
    ASSERT_TRUE(RunUntilIdle(w, "the download into the folder row"));
    EXPECT_EQ(Contents(down + "/inner/a.bin"), a);
    EXPECT_EQ(Contents(down + "/inner/b.bin"), b);
    // A filled list holds the head and one entry per file, so 1 means that only the head is left
    // and the next drag can't take over these rows.
    EXPECT_EQ(remote->PreparedForDownload()->Count(), 1) << "the drag list is reset after the drag";

    // The same through the drag layer: dropped below the local rows.
    fs::remove(down + "/a.bin");
    {
        DragScript script;
        // The earlier copy of a.bin was deleted just before, so finding it again proves that this
        // drag downloaded it.
        script.moveTo(*w->GetWindowRef(), BelowTheRows(w, CMainWindow::kLocalList)).drop();
        EXPECT_NE(remote->Control()->dragItemsOut(Rows(remote, {"a.bin"}), PressIn(w, CMainWindow::kRemoteList)),
                  platform::ui::DragOperationNone);
    }
    ASSERT_EQ(w->RunningCommand(), cmdGET);
    ASSERT_TRUE(RunUntilIdle(w, "the download of the layer's drag"));
    EXPECT_EQ(Contents(down + "/a.bin"), a);

    // Saved by another program: the folder it names; remote rows offer no
    // file URL, only the name to save under.
    const std::string saved = dir + "/saved here";
    fs::create_directories(saved);
    {
        DragScript script;
        // Plays a program that accepts a copy and names the folder to save in. The pane starts the
        // download itself once the drag has ended.
        script.endOutside(platform::ui::DragOperationCopy, saved);
        EXPECT_EQ(remote->Control()->dragItemsOut(Rows(remote, {"b.bin"}), PressIn(w, CMainWindow::kRemoteList)),
                  platform::ui::DragOperationCopy);
        Pasteboard& pb = Pasteboard::withName(platform::ui::DragPboard);
        EXPECT_TRUE(pb.availableTypeFromArray({platform::ui::FileURLPboardType}).empty());
        EXPECT_EQ(pb.stringForType(platform::ui::DirectSavePboardType), std::optional<std::string>("b.bin"));
    }
    ASSERT_EQ(w->RunningCommand(), cmdGET);
    ASSERT_TRUE(RunUntilIdle(w, "the download into the saved folder"));
    EXPECT_EQ(OnDisk(saved), std::vector<std::string>{"b.bin"});
    EXPECT_EQ(Contents(saved + "/b.bin"), b);

    // Another program that takes the drop but names no folder: nothing.
    {
        DragScript script;
        script.endOutside(platform::ui::DragOperationCopy);
        remote->Control()->dragItemsOut(Rows(remote, {"a.bin"}), PressIn(w, CMainWindow::kRemoteList));
    }
    EXPECT_EQ(w->RunningCommand(), cmdNONE);
    // Still only b.bin: the folder named in the previous drag must not be used again for a drag
    // that names none.
    EXPECT_EQ(OnDisk(saved), std::vector<std::string>{"b.bin"});

    // Local rows leave as file URLs and start nothing.
    {
        DragScript script;
        script.endOutside(platform::ui::DragOperationCopy);
        local->Control()->dragItemsOut(Rows(local, {"a.bin"}), PressIn(w, CMainWindow::kLocalList));
        Pasteboard& pb = Pasteboard::withName(platform::ui::DragPboard);
        // A local row already has a file to point to, so it offers its full path and no name to
        // save under, the reverse of the remote rows above.
        EXPECT_EQ(pb.propertyListForType(platform::ui::FileURLPboardType).asArray(),
                  platform::Array{platform::Value(down + "/a.bin")});
        EXPECT_TRUE(pb.availableTypeFromArray({platform::ui::DirectSavePboardType}).empty());
    }
    EXPECT_EQ(w->RunningCommand(), cmdNONE);

    // The volume list: remote rows only on a volume row, never beside the rows.
    EXPECT_TRUE(w->AcceptDragForNoItem(local));
    EXPECT_TRUE(w->AcceptDragForNoItem(remote));
    w->SetLocalDir(FSSpec::Special(FSSpec::kVolumeList));
    ASSERT_TRUE(w->RefreshFileBrowser());
    // A list of volumes is no folder to save in, so the space beside its rows must refuse what an
    // ordinary folder accepted just before. The drag to row id 0 below checks the same rule
    // through a real drop.
    EXPECT_FALSE(w->AcceptDragForNoItem(local));
    EXPECT_FALSE(remote->Control()->dragItemsTo(Rows(remote, {"a.bin"}), local->Control(), 0));
    EXPECT_EQ(w->RunningCommand(), cmdNONE);
    EXPECT_TRUE(questions.empty());
}

TEST_F(DragAndClipboardTest, RemoteRowsOnTheTrashAreRemovedOnTheServerAfterTheQuestion) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    std::ofstream(server->Root() + "/gone.txt") << "gone";
    std::ofstream(server->Root() + "/kept.txt") << "kept";
    std::ofstream(server->Root() + "/also gone.txt") << "also";
    CMainWindow* w = Connect(*server);
    ASSERT_NE(w, nullptr);
    CBrowser* remote = w->RemoteBrowser();

    EXPECT_TRUE(CMainWindow::IsTrashFolder(FSSpec(trash)));
    EXPECT_TRUE(CMainWindow::IsTrashFolder(FSSpec(platform::ui::DesktopTrashDropFolder)));
    // Paths are compared by the folder they lead to: Trash/../Trash/files resolves to Trash/files.
    // The folder above it and a folder that doesn't exist are no Trash.
    EXPECT_TRUE(CMainWindow::IsTrashFolder(FSSpec(dir + "/data/Trash/../Trash/files")));
    EXPECT_FALSE(CMainWindow::IsTrashFolder(FSSpec(dir + "/data/Trash")));
    EXPECT_FALSE(CMainWindow::IsTrashFolder(FSSpec(home)));
    EXPECT_FALSE(CMainWindow::IsTrashFolder(FSSpec(dir + "/missing")));

    // Cancel: nothing happens.
    {
        // The fixture's guard expects no dialog, so a block that raises one brings its own script,
        // which ends with the block.
        platform::ui::ModalScript script("Brim");
        script.expect("Question").command(kCancel);
        DragScript drag;
        // The drop reports a copy into a folder, as a save would, yet no download may start: the
        // folder named is the Trash, which turns the drag into a removal.
        drag.endOutside(platform::ui::DragOperationCopy, trash);
        remote->Control()->dragItemsOut(Rows(remote, {"gone.txt"}), PressIn(w, CMainWindow::kRemoteList));
    }
    EXPECT_EQ(w->RunningCommand(), cmdNONE);
    EXPECT_EQ(OnDisk(server->Root()), (std::vector<std::string>{"also gone.txt", "gone.txt", "kept.txt"}));

    // OK: removed on the server, nothing downloaded anywhere. The file
    // manager names its Trash by the Trash's own address.
    {
        platform::ui::ModalScript script("Brim");
        script.expect("Question").command(kOK);
        DragScript drag;
        drag.endOutside(platform::ui::DragOperationDelete, platform::ui::DesktopTrashDropFolder);
        remote->Control()->dragItemsOut(Rows(remote, {"gone.txt", "also gone.txt"}),
                                        PressIn(w, CMainWindow::kRemoteList));
    }
    ASSERT_EQ(w->RunningCommand(), cmdRMV);
    ASSERT_TRUE(RunUntilIdle(w, "the removal"));
    EXPECT_EQ(OnDisk(server->Root()), std::vector<std::string>{"kept.txt"});
    EXPECT_TRUE(OnDisk(trash).empty());
    // One question from the cancelled drag and one from the accepted one. The assertion stops the
    // test before the two indexes below would reach past the end.
    ASSERT_EQ(questions.size(), 2u);
    // The question names what goes.
    EXPECT_EQ(questions[0], "Remove \"gone.txt\" from the server?");
    // Several items get another wording than a single one, and are named in the order in which
    // they were dragged.
    EXPECT_EQ(questions[1], "Remove these items from the server: \"gone.txt\", \"also gone.txt\"?");

    // The local pane showing the Trash folder: the same question.
    w->SetLocalDir(FSSpec(trash));
    ASSERT_TRUE(w->RefreshFileBrowser());
    {
        platform::ui::ModalScript script("Brim");
        script.expect("Question").command(kCancel);
        // The drop counts as taken although the answer is Cancel; the answer only decides whether
        // a removal starts, which the running command and the server's folder show.
        EXPECT_TRUE(remote->Control()->dragItemsTo(Rows(remote, {"kept.txt"}), w->LocalBrowser()->Control(), 0));
    }
    EXPECT_EQ(questions.size(), 3u);
    EXPECT_EQ(w->RunningCommand(), cmdNONE);
    EXPECT_TRUE(OnDisk(trash).empty());
    EXPECT_EQ(OnDisk(server->Root()), std::vector<std::string>{"kept.txt"});
}

TEST_F(DragAndClipboardTest, FolderAndSelectionCopiedAsAddresses) {
    REQUIRE_SCRIPTED();
    // The listing as JSON text (its line ends escaped).
    const std::string listing =
        R"(-rw-r--r-- 1 u g 5 Jan  1  2024 a.txt\r\n-rw-r--r-- 1 u g 5 Jan  1  2024 b c.txt\r\n)"
        // The server's bytes: UTF-8, and one name in Latin-1.
        R"(-rw-r--r-- 1 u g 5 Jan  1  2024 caf\u00c3\u00a9 #1?50%.txt\r\n)"
        R"(-rw-r--r-- 1 u g 5 Jan  1  2024 l\u00e9.txt\r\n)";
    // A local name in Latin-1: its bytes are not UTF-8.
    std::ofstream(home + "/caf\xE9.txt") << "latin";
    Pasteboard& clipboard = Pasteboard::general();
    // The server may report its folder with or without a leading slash. The window keeps the text
    // as sent, but both forms must lead to the same addresses.
    for (const char* pwd : {"/pub", "pub"}) {
        SCOPED_TRACE(pwd);
        // The replies are JSON inside C++ raw strings, so the \" around the folder reaches the
        // server as a plain quote and the client reads 257 "/pub" is current.
        auto server = Scripted(std::string(R"("replies": {"PWD": "257 \")") + pwd + R"(\" is current."}, )" +
                               R"("list_text": ")" + listing + "\"");
        ASSERT_TRUE(server);
        CMainWindow* w = Connect(*server);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->RemoteDir().UTF8(), pwd);
        // The first slash after the host only separates it from the path; the second belongs to
        // the path and makes it absolute, hence "//pub".
        const std::string folder = "ftp://" + server->User() + "@" + server->Address() + "//pub";

        struct Case {
            const char* what;
            bool remote;
            bool withPane;
            std::vector<std::string> selected;
            std::string expected;   // "-" : the clipboard keeps what it had
        } cases[] = {
            {"the remote folder", true, false, {}, folder},
            {"one remote file", true, true, {"a.txt"}, folder + "/a.txt"},
            {"two remote files, no line feed after the last",
             true,
             true,
             {"a.txt", "b c.txt"},
             folder + "/a.txt\n" + folder + "/b%20c.txt"},
            {"'..' is left out", true, true, {"..", "a.txt"}, folder + "/a.txt"},
            {"a space, an accent, '#', '?' and '%' are percent-encoded",
             true,
             true,
             {"caf\u00e9 #1?50%.txt"},
             folder + "/caf%C3%A9%20%231%3F50%25.txt"},
            {"a remote name in Latin-1: the server's own bytes", true, true, {"l\xE9.txt"}, folder + "/l%E9.txt"},
            {"the local folder", false, false, {}, "file://localhost" + home},
            {"a local file", false, true, {"notes.txt"}, "file://localhost" + home + "/notes.txt"},
            {"a Latin-1 local name: its own bytes",
             false,
             true,
             {"caf\xE9.txt"},
             "file://localhost" + home + "/caf%E9.txt"},
        };
        ShowLocal(w, home);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            CBrowser* pane = c.remote ? w->RemoteBrowser() : w->LocalBrowser();
            std::vector<DataBrowserItemID> ids;
            for (const auto& n : c.selected) {
                // A name that is not UTF-8 is found by its bytes.
                DataBrowserItemID byFile = 0;
                // Local rows have a file spec and are compared by full path, remote rows by the
                // raw bytes of their name. "l\xE9.txt" is not valid UTF-8, so its shown text may
                // differ from its bytes. If no row matches, Row searches by the shown text and
                // reports a name that is missing there too.
                for (DataBrowserItemID id : pane->GetItems(false))
                    if (FileInfoClass* e = pane->GetFileItem(id);
                        e && (e->Spec() ? e->Spec()->path == home + "/" + n : e->name.View() == n))
                        byFile = id;
                ids.push_back(byFile ? byFile : Row(pane, n));
            }
            // Replaces the selection of the previous case; the cases that copy a folder pass no
            // ids.
            pane->Control()->setSelectedItems(ids, DataBrowser::SelectionOption::Assign);
            // A known text goes in first, so an address left by an earlier case can't be mistaken
            // for a fresh copy.
            clipboard.setString("before");
            // A null pane asks for the folder's address; with a pane, its selected rows are
            // copied.
            w->CopyPath(c.remote, c.withPane ? pane : nullptr);
            EXPECT_EQ(clipboard.string(), c.expected);
        }

        // 'copp' follows the focus.
        w->RemoteBrowser()->Control()->setSelectedItems(Rows(w->RemoteBrowser(), {"b c.txt"}),
                                                        DataBrowser::SelectionOption::Assign);
        w->GetWindowRef()->makeFirstResponder(w->Control(CMainWindow::kRemoteList));
        CWindow::SendCommandEventTo(commandCode("copp"), w->GetWindowRef(), 0);
        EXPECT_EQ(clipboard.string(), folder + "/b%20c.txt");
        w->LocalBrowser()->Control()->setSelectedItems(Rows(w->LocalBrowser(), {"notes.txt"}),
                                                       DataBrowser::SelectionOption::Assign);
        // The remote row chosen above is still selected, so a local address on the clipboard can
        // only come from the changed focus.
        w->GetWindowRef()->makeFirstResponder(w->Control(CMainWindow::kLocalList));
        CWindow::SendCommandEventTo(commandCode("copp"), w->GetWindowRef(), 0);
        EXPECT_EQ(clipboard.string(), "file://localhost" + home + "/notes.txt");

        // A path text's own context menu copies its side's folder.
        for (bool remote : {true, false}) {
            SCOPED_TRACE(remote ? "the remote path text" : "the local path text");
            auto* text = w->Control(remote ? CMainWindow::kRemotePathText : CMainWindow::kLocalPathText);
            ASSERT_TRUE(text);
            auto menu = text->menu();
            ASSERT_TRUE(menu);
            ASSERT_EQ(menu->numberOfItems(), 1);
            EXPECT_EQ(menu->itemAtIndex(0)->title(), "Copy Path");
            clipboard.setString("before");
            // The focus is on the local list and both panes have a selection, yet each item must
            // copy the folder of its own side, so the menu may depend on neither.
            menu->itemAtIndex(0)->perform();
            EXPECT_EQ(clipboard.string(), remote ? folder : "file://localhost" + home);
        }

        // The volume list: local addresses copy nothing; remote ones are unaffected.
        w->SetLocalDir(FSSpec::Special(FSSpec::kVolumeList));
        ASSERT_TRUE(w->RefreshFileBrowser());
        clipboard.setString("before");
        w->CopyPath(false, nullptr);
        // The volume list has no path of its own, so the clipboard must keep its old text and not
        // be emptied.
        EXPECT_EQ(clipboard.string(), "before");
        auto volumes = w->LocalBrowser()->GetItems(false);
        ASSERT_FALSE(volumes.empty());
        w->LocalBrowser()->Control()->setSelectedItems({volumes.front()}, DataBrowser::SelectionOption::Assign);
        // The focus is still on the local list, so this command tries to copy the selected volume;
        // that must leave the clipboard alone as well.
        CWindow::SendCommandEventTo(commandCode("copp"), w->GetWindowRef(), 0);
        EXPECT_EQ(clipboard.string(), "before");
        w->CopyPath(true, nullptr);
        EXPECT_EQ(clipboard.string(), folder);
        // The window goes before the server it is connected to, which ends with this pass of the
        // loop; the next pass starts with a new pair.
        WindowOwner::Shared().Destroy(w);
    }
}

}   // namespace

}   // namespace brimfile::test
