/*
 * Plays the part of the program's window for one client, so that tests can run engine commands to
 * their end. Run starts a command through Start, then Wait polls the client until it has finished,
 * recording progress and passing waiting questions to AnswerPending. Tests steer this through the
 * callbacks and the stored login answers, and afterwards read what was recorded. The free
 * functions build the lists a transfer command takes and look at local files.
 */
#include "EngineWindow.h"

#include "brimfile/engine/CMacFS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace brimfile {

namespace {
constexpr auto kPollStep = std::chrono::milliseconds(2);

// Reads everything a window shows, as its timer may while a command runs
// (the thread sanitizer build checks that this is safe).
void ReadWhatAWindowShows(CFtpClient& client) {
    (void)client.RunningCommand();
    (void)client.Aborting();
    (void)client.Connected();
    // The progress is read by Wait alone, through ProgressIfNew: reading it
    // here too would take its "new" mark, and a last value stored between
    // the two reads would never be recorded.
    (void)client.Rate();
    (void)client.CurrentFile();
    (void)client.Error();
    (void)client.ErrorName();
    (void)client.Reply();
    (void)client.CurrentDir();
    (void)client.FileList();
    (void)client.FoundList();
    (void)client.ServerName();
    (void)client.ServerType();
    (void)client.IsRootDir("C:\\");
}
}   // namespace

// The records are emptied here, so they hold what the latest command brought. Callbacks and login
// answers stay set from one command to the next.
bool EngineWindow::Start(const Command& command, bool suspended) {
    fQuestions.clear();
    fAnnouncedSizes.clear();
    fEditorFiles.clear();
    fProgress.clear();
    return fClient.DoCommand(command, suspended);
}

::testing::AssertionResult EngineWindow::Wait() {
    auto deadline = std::chrono::steady_clock::now() + kCommandLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Read before the progress: a command that finishes after this check gets another round,
        // so its last progress value is still recorded before Wait returns.
        bool finished = fClient.CommandFinished();
        TransferProgress value;
        if (fClient.ProgressIfNew(value)) fProgress.push_back(value);
        if (finished) return ::testing::AssertionSuccess();
        ReadWhatAWindowShows(fClient);
        if (fOnPoll) fOnPoll();
        if (fClient.QuestionWaiting()) AnswerPending();
        std::this_thread::sleep_for(kPollStep);
    }
    return ::testing::AssertionFailure() << "command " << fClient.RunningCommand() << " did not end within "
                                         << kCommandLimit.count() << " s";
}

BrimfileError EngineWindow::Run(const Command& command) {
    if (!Start(command)) {
        ADD_FAILURE() << "command " << CommandCode(command) << " could not be started";
        return kNotStarted;
    }
    if (auto ended = Wait(); !ended) {
        ADD_FAILURE() << ended.message();
        // An overdue command must not run on into the rest of the test, so the connection is given
        // up.
        fClient.Disconnect();
        return kNotEnded;
    }
    return fClient.Error();
}

// The question is recorded before fOnQuestion runs, and the callback runs before the answer is
// sent, so it can look at the client while the command is held up.
void EngineWindow::AnswerPending() {
    std::optional<Question> q = fClient.WaitingQuestion();
    if (!q) return;
    fQuestions.push_back(*q);
    if (fOnQuestion) fOnQuestion(*q);
    if (!fClient.QuestionWaiting()) return;   // answered meanwhile (a disconnect)

    // Cancel stands unless a case below replaces it; a login question with no text stored for it,
    // or with fCancelLogin set, is therefore cancelled.
    Answer answer(kBtnCancel);
    switch (q->code) {
    case FtpUserNameErr:
    case FtpUserPassErr:
    case FtpUserAcctErr: {
        const std::string& text = q->code == FtpUserNameErr   ? fUserAnswer
                                  : q->code == FtpUserPassErr ? fPasswordAnswer
                                                              : fAccountAnswer;
        if (!fCancelLogin && !text.empty()) answer = Answer(kBtnOK, YString(text.c_str()));
        break;
    }
    case FtpSetSize: {
        FileInfoRef entry;
        // Starts at 1 because entry 0 is the list's head, not a chosen item. Get moves i on
        // itself. Files are passed over: for a folder of 99328 bytes and a single file, one pair
        // is recorded.
        for (int i = 1; q->list.Get(entry, i);)
            if (entry->IsFolder()) fAnnouncedSizes.emplace_back(entry->name.c_str(), entry->size);
        answer = Answer(kBtnOK);
        break;
    }
    case FtpBBEReady:
        if (!q->file.path.empty()) fEditorFiles.push_back(q->file.path);
        answer = Answer(kBtnOK);
        break;
    case FtpFileFound: answer = Answer(fAnswer ? fAnswer(*q) : kBtnOK); break;
    // Without fAnswer, an unexpected question cancels, so the error shows up in what Run returns.
    default: answer = Answer(fAnswer ? fAnswer(*q) : kBtnCancel); break;
    }
    fClient.AnswerQuestion(answer);
}

::testing::AssertionResult EngineWindow::LogIn(const FtpTestServer& server) {
    if (BrimfileError e = Run(cmd::CONN{server.Address().c_str()}))
        return ::testing::AssertionFailure() << "cmdCONN: error " << e << " " << fClient.Reply().Message();
    if (BrimfileError e = Run(cmd::LOGN{server.User().c_str(), server.Password().c_str(), ""}))
        return ::testing::AssertionFailure() << "cmdLOGN: error " << e << " " << fClient.Reply().Message();
    return ::testing::AssertionSuccess();
}

std::size_t EngineWindow::CountOf(BrimfileError code) const {
    return static_cast<std::size_t>(
        std::count_if(fQuestions.begin(), fQuestions.end(), [code](const Question& q) { return q.code == code; }));
}

cmd::GET DownloadCommand(const std::string& localFolder, const std::vector<FileInfoRef>& items, ETransferType type,
                         const char* newName) {
    CFileInfoList list;
    FSSpec folder(localFolder);
    // The head says where the files go. Without newName it is the target folder itself; with
    // "copy.html" it carries that name and no folder attribute, and the one item is saved under
    // it.
    auto head = std::make_shared<FileInfoClass>(&folder, newName ? newName : "", 0,
                                                newName ? 0u : static_cast<std::uint32_t>(kAttrFolder), nullptr);
    list.Add(head);
    for (const auto& item : items) list.Add(std::make_shared<FileInfoClass>(*item));
    return cmd::GET{list, type};
}

cmd::PUT UploadCommand(const std::vector<std::string>& localPaths, ETransferType type, const char* headName) {
    CFileInfoList list;
    list.Add(
        std::make_shared<FileInfoClass>(static_cast<const FSSpec*>(nullptr), headName ? headName : "", 0, 0u, nullptr));
    for (const auto& path : localPaths) {
        FSSpec spec(path);
        std::uint32_t attributes = 0;
        char name[CMacFS::kNameSize] = {};
        std::uint64_t size = 0;
        CMacFS::GetAttrNameSize(spec, attributes, name, sizeof name, size);
        list.Add(std::make_shared<FileInfoClass>(&spec, name, size, attributes, nullptr));
    }
    return cmd::PUT{list, type};
}

// Runs a LIST of its own, which clears the window's records, so call it before the command to be
// checked. Results follow the order of names; a missing name fails the test and is left out,
// making the result shorter.
std::vector<FileInfoRef> Entries(EngineWindow& window, CFtpClient& client, const std::vector<std::string>& names) {
    std::vector<FileInfoRef> found;
    if (BrimfileError e = window.Run(cmd::LIST{})) {
        ADD_FAILURE() << "cmdLIST failed: " << e;
        return found;
    }
    const CFileInfoList listing = client.FileList();
    for (const auto& name : names) {
        FileInfoRef entry;
        bool seen = false;
        for (int i = 0; listing.Get(entry, i);) {
            if (entry->name == name.c_str()) {
                found.push_back(std::make_shared<FileInfoClass>(*entry));
                seen = true;
                break;
            }
        }
        if (!seen) ADD_FAILURE() << "no entry " << name << " in the listing";
    }
    return found;
}

// A missing file reads as "", just like an empty one; use LocalExists to tell them apart.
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

// lstat does not follow links, so a link whose target is missing still counts as existing.
bool LocalExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The mask keeps the set-id and sticky bits, so a test notices if one slips through. A missing
// file gives 0.
unsigned Mode(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0u;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The same count and seed give the same bytes, so a test can build the expected content again
// instead of storing it. Unsigned arithmetic wraps by definition. Bits 16 to 23 are taken because
// the lowest bits of such a generator repeat quickly: seed 0 gives x = 3554416254 first, hence the
// byte 0xDC.
std::string BinaryBytes(std::size_t count, unsigned seed) {
    std::string s(count, '\0');
    unsigned x = seed * 2654435761u + 12345;
    for (std::size_t i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>((x >> 16) & 0xFF);
    }
    return s;
}

}   // namespace brimfile
