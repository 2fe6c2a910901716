// Nine permission check boxes and a three-digit octal field kept in step:
// clicking a box rewrites the field, typing digits into the field ticks the
// boxes. In inverted form (a umask) a ticked box stands for a clear bit.
// The field takes only the digits 0 to 7, at most three of them. Main
// thread only.
#pragma once

#include "brimfile/ui/CarbonTypes.h"

#include "platform/ui/TextField.h"

#include <array>
#include <cstdint>

namespace platform::ui {
class Event;
}

namespace brimfile {

class CPermissions {
public:
    static constexpr int kBoxCount = 9;
    using Boxes = std::array<ControlRef, kBoxCount>;

    CPermissions() = default;
    // Takes the key filter off the field again.
    ~CPermissions();
    CPermissions(const CPermissions&) = delete;
    CPermissions& operator=(const CPermissions&) = delete;

    // The boxes, the one for bit 0400 first and the one for bit 0001 last;
    // the field gets the key filter. The owning window hands its key-up
    // events to KeyHandler.
    void Init(const Boxes& boxes, ControlRef field, bool inverted);
    // The key filter of the field: Delete, Backspace and the arrows pass;
    // anything but 0 to 7 is refused with a beep; a digit beyond the third
    // (nothing selected) is refused silently.
    static platform::ui::TextField::KeyFilterResult ChmodFilter(platform::ui::TextField& field,
                                                                const platform::ui::Event& key);
    // A key went up in the window: after a digit typed into the field the
    // boxes show the field's value (a value out of range is reported with
    // "PermErr3"). Always eventNotHandledErr.
    OSStatus KeyHandler(const platform::ui::CommandEvent& event);

    // The field shows the boxes' mode as "%03o".
    void ConvertButtonsToPermCode();
    // The boxes show the low nine bits of the mode; with setField the field
    // shows the mode as "%03o".
    void ConvertPermCodeToButtons(std::uint16_t mode, bool setField);
    // The field (at most four characters) read as an octal number, an empty
    // field giving 0; anything else is out of range: "PermErr3" and false.
    bool GetPermValue(std::uint16_t& mode);
    // The same without asking (false when out of range).
    static bool ReadOctal(const std::string& text, std::uint16_t& mode);

    ControlRef Field() const { return fField; }
    ControlRef Box(int i) const { return fBoxes[static_cast<std::size_t>(i)]; }

private:
    Boxes fBoxes{};
    ControlRef fField = nullptr;   // a view of the owning window, which outlives this object
    bool fInverted = false;
};

}   // namespace brimfile
