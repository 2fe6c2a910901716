/*
 * Runs a one-field sheet and copies its result into a site. AskForSite creates the window, runs it
 * and reads fProxyText, which HandleEvent refreshes from the field on the OK command before the
 * base class handles that command.
 */
#include "brimfile/ui/CProxyWnd.h"

#include "brimfile/ui/ControlFunctions.h"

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

void CProxyWnd::AskForSite(WindowRef parent, ControlRef box, CServerInfo& site) {
    // Cleared first, so the early returns below leave the site without a proxy in use.
    site.fUseProxy = 0;
    if (GetControlValue(box) == 0) return;
    CProxyWnd proxy;
    if (!proxy.Create(site.fProxy.c_str())) {
        SetControlValue(box, 0);
        return;
    }
    proxy.RunSheetModal(parent);
    if (proxy.Button() != 1) {
        SetControlValue(box, 0);
        return;
    }
    // An empty text replaces the old proxy too, whereas Cancel leaves it as it was.
    site.fProxy = proxy.fProxyText;
    if (site.fProxy.IsEmpty())
        SetControlValue(box, 0);
    else
        site.fUseProxy = 1;
}

OSStatus CProxyWnd::HandleEvent(platform::ui::CommandEvent& event) {
    if (event.kind() == platform::ui::CommandEventKind::Command && event.command() == kCmdOK) {
        GetEditTextText(fProxyField, fProxyText);
        // A text of blanks becomes empty here, so AskForSite unticks the box.
        fProxyText.TrimWhite();
    }
    return CWindow::HandleEvent(event);
}

}   // namespace brimfile
