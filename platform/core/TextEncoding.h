// Text encodings: conversions between UTF-8 text (the form every string of
// the programs is kept in) and the byte encodings of servers, files and
// settings. Encodings are named by the numbers that settings and documents
// store (UTF-8 is 4, Mac OS Roman 30, ...) or by any iconv name.
//
// Conversions report failure instead of guessing: a byte sequence that is not
// valid in the encoding, or a character that the encoding cannot hold, gives
// std::nullopt. Only the functions named "Lossy" replace what they cannot
// convert.
#pragma once

#include "platform/core/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using StringEncoding = std::uint32_t;

class TextEncoding {
public:
    // Encoding numbers as stored in settings and documents.
    static constexpr StringEncoding ASCII = 1;
    static constexpr StringEncoding NEXTSTEP = 2;
    static constexpr StringEncoding JapaneseEUC = 3;
    static constexpr StringEncoding UTF8 = 4;
    static constexpr StringEncoding ISOLatin1 = 5;
    static constexpr StringEncoding ShiftJIS = 8;
    static constexpr StringEncoding ISOLatin2 = 9;
    static constexpr StringEncoding UTF16 = 10;           // byte-order mark decides; big-endian without one
    static constexpr StringEncoding WindowsCP1251 = 11;   // Cyrillic
    static constexpr StringEncoding WindowsCP1252 = 12;   // Windows Latin 1
    static constexpr StringEncoding WindowsCP1253 = 13;   // Greek
    static constexpr StringEncoding WindowsCP1254 = 14;   // Turkish
    static constexpr StringEncoding WindowsCP1250 = 15;   // Windows Latin 2
    static constexpr StringEncoding ISO2022JP = 21;
    static constexpr StringEncoding MacOSRoman = 30;
    static constexpr StringEncoding UTF16BigEndian = 0x90000100;
    static constexpr StringEncoding UTF16LittleEndian = 0x94000100;
    static constexpr StringEncoding UTF32 = 0x8c000100;
    static constexpr StringEncoding UTF32BigEndian = 0x98000100;
    static constexpr StringEncoding UTF32LittleEndian = 0x9c000100;

    // Bytes in the encoding to UTF-8 text; nullopt when the bytes are not valid in it
    // or the encoding is unknown. Empty input gives an empty text.
    static std::optional<std::string> decode(const void* bytes, std::size_t length, StringEncoding encoding);
    static std::optional<std::string> decode(const Data& bytes, StringEncoding encoding);
    static std::optional<std::string> decode(std::string_view bytes, StringEncoding encoding);
    // The same with an iconv encoding name ("CP437", "KOI8-R", "MACINTOSH", ...).
    static std::optional<std::string> decode(const void* bytes, std::size_t length, const std::string& iconvName);

    // UTF-8 text to bytes in the encoding; nullopt when the text is not valid UTF-8,
    // holds a character the encoding cannot hold, or the encoding is unknown.
    // UTF16 and UTF32 (without a byte order) start with a big-endian byte-order mark.
    static std::optional<Data> encode(std::string_view text, StringEncoding encoding);
    static std::optional<Data> encode(std::string_view text, const std::string& iconvName);
    // The same, but every character that cannot be converted becomes "?";
    // invalid UTF-8 bytes become "?" too. Empty for an unknown encoding.
    static Data encodeLossy(std::string_view text, StringEncoding encoding);

    // Whether the encoding can be used here.
    static bool isAvailable(StringEncoding encoding);
    // The encodings offered for choice, in menu order.
    static const std::vector<StringEncoding>& availableEncodings();
    // The same with each one's number and readable name (what a menu of
    // encodings shows and tags its items with).
    struct NamedEncoding {
        StringEncoding encoding;
        std::string name;
    };
    static const std::vector<NamedEncoding>& availableEncodingList();
    // A readable name such as "Western (Mac OS Roman)"; "" for an unknown encoding.
    static std::string localizedName(StringEncoding encoding);
    // The iconv name of the encoding ("" for one converted by our own table or unknown).
    static std::string iconvName(StringEncoding encoding);
    // The encoding of plain C strings when nothing else is known: Mac OS Roman,
    // in which every byte is a character, so decoding in it never fails.
    static StringEncoding defaultCStringEncoding() { return MacOSRoman; }

    // UTF-8 validity (no overlong forms, surrogates or values above U+10FFFF).
    static bool isValidUTF8(std::string_view text);
    // UTF-8 and UTF-16 code units (host order); nullopt on invalid input.
    static std::optional<std::u16string> utf16FromUTF8(std::string_view text);
    static std::optional<std::string> utf8FromUTF16(std::u16string_view units);

    // Unicode normalization of UTF-8 text: canonical composition (NFC) and
    // decomposition (NFD), for the Latin letters with diacritics (U+00C0..U+024F
    // and U+1E00..U+1EFF) and the combining marks U+0300..U+036F; other
    // characters pass unchanged. Invalid UTF-8 is returned unchanged.
    static std::string composeUnicode(std::string_view text);
    static std::string decomposeUnicode(std::string_view text);
};

// Appends one code point as UTF-8; surrogates and values above U+10FFFF become U+FFFD.
void appendUTF8(std::string& out, char32_t codePoint);

}   // namespace platform
