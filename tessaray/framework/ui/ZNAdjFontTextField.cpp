/*
 * Shows a text in the largest font size that fits. Sizes are handled as indexes into kSizeTable,
 * from maxSize_ down to minSize_, which setAttributes() sets. Each new text starts again at
 * maxSize_, so a short text after a long one grows back. Several lines shrink by measured height,
 * a single line by width, and only the single line is cut when even minSize_ is too large.
 */
#include "tessaray/framework/ui/ZNAdjFontTextField.h"

#include "tessaray/foundation/NSStringAdditions.h"

#include <algorithm>

namespace tessaray {

using namespace platform;
using namespace platform::ui;

namespace {
constexpr double kSizeTable[ZNAdjFontTextField::kSizes] = {8, 9, 10, 11, 12, 14, 16, 18, 24, 36, 48, 64};
constexpr double kMeasureHeight = 36;
}   // namespace

double ZNAdjFontTextField::sizeForIndex(int index) { return kSizeTable[std::clamp(index, 0, kSizes - 1)]; }

ZNAdjFontTextField::ZNAdjFontTextField() : ZNAdjFontTextField(Rect()) {}

ZNAdjFontTextField::ZNAdjFontTextField(const Rect& frame) : TextField(frame) {
    setEditable(false);
    setSelectable(false);
    setBezeled(false);
    setBordered(false);
    setTextColor(Color::black());
    setDrawsBackground(false);
    font_ = font();
    fontString_ = font_.familyName();
}

void ZNAdjFontTextField::fontString(const std::string& family) {
    fontString_ = family;
    font_ = font();
}

void ZNAdjFontTextField::setAttributes(int minSize, int maxSize, TextAlignment alignment, int lines) {
    minSize_ = minSize;
    maxSize_ = maxSize;
    lines_ = lines;
    setAlignment(alignment);
    // Several lines are measured wrapped at the field's width.
    cell()->setWraps(lines > 1);
    curSize_ = 0;
}

std::optional<std::string> ZNAdjFontTextField::truncateText(const std::string&) { return std::nullopt; }

void ZNAdjFontTextField::useSize(int index) {
    curSize_ = index;
    font_ = Font::named(fontString_, sizeForIndex(index));
    setFont(font_);
}

Size ZNAdjFontTextField::measure() const {
    return cell()->cellSizeForBounds(Rect(0, 0, frame().width(), kMeasureHeight));
}

void ZNAdjFontTextField::setStringValue(const std::string& text) {
    TextField::setStringValue(text);
    if (curSize_ != maxSize_) useSize(maxSize_);
    Size measured = measure();
    if (lines_ > 1) {
        // The number of lines is estimated as height over point size, cut to a whole number. With
        // lines_ 2, a height of 36 at 12 points is 3, so the size drops to 11; a height of 32
        // there is 2.9, cut to 2, and fits.
        while (curSize_ > minSize_ && int(measured.height / sizeForIndex(curSize_)) > lines_) {
            useSize(curSize_ - 1);
            measured = measure();
        }
        return;
    }
    Font f = font();
    while (f.widthOfString(text) > measured.width) {
        if (curSize_ > minSize_) {
            useSize(curSize_ - 1);
            f = font();
            measured = measure();
        } else {
            std::string shortened =
                reduceToLength(text, measured.width, [f](const std::string& s) { return f.widthOfString(s); });
            // Set through the base class, since this override would start again at maxSize_.
            TextField::setStringValue(shortened);
            return;
        }
    }
}

}   // namespace tessaray
