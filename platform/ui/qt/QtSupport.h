// Private to platform/ui: conversions between our types and Qt's. Never
// included by a public header.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QWidget;

#include <string>

namespace platform::ui::detail {

// Makes the toolkit's application object when there is none yet (main
// thread only). Every part of the layer that needs the toolkit calls it.
void ensureApplication();
// Whether the toolkit draws offscreen (no windows on a screen).
bool offscreen();

// Text as the toolkit shows it: UTF-8, where every byte that belongs to no
// UTF-8 character (a name read from a peer in another encoding) is written
// as "\xNN", so that names differing in such bytes never look alike.
QString qs(const std::string& s);
inline std::string str(const QString& s) { return s.toUtf8().toStdString(); }

inline QColor qcolor(const Color& c) {
    return QColor::fromRgbF(float(c.redComponent()), float(c.greenComponent()), float(c.blueComponent()),
                            float(c.alphaComponent()));
}
inline Color color(const QColor& c) { return Color::rgb(c.redF(), c.greenF(), c.blueF(), c.alphaF()); }

QFont qfont(const Font& f);

// For tests: the text as key presses and releases sent to the widget ("\b"
// is Backspace).
void typeKeys(QWidget* widget, const std::string& text);

}   // namespace platform::ui::detail

struct platform::ui::Font::Impl {
    QFont font;
};
