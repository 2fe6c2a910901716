// Plays the main window for the engine's tests: starts commands, polls the
// engine's protected values as the window's timer does, and answers its
// questions with answers the test chooses.
//
//   CFtpClient client;
//   EngineWindow window(client);
//   ASSERT_TRUE(window.LogIn(*server));
//   window.answer = [](const EngineWindow::Question& q) { return q.code == FtpFileExistErr ? kBtnNoToAll : kBtnOK; };
//   EXPECT_EQ(window.Run(cmdGET, &list), FtpNoErr);
#pragma once

#include "FtpTestServer.h"

#include "ftpclient/engine/CFtpClient.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brimfile {

class EngineWindow {
public:
    struct Question {
        std::uint32_t code = 0;
        std::uint32_t buttons = 0;
        std::string text;   // a text payload, or "" for the others
    };

    explicit EngineWindow(CFtpClient& client) : fClient(client) {}

    // The button that answers a question (codes 15 to 26, 30, 33 and
    // above); by default Cancel, as the window does for codes it does not ask.
    std::function<std::uint32_t(const Question&)> answer;
    // The texts that answer the log-in prompts (codes 27 to 29); a missing
    // one cancels.
    std::string userAnswer, passwordAnswer, accountAnswer;
    bool cancelLogin = false;
    // Runs at every poll, e.g. to stop the command once progress shows.
    std::function<void()> onPoll;
    // Runs while a question waits, before it is answered.
    std::function<void(const Question&)> onQuestion;

    // Every question and notice the worker posted, in order.
    std::vector<Question> questions;
    // Folder sizes of the FtpSetSize notice, by name.
    std::vector<std::pair<std::string, std::uint64_t>> announcedSizes;
    // Files handed over by FtpBBEReady.
    std::vector<std::string> editorFiles;
    // The progress values seen (percent in the low 16 bits).
    std::vector<unsigned long> progress;

    bool Start(ECommands command, const void* parameter = nullptr, bool suspended = false);
    // Polls until the command has ended (with a generous safety limit);
    // false when it did not end.
    bool Wait();
    // Start and Wait; the engine's error afterwards (0 when the command
    // succeeded). A command that can't be started gives 0xFFFF.
    std::uint32_t Run(ECommands command, const void* parameter = nullptr);

    // cmdCONN and cmdLOGN with the server's account.
    ::testing::AssertionResult LogIn(const FtpTestServer& server);

    std::uint32_t CountOf(std::uint32_t code) const;

private:
    void AnswerPending();

    CFtpClient& fClient;
    std::string fLoginText;   // kept until the worker has copied it
};

// Transfer lists: a head entry and the items.
CFileInfoList DownloadList(const std::string& localFolder, const std::vector<FileInfoRef>& items,
                           ETransferType type = kTransferBinary, const char* newName = nullptr);
CFileInfoList UploadList(const std::vector<std::string>& localPaths, ETransferType type = kTransferBinary,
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

} // namespace brimfile
