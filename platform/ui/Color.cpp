/*
 * Answers the system colours from the current Qt palette, mixes colours and looks them up by name.
 * Each system colour is a palette role read through fromPalette at the time of the call, so
 * nothing is cached and a palette change shows at the next call. Code that keeps a returned Color
 * keeps the old value and has to ask again.
 */
#include "platform/ui/Color.h"

#include "platform/ui/qt/QtSupport.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>
#include <cctype>
#include <map>

namespace platform::ui {

namespace {

// The application object is ensured first, since a colour may be asked for before anything else
// has needed Qt.
Color fromPalette(QPalette::ColorGroup group, QPalette::ColorRole role) {
    detail::ensureApplication();
    return detail::color(QApplication::palette().color(group, role));
}

Color active(QPalette::ColorRole role) { return fromPalette(QPalette::Active, role); }

}   // namespace

Color Color::controlColor() { return active(QPalette::Button); }
Color Color::controlBackgroundColor() { return active(QPalette::Base); }
Color Color::controlTextColor() { return active(QPalette::ButtonText); }
Color Color::disabledControlTextColor() { return fromPalette(QPalette::Disabled, QPalette::Text); }
Color Color::textColor() { return active(QPalette::Text); }
Color Color::textBackgroundColor() { return active(QPalette::Base); }
Color Color::selectedTextColor() { return active(QPalette::HighlightedText); }
Color Color::selectedTextBackgroundColor() { return active(QPalette::Highlight); }
Color Color::selectedControlColor() { return active(QPalette::Highlight); }
Color Color::alternateSelectedControlColor() { return active(QPalette::Highlight); }
// Half the inactive highlight and half a light grey: a component of 0.2 becomes 0.2 + (0.85 - 0.2)
// * 0.5 = 0.525.
Color Color::secondarySelectedControlColor() {
    return fromPalette(QPalette::Inactive, QPalette::Highlight).blended(0.5, white(0.85));
}
Color Color::windowBackgroundColor() { return active(QPalette::Window); }
Color Color::gridColor() { return active(QPalette::Mid); }
Color Color::highlightColor() { return active(QPalette::Light); }
Color Color::shadowColor() { return active(QPalette::Shadow); }
Color Color::controlShadowColor() { return active(QPalette::Dark); }
Color Color::controlHighlightColor() { return active(QPalette::Midlight); }

// Linear in all four components, alpha included, without premultiplying. A fraction of 0 or less
// gives this colour and 1 or more gives the other.
Color Color::blended(double f, const Color& o) const {
    f = std::clamp(f, 0.0, 1.0);
    return Color(r_ + (o.r_ - r_) * f, g_ + (o.g_ - g_) * f, b_ + (o.b_ - b_) * f, a_ + (o.a_ - a_) * f);
}

std::optional<Color> Color::named(const std::string& name) {
    if (!name.empty() && name[0] == '#') {
        std::string hex = name.substr(1);
        // Length and digits are checked before parsing, because std::stoi would throw on text
        // without digits and accept a half-valid pair such as "1g". The lambda takes unsigned char
        // since std::isxdigit is undefined for negative values.
        if ((hex.size() != 6 && hex.size() != 8) ||
            !std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c); }))
            return std::nullopt;
        // Reads the two digits at offset i: "#ff8000" gives 1.0, 128 / 255 (about 0.502) and 0,
        // with alpha 1 because there is no fourth pair.
        auto part = [&](std::size_t i) { return std::stoi(hex.substr(i, 2), nullptr, 16) / 255.0; };
        return rgb(part(0), part(2), part(4), hex.size() == 8 ? part(6) : 1.0);
    }
    // The table holds functions rather than colours: it is built once, yet a system colour found
    // here is still read from the palette at each lookup. Names must match exactly, including
    // case.
    static const std::map<std::string, Color (*)()> table = {
        {"blackColor", &black},
        {"whiteColor", &whiteColor},
        {"grayColor", &gray},
        {"lightGrayColor", &lightGray},
        {"darkGrayColor", &darkGray},
        {"redColor", &red},
        {"greenColor", &green},
        {"blueColor", &blue},
        {"yellowColor", &yellow},
        {"clearColor", &clear},
        {"controlColor", &controlColor},
        {"controlBackgroundColor", &controlBackgroundColor},
        {"controlTextColor", &controlTextColor},
        {"disabledControlTextColor", &disabledControlTextColor},
        {"textColor", &textColor},
        {"textBackgroundColor", &textBackgroundColor},
        {"selectedTextColor", &selectedTextColor},
        {"selectedTextBackgroundColor", &selectedTextBackgroundColor},
        {"selectedControlColor", &selectedControlColor},
        {"alternateSelectedControlColor", &alternateSelectedControlColor},
        {"secondarySelectedControlColor", &secondarySelectedControlColor},
        {"windowBackgroundColor", &windowBackgroundColor},
        {"gridColor", &gridColor},
        {"highlightColor", &highlightColor},
        {"shadowColor", &shadowColor},
        {"controlShadowColor", &controlShadowColor},
        {"controlHighlightColor", &controlHighlightColor},
    };
    auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second();
}

}   // namespace platform::ui
