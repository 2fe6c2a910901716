// Uploads against real servers on loopback: whole trees in ASCII and binary,
// existing remote files and folders, sub-folders and new names in the head
// entry, aliases, broken data connections and unreadable files.
#include "EngineWindow.h"
#include "support/FolderState.h"
#include "support/FtpTestServer.h"
#include "support/OwnUnsentBytes.h"
#include "support/ServerProcess.h"

#include "brimfile/engine/CFtpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brimfile {

namespace {

std::string WithCRLF(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::size_t CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

class VsftpdUpload : public VsftpdFixture {};

TEST_F(VsftpdUpload, ATreeOfAsciiAndBinaryFilesArrivesByteForByte) {
    const std::string text1 = "first\nsecond\n\nlast";
    const std::string text2 = "x\ny\n";
    const std::string bin1 = BinaryBytes(70000, 4);
    const std::string bin2 = BinaryBytes(9000, 5);
    for (const char* folder : {"up", "up/sub", "up/sub/empty", "elsewhere"})
        ASSERT_EQ(::mkdir(Local(folder).c_str(), 0755), 0);
    WriteLocalFile(Local("up/a.txt"), text1);
    WriteLocalFile(Local("up/b.bin"), bin1);
    WriteLocalFile(Local("up/sub/c.TXT"), text2);
    WriteLocalFile(Local("up/sub/d.bin"), bin2);
    WriteLocalFile(Local("elsewhere/secret"), "not to be sent");
    // Inside a folder, links and special files are not sent.
    ASSERT_EQ(::symlink("../elsewhere", Local("up/link-out").c_str()), 0);
    ASSERT_EQ(::symlink("../elsewhere/secret", Local("up/sub/link-file").c_str()), 0);
    ASSERT_EQ(::mkfifo(Local("up/pipe").c_str(), 0644), 0);

    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        std::string into = passive ? "passive" : "active";
        ASSERT_EQ(::mkdir(Remote(into).c_str(), 0777), 0);
        CFtpClient client;
        client.fPassive = passive;
        client.fDownAsTxt = "*.txt";
        EngineWindow window(client);
        ASSERT_TRUE(window.LogIn(*fServer));
        ASSERT_EQ(window.Run(cmd::CWD{into.c_str()}), FtpNoErr);
        cmd::PUT upload = UploadCommand({Local("up")}, kTransferAuto);
        ASSERT_EQ(window.Run(upload), FtpNoErr) << client.ErrorName().c_str();
        EXPECT_TRUE(window.fQuestions.empty());

        std::string base = Remote(into + "/up");
        EXPECT_EQ(ReadLocalFile(base + "/a.txt"), WithCRLF(text1));
        EXPECT_EQ(ReadLocalFile(base + "/sub/c.TXT"), WithCRLF(text2));
        EXPECT_TRUE(ReadLocalFile(base + "/b.bin") == bin1);
        EXPECT_TRUE(ReadLocalFile(base + "/sub/d.bin") == bin2);
        EXPECT_TRUE(IsFolder(base + "/sub/empty"));
        EXPECT_FALSE(LocalExists(base + "/link-out"));
        EXPECT_FALSE(LocalExists(base + "/sub/link-file"));
        EXPECT_FALSE(LocalExists(base + "/pipe"));
        // The percentage is computed on the local sizes.
        ASSERT_FALSE(window.fProgress.empty());
        EXPECT_EQ(window.fProgress.back().percent, 100u);
        ASSERT_EQ(window.Run(cmd::PWD{}), FtpNoErr);
        EXPECT_EQ(client.CurrentDir(), (fServer->Home() + "/" + into).c_str());
    }
}

TEST_F(VsftpdUpload, AnExistingRemoteFileAnsweredNoIsSkipped) {
    WriteLocalFile(Remote("x1"), "remote one");
    WriteLocalFile(Local("x1"), "local one, longer");
    WriteLocalFile(Local("x2"), "local two");
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*fServer));
    cmd::PUT upload = UploadCommand({Local("x1"), Local("x2")});
    window.fAnswer = [](const Question&) { return kBtnNo; };
    ASSERT_EQ(window.Run(upload), FtpNoErr);
    ASSERT_EQ(window.CountOf(FtpFileExistErr), 1u);
    EXPECT_EQ(window.fQuestions[0].text, "x1");
    EXPECT_EQ(window.fQuestions[0].buttons, kBtnOK | kBtnCancel | kBtnYesToAll | kBtnNo | kBtnNoToAll);
    EXPECT_EQ(ReadLocalFile(Remote("x1")), "remote one");
    EXPECT_EQ(ReadLocalFile(Remote("x2")), "local two");
    ASSERT_FALSE(window.fProgress.empty());
    EXPECT_EQ(window.fProgress.back().percent, 100u);

    // Overwriting replaces the remote content.
    window.fAnswer = [](const Question&) { return kBtnOK; };
    cmd::PUT again = UploadCommand({Local("x1")});
    ASSERT_EQ(window.Run(again), FtpNoErr);
    EXPECT_EQ(ReadLocalFile(Remote("x1")), "local one, longer");
}

TEST_F(VsftpdUpload, TheHeadNamesASubFolderAndANewName) {
    ASSERT_EQ(::mkdir(Remote("dest").c_str(), 0777), 0);
    WriteLocalFile(Local("file.bin"), "content");
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*fServer));
    cmd::PUT upload = UploadCommand({Local("file.bin")}, kTransferBinary, "dest/new.bin");
    ASSERT_EQ(window.Run(upload), FtpNoErr) << client.ErrorName().c_str();
    EXPECT_EQ(ReadLocalFile(Remote("dest/new.bin")), "content");
    EXPECT_FALSE(LocalExists(Remote("file.bin")));

    // A sub-folder that is not a direct child of the current folder fails.
    for (const char* head : {"../new.bin", "missing/new.bin"}) {
        SCOPED_TRACE(head);
        ASSERT_EQ(window.Run(cmd::CWD{fServer->Home().c_str()}), FtpNoErr);
        cmd::PUT bad = UploadCommand({Local("file.bin")}, kTransferBinary, head);
        EXPECT_NE(window.Run(bad), FtpNoErr);
        EXPECT_FALSE(LocalExists(fServer->Root() + "/../new.bin"));
    }
}

TEST_F(VsftpdUpload, AnAliasInTheListSendsItsTargetUnderTheTargetsName) {
    ASSERT_EQ(::mkdir(Local("real").c_str(), 0755), 0);
    WriteLocalFile(Local("real/target.bin"), "the target");
    ASSERT_EQ(::symlink("real/target.bin", Local("alias").c_str()), 0);
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*fServer));
    cmd::PUT upload = UploadCommand({Local("alias")});
    ASSERT_EQ(window.Run(upload), FtpNoErr);
    EXPECT_EQ(ReadLocalFile(Remote("target.bin")), "the target");
    EXPECT_FALSE(LocalExists(Remote("alias")));
}

TEST_F(VsftpdUpload, AKeptYesToAllSkipsLaterUnreadableFilesWithoutAQuestion) {
    // Aliases that lead nowhere can't be read.
    ASSERT_EQ(::symlink("gone-1", Local("dangling-1").c_str()), 0);
    ASSERT_EQ(::symlink("gone-2", Local("dangling-2").c_str()), 0);
    WriteLocalFile(Local("fine"), "fine");
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*fServer));
    cmd::PUT upload = UploadCommand({Local("dangling-1"), Local("dangling-2"), Local("fine")});
    window.fAnswer = [](const Question&) { return kBtnYesToAll; };
    ASSERT_EQ(window.Run(upload), FtpNoErr);
    ASSERT_EQ(window.CountOf(FtpFileReadErr), 1u);
    EXPECT_EQ(window.fQuestions[0].text, "dangling-1");
    EXPECT_EQ(window.fQuestions[0].buttons, kBtnOK | kBtnCancel | kBtnYesToAll);
    EXPECT_EQ(ReadLocalFile(Remote("fine")), "fine");
    EXPECT_FALSE(LocalExists(Remote("dangling-1")));
}

// --- the scripted server: commands and odd behaviour ---------------------------

TEST(Upload, AFolderInTheListingIsEnteredAndANewOneIsMade) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    ASSERT_EQ(::mkdir((server->Root() + "/old").c_str(), 0755), 0);
    WriteLocalFile(server->Root() + "/old/kept.txt", "kept");
    for (const char* folder : {"old", "new"}) {
        ASSERT_EQ(::mkdir((server->Scratch() + "/" + folder).c_str(), 0755), 0);
        WriteLocalFile(server->Scratch() + "/" + folder + "/f.bin", folder);
    }
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    cmd::PUT upload = UploadCommand({server->Scratch() + "/old", server->Scratch() + "/new"});
    ASSERT_EQ(window.Run(upload), FtpNoErr) << client.ErrorName().c_str();
    EXPECT_EQ(ReadLocalFile(server->Root() + "/old/kept.txt"), "kept");
    EXPECT_EQ(ReadLocalFile(server->Root() + "/old/f.bin"), "old");
    EXPECT_EQ(ReadLocalFile(server->Root() + "/new/f.bin"), "new");
    auto commands = server->ReceivedCommands();
    EXPECT_EQ(CountStartingWith(commands, "MKD old"), 0u);
    EXPECT_EQ(CountStartingWith(commands, "CWD old"), 1u);
    EXPECT_EQ(CountStartingWith(commands, "MKD new"), 1u);
}

TEST(Upload, AServerThatRenamesAMadeFolderIsFollowed) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("mkd_suffix": "-renamed")");
    ASSERT_TRUE(server);
    ASSERT_EQ(::mkdir((server->Scratch() + "/fresh").c_str(), 0755), 0);
    WriteLocalFile(server->Scratch() + "/fresh/f.bin", "inside");
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    cmd::PUT upload = UploadCommand({server->Scratch() + "/fresh"});
    ASSERT_EQ(window.Run(upload), FtpNoErr) << client.ErrorName().c_str();
    EXPECT_EQ(ReadLocalFile(server->Root() + "/fresh-renamed/f.bin"), "inside");
    EXPECT_FALSE(LocalExists(server->Root() + "/fresh"));
    EXPECT_EQ(CountStartingWith(server->ReceivedCommands(), "CWD /fresh-renamed"), 1u);
}

TEST(Upload, AFolderThatCanNotBeMadeBecomesAQuestionWithTheServersText) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("replies": {"MKD": "550 No %d room."})");
    ASSERT_TRUE(server);
    ASSERT_EQ(::mkdir((server->Scratch() + "/pct%dir").c_str(), 0755), 0);
    WriteLocalFile(server->Scratch() + "/pct%dir/f", "f");
    WriteLocalFile(server->Scratch() + "/after.bin", "after");
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    cmd::PUT upload = UploadCommand({server->Scratch() + "/pct%dir", server->Scratch() + "/after.bin"});
    window.fAnswer = [](const Question&) { return kBtnOK; };
    ASSERT_EQ(window.Run(upload), FtpNoErr);
    ASSERT_EQ(window.CountOf(FtpCdMakeErr), 1u);
    // Names and server texts are copied as they are; the continue text goes
    // at the end, where the message's third argument stands.
    const std::string message = "The remote folder \"pct%dir\" could not be created or opened (No %d room.).";
    EXPECT_EQ(window.fQuestions[0].text, message.c_str());
    EXPECT_EQ(window.fQuestions[0].continueAt, message.size());
    EXPECT_EQ(window.fQuestions[0].buttons, kBtnOK | kBtnCancel | kBtnYesToAll);
    EXPECT_EQ(ReadLocalFile(server->Root() + "/after.bin"), "after");
}

TEST(Upload, AFailedSendFailsTheUploadAndRemovesThePartialFile) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("stor_reset_after": 65536)");
    ASSERT_TRUE(server);
    // An older file of the name stays as it was: the upload never stood
    // under the real name.
    WriteLocalFile(server->Root() + "/large.bin", "old remote content");
    // Larger than what the socket buffers on both ends can take in.
    WriteLocalFile(server->Scratch() + "/large.bin", BinaryBytes(64 << 20));
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    cmd::PUT upload = UploadCommand({server->Scratch() + "/large.bin"});
    window.fAnswer = [](const Question& q) { return q.code == FtpFileExistErr ? kBtnOK : kBtnCancel; };
    EXPECT_EQ(window.Run(upload), FtpSendDataErr);
    ASSERT_EQ(window.CountOf(FtpSendDataErr), 1u);
    EXPECT_EQ(window.fQuestions.back().text, "large.bin");
    EXPECT_EQ(ReadLocalFile(server->Root() + "/large.bin"), "old remote content");
    EXPECT_FALSE(LocalExists(server->Root() + "/.large.bin.part"));
    auto commands = server->ReceivedCommands();
    EXPECT_EQ(CountStartingWith(commands, "STOR .large.bin.part"), 1u);
    EXPECT_EQ(CountStartingWith(commands, "DELE .large.bin.part"), 1u);
    EXPECT_EQ(CountStartingWith(commands, "RNFR"), 0u);
    // The control connection is in step afterwards.
    ASSERT_EQ(window.Run(cmd::PWD{}), FtpNoErr);
}

TEST(Upload, AStopRemovesThePartialRemoteFile) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    WriteLocalFile(server->Root() + "/large.bin", "old remote content");
    WriteLocalFile(server->Scratch() + "/large.bin", BinaryBytes(1 << 20));
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    cmd::PUT upload = UploadCommand({server->Scratch() + "/large.bin"});
    // The user overwrites, then stops at once: the transfer has just begun.
    window.fAnswer = [&](const Question& q) {
        EXPECT_EQ(q.code, FtpFileExistErr);
        client.AbortTransmission();
        return kBtnOK;
    };
    EXPECT_EQ(window.Run(upload), FtpUserErr);
    EXPECT_EQ(ReadLocalFile(server->Root() + "/large.bin"), "old remote content");
    EXPECT_FALSE(LocalExists(server->Root() + "/.large.bin.part"));
    auto commands = server->ReceivedCommands();
    EXPECT_EQ(CountStartingWith(commands, "STOR .large.bin.part"), 1u);
    EXPECT_EQ(CountStartingWith(commands, "ABOR"), 1u);
    EXPECT_EQ(CountStartingWith(commands, "DELE .large.bin.part"), 1u);
    ASSERT_EQ(window.Run(cmd::PWD{}), FtpNoErr);
}

// A file goes up under a partial name and takes its own name when whole.
// A server that does not know RNFR gets the files under their own names,
// and is not asked again.
TEST(Upload, AWholeFileTakesItsNameAndAServerWithoutRenameGetsItDirectly) {
    REQUIRE_SCRIPTED();
    struct Case {
        const char* script;
        bool renames;
    } cases[] = {{"", true}, {R"("replies": {"RNFR": "502 Command not implemented."})", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto server = Scripted(c.script);
        ASSERT_TRUE(server);
        WriteLocalFile(server->Root() + "/a.bin", "old a");
        WriteLocalFile(server->Scratch() + "/a.bin", BinaryBytes(200000));
        WriteLocalFile(server->Scratch() + "/b.bin", "bee");
        CFtpClient client;
        client.fPassive = true;
        EngineWindow window(client);
        ASSERT_TRUE(window.LogIn(*server));
        window.fAnswer = [](const Question&) { return kBtnOK; };
        cmd::PUT upload = UploadCommand({server->Scratch() + "/a.bin", server->Scratch() + "/b.bin"});
        ASSERT_EQ(window.Run(upload), FtpNoErr) << client.ErrorName().c_str();
        EXPECT_EQ(ReadLocalFile(server->Root() + "/a.bin"), BinaryBytes(200000));
        EXPECT_EQ(ReadLocalFile(server->Root() + "/b.bin"), "bee");
        EXPECT_FALSE(LocalExists(server->Root() + "/.a.bin.part"));
        EXPECT_FALSE(LocalExists(server->Root() + "/.b.bin.part"));
        auto commands = server->ReceivedCommands();
        EXPECT_EQ(CountStartingWith(commands, "STOR .a.bin.part"), 1u);
        EXPECT_EQ(CountStartingWith(commands, "RNFR"), c.renames ? 2u : 1u);
        EXPECT_EQ(CountStartingWith(commands, "RNTO a.bin"), c.renames ? 1u : 0u);
        EXPECT_EQ(CountStartingWith(commands, "STOR a.bin"), c.renames ? 0u : 1u);
        EXPECT_EQ(CountStartingWith(commands, "STOR b.bin"), c.renames ? 0u : 1u);
        ASSERT_FALSE(window.fProgress.empty());
        EXPECT_EQ(window.fProgress.back().percent, 100u);
    }
}

// A remote file shorter than the local one (an upload cut earlier) is
// asked about even after Skip All; equal ones stay skipped.
TEST(Upload, SkipAllNeverPassesOverAShorterRemoteFile) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    WriteLocalFile(server->Root() + "/s1.txt", "same");
    WriteLocalFile(server->Root() + "/s2.txt", "same");
    WriteLocalFile(server->Root() + "/big.bin", BinaryBytes(3000).substr(0, 1000));
    WriteLocalFile(server->Root() + "/s3.txt", "same");
    for (const char* name : {"s1.txt", "s2.txt", "s3.txt"}) WriteLocalFile(server->Scratch() + "/" + name, "same");
    WriteLocalFile(server->Scratch() + "/big.bin", BinaryBytes(3000));
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    std::vector<std::string> asked;
    window.fAnswer = [&](const Question& q) {
        asked.push_back(q.text.c_str());
        return q.text == "big.bin" ? kBtnOK : kBtnNoToAll;
    };
    cmd::PUT upload = UploadCommand({server->Scratch() + "/s1.txt", server->Scratch() + "/s2.txt",
                                     server->Scratch() + "/big.bin", server->Scratch() + "/s3.txt"});
    ASSERT_EQ(window.Run(upload), FtpNoErr) << client.ErrorName().c_str();
    EXPECT_EQ(asked, (std::vector<std::string>{"s1.txt", "big.bin"}));
    EXPECT_EQ(ReadLocalFile(server->Root() + "/big.bin"), BinaryBytes(3000));
    EXPECT_EQ(CountStartingWith(server->ReceivedCommands(), "STOR"), 1u);
}

// A stop after the last byte went out but before the server confirmed the
// file (its data connection is no longer read, so no reply comes): the
// transfer is aborted and its partial file removed, the connection stays.
// A server that answers neither ABOR nor anything else is given up on at
// the reply time-out: the window learns the connection is closed and which
// partial file the server keeps.
TEST(Upload, AStopBeforeTheServerConfirmedAbortsAndRemovesThePartialFile) {
    REQUIRE_SCRIPTED();
    struct Case {
        const char* script;
        bool answered;
    } cases[] = {{R"("stor_stall_after": 1)", true}, {R"("stor_stall_after": 1, "replies": {"ABOR": null})", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto server = Scripted(c.script);
        ASSERT_TRUE(server);
        WriteLocalFile(server->Root() + "/small.bin", "old remote content");
        WriteLocalFile(server->Scratch() + "/small.bin", BinaryBytes(4000));
        CFtpClient client;
        client.fPassive = true;
        if (!c.answered) client.fReplyTimeout = 2;
        EngineWindow window(client);
        ASSERT_TRUE(window.LogIn(*server));
        window.fAnswer = [](const Question&) { return kBtnOK; };
        // Every byte is handed over (the socket buffers take them all):
        // the upload waits for the server's reply when it is stopped.
        window.fOnPoll = [&] {
            if (!window.fProgress.empty() && window.fProgress.back().percent == 100) client.AbortTransmission();
        };
        cmd::PUT upload = UploadCommand({server->Scratch() + "/small.bin"});
        EXPECT_EQ(window.Run(upload), FtpUserErr);
        EXPECT_EQ(ReadLocalFile(server->Root() + "/small.bin"), "old remote content");
        auto commands = server->ReceivedCommands();
        EXPECT_EQ(CountStartingWith(commands, "ABOR"), 1u);
        if (c.answered) {
            EXPECT_EQ(CountStartingWith(commands, "DELE .small.bin.part"), 1u);
            EXPECT_TRUE(client.Connected());
            EXPECT_TRUE(client.KeptPartialFile().IsEmpty());
            window.fOnPoll = nullptr;
            ASSERT_EQ(window.Run(cmd::PWD{}), FtpNoErr);
        } else {
            EXPECT_FALSE(client.Connected());
            EXPECT_EQ(client.KeptPartialFile(), ".small.bin.part");
        }
    }
}

// Against a server that stops reading, the sender's socket fills with bytes
// the server does not have: the upload's progress never counts them, so the
// file is never shown further on (or done) than the server is.
TEST(Upload, ProgressFollowsWhatTheServerHas) {
    REQUIRE_SCRIPTED();
    auto server = Scripted(R"("stor_stall_after": 65536)");
    ASSERT_TRUE(server);
    const std::size_t size = 8 << 20;
    WriteLocalFile(server->Scratch() + "/large.bin", BinaryBytes(size));
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    // What the server wrote, under whatever name.
    auto held = [&] { return static_cast<double>(testsupport::BytesInFolder(server->Root())); };
    // What the server's side may hold beyond what it wrote: its socket's
    // queue while it had read little, and a written block not yet flushed.
    constexpr double kServerSlack = 512 << 10;
    double beyond = 0;   // the most the count went beyond it
    double counted = 0;
    bool filled = false;
    window.fOnPoll = [&] {
        counted = static_cast<double>(client.Bytes().done);
        beyond = std::max(beyond, counted - held() - kServerSlack);
        // Once the server has stopped reading and our socket holds megabytes
        // it does not, the upload is stopped.
        if (!filled && held() >= 65536 && testsupport::ownUnsentBytes() >= 2 * kServerSlack) {
            filled = true;
            client.AbortTransmission();
        }
    };
    EXPECT_EQ(window.Run(UploadCommand({server->Scratch() + "/large.bin"})), FtpUserErr);
    EXPECT_TRUE(filled);
    EXPECT_LE(beyond, 0);
    EXPECT_LT(counted, static_cast<double>(size));
}

// A slow link to the server (the throttling proxy fixture): passes control
// and passive data at `rate` bytes a second; it ends with the test.
class SlowLink {
public:
    SlowLink(int serverPort, int rate, const std::string& logPath) {
        const std::vector<std::string> args = {"/usr/bin/python3",
                                               std::string(TY_FIXTURES_DIR) + "/net/throttle_proxy.py",
                                               std::to_string(serverPort),
                                               "--rate",
                                               std::to_string(rate),
                                               "--delay",
                                               "50"};
        int out = -1;
        fPid = testsupport::Spawn(args, logPath, &fInput, &out, &fError);
        if (fPid < 0) return;
        std::string line;
        if (testsupport::ReadLine(out, line, std::chrono::steady_clock::now() + std::chrono::seconds(30)))
            fPort = std::atoi(line.c_str());
        ::close(out);
        if (fPort <= 0) fError = "the proxy gave no port: " + testsupport::ReadFile(logPath);
    }
    ~SlowLink() {
        if (fInput >= 0) ::close(fInput);   // the proxy ends when its input does
        if (fPid > 0 && !testsupport::Reaped(fPid, std::chrono::steady_clock::now() + std::chrono::seconds(10))) {
            ::kill(-fPid, SIGKILL);
            testsupport::Reaped(fPid, std::chrono::steady_clock::now() + std::chrono::seconds(10));
        }
    }
    int Port() const { return fPort; }
    const std::string& Error() const { return fError; }

private:
    pid_t fPid = -1;
    int fInput = -1;
    int fPort = -1;
    std::string fError;
};

// Over a slow link the socket takes the whole file at once and the server
// gets it over seconds: the progress follows the server's file all the
// way, never standing still at what the socket had sent while the server
// goes on receiving.
TEST(Upload, ProgressFollowsTheServerOverASlowLink) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    SlowLink link(server->Port(), 128 << 10, server->Scratch() + "/proxy.log");
    ASSERT_GT(link.Port(), 0) << link.Error();
    const std::size_t size = 768 << 10;
    WriteLocalFile(server->Scratch() + "/slow.bin", BinaryBytes(size));
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_EQ(window.Run(cmd::CONN{("127.0.0.1:" + std::to_string(link.Port())).c_str()}), FtpNoErr);
    ASSERT_EQ(window.Run(cmd::LOGN{server->User().c_str(), server->Password().c_str(), ""}), FtpNoErr);
    auto held = [&] { return static_cast<double>(testsupport::BytesInFolder(server->Root(), "slow.bin")); };
    // What lies between the count and the server's file: the link's buffers
    // and queue, and the bytes of one look at the socket.
    constexpr double kBehind = 320 << 10;
    double worst = 0;   // the most the count lagged behind the server's file
    window.fOnPoll = [&] {
        const double server_has = held();   // first: it only grows
        worst = std::max(worst, server_has - static_cast<double>(client.Bytes().done));
    };
    ASSERT_EQ(window.Run(UploadCommand({server->Scratch() + "/slow.bin"})), FtpNoErr);
    EXPECT_EQ(client.Bytes().done, size);
    EXPECT_LE(worst, kBehind);
}

// A whole upload counts every byte once the server has said it has the file.
TEST(Upload, ProgressIsWholeAfterTheFinalReply) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    const std::size_t size = 3 << 20;
    WriteLocalFile(server->Scratch() + "/whole.bin", BinaryBytes(size));
    CFtpClient client;
    client.fPassive = true;
    EngineWindow window(client);
    ASSERT_TRUE(window.LogIn(*server));
    ASSERT_EQ(window.Run(UploadCommand({server->Scratch() + "/whole.bin"})), FtpNoErr);
    EXPECT_EQ(client.Bytes().done, size);
}

}   // namespace

}   // namespace brimfile
