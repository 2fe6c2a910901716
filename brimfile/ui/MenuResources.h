// Numbered menus (the menu resources of the interface files): found by
// number, and popped up at a point with one item checked, in a font family
// and size when that family is installed. Main thread only.
#pragma once

#include "brimfile/ui/CarbonTypes.h"

#include "platform/core/Object.h"

#include <cstdint>

namespace platform::ui {
class Menu;
}   // namespace platform::ui

namespace brimfile {

// The menu of that number from the interface files loaded so far; null when none.
platform::Ref<platform::ui::Menu> GetMenuResource(std::int16_t id);

// Pops the menu up at the point (window content, origin top left) with item
// `checked` checked (items count from 1; 0: none), in the font family of
// that number and size (another number, or a family not installed: the
// toolkit's menu font). Answers the chosen item from 1, 0 when none.
int PopUpMenuResource(std::int16_t id, WindowRef window, std::int16_t top, std::int16_t left, int checked,
                      std::int16_t fontNumber, std::int16_t size);

}   // namespace brimfile
