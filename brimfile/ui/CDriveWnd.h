// The drive-letter sheet of a DOS server: one letter, upper case.
#pragma once

#include "brimfile/ui/CWindow.h"

#include "brimfile/engine/YString.h"

#include "platform/ui/TextField.h"

namespace brimfile {

class CDriveWnd : public CWindow {
public:
    bool Create(const char* text);
    OSStatus HandleEvent(platform::ui::CommandEvent& event) override;
    // Delete, the arrows and Backspace pass; other characters but letters
    // are refused with a beep; a letter is refused silently while the field
    // holds a letter that is not selected; a letter passes in upper case.
    static platform::ui::TextField::KeyFilterResult DriveFilter(platform::ui::TextField& field,
                                                                const platform::ui::Event& key);

    YString fDrive;
    ControlRef fDriveField = nullptr;
};

}   // namespace brimfile
