#include "platform/ui/WindowZoom.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/WindowWidget.h"

#include <QVariant>

namespace platform::ui {

namespace {
// The geometry the user gave the window, kept on its widget while it is zoomed.
constexpr char kUserGeometry[] = "tyUserGeometry";
}   // namespace

void zoomWindow(Window& window) {
    Ref<Window> keep = window.selfAs<Window>();
    auto* widget = detail::WindowAccess::widget(window);
    if (!widget) return;
    const QVariant saved = widget->property(kUserGeometry);
    if (saved.isValid()) {
        // Back to the user's size and place, whether or not the window
        // manager still counts the window as maximised.
        widget->setProperty(kUserGeometry, QVariant());
        widget->showNormal();
        widget->setGeometry(saved.toRect());
    } else {
        widget->setProperty(kUserGeometry, widget->geometry());
        widget->showMaximized();
    }
}

bool isWindowZoomed(const Window& window) {
    auto* widget = detail::WindowAccess::widget(window);
    return widget && widget->property(kUserGeometry).isValid();
}

void bringAllWindowsToFront() {
    auto& app = Application::shared();
    Ref<Window> key = app.keyWindow() ? app.keyWindow()->selfAs<Window>() : nullptr;
    for (const auto& w : app.windows())
        if (w && w->isVisible() && !w->isMiniaturized() && w != key) w->orderFront();
    if (key && key->isVisible()) key->makeKeyAndOrderFront();
}

}   // namespace platform::ui
