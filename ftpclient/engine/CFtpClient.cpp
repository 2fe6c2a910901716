// The command engine: starting commands, the stored command for a re-run,
// questions to the window, the finishing steps shared by the commands, and
// the progress figures.
#include "ftpclient/engine/CFtpClient.h"

#include "ftpclient/engine/CMacFS.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

namespace brimfile {

namespace {
constexpr unsigned long kPollStep = 100000;   // microseconds
} // namespace

CFtpClient::CFtpClient() {
    fCommand.SetNotNewValue(cmdNONE);
    fThrMsg.SetNotNewValue(ThreadMessage{});
}

CFtpClient::~CFtpClient() {
    AssertWindowSide();
    // A run that is still going is asked to end; questions it asks on its
    // way out are answered with Cancel until it has ended.
    fDisconnecting.Set(true);
    StopThread();
    while (!CommandFinished()) {
        AnswerQuestion(Answer{kBtnCancel});
        ShortWait(kPollStep);
    }
    JoinRun();
}

void CFtpClient::AssertWindowSide() const {
    assert(!IsRunThread() && "the window side of the engine never runs on its worker");
}

void CFtpClient::AssertWorker() const {
    assert(IsRunThread() && "only the engine's worker asks the window");
}

// --- starting commands -------------------------------------------------------

bool CFtpClient::TakeParams(const Command& command) {
    auto texts = [this](const YString& one, const YString& two = YString(), const YString& three = YString()) {
        fParam1 = one;
        fParam2 = two;
        fParam3 = three;
        return true;
    };
    auto list = [this](const CFileInfoList& parameter) {
        fListParam = std::make_unique<CFileInfoList>(parameter);
        if (fListParam->Count() != parameter.Count()) {
            fListParam.reset();
            return false;
        }
        return true;
    };
    return std::visit(
        [&](const auto& p) -> bool {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, cmd::CONN>)
                return texts(p.address);
            else if constexpr (std::is_same_v<P, cmd::LOGN>)
                return texts(p.user, p.password, p.account);
            else if constexpr (std::is_same_v<P, cmd::CWD> || std::is_same_v<P, cmd::SIZE>)
                return texts(p.folder);
            else if constexpr (std::is_same_v<P, cmd::MKD>)
                return texts(p.name);
            else if constexpr (std::is_same_v<P, cmd::REN>)
                return texts(p.oldName, p.newName);
            else if constexpr (std::is_same_v<P, cmd::FIND>)
                return texts(p.pattern, p.folder, p.mode);
            else if constexpr (std::is_same_v<P, cmd::PERM>)
                return texts(p.path, p.mode, p.recursive);
            else if constexpr (std::is_same_v<P, cmd::SDEFP>)
                return texts(p.mask);
            else if constexpr (std::is_same_v<P, cmd::CDIFDIR>)
                return texts(p.path);
            else if constexpr (std::is_same_v<P, cmd::RMV>)
                return list(p.items);
            else if constexpr (std::is_same_v<P, cmd::GET> || std::is_same_v<P, cmd::PUT> ||
                               std::is_same_v<P, cmd::GETBBE> || std::is_same_v<P, cmd::PUTBBE>)
                return list(p.list);
            else if constexpr (std::is_same_v<P, cmd::RERUN>) {
                RestoreCommand();
                return true;
            } else {
                // NONE, LIST, CDUP, PWD, GDEFP and NOOP take nothing.
                return true;
            }
        },
        command);
}

bool CFtpClient::DoCommand(const Command& command, bool suspended) {
    AssertWindowSide();
    if (!CommandFinished())
        return false;
    const ECommands code = CommandCode(command);
    // A re-run needs a kept command.
    if (code == cmdRERUN && !fStoredCmdToDo) return false;
    if (code != cmdRERUN)
        FreeParams();
    if (!TakeParams(command))
        return false;
    if (code == cmdNONE)
        return true;

    fCurrentDir = "";
    fFailedFile = "";
    fProgress.SetNotNewValue(0);
    fRate.SetNotNewValue(0);
    fBytes.SetNotNewValue(TransferBytes{});
    fCurrentFile.SetNotNewValue(YString());
    fError = FtpNoErr;
    {
        std::lock_guard<std::mutex> lock(fResultLock);
        fResult.error = FtpNoErr;
        fResult.reply.Reset();
        fResult.currentDir = "";
        fResult.failedFile = "";
    }

    ECommands toRun = code == cmdRERUN ? fStoredCommand : code;
    fCommand.Set(toRun);
    if (code != cmdRERUN && !fStoredCmdToDo)
        fStoredCommand = code;

    for (auto& answer : fAnswers)
        answer = kBtnNone;
    fButtons = kBtnNotChosen;

    if (!CreateThread(suspended)) {
        fCommand.Set(cmdNONE);
        return false;
    }
    return true;
}

int CFtpClient::RunThreadFunc() {
    ECommands command = fCommand.Get();
    fReply.Reset();
    fWalkDepth = 0;
    fWalkTooDeep = false;
    fDroppedOnStop = false;
    bool ok = RunCommand(command);
    // A walk that gave up at its depth limit says so, whatever it was doing.
    if (!ok && fWalkTooDeep && fError == FtpNoErr) fError = FtpDirDepthErr;
    // After a stop closed the connection, the steps that failed on the
    // closed connection are the stop's doing.
    if (!ok && fDroppedOnStop && fError != FtpDiscErr)
        fError = FtpUserErr;
    if (ok || fError == FtpDiscErr)
        fError = FtpNoErr;
    PublishResults(command);
    // The window's sign that the command has ended; nothing of the engine is
    // touched after it (the window may destroy it at once), so the news of
    // the end goes out from a copy.
    std::function<void()> ended = fCommandEnded;
    fCommand.Set(cmdNONE);
    if (ended)
        ended();
    return 0;
}

void CFtpClient::SetCommandEnded(std::function<void()> callback) {
    AssertWindowSide();
    assert(CommandFinished() && "the callback is set while no command runs");
    fCommandEnded = std::move(callback);
}

bool CFtpClient::RunCommand(ECommands command) {
    switch (command) {
    case cmdCONN:
        return ConnectCommand();
    case cmdLOGN:
        return Login();
    case cmdLIST:
        return List();
    case cmdCWD:
    case cmdCDIFDIR:
        return Cwd(fParam1.c_str());
    case cmdCDUP:
        return Cdup();
    case cmdPWD:
        return Pwd();
    case cmdGET:
    case cmdGETBBE:
        return GetFiles();
    case cmdPUT:
    case cmdPUTBBE:
        return PutFiles();
    case cmdMKD:
        return Mkd(fParam1.c_str(), true);
    case cmdRMV:
        return RemoveFiles();
    case cmdREN:
        return RenameFile();
    case cmdSIZE:
        return GetDirectorySize();
    case cmdFIND:
        return FindFile();
    case cmdPERM:
        return ChangePerm();
    case cmdSDEFP:
        return DefPerm(true);
    case cmdGDEFP:
        return DefPerm(false);
    case cmdNOOP:
        return Noop();
    default:
        return true;
    }
}

void CFtpClient::FreeParams() {
    fParam1 = "";
    fParam2 = "";
    fParam3 = "";
    fListParam.reset();
}

bool CFtpClient::Disconnect() {
    AssertWindowSide();
    fDisconnecting.Set(true);
    if (!fConnected.Get())
        return true;
    // A question posted just before the request is answered here; one the
    // worker posts after it is answered at the next step.
    while (!CommandFinished()) {
        AnswerQuestion(Answer{kBtnCancel});
        ShortWait(kPollStep);
    }
    // The worker has ended; its thread is collected before the sockets are
    // touched. QUIT goes out while the connection still counts as up; the
    // base clears the connected flag.
    JoinRun();
    return CFtpConnection::Disconnect();
}

void CFtpClient::StopAndDisconnect() {
    AssertWindowSide();
    if (!CommandFinished()) {
        StopThread();
        while (!CommandFinished()) {
            AnswerQuestion(Answer{kBtnCancel});
            ShortWait(kPollStep);
        }
    }
    Disconnect();
}

void CFtpClient::SetClock(const platform::Clock* clock) {
    assert(CommandFinished() && "the clock is set while no command runs");
    fClock = clock;
}

// --- results -----------------------------------------------------------------

void CFtpClient::PublishResults(ECommands command) {
    std::lock_guard<std::mutex> lock(fResultLock);
    fResult.error = fError;
    fResult.reply = fReply;
    fResult.currentDir = fCurrentDir;
    fResult.serverName = fServerAddress;
    fResult.connectTarget = fConnectTarget;
    fResult.failedFile = fFailedFile;
    // The lists change only with their own commands; they pass to the
    // window side as they are (the next listing starts from an empty list).
    if (command == cmdLIST) {
        fResult.fileList = std::move(fFileList);
        fFileList.RemoveAll();
    } else if (command == cmdFIND) {
        fResult.foundList = std::move(fFoundList);
        fFoundList.RemoveAll();
    }
}

BrimfileError CFtpClient::Error() const {
    std::lock_guard<std::mutex> lock(fResultLock);
    return fResult.error;
}

YString CFtpClient::ErrorName() const {
    std::lock_guard<std::mutex> lock(fResultLock);
    return ErrorText(fResult.error, fResult.reply, fResult.serverName, fResult.connectTarget);
}

CReply CFtpClient::Reply() const {
    std::lock_guard<std::mutex> lock(fResultLock);
    return fResult.reply;
}

YString CFtpClient::FailedFile() const {
    std::lock_guard<std::mutex> lock(fResultLock);
    return fResult.failedFile;
}

YString CFtpClient::CurrentDir() const {
    std::lock_guard<std::mutex> lock(fResultLock);
    return fResult.currentDir;
}

CFileInfoList CFtpClient::FileList() const {
    std::lock_guard<std::mutex> lock(fResultLock);
    return fResult.fileList;
}

CFileInfoList CFtpClient::TakeFileList() {
    std::lock_guard<std::mutex> lock(fResultLock);
    CFileInfoList taken = std::move(fResult.fileList);
    fResult.fileList.RemoveAll();
    return taken;
}

CFileInfoList CFtpClient::FoundList() const {
    std::lock_guard<std::mutex> lock(fResultLock);
    return fResult.foundList;
}

YString CFtpClient::ServerName() const {
    std::lock_guard<std::mutex> lock(fResultLock);
    return fResult.serverName;
}

TransferProgress CFtpClient::Unpack(unsigned long packed) {
    return TransferProgress{static_cast<unsigned>(packed & 0xFFFF), static_cast<unsigned>((packed >> 16) & 0xFFFF)};
}

bool CFtpClient::ProgressIfNew(TransferProgress& out) {
    unsigned long packed = 0;
    if (!fProgress.GetIfNew(packed))
        return false;
    out = Unpack(packed);
    return true;
}

// --- the stored command ------------------------------------------------------

void CFtpClient::StoreCommandParams() {
    AssertWindowSide();
    assert(CommandFinished() && "the parameters are kept while no command runs");
    fStoredParam1 = fParam1;
    fStoredParam2 = fParam2;
    fStoredParam3 = fParam3;
    fStoredList.reset();
    if (fListParam)
        fStoredList = std::make_unique<CFileInfoList>(*fListParam);
    fStoredCmdToDo = true;
}

void CFtpClient::DropStoredCommand() {
    AssertWindowSide();
    fStoredParam1 = "";
    fStoredParam2 = "";
    fStoredParam3 = "";
    fStoredList.reset();
    fStoredCmdToDo = false;
}

void CFtpClient::RestoreCommand() {
    AssertWindowSide();
    fParam1 = fStoredParam1;
    fParam2 = fStoredParam2;
    fParam3 = fStoredParam3;
    fListParam.reset();
    if (fStoredList)
        fListParam = std::make_unique<CFileInfoList>(*fStoredList);
    fStoredParam1 = "";
    fStoredParam2 = "";
    fStoredParam3 = "";
    fStoredList.reset();
    fStoredCmdToDo = false;
}

// --- questions ---------------------------------------------------------------

std::optional<Question> CFtpClient::WaitingQuestion() {
    AssertWindowSide();
    ThreadMessage message;
    if (!fThrMsg.GetIfWaiting(message))
        return std::nullopt;
    return std::move(message.question);
}

bool CFtpClient::AnswerQuestion(const Answer& answer) {
    AssertWindowSide();
    return fThrMsg.SignalIfWaiting(ThreadMessage{Question{}, answer});
}

long CFtpClient::ForwardMsgAndWait(Question question) {
    AssertWorker();
    if (DisconnectRequested()) {
        // Nobody is asked any more: the answer is Cancel.
        fThrMsg.SetNotNewValue(ThreadMessage{Question{}, Answer{kBtnCancel}});
        return 0;
    }
    question.code = fError;
    question.buttons = fButtons;
    double start = Now();
    fThrMsg.SetAndWait(ThreadMessage{std::move(question), Answer{}});
    long waited = static_cast<long>(std::floor(Now() - start));
    if (waited > 0) {
        fStartTime += waited;
        fEstimate.Pause(static_cast<double>(waited));
    }
    return waited;
}

Answer CFtpClient::AskFor(BrimfileError code, std::uint32_t buttons, Question question, bool keep) {
    fError = code;
    fButtons = buttons;
    ForwardMsgAndWait(std::move(question));
    Answer answer = TakeAnswer();
    if (keep && code < kBrimfileErrorCount)
        fAnswers[code] = answer.button;
    return answer;
}

EQuestionButtons CFtpClient::Ask(BrimfileError code, std::uint32_t buttons, const char* text, bool keep) {
    Question question;
    question.text = text;
    return AskFor(code, buttons, std::move(question), keep).button;
}

void CFtpClient::Notify(BrimfileError code, Question question) {
    fError = code;
    ForwardMsgAndWait(std::move(question));
    TakeAnswer();
}

// --- finishing steps ---------------------------------------------------------

bool CFtpClient::FinishControlCommand() {
    if (GetCommandReply() <= 0)
        return false;
    if (fReply.fClass == kReplyPreliminary || fReply.fClass == kReplyCompletion) return true;
    fError = FtpReplyErr;
    return false;
}

bool CFtpClient::FinishDataTransferCommand() {
    if (fError == FtpDiscErr)
        return false;
    bool aborted = false;
    if (fError != FtpNoErr) {
        // The error of the transfer stays; a failed ABOR shows in the result.
        BrimfileError kept = fError;
        aborted = SendCmd("ABOR") > 0;
        if (!aborted) {
            CloseDataSocket();
            return false;
        }
        fError = kept;
    }
    CloseDataSocket();
    BrimfileError kept = fError;
    bool abortAnswered = false;
    bool transferAnswered = false;
    if (fReply.fClass == kReplyPreliminary) {
        do {
            if (GetReply() <= 0)
                return false;
        } while (fReply.fClass == kReplyPreliminary);
        transferAnswered = true;
        // A server that drops a transfer which has not moved a byte yet may
        // answer ABOR alone (225, "no transfer in progress"): nothing more
        // comes then.
        abortAnswered = aborted && fReply.fCode == 225;
    }
    if (aborted && !abortAnswered) {
        // After the transfer's own reply the reply to ABOR follows; some
        // servers answer the two with one reply, so it is waited for only a
        // short while. Without a reply of the transfer it is the only one.
        long r = GetReply(transferAnswered ? kAbortReplyGrace : 0);
        if (r <= 0 && r != kNoReply)
            return false;
    }
    if ((aborted && fReply.fCode == 500) || fReply.fClass == kReplyPreliminary || fReply.fClass == kReplyCompletion) {
        fError = kept;
        return true;
    }
    if (kept == FtpNoErr)
        fError = FtpReplyErr;
    return false;
}

// --- progress ----------------------------------------------------------------

void CFtpClient::StartProgress() {
    fStartTime = Now();
    fDoneFiles = 0;
    fEstimate.Start(fStartTime, static_cast<std::uint64_t>(fTotalBytes), fTotalFiles);
}

void CFtpClient::FileDone() {
    ++fDoneFiles;
    ReportProgress();
}

void CFtpClient::ReportProgress() {
    // The time left and the rate come from the last few seconds, counting
    // the files still to come as well as the bytes.
    fEstimate.Update(Now(), static_cast<std::uint64_t>(fDoneBytes), fDoneFiles);
    double rate = fEstimate.BytesPerSecond();
    double percent = fTotalBytes > 0 ? fDoneBytes / fTotalBytes * 100.0 : 0;
    if (percent > 100)
        percent = 100;
    double left = fEstimate.SecondsLeft();
    if (left > 0xFFFF)
        left = 0xFFFF;
    unsigned long value = static_cast<unsigned long>(percent) | (static_cast<unsigned long>(left) << 16);
    fProgress.Set(value);
    fRate.Set(static_cast<unsigned long>(rate));
    // A total never reads less than what was moved.
    const double total = fTotalBytes > fDoneBytes ? fTotalBytes : fDoneBytes;
    fBytes.Set(TransferBytes{static_cast<std::uint64_t>(fDoneBytes), static_cast<std::uint64_t>(total)});
}

bool CFtpClient::GoBack(const YString& remembered) {
    return remembered.IsEmpty() ? Cdup() : Cwd(remembered.c_str());
}

bool CFtpClient::SameName(const char* a, const char* b) {
    return a && b && ::strcasecmp(a, b) == 0;
}

} // namespace brimfile
