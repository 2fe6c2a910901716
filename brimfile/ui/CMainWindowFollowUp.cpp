// What follows each command of the main window: one After overload per
// command, run by FinishAsyncCommand once the command has ended (and has not
// lost its connection). Each names the command it starts next, if any.
#include "brimfile/ui/CMainWindow.h"

#include "brimfile/ui/CBrowser.h"
#include "brimfile/ui/CQuestionWnd.h"

#include "brimfile/engine/CMacFS.h"

namespace brimfile {

// Turns the outcome of a finished command into window state and the next step. A connection goes
// on to the login, and folder changes lead to a listing, which in turn asks for the folder if it
// is unknown and then shows it. Transfers and deletions meet in AfterTransfer, which may go back
// to the remote folder first. The steps share fRemoteDir, fEditorUpload and fKept, and
// outcome.then carries what the starter of a command wanted to follow it.
void CMainWindow::After(const cmd::CONN&, const Outcome& outcome) {
    if (!outcome.ok()) {
        SetDisconnectedState();
        return;
    }
    // Through a proxy the login name also carries the real server: user "ann" for host "box" logs
    // in as "ann@box".
    YString user = fServerInfo.fUser;
    if (fServerInfo.fUseProxy && !fServerInfo.fProxy.IsEmpty()) {
        user += "@";
        user += fServerInfo.Host();
    }
    EnableWindowMenuItem(true, commandCode("disc"));
    fRemoteBrowser->ResetScrollPosition();
    BeginAsyncCommand(cmd::LOGN{user, fServerInfo.fPass, fServerInfo.fAcct});
}

void CMainWindow::After(const cmd::LOGN&, const Outcome& outcome) {
    if (!outcome.ok()) {
        SetControlEnabled(fProgressBar, false);
        SetDisconnectedState();
        return;
    }
    AfterLogin();
}

void CMainWindow::After(const cmd::LIST&, const Outcome&) {
    CFileInfoList list = fFtpClient->TakeFileList();
    // The old rows go while the list they were filled from is still in place.
    if (fRemoteBrowser) fRemoteBrowser->RemoveAllRows();
    fRemoteList_ = std::move(list);
    AddFileListToBrowser(fRemoteBrowser, fRemoteList_, fSelectAfter.c_str());
    // The name to select serves one listing; left set, it would be selected again after the next.
    fSelectAfter.clear();
    fEditorUpload.reset();
    // A listing that did not say its folder asks for it.
    if (fFtpClient->CurrentDir().IsEmpty()) {
        BeginAsyncCommand(cmd::PWD{});
        return;
    }
    ShowRemoteFolder();
}

void CMainWindow::After(const cmd::PWD&, const Outcome& outcome) {
    if (outcome.ok()) {
        ShowRemoteFolder();
        return;
    }
    SetRemotePathText(" ");
    // An empty fRemoteDir marks the folder as unknown, so AfterTransfer asks for a listing instead
    // of changing into it.
    fRemoteDir = YString();
    UpdateControlItems();
}

// The converted name is for display only. fRemoteDir and the combo box keep the path as the server
// gave it, and a failed or empty conversion leaves that path on show.
void CMainWindow::ShowRemoteFolder() {
    fRemoteDir = fFtpClient->CurrentDir();
    std::string shown = fRemoteDir.UTF8();
    if (fServerInfo.fUnicode) {
        char converted[CMacFS::kNameSize * 4];
        if (CMacFS::GetUniFileName(fRemoteDir.c_str(), converted, sizeof converted) && *converted)
            shown = YString(converted).UTF8();
    }
    SetRemotePathText(shown);
    SetRemoteComboPath(fRemoteDir.c_str());
    const char* d = fRemoteDir.c_str();
    // On a DOS server "C:/pub" enables the drive control with 'C', while "/pub" disables it.
    bool letter = (d[0] >= 'A' && d[0] <= 'Z') || (d[0] >= 'a' && d[0] <= 'z');
    EnableDosDrive(fFtpClient->ServerType() == kServerDOS && letter, d[0]);
    UpdateControlItems();
}

// A waiting editor upload comes first, even under kNoList, then a kept command that needs this
// folder, and only then a listing. The upload runs with kReenterRemote, so its end passes through
// AfterTransfer.
void CMainWindow::After(const cmd::CWD&, const Outcome& outcome) {
    if (outcome.then == Then::kNoList || fEditorUpload) {
        UpdateControlItems();
        if (fEditorUpload) UploadEditorFile(Then::kReenterRemote);
    } else if (fKept && fKept->inFolder) {
        RunKeptCommand();
    } else {
        BeginAsyncCommand(cmd::LIST{});
    }
}

// The outcome is not looked at here or in the next two: a failed command also gets a fresh
// listing.
void CMainWindow::After(const cmd::CDUP&, const Outcome&) { BeginAsyncCommand(cmd::LIST{}); }
void CMainWindow::After(const cmd::MKD&, const Outcome&) { BeginAsyncCommand(cmd::LIST{}); }
void CMainWindow::After(const cmd::REN&, const Outcome&) { BeginAsyncCommand(cmd::LIST{}); }

void CMainWindow::After(const cmd::GET&, const Outcome& outcome) { AfterTransfer(true, outcome); }
void CMainWindow::After(const cmd::PUT&, const Outcome& outcome) { AfterTransfer(false, outcome); }
void CMainWindow::After(const cmd::RMV&, const Outcome& outcome) { AfterTransfer(false, outcome); }

void CMainWindow::After(const cmd::PUTBBE&, const Outcome& outcome) {
    // A failed upload goes back to the outside editor.
    if (!outcome.ok() && fEditorUpload) {
        // This must precede AfterTransfer, which can clear fEditorUpload.
        const FSSpec file = fEditorUpload->file;
        EditInBBEdit(file);
    }
    AfterTransfer(false, outcome);
}

void CMainWindow::AfterTransfer(bool download, const Outcome& outcome) {
    SetProgressForCopy(false);
    Refresh(fLocalBrowser, nullptr);
    UpdateControlItems();
    if (outcome.then == Then::kReenterRemote) {
        // With no known folder to return to, the listing and its PWD find it out.
        if (fRemoteDir.IsEmpty()) {
            BeginAsyncCommand(cmd::LIST{});
        } else {
            // Back from a download's walk the folder's listing still stands.
            fEditorUpload.reset();
            // fEditorUpload is already empty here; otherwise the end of this CWD would upload the
            // file again. After an upload or a deletion, kNothingMore lets that CWD go on to a
            // listing.
            BeginAsyncCommand(cmd::CWD{fRemoteDir}, download ? Then::kNoList : Then::kNothingMore);
        }
    } else {
        fEditorUpload.reset();
    }
}

void CMainWindow::After(const cmd::GETBBE&, const Outcome&) {
    SetProgressForCopy(false);
    UpdateControlItems();
}

void CMainWindow::After(const cmd::SIZE&, const Outcome& outcome) { RemoteSizeFinished(outcome.error); }

void CMainWindow::After(const cmd::FIND&, const Outcome&) {
    if (fFindWnd) FindWndEndOfSearching(fFtpClient->CurrentDir());
    UpdateControlItems();
}

void CMainWindow::After(const cmd::PERM&, const Outcome& outcome) {
    if (fPermInfoWnd) {
        PermInfoReady(outcome.ok());
        // The listing branch leaves out UpdateControlItems because the end of the listing,
        // directly or through PWD, calls it.
        if (outcome.then == Then::kReenterRemote || (outcome.ok() && PermInfoFolderIsRemoteDir()))
            BeginAsyncCommand(cmd::LIST{});
        else
            UpdateControlItems();
    } else {
        UpdateControlItems();
    }
    fPermInfoWnd = nullptr;
}

void CMainWindow::After(const cmd::SDEFP&, const Outcome&) { UpdateControlItems(); }

void CMainWindow::After(const cmd::GDEFP&, const Outcome& outcome) {
    if (outcome.ok()) {
        fRemoteBrowser->Lock(false);
        SendCommandEventToMyWindow(commandCode("dULp"));
    } else if (outcome.replyClass == kReplyPermanentNegative) {
        CQuestionWnd::ShowQuestion("MsgNoDefP", kBtnOK, nullptr, 0);
    }
    UpdateControlItems();
}

// Only a permanent refusal, such as an FTP 550 reply, leads to the download. Success and a
// temporary failure such as 450 both end in a listing.
void CMainWindow::After(const cmd::CDIFDIR&, const Outcome& outcome) {
    // The controls first: the command started next locks them again.
    UpdateControlItems();
    // A link the server cannot change into is a link to a file: it is
    // downloaded (the double-clicked row is the selection).
    if (!outcome.ok() && outcome.replyClass == kReplyPermanentNegative)
        SendOrRetriveSelectedFiles(cmdGET, fRemoteBrowser);
    else
        BeginAsyncCommand(cmd::LIST{});
}

}   // namespace brimfile
