/*
 * Builds panels as ordinary windows that both constructors keep out of the Windows menu, leaving
 * key eligibility to Window.
 */
#include "platform/ui/Panel.h"

namespace platform::ui {

Panel::Panel() : Window(Rect(0, 0, 300, 200), kPanelStyle) { setExcludedFromWindowsMenu(true); }

Panel::Panel(const Rect& contentRect, unsigned styleMask) : Window(contentRect, styleMask) {
    setExcludedFromWindowsMenu(true);
}

bool Panel::canBecomeKeyWindow() const { return Window::canBecomeKeyWindow(); }

}   // namespace platform::ui
