// A numbered menu popped up at a point, in a chosen font.
#pragma once

#include "brimfile/ui/CarbonTypes.h"

#include "platform/core/Object.h"

#include <cstdint>
#include <string>

namespace platform::ui {
class Menu;
}

namespace brimfile {

class CMenu {
public:
    CMenu(std::int16_t menuID, const char* fontName, std::int16_t size);
    CMenu(std::int16_t menuID, std::int16_t fontNumber, std::int16_t size);
    // The chosen item (from 1), 0 when none; `check` is checked (0: none).
    int ShowPopUp(WindowRef window, std::int16_t vertical, std::int16_t horizontal, int check);

    platform::Ref<platform::ui::Menu> fMenu;

private:
    std::int16_t fMenuID;
    std::int16_t fFontNumber = 0;
    std::int16_t fSize = 0;
};

}   // namespace brimfile
