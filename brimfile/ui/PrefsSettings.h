// The group "Prefs": every preference of the program as a typed value, and
// one table (kPrefKeys) that gives each its key, its stored type, its
// default and the control of the preferences window that edits it. Loading,
// saving and the window all walk the table, so a new preference is a field,
// a row and its control in the interface file "prefer".
//
// The stored form never changes: 16-bit and 32-bit signed numbers and
// Mac OS Roman texts under the keys below; a missing group gives every
// default, a missing number keeps its default, a missing text is empty, a
// 32-bit value of -666 is read as missing. Main thread only.
#pragma once

#include "brimfile/engine/YString.h"

#include <cstdint>
#include <variant>

namespace brimfile {

// A pane's font: flags, font number (-2 the small system font) and size.
struct ControlFontStyleRec {
    std::int16_t flags = 0;
    std::int16_t font = 0;
    std::int16_t size = 0;
};

// The controls of the preferences window "Prefs" (interface file "prefer").
struct PrefsControls {
    enum : std::int32_t {
        kNoControl = 0,
        kDispGroup = 1,
        kFontPopup = 5,
        kSizePopup = 6,
        kSampleList = 7,
        kTabs = 9,
        kStartWith = 13,
        kMouseConf = 14,
        kWndSize = 15,
        kSetBin = 16,
        kSetTxt = 17,
        kBinCre = 18,
        kBinTyp = 19,
        kTxtCre = 20,
        kTxtTyp = 21,
        kShowQuick = 23,
        kCaseComp = 24,
        kColSize = 25,
        kColDate = 26,
        kShowPer = 27,
        kShowAlias = 28,
        kConvPercent = 29,
        kNewConn = 30,
        kShowLocal = 31,
        kWarnExist = 32,
        kResolveLinks = 33,
        kModeLabel = 34,
        kFontForBoth = 35,
        kPaneSelector = 36,
        kDownAsTxt = 37,
        kDefPerm = 38,
        kWYSIWYG = 40,
        kColDDate = 41,
        kWheelScroll = 42,
        kSmallText1 = 43,
        kSmallText2 = 44,
        kTimeSec = 45,
        kShowHidden = 47,
        kColDTime = 48,
        kReverseBrow = 49,
        kFirstPane = 100,
        kPaneCount = 4,
    };
};

struct PrefsSettings {
    static constexpr const char* kGroup = "Prefs";
    // Bit 14 of a 16-bit value: the preferences window's OK changed it, so
    // the main windows apply it. Never stored.
    static constexpr std::int16_t kChangedMarker = 0x4000;
    static constexpr std::int16_t kSmallSystemFont = -2;
    static constexpr std::int16_t kDefaultFontSize = 10;

    // Every value at the default of its row; both fonts the small system font.
    PrefsSettings();
    // The stored group, then: a negative "WheelScroll" gets its marker bit
    // back; the font names give the font numbers (empty or unknown: the
    // small system font); size 0 becomes 10.
    static PrefsSettings Load();
    // Writes the group whole (16-bit values without the marker, the font
    // names from the font numbers) and synchronises the application
    // preferences, so the file on disk holds it.
    void Save() const;

    // Bit 14 (the changed marker) is set.
    static bool HasValueChanged(std::int16_t v) { return (v & kChangedMarker) != 0; }
    // The value without the marker is 1 (a check box that is on).
    static bool IsValueSet(std::int16_t v) { return (v & ~kChangedMarker) == 1; }
    // The value without the marker.
    static std::int16_t Plain(std::int16_t v) { return static_cast<std::int16_t>(v & ~kChangedMarker); }

    // The panes' fonts: the remote pane's, and the local pane's of its own.
    ControlFontStyleRec FontStyle() const { return {0, fFont, fFontSize}; }
    ControlFontStyleRec Font2Style() const { return {0, fFont2, fFont2Size}; }
    // The local pane's font: the remote pane's while one font serves both.
    ControlFontStyleRec LocalFontStyle() const { return IsValueSet(fFontForBoth) ? FontStyle() : Font2Style(); }

    // The values; their keys, defaults and meanings are in kPrefKeys.
    std::int16_t fDispGroup = 0;
    std::int16_t fDispSizeDate = 0;   // "DispSize" and "DispDate" share it
    std::int16_t fFontSize = 0;
    std::int16_t fFont2Size = 0;
    std::int16_t fStartWith = 0;
    std::int16_t fMouseConf = 0;
    std::int16_t fWndSize = 0;
    std::int16_t fSetBin = 0;
    std::int16_t fSetTxt = 0;
    std::int16_t fStartMode = 0;
    std::int16_t fShowQuick = 0;
    std::int16_t fCaseComp = 0;
    std::int16_t fColSize = 0;
    std::int16_t fColDate = 0;
    std::int16_t fColDDate = 0;
    std::int16_t fColDTime = 0;
    std::int16_t fShowAlias = 0;
    std::int16_t fShowPer = 0;
    std::int16_t fConvPercent = 0;
    std::int16_t fNewConn = 0;
    std::int16_t fShowLocal = 0;
    std::int16_t fWarnExist = 0;
    std::int16_t fFontForBoth = 0;
    std::int16_t fDefPerm = 0;
    std::int16_t fWYSIWYG = 0;
    std::int16_t fWheelScroll = 0;
    std::int16_t fTimeSec = 0;
    std::int16_t fShowHidden = 0;
    std::int16_t fReverseBrow = 0;
    std::int16_t fResolveLinks = 0;
    std::int32_t fBinCre = 0;
    std::int32_t fBinTyp = 0;
    std::int32_t fTxtCre = 0;
    std::int32_t fTxtTyp = 0;
    YString fFontName;
    YString fFont2Name;
    YString fDownAsTxt;
    // The font numbers of the remote and the local pane: not stored, they
    // follow "FontName" and "Font2Name".
    std::int16_t fFont = kSmallSystemFont;
    std::int16_t fFont2 = kSmallSystemFont;
};

// How the preferences window edits a value.
enum class PrefControl {
    None,        // no control: loaded and written back only
    Value,       // a check box or pop-up holding the value
    Marked,      // the same, and OK marks a change (kChangedMarker)
    Code,        // an edit text of four characters, the first in the high byte
    Number,      // an edit text of a decimal number, limited on OK
    Text,        // an edit text
    Font,        // the font and size pop-ups (the window's font code)
    ModePopup,   // the transfer-mode pop-up the window builds
};

// One preference: the variant's alternative is its stored type (16-bit,
// 32-bit or text).
struct PrefKey {
    using Field = std::variant<std::int16_t PrefsSettings::*, std::int32_t PrefsSettings::*, YString PrefsSettings::*>;
    const char* key;
    Field field;
    std::int32_t number;   // default of a number
    const char* text;      // default of a text
    std::int32_t control;
    PrefControl edit;
    std::int16_t min = 0;   // limits of a Number
    std::int16_t max = 0;
};

// A four-character code as a number, the first character in the high byte.
constexpr std::int32_t FourCharCode(const char (&code)[5]) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(code[i]);
    return static_cast<std::int32_t>(v);
}

// The table. The 16-bit values are read in this order, so "DispDate" wins
// over "DispSize".
inline constexpr PrefKey kPrefKeys[] = {
    // Folders before files in both panes and the find window's results.
    {"DispGroup", &PrefsSettings::fDispGroup, 1, nullptr, PrefsControls::kDispGroup, PrefControl::Value},
    {"DispSize", &PrefsSettings::fDispSizeDate, 1, nullptr, PrefsControls::kNoControl, PrefControl::None},
    {"DispDate", &PrefsSettings::fDispSizeDate, 1, nullptr, PrefsControls::kNoControl, PrefControl::None},
    {"FontSize", &PrefsSettings::fFontSize, PrefsSettings::kDefaultFontSize, nullptr, PrefsControls::kSizePopup,
     PrefControl::Font},
    {"Font2Size", &PrefsSettings::fFont2Size, PrefsSettings::kDefaultFontSize, nullptr, PrefsControls::kSizePopup,
     PrefControl::Font},
    // 1: a new window's local pane starts on the volume list.
    {"StartWith", &PrefsSettings::fStartWith, 2, nullptr, PrefsControls::kStartWith, PrefControl::Value},
    // 1: a transfer is confirmed before it starts.
    {"MouseConf", &PrefsSettings::fMouseConf, 1, nullptr, PrefsControls::kMouseConf, PrefControl::Value},
    // 1: a new window takes the stored bounds.
    {"WndSize", &PrefsSettings::fWndSize, 1, nullptr, PrefsControls::kWndSize, PrefControl::Value},
    {"SetBin", &PrefsSettings::fSetBin, 0, nullptr, PrefsControls::kSetBin, PrefControl::Value},
    {"SetTxt", &PrefsSettings::fSetTxt, 1, nullptr, PrefsControls::kSetTxt, PrefControl::Value},
    // The transfer type a new window starts with: 1 automatic, 2 binary, 3 text.
    {"StartMode", &PrefsSettings::fStartMode, 2, nullptr, PrefsControls::kNoControl, PrefControl::ModePopup},
    {"ShowQuick", &PrefsSettings::fShowQuick, 0, nullptr, PrefsControls::kShowQuick, PrefControl::Value},
    {"CaseComp", &PrefsSettings::fCaseComp, 0, nullptr, PrefsControls::kCaseComp, PrefControl::Value},
    {"ColSize", &PrefsSettings::fColSize, 1, nullptr, PrefsControls::kColSize, PrefControl::Marked},
    {"ColDate", &PrefsSettings::fColDate, 1, nullptr, PrefsControls::kColDate, PrefControl::Marked},
    {"ColDDate", &PrefsSettings::fColDDate, 1, nullptr, PrefsControls::kColDDate, PrefControl::Marked},
    {"ColDTime", &PrefsSettings::fColDTime, 0, nullptr, PrefsControls::kColDTime, PrefControl::Marked},
    {"ShowAlias", &PrefsSettings::fShowAlias, 0, nullptr, PrefsControls::kShowAlias, PrefControl::Marked},
    {"ShowPer", &PrefsSettings::fShowPer, 0, nullptr, PrefsControls::kShowPer, PrefControl::Marked},
    {"ConvPercent", &PrefsSettings::fConvPercent, 1, nullptr, PrefsControls::kConvPercent, PrefControl::Marked},
    // Connecting a connected window: 1 a new window, 2 ask first, else replace.
    {"NewConn", &PrefsSettings::fNewConn, 2, nullptr, PrefsControls::kNewConn, PrefControl::Value},
    {"ShowLocal", &PrefsSettings::fShowLocal, 1, nullptr, PrefsControls::kShowLocal, PrefControl::Marked},
    {"WarnExist", &PrefsSettings::fWarnExist, 0, nullptr, PrefsControls::kWarnExist, PrefControl::Value},
    {"FontForBoth", &PrefsSettings::fFontForBoth, 1, nullptr, PrefsControls::kFontForBoth, PrefControl::Value},
    // 1: received files get the mode 0644.
    {"DefPerm", &PrefsSettings::fDefPerm, 1, nullptr, PrefsControls::kDefPerm, PrefControl::Value},
    {"WYSIWYG", &PrefsSettings::fWYSIWYG, 1, nullptr, PrefsControls::kWYSIWYG, PrefControl::Value},
    // The distance of one mouse-wheel step in every list.
    {"WheelScroll", &PrefsSettings::fWheelScroll, 50, nullptr, PrefsControls::kWheelScroll, PrefControl::Number, -99,
     999},
    {"TimeSec", &PrefsSettings::fTimeSec, 0, nullptr, PrefsControls::kTimeSec, PrefControl::Marked},
    {"ShowHidden", &PrefsSettings::fShowHidden, 0, nullptr, PrefsControls::kShowHidden, PrefControl::Marked},
    {"ReverseBrow", &PrefsSettings::fReverseBrow, 0, nullptr, PrefsControls::kReverseBrow, PrefControl::Marked},
    {"ResolveLinks", &PrefsSettings::fResolveLinks, 1, nullptr, PrefsControls::kResolveLinks, PrefControl::Value},
    // Creator and type of received files (binary mode with "SetBin", text mode with "SetTxt").
    {"BinCre", &PrefsSettings::fBinCre, FourCharCode("????"), nullptr, PrefsControls::kBinCre, PrefControl::Code},
    {"BinTyp", &PrefsSettings::fBinTyp, FourCharCode("????"), nullptr, PrefsControls::kBinTyp, PrefControl::Code},
    {"TxtCre", &PrefsSettings::fTxtCre, FourCharCode("ttxt"), nullptr, PrefsControls::kTxtCre, PrefControl::Code},
    {"TxtTyp", &PrefsSettings::fTxtTyp, FourCharCode("TEXT"), nullptr, PrefsControls::kTxtTyp, PrefControl::Code},
    {"FontName", &PrefsSettings::fFontName, 0, "", PrefsControls::kFontPopup, PrefControl::Font},
    {"Font2Name", &PrefsSettings::fFont2Name, 0, "", PrefsControls::kFontPopup, PrefControl::Font},
    // The name patterns the automatic mode transfers as text.
    {"DownAsTxt", &PrefsSettings::fDownAsTxt, 0, "*.txt *.htm *.html *.c *.cpp *.h *.hpp *.m",
     PrefsControls::kDownAsTxt, PrefControl::Text},
};

// The variable of a row, of the row's type.
template <class T> T& PrefValue(PrefsSettings& settings, const PrefKey& key) {
    return settings.*std::get<T PrefsSettings::*>(key.field);
}
template <class T> const T& PrefValue(const PrefsSettings& settings, const PrefKey& key) {
    return settings.*std::get<T PrefsSettings::*>(key.field);
}

}   // namespace brimfile
