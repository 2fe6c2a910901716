/*
 * Gives a sized window buttons that are drawn from pairs of pictures. A linked list owned by the
 * window ties a control to its pictures, and the other methods find an entry by its control
 * pointer. A press reaches PBPressed by one of two ways: toggle entries fire on the mouse down in
 * ServeMouseClass, while the rest leave tracking to the button and fire through the action that
 * AddPBHandler installed.
 */
#include "brimfile/ui/CSizedWindowPB.h"

#include "platform/core/Selector.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

#include <string>

namespace brimfile {

using platform::ui::CommandEvent;
using platform::ui::CommandEventKind;

PicHandle GetPicture(std::int16_t id) { return platform::ui::Image::named("PICT_" + std::to_string(id)); }

CSizedWindowPB::CSizedWindowPB(bool limitWhileResizing) : CSizedWindow(limitWhileResizing) {}

// Runs before the base destructor closes the window, because the actions still point to this
// object and the list still refers to the window's controls.
CSizedWindowPB::~CSizedWindowPB() { RemoveAllPBHandlers(); }

WindowRef CSizedWindowPB::Create(const char* name, const SCtrls* controls, int count, const char* nibName,
                                 const CommandEventKind* extraEvents, int extraCount) {
    WindowRef result = CSizedWindow::Create(name, controls, count, nibName, extraEvents, extraCount);
    if (!fWindow) return nullptr;
    const CommandEventKind kinds[] = {CommandEventKind::WindowActivated, CommandEventKind::WindowDeactivated,
                                      CommandEventKind::MouseDown};
    AddEventTypes(kinds, 3);
    return result;
}

// A claimed event ends here. An unclaimed mouse down comes back from the base classes as not
// handled, which lets the button receive the click and track it.
OSStatus CSizedWindowPB::HandleEvent(CommandEvent& event) {
    bool claimed = false;
    if (event.kind() == CommandEventKind::MouseDown)
        claimed = ServeMouseClass(event);
    else if (event.kind() == CommandEventKind::WindowActivated || event.kind() == CommandEventKind::WindowDeactivated)
        claimed = ServeWindowClass(event);
    return claimed ? noErr : CSizedWindow::HandleEvent(event);
}

bool CSizedWindowPB::ServeMouseClass(CommandEvent& event) {
    if (!fWindow || !fWindow->contentView()) return false;
    platform::ui::Point p = event.location();
    // The event counts y downward from the top of the content, hitTest upward from the bottom: in
    // a content 400 high, y 30 becomes 370.
    platform::ui::Point base{p.x, fWindow->contentRect().size.height - p.y};
    platform::ui::View* hit = fWindow->contentView()->hitTest(base);
    PBHandlerInfo* info = nullptr;
    // The hit may be a view nested inside a picture button, so the search climbs through the
    // parents until one has an entry.
    for (platform::ui::View* v = hit; v && !info; v = v->superview()) info = GetHandlerInfoForCtrl(v);
    if (!info) return false;
    auto* control = dynamic_cast<platform::ui::Control*>(info->fControl);
    if (!control || !control->isEnabled()) return false;
    if (!fWindow->isKeyWindow()) {
        // A click into an inactive window only brings it forward.
        fWindow->makeKeyAndOrderFront();
        // Claimed, so this click does not press the button as well.
        return true;
    }
    // A toggle entry acts on the press itself. Claiming the event keeps the button from tracking
    // it, and the button's action skips toggle entries too, so one click does not count twice.
    if (info->fToggle) {
        SetPictureButton(info->fControl, info->fPressed);
        PBPressed(info->fControl);
        if (GetHandlerInfoForCtrl(info->fControl) == info) SetPictureButton(info->fControl, info->fNormal);
        return true;
    }
    // Otherwise the button tracks the mouse itself (showing the pressed
    // picture while the mouse is inside) and fires on a release inside.
    return false;
}

bool CSizedWindowPB::ServeWindowClass(CommandEvent&) {
    if (fWindow) fWindow->setViewsNeedDisplay();
    return false;
}

// Adding a control a second time does not replace its entry: the new one goes to the front and is
// the one lookups find. A null control is refused. A control that is not a button gets an entry
// but no action, so only the toggle way can fire for it.
bool CSizedWindowPB::AddPBHandler(ControlRef control, std::int16_t pressedID, std::int16_t normalID, bool toggle) {
    if (!control) return false;
    auto info = std::make_unique<PBHandlerInfo>();
    info->fControl = control;
    info->fPressed = GetPicture(pressedID);
    info->fNormal = GetPicture(normalID);
    info->fToggle = toggle;
    if (auto* button = dynamic_cast<platform::ui::Button*>(control)) {
        button->setAlternateImage(info->fPressed);
        // A release inside the button calls PBPressed. The window object
        // outlives its buttons' actions: the destructor removes them.
        button->setAction(platform::Selector::function("pictureButtonPressed:", [this, control] {
            // The entry is looked up when the action fires, not captured, because it may have been
            // removed since then.
            if (PBHandlerInfo* i = GetHandlerInfoForCtrl(control); i && !i->fToggle) PBPressed(control);
        }));
        button->setTarget(button->self());
    }
    // The old chain moves into the new entry before that entry becomes the head; the other way
    // round the chain would be lost.
    info->fNext = std::move(fPictureButtons);
    fPictureButtons = std::move(info);
    SetPictureButton(control, fPictureButtons->fNormal);
    return true;
}

// Replaces both pictures and shows the normal one at once. The toggle flag, the latch and the
// action stay as they were; a control without an entry gives false.
bool CSizedWindowPB::ChangePBHandler(ControlRef control, std::int16_t pressedID, std::int16_t normalID) {
    PBHandlerInfo* info = GetHandlerInfoForCtrl(control);
    if (!info) return false;
    info->fPressed = GetPicture(pressedID);
    info->fNormal = GetPicture(normalID);
    if (auto* button = dynamic_cast<platform::ui::Button*>(control)) button->setAlternateImage(info->fPressed);
    SetPictureButton(control, info->fNormal);
    return true;
}

// The buttons stay in the window with their current picture, but neither way of pressing them
// reaches PBPressed any more. Actions are cleared first, while the list can still name the
// controls.
void CSizedWindowPB::RemoveAllPBHandlers() {
    for (PBHandlerInfo* i = fPictureButtons.get(); i; i = i->fNext.get())
        if (auto* button = dynamic_cast<platform::ui::Button*>(i->fControl)) button->setAction(platform::Selector());
    // Unlinked one by one: a long chain is not freed by recursion.
    while (fPictureButtons) fPictureButtons = std::move(fPictureButtons->fNext);
}

// Compares pointers from the newest entry to the oldest; null means the control is no picture
// button of this window.
PBHandlerInfo* CSizedWindowPB::GetHandlerInfoForCtrl(ControlRef control) const {
    for (PBHandlerInfo* i = fPictureButtons.get(); i; i = i->fNext.get())
        if (i->fControl == control) return i;
    return nullptr;
}

void CSizedWindowPB::SetPictureButton(ControlRef control, const PicHandle& picture) {
    // The cast yields null for a null control or one of another type, and the call then does
    // nothing.
    if (auto* button = dynamic_cast<platform::ui::Button*>(control)) {
        button->setImage(picture);
        button->setNeedsDisplay();
    }
}

void CSizedWindowPB::UnpressControls() {
    for (PBHandlerInfo* i = fPictureButtons.get(); i; i = i->fNext.get()) {
        // Goes by the latch alone: an entry without it keeps whatever picture it shows.
        if (!i->fLatched) continue;
        SetPictureButton(i->fControl, i->fNormal);
        i->fLatched = false;
    }
}

// Also stops presses of a picture button, since ServeMouseClass passes over disabled controls.
void CSizedWindowPB::DisableControl(ControlRef control) {
    if (auto* c = dynamic_cast<platform::ui::Control*>(control)) {
        c->setEnabled(false);
        c->setNeedsDisplay();
    }
}

}   // namespace brimfile
