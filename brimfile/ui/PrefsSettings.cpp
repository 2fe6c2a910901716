/*
 * Moves the preferences between their typed fields and one dictionary stored under kGroup. The
 * constructor, Load and Save each walk kPrefKeys and let the type of a row's member pointer choose
 * how its value is handled. Load starts from the constructor's defaults, overlays the stored
 * values and then derives the font numbers from the names; Save goes the other way, so the font
 * numbers decide which names are written.
 */
#include "brimfile/ui/PrefsSettings.h"

#include "brimfile/ui/AppPreferences.h"
#include "brimfile/ui/CConfig.h"
#include "brimfile/ui/DictFunctions.h"

#include "platform/ui/FontFamilies.h"

namespace brimfile {

namespace {

// The font number of a family name: 0 when empty or not installed.
std::int16_t FontNumber(const YString& name) {
    return static_cast<std::int16_t>(platform::ui::fontFamilyNumber(name.UTF8()));
}

YString FontName(std::int16_t number) {
    YString name;
    name.SetUTF8(platform::ui::fontFamilyName(number).c_str());
    return name;
}

// Merges several lambdas into one callable, so std::visit picks the one whose parameter matches
// the row's member pointer type. A new alternative in PrefKey::Field needs a lambda in each visit.
template <class... F> struct Overloaded : F... { using F::operator()...; };

}   // namespace

PrefsSettings::PrefsSettings() {
    for (const PrefKey& key : kPrefKeys)
        std::visit(Overloaded{[&](std::int16_t PrefsSettings::*f) { this->*f = static_cast<std::int16_t>(key.number); },
                              [&](std::int32_t PrefsSettings::*f) { this->*f = key.number; },
                              [&](YString PrefsSettings::*f) { this->*f = key.text; }},
                   key.field);
}

PrefsSettings PrefsSettings::Load() {
    PrefsSettings s;
    platform::Value stored = AppPreferences().object(kGroup);
    if (stored.isDictionary()) {
        const platform::Dictionary& dict = stored.asDictionary();
        for (const PrefKey& key : kPrefKeys)
            std::visit(Overloaded{[&](std::int16_t PrefsSettings::*f) { CConfig::GetNumber16(dict, key.key, s.*f); },
                                  [&](std::int32_t PrefsSettings::*f) {
                                      std::int32_t v = CConfig::GetNumber32(dict, key.key);
                                      if (v != CConfig::kMissing32) s.*f = v;
                                  },
                                  [&](YString PrefsSettings::*f) { s.*f = GetString(dict, key.key); }},
                       key.field);
    }
    // A negative step lost its marker bit when it was saved.
    if (s.fWheelScroll & 0x8000) s.fWheelScroll = static_cast<std::int16_t>(s.fWheelScroll | kChangedMarker);
    // Must follow the table walk, which fills in the names.
    s.fFont = FontNumber(s.fFontName);
    s.fFont2 = FontNumber(s.fFont2Name);
    // The pairs hold pointers, so the corrections reach `s` and not copies.
    for (auto [font, size] : {std::pair{&s.fFont, &s.fFontSize}, std::pair{&s.fFont2, &s.fFont2Size}}) {
        if (*size == 0) *size = kDefaultFontSize;
        if (*font == 0) *font = kSmallSystemFont;
    }
    return s;
}

void PrefsSettings::Save() const {
    // Save is const, so the names are refreshed in a copy; fFontName and fFont2Name of this object
    // stay as they were.
    PrefsSettings out = *this;
    out.fFontName = FontName(fFont);
    out.fFont2Name = FontName(fFont2);
    platform::Dictionary dict;
    // Plain also clears bit 14 of negative numbers: -3 (0xFFFD) is stored as 0xBFFD, and Load sets
    // the bit again for "WheelScroll".
    for (const PrefKey& key : kPrefKeys)
        std::visit(Overloaded{[&](std::int16_t PrefsSettings::*f) { SetNumber16(dict, key.key, Plain(out.*f)); },
                              [&](std::int32_t PrefsSettings::*f) { SetNumber32(dict, key.key, out.*f); },
                              [&](YString PrefsSettings::*f) { SetString(dict, key.key, out.*f); }},
                   key.field);
    AppPreferences().set(kGroup, platform::Value(std::move(dict)));
    SynchronizeAppPreferences();
}

}   // namespace brimfile
