// Plays the main window for the engine's tests: starts commands, polls the
// engine as the window's timer does, and answers its questions with answers
// the test chooses.
//
//   CFtpClient client;
//   EngineWindow window(client);
//   ASSERT_TRUE(window.LogIn(*server));
//   window.fAnswer = [](const Question& q) { return q.code == FtpFileExistErr ? kBtnNoToAll : kBtnOK; };
//   EXPECT_EQ(window.Run(DownloadCommand(folder, items)), FtpNoErr);
#pragma once

#include "support/FtpTestServer.h"

#include "brimfile/engine/CFtpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brimfile {

class EngineWindow {
public:
    // Results of Run for a command that did not run to its end.
    static constexpr BrimfileError kNotStarted = static_cast<BrimfileError>(0xFFFF);
    static constexpr BrimfileError kNotEnded = static_cast<BrimfileError>(0xFFFE);
    // How long a command may take before the window gives up on it: only a
    // safety net for a hung engine, the tests' commands end long before.
    static constexpr std::chrono::seconds kCommandLimit{120};

    explicit EngineWindow(CFtpClient& client) : fClient(client) {}

    // The button that answers a question other than the log-in prompts and
    // the notices; by default Cancel (OK for FtpFileFound), as the window
    // does for codes it does not ask.
    std::function<EQuestionButtons(const Question&)> fAnswer;
    // The texts that answer the log-in prompts; a missing one cancels.
    std::string fUserAnswer, fPasswordAnswer, fAccountAnswer;
    bool fCancelLogin = false;
    // Runs at every poll, e.g. to stop the command once progress shows.
    std::function<void()> fOnPoll;
    // Runs while a question waits, before it is answered.
    std::function<void(const Question&)> fOnQuestion;

    // Every question and notice the worker posted, in order.
    std::vector<Question> fQuestions;
    // Folder sizes of the FtpSetSize notice, by name.
    std::vector<std::pair<std::string, std::uint64_t>> fAnnouncedSizes;
    // Files handed over by FtpBBEReady.
    std::vector<std::string> fEditorFiles;
    // The progress values seen.
    std::vector<TransferProgress> fProgress;

    bool Start(const Command& command, bool suspended = false);
    // Polls until the command has ended; a failure that says so when it
    // does not end within kCommandLimit.
    ::testing::AssertionResult Wait();
    // Start and Wait; the engine's error afterwards (FtpNoErr when the
    // command succeeded), or kNotStarted / kNotEnded with a test failure.
    BrimfileError Run(const Command& command);

    // cmd::CONN and cmd::LOGN with the server's account.
    ::testing::AssertionResult LogIn(const FtpTestServer& server);

    std::size_t CountOf(BrimfileError code) const;

private:
    void AnswerPending();

    CFtpClient& fClient;
};

// Transfer commands: a head entry and the items, in the transfer type.
cmd::GET DownloadCommand(const std::string& localFolder, const std::vector<FileInfoRef>& items,
                         ETransferType type = kTransferBinary, const char* newName = nullptr);
cmd::PUT UploadCommand(const std::vector<std::string>& localPaths, ETransferType type = kTransferBinary,
                       const char* headName = nullptr);
// Copies of the entries of the engine's listing of its current folder, by name.
std::vector<FileInfoRef> Entries(EngineWindow& window, CFtpClient& client, const std::vector<std::string>& names);

std::string ReadLocalFile(const std::string& path);
void WriteLocalFile(const std::string& path, const std::string& content);
bool LocalExists(const std::string& path);
bool IsFolder(const std::string& path);   // links not followed
// Permission bits (with set-id and sticky), links not followed; 0 when missing.
unsigned Mode(const std::string& path);
bool Contains(const std::vector<std::string>& lines, const std::string& line);
// Bytes of every value, CR and LF among them.
std::string BinaryBytes(std::size_t count, unsigned seed = 1);

}   // namespace brimfile
