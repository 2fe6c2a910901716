#include "platform/ui/Application.h"

#include <QGuiApplication>
#include <cstdlib>

namespace platform::ui {

bool hasDisplay() {
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
}

} // namespace platform::ui
