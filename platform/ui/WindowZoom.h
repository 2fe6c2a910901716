#pragma once

namespace platform::ui {

class Window;

// Zoom: a window at its user size grows to the size that fits the screen
// (the window manager's maximised state), and a zoomed window goes back to
// the size the user gave it.
void zoomWindow(Window& window);
bool isWindowZoomed(const Window& window);

// Every window of the program that is on the screen (and not in the task
// bar) comes in front of other programs' windows; the key window stays key.
void bringAllWindowsToFront();

}   // namespace platform::ui
