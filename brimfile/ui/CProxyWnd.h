// The proxy sheet of the quick-connect dialog and the site editor.
#pragma once

#include "brimfile/ui/CConfig.h"
#include "brimfile/ui/CServerInfo.h"
#include "brimfile/ui/CWindow.h"

#include "brimfile/engine/YString.h"

namespace brimfile {

class CProxyWnd : public CWindow, public CConfig {
public:
    bool Create(const char* text);
    // The "use a proxy" box of a site was ticked: asks for the proxy in a
    // sheet on `parent`. OK with a text keeps it and marks the site as using
    // it; Cancel, an empty text or no sheet unticks the box.
    static void AskForSite(WindowRef parent, ControlRef box, CServerInfo& site);
    OSStatus HandleEvent(platform::ui::CommandEvent& event) override;

    YString fProxyText;
    ControlRef fProxyField = nullptr;
};

}   // namespace brimfile
