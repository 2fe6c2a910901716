// The command engine: starting commands, the stored command for a re-run,
// questions to the window, the finishing steps shared by the commands, and
// the progress figures.
#include "ftpclient/engine/CFtpClient.h"

#include "ftpclient/engine/CMacFS.h"

#include <cmath>
#include <cstring>

namespace brimfile {

namespace {
constexpr unsigned long kPollStep = 100000;   // microseconds
} // namespace

CFtpClient::CFtpClient() : fClock(&platform::SystemClock::shared()) {
    fCommand.SetNotNewValue(cmdNONE);
    fThrMsg.SetNotNewValue(nullptr);
}

CFtpClient::~CFtpClient() {
    // A run that is still going is asked to end; questions it asks on its
    // way out are answered with Cancel until it has ended.
    fDisconnecting.Set(true);
    StopThread();
    while (!CommandFinished()) {
        if (fThrMsg.IsWaiting())
            fThrMsg.SetAndSignal(AnswerPointer(kBtnCancel));
        ShortWait(kPollStep);
    }
    JoinRun();
}

// --- starting commands -------------------------------------------------------

bool CFtpClient::DoCommand(ECommands command, const void* parameter, bool suspended, CFileInfoList** outList) {
    if (!CommandFinished())
        return false;
    if (command != cmdRERUN)
        FreeParams();

    auto text = [](const void* p, int i) -> YString {
        const auto* const* texts = static_cast<const YString* const*>(p);
        return texts && texts[i] ? *texts[i] : YString();
    };
    switch (command) {
    case cmdNONE:
        return true;
    case cmdCONN:
    case cmdCWD:
    case cmdMKD:
    case cmdSIZE:
    case cmdSDEFP:
    case cmdCDIFDIR:
        fParam1 = parameter ? *static_cast<const YString*>(parameter) : YString();
        break;
    case cmdREN:
        fParam1 = text(parameter, 0);
        fParam2 = text(parameter, 1);
        break;
    case cmdLOGN:
    case cmdFIND:
    case cmdPERM:
        fParam1 = text(parameter, 0);
        fParam2 = text(parameter, 1);
        fParam3 = text(parameter, 2);
        break;
    case cmdGET:
    case cmdPUT:
    case cmdRMV:
    case cmdGETBBE:
    case cmdPUTBBE:
        if (parameter) {
            fListParam = std::make_unique<CFileInfoList>(*static_cast<const CFileInfoList*>(parameter));
            if (fListParam->Count() != static_cast<const CFileInfoList*>(parameter)->Count()) {
                fListParam.reset();
                return false;
            }
            if (outList)
                *outList = fListParam.get();
        }
        break;
    case cmdGDEFP:
        fParam1 = "";
        break;
    case cmdRERUN:
        RestoreCommand();
        break;
    default:
        break;
    }

    fCurrentDir = "";
    fProgress.SetNotNewValue(0);
    fRate.SetNotNewValue(0);
    fCurrentFile.SetNotNewValue(YString());
    fError = FtpNoErr;

    ECommands toRun = command == cmdRERUN ? fStoredCommand : command;
    fCommand.Set(toRun);
    if (command != cmdRERUN && !fStoredCmdToDo)
        fStoredCommand = command;

    for (auto& answer : fAnswers)
        answer = 0;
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
    bool ok = RunCommand(command);
    if (ok || fError == FtpDiscErr)
        fError = FtpNoErr;
    // The window's sign that the command has ended; nothing is touched after it.
    fCommand.Set(cmdNONE);
    return 0;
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
    fDisconnecting.Set(true);
    if (!fConnected.Get())
        return true;
    // A question posted just before the request is answered here; one the
    // worker posts after it is answered at the next step.
    while (!CommandFinished()) {
        if (fThrMsg.IsWaiting())
            fThrMsg.SetAndSignal(AnswerPointer(kBtnCancel));
        ShortWait(kPollStep);
    }
    // The worker has ended; its thread is collected before the sockets are
    // touched. QUIT goes out while the connection still counts as up; the
    // base clears the connected flag.
    JoinRun();
    return CFtpConnection::Disconnect();
}

// --- the stored command ------------------------------------------------------

void CFtpClient::StoreCommandParams() {
    fStoredParam1 = fParam1;
    fStoredParam2 = fParam2;
    fStoredParam3 = fParam3;
    fStoredList.reset();
    if (fListParam)
        fStoredList = std::make_unique<CFileInfoList>(*fListParam);
    fStoredCmdToDo = true;
}

void CFtpClient::RestoreCommand() {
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

double CFtpClient::Now() const {
    return fClock ? fClock->now() : platform::SystemClock::shared().now();
}

long CFtpClient::ForwardMsgAndWait(const void* payload) {
    if (DisconnectRequested()) {
        // Nobody is asked any more: the answer is Cancel.
        fThrMsg.SetNotNewValue(AnswerPointer(kBtnCancel));
        return 0;
    }
    double start = Now();
    fThrMsg.SetAndWait(payload);
    long waited = static_cast<long>(std::floor(Now() - start));
    if (waited > 0)
        fStartTime += waited;
    return waited;
}

std::uintptr_t CFtpClient::Ask(std::uint32_t code, std::uint32_t buttons, const void* payload, bool keep) {
    fError = code;
    fButtons = buttons;
    ForwardMsgAndWait(payload);
    std::uintptr_t answer = AnswerValue(fThrMsg.Get());
    if (keep && code < kBrimfileErrorCount)
        fAnswers[code] = static_cast<std::uint32_t>(answer);
    return answer;
}

void CFtpClient::Notify(std::uint32_t code, const void* payload) {
    fError = code;
    ForwardMsgAndWait(payload);
    fThrMsg.Get();
}

// --- finishing steps ---------------------------------------------------------

bool CFtpClient::FinishControlCommand() {
    if (GetCommandReply() <= 0)
        return false;
    if (fReply.fClass == 1 || fReply.fClass == 2)
        return true;
    fError = FtpReplyErr;
    return false;
}

bool CFtpClient::FinishDataTransferCommand() {
    if (fError == FtpDiscErr)
        return false;
    bool aborted = false;
    if (fError != FtpNoErr) {
        // The error of the transfer stays; a failed ABOR shows in the result.
        std::uint32_t kept = fError;
        aborted = SendCmd("ABOR") > 0;
        if (!aborted) {
            CloseDataSocket();
            return false;
        }
        fError = kept;
    }
    CloseDataSocket();
    std::uint32_t kept = fError;
    bool abortAnswered = false;
    if (fReply.fClass == 1) {
        do {
            if (GetReply() <= 0)
                return false;
        } while (fReply.fClass == 1);
        // A server that drops a transfer which has not moved a byte yet may
        // answer ABOR alone (225, "no transfer in progress"): nothing more
        // comes then.
        abortAnswered = aborted && fReply.fCode == 225;
    }
    if (aborted && !abortAnswered && GetReply() <= 0)
        return false;
    if ((aborted && fReply.fCode == 500) || fReply.fClass == 1 || fReply.fClass == 2) {
        fError = kept;
        return true;
    }
    if (kept == FtpNoErr)
        fError = FtpReplyErr;
    return false;
}

// --- progress ----------------------------------------------------------------

void CFtpClient::ReportProgress() {
    double elapsed = std::floor(Now() - fStartTime);
    // Less than one whole second counts as one.
    if (elapsed < 1)
        elapsed = 1;
    double rate = fDoneBytes / elapsed;
    if (rate <= 0)
        rate = 0.1;
    double percent = fTotalBytes > 0 ? fDoneBytes / fTotalBytes * 100.0 : 0;
    if (percent > 100)
        percent = 100;
    double left = fTotalBytes > fDoneBytes ? (fTotalBytes - fDoneBytes) / rate : 0;
    if (left > 0xFFFF)
        left = 0xFFFF;
    unsigned long value = static_cast<unsigned long>(percent) | (static_cast<unsigned long>(left) << 16);
    fProgress.Set(value);
    fRate.Set(static_cast<unsigned long>(rate));
}

bool CFtpClient::GoBack(const YString& remembered) {
    return remembered.IsEmpty() ? Cdup() : Cwd(remembered.c_str());
}

bool CFtpClient::SameName(const char* a, const char* b) {
    return a && b && ::strcasecmp(a, b) == 0;
}

} // namespace brimfile
