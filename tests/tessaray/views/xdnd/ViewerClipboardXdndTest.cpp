// A viewer's Copy under a real X server: another program (our peer) reads
// the clipboard afterwards and finds the local files as file URIs and
// their paths as text.
#include "XdndSession.h"
#include "tessaray/views/ViewerFixture.h"

#include "tessaray/model/TYLocalFileSystemRep.h"
#include "tessaray/model/TYMultipleRep.h"
#include "support/TempPath.h"

#include <filesystem>
#include <fstream>

namespace viewertest {
namespace {

using xdndtest::Peer;
using xdndtest::pumpUntil;

// Each test gets a viewer rooted at a fresh temporary folder holding two files, sets the manager's
// current rep, calls copy, and then asks the peer for the clipboard in one type after another. The
// peer is another program, so paste keeps this side's events running until the answer has come.
class ViewerClipboardXdndTest : public ViewerFixture {
protected:
    std::string dir;
    Ref<TYLocalFileSystemRep> site;
    Ref<TYDisplayManager> manager;

    void SetUp() override {
        ViewerFixture::SetUp();
        TYDisplayManager::resetViewFactories();   // the built-in view reads the folder
        // mkdtemp replaces the X's in place, so the template must be a writable string, and dir
        // takes its value only afterwards.
        std::string tmpl = testsupport::TempPath("ty-clipboard-XXXXXX");
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        for (const char* name : {"x y.txt", "b.txt"}) std::ofstream(dir + "/" + name) << "text\n";
        site = platform::make<TYLocalFileSystemRep>();
        ASSERT_TRUE(site->init());
        ASSERT_EQ(site->loadHomeDirectory(nullptr), 1);
        auto top = site->directoryForPath(dir);
        ASSERT_NE(top, nullptr);
        manager = TYDisplayManager::getNewViewerRootedAt(nullptr, site, nullptr, 2, 1, top);
        ASSERT_NE(manager, nullptr);
    }
    // An ASSERT that fails in SetUp leaves manager or site null, hence the guards. The viewer goes
    // before its site, and the folder last, when nothing shown here still uses it.
    void TearDown() override {
        if (manager && manager->window()) manager->window()->close();
        manager.reset();
        if (site) {
            site->hasTerminated(1);
            site->unload();
            site.reset();
        }
        ViewerFixture::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    Ref<TYFileRep> fileRep(const std::string& name) {
        auto rep = site->repForPath(dir + "/" + name);
        EXPECT_NE(rep, nullptr) << name;
        return rep;
    }
    // The clipboard as the peer reads it in the type, a line each.
    static std::vector<std::string> paste(Peer& peer, const std::string& type) {
        peer.send("paste " + type);
        std::vector<std::string> lines;
        EXPECT_TRUE(pumpUntil(
            [&] {
                // One pass takes every line that has arrived, and lines keeps them between passes.
                // "clip /pub/x" yields "/pub/x", as substr(5) drops the word and its space;
                // "clip-end" closes the answer.
                while (auto line = peer.takeLine("clip")) {
                    if (*line == "clip-end") return true;
                    lines.push_back(line->substr(5));
                }
                return false;
            },
            "the peer to read the clipboard as " + type));
        return lines;
    }
    static std::string uriOf(const std::string& path) {
        std::string out = "file://";
        for (char ch : path) out += ch == ' ' ? std::string("%20") : std::string(1, ch);
        return out;
    }
};

TEST_F(ViewerClipboardXdndTest, ThePeerReadsTheCopiedFileAsUriAndText) {
    Peer peer(600, 100, 100, 100);
    ASSERT_TRUE(peer.started());
    peer.waitLine("ready");
    auto rep = fileRep("x y.txt");
    ASSERT_NE(rep, nullptr);
    manager->currentFileRep(rep);
    manager->copy(nullptr);

    EXPECT_EQ(paste(peer, "text/uri-list"), std::vector<std::string>{uriOf(dir + "/x y.txt")});
    // A single path comes as plain text without quotes, even though it holds a space.
    EXPECT_EQ(paste(peer, "UTF8_STRING"), std::vector<std::string>{dir + "/x y.txt"});
}

TEST_F(ViewerClipboardXdndTest, TwoCopiedFilesGiveTwoUrisAndTheirQuotedPaths) {
    Peer peer(600, 100, 100, 100);
    ASSERT_TRUE(peer.started());
    peer.waitLine("ready");
    auto a = fileRep("x y.txt");
    auto b = fileRep("b.txt");
    ASSERT_TRUE(a && b);
    manager->currentFileRep(TYMultipleRep::newWithReps(TYFileRep::RepArray{a, b}, site));
    manager->copy(nullptr);

    EXPECT_EQ(paste(peer, "text/uri-list"), (std::vector<std::string>{uriOf(dir + "/x y.txt"), uriOf(dir + "/b.txt")}));
    // With two files each path is quoted, b.txt too, and one space parts them, all in a single
    // line.
    EXPECT_EQ(paste(peer, "UTF8_STRING"), std::vector<std::string>{"\"" + dir + "/x y.txt\" \"" + dir + "/b.txt\""});
}

TEST_F(ViewerClipboardXdndTest, ARemoteItemIsNeverOfferedAsALocalFile) {
    Peer peer(600, 100, 100, 100);
    ASSERT_TRUE(peer.started());
    peer.waitLine("ready");
    auto remote = makeViewerSite();
    auto rep = add(remote->directoryForPath("/pub"), "x", TYFileType::PlainFile, remote);
    manager->currentFileRep(rep);
    manager->copy(nullptr);
    // The empty list is a real answer and not a timeout, since paste also expects "clip-end" to
    // arrive.
    EXPECT_TRUE(paste(peer, "text/uri-list").empty());
    EXPECT_EQ(paste(peer, "UTF8_STRING"), std::vector<std::string>{"/pub/x"});
    // The manager lets go of the remote rep before its site is unloaded.
    manager->currentFileRep(nullptr);
    remote->hasTerminated(1);
    remote->unload();
}

}   // namespace
}   // namespace viewertest
