/*
 * Edits one site record: its fields are copied into the dialog's controls and copied back when OK
 * passes the checks. The dialog's commands arrive in HandleEvent, which deals with them here or
 * passes them to CWindow. The connection check runs beside this: CheckServer starts an engine and
 * a repeating timer, TimerInfo polls the engine, and FinishAsyncCommand restores the controls and
 * reports the result. Browse writes to the record before OK is pressed, so the caller must pass a
 * copy it can throw away on Cancel.
 */
#include "brimfile/ui/CServerInfoWnd.h"

#include "brimfile/ui/CAnonWnd.h"
#include "brimfile/ui/CClientReaper.h"
#include "brimfile/ui/CProxyWnd.h"
#include "brimfile/ui/CQuestionWnd.h"
#include "brimfile/ui/CServerInfoList.h"
#include "brimfile/ui/ControlFunctions.h"

#include "brimfile/engine/CMacFS.h"

#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/ui/Control.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cstdlib>
#include <string>

namespace brimfile {

using platform::ui::CommandEvent;
using platform::ui::CommandEventKind;

// Measured when the advanced part is hidden and read when it is shown again, so a window has to
// fold before it can unfold by the right height.
std::int16_t CServerInfoWnd::diff = 0;

namespace {

platform::ui::Control* AsControl(ControlRef c) { return dynamic_cast<platform::ui::Control*>(c); }

void Enable(ControlRef c, bool enable) {
    if (auto* control = AsControl(c)) control->setEnabled(enable);
}

// The distance of the view's top edge from the top of the content.
double TopOf(const platform::ui::View& v, double contentHeight) {
    // Frames count y upwards from the bottom, so the top edge is origin plus height: in content
    // 400 high, a view at y 330 that is 20 high lies 400 - 350 = 50 from the top.
    return contentHeight - (v.frame().origin.y + v.frame().size.height);
}

// The local folder as the user reads it; "" without one.
std::string LocalPathText(const FSSpec& spec) {
    if (spec.vRefNum == FSSpec::kNone || spec.vRefNum == FSSpec::kVolumeList) return {};
    YString path;
    if (!CMacFS::MakeMacPath(&spec, path)) return {};
    return path.UTF8();
}

}   // namespace

CServerInfoWnd::~CServerInfoWnd() {
    // The timer goes first because its callback holds this object. The engine is then handed over,
    // so closing the dialog does not wait for a connection attempt.
    RemoveCheckTimer();
    ReleaseCheckClient();
}

ControlRef CServerInfoWnd::Control(std::int32_t id) const {
    ControlRef c = nullptr;
    GetControl(id, &c);
    return c;
}

bool CServerInfoWnd::Create(CServerInfo* record, CServerInfoList* list) {
    fEdited = record;
    fEditedList = list;
    if (!record) return false;
    // Asks for the IDs 1 to 23, the whole range of the enum in the header; a control added there
    // needs the three counts here raised too.
    SCtrls table[23];
    for (int i = 0; i < 23; ++i) table[i] = {i + 1, nullptr};
    if (!CWindow::Create("ServerInfo", table, 23, "others2")) return false;

    SetEditTextText(Control(kName), record->fName.c_str(), false);
    SetEditTextText(Control(kAddr), record->fAddr.c_str(), false);
    SetEditTextText(Control(kAcct), record->fAcct.c_str(), false);
    SetEditTextText(Control(kUser), record->fUser.c_str(), false);
    SetEditTextPasswordText(Control(kPass), record->fPass.c_str(), false);
    SetStaticTextCFString(Control(kLocalPath), LocalPathText(record->fLocal), false);
    SetEditTextText(Control(kRemote), record->fRemote.c_str(), false);
    SetControlValue(Control(kPassive), record->fPassive);
    SetControlValue(Control(kUseProxy), record->fUseProxy);
    SetControlValue(Control(kUnicode), record->fUnicode);
    SetControlValue(Control(kKeepAlive), record->fKeepAlive);
    SetEditTextText(Control(kKeepSec), std::to_string(record->fKeepSec).c_str(), false);
    Enable(Control(kKeepSec), record->fKeepAlive == 1);
    // The check's stop button and busy indicator show only while it runs.
    Enable(Control(kStopButton), false);
    Control(kStopButton)->setHidden(true);
    Control(kBusy)->setHidden(true);
    ShowAdvanced();
    // Centred, not shown: the modal run shows it, modal from the start. A
    // window shown first is hidden and shown again to become modal, and a
    // window manager still placing the first showing can lose the second.
    fWindow->center();
    return true;
}

// Folds or unfolds the window to match the disclosure control. Run it once per change of that
// control: a second run in the same state moves the bottom edge by diff again.
void CServerInfoWnd::ShowAdvanced() {
    if (!fWindow || !fWindow->contentView()) return;
    static const std::int32_t kParts[] = {kAdvanced1, kRemote,    kAdvanced2, kLocalPath, kPassive,   kUseProxy,
                                          kUnicode,   kKeepAlive, kKeepSec,   kAdvanced3, kAdvanced4, kAcct};
    const bool open = GetControlValue(Control(kDisclosure)) != 0;
    const double height = fWindow->contentRect().size.height;
    ControlRef start = Control(kAdvancedStart), disclosure = Control(kDisclosure);
    ControlRef ok = Control(kOKButton), cancel = Control(kCancelButton);
    if (!start || !disclosure || !ok || !cancel) return;
    // The height to take away is the distance between the tops of these two controls. With tops at
    // 120 and 300, diff becomes 180, so content 400 high shrinks to 220 and grows back to 400 on
    // unfolding.
    const auto d = static_cast<std::int16_t>(TopOf(*start, height) - TopOf(*disclosure, height));
    if (!open) diff = d;
    const double change = open ? diff : -diff;
    if (!open) {
        for (std::int32_t id : kParts)
            if (ControlRef c = Control(id)) c->setHidden(true);
        start->setHidden(true);
    }
    // Every control keeps its distance from the top while the content's
    // bottom moves; the two buttons below the advanced part keep theirs
    // from the bottom (they move up or down with it).
    std::vector<std::pair<platform::ui::View*, platform::ui::Rect>> frames;
    // The frames are taken before the window is resized, so the new positions follow from the old
    // layout whatever the resize does to the subviews.
    for (const auto& sub : fWindow->contentView()->subviews()) frames.push_back({sub.get(), sub->frame()});
    Rect bounds = GetWindowBounds();
    bounds.bottom = static_cast<std::int16_t>(bounds.bottom + change);
    SetWindowBounds(bounds);
    for (auto& [view, frame] : frames) {
        // With y counted from the bottom, a view must move by as much as the height changes: at
        // change -180 a view at y 350 goes to 170, its lower edge 50 from the top both times (400
        // - 350 and 220 - 170).
        if (view != ok && view != cancel) frame.origin.y += change;
        view->setFrame(frame);
    }
    if (open) {
        start->setHidden(false);
        for (std::int32_t id : kParts)
            if (ControlRef c = Control(id)) c->setHidden(false);
    }
    fWindow->setViewsNeedDisplay();
}

bool CServerInfoWnd::Validate() {
    YString address, name;
    GetEditTextText(Control(kAddr), address);
    if (address.IsEmpty()) {
        CQuestionWnd::ShowQuestion("NoFtpAddr", kBtnOK, nullptr, -1);
        return false;
    }
    GetEditTextText(Control(kName), name);
    if (name.IsEmpty()) {
        CQuestionWnd::ShowQuestion("NoSessName", kBtnOK, nullptr, -1);
        return false;
    }
    // The list still holds the stored site under its old name, so an unchanged name is let through
    // before the search. A changed name is refused when a record has exactly that name.
    if (!(name == fEdited->fName) && fEditedList && fEditedList->ServerExist(name.c_str())) {
        CQuestionWnd::ShowQuestion("SrvNameExist", kBtnOK, name.UTF8().c_str(), -1);
        return false;
    }
    fEdited->fName = name;
    fEdited->fAddr = address;
    GetEditTextText(Control(kUser), fEdited->fUser);
    GetEditTextPasswordText(Control(kPass), fEdited->fPass);
    GetEditTextText(Control(kAcct), fEdited->fAcct);
    GetEditTextText(Control(kRemote), fEdited->fRemote);
    fEdited->fPassive = static_cast<std::int16_t>(GetControlValue(Control(kPassive)));
    fEdited->fUseProxy = static_cast<std::int16_t>(GetControlValue(Control(kUseProxy)));
    fEdited->fUnicode = static_cast<std::int16_t>(GetControlValue(Control(kUnicode)));
    fEdited->fKeepAlive = static_cast<std::int16_t>(GetControlValue(Control(kKeepAlive)));
    YString seconds;
    GetEditTextText(Control(kKeepSec), seconds);
    // Text that is not a number gives 0.
    fEdited->fKeepSec = static_cast<std::int16_t>(std::strtol(seconds.c_str(), nullptr, 10));
    return true;
}

OSStatus CServerInfoWnd::HandleEvent(CommandEvent& event) {
    if (event.kind() == CommandEventKind::Command) {
        const CommandID code = event.command();
        if (code == kCmdOK) {
            // An accepted OK falls through to CWindow::HandleEvent below, with the record already
            // filled in.
            if (!Validate()) return noErr;   // the dialog stays open
        } else if (code == commandCode("adva")) {
            ShowAdvanced();
            return noErr;
        } else if (code == commandCode("kcal")) {
            Enable(Control(kKeepSec), GetControlValue(Control(kKeepAlive)) != 0);
            return noErr;
        } else if (code == commandCode("prxy")) {
            ProxyWnd();
            return noErr;
        } else if (code == commandCode("anon")) {
            Anonymous();
            return noErr;
        } else if (code == commandCode("brws")) {
            Browse();
            return noErr;
        } else if (code == commandCode("chec")) {
            CheckServer();
            return noErr;
        } else if (code == commandCode("stoP")) {
            // This asks the engine to stop and no more. The timer keeps polling, and the controls
            // change back once the engine reports its command finished.
            if (fCheckClient) fCheckClient->AbortTransmission();
            return noErr;
        }
    }
    return CWindow::HandleEvent(event);
}

void CServerInfoWnd::ProxyWnd() { CProxyWnd::AskForSite(GetWindowRef(), Control(kUseProxy), *fEdited); }

// Changes the two fields and not the record: the values reach the site through Validate, so Cancel
// still drops them.
void CServerInfoWnd::Anonymous() {
    CAnonWnd anonymous;
    if (!anonymous.Create()) return;
    anonymous.RunSheetModal(GetWindowRef());
    if (anonymous.Button() != 1) return;
    SetEditTextText(Control(kUser), "anonymous", true);
    if (auto* field = AsControl(Control(kPass))) field->setStringValue(anonymous.fAnonPass.UTF8());
    if (fWindow) fWindow->makeFirstResponder(Control(kUser));
}

void CServerInfoWnd::Browse() {
    // A picker that returns false leaves the record's folder alone. A chosen folder goes into the
    // record at once, as Validate does not read the path text.
    FSSpec folder = fEdited->fLocal;
    if (!MTPDoOpenItinerary(folder)) return;
    fEdited->fLocal = folder;
    SetStaticTextCFString(Control(kLocalPath), LocalPathText(folder), true);
}

void CServerInfoWnd::CheckServer() {
    YString address;
    GetEditTextText(Control(kAddr), address);
    if (address.IsEmpty()) return;
    RemoveCheckTimer();
    ReleaseCheckClient();
    auto client = std::make_unique<CFtpClient>();
    if (!client->DoCommand(cmd::CONN{address})) return;
    fCheckClient = std::move(client);
    fCheckAddress = address;
    // The callback keeps a bare this, so the timer must be invalidated before the window object
    // goes; the destructor sees to it.
    fCheckTimer = platform::Timer::schedule(
        kCheckInterval, true, [this](platform::Timer&) { TimerInfo(); }, platform::RunLoop::kCommonModes);
    Control(kCheckButton)->setHidden(true);
    Control(kBusy)->setHidden(false);
    if (auto* busy = dynamic_cast<platform::ui::ProgressIndicator*>(Control(kBusy))) busy->startAnimation();
    Control(kStopButton)->setHidden(false);
    Enable(Control(kStopButton), true);
    // Asked once straight away, so a command that has already ended is reported without waiting
    // for the first half-second tick.
    TimerInfo();
}

void CServerInfoWnd::TimerInfo() {
    if (fCheckClient && fCheckClient->CommandFinished()) FinishAsyncCommand();
}

void CServerInfoWnd::FinishAsyncCommand() {
    // Stops the polling before a question is shown, so that no later tick comes back into this
    // method while the user reads it.
    RemoveCheckTimer();
    Enable(Control(kStopButton), false);
    Control(kStopButton)->setHidden(true);
    if (auto* busy = dynamic_cast<platform::ui::ProgressIndicator*>(Control(kBusy))) busy->stopAnimation();
    Control(kBusy)->setHidden(true);
    Control(kCheckButton)->setHidden(false);
    if (!fCheckClient) return;
    const BrimfileError error = fCheckClient->Error();
    // Its command has ended: the engine goes without waiting.
    fCheckClient.reset();
    const std::string address = fCheckAddress.UTF8();
    if (error == FtpNoErr)
        CQuestionWnd::ShowQuestion("SrvAcces", kBtnOK, address.c_str(), -1);
    else if (error != FtpUserErr)
        CQuestionWnd::ShowQuestion("SrvNoAcces", kBtnOK, address.c_str(), 0);
}

void CServerInfoWnd::RemoveCheckTimer() {
    if (fCheckTimer) fCheckTimer->invalidate();
    fCheckTimer.reset();
}

void CServerInfoWnd::ReleaseCheckClient() {
    // The move leaves fCheckClient null, so a second call does nothing and Checking gives false.
    if (fCheckClient) CClientReaper::Shared().Adopt(std::move(fCheckClient));
}

}   // namespace brimfile
