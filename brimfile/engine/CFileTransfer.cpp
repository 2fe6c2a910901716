/*
 * Holds the steps that downloads and uploads share, working directly on the client's error, reply,
 * buttons and time estimate. ChooseType must come before ShowCurrentFile, which reads the type it
 * sets. DataBegins and DataEnds bracket the copy, StopAsked is polled inside it, and TakeStop
 * settles afterwards whether it was stopped.
 */
#include "brimfile/engine/CFileTransfer.h"

#include "brimfile/engine/CFtpClient.h"
#include "brimfile/engine/CMacFS.h"

namespace brimfile {

CFileTransfer::CFileTransfer(CFtpClient& client) : fClient(client) {}

std::string CFileTransfer::PartialName(const char* name) { return "." + std::string(name ? name : "") + ".part"; }

std::string CFileTransfer::LocalForm(const char* name, bool unicode) {
    char converted[CMacFS::kNameSize];
    // When conversion is not wanted or fails, the name is used as it came.
    if (unicode && CMacFS::GetUniFileName(name, converted, sizeof converted)) return converted;
    return name ? name : "";
}

bool CFileTransfer::ChooseType(const char* nameForTemplates) {
    CFtpClient& c = fClient;
    fAscii = c.fTransferType == kTransferASCII;
    // Only the automatic type sends TYPE for each file; a fixed one returns here without a
    // command.
    if (c.fTransferType != kTransferAuto) return true;
    fAscii = c.MatchFileNameTemplates(nameForTemplates);
    // A command that could not be sent keeps its own error.
    if (c.SendCmd("TYPE", CFtpClient::TypeArgument(fAscii ? kTransferASCII : kTransferBinary)) > 0) {
        if (c.GetCommandReply() > 0 && c.fReply.fClass < kReplyIntermediate) return true;
        if (c.fReply.fClass >= kReplyIntermediate) c.fError = FtpReplyErr;
    }
    c.CloseDataSocket();
    return false;
}

void CFileTransfer::ShowCurrentFile(const char* name) {
    fClient.fCurrentFile.Set(YString(fAscii ? "<A> " : "<B> ") + LocalForm(name, fClient.fUnicode).c_str());
}

void CFileTransfer::DataBegins() { fClient.fEstimate.DataBegins(fClient.Now()); }

void CFileTransfer::DataEnds() { fClient.fEstimate.DataEnds(fClient.Now()); }

bool CFileTransfer::StopAsked() { return fClient.StopRequested() || fClient.DisconnectRequested(); }

bool CFileTransfer::TakeStop() {
    CFtpClient& c = fClient;
    const bool stopped = c.UserStop() || c.StopRequested() || c.DisconnectRequested();
    // When UserStop() already holds, the error is left alone; if both requests are pending, the
    // disconnect decides the code.
    if (stopped && !c.UserStop()) c.fError = c.DisconnectRequested() ? FtpDiscErr : FtpUserErr;
    return stopped;
}

// Replaces whatever error was set, so callers that must keep an earlier one set the buttons and
// error themselves.
void CFileTransfer::FileFailed(BrimfileError code) {
    fClient.fButtons = kBtnOK | kBtnCancel | kBtnYesToAll;
    fClient.fError = code;
}

}   // namespace brimfile
