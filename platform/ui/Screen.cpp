/*
 * Reports the primary screen's size in a rectangle at 0, 0, or 1024 by 768 when there is none.
 */
#include "platform/ui/Screen.h"

#include "platform/ui/qt/QtSupport.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform::ui {

Rect mainScreenFrame() {
    detail::ensureApplication();
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return Rect(0, 0, 1024, 768);
    QRect g = s->geometry();
    return Rect(0, 0, g.width(), g.height());
}

}   // namespace platform::ui
