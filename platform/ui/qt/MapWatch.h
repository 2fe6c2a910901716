// Private to platform/ui: keeps the windows the program has hidden off the
// screen.
#pragma once

namespace platform::ui::detail {

// Watches the window system's map notices (X11 only; once per process). A
// window shown and hidden again at once can be unmapped before its window
// manager has taken the request to map it; some window managers lose such
// an unmap and map the window anyway, where it stays, never drawn (the
// program holds it hidden) and deaf to closes. A top-level window that is
// mapped while the program holds it hidden is unmapped again: being mapped
// now, its window manager hears of it as of any unmap.
void installMapWatch();

}   // namespace platform::ui::detail
