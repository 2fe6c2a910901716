// A text field that sets its text at the largest size of a size table that
// fits the field (within the smallest and largest allowed index), and
// shortens it in the middle when even the smallest size is too wide.
#pragma once

#include "platform/ui/TextField.h"

#include <optional>
#include <string>

namespace tessaray {

class ZNAdjFontTextField : public platform::ui::TextField {
public:
    // Sizes in points by index: 8, 9, 10, 11, 12, 14, 16, 18, 24, 36, 48, 64.
    static constexpr int kSizes = 12;
    static double sizeForIndex(int index);

    // Not selectable, no border, black text, no background.
    ZNAdjFontTextField();
    explicit ZNAdjFontTextField(const platform::ui::Rect& frame);

    // The font family used at every size; the current font is taken as the font.
    void fontString(const std::string& family);
    // The smallest and largest size index, the alignment and the number of
    // lines (1 or less: one line). The next text starts at the largest size.
    void setAttributes(int minSize, int maxSize, platform::ui::TextAlignment alignment, int lines);
    // Answers nothing.
    std::optional<std::string> truncateText(const std::string& text);
    // Shows the text at the largest size that fits.
    void setStringValue(const std::string& text) override;

    int curSize() const { return curSize_; }
    int minSize() const { return minSize_; }
    int maxSize() const { return maxSize_; }
    int lines() const { return lines_; }

private:
    void useSize(int index);
    platform::ui::Size measure() const;

    std::string fontString_;
    platform::ui::Font font_;
    int minSize_ = 0;
    int maxSize_ = 0;
    int curSize_ = 0;
    int lines_ = 1;
};

}   // namespace tessaray
