/*
 * Keeps the anonymous password in memory as plain text for the life of the object: the constructor
 * loads and unscrambles it, OK copies the field into it, and the destructor scrambles and saves
 * it.
 */
#include "brimfile/ui/CAnonWnd.h"

#include "brimfile/ui/ControlFunctions.h"
#include "brimfile/ui/PassFunctions.h"

#include "platform/ui/Control.h"
#include "platform/ui/Window.h"

namespace brimfile {

CAnonWnd::CAnonWnd() {
    SConfig strings[] = {{&fAnonPass, "AnonPass"}};
    LoadDictionary(kGroup, nullptr, 0, strings, 1, nullptr, 0);
    DecodePass(fAnonPass);
}

CAnonWnd::~CAnonWnd() {
    // Scrambles in place, so it must come before the save.
    EncodePass(fAnonPass);
    SConfig strings[] = {{&fAnonPass, "AnonPass"}};
    SaveDictionary(kGroup, nullptr, 0, strings, 1, nullptr, 0);
}

bool CAnonWnd::Create() {
    SCtrls table[] = {{1, &fPassField}};
    if (!CWindow::Create("Anonymous", table, 1)) return false;
    SetEditTextText(fPassField, fAnonPass.c_str(), false);
    fWindow->makeFirstResponder(fPassField);
    return true;
}

OSStatus CAnonWnd::HandleEvent(platform::ui::CommandEvent& event) {
    // Other commands leave fAnonPass as loaded.
    if (event.kind() == platform::ui::CommandEventKind::Command && event.command() == kCmdOK)
        GetEditTextText(fPassField, fAnonPass);
    return CWindow::HandleEvent(event);
}

}   // namespace brimfile
