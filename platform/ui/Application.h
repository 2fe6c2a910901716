// The graphical application object on Qt 6 Widgets. Qt types never appear here.
#pragma once

namespace platform::ui {

// True when a display (or the offscreen platform) is available.
bool hasDisplay();

} // namespace platform::ui
