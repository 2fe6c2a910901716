/*
 * Moves a group of settings between the preferences and a caller's variables, driven by tables of
 * pointers and keys. Loading writes through the pointers as it goes, so the variables must already
 * hold their defaults. Saving builds a fresh dictionary from all three tables and stores it in one
 * call.
 */
#include "brimfile/ui/CConfig.h"

#include "brimfile/ui/AppPreferences.h"
#include "brimfile/ui/DictFunctions.h"

namespace brimfile {

void CConfig::GetNumber16(const platform::Dictionary& dict, const char* key, std::int16_t& value) {
    brimfile::GetNumber16(dict, key, value, kNoDefault);
}

std::int32_t CConfig::GetNumber32(const platform::Dictionary& dict, const char* key) {
    // A value of another type counts as missing too.
    if (!dict.count(key) || !dict.at(key).isNumber()) return kMissing32;
    return brimfile::GetNumber32(dict, key);
}

void CConfig::SetNumber16(platform::Dictionary& dict, const char* key, std::int16_t value) {
    brimfile::SetNumber16(dict, key, value);
}

void CConfig::SetNumber32(platform::Dictionary& dict, const char* key, std::int32_t value) {
    brimfile::SetNumber32(dict, key, value);
}

void CConfig::LoadDictionary(const char* group, const SConfig* table16, std::size_t count16, const SConfig* tableStr,
                             std::size_t countStr, const SConfig* table32, std::size_t count32) {
    platform::Value stored = AppPreferences().object(group);
    // This return comes before any write, so texts keep their values here, unlike when only their
    // key is missing.
    if (!stored.isDictionary()) return;
    const platform::Dictionary& dict = stored.asDictionary();
    // The table decides the type a pointer is cast to, so an entry must sit in the table of its
    // variable's type.
    for (std::size_t i = 0; table16 && i < count16; ++i)
        GetNumber16(dict, table16[i].fKey, *static_cast<std::int16_t*>(table16[i].fVar));
    for (std::size_t i = 0; table32 && i < count32; ++i) {
        std::int32_t v = GetNumber32(dict, table32[i].fKey);
        // The marker for a missing key shares the number range: a stored -666 also leaves the
        // variable alone.
        if (v != kMissing32) *static_cast<std::int32_t*>(table32[i].fVar) = v;
    }
    for (std::size_t i = 0; tableStr && i < countStr; ++i)
        *static_cast<YString*>(tableStr[i].fVar) = GetString(dict, tableStr[i].fKey);
}

void CConfig::SaveDictionary(const char* group, const SConfig* table16, std::size_t count16, const SConfig* tableStr,
                             std::size_t countStr, const SConfig* table32, std::size_t count32) {
    platform::Dictionary dict;
    for (std::size_t i = 0; tableStr && i < countStr; ++i)
        SetString(dict, tableStr[i].fKey, *static_cast<const YString*>(tableStr[i].fVar));
    for (std::size_t i = 0; table16 && i < count16; ++i) {
        std::int16_t v = *static_cast<const std::int16_t*>(table16[i].fVar);
        // Clearing bit 14 stores 0x4003 as 3; values from 0 to 0x3FFF without the marker are
        // stored unchanged.
        SetNumber16(dict, table16[i].fKey, static_cast<std::int16_t>(v & ~kChangedMarker));
    }
    for (std::size_t i = 0; table32 && i < count32; ++i)
        SetNumber32(dict, table32[i].fKey, *static_cast<const std::int32_t*>(table32[i].fVar));
    AppPreferences().set(group, platform::Value(std::move(dict)));
}

}   // namespace brimfile
