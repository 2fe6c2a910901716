// Four-character codes as text, and numbers and file locations in a
// preferences dictionary (one group of the application preferences).
#pragma once

#include "brimfile/engine/MacFSTypes.h"
#include "brimfile/engine/YString.h"

#include "platform/core/Value.h"

#include <cstdint>
#include <string>

namespace brimfile {

// The default of GetNumber16 that leaves the variable unchanged when the
// key is missing; also what CConfig::GetNumber32 gives for a missing key.
constexpr std::int16_t kNoDefault = -666;

// The four bytes of the text, the first in the most significant byte
// (missing characters are zero bytes).
std::uint32_t StrToUInt32(const char* text);
// The four bytes of the code, most significant first.
std::string UInt32ToStr(std::uint32_t code);

// The key's number cut to 16 bits; a missing key stores the default, except
// kNoDefault, which leaves the variable unchanged.
void GetNumber16(const platform::Dictionary& dict, const char* key, std::int16_t& value, std::int16_t def);
// The key's number cut to 32 bits, 0 when missing.
std::int32_t GetNumber32(const platform::Dictionary& dict, const char* key);
void SetNumber16(platform::Dictionary& dict, const char* key, std::int16_t value);
void SetNumber32(platform::Dictionary& dict, const char* key, std::int32_t value);

// A text of the dictionary: "" when missing.
YString GetString(const platform::Dictionary& dict, const char* key);
void SetString(platform::Dictionary& dict, const char* key, const YString& value);

// A location stored under prefix + "N" (the item's name), "V" (the volume
// reference: 0, -1 for the volume list, -2 for none), "P" (0) and "Path"
// (the full path). GetSpec: false, nothing changed, without the "N" key;
// otherwise "V" is read when present and "Path" gives the path when present.
bool GetSpec(const platform::Dictionary& dict, const YString& prefix, FSSpec& spec);
bool SetSpec(platform::Dictionary& dict, const YString& prefix, const FSSpec& spec);

}   // namespace brimfile
