// The base of every window and dialog: loads a window from an interface
// file of the bundle, finds its controls by control ID (signature "Brim"
// and an index), passes the window's command events to the virtual
// HandleEvent, runs the window modally or as a sheet and keeps the result
// button, and remembers which of the 24 window-dependent menu commands the
// window enables so that the menu bar follows the window with the focus.
// Main thread only.
#pragma once

#include "brimfile/ui/CarbonTypes.h"

#include "platform/core/Object.h"
#include "platform/ui/CommandEvent.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::ui {
class InterfaceFile;
class Menu;
class Window;
}   // namespace platform::ui

namespace brimfile {

class CBrowser;
using DataBrowserItemID = std::uintptr_t;

class CWindow {
public:
    static constexpr const char* kSignature = "Brim";
    static constexpr int kMenuItemCount = 24;
    // The window-dependent menu commands, in their order.
    static const CommandID sMenuItems[kMenuItemCount];
    // The interface file of the dialogs when Create names none ("others").
    static std::string sNibName;
    // The three kinds every window's handler receives.
    static const std::vector<platform::ui::CommandEventKind> kEvents;

    // One entry of a control table: the control index and the variable that
    // receives the control.
    struct SCtrls {
        std::int32_t fIndex;
        ControlRef* fControl;
    };

    CWindow();
    virtual ~CWindow();
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    virtual void Close();
    virtual void Hide();
    // Notifications of the list control; the defaults do nothing.
    virtual void DoubleClick(CBrowser*, DataBrowserItemID, std::uint32_t) {}
    virtual void Selection(CBrowser*, std::uint32_t) {}
    virtual void ShowMenu(CBrowser*, platform::Ref<platform::ui::Menu>*) {}
    virtual void MenuSelected(CBrowser*, platform::ui::Menu*, int) {}
    virtual void Refresh(CBrowser*) {}
    virtual bool RenameItem(CBrowser*, DataBrowserItemID, const std::string&) { return false; }
    virtual bool HasReceivedDrag(CBrowser*, void* /*drag*/, DataBrowserItemID) { return false; }
    virtual void DragWasReceived(CBrowser*, void* /*drag*/) {}
    virtual bool AcceptDragForNoItem(CBrowser*) { return true; }

    // Loads the window `name` from the interface file (sNibName when null;
    // a name with a slash is the file's path),
    // fetches every control of the table and installs the handler for
    // kEvents and the extra kinds. Null when the file or window cannot be
    // loaded, and null when a control is missing, the window loaded and the
    // handler installed all the same (the caller still destroys the object).
    virtual WindowRef Create(const char* name, const SCtrls* controls, int count, const char* nibName = nullptr,
                             const platform::ui::CommandEventKind* extraEvents = nullptr, int extraCount = 0);
    // The window's events. Commands: 'not!' ends a modal run (or closes) with
    // fButton 2 and is handled; 'ok  ' ends a modal run, fButton 1 unless
    // a subclass set another value, and is passed on; others are passed on.
    // The close box acts as 'not!'; the focus refreshes the window menu.
    virtual OSStatus HandleEvent(platform::ui::CommandEvent& event);

    OSStatus GetControl(std::int32_t index, ControlRef* control) const;
    void Show(bool resetFocus);
    void FocusFirstControl();
    void ShowCentered();
    bool Visible() const;
    void RunModal();
    void RunSheetModal(WindowRef parent);
    int Button() const { return fButton; }
    WindowRef GetWindowRef() const { return fWindow.get(); }
    void UpdateNow();
    // The content rectangle in window-local coordinates (top and left 0).
    Rect GetLocalWndRect(bool savePort = false) const;
    void UpdateRect(const Rect& rect);
    void ProcessActivateEvents();

    static OSStatus SendCommandEventTo(CommandID code, WindowRef target, std::uint32_t modifiers);
    void SendCommandEventToMyWindow(CommandID code);
    static void SendCommandEventToApp(CommandID code);

    void EnableWindowMenuItem(bool enable, CommandID code);
    void RefreshWindowMenu();
    void DisableWindowMenu(bool apply);
    void EnableWindowMenu();
    bool MenuState(int i) const { return fMenuState[i] != 0; }

    // The window's bounds on the screen in the program's coordinates, and back.
    Rect GetWindowBounds() const;
    void SetWindowBounds(const Rect& bounds);

protected:
    // Adds kinds to those the handler passes to HandleEvent.
    void AddEventTypes(const platform::ui::CommandEventKind* kinds, int count);
    bool Receives(platform::ui::CommandEventKind kind) const;
    void EndModal();

    platform::Ref<platform::ui::Window> fWindow;
    bool fModal = false;
    bool fSheet = false;
    std::int32_t fButton = 2;
    bool fHandler = false;
    std::int32_t fMenuState[kMenuItemCount] = {};

private:
    platform::Ref<platform::ui::InterfaceFile> fNib;   // keeps the file's objects alive
    std::vector<platform::ui::CommandEventKind> fKinds;
    WindowRef fSheetParent = nullptr;   // the parent outlives its sheet's run
};

}   // namespace brimfile
