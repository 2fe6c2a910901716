// The engine's 8-bit text is Mac Roman; the platform's text is UTF-8. These
// conversions compose accents before encoding, so a decomposed name gives
// the composed Mac Roman letter where there is one.
#pragma once

#include <string>
#include <string_view>

namespace brimfile {

namespace MacRoman {

// Mac Roman bytes to UTF-8 (composed); every byte is a character, so this
// only fails for a NUL-free text when the platform conversion is missing.
bool ToUTF8(std::string_view macRoman, std::string& outUTF8);
// UTF-8 (composed or decomposed) to Mac Roman; false when the text is not
// valid UTF-8 or holds a character Mac Roman lacks.
bool FromUTF8(std::string_view utf8, std::string& outMacRoman);
// The same, but characters Mac Roman lacks and invalid bytes become "?".
std::string FromUTF8Lossy(std::string_view utf8);
// UTF-16 units to Mac Roman (composing first); false as above.
bool FromUTF16(std::u16string_view units, std::string& outMacRoman);
// Mac Roman to UTF-16 units (composed).
bool ToUTF16(std::string_view macRoman, std::u16string& outUnits);

}   // namespace MacRoman

}   // namespace brimfile
