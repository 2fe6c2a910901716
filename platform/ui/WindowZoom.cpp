#include "platform/ui/WindowZoom.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/WindowWidget.h"

namespace platform::ui {

void zoomWindow(Window& window) {
    Ref<Window> keep = window.selfAs<Window>();
    auto* widget = detail::WindowAccess::widget(window);
    if (!widget) return;
    if (widget->isMaximized())
        widget->showNormal();
    else
        widget->showMaximized();
}

bool isWindowZoomed(const Window& window) {
    auto* widget = detail::WindowAccess::widget(window);
    return widget && widget->isMaximized();
}

void bringAllWindowsToFront() {
    auto& app = Application::shared();
    Ref<Window> key = app.keyWindow() ? app.keyWindow()->selfAs<Window>() : nullptr;
    for (const auto& w : app.windows())
        if (w && w->isVisible() && !w->isMiniaturized() && w != key) w->orderFront();
    if (key && key->isVisible()) key->makeKeyAndOrderFront();
}

}   // namespace platform::ui
