// The main window's side of the engine: starting a command, the poll, the
// end of a command and what follows it, keep-alive, connecting, stopping
// and the disconnected state.
#include "brimfile/ui/CMainWindow.h"

#include "brimfile/ui/BrimfileApp.h"
#include "brimfile/ui/CBrowser.h"
#include "brimfile/ui/CQuestionWnd.h"
#include "brimfile/ui/CQuickConnWnd.h"
#include "brimfile/ui/CServerListWnd.h"
#include "brimfile/ui/ControlFunctions.h"
#include "brimfile/ui/LocalizedText.h"

#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <variant>

namespace brimfile {

namespace {

const CommandID kBusyMenu[] = {commandCode("cpy."), commandCode("qcon"), commandCode("dulp"), commandCode("pref")};

}   // namespace

platform::Ref<platform::ui::Image> CMainWindow::ProgramIcon() {
    static platform::Ref<platform::ui::Image> icon;
    if (!icon) {
        std::string path = RegisterIcon();
        if (!path.empty()) icon = platform::ui::Image::fromFile(path);
    }
    return icon;
}

void CMainWindow::SetStatus(const std::string& utf8) {
    if (auto* c = dynamic_cast<platform::ui::Control*>(fStatusText)) c->setStringValue(utf8);
}

void CMainWindow::SetStatusKey(const char* key) { SetStatus(Localized(key)); }

std::string CMainWindow::StatusText() const {
    auto* c = dynamic_cast<platform::ui::Control*>(fStatusText);
    return c ? c->stringValue() : std::string();
}

std::string CMainWindow::TimeLeftText() const {
    auto* c = dynamic_cast<platform::ui::Control*>(fTimeLeft);
    return c ? c->stringValue() : std::string();
}

void CMainWindow::SetControlEnabled(ControlRef control, bool enable) {
    if (auto* c = dynamic_cast<platform::ui::Control*>(control)) c->setEnabled(enable);
}

void CMainWindow::SetRemotePathText(const std::string& utf8) {
    if (auto* c = dynamic_cast<platform::ui::Control*>(fRemotePathText)) c->setStringValue(utf8);
}

void CMainWindow::SetWindowMenuItemText(const std::string& text) {
    if (!fMenuCommand) return;
    if (auto menu = platform::ui::Menu::menuWithNumber(103))
        if (auto item = menu->itemWithCommand(fMenuCommand)) item->setTitle(text);
}

void CMainWindow::DisconnectedTitle() {
    std::string title = Localized("MainTitle") + " (" + std::to_string(fSession) + ")";
    if (fWindow) fWindow->setTitle(title);
    std::string item = Localized("Session");
    std::size_t at = item.find("%d");
    if (at != std::string::npos) item.replace(at, 2, std::to_string(fSession));
    SetWindowMenuItemText(item);
}

static void EnableMenu(CWindow& w, CommandID code, bool enable) { w.EnableWindowMenuItem(enable, code); }

namespace {

bool HasLineBreak(const YString& text) { return std::strpbrk(text.c_str(), "\r\n") != nullptr; }

// Whether a text the command hands to the server holds CR or LF, which
// would end the command line early and start another.
bool HasBadName(const Command& command) {
    return std::visit(
        [](const auto& p) {
            if constexpr (requires { p.ServerTexts(); })
                for (const YString* text : p.ServerTexts())
                    if (HasLineBreak(*text)) return true;
            return false;
        },
        command);
}

}   // namespace

void CMainWindow::DropKeptCommand() { fKept.reset(); }

void CMainWindow::RunKeptCommand() {
    Command command = std::move(fKept->command);
    const Then then = fKept->then;
    fKept.reset();   // it runs now, once
    BeginAsyncCommand(command, then);
}

// While a command is kept for a re-run, only the steps of the reconnect to
// its own connection and folder may start; anything else drops it first.
void CMainWindow::KeepOrDropKeptCommand(const Command& command) {
    if (!fKept) return;
    const bool sameConnection =
        fServerInfo.fAddr.View() == fKept->addr.View() && fServerInfo.fUser.View() == fKept->user.View();
    bool allowed = false;
    if (sameConnection) {
        if (TraitsOf(command).connectStep) {
            allowed = !fKept->inFolder;
        } else if (const auto* cwd = std::get_if<cmd::CWD>(&command)) {
            allowed = !fKept->inFolder && cwd->folder.View() == fKept->folder.View();
            if (allowed) fKept->inFolder = true;
        }
    }
    if (!allowed) DropKeptCommand();
}

// Errors of this side, which the server's last reply (often a 2xx one)
// says nothing about: a name that cannot be sent, a walk too deep, a
// listing past the limits.
bool CMainWindow::RefusedHere(BrimfileError error) {
    return error == FtpCmdTooLong || error == FtpDirDepthErr || error == FtpListLongLineErr ||
           error == FtpListTooLongErr;
}

bool CMainWindow::BeginAsyncCommand(const Command& command, Then then) {
    ECommands code = CommandCode(command);
    if (RunningCommand() != cmdNONE) {
        fRefusedCommand = code;   // noted only: the request is not replayed
        return false;
    }
    KeepOrDropKeptCommand(command);
    if (HasBadName(command)) {
        CQuestionWnd::ShowQuestion("MsgBadName", kBtnOK, nullptr, 0);
        return false;
    }
    BeginCommand(code);
    fToldUser = false;
    fRateCountdown = kRateTicks;
    fCurrentFileText.clear();
    fBytesText.clear();
    if (!fFtpClient->DoCommand(command)) return false;
    fRunning = command;
    fThen = then;
    return true;
}

// The poll looks at the engine only while a command runs; in between it
// rests and the window costs nothing while it waits for the user. It wakes
// a full interval after the start of a command; the end of a command is
// posted at once by the engine's worker.
void CMainWindow::EnableTimer(bool on) {
    fTimerEnabled = on;
    if (!fPollTimer) return;
    const bool resting = std::isinf(fPollTimer->nextFireTime());
    if (on && resting)
        fPollTimer->setNextFire(kPollInterval);
    else if (!on && !resting)
        fPollTimer->setNextFire(platform::RunLoop::kForever);
}

double CMainWindow::NextPoll() const { return fPollTimer ? fPollTimer->nextFireTime() : platform::RunLoop::kForever; }

void CMainWindow::BeginCommand(ECommands command) {
    fNoopTimerEnabled = false;
    EnableTimer(true);
    if (command != cmdNONE && command != cmdNOOP) {
        SetControlEnabled(fProgressBar, true);
        if (auto* p = dynamic_cast<platform::ui::ProgressIndicator*>(fProgressBar)) p->startAnimation();
        SetControlEnabled(fStopButton, true);
        SetControlEnabled(fCopyButton, false);
        if (fRemoteBrowser) fRemoteBrowser->Lock(true);
        for (ControlRef c :
             {fRemotePopup, fRemoteUpButton, fRemoteHomeButton, fTransferButton, fSitesButton, fDriveButton})
            SetControlEnabled(c, false);
        for (CommandID c : kBusyMenu) EnableMenu(*this, c, false);
    }
    if (const char* key = TraitsOf(command).statusKey) {
        SetStatusKey(key);
        if (command == cmdCONN) EnableMenu(*this, commandCode("disc"), false);
    }
}

void CMainWindow::Timer() {
    // A poll inside the dialog of a worker's question does nothing.
    if (!fTimerEnabled || fInQuestion) return;
    if (fFtpClient->CommandFinished()) {
        FinishAsyncCommand();
        return;
    }
    if (TraitsOf(RunningCommand()).showsProgress) {
        if (fRateCountdown > 0) --fRateCountdown;
        YString file;
        bool status = false;
        if (fFtpClient->CurrentFileIfNew(file)) {
            fCurrentFileText = file.UTF8();
            status = true;
        }
        TransferProgress progress;
        if (fFtpClient->ProgressIfNew(progress)) {
            if (fProgressPending) {
                if (fFtpClient->Aborting()) return;
                SetProgressForCopy(true);
            }
            if (auto* p = dynamic_cast<platform::ui::ProgressIndicator*>(fProgressBar))
                p->setDoubleValue(progress.percent);
            // The bytes follow every new value; the time left and the rate,
            // once the rate means something, about every second.
            fBytesText = BytesText(fFtpClient->Bytes());
            status = true;
            // A time left that nothing tells yet leaves the line as it is.
            if (fRateCountdown == 0 && progress.secondsLeft != TransferProgress::kUnknown) {
                if (auto* c = dynamic_cast<platform::ui::Control*>(fTimeLeft))
                    c->setStringValue(
                        ConvertSecTime(progress.secondsLeft, static_cast<std::uint32_t>(fFtpClient->Rate())));
                fRateCountdown = kRateTicks;
            }
        }
        if (status) SetStatus(fBytesText.empty() ? fCurrentFileText : fCurrentFileText + "   " + fBytesText);
    }
    if (auto question = fFtpClient->WaitingQuestion()) ShowFtpClientMessage(*question);
}

std::string CMainWindow::BytesText(const TransferBytes& bytes) {
    if (bytes.total == 0) return CBrowser::ConvertSize(bytes.done);
    return FillKey("BytesOf", {CBrowser::ConvertSize(bytes.done), CBrowser::ConvertSize(bytes.total)});
}

std::string CMainWindow::ConvertSecTime(std::uint32_t seconds, std::uint32_t rate) {
    double value;
    const char* unit;
    if (rate < 512) {
        value = rate;
        unit = "B";
    } else if (rate <= 524287) {
        value = rate / 1024.0;
        unit = "kB";
    } else {
        value = rate / 1048576.0;
        unit = "MB";
    }
    // The localized words are data: only the numbers are formatted.
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%02u:%02u:%02u ", seconds / 3600u, (seconds / 60u) % 60u, seconds % 60u);
    char rateText[64];
    std::snprintf(rateText, sizeof rateText, "%.1f", value);
    std::string left = Localized("TimeLeft").substr(0, 15);
    std::string shortSec = Localized("SecShortStr").substr(0, 7);
    return std::string(numbers) + left + "   (" + rateText + " " + unit + "/" + shortSec + ")";
}

void CMainWindow::SetProgressForCopy(bool transfer) {
    if (auto* p = dynamic_cast<platform::ui::ProgressIndicator*>(fProgressBar)) {
        p->setIndeterminate(!transfer);
        if (transfer) p->setMinValue(0), p->setMaxValue(100);
    }
    if (!fCopyFont.empty())
        if (auto* c = dynamic_cast<platform::ui::Control*>(fStatusText))
            c->setFont(transfer ? platform::ui::Font::named(fCopyFont, 10) : platform::ui::Font::systemFont(10));
    fProgressPending = transfer ? 0 : 1;
}

void CMainWindow::ShowCommandError() {
    // The server's text is shown as a message, never read as a format; a
    // transfer also names the file that did not come through.
    std::string text = fFtpClient->ErrorName().UTF8();
    const std::string failed = FailedFileText();
    if (!failed.empty()) text += "\n" + failed;
    const std::string links = LinksLeftText();
    if (!links.empty()) text += "\n" + links;
    CQuestionWnd::ShowQuestion(text, kBtnOK, 0);
}

std::string CMainWindow::LinksLeftText() const {
    const int count = fFtpClient->LinksLeftOut();
    if (count <= 0) return std::string();
    return count == 1 ? FillKey("MsgLinkLeft", {}) : FillKey("MsgLinksLeft", {std::to_string(count)});
}

std::string CMainWindow::FailedFileText() const {
    const YString file = fFtpClient->FailedFile();
    return file.IsEmpty() ? std::string() : FillKey("MsgNotWhole", {file.UTF8()});
}

void CMainWindow::FinishAsyncCommand() {
    // The command that ran, taken: its follow-up may start the next one.
    const Command ran = std::exchange(fRunning, Command{});
    const Then then = std::exchange(fThen, Then::kNothingMore);
    const ECommands e = CommandCode(ran);
    const BrimfileError f = fFtpClient->Error();
    const CReply reply = fFtpClient->Reply();
    const int replyClass = reply.fClass;
    fNoopTimerEnabled = false;
    EnableTimer(false);
    // A failed step of the reconnect, or a failed re-run, drops the kept command.
    if (f != FtpNoErr) DropKeptCommand();
    // The busy bar stops before any message: a log-in goes straight on to
    // the listing, one that failed stops here like any other command.
    if (e != cmdLOGN || f != FtpNoErr) {
        SetControlEnabled(fProgressBar, false);
        if (auto* p = dynamic_cast<platform::ui::ProgressIndicator*>(fProgressBar)) p->stopAnimation();
    }
    if (e != cmdNONE) {
        SetStatusKey("StatREADY");
        if (fKeepAliveTimer) fKeepAliveTimer->setNextFire(fServerInfo.fKeepSec);
    }
    if (e != cmdNOOP) {
        SetControlEnabled(fStopButton, false);
        SetControlEnabled(fTransferButton, true);
        SetControlEnabled(fSitesButton, true);
        for (CommandID c : kBusyMenu) EnableMenu(*this, c, true);
        if (auto* c = dynamic_cast<platform::ui::Control*>(fTimeLeft)) c->setStringValue(" ");
    }

    if (f == FtpSendErr || f == FtpRecvErr || f == FtpClosedErr) {
        if (TraitsOf(e).showsProgress) SetProgressForCopy(false);
        std::string argument = TraitsOf(e).connectStep ? YString(reply.Message()).UTF8() : FailedFileText();
        if (CQuestionWnd::ShowQuestion("MsgReconnect", kBtnOK | kBtnNo, argument.c_str(), -1) == kBtnOK) {
            // The command is kept for its own connection and folder, with
            // what follows it (a change of folder run again lists it); the
            // steps of connecting are not commands to run again.
            if (!TraitsOf(e).connectStep && e != cmdNOOP && e != cmdNONE && !fRemoteDir.IsEmpty()) {
                fKept = KeptCommand{fFtpClient->LastCommand(), then == Then::kNoList ? Then::kNothingMore : then,
                                    fServerInfo.fAddr, fServerInfo.fUser, fRemoteDir};
            }
            fSavedSelectAfter = fSelectAfter;
            ConnectFtpClient(3);
        } else {
            SetDisconnectedState();
        }
        fNoopTimerEnabled = true;
        fEditorUpload.reset();
        return;
    }
    // A transfer that failed is always told, once: by a question while it
    // ran, or here, whatever the server's last reply was.
    const bool transfer = TraitsOf(e).transfer;
    if (f == FtpUserErr && transfer) {
        // A stopped upload whose partial file could not be removed names it;
        // a stop that closed the connection shows it closed at once.
        const YString kept = fFtpClient->KeptPartialFile();
        if (!kept.IsEmpty()) CQuestionWnd::ShowQuestion(FillKey("MsgPartialKept", {kept.UTF8()}), kBtnOK, 0);
        if (!fFtpClient->Connected()) SetDisconnectedState();
    }
    const bool untold = transfer && f != FtpUserErr && f != FtpDiscErr && !fToldUser;
    if (e != cmdNONE && e != cmdNOOP && f != FtpNoErr && f != FtpFileFound &&
        !((e == cmdGDEFP || e == cmdCDIFDIR) && replyClass == kReplyPermanentNegative) &&
        !(e == cmdSIZE && f == FtpUserErr) && e != cmdPERM &&
        (replyClass != kReplyCompletion || RefusedHere(f) || untold))
        ShowCommandError();
    else if (e == cmdGET && !LinksLeftText().empty())
        // What a download left out is named at its end, whatever its outcome.
        CQuestionWnd::ShowQuestion(LinksLeftText(), kBtnOK, 0);

    // What follows the command is its own (CMainWindowFollowUp.cpp).
    std::visit([this, done = Outcome{f, replyClass, then}](const auto& command) { After(command, done); }, ran);
    fNoopTimerEnabled = true;
}

void CMainWindow::AfterLogin() {
    if (fWindow) fWindow->makeFirstResponder(fRemoteList);
    fRemoteHomeDir = fFtpClient->CurrentDir();
    SetStatusKey("StatCHKST");
    std::string title = Localized("MainTitleShort") + ": " + fServerInfo.fName.UTF8();
    if (fWindow) fWindow->setTitle(title);
    // While connected the window shows the FTP-location picture.
    fProxyIcon = true;
    if (fWindow) fWindow->setIcon(platform::ui::Image::named("icon_ilft"));
    SetWindowMenuItemText(fServerInfo.fName.UTF8());
    if (fServerInfo.fLocal.vRefNum != FSSpec::kNone && fServerInfo.fLocal.vRefNum != FSSpec::kVolumeList &&
        !fServerInfo.fLocal.path.empty()) {
        FSSpec previous = fLocalDir;
        fLocalDir = fServerInfo.fLocal;
        if (RefreshFileBrowser())
            SetLocalComboCurrentPath();
        else
            fLocalDir = previous;
    }
    if (fConnectKind == 2) {
        EnableMenu(*this, commandCode("snrp"), true);
        EnableMenu(*this, commandCode("snlp"), true);
    }
    if (fServerInfo.fKeepAlive && fServerInfo.fKeepSec > 0 && !fEditorUpload) InstallKeepAliveTimer();
    bool rerun = fKept.has_value();
    if (fEditorUpload)
        RunEditorUpload();
    else if (!fServerInfo.fRemote.IsEmpty())
        BeginAsyncCommand(cmd::CWD{fServerInfo.fRemote});
    else
        BeginAsyncCommand(cmd::LIST{});
    if (rerun) fSelectAfter = fSavedSelectAfter;
}

void CMainWindow::InstallKeepAliveTimer() {
    RemoveKeepAliveTimer();
    fKeepAliveTimer = platform::Timer::schedule(
        fServerInfo.fKeepSec, true, [this](platform::Timer&) { TimerNoop(); }, platform::RunLoop::kCommonModes);
}

void CMainWindow::RemoveKeepAliveTimer() {
    if (fKeepAliveTimer) fKeepAliveTimer->invalidate();
    fKeepAliveTimer.reset();
}

void CMainWindow::TimerNoop() {
    if (fNoopTimerEnabled && fFtpClient->Connected()) BeginAsyncCommand(cmd::NOOP{});
}

void CMainWindow::ConnectFtpClient(const CServerInfo* site) {
    if (site) fServerInfo = *site;
    // Another connection drops a kept command; its own reconnect keeps it.
    if (fKept && !(fConnectKind == 3 && fServerInfo.fAddr.View() == fKept->addr.View() &&
                   fServerInfo.fUser.View() == fKept->user.View()))
        DropKeptCommand();
    fFtpClient->Disconnect();
    fFtpClient->fPassive = fServerInfo.fPassive != 0;
    fFtpClient->fUnicode = fServerInfo.fUnicode != 0;
    if (fRemoteBrowser) fRemoteBrowser->SetUnicodeNames(fServerInfo.fUnicode != 0);
    if (!fEditorUpload) fSelectAfter = "..";
    if (fServerInfo.fKeepAlive == 0 || fServerInfo.fKeepSec <= 0 || fEditorUpload) RemoveKeepAliveTimer();
    YString address = fServerInfo.fAddr;
    if (fServerInfo.fUseProxy && !fServerInfo.fProxy.IsEmpty()) {
        address = fServerInfo.fProxy;
        address += fServerInfo.PortPart();
    }
    BeginAsyncCommand(cmd::CONN{address});
}

void CMainWindow::ConnectFtpClient(int kind) {
    if (RunningCommand() != cmdNONE) return;
    fConnectKind = kind;
    CServerInfo chosenSite;
    bool chosen = true;
    if (kind == 1) {
        CQuickConnWnd quick;
        chosen = quick.Create();
        if (chosen) {
            quick.RunModal();
            chosen = quick.Button() == 1;
            chosenSite = quick.fQuickSite;
        }
    } else if (kind == 2) {
        // The pop-up opens below the site-list button, 2 pixels right of its left edge.
        std::int16_t top = 0, left = 0;
        if (fSitesButton && fWindow) {
            platform::ui::Rect f = fSitesButton->frame();
            top = static_cast<std::int16_t>(fWindow->contentRect().size.height - f.origin.y + 5);
            left = static_cast<std::int16_t>(f.origin.x + 2);
        }
        CServerListWnd sites;
        const bool connected = fFtpClient->Connected();
        sites.ShowServerList(GetWindowRef(), top, left, connected ? fServerInfo.fName.c_str() : "");
        chosen = sites.Button() == 1;
        if (chosen && !sites.fChosen) {
            // The menu's own item: the site list window instead.
            SendCommandEventToApp(commandCode("conn"));
            chosen = false;
        } else if (chosen) {
            chosenSite = *sites.fChosen;
        }
    }
    if (!chosen) return;
    CServerInfo current = fServerInfo;
    current.fRemote = fRemoteDir;
    if (!fFtpClient->Connected()) {
        ConnectFtpClient(kind == 3 ? &current : &chosenSite);
        return;
    }
    if (kind == 3) {
        ConnectFtpClient(&current);
    } else if (fNewConnMode == 1) {
        NewWindowConnection(&chosenSite);
    } else if (fNewConnMode == 2) {
        const std::string address = fFtpClient->ServerName().UTF8();
        if (CQuestionWnd::ShowQuestion("MsgDisconnect", kBtnOK | kBtnNo, address.c_str(), -1) == kBtnOK)
            ConnectFtpClient(&chosenSite);
    } else {
        ConnectFtpClient(&chosenSite);
    }
}

bool CMainWindow::IAmConnectedAs(const CServerInfo* site) {
    return site && RunningCommand() == cmdNONE && fFtpClient->Connected() &&
           site->fAddr.View() == fServerInfo.fAddr.View() && site->fUser.View() == fServerInfo.fUser.View();
}

void CMainWindow::Stop(bool ask) {
    if (RunningCommand() == cmdNONE) {
        SetControlEnabled(fStopButton, false);
        return;
    }
    if (fFtpClient->Aborting()) {
        if (CQuestionWnd::ShowQuestion("MsgStop2", kBtnOK | kBtnNo, nullptr, -1) == kBtnOK) {
            SetControlEnabled(fStopButton, false);
            fRunning = cmd::NONE{};
            SetDisconnectedState();
        }
        return;
    }
    if (ask && CQuestionWnd::ShowQuestion("MsgStop", kBtnOK | kBtnNo, nullptr, -1) != kBtnOK) return;
    // The command may have ended while the question was open.
    if (RunningCommand() != cmdNONE) {
        fFtpClient->AbortTransmission();
        SetProgressForCopy(false);
        SetStatusKey("StatABOR");
    }
}

void CMainWindow::SetDisconnectedState() {
    DropKeptCommand();
    fServerInfo.fAddr = YString();
    for (CGetInfo* info : fInfoWnds)
        if (info) InfoDisableSizeCount(info);
    fFtpClient->Disconnect();
    RemoveKeepAliveTimer();
    if (fRemoteBrowser) fRemoteBrowser->RemoveAllRows();
    fRemoteList_.RemoveAll();
    // Sizes still asked for had their rows in the list just emptied.
    fRemoteSizes.clear();
    SetStatusKey("StatDISC");
    SetRemotePathText(" ");
    SetControlEnabled(fCopyButton, false);
    SetControlEnabled(fProgressBar, false);
    // Idle means idle: nothing moves while no command runs.
    if (auto* p = dynamic_cast<platform::ui::ProgressIndicator*>(fProgressBar)) p->stopAnimation();
    if (fRemoteBrowser) fRemoteBrowser->Lock(true);
    for (ControlRef c : {fRemotePopup, fRemoteUpButton, fRemoteHomeButton, fDriveButton}) SetControlEnabled(c, false);
    SetControlEnabled(fTransferButton, true);
    SetControlEnabled(fSitesButton, true);
    for (const char* c : {"disc", "cpy.", "dulp", "snrp", "snlp"})
        EnableMenu(*this, platform::ui::commandCodeOf(c), false);
    if (fWindow) fWindow->setDocumentEdited(false);
    if (fDriveButton) fDriveButton->setHidden(true);
    if (fRemotePopup) EmptyCombo(fRemotePopup);
    if (fProxyIcon && fWindow) fWindow->setIcon(ProgramIcon());
    fProxyIcon = false;
    DisconnectedTitle();
}

void CMainWindow::UpdateControlItems() {
    if (!fFtpClient->Connected()) return;
    SetControlEnabled(fRemoteUpButton, !fFtpClient->IsRootDir(fRemoteDir.c_str()));
    SetControlEnabled(fRemoteHomeButton, true);
    fRemoteBrowser->Lock(false);
    SetControlEnabled(fRemotePopup, true);
    SetControlEnabled(fCopyButton, !fRemoteBrowser->Empty() && !fLocalBrowser->Empty());
    // No edited mark: on this desktop it means unsaved changes; the title
    // names the site while connected.
}

void CMainWindow::Refresh(CBrowser* pane, const char* nameToSelect) {
    if (pane == fRemoteBrowser) {
        if (!pane->Locked() && fFtpClient->Connected()) BeginAsyncCommand(cmd::LIST{});
        return;
    }
    ++fLocalRefreshCount;
    fLocalBrowser->StoreSelectedItems(nameToSelect);
    bool listed = RefreshFileBrowser();
    while (!listed) {
        // The folder is gone: up one level at a time, the volume list last.
        ChangeLocalDir(true);
        listed = fLocalDir.vRefNum == FSSpec::kVolumeList || RefreshFileBrowser();
        if (fLocalDir.vRefNum == FSSpec::kVolumeList) {
            RefreshFileBrowser();
            fLocalBrowser->RestoreSelectedItems(false);
            return;
        }
    }
    fLocalBrowser->RestoreSelectedItems(true);
}

}   // namespace brimfile
