// Setting groups kept as flat tables: a dialog that keeps settings pairs its
// variables with keys in up to three tables (16-bit numbers, texts, 32-bit
// numbers), loads its group in its constructor and saves it in its
// destructor. Groups are replaced whole; saving does not synchronise.
#pragma once

#include "brimfile/engine/YString.h"

#include "platform/core/Value.h"

#include <cstddef>
#include <cstdint>

namespace brimfile {

class CConfig {
public:
    // One table entry: the variable (std::int16_t, YString or std::int32_t
    // as the table says) and its key.
    struct SConfig {
        void* fVar;
        const char* fKey;
    };

    // Bit 14 of a 16-bit value of "Prefs": the user changed it. Never stored.
    static constexpr std::int16_t kChangedMarker = 0x4000;
    // What GetNumber32 gives for a missing key; a 32-bit variable is left
    // unchanged when it gets it.
    static constexpr std::int32_t kMissing32 = -666;

    // Reads the group into the variables. A missing group leaves every
    // variable; a missing number key leaves its variable; a missing text key
    // empties its variable. Tables may be null (with count 0).
    static void LoadDictionary(const char* group, const SConfig* table16, std::size_t count16, const SConfig* tableStr,
                               std::size_t countStr, const SConfig* table32, std::size_t count32);
    // Writes the variables as the group (16-bit values without the changed
    // marker), replacing it.
    static void SaveDictionary(const char* group, const SConfig* table16, std::size_t count16, const SConfig* tableStr,
                               std::size_t countStr, const SConfig* table32, std::size_t count32);

    // The key's 16-bit number into the variable when present.
    static void GetNumber16(const platform::Dictionary& dict, const char* key, std::int16_t& value);
    // The key's number, kMissing32 when missing.
    static std::int32_t GetNumber32(const platform::Dictionary& dict, const char* key);
    static void SetNumber16(platform::Dictionary& dict, const char* key, std::int16_t value);
    static void SetNumber32(platform::Dictionary& dict, const char* key, std::int32_t value);
};

}   // namespace brimfile
