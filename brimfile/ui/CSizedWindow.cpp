/*
 * Holds a window to a minimum size and has the subclass lay out its controls after a size change.
 * Create takes the loaded content size as the minimum; HandleEvent corrects frames proposed by the
 * user, if limiting was asked for, and calls RecalcWindowControls once a new size is in place. The
 * arithmetic uses 16-bit rectangles with y counted downward, so event bounds are converted on the
 * way in and out.
 */
#include "brimfile/ui/CSizedWindow.h"

#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace brimfile {

using platform::ui::CommandEvent;
using platform::ui::CommandEventKind;

namespace {

// A frame on the screen in the program's coordinates and back.
Rect ToRect(const platform::ui::Rect& f) {
    // Screen frames count y upward from the bottom. With a screen height of 1000, a frame at y 200
    // that is 300 high gets top 1000 - 500 = 500 and bottom 1000 - 200 = 800.
    double h = platform::ui::mainScreenFrame().size.height;
    Rect r;
    r.left = static_cast<std::int16_t>(std::lround(f.origin.x));
    r.right = static_cast<std::int16_t>(std::lround(f.origin.x + f.size.width));
    r.top = static_cast<std::int16_t>(std::lround(h - (f.origin.y + f.size.height)));
    r.bottom = static_cast<std::int16_t>(std::lround(h - f.origin.y));
    return r;
}

platform::ui::Rect FromRect(const Rect& r) {
    double h = platform::ui::mainScreenFrame().size.height;
    // The inverse: top 500 and bottom 800 on the same screen give y 200 and height 300.
    return platform::ui::Rect(r.left, h - r.bottom, r.right - r.left, r.bottom - r.top);
}

}   // namespace

CSizedWindow::CSizedWindow(bool limitWhileResizing) : fLimitWhileResizing(limitWhileResizing) {}

CSizedWindow::~CSizedWindow() = default;

WindowRef CSizedWindow::Create(const char* name, const SCtrls* controls, int count, const char* nibName,
                               const CommandEventKind* extraEvents, int extraCount) {
    WindowRef result = CWindow::Create(name, controls, count, nibName, extraEvents, extraCount);
    // Tests fWindow, not the result: a window with a missing control is still set up fully, and
    // the null result is passed on at the end.
    if (!fWindow) return nullptr;
    fInitialBounds = GetWindowBounds();
    Rect local = GetLocalWndRect();
    SetMinSize(static_cast<std::uint16_t>(local.right), static_cast<std::uint16_t>(local.bottom));
    const CommandEventKind changed[] = {CommandEventKind::WindowBoundsChanged};
    AddEventTypes(changed, 1);
    if (fLimitWhileResizing) {
        const CommandEventKind changing[] = {CommandEventKind::WindowBoundsChanging};
        AddEventTypes(changing, 1);
        fWindow->setMinSize(platform::ui::Size{double(fMinWidth), double(fMinHeight)});
    }
    return result;
}

OSStatus CSizedWindow::HandleEvent(CommandEvent& event) {
    if (event.kind() == CommandEventKind::WindowBoundsChanging) {
        ControlMaxMinSize(event);
        return noErr;
    }
    // A pure move carries no size flag and causes no layout. Either way the event goes on to the
    // base class.
    if (event.kind() == CommandEventKind::WindowBoundsChanged &&
        (event.attributes() & platform::ui::BoundsChangeSizeChanged))
        RecalcWindowControls();
    return CWindow::HandleEvent(event);
}

void CSizedWindow::SetMinSize(std::uint16_t width, std::uint16_t height) {
    fMinWidth = width;
    fMinHeight = height;
    // Before Create the values are only stored; with a window, one that is too small grows at
    // once.
    if (!fWindow) return;
    Rect r = GetWindowBounds();
    if (BoundsMustHaveBeenChanged(r)) SetWindowBounds(r);
}

// The top left corner stays put and only right and bottom move: left 100, right 250 and a minimum
// width of 200 give right 300.
bool CSizedWindow::BoundsMustHaveBeenChanged(Rect& rect) const {
    bool changed = false;
    if (rect.right - rect.left < fMinWidth) {
        rect.right = static_cast<std::int16_t>(rect.left + fMinWidth);
        changed = true;
    }
    if (rect.bottom - rect.top < fMinHeight) {
        rect.bottom = static_cast<std::int16_t>(rect.top + fMinHeight);
        changed = true;
    }
    return changed;
}

OSStatus CSizedWindow::ControlMaxMinSize(CommandEvent& event) {
    // Changes that come from neither a user drag nor a user resize pass uncorrected.
    if (!(event.attributes() & (platform::ui::BoundsChangeUserDrag | platform::ui::BoundsChangeUserResize)))
        return noErr;
    Rect r = ToRect(event.bounds());
    // Written back only when corrected, so other frames do not pick up the rounding to whole
    // units.
    if (BoundsMustHaveBeenChanged(r)) event.setBounds(FromRect(r));
    return noErr;
}

}   // namespace brimfile
