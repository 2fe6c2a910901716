#include "brimfile/engine/CFileUpload.h"

#include "brimfile/engine/CFtpClient.h"
#include "brimfile/engine/CMacFS.h"

#include "platform/net/SendQueue.h"

namespace brimfile {

namespace {
// How long an upload whose bytes have all been handed to the socket waits
// at a time for the server's reply, between looks at what the socket still
// holds (the reply's wait wakes up less often than that).
constexpr double kDrainStep = 0.25;
}   // namespace

CFileUpload::CFileUpload(CFtpClient& client, const FSSpec& file, const char* localName, const char* remoteName)
    : CFileTransfer(client), fFile(file), fLocalName(localName ? localName : ""),
      fRemoteName(remoteName ? remoteName : "") {}

CFileUpload::~CFileUpload() {
    if (fFd >= 0) CMacFS::CloseFile(fFd);
}

bool CFileUpload::Run() {
    CFtpClient& c = fClient;
    fPhase = ETransferPhase::kNames;
    if (c.fRenameSupport == CFtpClient::RenameSupport::kNone) return SendAs(fRemoteName.c_str());
    const std::string partial = PartialName(fRemoteName.c_str());
    const double doneBefore = c.fDoneBytes;
    if (!SendAs(partial.c_str())) return false;
    const Named named = TakeName(partial);
    if (named != Named::kSendAgain) return named == Named::kTaken;
    c.fDoneBytes = doneBefore;
    return SendAs(fRemoteName.c_str());
}

CFileUpload::Named CFileUpload::TakeName(const std::string& partial) {
    CFtpClient& c = fClient;
    fPhase = ETransferPhase::kFinish;
    // The whole file takes its name (an older file of that name is replaced
    // only now).
    if (c.SendCmd("RNFR", partial.c_str()) <= 0 || c.GetCommandReply() <= 0) return Named::kFailed;
    if (c.fReply.fClass == kReplyIntermediate) {
        if (c.SendCmd("RNTO", fRemoteName.c_str()) <= 0 || c.GetCommandReply() <= 0) return Named::kFailed;
        if (c.fReply.fClass == kReplyCompletion) {
            c.fRenameSupport = CFtpClient::RenameSupport::kWorks;
            fPhase = ETransferPhase::kDone;
            return Named::kTaken;
        }
    } else if ((c.fReply.fCode == 500 || c.fReply.fCode == 502) &&
               c.fRenameSupport == CFtpClient::RenameSupport::kUnknown) {
        // A server without RNFR: the file goes up again under its own name,
        // and so do the later ones.
        c.fRenameSupport = CFtpClient::RenameSupport::kNone;
        fPhase = ETransferPhase::kUndo;
        if (!c.Dele(partial.c_str()) && c.ConnectionLost()) return Named::kFailed;
        c.fError = FtpNoErr;
        return Named::kSendAgain;
    }
    // The server's refusal is what the user is told; the partial file goes.
    fPhase = ETransferPhase::kUndo;
    c.fError = FtpReplyErr;
    const CReply refusal = c.fReply;
    c.Dele(partial.c_str());
    c.fReply = refusal;
    c.fError = FtpReplyErr;
    return Named::kFailed;
}

// --- one transfer under a name -----------------------------------------------

bool CFileUpload::SendAs(const char* storedName) {
    fReadFailed = fSendFailed = fStopped = false;
    fHanded = fWire = fTold = 0;
    fPhase = ETransferPhase::kOpenData;
    if (!OpenData(storedName)) return false;
    fPhase = ETransferPhase::kCopy;
    Copy();
    fPhase = ETransferPhase::kFinish;
    return Finish(storedName);
}

bool CFileUpload::OpenData(const char* storedName) {
    CFtpClient& c = fClient;
    if (!ChooseType(fLocalName.c_str())) return false;
    ShowCurrentFile(fLocalName.c_str());
    fFd = CMacFS::OpenForReading(fFile);
    if (fFd < 0) {
        // The file's error stays whatever the end of the transfer says.
        FileFailed(FtpFileReadErr);
        c.FinishDataTransferCommand();
        return false;
    }
    if (!c.PrepareDataConnection("STOR", storedName)) {
        CMacFS::CloseFile(fFd);
        fFd = -1;
        c.CloseDataSocket();
        return false;
    }
    return true;
}

void CFileUpload::ShowBytes(double unsent) {
    CFtpClient& c = fClient;
    const double left = unsent > 0 ? fHanded * (fWire - unsent) / fWire : fHanded;
    if (left > fTold) fTold = left;
    c.fDoneBytes = fDoneBefore + fTold;
    c.ReportProgress();
}

void CFileUpload::Copy() {
    CFtpClient& c = fClient;
    // What the socket still holds at the end counts once the server's
    // final reply is in.
    fDoneBefore = c.fDoneBytes;
    DataBegins();
    for (;;) {
        long n = CMacFS::FSRead(fFd, CFtpClient::kDataSize, c.fDataBuffer);
        if (n < 0) {
            fReadFailed = true;
            break;
        }
        if (n == 0) break;
        long count = n;
        if (fAscii) count = c.ConvertBufferIntoText(n);
        long sent = fAscii ? c.PutDataFromTmp(count) : c.PutData(count);
        if (sent <= 0) {
            fSendFailed = true;
            break;
        }
        fHanded += static_cast<double>(n);
        fWire += static_cast<double>(count);
        ShowBytes(static_cast<double>(platform::net::unsentBytes(c.fDataSocket.fd())));
        if (StopAsked()) break;
    }
    Drain();
    DataEnds();
    CMacFS::CloseFile(fFd);
    fFd = -1;
    fStopped = TakeStop();
}

void CFileUpload::Drain() {
    CFtpClient& c = fClient;
    // The socket still holds the end of the file until the server has it,
    // which over a slow link takes a while: the progress follows it there.
    // A reply that comes meanwhile (the server's last word on the file)
    // ends the wait, as do a stop and a server that takes nothing more for
    // the reply time-out.
    double lastMove = c.Now();
    long long before = -1;
    while (!fReadFailed && !fSendFailed && fWire > 0 && !StopAsked()) {
        const long long unsent = platform::net::unsentBytes(c.fDataSocket.fd());
        if (unsent <= 0) break;
        if (unsent != before) {
            before = unsent;
            lastMove = c.Now();
            ShowBytes(static_cast<double>(unsent));
        } else if (c.Now() - lastMove >= c.ReplyLimit()) {
            break;
        }
        if (c.GetReply(kDrainStep) != CFtpClient::kNoReply) break;
    }
}

// --- the end -----------------------------------------------------------------

bool CFileUpload::Finish(const char* storedName) {
    CFtpClient& c = fClient;
    if (fReadFailed) {
        FileFailed(FtpFileReadErr);
    } else if (fSendFailed && !fStopped) {
        // A send that failed is a failed upload, whatever the server says.
        c.fButtons = kBtnOK | kBtnCancel | kBtnYesToAll;
        // A broken data connection is not a lost control connection.
        if (c.fError == FtpNoErr || c.fError == FtpSendErr || c.fError == FtpClosedErr) c.fError = FtpSendDataErr;
    }
    // A stop while the server has not yet confirmed the whole file aborts
    // the transfer; a stop during it has the transfer's replies waited for.
    const bool wholeSent = !fStopped && !fReadFailed && !fSendFailed;
    c.fStopLeavesConnection = wholeSent;
    c.fCarryingOutStop = fStopped;
    const bool finished = c.FinishDataTransferCommand();
    c.fStopLeavesConnection = false;
    if (wholeSent && !finished && c.fError == FtpUserErr && c.fControlSocket.isValid()) AbortSentFile();
    if (fStopped || fReadFailed || fSendFailed) return Undo(storedName);
    c.fCarryingOutStop = false;
    if (!finished || c.fError != FtpNoErr) return false;
    c.fDoneBytes = fDoneBefore + fHanded;
    c.ReportProgress();
    return true;
}

void CFileUpload::AbortSentFile() {
    CFtpClient& c = fClient;
    fStopped = true;
    c.fCarryingOutStop = true;
    if (c.SendCmd("ABOR") > 0) {
        // The transfer's own reply, then the one to ABOR (some servers
        // answer both with one).
        long r = 0;
        do {
            r = c.GetReply();
        } while (r > 0 && c.fReply.fClass == kReplyPreliminary);
        if (r > 0 && c.fReply.fCode != 225) c.GetReply(CFtpClient::kAbortReplyGrace);
    }
    c.fError = FtpUserErr;
}

bool CFileUpload::Undo(const char* storedName) {
    CFtpClient& c = fClient;
    fPhase = ETransferPhase::kUndo;
    // The partial remote file goes, once the transfer has been closed and
    // its replies read; the transfer's error stays.
    c.fCarryingOutStop = fStopped;
    const BrimfileError kept = c.fError;
    const bool removed = kept != FtpDiscErr && !c.ConnectionLost() && c.fControlSocket.isValid() && c.Dele(storedName);
    c.fCarryingOutStop = false;
    // The user is told which file the server keeps.
    if (!removed && fStopped) c.fKeptPartialFile = storedName;
    c.fError = kept;
    return false;
}

}   // namespace brimfile
