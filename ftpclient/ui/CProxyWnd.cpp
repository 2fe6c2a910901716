/*
 * Shows a given proxy text in an edit field and, on the OK command, stores the field's trimmed
 * text in fProxyText, where the owner can read it.
 */
#include "ftpclient/ui/CProxyWnd.h"

#include "ftpclient/ui/ControlFunctions.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace brimfile {

bool CProxyWnd::Create(const char* text) {
    SCtrls table[] = {{1, &fProxyField}};
    if (!CWindow::Create("Proxy", table, 1)) return false;
    fProxyText = text ? text : "";
    // An empty text leaves the interface file's.
    if (!fProxyText.IsEmpty()) SetEditTextText(fProxyField, fProxyText.c_str(), false);
    fWindow->makeFirstResponder(fProxyField);
    return true;
}

OSStatus CProxyWnd::HandleEvent(platform::ui::CommandEvent& event) {
    if (event.kind() == platform::ui::CommandEventKind::Command && event.command() == kCmdOK) {
        // Done before the base handler gets the same command, so fProxyText is current by then.
        GetEditTextText(fProxyField, fProxyText);
        fProxyText.TrimWhite();
    }
    return CWindow::HandleEvent(event);
}

} // namespace brimfile
