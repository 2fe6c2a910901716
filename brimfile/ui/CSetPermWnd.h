// The small modal window in which the user edits permissions as a umask
// (the remote default permissions): a ticked box grants the permission,
// that is, its bit is clear. OK gives the entered mode as octal text.
// Main thread only.
#pragma once

#include "brimfile/ui/CPermissions.h"
#include "brimfile/ui/CWindow.h"

#include "brimfile/engine/YString.h"

#include <cstdint>

namespace brimfile {

class CSetPermWnd : public CWindow {
public:
    static constexpr const char* kNibName = "others2";
    enum : std::int32_t { kOtherLabel1 = 1, kOtherLabel2 = 2, kRemoteLabel = 3, kFirstBox = 16, kOctalField = 25 };

    CSetPermWnd() = default;
    ~CSetPermWnd() override = default;

    // Loads "Perm", shows the labels of the remote form or of the other
    // one, centres the window on the rectangle (global coordinates) and
    // shows the mode. Run it with RunModal; Button() 1 means OK.
    bool Create(const Rect& bounds, bool remoteForm, std::uint16_t mode);
    OSStatus HandleEvent(platform::ui::CommandEvent& event) override;

    // After OK: the entered mode as "%o" (no leading zeros).
    YString fModeText;
    CPermissions& Permissions() { return fPermissions; }

private:
    ControlRef fLabel1 = nullptr, fLabel2 = nullptr, fLabel3 = nullptr, fField = nullptr;
    CPermissions::Boxes fBoxes{};
    CPermissions fPermissions;
};

}   // namespace brimfile
