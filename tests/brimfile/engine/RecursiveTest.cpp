// The commands that walk a remote tree: remove, size, find and recursive
// permissions, against real servers on loopback.
#include "EngineWindow.h"
#include "support/FtpTestServer.h"

#include "brimfile/engine/CFtpClient.h"
#include "brimfile/engine/TextFromResource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brimfile {

namespace {

// The position of a command in the log, or -1.
long At(const std::vector<std::string>& commands, const std::string& command) {
    // The whole command must match, and the first match counts.
    auto it = std::find(commands.begin(), commands.end(), command);
    return it == commands.end() ? -1 : static_cast<long>(it - commands.begin());
}

CFileInfoList ItemList(const std::vector<FileInfoRef>& items) {
    CFileInfoList list;
    // Each entry is copied into a new object, so the list handed to a command does not share its
    // items with the caller's.
    for (const auto& item : items) list.Add(std::make_shared<FileInfoClass>(*item));
    return list;
}

// --- remove ------------------------------------------------------------------

TEST(RecursiveRemove, ContentsGoBeforeTheirFoldersAndLinksAreNeverEntered) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    const std::string root = server->Root();
    for (const char* folder : {"tree", "tree/sub", "tree/sub/deeper", "outside"})
        ASSERT_EQ(::mkdir((root + "/" + folder).c_str(), 0755), 0);
    // The files have different names because the commands carry bare names without a path; this
    // way each one can be found in the log.
    WriteLocalFile(root + "/tree/f1", "1");
    WriteLocalFile(root + "/tree/sub/f2", "2");
    WriteLocalFile(root + "/tree/sub/deeper/f3", "3");
    WriteLocalFile(root + "/outside/keep.txt", "keep");
    // A link to a folder outside the tree, named as that folder is.
    ASSERT_EQ(::symlink("../outside", (root + "/tree/outside").c_str()), 0);

    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    CFileInfoList list = ItemList(Entries(window, client, {"tree"}));
    ASSERT_EQ(window.Run(cmd::RMV{list}), FtpNoErr) << client.Reply().Message();

    EXPECT_FALSE(LocalExists(root + "/tree"));
    EXPECT_EQ(ReadLocalFile(root + "/outside/keep.txt"), "keep");
    auto commands = server->ReceivedCommands();
    long f3 = At(commands, "DELE f3"), deeper = At(commands, "RMD deeper"), f2 = At(commands, "DELE f2"),
         sub = At(commands, "RMD sub"), f1 = At(commands, "DELE f1"), tree = At(commands, "RMD tree"),
         link = At(commands, "DELE outside");
    // A command that was never sent has position -1, which would pass the less-than checks below,
    // so presence is settled first.
    ASSERT_TRUE(f3 >= 0 && deeper >= 0 && f2 >= 0 && sub >= 0 && f1 >= 0 && tree >= 0 && link >= 0);
    // An FTP server normally refuses to remove a folder that still has contents, so each RMD must
    // follow everything inside it. Items side by side, such as f1 and sub, have no fixed order and
    // are not compared.
    EXPECT_LT(f3, deeper);
    EXPECT_LT(deeper, sub);
    EXPECT_LT(f2, sub);
    EXPECT_LT(sub, tree);
    EXPECT_LT(f1, tree);
    EXPECT_LT(link, tree);
    // Had the link been entered, the file behind it would have been deleted by its bare name.
    EXPECT_EQ(At(commands, "DELE keep.txt"), -1);
    // Back in the folder it started in.
    ASSERT_EQ(window.Run(cmd::PWD{}), FtpNoErr);
    // CurrentDir holds the reply to the last command, here the folder that PWD reported.
    EXPECT_EQ(client.CurrentDir(), "/");
}

TEST(RecursiveRemove, AFolderLinkInTheListIsRemovedAsALink) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    ASSERT_EQ(::mkdir((server->Root() + "/real").c_str(), 0755), 0);
    WriteLocalFile(server->Root() + "/real/inside", "x");
    ASSERT_EQ(::symlink("real", (server->Root() + "/real-link").c_str()), 0);
    CFtpClient client;
    client.fPassive = true;
    client.fShowAlias = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    auto items = Entries(window, client, {"real-link"});
    ASSERT_EQ(items.size(), 1u);
    // The entry carries both bits, so a removal that looked at the folder bit alone would go into
    // real and delete inside.
    EXPECT_EQ(items[0]->attributes, kAttrLink | kAttrFolder);
    CFileInfoList list = ItemList(items);
    ASSERT_EQ(window.Run(cmd::RMV{list}), FtpNoErr);
    EXPECT_FALSE(LocalExists(server->Root() + "/real-link"));
    EXPECT_EQ(ReadLocalFile(server->Root() + "/real/inside"), "x");
}

TEST(RecursiveRemove, TheFirstFailureEndsTheRemoval) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    WriteLocalFile(server->Root() + "/after", "stays");
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    CFileInfoList list;
    // The entries are made by hand, as no listing could contain a file that is not there. The
    // failing one comes first: after survives only if the removal ends at once.
    list.Add(std::make_shared<FileInfoClass>("missing", 1, 0u, static_cast<const UTCDateTime*>(nullptr)));
    list.Add(std::make_shared<FileInfoClass>("after", 5, 0u, static_cast<const UTCDateTime*>(nullptr)));
    EXPECT_EQ(window.Run(cmd::RMV{list}), FtpReplyErr);
    EXPECT_EQ(ReadLocalFile(server->Root() + "/after"), "stays");
    std::string prefix = TextFromResource("MsgCantRmFD");
    // Only the fixed beginning is compared, since the rest depends on the failure; the next check
    // asks that something does follow it.
    EXPECT_EQ(std::strncmp(client.Reply().Message(), prefix.c_str(), prefix.size()), 0) << client.Reply().Message();
    EXPECT_GT(std::strlen(client.Reply().Message()), prefix.size());
}

// --- size and find -----------------------------------------------------------

class VsftpdTree : public VsftpdFixture {
protected:
    void SetUp() override {
        VsftpdFixture::SetUp();
        // A fatal failure or skip in the base SetUp leaves only that function, so the missing
        // server must be checked here before it is used.
        if (!fServer) return;
        const std::string root = fServer->Root();
        for (const char* folder : {"size", "size/empty", "tree", "tree/sub", "tree/sub/deep", "tree/sub/txt-dir"})
            ASSERT_EQ(::mkdir((root + "/" + folder).c_str(), 0755), 0);
        // Known lengths make the sums easy to check: two files of 100 bytes here, and five files
        // of one byte each under tree.
        WriteLocalFile(root + "/size/one", std::string(100, 'a'));
        WriteLocalFile(root + "/size/two", std::string(100, 'b'));
        WriteLocalFile(root + "/tree/a.txt", "a");
        WriteLocalFile(root + "/tree/b.bin", "b");
        WriteLocalFile(root + "/tree/sub/c.txt", "c");
        WriteLocalFile(root + "/tree/sub/d.TXT", "d");
        WriteLocalFile(root + "/tree/sub/deep/e.txt", "e");
        fClient.fPassive = true;
        ASSERT_TRUE(fWindow.LogIn(*fServer));
    }

    // The path as the server names it, built on Home(); Root() is used for making the same files
    // locally.
    std::string Path(const std::string& relative) const { return fServer->Home() + "/" + relative; }

    std::vector<std::string> Found() const {
        std::vector<std::string> paths;
        FileInfoRef entry;
        const CFileInfoList found = fClient.FoundList();
        // The loop has no step of its own: Get moves i forward and returns false after the last
        // entry.
        for (int i = 0; found.Get(entry, i);) paths.emplace_back(entry->name.c_str());
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // The mode picks both depth and delivery: Y searches all levels and collects the hits in
    // FoundList, N does so for the top folder only, and y searches all levels but puts each hit to
    // the window as a question.
    BrimfileError Find(const char* pattern, const char* folder, const char* mode) {
        return fWindow.Run(cmd::FIND{pattern, folder, mode});
    }

    // Must stay above fWindow, which holds on to this client: members are built in this order and
    // destroyed in reverse.
    CFtpClient fClient;
    EngineWindow fWindow{fClient};
};

TEST_F(VsftpdTree, SizeCountsBytesFilesAndFoldersBelowTheFolder) {
    ASSERT_EQ(fWindow.Run(cmd::SIZE{"size"}), FtpNoErr);
    // SIZE leaves its result in CurrentDir as bytes, files and folders. The starting folder is not
    // counted, so the one folder is size/empty.
    EXPECT_EQ(fClient.CurrentDir(), "200 2 1");
    ASSERT_EQ(fWindow.Run(cmd::SIZE{"tree"}), FtpNoErr);
    // Five files of one byte, and the folders sub, deep and txt-dir.
    EXPECT_EQ(fClient.CurrentDir(), "5 5 3");
    ASSERT_EQ(fWindow.Run(cmd::PWD{}), FtpNoErr);
    // CurrentDir held the size result until now, so PWD has to run before it shows a folder again,
    // and it shows that the walk went back to its start.
    EXPECT_EQ(fClient.CurrentDir(), fServer->Home().c_str());
}

TEST_F(VsftpdTree, FindInListModeCollectsTheHits) {
    ASSERT_EQ(Find("*.txt", "tree", "Y"), FtpNoErr);
    // Four files and no folder. The pattern ignores case, so d.TXT is among them.
    EXPECT_EQ(fClient.CurrentDir(), "4 0");
    EXPECT_EQ(Found(), (std::vector<std::string>{Path("tree/a.txt"), Path("tree/sub/c.txt"), Path("tree/sub/d.TXT"),
                                                 Path("tree/sub/deep/e.txt")}));
    // Not recursive: the top folder only.
    ASSERT_EQ(Find("*.txt", "tree", "N"), FtpNoErr);
    EXPECT_EQ(Found(), (std::vector<std::string>{Path("tree/a.txt")}));
    // Folders match too.
    ASSERT_EQ(Find("txt*", "tree", "Y"), FtpNoErr);
    // The pattern is tied to the start of the name: txt-dir matches, while a.txt does not.
    EXPECT_EQ(fClient.CurrentDir(), "0 1");
    ASSERT_EQ(Found(), (std::vector<std::string>{Path("tree/sub/txt-dir")}));
    FileInfoRef hit;
    int index = 0;
    ASSERT_TRUE(fClient.FoundList().Get(hit, index));
    EXPECT_TRUE(hit->IsFolder());
    // The empty pattern matches every item.
    ASSERT_EQ(Find("", "tree", "Y"), FtpNoErr);
    // All of tree's contents, the same five files and three folders that SIZE counts.
    EXPECT_EQ(fClient.CurrentDir(), "5 3");
    // The search leaves the engine where it was.
    ASSERT_EQ(fWindow.Run(cmd::PWD{}), FtpNoErr);
    EXPECT_EQ(fClient.CurrentDir(), fServer->Home().c_str());
}

TEST_F(VsftpdTree, FindInNoticeModeReportsEveryHitAndStopsWhenTold) {
    // The small y sends each hit to the window as an FtpFileFound question, which the loop below
    // gathers; the list stays empty.
    ASSERT_EQ(Find("*.txt", "tree", "y"), FtpNoErr);
    std::vector<std::string> hits;
    for (const auto& q : fWindow.fQuestions)
        if (q.code == FtpFileFound) {
            // The text is one letter for the kind, F for a file or D for a folder, directly
            // followed by the full path.
            hits.push_back(q.text.c_str());
            // Each file's size as its listing gives it.
            EXPECT_EQ(q.size, std::optional<std::uint64_t>(1)) << q.text.c_str();
        }
    std::sort(hits.begin(), hits.end());
    EXPECT_EQ(hits, (std::vector<std::string>{"F" + Path("tree/a.txt"), "F" + Path("tree/sub/c.txt"),
                                              "F" + Path("tree/sub/d.TXT"), "F" + Path("tree/sub/deep/e.txt")}));
    EXPECT_TRUE(fClient.FoundList().IsEmpty());
    // A folder has no size.
    fWindow.fQuestions.clear();
    ASSERT_EQ(Find("txt*", "tree", "y"), FtpNoErr);
    ASSERT_EQ(fWindow.CountOf(FtpFileFound), 1u);
    for (const auto& q : fWindow.fQuestions)
        if (q.code == FtpFileFound) {
            EXPECT_EQ(q.text.c_str(), "D" + Path("tree/sub/txt-dir"));
            EXPECT_FALSE(q.size.has_value());
        }

    // A refused hit ends the search; the engine still goes back.
    fWindow.fAnswer = [](const Question&) { return kBtnCancel; };
    Find("*", "tree", "y");
    // The pattern matches eight items under tree, so a single question shows that the refusal
    // ended the search.
    EXPECT_EQ(fWindow.CountOf(FtpFileFound), 1u);
    ASSERT_EQ(fWindow.Run(cmd::PWD{}), FtpNoErr);
    EXPECT_EQ(fClient.CurrentDir(), fServer->Home().c_str());
}

// --- permissions -------------------------------------------------------------

TEST(RecursivePermissions, EveryItemButLinksGetsTheModeFolderFirst) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    const std::string root = server->Root();
    // The folders start at 0700 and the target at 0600, so 0750 on an item can only come from the
    // command.
    for (const char* folder : {"tree", "tree/sub"}) ASSERT_EQ(::mkdir((root + "/" + folder).c_str(), 0700), 0);
    WriteLocalFile(root + "/tree/a", "a");
    WriteLocalFile(root + "/tree/sub/b", "b");
    WriteLocalFile(root + "/target", "t");
    ::chmod((root + "/target").c_str(), 0600);
    // A chmod by name normally follows a link, so a command sent for this one would show up as a
    // changed mode on target.
    ASSERT_EQ(::symlink("../target", (root + "/tree/link").c_str()), 0);

    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    // The mode travels as octal text, and Y asks for everything below the folder as well.
    ASSERT_EQ(window.Run(cmd::PERM{"tree", "750", "Y"}), FtpNoErr) << client.Reply().Message();
    for (const char* item : {"tree", "tree/a", "tree/sub", "tree/sub/b"})
        EXPECT_EQ(Mode(root + "/" + item), 0750u) << item;
    EXPECT_EQ(Mode(root + "/target"), 0600u);
    auto commands = server->ReceivedCommands();
    long folder = At(commands, "SITE CHMOD 750 tree"), a = At(commands, "SITE CHMOD 750 a"),
         sub = At(commands, "SITE CHMOD 750 sub"), b = At(commands, "SITE CHMOD 750 b");
    // As in the remove test, a missing command would be -1 and slip through the order checks.
    ASSERT_TRUE(folder >= 0 && a >= 0 && sub >= 0 && b >= 0);
    // Each folder gets its mode before the items in it; a and sub lie side by side, so their order
    // is left open.
    EXPECT_LT(folder, a);
    EXPECT_LT(sub, b);
    EXPECT_EQ(At(commands, "SITE CHMOD 750 link"), -1);

    // Without recursion: one command for the item itself.
    ASSERT_EQ(window.Run(cmd::PERM{"tree/a", "640", "N"}), FtpNoErr);
    EXPECT_EQ(Mode(root + "/tree/a"), 0640u);
    // Still the mode of the recursive run, so the single command touched nothing else.
    EXPECT_EQ(Mode(root + "/tree/sub/b"), 0750u);
}

}   // namespace

}   // namespace brimfile
