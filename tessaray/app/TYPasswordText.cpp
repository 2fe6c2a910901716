// The keyless reversible text form of a password inside a site dictionary:
// four upper-case hexadecimal digits per character, last character first,
// each the character's low eight bits shifted left by two. Anyone can read
// it back: it only keeps a password from being read at a glance.
#include "tessaray/app/TYAppController.h"

#include "platform/core/TextEncoding.h"

#include <cstdio>
#include <cstdlib>

namespace tessaray {

std::string TYAppController::encPass(const std::string& text) {
    if (text.empty()) return text;
    // Code units of the text; a text that is not UTF-8 is taken byte by byte.
    std::u16string units;
    if (auto decoded = platform::TextEncoding::utf16FromUTF8(text))
        units = std::move(*decoded);
    else
        for (unsigned char c : text) units.push_back(c);
    std::string encoded;
    encoded.reserve(units.size() * 4);
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
        char group[8];
        std::snprintf(group, sizeof group, "%04X", static_cast<unsigned>((*it & 0xFF) << 2));
        encoded += group;
    }
    return encoded;
}

std::optional<std::string> TYAppController::decPass(const std::string& text) {
    std::u16string units;
    if (auto decoded = platform::TextEncoding::utf16FromUTF8(text))
        units = std::move(*decoded);
    else
        for (unsigned char c : text) units.push_back(c);
    if (units.empty() || units.size() % 4 != 0) return std::nullopt;
    // Longer texts than the old 199-character area are read back whole.
    const std::size_t count = units.size() / 4;
    std::string bytes(count, '\0');
    for (std::size_t k = 0; k < count; ++k) {
        char group[5];
        for (std::size_t i = 0; i < 4; ++i) group[i] = static_cast<char>(units[4 * k + i] & 0xFF);
        group[4] = '\0';
        // strtol's reading: it stops at the first character that is no digit.
        const long value = std::strtol(group, nullptr, 16);
        bytes[count - 1 - k] = static_cast<char>(static_cast<unsigned char>(value / 4));
    }
    // A zero byte ends the text, as in a C string.
    bytes.resize(bytes.find('\0') == std::string::npos ? bytes.size() : bytes.find('\0'));
    // Each byte is the low half of a character's code unit, so the bytes are
    // read as Latin-1: every character up to U+00FF comes back as it was
    // encoded (a byte encoding such as Mac OS Roman would turn "é" into "È").
    return platform::TextEncoding::decode(bytes, platform::TextEncoding::ISOLatin1).value_or("");
}

}   // namespace tessaray
