// A small progress window for local work, stacked at the lower right of
// its parent. No operation opens one yet.
#pragma once

#include "brimfile/ui/CWindow.h"

namespace brimfile {

class CLocProgWnd : public CWindow {
public:
    static int sLocProgCount;
    CLocProgWnd() { ++sLocProgCount; }
    ~CLocProgWnd() override { --sLocProgCount; }
    bool Create(WindowRef parent);
    OSStatus HandleEvent(platform::ui::CommandEvent& event) override;
};

}   // namespace brimfile
