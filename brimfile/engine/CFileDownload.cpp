#include "brimfile/engine/CFileDownload.h"

#include "brimfile/engine/CFtpClient.h"
#include "brimfile/engine/CMacFS.h"

#include "platform/core/ErrorText.h"

#include <cerrno>
#include <memory>
#include <optional>

namespace brimfile {

CFileDownload::CFileDownload(CFtpClient& client, const Item& item) : CFileTransfer(client), fItem(item) {}

CFileDownload::~CFileDownload() { CloseLocal(); }

bool CFileDownload::Run() {
    fPhase = ETransferPhase::kNames;
    if (!PrepareNames()) return CreateFailed();
    fPhase = ETransferPhase::kProbe;
    bool exists = false;
    if (!ProbeTarget(exists)) return CreateFailed();
    if (exists) {
        fPhase = ETransferPhase::kDecide;
        const Decision decision = Decide();
        if (decision == Decision::kStop) return false;
        if (decision == Decision::kSkip) {
            fPhase = ETransferPhase::kDone;
            return true;
        }
    }
    fPhase = ETransferPhase::kOpenData;
    if (!OpenData()) return false;
    fPhase = ETransferPhase::kCopy;
    Copy();
    fPhase = ETransferPhase::kFinish;
    return Finish();
}

bool CFileDownload::CreateFailed(int systemError) {
    fClient.fLocalReason = systemError ? platform::errorText(systemError).c_str() : "";
    FileFailed(FtpFileCreateErr);
    return false;
}

// --- names, target and decision ----------------------------------------------

bool CFileDownload::PrepareNames() {
    fName = LocalForm(fItem.localName ? fItem.localName : fItem.remoteName, fClient.fUnicode);
    if (!fItem.localName) {
        fFile = fItem.target;
        return true;
    }
    return CMacFS::MakeChildSpec(fItem.target, fName.c_str(), fFile);
}

bool CFileDownload::ProbeTarget(bool& exists) {
    exists = false;
    if (!fItem.localName) {
        if (fFile.path.empty() || !CMacFS::Exists(fFile)) return false;
        fDirect = !CMacFS::IsPlainFile(fFile);
        return true;
    }
    if (!CMacFS::Exists(fFile)) return true;
    // Only a plain file is replaced (never a folder or a link).
    exists = true;
    return CMacFS::IsPlainFile(fFile);
}

CFileDownload::Decision CFileDownload::Decide() {
    CFtpClient& c = fClient;
    const EQuestionButtons kept = c.fAnswers[FtpFileExistErr];
    EQuestionButtons answer = kept;
    if (kept != kBtnYesToAll && kept != kBtnNoToAll) {
        std::uint32_t buttons = kBtnOK | kBtnCancel | kBtnNo;
        if (fItem.moreItems) buttons |= kBtnYesToAll | kBtnNoToAll;
        const auto listedSize = fItem.listedExactly ? std::optional<std::uint64_t>(fItem.size) : std::nullopt;
        answer = c.AskFor(FtpFileExistErr, buttons,
                          c.ExistQuestion(fName.c_str(), fFile, fItem.remoteName, listedSize, fItem.listedTime))
                     .button;
    }
    if (answer == kBtnCancel) {
        c.fError = FtpFileExistErr;
        return Decision::kStop;
    }
    c.fError = FtpNoErr;
    if (answer == kBtnNo || answer == kBtnNoToAll) {
        c.fDoneBytes += static_cast<double>(fItem.size);
        c.ReportProgress();
        return Decision::kSkip;
    }
    return Decision::kReplace;
}

// --- both ends opened --------------------------------------------------------

bool CFileDownload::OpenLocal() {
    if (!fDirect && !CMacFS::CreatePartialFile(fFile, fPart)) return CreateFailed(errno);
    fFd = CMacFS::OpenForWriting(fDirect ? fFile : fPart);
    if (fFd >= 0) return true;
    const int openError = errno;
    if (!fDirect) CMacFS::DeleteItem(fPart);
    return CreateFailed(openError);
}

bool CFileDownload::OpenData() {
    CFtpClient& c = fClient;
    if (!OpenLocal()) return false;
    if (!ChooseType(fItem.remoteName)) {
        Undo();
        return false;
    }
    ShowCurrentFile(fItem.remoteName);

    // A binary transfer must bring exactly the file's size; an ASCII one at
    // least that many bytes (the line ends may grow, never shrink). The
    // answer to SIZE is not the size of an ASCII transfer.
    fExpected = fItem.size;
    fSizeKnown = fItem.listedExactly;
    if (!fAscii) {
        std::uint64_t answered = 0;
        if (c.RemoteFileSize(fItem.remoteName, answered)) {
            fExpected = answered;
            fSizeKnown = true;
        } else if (c.fError != FtpNoErr) {
            Undo();
            return false;
        }
    }

    if (!c.PrepareDataConnection("RETR", fItem.remoteName)) {
        c.CloseDataSocket();
        Undo();
        return false;
    }
    std::uint64_t announced = 0;
    if (c.fReply.fClass == kReplyPreliminary && CFtpClient::AnnouncedSize(c.fReply.Message(), announced)) {
        fExpected = announced;
        fSizeKnown = true;
    }
    return true;
}

// --- the bytes ---------------------------------------------------------------

void CFileDownload::Copy() {
    CFtpClient& c = fClient;
    // A binary transfer moves the bytes from the socket into the file
    // without a copy through the engine (splice); an ASCII one goes through
    // a buffer, where its CRs are removed.
    char* block = nullptr;
    if (fAscii) {
        if (!c.fTransferBuffer) c.fTransferBuffer = std::make_unique<char[]>(CFtpClient::kTransferBlock);
        block = c.fTransferBuffer.get();
    }
    DataBegins();
    for (;;) {
        long n = fAscii ? c.GetDataInto(block, CFtpClient::kTransferBlock) : c.SpliceDataIn(CFtpClient::kTransferBlock);
        if (n < 0) {
            fReceiveFailed = true;
            break;
        }
        if (n == 0) break;
        fReceived += static_cast<std::uint64_t>(n);
        if (!fAscii && fSizeKnown && fReceived > fExpected) {
            // More than the file holds: nothing of it is written.
            c.DropSplicedData();
            fWrongSize = true;
            break;
        }
        long count = fAscii ? CFtpClient::RemoveCR(block, n) : n;
        bool written = fAscii ? (count == 0 || CMacFS::FSWrite(fFd, count, block)) : c.SpliceDataOut(fFd, n);
        if (!written) {
            fWriteFailed = true;
            c.fLocalReason = platform::errorText(errno).c_str();
            break;
        }
        c.fDoneBytes += static_cast<double>(count);
        c.ReportProgress();
        if (StopAsked()) break;
    }
    DataEnds();
    fStopped = TakeStop();
    // A transfer that ends before the file's size is broken, whatever the
    // server says about it.
    if (!fStopped && !fWriteFailed && !fReceiveFailed && fSizeKnown && fReceived < fExpected) fWrongSize = true;
}

// --- the end -----------------------------------------------------------------

bool CFileDownload::Finish() {
    CFtpClient& c = fClient;
    // A stop that comes once every byte of the known size is here (between
    // the last block and the end of the data) does not undo a whole file.
    const bool allCame = !fAscii && fSizeKnown && fReceived == fExpected;
    const bool failed = (fStopped && !allCame) || fWriteFailed || fReceiveFailed || fWrongSize;
    if (failed)
        Undo();
    else
        CloseLocal();
    if (fWriteFailed) {
        FileFailed(FtpFileWriteErr);
    } else if (fReceiveFailed || fWrongSize) {
        c.fButtons = kBtnOK | kBtnCancel | kBtnYesToAll;
        // A broken data connection is not a lost control connection.
        if (!fStopped && (c.fError == FtpNoErr || c.fError == FtpRecvErr || c.fError == FtpClosedErr))
            c.fError = FtpRecvDataErr;
    }
    bool finished = c.FinishDataTransferCommand() && c.fError == FtpNoErr;
    if (failed) return finished;
    // The file counts once the server has called the transfer done. Without
    // that (a final reply of failure such as 426 or 451, or none at all, as
    // when the server went away), a binary file of the known size that came
    // whole is kept all the same; anything else goes.
    if (!finished && !allCame) {
        Undo();
        return false;
    }
    return TakeName(finished);
}

bool CFileDownload::TakeName(bool finished) {
    CFtpClient& c = fClient;
    if (!fDirect && !CMacFS::ReplaceItem(fPart, fFile)) {
        Undo();
        if (finished) FileFailed(FtpFileCreateErr);
        return false;
    }
    fKept = true;
    fPhase = ETransferPhase::kDone;
    if (!finished) return false;
    c.SetCreatorAndType(fFile, fItem.permission, fAscii);
    // The server's modification time, where it gives one.
    std::int64_t seconds = 0;
    if (!fDirect && c.RemoteFileTime(fItem.remoteName, seconds)) CMacFS::SetModificationTime(fFile, seconds);
    return c.fError == FtpNoErr;
}

void CFileDownload::Undo() {
    fPhase = ETransferPhase::kUndo;
    CloseLocal();
    if (!fDirect) CMacFS::DeleteItem(fPart);
}

void CFileDownload::CloseLocal() {
    if (fFd >= 0) CMacFS::CloseFile(fFd);
    fFd = -1;
}

}   // namespace brimfile
