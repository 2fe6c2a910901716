/*
 * Drives the FTP client from the test's thread while the client's worker carries out a command.
 * Run starts the command and polls until it ends; a poll collects new progress, calls the test's
 * hook and answers a pending question, which lets the blocked worker go on. The records of
 * questions, sizes, editor files and progress belong to the latest command. The free functions
 * build the lists that transfers take as their parameter, and read, write or inspect local files.
 */
#include "EngineWindow.h"

#include "ftpclient/engine/CMacFS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace brimfile {

namespace {
// Only a safety net for a hung engine: commands of the tests end long before.
constexpr auto kCommandLimit = std::chrono::seconds(120);
constexpr auto kPollStep = std::chrono::milliseconds(2);
} // namespace

// The records are emptied even when DoCommand then refuses the command. Answers and hooks stay, so
// a test can set them once for several commands.
bool EngineWindow::Start(ECommands command, const void* parameter, bool suspended) {
    questions.clear();
    announcedSizes.clear();
    editorFiles.clear();
    progress.clear();
    return fClient.DoCommand(command, parameter, suspended);
}

bool EngineWindow::Wait() {
    auto deadline = std::chrono::steady_clock::now() + kCommandLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Read before the progress, so that a value set just before the command ended is still
        // collected in this last round. In the other order it could be missed.
        bool finished = fClient.CommandFinished();
        unsigned long value = 0;
        if (fClient.fProgress.GetIfNew(value))
            progress.push_back(value);
        if (finished)
            return true;
        if (onPoll)
            onPoll();
        if (fClient.ThrMsg().IsWaiting())
            AnswerPending();
        std::this_thread::sleep_for(kPollStep);
    }
    return false;
}

std::uint32_t EngineWindow::Run(ECommands command, const void* parameter) {
    if (!Start(command, parameter))
        return 0xFFFF;
    if (!Wait()) {
        ADD_FAILURE() << "command " << command << " did not end";
        // Stops the hung command before giving up on it. The result 0xFFFE tells this case from
        // 0xFFFF, a command that did not start.
        fClient.Disconnect();
        return 0xFFFE;
    }
    return fClient.fError;
}

void EngineWindow::AnswerPending() {
    // The payload must be read before the answer is given: SetAndSignal puts the answer into the
    // same slot and lets the worker go on.
    const void* payload = fClient.ThrMsg().Get();
    Question q;
    q.code = fClient.fError;
    q.buttons = fClient.fButtons;
    // Every question but the log-in prompts and two notices carries a text.
    if (q.code != FtpUserNameErr && q.code != FtpUserPassErr && q.code != FtpUserAcctErr && q.code != FtpSetSize &&
        q.code != FtpBBEReady)
        q.text = payload ? static_cast<const char*>(payload) : "";
    // Recorded before the hook runs, so onQuestion finds the question in the list already, and it
    // stays there even if the hook disconnects.
    questions.push_back(q);
    if (onQuestion)
        onQuestion(q);
    if (!fClient.ThrMsg().IsWaiting())
        return;   // answered meanwhile (a disconnect)

    // The answer travels back through the pointer slot that brought the payload, so a button code
    // is held in pointer size and converted at the end. The log-in prompts send back a real text
    // pointer instead.
    std::uintptr_t button = kBtnCancel;
    switch (q.code) {
    case FtpUserNameErr:
    case FtpUserPassErr:
    case FtpUserAcctErr: {
        const std::string& text =
            q.code == FtpUserNameErr ? userAnswer : q.code == FtpUserPassErr ? passwordAnswer : accountAnswer;
        // A null answer cancels the prompt, and an empty text counts as one: with accountAnswer
        // left unset, FtpUserAcctErr is cancelled.
        if (cancelLogin || text.empty()) {
            fClient.ThrMsg().SetAndSignal(nullptr);
        } else {
            fLoginText = text;
            fClient.ThrMsg().SetAndSignal(fLoginText.c_str());
        }
        return;
    }
    case FtpSetSize: {
        const auto* list = static_cast<const CFileInfoList*>(payload);
        FileInfoRef entry;
        // The loop has no step of its own: Get moves i on and returns false after the last entry.
        // It starts at 1 to pass over the head entry at 0.
        for (int i = 1; list && list->Get(entry, i);)
            if (entry->IsFolder())
                announcedSizes.emplace_back(entry->name.c_str(), entry->size);
        button = kBtnOK;
        break;
    }
    case FtpBBEReady:
        if (payload)
            editorFiles.push_back(static_cast<const FSSpec*>(payload)->path);
        button = kBtnOK;
        break;
    case FtpFileFound:
        // With no answer function this question gets OK, where the default case gives Cancel.
        button = answer ? answer(q) : kBtnOK;
        break;
    default:
        button = answer ? answer(q) : kBtnCancel;
        break;
    }
    fClient.ThrMsg().SetAndSignal(CFtpClient::AnswerPointer(button));
}

::testing::AssertionResult EngineWindow::LogIn(const FtpTestServer& server) {
    YString address(server.Address().c_str());
    if (std::uint32_t e = Run(cmdCONN, &address))
        return ::testing::AssertionFailure() << "cmdCONN: error " << e << " " << fClient.fReply.Message();
    YString user(server.User().c_str()), password(server.Password().c_str()), account;
    // The order is user, password, account, and the account is empty here. Pointers to locals will
    // do because Run waits for the command before they go out of scope.
    const YString* texts[3] = {&user, &password, &account};
    if (std::uint32_t e = Run(cmdLOGN, texts))
        return ::testing::AssertionFailure() << "cmdLOGN: error " << e << " " << fClient.fReply.Message();
    return ::testing::AssertionSuccess();
}

std::uint32_t EngineWindow::CountOf(std::uint32_t code) const {
    std::uint32_t n = 0;
    for (const auto& q : questions)
        if (q.code == code)
            ++n;
    return n;
}

CFileInfoList DownloadList(const std::string& localFolder, const std::vector<FileInfoRef>& items,
                           ETransferType type, const char* newName) {
    CFileInfoList list;
    FSSpec folder(localFolder);
    // With a newName the head carries that name and no attributes; without one it has an empty
    // name and is marked as a folder.
    auto head = std::make_shared<FileInfoClass>(&folder, newName ? newName : "", type,
                                                newName ? 0u : static_cast<std::uint32_t>(kAttrFolder), nullptr);
    list.Add(head);
    for (const auto& item : items)
        list.Add(std::make_shared<FileInfoClass>(*item));
    return list;
}

CFileInfoList UploadList(const std::vector<std::string>& localPaths, ETransferType type, const char* headName) {
    CFileInfoList list;
    // Unlike the head of a download, this one names no local folder, since each item below brings
    // its own path.
    list.Add(std::make_shared<FileInfoClass>(static_cast<const FSSpec*>(nullptr), headName ? headName : "", type,
                                             0u, nullptr));
    for (const auto& path : localPaths) {
        FSSpec spec(path);
        std::uint32_t attributes = 0;
        char name[CMacFS::kNameSize] = {};
        std::uint64_t size = 0;
        // Name, size and attributes come from the disk, so the files have to exist before the list
        // is built.
        CMacFS::GetAttrNameSize(spec, attributes, name, sizeof name, size);
        list.Add(std::make_shared<FileInfoClass>(&spec, name, size, attributes, nullptr));
    }
    return list;
}

// Runs a new cmdLIST, which also clears the window's records of the command before. A name that is
// not found adds a test failure and is left out, so the result can be shorter than names and its
// indexes can shift.
std::vector<FileInfoRef> Entries(EngineWindow& window, CFtpClient& client, const std::vector<std::string>& names) {
    std::vector<FileInfoRef> found;
    if (window.Run(cmdLIST) != FtpNoErr) {
        ADD_FAILURE() << "cmdLIST failed: " << client.fError;
        return found;
    }
    for (const auto& name : names) {
        FileInfoRef entry;
        bool seen = false;
        for (int i = 0; client.fFileList.Get(entry, i);) {
            if (entry->name == name.c_str()) {
                found.push_back(std::make_shared<FileInfoClass>(*entry));
                seen = true;
                break;
            }
        }
        if (!seen)
            ADD_FAILURE() << "no entry " << name << " in the listing";
    }
    return found;
}

// A missing file and an empty one both give an empty string; LocalExists tells them apart.
std::string ReadLocalFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteLocalFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool LocalExists(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself, so a link whose target is gone still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

unsigned Mode(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0u;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string BinaryBytes(std::size_t count, unsigned seed) {
    std::string s(count, '\0');
    unsigned x = seed * 2654435761u + 12345;
    for (std::size_t i = 0; i < count; ++i) {
        // The same count and seed give the same bytes, so a test can rebuild the content it
        // expects. Unsigned overflow wraps by definition. Bits 16 to 23 are used (0x12345678 gives
        // 0x34) because the low bits of such a generator repeat quickly; the lowest merely
        // alternates.
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>((x >> 16) & 0xFF);
    }
    return s;
}

} // namespace brimfile
