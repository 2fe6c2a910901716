/*
 * Ties a window from an interface file to an object that handles its events, from loading to
 * closing. Create loads the window, looks up its controls and installs a handler that lets the
 * kinds in fKinds through to the virtual HandleEvent. RunModal and RunSheetModal hold the caller
 * until HandleEvent stops the run through EndModal, and fButton then tells how it ended. The menu
 * bar is shared, so a window keeps its own command states in fMenuState and writes them out when
 * it gains the focus.
 */
#include "brimfile/ui/CWindow.h"

#include "platform/ui/Application.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace brimfile {

using platform::ui::CommandEvent;
using platform::ui::CommandEventKind;

// fMenuState is indexed by position in this table and MenuState takes the same index, so
// reordering the entries changes what an index means to callers.
const CommandID CWindow::sMenuItems[kMenuItemCount] = {
    commandCode("copp"), commandCode("bbed"), commandCode("nbbe"), commandCode("selg"), commandCode("useg"),
    commandCode("sela"), commandCode("usel"), commandCode("isel"), commandCode("finD"), commandCode("qcon"),
    commandCode("disc"), commandCode("isfe"), commandCode("istr"), commandCode("opEn"), commandCode("cpy."),
    commandCode("rena"), commandCode("remv"), commandCode("mkdr"), commandCode("cddr"), commandCode("info"),
    commandCode("calc"), commandCode("snrp"), commandCode("snlp"), commandCode("dulp"),
};

std::string CWindow::sNibName = "others";

const std::vector<CommandEventKind> CWindow::kEvents = {CommandEventKind::WindowClose, CommandEventKind::WindowFocus,
                                                        CommandEventKind::Command};

namespace {

// The menu bar's commands are enabled and disabled in the main menu.
void EnableMenuBarCommand(CommandID code, bool enable) {
    if (auto menu = platform::ui::Application::shared().mainMenu()) menu->setCommandEnabled(code, enable);
}

// The first view (depth first) that takes the keyboard focus.
platform::ui::View* FirstFocusable(platform::ui::View* v) {
    if (!v) return nullptr;
    if (!v->isHidden() && v->acceptsFirstResponder()) return v;
    for (const auto& sub : v->subviews())
        if (auto* f = FirstFocusable(sub.get())) return f;
    return nullptr;
}

}   // namespace

CWindow::CWindow() = default;

CWindow::~CWindow() {
    if (fWindow) {
        // The handler goes first: nothing reaches this object any more.
        fWindow->setCommandHandler(nullptr);
        fHandler = false;
        // Close() would only hide the window, so the platform window is closed directly.
        fWindow->close();
    }
}

// Only hides: the window and its controls stay loaded and can be shown again.
void CWindow::Close() { Hide(); }

void CWindow::Hide() {
    if (!fWindow) return;
    // The sheet is detached from its parent before the window leaves the screen. Clearing the
    // parent keeps a second Hide from ending the same sheet again.
    if (fSheet && fSheetParent) {
        fSheetParent->endSheet(*fWindow);
        fSheetParent = nullptr;
    }
    fWindow->orderOut();
}

WindowRef CWindow::Create(const char* name, const SCtrls* controls, int count, const char* nibName,
                          const CommandEventKind* extraEvents, int extraCount) {
    std::string error;
    // A name with a slash is the path of an interface file (tests use their own).
    const std::string file = nibName ? nibName : sNibName;
    auto nib = file.find('/') != std::string::npos
                   ? platform::ui::InterfaceFile::loadFile(file, nullptr, &error, name ? name : "")
                   : platform::ui::InterfaceFile::load(file, nullptr, &error, name ? name : "");
    // On a failed load fWindow is left untouched. Subclasses rely on this: a null fWindow means
    // nothing was loaded, while a null result with fWindow set means a control was missing.
    if (!nib) return nullptr;
    auto window = nib->object<platform::ui::Window>(name ? name : "");
    if (!window) return nullptr;
    fNib = nib;
    fWindow = window;
    bool complete = true;
    for (int i = 0; i < count; ++i) {
        ControlRef c = nullptr;
        // A missing control does not stop the loop. Its variable receives null and the remaining
        // controls are still fetched.
        if (GetControl(controls[i].fIndex, &c) != noErr) complete = false;
        if (controls[i].fControl) *controls[i].fControl = c;
    }
    // The list starts afresh here, so kinds added before Create are lost; subclasses add theirs
    // after this call.
    fKinds = kEvents;
    AddEventTypes(extraEvents, extraCount);
    // The window object outlives its handler: the destructor removes it.
    fWindow->setCommandHandler([this](CommandEvent& e) {
        // The list is consulted at delivery, so kinds added later take effect without installing
        // the handler again.
        if (!Receives(e.kind())) return false;
        // True tells the platform that the event was dealt with; any result other than noErr lets
        // it continue.
        return HandleEvent(e) == noErr;
    });
    fHandler = true;
    return complete ? fWindow.get() : nullptr;
}

// Accepts a null array and skips kinds already present, so overlapping requests do no harm.
void CWindow::AddEventTypes(const CommandEventKind* kinds, int count) {
    for (int i = 0; kinds && i < count; ++i)
        if (!Receives(kinds[i])) fKinds.push_back(kinds[i]);
}

bool CWindow::Receives(CommandEventKind kind) const {
    return std::find(fKinds.begin(), fKinds.end(), kind) != fKinds.end();
}

void CWindow::EndModal() {
    auto& app = platform::ui::Application::shared();
    // Stops the run only when this window is the modal one, so a late event here cannot end
    // another dialog's run.
    if (app.modalWindow() == fWindow.get()) app.stopModal();
}

OSStatus CWindow::HandleEvent(CommandEvent& event) {
    switch (event.kind()) {
    case CommandEventKind::Command:
        if (event.command() == kCmdCancel) {
            // In a run the window is not hidden here: RunModal or RunSheetModal calls Close once
            // the loop has returned.
            if (fModal || fSheet)
                EndModal();
            else
                Close();
            fButton = 2;
            return noErr;
        }
        if (event.command() == kCmdOK) {
            if (fModal || fSheet) EndModal();
            // fButton starts at 2, so 2 stands for "no other choice made". A subclass that sets 3
            // before calling this method keeps its 3.
            if (fButton == 2) fButton = 1;
        }
        return eventNotHandledErr;
    case CommandEventKind::WindowClose:
        if (fModal || fSheet)
            EndModal();
        else
            Close();
        fButton = 2;
        return noErr;
    case CommandEventKind::WindowFocus: RefreshWindowMenu(); return noErr;
    default: return eventNotHandledErr;
    }
}

// Gives paramErr for a null pointer or when there is no window to search, and another code for an
// unknown index. The output is cleared first, so it is null after the later failures.
OSStatus CWindow::GetControl(std::int32_t index, ControlRef* control) const {
    if (!control) return paramErr;
    *control = nullptr;
    if (!fWindow || !fWindow->contentView()) return paramErr;
    *control = fWindow->contentView()->viewWithControlID(kSignature, index);
    return *control ? noErr : -30584;   // the control was not found
}

void CWindow::Show(bool resetFocus) {
    if (!fWindow) return;
    fWindow->makeKeyAndOrderFront();
    if (resetFocus) FocusFirstControl();
}

// Needs a loaded window: the callers here test fWindow, this method does not. The old focus is
// dropped first, so it does not linger when no view accepts the focus.
void CWindow::FocusFirstControl() {
    fWindow->makeFirstResponder(nullptr);
    if (auto* first = FirstFocusable(fWindow->contentView().get())) fWindow->makeFirstResponder(first);
}

void CWindow::ShowCentered() {
    if (!fWindow) return;
    // Centred before it is shown, so the user does not see it jump.
    fWindow->center();
    Show(true);
}

bool CWindow::Visible() const { return fWindow && fWindow->isVisible(); }

void CWindow::RunModal() {
    if (!fWindow) return;
    // Set before the run starts, because HandleEvent chooses between EndModal and Close by this
    // flag.
    fModal = true;
    // The modal run shows the window, modal from the start. Shown before,
    // it would be hidden and shown again to become modal, and a window
    // manager still placing the first showing can lose the second: the
    // dialog would never appear while its modal run waits for it.
    FocusFirstControl();
    platform::ui::Application::shared().runModalForWindow(*fWindow);
    // EndModal merely stops the loop; the window is still on the screen until this call.
    Close();
}

void CWindow::RunSheetModal(WindowRef parent) {
    if (!fWindow || !parent) return;
    fSheet = true;
    // Hide needs the parent to end the sheet, so it is kept before the run begins.
    fSheetParent = parent;
    parent->beginSheet(fWindow);
    // Blocks until EndModal. Close then takes the sheet off its parent through Hide, unless a
    // subclass overrides these.
    platform::ui::Application::shared().runModalForWindow(*fWindow);
    Close();
}

void CWindow::UpdateNow() {
    if (fWindow) fWindow->display();
}

Rect CWindow::GetLocalWndRect(bool) const {
    Rect r;
    if (!fWindow) return r;
    platform::ui::Rect c = fWindow->contentRect();
    r.bottom = static_cast<std::int16_t>(std::lround(c.size.height));
    r.right = static_cast<std::int16_t>(std::lround(c.size.width));
    return r;
}

// The rectangle is ignored: the window's views are marked for redrawing as a whole.
void CWindow::UpdateRect(const Rect&) {
    if (fWindow) fWindow->setViewsNeedDisplay();
}

void CWindow::ProcessActivateEvents() { platform::ui::Application::shared().processEvents(); }

// A null target addresses the application. The result is noErr whatever becomes of the command, so
// callers cannot tell whether it was handled.
OSStatus CWindow::SendCommandEventTo(CommandID code, WindowRef target, std::uint32_t modifiers) {
    platform::ui::sendCommand(code, target, modifiers);
    return noErr;
}

void CWindow::SendCommandEventToMyWindow(CommandID code) { SendCommandEventTo(code, fWindow.get(), 0); }

void CWindow::SendCommandEventToApp(CommandID code) { SendCommandEventTo(code, nullptr, 0); }

// The menu bar changes at once, even when another window has the focus. A code that is not in
// sMenuItems is switched in the bar but not remembered, so RefreshWindowMenu will not restore it.
void CWindow::EnableWindowMenuItem(bool enable, CommandID code) {
    for (int i = 0; i < kMenuItemCount; ++i)
        if (sMenuItems[i] == code) fMenuState[i] = enable ? 1 : 0;
    EnableMenuBarCommand(code, enable);
}

// Writes out both enabled and disabled states, so nothing set by the previously focused window
// remains for these commands.
void CWindow::RefreshWindowMenu() {
    for (int i = 0; i < kMenuItemCount; ++i) EnableMenuBarCommand(sMenuItems[i], fMenuState[i] != 0);
}

// Without apply only the remembered states are cleared, and the bar keeps its look until the next
// RefreshWindowMenu.
void CWindow::DisableWindowMenu(bool apply) {
    for (int i = 0; i < kMenuItemCount; ++i) {
        fMenuState[i] = 0;
        if (apply) EnableMenuBarCommand(sMenuItems[i], false);
    }
}

// Unlike DisableWindowMenu this has no choice about the bar: it is updated together with the
// remembered states.
void CWindow::EnableWindowMenu() {
    for (int i = 0; i < kMenuItemCount; ++i) {
        fMenuState[i] = 1;
        EnableMenuBarCommand(sMenuItems[i], true);
    }
}

Rect CWindow::GetWindowBounds() const {
    Rect r;
    if (!fWindow) return r;
    platform::ui::Rect f = fWindow->frame();
    // Turns the upward y of the screen into a downward one: on a screen 1000 high, a frame at y
    // 100 that is 400 high has top 500 and bottom 900.
    double screenHeight = platform::ui::mainScreenFrame().size.height;
    r.left = static_cast<std::int16_t>(std::lround(f.origin.x));
    r.right = static_cast<std::int16_t>(std::lround(f.origin.x + f.size.width));
    r.top = static_cast<std::int16_t>(std::lround(screenHeight - (f.origin.y + f.size.height)));
    r.bottom = static_cast<std::int16_t>(std::lround(screenHeight - f.origin.y));
    return r;
}

void CWindow::SetWindowBounds(const Rect& b) {
    if (!fWindow) return;
    double screenHeight = platform::ui::mainScreenFrame().size.height;
    // The same flip backwards: bottom 900 gives y 100, and 900 - 500 gives the height of 400.
    fWindow->setFrame(platform::ui::Rect(b.left, screenHeight - b.bottom, b.right - b.left, b.bottom - b.top));
}

}   // namespace brimfile
