/*
 * Converts between Mac Roman and Unicode text, with UTF-8 as the middle step: the UTF-16 functions
 * go through the UTF-8 ones and share their composing and their failures. The functions that
 * return bool write the output only after every step has succeeded, so on false the caller's
 * string keeps its old contents.
 */
#include "brimfile/engine/MacRoman.h"

#include "platform/core/TextEncoding.h"

#include <utility>

namespace brimfile {

using platform::TextEncoding;

namespace MacRoman {

// The platform's Mac Roman table gives composed letters already.
bool ToUTF8(std::string_view macRoman, std::string& outUTF8) {
    auto text = TextEncoding::decode(macRoman, TextEncoding::MacOSRoman);
    if (!text) return false;
    outUTF8 = std::move(*text);
    return true;
}

// Composing leaves invalid UTF-8 as it is, and encoding then refuses it.
bool FromUTF8(std::string_view utf8, std::string& outMacRoman) {
    // Mac Roman has no combining accents: "e" followed by U+0301 must first become U+00E9, which
    // then encodes as the single byte 0x8E.
    auto bytes = TextEncoding::encode(TextEncoding::composeUnicode(utf8), TextEncoding::MacOSRoman);
    if (!bytes) return false;
    outMacRoman.assign(bytes->begin(), bytes->end());
    return true;
}

std::string FromUTF8Lossy(std::string_view utf8) {
    auto bytes = TextEncoding::encodeLossy(TextEncoding::composeUnicode(utf8), TextEncoding::MacOSRoman);
    return std::string(bytes.begin(), bytes.end());
}

bool FromUTF16(std::u16string_view units, std::string& outMacRoman) {
    auto utf8 = TextEncoding::utf8FromUTF16(units);
    if (!utf8) return false;
    return FromUTF8(*utf8, outMacRoman);
}

bool ToUTF16(std::string_view macRoman, std::u16string& outUnits) {
    std::string utf8;
    if (!ToUTF8(macRoman, utf8)) return false;
    auto units = TextEncoding::utf16FromUTF8(utf8);
    if (!units) return false;
    outUnits = std::move(*units);
    return true;
}

}   // namespace MacRoman

}   // namespace brimfile
