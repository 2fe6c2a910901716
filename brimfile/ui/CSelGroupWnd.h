// The select-group sheet: a name pattern for selecting or unselecting the
// matching entries of a pane, kept in the group "SelGroup" ("*.*" when
// empty or missing). Main thread only.
#pragma once

#include "brimfile/ui/CConfig.h"
#include "brimfile/ui/CWindow.h"

#include "brimfile/engine/YString.h"

namespace brimfile {

class CSelGroupWnd : public CWindow, public CConfig {
public:
    static constexpr const char* kGroup = "SelGroup";

    // Loads "SelGroup"; an empty pattern becomes "*.*".
    CSelGroupWnd();
    // Saves "SelGroup" (after Cancel too).
    ~CSelGroupWnd() override;

    // Builds the window with the pattern in its field and the focus there.
    bool Create();
    OSStatus HandleEvent(platform::ui::CommandEvent& event) override;

    YString fSelStr;
    ControlRef fPatternField = nullptr;
};

}   // namespace brimfile
