// Fonts by family and size (sizes are in pixels, which are the points of
// view coordinates), and the measures of text set in them.
#pragma once

#include "platform/ui/Geometry.h"

#include <memory>
#include <string>

namespace platform::ui {

class Font {
public:
    // The system font at its standard size.
    Font();
    // A font of the family at the size; an unknown family is replaced by the
    // toolkit's nearest match, so a font always results.
    static Font named(const std::string& family, double size);
    static Font systemFont(double size = 0);   // 0: systemFontSize()
    static Font boldSystemFont(double size = 0);
    static Font userFont(double size = 0);   // the font for document text
    static Font userFixedPitchFont(double size = 0);
    static Font labelFont(double size = 0);   // 0: labelFontSize()
    static double systemFontSize() { return 13; }
    static double smallSystemFontSize() { return 11; }
    static double labelFontSize() { return 10; }

    std::string familyName() const;
    double pointSize() const;
    bool isBold() const;
    bool isItalic() const;
    Font withSize(double size) const;
    Font bold(bool on = true) const;
    Font italic(bool on = true) const;

    // Width of one line of text set in this font.
    double widthOfString(const std::string& text) const;
    // Width and height of the text: one line, or wrapped to `maxWidth` (> 0).
    Size sizeOfString(const std::string& text, double maxWidth = 0) const;
    double ascender() const;
    double descender() const;    // negative, below the base line
    double lineHeight() const;   // distance between base lines

    bool operator==(const Font& other) const;

    struct Impl;
    const Impl& impl() const { return *impl_; }

private:
    explicit Font(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

}   // namespace platform::ui
