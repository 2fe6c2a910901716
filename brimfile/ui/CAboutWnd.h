// The about window: the program's version, its level and its notice.
#pragma once

#include "brimfile/ui/CWindow.h"

namespace brimfile {

class CAboutWnd : public CWindow {
public:
    static constexpr const char* kNibName = "others2";
    bool Create();
    ControlRef fVersion = nullptr, fLevel = nullptr, fNotice = nullptr;
};

}   // namespace brimfile
