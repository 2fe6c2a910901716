// The command engine: starting commands, what each command runs,
// questions to the window, the finishing steps shared by the commands, and
// the progress figures.
#include "brimfile/engine/CFtpClient.h"

#include "brimfile/engine/CMacFS.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <utility>

namespace brimfile {

namespace {
constexpr unsigned long kPollStep = 100000;   // microseconds
}   // namespace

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

void CFtpClient::AssertWorker() const { assert(IsRunThread() && "only the engine's worker asks the window"); }

// --- starting commands -------------------------------------------------------

bool CFtpClient::DoCommand(const Command& command, bool suspended) {
    AssertWindowSide();
    if (!CommandFinished()) return false;
    const ECommands code = CommandCode(command);
    fRun = command;
    // A list that could not be copied whole is not run.
    const CFileInfoList* given = TransferListOf(command);
    const CFileInfoList* copied = TransferListOf(fRun);
    if (given && copied->Count() != given->Count()) {
        fRun = cmd::NONE{};
        return false;
    }
    if (code == cmdNONE) return true;

    fCurrentDir = "";
    fFailedFile = "";
    fKeptPartialFile = "";
    fLinksLeftOut = 0;
    fFollowedLinks.clear();
    fLocalReason = "";
    fListedFolder = "";
    fProgress.SetNotNewValue(TransferProgress{});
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
        fResult.linksLeftOut = 0;
    }

    fCommand.Set(code);

    for (auto& answer : fAnswers) answer = kBtnNone;
    fButtons = kBtnNotChosen;

    if (!CreateThread(suspended)) {
        fCommand.Set(cmdNONE);
        return false;
    }
    return true;
}

Command CFtpClient::LastCommand() const {
    AssertWindowSide();
    return fRun;
}

int CFtpClient::RunThreadFunc() {
    ECommands command = fCommand.Get();
    fReply.Reset();
    fWalkDepth = 0;
    fWalkTooDeep = false;
    fDroppedOnStop = false;
    bool ok = RunCommand();
    // A walk that gave up at its depth limit says so, whatever it was doing.
    if (!ok && fWalkTooDeep && fError == FtpNoErr) fError = FtpDirDepthErr;
    // After a stop closed the connection, the steps that failed on the
    // closed connection are the stop's doing.
    if (!ok && fDroppedOnStop && fError != FtpDiscErr) fError = FtpUserErr;
    if (ok || fError == FtpDiscErr) fError = FtpNoErr;
    PublishResults(command);
    // The window's sign that the command has ended; nothing of the engine is
    // touched after it (the window may destroy it at once), so the news of
    // the end goes out from a copy.
    std::function<void()> ended = fCommandEnded;
    fCommand.Set(cmdNONE);
    if (ended) ended();
    return 0;
}

void CFtpClient::SetCommandEnded(std::function<void()> callback) {
    AssertWindowSide();
    assert(CommandFinished() && "the callback is set while no command runs");
    fCommandEnded = std::move(callback);
}

void CFtpClient::SetQuestionAsked(std::function<void()> callback) {
    AssertWindowSide();
    assert(CommandFinished() && "the callback is set while no command runs");
    fQuestionAsked = std::move(callback);
}

bool CFtpClient::RunCommand() {
    return std::visit([this](auto& command) { return Run(command); }, fRun);
}

// --- what each command runs --------------------------------------------------

bool CFtpClient::Run(cmd::CONN& command) { return ConnectCommand(command.address); }
bool CFtpClient::Run(cmd::LOGN& command) { return Login(command); }
bool CFtpClient::Run(cmd::LIST&) { return List(); }
bool CFtpClient::Run(cmd::CWD& command) { return Cwd(command.folder.c_str()); }
bool CFtpClient::Run(cmd::CDUP&) { return Cdup(); }
bool CFtpClient::Run(cmd::PWD&) { return Pwd(); }
bool CFtpClient::Run(cmd::GET& command) { return GetFiles(command.list, command.type); }
bool CFtpClient::Run(cmd::PUT& command) { return PutFiles(command.list, command.type); }
bool CFtpClient::Run(cmd::MKD& command) { return Mkd(command.name.c_str(), true); }
bool CFtpClient::Run(cmd::RMV& command) { return RemoveFiles(command.items); }
bool CFtpClient::Run(cmd::REN& command) { return RenameFile(command.oldName, command.newName); }
bool CFtpClient::Run(cmd::SIZE& command) { return GetDirectorySize(command.folder); }
bool CFtpClient::Run(cmd::FIND& command) {
    return FindFile(command.pattern, command.folder, command.mode.IsEmpty() ? '\0' : command.mode.c_str()[0]);
}
bool CFtpClient::Run(cmd::PERM& command) { return ChangePerm(command); }
bool CFtpClient::Run(cmd::SDEFP& command) { return DefPerm(command.mask.c_str()); }
bool CFtpClient::Run(cmd::GDEFP&) { return DefPerm(nullptr); }
bool CFtpClient::Run(cmd::GETBBE& command) { return GetFiles(command.list, command.type); }
bool CFtpClient::Run(cmd::PUTBBE& command) { return PutFiles(command.list, command.type); }
bool CFtpClient::Run(cmd::CDIFDIR& command) { return Cwd(command.path.c_str()); }
bool CFtpClient::Run(cmd::NOOP&) { return Noop(); }

bool CFtpClient::Disconnect() {
    AssertWindowSide();
    fDisconnecting.Set(true);
    if (!fConnected.Get()) return true;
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
    fResult.keptPartialFile = fKeptPartialFile;
    fResult.linksLeftOut = fLinksLeftOut;
    fResult.localReason = fLocalReason;
    fResult.listedFolder = fListedFolder;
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
    const BrimfileError code = fResult.error;
    // The listing limits name the folder; a local file names the system's reason.
    if (code == FtpListLongLineErr || code == FtpListTooLongErr)
        return ErrorText(code, fResult.reply, fResult.listedFolder, fResult.listedFolder);
    YString text = ErrorText(code, fResult.reply, fResult.serverName, fResult.connectTarget);
    if ((code == FtpFileWriteErr || code == FtpFileCreateErr) && !fResult.localReason.IsEmpty())
        text += YString(" (") + fResult.localReason + ")";
    return text;
}

YString CFtpClient::LocalReason() const {
    std::lock_guard<std::mutex> lock(fResultLock);
    return fResult.localReason;
}

CReply CFtpClient::Reply() const {
    std::lock_guard<std::mutex> lock(fResultLock);
    return fResult.reply;
}

YString CFtpClient::FailedFile() const {
    std::lock_guard<std::mutex> lock(fResultLock);
    return fResult.failedFile;
}

YString CFtpClient::KeptPartialFile() const {
    std::lock_guard<std::mutex> lock(fResultLock);
    return fResult.keptPartialFile;
}

int CFtpClient::LinksLeftOut() const {
    std::lock_guard<std::mutex> lock(fResultLock);
    return fResult.linksLeftOut;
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

// --- questions ---------------------------------------------------------------

std::optional<Question> CFtpClient::WaitingQuestion() {
    AssertWindowSide();
    ThreadMessage message;
    if (!fThrMsg.GetIfWaiting(message)) return std::nullopt;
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
    fThrMsg.SetAndWait(ThreadMessage{std::move(question), Answer{}}, fQuestionAsked);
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
    if (keep && code < kBrimfileErrorCount) fAnswers[code] = answer.button;
    return answer;
}

EQuestionButtons CFtpClient::Ask(BrimfileError code, std::uint32_t buttons, const char* text, bool keep) {
    Question question;
    question.text = text;
    if (code == FtpFileWriteErr || code == FtpFileCreateErr) question.reason = fLocalReason;
    return AskFor(code, buttons, std::move(question), keep).button;
}

void CFtpClient::Notify(BrimfileError code, Question question) {
    fError = code;
    ForwardMsgAndWait(std::move(question));
    TakeAnswer();
}

// --- finishing steps ---------------------------------------------------------

bool CFtpClient::FinishControlCommand() {
    if (GetCommandReply() <= 0) return false;
    if (fReply.fClass == kReplyPreliminary || fReply.fClass == kReplyCompletion) return true;
    fError = FtpReplyErr;
    return false;
}

bool CFtpClient::FinishDataTransferCommand() {
    if (fError == FtpDiscErr) return false;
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
            if (GetReply() <= 0) return false;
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
        if (r <= 0 && r != kNoReply) return false;
    }
    if ((aborted && fReply.fCode == 500) || fReply.fClass == kReplyPreliminary || fReply.fClass == kReplyCompletion) {
        fError = kept;
        return true;
    }
    if (kept == FtpNoErr) fError = FtpReplyErr;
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
    if (percent > 100) percent = 100;
    // Seconds left are never cut short, and a part of a second left reads
    // as one: only what no count can hold is unknown.
    const double left = std::ceil(fEstimate.SecondsLeft());
    const std::uint32_t seconds =
        left < TransferProgress::kUnknown ? static_cast<std::uint32_t>(left) : TransferProgress::kUnknown;
    fProgress.Set(TransferProgress{static_cast<unsigned>(percent), seconds});
    fRate.Set(static_cast<unsigned long>(rate));
    // A total never reads less than what was moved.
    const double total = fTotalBytes > fDoneBytes ? fTotalBytes : fDoneBytes;
    fBytes.Set(TransferBytes{static_cast<std::uint64_t>(fDoneBytes), static_cast<std::uint64_t>(total)});
}

bool CFtpClient::GoBack(const YString& remembered) { return remembered.IsEmpty() ? Cdup() : Cwd(remembered.c_str()); }

bool CFtpClient::SameName(const char* a, const char* b) { return a && b && ::strcasecmp(a, b) == 0; }

}   // namespace brimfile
