/*
 * Rounds rectangles to whole pixels and converts rectangles and sizes to and from text. Reading
 * ignores the punctuation and takes numbers in order.
 */
#include "platform/ui/Geometry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform::ui {

// Edges are rounded, not the size: (0.5, 0.5, 1, 1) spans 0.5 to 1.5 and becomes (0, 0, 2, 2).
Rect Rect::integral() const {
    if (isEmpty()) return Rect();
    double x0 = std::floor(minX()), y0 = std::floor(minY());
    double x1 = std::ceil(maxX()), y1 = std::ceil(maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

namespace {

std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Returns exactly `want` values: later numbers are ignored and missing ones are 0, so callers may
// index freely. "{{1, 2}, {3" read for four gives 1, 2, 3, 0.
std::vector<double> numbers(const std::string& text, std::size_t want) {
    std::vector<double> out;
    const char* p = text.c_str();
    while (*p && out.size() < want) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            double v = std::strtod(p, &end);
            // A lone sign or point is no number; stepping over it keeps the loop from standing
            // still.
            if (end == p) {
                ++p;
                continue;
            }
            out.push_back(v);
            p = end;
        } else {
            ++p;
        }
    }
    out.resize(want, 0.0);
    return out;
}

}   // namespace

std::string stringFromRect(const Rect& r) {
    return "{{" + number(r.origin.x) + ", " + number(r.origin.y) + "}, {" + number(r.size.width) + ", " +
           number(r.size.height) + "}}";
}

Rect rectFromString(const std::string& text) {
    auto n = numbers(text, 4);
    return Rect(n[0], n[1], n[2], n[3]);
}

std::string stringFromSize(const Size& s) { return "{" + number(s.width) + ", " + number(s.height) + "}"; }

Size sizeFromString(const std::string& text) {
    auto n = numbers(text, 2);
    return Size{n[0], n[1]};
}

}   // namespace platform::ui
