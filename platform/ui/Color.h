// Colours: red, green, blue and alpha components from 0 to 1, plus the named
// colours of the system's appearance (taken from the toolkit's palette).
#pragma once

#include <optional>
#include <string>

namespace platform::ui {

// Posted on the default notification centre (main thread) when the system's
// colours change: every system colour may answer differently afterwards.
inline constexpr const char* SystemColorsDidChangeNotification = "NSSystemColorsDidChangeNotification";

class Color {
public:
    Color() = default;   // opaque black
    static Color rgb(double r, double g, double b, double a = 1.0) { return Color(r, g, b, a); }
    static Color white(double w, double a = 1.0) { return Color(w, w, w, a); }

    static Color black() { return Color(0, 0, 0, 1); }
    static Color whiteColor() { return Color(1, 1, 1, 1); }
    static Color gray() { return Color(0.5, 0.5, 0.5, 1); }
    static Color lightGray() { return Color(2.0 / 3, 2.0 / 3, 2.0 / 3, 1); }
    static Color darkGray() { return Color(1.0 / 3, 1.0 / 3, 1.0 / 3, 1); }
    static Color red() { return Color(1, 0, 0, 1); }
    static Color green() { return Color(0, 1, 0, 1); }
    static Color blue() { return Color(0, 0, 1, 1); }
    static Color yellow() { return Color(1, 1, 0, 1); }
    static Color clear() { return Color(0, 0, 0, 0); }

    // System colours.
    static Color controlColor();             // face of controls, window backgrounds of panels
    static Color controlBackgroundColor();   // background of lists and text
    static Color controlTextColor();
    static Color disabledControlTextColor();
    static Color textColor();
    static Color textBackgroundColor();
    static Color selectedTextColor();
    static Color selectedTextBackgroundColor();
    static Color selectedControlColor();
    static Color alternateSelectedControlColor();   // selection of a list that has the focus
    static Color secondarySelectedControlColor();   // selection of a list without the focus
    static Color windowBackgroundColor();
    static Color gridColor();
    static Color highlightColor();
    static Color shadowColor();
    static Color controlShadowColor();
    static Color controlHighlightColor();

    // A system or plain colour by name ("controlColor", "textColor",
    // "blackColor", "whiteColor", "redColor", ... or "#rrggbb[aa]").
    static std::optional<Color> named(const std::string& name);

    double redComponent() const { return r_; }
    double greenComponent() const { return g_; }
    double blueComponent() const { return b_; }
    double alphaComponent() const { return a_; }
    Color withAlpha(double a) const { return Color(r_, g_, b_, a); }
    // Mixes `fraction` of `other` into this colour.
    Color blended(double fraction, const Color& other) const;

    bool operator==(const Color&) const = default;

private:
    Color(double r, double g, double b, double a) : r_(r), g_(g), b_(b), a_(a) {}
    double r_ = 0, g_ = 0, b_ = 0, a_ = 1;
};

}   // namespace platform::ui
