/*
 * Ties a menu resource to an optional font: the constructors load the menu and settle font and
 * size, and ShowPopUp passes them on with the menu ID.
 */
#include "brimfile/ui/CMenu.h"

#include "brimfile/ui/MenuResources.h"

#include "platform/ui/FontFamilies.h"
#include "platform/ui/Menu.h"

namespace brimfile {

CMenu::CMenu(std::int16_t menuID, const char* fontName, std::int16_t size)
    : fMenu(GetMenuResource(menuID)), fMenuID(menuID) {
    if (fontName && platform::ui::fontFamilyExists(fontName)) {
        fFontNumber = static_cast<std::int16_t>(platform::ui::fontFamilyNumber(fontName));
        fSize = size;
    }
}

CMenu::CMenu(std::int16_t menuID, std::int16_t fontNumber, std::int16_t size)
    : fMenu(GetMenuResource(menuID)), fMenuID(menuID) {
    // A zero in either value leaves both members at their defaults.
    if (fontNumber && size) {
        fFontNumber = fontNumber;
        fSize = size;
    }
}

int CMenu::ShowPopUp(WindowRef window, std::int16_t vertical, std::int16_t horizontal, int check) {
    // Without a loaded menu the result is 0.
    if (!fMenu) return 0;
    return PopUpMenuResource(fMenuID, window, vertical, horizontal, check, fFontNumber, fSize);
}

}   // namespace brimfile
