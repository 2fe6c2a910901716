#include "platform/core/ShownText.h"

#include "platform/core/TextEncoding.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// One shown piece of a name: a valid UTF-8 character (its bytes shown as
// they are) or one byte shown as "\xHH": a byte of a sequence that is not
// valid UTF-8, or a control character.
struct ShownUnit {
    std::string_view bytes;
    std::string shown;
};

std::size_t utf8Length(unsigned char lead) {
    return lead < 0x80                    ? 1
           : lead >= 0xC2 && lead <= 0xDF ? 2
           : lead >= 0xE0 && lead <= 0xEF ? 3
           : lead >= 0xF0 && lead <= 0xF4 ? 4
                                          : 0;
}

bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

std::vector<ShownUnit> shownUnits(std::string_view bytes, bool controlsEscaped = true) {
    std::vector<ShownUnit> units;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = utf8Length(lead);
        if ((length == 1 && !(controlsEscaped && isControl(lead))) ||
            (length > 1 && i + length <= bytes.size() && TextEncoding::isValidUTF8(bytes.substr(i, length)))) {
            units.push_back({bytes.substr(i, length), std::string(bytes.substr(i, length))});
            i += length;
            continue;
        }
        static const char hex[] = "0123456789ABCDEF";
        units.push_back({bytes.substr(i, 1), std::string{'\\', 'x', hex[lead >> 4], hex[lead & 15]}});
        ++i;
    }
    return units;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "\xHH" of a byte that is shown that way (above 7F, or a control
// character) becomes that byte.
std::string shownBytesDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            const int high = hexValue(text[i + 2]), low = hexValue(text[i + 3]);
            const int value = high * 16 + low;
            if (high >= 0 && low >= 0 && (value >= 0x80 || isControl(static_cast<unsigned char>(value)))) {
                out += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Whether the name shows as its own bytes.
bool shownAsItIs(std::string_view bytes) {
    return TextEncoding::isValidUTF8(bytes) &&
           std::none_of(bytes.begin(), bytes.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); });
}

}   // namespace

std::string shownText(std::string_view bytes) {
    if (shownAsItIs(bytes)) return std::string(bytes);
    std::string shown;
    for (const auto& unit : shownUnits(bytes)) shown += unit.shown;
    return shown;
}

std::string shownMessageText(std::string_view text) {
    if (TextEncoding::isValidUTF8(text)) return std::string(text);
    std::string shown;
    for (const auto& unit : shownUnits(text, false)) shown += unit.shown;
    return shown;
}

std::string bytesForShownText(std::string_view original, std::string_view edited) {
    if (shownAsItIs(original)) return std::string(edited);
    const auto units = shownUnits(original);
    // The units kept at the front and at the back, as shown, map to their
    // own bytes; what lies between was typed.
    std::size_t front = 0, at = 0;
    while (front < units.size() && edited.substr(at).starts_with(units[front].shown)) at += units[front++].shown.size();
    std::size_t back = units.size(), end = edited.size();
    while (back > front && end - at >= units[back - 1].shown.size() &&
           edited.substr(0, end).ends_with(units[back - 1].shown))
        end -= units[--back].shown.size();
    std::string out;
    for (std::size_t i = 0; i < front; ++i) out += units[i].bytes;
    out += shownBytesDecoded(edited.substr(at, end - at));
    for (std::size_t i = back; i < units.size(); ++i) out += units[i].bytes;
    return out;
}

}   // namespace platform
