/*
 * Keeps one name pattern between uses: the constructor loads it, Create shows it, and the
 * destructor saves it. HandleEvent copies the field into fSelStr only on the OK command, so after
 * Cancel the pattern saved is the one held before the edit.
 */
#include "brimfile/ui/CSelGroupWnd.h"

#include "brimfile/ui/ControlFunctions.h"

#include "platform/ui/Window.h"

namespace brimfile {

CSelGroupWnd::CSelGroupWnd() {
    SConfig strings[] = {{&fSelStr, "SelStr"}};
    LoadDictionary(kGroup, nullptr, 0, strings, 1, nullptr, 0);
    if (fSelStr.IsEmpty()) fSelStr = "*.*";
}

CSelGroupWnd::~CSelGroupWnd() {
    SConfig strings[] = {{&fSelStr, "SelStr"}};
    SaveDictionary(kGroup, nullptr, 0, strings, 1, nullptr, 0);
}

bool CSelGroupWnd::Create() {
    SCtrls table[] = {{1, &fPatternField}};
    if (!CWindow::Create("SelGroup", table, 1, "others2")) return false;
    SetEditTextText(fPatternField, fSelStr.c_str(), false);
    fWindow->makeFirstResponder(fPatternField);
    return true;
}

OSStatus CSelGroupWnd::HandleEvent(platform::ui::CommandEvent& event) {
    if (event.kind() == platform::ui::CommandEventKind::Command && event.command() == kCmdOK)
        GetEditTextText(fPatternField, fSelStr);
    return CWindow::HandleEvent(event);
}

}   // namespace brimfile
