// Whether a window (or a panel, a menu) was really drawn: a blank or
// unpainted picture has one or two colours, a drawn one with its controls,
// text and icons many. The tests save the picture and count its colours.
#pragma once

#include "platform/ui/Image.h"

#include <cstddef>
#include <cstdint>
#include <set>

namespace testsupport {

// The number of distinct colours of the picture, sampled every `step`
// pixels across and down.
inline std::size_t distinctColours(const platform::ui::Image& image, int step = 2) {
    std::set<std::uint32_t> colours;
    for (int y = 0; y < image.pixelsHigh(); y += step)
        for (int x = 0; x < image.pixelsWide(); x += step) {
            const platform::ui::Color c = image.colorAt(x, y);
            colours.insert((std::uint32_t(c.redComponent() * 255) << 16) |
                           (std::uint32_t(c.greenComponent() * 255) << 8) | std::uint32_t(c.blueComponent() * 255));
        }
    return colours.size();
}

}   // namespace testsupport
