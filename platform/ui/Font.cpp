/*
 * Wraps a QFont in an immutable Impl that copies of a Font share. Every Impl is built by makeImpl,
 * which settles the size in whole pixels; the methods that change a trait copy the QFont, alter
 * the copy and build a new Impl, so other holders of the old one see no change. Measures are
 * computed from the QFont at each call.
 */
#include "platform/ui/Font.h"

#include "platform/ui/qt/QtSupport.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <cmath>

namespace platform::ui {

namespace detail {

QFont qfont(const Font& f) { return f.impl().font; }

}   // namespace detail

namespace {

// Sizes of 0 or less become the system size, others are rounded to whole pixels and kept at 1 or
// more: 12.4 gives 12, 0.3 gives 1. Pixel size is used because view units are pixels.
std::shared_ptr<const Font::Impl> makeImpl(QFont f, double size) {
    if (size <= 0) size = Font::systemFontSize();
    f.setPixelSize(std::max(1, int(std::lround(size))));
    auto impl = std::make_shared<Font::Impl>();
    impl->font = f;
    return impl;
}

QFont systemQFont() {
    // Qt's font database needs the application object, so it must exist before the query.
    detail::ensureApplication();
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

// The system font at its standard size, made once: every cell starts with
// it, and a font of its own for each of many thousand rows is a large part
// of filling a long list. Fonts never change, so one object serves all. It
// is never freed, as the toolkit's font data may be gone at exit.
const std::shared_ptr<const Font::Impl>& defaultImpl() {
    static const auto* impl = new std::shared_ptr<const Font::Impl>(makeImpl(systemQFont(), Font::systemFontSize()));
    return *impl;
}

}   // namespace

Font::Font() : impl_(defaultImpl()) {}

Font Font::named(const std::string& family, double size) {
    detail::ensureApplication();
    QFont f(detail::qs(family));
    return Font(makeImpl(f, size));
}

Font Font::systemFont(double size) {
    // Both cases mean the standard font, so they share the one default Impl instead of building
    // another.
    if (size <= 0 || size == systemFontSize()) return Font();
    return Font(makeImpl(systemQFont(), size));
}

Font Font::boldSystemFont(double size) {
    QFont f = systemQFont();
    f.setBold(true);
    return Font(makeImpl(f, size));
}

// The fallback is chosen here, as makeImpl would turn 0 into the system size of 13.
Font Font::userFont(double size) { return Font(makeImpl(systemQFont(), size <= 0 ? 12 : size)); }

Font Font::userFixedPitchFont(double size) {
    detail::ensureApplication();
    return Font(makeImpl(QFontDatabase::systemFont(QFontDatabase::FixedFont), size <= 0 ? 10 : size));
}

Font Font::labelFont(double size) { return Font(makeImpl(systemQFont(), size <= 0 ? labelFontSize() : size)); }

std::string Font::familyName() const { return detail::str(impl_->font.family()); }
// Reads the rounded pixel size, which may differ from the size asked for.
double Font::pointSize() const { return impl_->font.pixelSize(); }
bool Font::isBold() const { return impl_->font.bold(); }
bool Font::isItalic() const { return impl_->font.italic(); }

Font Font::withSize(double size) const { return Font(makeImpl(impl_->font, size)); }

Font Font::bold(bool on) const {
    QFont f = impl_->font;
    f.setBold(on);
    return Font(makeImpl(f, pointSize()));
}

Font Font::italic(bool on) const {
    QFont f = impl_->font;
    f.setItalic(on);
    return Font(makeImpl(f, pointSize()));
}

double Font::widthOfString(const std::string& text) const {
    QFontMetricsF m(impl_->font);
    return m.horizontalAdvance(detail::qs(text));
}

// Both branches round up, so a box of the resulting size does not cut off a fraction of a pixel.
Size Font::sizeOfString(const std::string& text, double maxWidth) const {
    QFontMetricsF m(impl_->font);
    QString s = detail::qs(text);
    if (maxWidth > 0) {
        // The height of 1e6 leaves room for any usual number of lines. Breaks fall between words
        // only, so a single word wider than maxWidth can make the result wider than asked.
        QRectF r = m.boundingRect(QRectF(0, 0, maxWidth, 1e6), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, s);
        return Size{std::ceil(r.width()), std::ceil(r.height())};
    }
    // Empty text still counts as one line, and a closing newline adds an empty one: "a\n" is two
    // lines high. The width is that of the widest line.
    int lines = std::max<qsizetype>(1, s.count(QLatin1Char('\n')) + 1);
    double w = 0;
    for (const QString& line : s.split(QLatin1Char('\n'))) w = std::max(w, m.horizontalAdvance(line));
    return Size{std::ceil(w), std::ceil(m.lineSpacing() * lines)};
}

double Font::ascender() const { return QFontMetricsF(impl_->font).ascent(); }
// Qt gives the descent as a positive distance; the sign is turned to match the header.
double Font::descender() const { return -QFontMetricsF(impl_->font).descent(); }
double Font::lineHeight() const { return QFontMetricsF(impl_->font).lineSpacing(); }

bool Font::operator==(const Font& other) const { return impl_->font == other.impl_->font; }

}   // namespace platform::ui
