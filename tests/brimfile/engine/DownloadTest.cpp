// Downloads against real servers on loopback: whole trees in ASCII and
// binary, existing local files, stopping, broken transfers, names that
// would leave the target folder, and the editor's download.
#include "EngineWindow.h"
#include "support/FtpTestServer.h"

#include "brimfile/engine/CFtpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace brimfile {

namespace {

std::string WithoutCR(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

class VsftpdDownload : public VsftpdFixture {};

TEST_F(VsftpdDownload, ATreeOfAsciiAndBinaryFilesArrivesByteForByte) {
    const std::string text1 = "first line\r\nsecond line\r\n\r\nlast\r\n";
    const std::string text2 = "x\r\ny\r\n";
    const std::string bin1 = BinaryBytes(70000, 1);
    const std::string bin2 = BinaryBytes(9000, 2);
    for (const char* folder : {"tree", "tree/sub", "tree/sub/deeper", "tree/empty"})
        ASSERT_EQ(::mkdir(Remote(folder).c_str(), 0755), 0);
    WriteLocalFile(Remote("tree/a.txt"), text1);
    WriteLocalFile(Remote("tree/b.bin"), bin1);
    WriteLocalFile(Remote("tree/sub/c.TXT"), text2);
    WriteLocalFile(Remote("tree/sub/d.bin"), bin2);
    WriteLocalFile(Remote("tree/sub/deeper/e.txt"), "");
    WriteLocalFile(Remote("tree/run.sh"), "#!/bin/sh\r\n");
    ::chmod(Remote("tree/run.sh").c_str(), 0750);
    WriteLocalFile(Remote("tree/setid.bin"), bin2);
    ::chmod(Remote("tree/setid.bin").c_str(), 06755);

    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        std::string target = Local(passive ? "passive" : "active");
        ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
        // A local folder of the same name is used as it is.
        if (!passive) {
            ASSERT_EQ(::mkdir((target + "/tree").c_str(), 0700), 0);
            WriteLocalFile(target + "/tree/mine", "kept");
        }
        CFtpClient client;
        client.fPassive = passive;
        client.fDownAsTxt = "*.txt, *.html;*.htm";
        EngineWindow window(client);
        ASSERT_TRUE(window.LogIn(*fServer));
        cmd::GET download = DownloadCommand(target, Entries(window, client, {"tree"}), kTransferAuto);
        ASSERT_EQ(window.Run(download), FtpNoErr) << client.ErrorName().c_str();
        EXPECT_TRUE(window.fQuestions.size() == 1 && window.fQuestions[0].code == FtpSetSize);
        ASSERT_EQ(window.fAnnouncedSizes.size(), 1u);
        EXPECT_EQ(window.fAnnouncedSizes[0].second,
                  text1.size() + text2.size() + bin1.size() + 2 * bin2.size() + std::string("#!/bin/sh\r\n").size());

        EXPECT_EQ(ReadLocalFile(target + "/tree/a.txt"), WithoutCR(text1));
        EXPECT_EQ(ReadLocalFile(target + "/tree/sub/c.TXT"), WithoutCR(text2));
        EXPECT_TRUE(ReadLocalFile(target + "/tree/b.bin") == bin1);
        EXPECT_TRUE(ReadLocalFile(target + "/tree/sub/d.bin") == bin2);
        EXPECT_TRUE(LocalExists(target + "/tree/sub/deeper/e.txt"));
        EXPECT_EQ(ReadLocalFile(target + "/tree/sub/deeper/e.txt"), "");
        // A name no template matches travels in binary, its CR kept.
        EXPECT_EQ(ReadLocalFile(target + "/tree/run.sh"), "#!/bin/sh\r\n");
        EXPECT_TRUE(IsFolder(target + "/tree/empty"));
        if (!passive) {
            EXPECT_EQ(ReadLocalFile(target + "/tree/mine"), "kept");
        }
        // Modes come from the listing; set-id and sticky bits never do.
        EXPECT_EQ(Mode(target + "/tree/run.sh"), 0750u);
        EXPECT_EQ(Mode(target + "/tree/setid.bin"), 0645u);
        EXPECT_EQ(Mode(target + "/tree/b.bin"), 0644u);
        // The engine is back where it started.
        ASSERT_EQ(window.Run(cmd::PWD{}), FtpNoErr);
        EXPECT_EQ(client.CurrentDir(), fServer->Home().c_str());
    }
}

TEST_F(VsftpdDownload, ExistingLocalFilesFollowTheAnswers) {
    struct Case {
        const char* trace;
        EQuestionButtons answer;
        std::size_t questions;
        bool replaced;
    } cases[] = {
        {"no to all", kBtnNoToAll, 1, false},
        {"yes to all", kBtnYesToAll, 1, true},
        {"no each time", kBtnNo, 3, false},
        {"yes each time", kBtnOK, 3, true},
    };
    for (const char* name : {"x1", "x2", "x3"}) WriteLocalFile(Remote(name), std::string("new ") + name);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trace);
        for (const char* name : {"x1", "x2", "x3"})
            WriteLocalFile(Local(name), std::string("a longer old content of ") + name);
        CFtpClient client;
        client.fPassive = true;
        EngineWindow window(client);
        ASSERT_TRUE(window.LogIn(*fServer));
        cmd::GET download = DownloadCommand(fServer->Scratch(), Entries(window, client, {"x1", "x2", "x3"}));
        window.fAnswer = [&](const Question&) { return c.answer; };
        ASSERT_EQ(window.Run(download), FtpNoErr);
        ASSERT_EQ(window.CountOf(FtpFileExistErr), c.questions);
        // More items follow the first: all five buttons.
        EXPECT_EQ(window.fQuestions[1].buttons, kBtnOK | kBtnCancel | kBtnYesToAll | kBtnNo | kBtnNoToAll);
        EXPECT_EQ(window.fQuestions[1].text, "x1");
        for (const char* name : {"x1", "x2", "x3"}) {
            // A replaced file holds exactly the new content, nothing of the old.
            std::string expected =
                c.replaced ? std::string("new ") + name : std::string("a longer old content of ") + name;
            EXPECT_EQ(ReadLocalFile(Local(name)), expected);
        }
        // Skipped files still count towards the percentage.
        ASSERT_FALSE(window.fProgress.empty());
        EXPECT_EQ(window.fProgress.back().percent, 100u);
    }
}

TEST_F(VsftpdDownload, AChosenFolderLinkCountsWhatItLeadsTo) {
    // The link is followed like a folder: its files are in the total, so the
    // bytes moved never exceed it.
    ASSERT_EQ(::mkdir(Remote("real").c_str(), 0755), 0);
    WriteLocalFile(Remote("real/big.bin"), BinaryBytes(97 * 1024, 3));
    WriteLocalFile(Remote("small.bin"), BinaryBytes(1024, 4));
    ASSERT_EQ(::symlink("real", Remote("link").c_str()), 0);
    CFtpClient client;
    client.fPassive = true;
    client.fShowAlias = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*fServer));
    std::vector<FileInfoRef> items = Entries(window, client, {"link", "small.bin"});
    ASSERT_EQ(items.size(), 2u);
    ASSERT_TRUE(items[0]->IsLink() && items[0]->IsFolder());
    cmd::GET download = DownloadCommand(fServer->Scratch(), items);
    ASSERT_EQ(window.Run(download), FtpNoErr) << client.ErrorName().c_str();
    EXPECT_TRUE(ReadLocalFile(Local("link/big.bin")) == BinaryBytes(97 * 1024, 3));
    // The walk before the transfer counted what the link leads to.
    EXPECT_EQ(window.fAnnouncedSizes,
              (std::vector<std::pair<std::string, std::uint64_t>>{{"link", std::uint64_t{97} * 1024}}));
    const TransferBytes bytes = client.Bytes();
    EXPECT_EQ(bytes.done, 98u * 1024);
    EXPECT_EQ(bytes.total, 98u * 1024);
}

TEST_F(VsftpdDownload, LinksInsideAFolderGoAsTheOptionsSay) {
    // Inside the chosen folder: a link to a file, a link to a folder, and in
    // that folder links back to itself and to its parent, which would send
    // the walk round. Whatever is not transferred is counted.
    ASSERT_EQ(::mkdir(Remote("tree").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Remote("tree/sub").c_str(), 0755), 0);
    WriteLocalFile(Remote("tree/f.txt"), "plain");
    WriteLocalFile(Remote("tree/sub/g.bin"), "inner");
    ASSERT_EQ(::symlink("f.txt", Remote("tree/filelink").c_str()), 0);
    ASSERT_EQ(::symlink("sub", Remote("tree/sublink").c_str()), 0);
    ASSERT_EQ(::symlink("..", Remote("tree/sub/up").c_str()), 0);
    ASSERT_EQ(::symlink(".", Remote("tree/sub/self").c_str()), 0);
    struct Case {
        const char* name;
        bool show, follow;
        bool followed;   // filelink and sublink arrive
        int leftOut;
    };
    const Case cases[] = {
        // up and self are left out twice: in sub and in sublink.
        {"shown and followed", true, true, true, 4},
        {"shown, not followed", true, false, false, 4},
        {"not shown", false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = Local(c.name);
        ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
        CFtpClient client;
        client.fPassive = true;
        client.fShowAlias = c.show;
        client.fResolveLinks = c.follow;
        EngineWindow window(client);
        ASSERT_TRUE(window.LogIn(*fServer));
        ASSERT_EQ(window.Run(DownloadCommand(target, Entries(window, client, {"tree"}))), FtpNoErr)
            << client.ErrorName().c_str();
        EXPECT_EQ(ReadLocalFile(target + "/tree/f.txt"), "plain");
        EXPECT_EQ(ReadLocalFile(target + "/tree/sub/g.bin"), "inner");
        EXPECT_EQ(LocalExists(target + "/tree/filelink"), c.followed);
        EXPECT_EQ(LocalExists(target + "/tree/sublink/g.bin"), c.followed);
        if (c.followed) {
            EXPECT_EQ(ReadLocalFile(target + "/tree/filelink"), "plain");
            EXPECT_EQ(ReadLocalFile(target + "/tree/sublink/g.bin"), "inner");
        }
        for (const char* loop : {"/tree/sub/up", "/tree/sub/self", "/tree/sublink/up", "/tree/sublink/self"})
            EXPECT_FALSE(LocalExists(target + loop)) << loop;
        EXPECT_EQ(client.LinksLeftOut(), c.leftOut);
        // The total announced before the transfer is what came.
        const TransferBytes bytes = client.Bytes();
        EXPECT_EQ(bytes.done, bytes.total);
        EXPECT_EQ(bytes.total, c.followed ? 20u : 10u);
    }
}

TEST_F(VsftpdDownload, EmptyFilesStillToComeTakeTime) {
    // Twenty empty files: no bytes are left, but files are. Halfway, a
    // question stops the transfer while the time left is read.
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) {
        names.push_back("e" + std::to_string(100 + i));
        WriteLocalFile(Remote(names.back()), "");
    }
    WriteLocalFile(Local("e110"), "old");
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*fServer));
    cmd::GET download = DownloadCommand(fServer->Scratch(), Entries(window, client, names));
    std::optional<TransferProgress> halfway;
    window.fOnQuestion = [&](const Question& q) {
        if (q.code == FtpFileExistErr) halfway = client.Progress();
    };
    window.fAnswer = [](const Question&) { return kBtnNo; };
    ASSERT_EQ(window.Run(download), FtpNoErr) << client.ErrorName().c_str();
    ASSERT_TRUE(halfway.has_value());
    EXPECT_GT(halfway->secondsLeft, 0u);
    // At the end nothing is left.
    ASSERT_FALSE(window.fProgress.empty());
    EXPECT_EQ(client.Progress().secondsLeft, 0u);
}

TEST_F(VsftpdDownload, CancelAtAnExistingFileStopsTheWholeDownload) {
    WriteLocalFile(Remote("one"), "1");
    WriteLocalFile(Remote("two"), "2");
    WriteLocalFile(Local("one"), "old");
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*fServer));
    cmd::GET download = DownloadCommand(fServer->Scratch(), Entries(window, client, {"one", "two"}));
    EXPECT_EQ(window.Run(download), FtpFileExistErr);
    EXPECT_EQ(ReadLocalFile(Local("one")), "old");
    EXPECT_FALSE(LocalExists(Local("two")));
}

TEST_F(VsftpdDownload, NamesThatWouldLeaveTheTargetFolderAreRefused) {
    WriteLocalFile(Remote("plain.bin"), "ok");
    ASSERT_EQ(::mkdir((fServer->Root() + "/../up").c_str(), 0755), 0);
    WriteLocalFile(fServer->Root() + "/../up/inside.bin", "in");
    ASSERT_EQ(::mkdir(Local("target").c_str(), 0755), 0);
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*fServer));
    // Items as a listing could name them: a file and a folder that climb up.
    auto items = Entries(window, client, {"plain.bin"});
    items.push_back(std::make_shared<FileInfoClass>("../escape.bin", 2, 0u, static_cast<const UTCDateTime*>(nullptr)));
    items.push_back(std::make_shared<FileInfoClass>("../up", 0, static_cast<std::uint32_t>(kAttrFolder),
                                                    static_cast<const UTCDateTime*>(nullptr)));
    items.push_back(std::make_shared<FileInfoClass>("a/b", 2, 0u, static_cast<const UTCDateTime*>(nullptr)));
    cmd::GET download = DownloadCommand(Local("target"), items);
    window.fAnswer = [](const Question&) { return kBtnOK; };
    ASSERT_EQ(window.Run(download), FtpNoErr);
    EXPECT_EQ(ReadLocalFile(Local("target/plain.bin")), "ok");
    EXPECT_FALSE(LocalExists(Local("escape.bin")));
    EXPECT_FALSE(LocalExists(Local("up")));
    EXPECT_FALSE(LocalExists(Local("inside.bin")));
    EXPECT_EQ(window.CountOf(FtpFileCreateErr), 2u);
    EXPECT_EQ(window.CountOf(FtpDirCreateErr), 1u);
}

TEST_F(VsftpdDownload, OneFileUnderANewNameAndTheEditorsDownload) {
    WriteLocalFile(Remote("page.html"), "<p>\r\n");
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*fServer));
    auto items = Entries(window, client, {"page.html"});
    cmd::GET renamed = DownloadCommand(fServer->Scratch(), items, kTransferASCII, "copy.html");
    ASSERT_EQ(window.Run(renamed), FtpNoErr);
    EXPECT_EQ(ReadLocalFile(Local("copy.html")), "<p>\n");
    EXPECT_FALSE(LocalExists(Local("page.html")));

    // The editor's copy was made by the window; the engine fills it in.
    WriteLocalFile(Local("edit-copy.html"), "stale content that is longer");
    CFileInfoList editor;
    editor.Add(std::make_shared<FileInfoClass>(static_cast<const FSSpec*>(nullptr), "", 0, 0u, nullptr));
    auto item = std::make_shared<FileInfoClass>(*items[0]);
    FSSpec copy(Local("edit-copy.html"));
    item->SetInfo(&copy);
    editor.Add(item);
    ASSERT_EQ(window.Run(cmd::GETBBE{editor, kTransferBinary}), FtpNoErr);
    EXPECT_EQ(ReadLocalFile(Local("edit-copy.html")), "<p>\r\n");
    ASSERT_EQ(window.fEditorFiles.size(), 1u);
    EXPECT_EQ(window.fEditorFiles[0], Local("edit-copy.html"));
}

// A disk that is full: the editor's download writes into /dev/full, where
// every write fails with ENOSPC. The question and the command's error name
// the system's reason.
TEST_F(VsftpdDownload, AFullDiskIsNamedAsTheReason) {
    WriteLocalFile(Remote("big200.bin"), BinaryBytes(300000));
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*fServer));
    auto items = Entries(window, client, {"big200.bin"});
    ASSERT_EQ(items.size(), 1u);
    CFileInfoList editor;
    editor.Add(std::make_shared<FileInfoClass>(static_cast<const FSSpec*>(nullptr), "", 0, 0u, nullptr));
    auto item = std::make_shared<FileInfoClass>(*items[0]);
    FSSpec full("/dev/full");
    item->SetInfo(&full);
    editor.Add(item);
    window.fAnswer = [](const Question&) { return kBtnOK; };
    EXPECT_EQ(window.Run(cmd::GETBBE{editor, kTransferBinary}), FtpNoErr);
    ASSERT_EQ(window.CountOf(FtpFileWriteErr), 1u);
    const auto asked = std::find_if(window.fQuestions.begin(), window.fQuestions.end(),
                                    [](const Question& q) { return q.code == FtpFileWriteErr; });
    EXPECT_EQ(asked->text, "big200.bin");
    EXPECT_EQ(asked->reason, "No space left on device");
    EXPECT_TRUE(window.fEditorFiles.empty());

    // Cancelled, the command ends with the error and its reason.
    window.fAnswer = [](const Question&) { return kBtnCancel; };
    EXPECT_EQ(window.Run(cmd::GETBBE{editor, kTransferBinary}), FtpFileWriteErr);
    EXPECT_EQ(client.LocalReason(), "No space left on device");
    EXPECT_NE(std::string(client.ErrorName().c_str()).find("No space left on device"), std::string::npos)
        << client.ErrorName().c_str();
    // The connection is still in step.
    EXPECT_EQ(window.Run(cmd::PWD{}), FtpNoErr);
}

// Names that hold a CR or a NUL byte are listed whole (the NUL held as
// LF) and never sent: fetching one is refused, and no other file (the one
// named by the part before that byte) is fetched in its place.
TEST(Download, NamesHoldingCROrNULAreListedWholeAndNeverFetchAsAnotherFile) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(
        R"("list_text": "-rw-r--r-- 1 u g 5 Jan  5  2003 cr\rname.txt\r\n-rw-r--r-- 1 u g 5 Jan  5  2003 nul\u0000name.txt\r\n-rw-r--r-- 1 u g 5 Jan  5  2003 plain.txt\r\n")");
    ASSERT_TRUE(server);
    for (const char* other : {"cr", "nul", "plain.txt"}) WriteLocalFile(server->Root() + "/" + other, "other");
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    ASSERT_EQ(window.Run(cmd::LIST{}), FtpNoErr);
    std::vector<std::string> names;
    FileInfoRef entry;
    const CFileInfoList listing = client.FileList();
    for (int i = 0; listing.Get(entry, i);) names.emplace_back(entry->name.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"cr\rname.txt", "nul\nname.txt", "plain.txt"}));

    for (const char* name : {"cr\rname.txt", "nul\nname.txt"}) {
        SCOPED_TRACE(name[0] == 'c' ? "CR" : "NUL");
        EXPECT_EQ(window.Run(DownloadCommand(server->Scratch(), Entries(window, client, {name}))), FtpCmdTooLong);
        std::vector<std::string> commands = server->ReceivedCommands();
        EXPECT_EQ(
            std::count_if(commands.begin(), commands.end(),
                          [](const std::string& c) { return c.rfind("RETR", 0) == 0 || c.rfind("SIZE", 0) == 0; }),
            0);
        EXPECT_TRUE(std::filesystem::is_empty(server->Scratch())) << "a file was made";
    }
    // The plain name next to them comes as usual.
    ASSERT_EQ(window.Run(DownloadCommand(server->Scratch(), Entries(window, client, {"plain.txt"}))), FtpNoErr);
    EXPECT_EQ(ReadLocalFile(server->Scratch() + "/plain.txt"), "other");
}

// --- odd servers -------------------------------------------------------------

TEST(Download, AStopInTheMiddleOfAFileDeletesItAndSendsAbor) {
    REQUIRE_SCRIPTED();
    // The server sends the first 4096 bytes and then waits.
    auto server = Scripted(R"("retr_hold": 4096)");
    ASSERT_TRUE(server);
    WriteLocalFile(server->Root() + "/big.bin", BinaryBytes(100000));
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    cmd::GET download = DownloadCommand(server->Scratch(), Entries(window, client, {"big.bin"}));
    bool stopped = false;
    window.fOnPoll = [&] {
        if (!stopped && !window.fProgress.empty()) {
            // The bytes go into a partial file beside it, never under the name.
            EXPECT_FALSE(LocalExists(server->Scratch() + "/big.bin"));
            EXPECT_TRUE(LocalExists(server->Scratch() + "/.big.bin.part"));
            client.AbortTransmission();
            stopped = true;
        }
    };
    EXPECT_EQ(window.Run(download), FtpUserErr);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(client.Aborting());
    EXPECT_FALSE(LocalExists(server->Scratch() + "/big.bin"));
    EXPECT_FALSE(LocalExists(server->Scratch() + "/.big.bin.part"));
    EXPECT_TRUE(Contains(server->ReceivedCommands(), "ABOR"));
    // The replies are still in step: the next command works.
    ASSERT_EQ(window.Run(cmd::PWD{}), FtpNoErr);
    EXPECT_EQ(client.CurrentDir(), "/");
}

TEST(Download, ATransferThatEndsShortOfTheAnnouncedSizeFails) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("retr_limit": 1000)");
    ASSERT_TRUE(server);
    WriteLocalFile(server->Root() + "/five.bin", BinaryBytes(5000));
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    cmd::GET download = DownloadCommand(server->Scratch(), Entries(window, client, {"five.bin"}));
    EXPECT_EQ(window.Run(download), FtpRecvDataErr);
    ASSERT_EQ(window.CountOf(FtpRecvDataErr), 1u);
    EXPECT_EQ(window.fQuestions.back().text, "five.bin");
    EXPECT_FALSE(LocalExists(server->Scratch() + "/five.bin"));
    EXPECT_EQ(client.FailedFile(), "five.bin");

    // A file that was there before stays as it was, even when the user
    // chose to replace it; nothing partial is left beside it.
    WriteLocalFile(server->Scratch() + "/five.bin", "the earlier file");
    window.fAnswer = [](const Question& q) { return q.code == FtpFileExistErr ? kBtnOK : kBtnCancel; };
    EXPECT_EQ(window.Run(download), FtpRecvDataErr);
    EXPECT_EQ(ReadLocalFile(server->Scratch() + "/five.bin"), "the earlier file");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(server->Scratch()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"five.bin"});
}

TEST_F(VsftpdDownload, TheServersModificationTimeIsKept) {
    WriteLocalFile(Remote("old.bin"), BinaryBytes(5000));
    WriteLocalFile(Remote("old.txt"), "line\r\n");
    const std::time_t when = 1136214245;   // 2006-01-02 15:04:05 UTC
    for (const char* name : {"old.bin", "old.txt"}) {
        struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Remote(name).c_str(), times, 0), 0);
    }
    CFtpClient client;
    client.fPassive = true;
    client.fDownAsTxt = "*.txt";
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*fServer));
    cmd::GET download =
        DownloadCommand(fServer->Scratch(), Entries(window, client, {"old.bin", "old.txt"}), kTransferAuto);
    ASSERT_EQ(window.Run(download), FtpNoErr) << client.ErrorName().c_str();
    for (const char* name : {"old.bin", "old.txt"}) {
        struct stat st {};
        ASSERT_EQ(::stat(Local(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mtime, when) << name;
    }
}

// The listed mode less the process's umask, whether the mode comes from
// the listing or is the fixed one of the "DefPerm" preference.
TEST_F(VsftpdDownload, ModesAreTheListedOnesLessTheUmask) {
    WriteLocalFile(Remote("open.bin"), BinaryBytes(100));
    ::chmod(Remote("open.bin").c_str(), 0777);
    WriteLocalFile(Remote("setid.bin"), BinaryBytes(100));
    ::chmod(Remote("setid.bin").c_str(), 06777);
    struct Case {
        bool defPerm;
        mode_t mask;
        unsigned open, setid;
    } cases[] = {
        {false, 027, 0750, 0640},
        {false, 077, 0700, 0600},
        {false, 0, 0777, 0667},   // "s" gives no execute bit, and no set-id bit
        {true, 077, 0600, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << std::oct << c.mask << (c.defPerm ? ", DefPerm" : ""));
        for (const char* name : {"open.bin", "setid.bin"}) ::unlink(Local(name).c_str());
        CFtpClient client;
        client.fPassive = true;
        client.fDefPerm = c.defPerm;
        EngineWindow window(client);
        ASSERT_TRUE(window.LogIn(*fServer));
        cmd::GET download = DownloadCommand(fServer->Scratch(), Entries(window, client, {"open.bin", "setid.bin"}));
        const mode_t before = ::umask(c.mask);
        const BrimfileError error = window.Run(download);
        ::umask(before);
        ASSERT_EQ(error, FtpNoErr) << client.ErrorName().c_str();
        EXPECT_EQ(Mode(Local("open.bin")), c.open);
        EXPECT_EQ(Mode(Local("setid.bin")), c.setid);
    }
}

}   // namespace

}   // namespace brimfile
