// The anonymous password sheet: the password used for anonymous log-ins,
// kept scrambled in the group "Anonymous" between uses (saved again after
// Cancel too). Main thread only.
#pragma once

#include "brimfile/ui/CConfig.h"
#include "brimfile/ui/CWindow.h"

#include "brimfile/engine/YString.h"

namespace brimfile {

class CAnonWnd : public CWindow, public CConfig {
public:
    static constexpr const char* kGroup = "Anonymous";

    // Loads "Anonymous" and unscrambles the password.
    CAnonWnd();
    // Scrambles the password and saves "Anonymous".
    ~CAnonWnd() override;

    // Builds the window with the password in its field and the focus there.
    bool Create();
    OSStatus HandleEvent(platform::ui::CommandEvent& event) override;

    YString fAnonPass;
    ControlRef fPassField = nullptr;
};

}   // namespace brimfile
