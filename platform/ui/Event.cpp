/*
 * Builds mouse, key and scroll events as plain values and converts between single characters and
 * UTF-8 text. Each factory starts from a default Event and sets only the fields of its kind, so
 * the rest keep their defaults, such as a timestamp of 0.
 */
#include "platform/ui/Event.h"

#include "platform/core/TextEncoding.h"

namespace platform::ui {

std::string utf8(char32_t c) {
    std::string out;
    appendUTF8(out, c);
    return out;
}

char32_t firstCharacter(const std::string& text) {
    if (text.empty()) return 0;
    // Bytes past the end read as 0, so text cut off within a character is never read out of
    // bounds.
    auto b = [&](std::size_t i) { return i < text.size() ? char32_t(static_cast<unsigned char>(text[i])) : 0u; };
    char32_t c = b(0);
    if (c < 0x80) return c;
    // Two-byte form: for the bytes C3 A9, 0x03 << 6 gives 0xC0, and the low six bits 0x29 make it
    // 0xE9.
    if ((c & 0xE0) == 0xC0) return ((c & 0x1F) << 6) | (b(1) & 0x3F);
    if ((c & 0xF0) == 0xE0) return ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return ((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

Event Event::mouse(EventType type, Point location, unsigned modifiers, int clickCount, Window* window) {
    Event e;
    e.type_ = type;
    e.location_ = location;
    e.modifiers_ = modifiers;
    e.clickCount_ = clickCount;
    e.window_ = window;
    return e;
}

Event Event::key(EventType type, const std::string& characters, unsigned modifiers, const std::string& ignoring,
                 bool isARepeat, Window* window) {
    Event e;
    e.type_ = type;
    e.characters_ = characters;
    // Empty text counts as not given here.
    e.charactersIgnoringModifiers_ = ignoring.empty() ? characters : ignoring;
    e.modifiers_ = modifiers;
    e.isARepeat_ = isARepeat;
    e.window_ = window;
    return e;
}

Event Event::scroll(Point location, double dx, double dy, unsigned modifiers, Window* window) {
    Event e;
    e.type_ = EventType::ScrollWheel;
    e.location_ = location;
    e.deltaX_ = dx;
    e.deltaY_ = dy;
    e.modifiers_ = modifiers;
    e.window_ = window;
    return e;
}

}   // namespace platform::ui
