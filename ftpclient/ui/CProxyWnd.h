// The proxy sheet of the quick-connect dialog and the site editor.
#pragma once

#include "ftpclient/ui/CConfig.h"
#include "ftpclient/ui/CWindow.h"

#include "ftpclient/engine/YString.h"

namespace brimfile {

class CProxyWnd : public CWindow, public CConfig {
public:
    bool Create(const char* text);
    OSStatus HandleEvent(platform::ui::CommandEvent& event) override;

    YString fProxyText;
    ControlRef fProxyField = nullptr;
};

} // namespace brimfile
