// The process-wide values of the viewer windows, in one place, with a reset
// for tests.
#pragma once

#include "platform/core/Object.h"
#include "platform/ui/Color.h"

namespace platform::ui {
class Window;
}

namespace tessaray {

struct TYViewerGlobals {
    // The viewer window dispatching a Command-left-mouse-down, else null.
    // Not owned: set only for the length of that dispatch.
    platform::ui::Window* currentWindow = nullptr;
    // The platform drag reference of a drag that may end outside the program.
    platform::Ref<platform::Object> tyDragRef;
    // The icon size in points (user default TYImageSize).
    int tyImageSize = 32;
    // Row height of the browser cells.
    int browserCellHeight = 18;
    // The serial number the next viewer takes.
    int viewerCounter = 0;
    // Colours: viewer background, control background, selected cells and
    // their outline.
    platform::ui::Color bckgdColor = platform::ui::Color::white(0.93);
    platform::ui::Color ctlBckgdColor = platform::ui::Color::whiteColor();
    platform::ui::Color selectedCellBckgdColor = platform::ui::Color::lightGray();
    platform::ui::Color selectedMainCellBckgdColor = platform::ui::Color::rgb(0.22, 0.46, 0.84);
    platform::ui::Color selectedCellOutlColor = platform::ui::Color::gray();
};

// The values (main thread only).
TYViewerGlobals& viewerGlobals();
// Back to the values a new process starts with.
void resetViewerGlobals();

}   // namespace tessaray
