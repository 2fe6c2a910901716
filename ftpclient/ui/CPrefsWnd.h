// The "Prefs" group in memory: constructing the object loads it (with the
// load rules below), destroying it saves it and synchronises the
// application preferences. Every main window builds and destroys one while
// it is constructed; the preferences command edits one in its window.
#pragma once

#include "ftpclient/ui/CConfig.h"
#include "ftpclient/ui/CWindow.h"

#include "ftpclient/engine/YString.h"

#include <cstdint>

namespace brimfile {

// A pane's font: flags, font number (-2 the small system font) and size.
struct ControlFontStyleRec {
    std::int16_t flags = 0;
    std::int16_t font = 0;
    std::int16_t size = 0;
};

class CPrefsWnd : public CWindow, public CConfig {
public:
    static constexpr const char* kGroup = "Prefs";
    static constexpr std::int16_t kSmallSystemFont = -2;
    static constexpr std::int16_t kDefaultFontSize = 10;

    // Sets the defaults, loads "Prefs", then: a negative "WheelScroll" gets
    // its marker bit back; the font names give the font numbers (empty or
    // unknown: 0); size 0 becomes 10 and font 0 the small system font.
    CPrefsWnd();
    // Sets "FontName" and "Font2Name" from the font numbers, saves "Prefs"
    // and synchronises the application preferences.
    ~CPrefsWnd() override;
    CPrefsWnd(const CPrefsWnd&) = delete;
    CPrefsWnd& operator=(const CPrefsWnd&) = delete;

    // Bit 14 (the changed marker) is set.
    static bool HasValueChanged(std::int16_t v) { return (v & kChangedMarker) != 0; }
    // The value without the marker is 1 (a check box that is on).
    static bool IsValueSet(std::int16_t v) { return (v & ~kChangedMarker) == 1; }
    // Stores the control's value into the variable: unchanged when it
    // equals the variable (marker included), else with the marker added.
    // Returns the control's value.
    static std::int16_t GetControlChangedValue(std::int16_t controlValue, std::int16_t& variable);

    // The 16-bit values, in the table's order.
    std::int16_t fDispGroup = 1;
    std::int16_t fDispSizeDate = 1;   // "DispSize" and "DispDate" share it
    std::int16_t fStartWith = 2;
    std::int16_t fMouseConf = 1;
    std::int16_t fWndSize = 1;
    std::int16_t fSetBin = 0;
    std::int16_t fSetTxt = 1;
    std::int16_t fStartMode = 2;
    std::int16_t fShowQuick = 0;
    std::int16_t fCaseComp = 0;
    std::int16_t fColSize = 1;
    std::int16_t fColDate = 1;
    std::int16_t fColDDate = 1;
    std::int16_t fColDTime = 0;
    std::int16_t fShowAlias = 0;
    std::int16_t fShowPer = 0;
    std::int16_t fConvPercent = 1;
    std::int16_t fNewConn = 2;
    std::int16_t fShowLocal = 1;
    std::int16_t fWarnExist = 0;
    std::int16_t fFontForBoth = 1;
    std::int16_t fDefPerm = 1;
    std::int16_t fWYSIWYG = 1;
    std::int16_t fWheelScroll = 50;
    std::int16_t fTimeSec = 0;
    std::int16_t fShowHidden = 0;
    std::int16_t fReverseBrow = 0;
    std::int16_t fResolveLinks = 1;
    // The 32-bit codes.
    std::int32_t fBinCre;
    std::int32_t fBinTyp;
    std::int32_t fTxtCre;
    std::int32_t fTxtTyp;
    // The texts.
    YString fFontName;
    YString fFont2Name;
    YString fDownAsTxt{"*.txt *.htm *.html *.c *.cpp *.h *.hpp *.m"};
    // The panes' fonts; their sizes are "FontSize" and "Font2Size".
    ControlFontStyleRec fFontStyle{0, kSmallSystemFont, kDefaultFontSize};
    ControlFontStyleRec fFont2Style{0, kSmallSystemFont, kDefaultFontSize};

private:
    SConfig fTable16[31];
    SConfig fTableStr[3];
    SConfig fTable32[4];
};

} // namespace brimfile
