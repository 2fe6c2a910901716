// The main window's drags with another program under a real X server (the
// X server this program started, XdndMain.cpp) and the peer of
// tests/fixtures/xdnd, against vsftpd: files the peer drags onto the remote
// pane arrive on the server byte for byte; local rows dragged with the
// pointer arrive at the peer as file URIs; remote rows offer no file URI
// but a name to save under, and come down into the folder the peer names.
#include "MainWindowTesting.h"
#include "platform/ui/xdnd/XdndSession.h"

#include "platform/ui/DataBrowser.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/Window.h"
#include "support/FtpTestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace brimfile::test {

namespace {

namespace fs = std::filesystem;
using xdndtest::Peer;
using xdndtest::pumpUntil;
using xdndtest::ScreenPoint;

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Binary(int n, int seed) {
    std::string b;
    for (int i = 0; i < n; ++i) b += static_cast<char>((i * 13 + seed + i / 256) & 0xFF);
    return b + "\r\n\n\r";
}

// The peer's window: right of the main window.
constexpr int kPeerX = 760, kPeerY = 100, kPeerSize = 200;

class MainWindowXdndTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        std::signal(SIGPIPE, SIG_IGN);
        platform::Dictionary p;
        p["MouseConf"] = platform::Value(0);   // no copy-as confirmation
        p["StartMode"] = platform::Value(0);   // binary
        SetGroup("Prefs", p);
        guard = std::make_unique<platform::ui::ModalScript>("Brim");   // an unexpected dialog fails
    }
    void TearDown() override {
        WindowOwner::Shared().DestroyAll();
        guard.reset();
        MainWindowTest::TearDown();
    }
    // A window connected to the server, shown at the left of the screen.
    CMainWindow* Connect(const FtpTestServer& server) {
        CServerInfo site;
        site.fName = "vsftpd";
        site.fAddr = server.Address().c_str();
        site.fUser = "anonymous";
        site.fPass = "guest";
        CMainWindow* w = NewWindowConnection(&site);
        EXPECT_TRUE(RunUntilIdle(w, "the log-in"));
        w->SetWindowBounds(Rect{60, 10, 460, 700});
        EXPECT_TRUE(xdndtest::show(*w->GetWindowRef()));
        return w;
    }
    // The screen point of a row of a pane (below the rows for an empty name).
    static ScreenPoint RowPoint(CMainWindow* w, std::int32_t list, const std::string& name) {
        auto* control = dynamic_cast<platform::ui::DataBrowser*>(w->Control(list));
        if (!control) return {};
        if (name.empty()) return xdndtest::listRowPoint(*control, -1);
        CBrowser* pane = list == CMainWindow::kRemoteList ? w->RemoteBrowser() : w->LocalBrowser();
        auto ids = pane->GetItems(false);   // in display order
        for (int row = 0; row < int(ids.size()); ++row)
            if (pane->GetTextItem(ids[row], kPropName) == name) return xdndtest::listRowPoint(*control, row);
        ADD_FAILURE() << "no row " << name;
        return {};
    }
    // Drags the row of a list onto the peer's window with the pointer,
    // until the peer has taken the drop.
    void DragRowToPeer(CMainWindow* w, std::int32_t list, const std::string& name, Peer& peer) {
        DragRow(w, list, name, ScreenPoint{kPeerX + kPeerSize / 2, kPeerY + kPeerSize / 2}, peer,
                [&peer] { peer.waitLine("position"); });
        EXPECT_TRUE(pumpUntil([&] { return !peer.firstLine("dropped").empty(); }, "the peer to take the drop"))
            << "the peer printed: " << [&peer] {
                   std::string said;
                   for (const auto& line : peer.lines())
                       if (line != "ok") said += line + "; ";
                   return said;
               }();
    }
    // Drags the row with the pointer (moved by the peer) to a root-window
    // point; `arrived` waits, on the pointer's thread, until the place
    // under the pointer has answered.
    void DragRow(CMainWindow* w, std::int32_t list, const std::string& name, ScreenPoint to, Peer& peer,
                 const std::function<void()>& arrived) {
        platform::ui::DataBrowser* control = dynamic_cast<platform::ui::DataBrowser*>(w->Control(list));
        ASSERT_NE(control, nullptr);
        // The drag's start and end, seen through the list's callbacks.
        auto began = std::make_shared<std::atomic<bool>>(false);
        auto ended = std::make_shared<std::atomic<bool>>(false);
        platform::ui::DataBrowser::Callbacks cb = control->callbacks();
        auto write = cb.writeDrag;
        auto end = cb.dragEnded;
        cb.writeDrag = [began, write](const platform::ui::DataBrowserDrag& d, platform::ui::Pasteboard& pb) {
            *began = true;
            if (write) write(d, pb);
        };
        cb.dragEnded = [ended, end](platform::ui::DataBrowserDrag& d, bool dropped) {
            if (end) end(d, dropped);
            *ended = true;
        };
        // The drag seen below the rows of its own list: every move made
        // before that one has been taken by the toolkit.
        auto belowRows = std::make_shared<std::atomic<bool>>(false);
        auto accept = cb.acceptDrag;
        cb.acceptDrag = [belowRows, accept](const platform::ui::DataBrowserDrag& d,
                                            platform::ui::DataBrowserItemID item) {
            if (item == 0) *belowRows = true;
            return accept && accept(d, item);
        };
        control->setCallbacks(cb);
        const ScreenPoint from = RowPoint(w, list, name);
        const ScreenPoint below = RowPoint(w, list, "");
        std::thread hand([&] {
            peer.command("move " + from.text());
            peer.command("press");
            // Far enough to start the list's drag: the list needs two moves
            // with the button, and the toolkit merges moves that come at once.
            const auto deadline = std::chrono::steady_clock::now() + xdndtest::kLimit;
            for (int step = 0; !*began && std::chrono::steady_clock::now() < deadline; ++step)
                peer.command("move " + from.offset(20 + step % 2 * 4, 0).text());
            // Moves that were queued while the drag started would otherwise
            // come after it and take the drag back off the place it is
            // going to (a leave there, and a release without an answer).
            for (int step = 0; !*belowRows && std::chrono::steady_clock::now() < deadline; ++step) {
                peer.command("move " + below.offset(step % 2 * 4, 0).text());
                std::this_thread::yield();
            }
            peer.command("move " + to.text());
            peer.command("move " + to.offset(5, 5).text());
            arrived();
            // One more move: the answer to the last one has gone out.
            peer.command("move " + to.offset(6, 6).text());
            peer.command("release");
        });
        EXPECT_TRUE(pumpUntil([&] { return ended->load(); }, "the drag to end"));
        hand.join();
        EXPECT_TRUE(*began) << "the pointer started no drag of the row";
    }

    std::unique_ptr<platform::ui::ModalScript> guard;
};

TEST_F(MainWindowXdndTest, FilesDraggedFromAnotherProgramOntoTheRemotePaneArriveOnTheServer) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    fs::create_directories(server->Root() + "/sub");
    const std::string from = dir + "/from_peer";
    fs::create_directories(from);
    std::ofstream(from + "/a b.bin", std::ios::binary) << Binary(120000, 1);
    std::ofstream(from + "/c.txt", std::ios::binary) << "one\r\ntwo\nthree";
    Peer peer(kPeerX, kPeerY, kPeerSize, kPeerSize);
    ASSERT_TRUE(peer.started());
    peer.waitLine("ready");
    CMainWindow* w = Connect(*server);
    ASSERT_NE(w, nullptr);

    struct Case {
        const char* what;
        const char* row;      // "" below the rows
        const char* folder;   // where the files arrive, below the root
    } cases[] = {{"below the rows", "", ""}, {"on a folder row", "sub", "/sub"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenPoint over = RowPoint(w, CMainWindow::kRemoteList, c.row);
        peer.send("drag " + std::to_string(xdndtest::windowId(*w->GetWindowRef())) + " " + over.text() +
                  " copy,move file://" + from + "/a%20b.bin file://" + from + "/c.txt");
        std::optional<std::string> status;
        ASSERT_TRUE(pumpUntil([&] { return (status = peer.takeLine("status")).has_value(); }, "the answer"));
        EXPECT_EQ(status->rfind("status 1 XdndActionCopy", 0), 0u) << *status;
        peer.send("drop");
        std::optional<std::string> finished;
        ASSERT_TRUE(pumpUntil([&] { return (finished = peer.takeLine("finished")).has_value(); }, "the drop"));
        EXPECT_EQ(finished->rfind("finished 1 XdndActionCopy", 0), 0u) << *finished;
        ASSERT_EQ(w->RunningCommand(), cmdPUT);
        ASSERT_TRUE(RunUntilIdle(w, "the upload"));
        EXPECT_EQ(Contents(server->Root() + c.folder + "/a b.bin"), Binary(120000, 1));
        EXPECT_EQ(Contents(server->Root() + c.folder + "/c.txt"), "one\r\ntwo\nthree");
    }
}

TEST_F(MainWindowXdndTest, LocalRowsArriveAtTheOtherProgramAsFileURLs) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    Peer peer(kPeerX, kPeerY, kPeerSize, kPeerSize);
    ASSERT_TRUE(peer.started());
    peer.waitLine("ready");
    CMainWindow* w = Connect(*server);
    ASSERT_NE(w, nullptr);
    fs::create_directories(home + "/out");
    std::ofstream(home + "/out/x y.txt") << "x";
    w->SetLocalDir(FSSpec(home + "/out"));
    ASSERT_TRUE(w->RefreshFileBrowser());
    DragRowToPeer(w, CMainWindow::kLocalList, "x y.txt", peer);
    std::string enter = peer.firstLine("enter");
    EXPECT_NE(enter.find("text/uri-list"), std::string::npos) << enter;
    EXPECT_EQ(enter.find("XdndDirectSave0"), std::string::npos) << enter;
    EXPECT_EQ(peer.firstLine("uri"), "uri file://" + home + "/out/x%20y.txt");
    EXPECT_EQ(w->RunningCommand(), cmdNONE);
}

TEST_F(MainWindowXdndTest, RemoteRowsOfferNoFileURLAndComeDownWhereTheOtherProgramSaves) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    std::ofstream(server->Root() + "/remote.bin", std::ios::binary) << Binary(200000, 7);
    const std::string folder = dir + "/peer folder";
    fs::create_directories(folder);
    Peer peer(kPeerX, kPeerY, kPeerSize, kPeerSize);
    ASSERT_TRUE(peer.started());
    peer.waitLine("ready");
    peer.command("directsave " + folder);
    CMainWindow* w = Connect(*server);
    ASSERT_NE(w, nullptr);
    DragRowToPeer(w, CMainWindow::kRemoteList, "remote.bin", peer);
    std::string enter = peer.firstLine("enter");
    EXPECT_EQ(enter.find("text/uri-list"), std::string::npos) << enter;
    EXPECT_NE(enter.find("XdndDirectSave0"), std::string::npos) << enter;
    EXPECT_TRUE(peer.firstLine("uri").empty());
    EXPECT_EQ(peer.firstLine("direct-save"), "direct-save remote.bin S");
    ASSERT_EQ(w->RunningCommand(), cmdGET);
    ASSERT_TRUE(RunUntilIdle(w, "the download"));
    EXPECT_EQ(Contents(folder + "/remote.bin"), Binary(200000, 7));
    EXPECT_EQ(w->RemoteBrowser()->PreparedForDownload()->Count(), 1);
}

TEST_F(MainWindowXdndTest, ARemoteRowDraggedOntoTheLocalPaneComesDownThere) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    std::ofstream(server->Root() + "/inside.bin", std::ios::binary) << Binary(50000, 3);
    Peer peer(kPeerX, kPeerY, kPeerSize, kPeerSize);   // moves the pointer only
    ASSERT_TRUE(peer.started());
    peer.waitLine("ready");
    CMainWindow* w = Connect(*server);
    ASSERT_NE(w, nullptr);
    fs::create_directories(home + "/in/deeper");
    w->SetLocalDir(FSSpec(home + "/in"));
    ASSERT_TRUE(w->RefreshFileBrowser());
    // The local pane's answers, seen through its callbacks.
    auto* local = dynamic_cast<platform::ui::DataBrowser*>(w->Control(CMainWindow::kLocalList));
    ASSERT_NE(local, nullptr);
    auto asked = std::make_shared<std::atomic<int>>(0);
    platform::ui::DataBrowser::Callbacks cb = local->callbacks();
    auto accept = cb.acceptDrag;
    cb.acceptDrag = [asked, accept](const platform::ui::DataBrowserDrag& d, DataBrowserItemID item) {
        ++*asked;
        return accept(d, item);
    };
    local->setCallbacks(cb);
    DragRow(w, CMainWindow::kRemoteList, "inside.bin", RowPoint(w, CMainWindow::kLocalList, "deeper"), peer, [&] {
        const auto deadline = std::chrono::steady_clock::now() + xdndtest::kLimit;
        while (*asked == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_TRUE(peer.firstLine("enter").empty()) << "the peer saw nothing of it";
    ASSERT_EQ(w->RunningCommand(), cmdGET);
    ASSERT_TRUE(RunUntilIdle(w, "the download"));
    EXPECT_EQ(Contents(home + "/in/deeper/inside.bin"), Binary(50000, 3));
}

}   // namespace

}   // namespace brimfile::test
