/*
 * Lets the user edit a permission mode through tick boxes and an octal field, and hands it back as
 * text. Create loads the controls, places the window and gives boxes and field to fPermissions;
 * HandleEvent then routes key releases in the field and the chmd command to it. OK stores the text
 * before the base class ends the modal run, so the caller can read fModeText once RunModal
 * returns.
 */
#include "brimfile/ui/CSetPermWnd.h"

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cstdio>

namespace brimfile {

using platform::ui::CommandEvent;
using platform::ui::CommandEventKind;

bool CSetPermWnd::Create(const Rect& bounds, bool remoteForm, std::uint16_t mode) {
    std::vector<SCtrls> table = {
        {kOtherLabel1, &fLabel1}, {kOtherLabel2, &fLabel2}, {kRemoteLabel, &fLabel3}, {kOctalField, &fField}};
    for (int i = 0; i < CPermissions::kBoxCount; ++i)
        table.push_back({kFirstBox + i, &fBoxes[static_cast<std::size_t>(i)]});
    // Key releases are not among the base class's kinds; without asking for them here, KeyHandler
    // would never run.
    const CommandEventKind keyUp = CommandEventKind::RawKeyUp;
    // The base returns null for a missing control too, so the label pointers used below are set.
    if (!CWindow::Create("Perm", table.data(), static_cast<int>(table.size()), kNibName, &keyUp, 1)) return false;
    fLabel3->setHidden(!remoteForm);
    fLabel1->setHidden(remoteForm);
    fLabel2->setHidden(remoteForm);
    // Centred on the rectangle (the caller's list), in the program's coordinates.
    Rect own = GetWindowBounds();
    const int width = own.right - own.left, height = own.bottom - own.top;
    Rect placed;
    // Bounds from 100 to 500 and a width of 200 give left (100 + 500 - 200) / 2 = 200 and right
    // 400.
    placed.left = static_cast<std::int16_t>((bounds.left + bounds.right - width) / 2);
    placed.top = static_cast<std::int16_t>((bounds.top + bounds.bottom - height) / 2);
    placed.right = static_cast<std::int16_t>(placed.left + width);
    placed.bottom = static_cast<std::int16_t>(placed.top + height);
    SetWindowBounds(placed);
    fPermissions.Init(fBoxes, fField, true);
    fPermissions.ConvertPermCodeToButtons(mode, true);
    return true;
}

OSStatus CSetPermWnd::HandleEvent(CommandEvent& event) {
    if (event.kind() == CommandEventKind::RawKeyUp) {
        if (fWindow && fWindow->firstResponder() == fField) return fPermissions.KeyHandler(event);
        return eventNotHandledErr;
    }
    if (event.kind() == CommandEventKind::Command) {
        if (event.command() == commandCode("chmd")) {
            fPermissions.ConvertButtonsToPermCode();
            return noErr;
        }
        if (event.command() == kCmdOK) {
            std::uint16_t mode = 0;
            if (!fPermissions.GetPermValue(mode)) return noErr;   // consumed: the window stays open
            char text[8];
            // Mode 18 becomes "22". Sixteen bits need at most six octal digits, so eight bytes
            // hold the text and its end.
            std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(mode));
            fModeText = text;
        }
    }
    // OK falls through to here on purpose: the base class ends the modal run and sets the button.
    return CWindow::HandleEvent(event);
}

}   // namespace brimfile
