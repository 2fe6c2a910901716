// The "Prefs" group in memory: constructing the object loads it (with the
// load rules below), destroying it saves it and synchronises the
// application preferences. Every main window builds and destroys one while
// it is constructed; the preferences command edits one in its window.
#pragma once

#include "ftpclient/ui/CConfig.h"
#include "ftpclient/ui/CWindow.h"

#include "ftpclient/engine/CFileInfoList.h"
#include "ftpclient/engine/YString.h"

#include "platform/core/Object.h"
#include "platform/ui/TextField.h"

#include <cstdint>
#include <memory>

namespace platform::ui {
class Event;
class PopUpButton;
} // namespace platform::ui

namespace brimfile {

class CBrowser;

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

    // --- the window "Prefs" of "prefer" ---
    static constexpr const char* kNibName = "prefer";
    enum : std::int32_t {
        kDispGroup = 1, kFontPopup = 5, kSizePopup = 6, kSampleList = 7, kTabs = 9, kStartWith = 13,
        kMouseConf = 14, kWndSize = 15, kSetBin = 16, kSetTxt = 17, kBinCre = 18, kBinTyp = 19, kTxtCre = 20,
        kTxtTyp = 21, kShowQuick = 23, kCaseComp = 24, kColSize = 25, kColDate = 26, kShowPer = 27,
        kShowAlias = 28, kConvPercent = 29, kNewConn = 30, kShowLocal = 31, kWarnExist = 32, kResolveLinks = 33,
        kModeLabel = 34, kFontForBoth = 35, kPaneSelector = 36, kDownAsTxt = 37, kDefPerm = 38, kWYSIWYG = 40,
        kColDDate = 41, kWheelScroll = 42, kSmallText1 = 43, kSmallText2 = 44, kTimeSec = 45, kShowHidden = 47,
        kColDTime = 48, kReverseBrow = 49, kFirstPane = 100, kPaneCount = 4,
    };
    // Builds the window: false without the interface file or one of its
    // controls (the object is then destroyed, which still saves "Prefs").
    bool Create();
    OSStatus HandleEvent(platform::ui::CommandEvent& event) override;
    // Releases the key filters, the tab handler and the sample list; a
    // second call releases nothing.
    void Dispose();
    // The key filter of the four code fields (wheel false) and of the
    // wheel-step field (wheel true).
    static platform::ui::TextField::KeyFilterResult DriveFilter(platform::ui::TextField& field,
                                                                const platform::ui::Event& key, bool wheel);
    // Selects the family of the font number in the font pop-up (item 1,
    // the default entry, when none matches); with build, the menu is
    // built first.
    void SetCurrentFont(std::int16_t font, bool build);
    // Selects the first size item reading as the number; none: no change.
    void SetCurrentSize(std::int16_t size);
    void SetFontsDefault();
    void SetWYSIWYGFont();
    // A tab was clicked: its number from 1.
    void TabHit(int tab);

    // For the windows' code and tests.
    ControlRef Control(std::int32_t id) const;
    int CurrentTab() const { return fCurrentTab; }
    std::int16_t WorkFont(int i) const { return fWorkFont[i]; }
    std::int16_t WorkSize(int i) const { return fWorkSize[i]; }
    platform::ui::PopUpButton* ModePopup() const { return fModePopup.get(); }
    CBrowser* SampleList() const { return fSampleList.get(); }
    bool LocalWasHidden() const { return fLocalWasHidden; }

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
    void SelectorChanged();
    void SetSample();
    void BuildFontMenu(bool faces);
    void ReadValues();

    SConfig fTable16[31];
    SConfig fTableStr[3];
    SConfig fTable32[4];

    // The font and size being edited for the remote (1) and local (2) pane.
    std::int16_t fWorkFont[3] = {0, kSmallSystemFont, kSmallSystemFont};
    std::int16_t fWorkSize[3] = {0, kDefaultFontSize, kDefaultFontSize};
    int fCurrentTab = 1;
    std::unique_ptr<CBrowser> fSampleList;
    CFileInfoList fSampleVolumes;   // the sample list's rows point into it
    platform::Ref<platform::ui::PopUpButton> fModePopup;
    platform::Ref<platform::Object> fTabHandler;
    bool fFiltersInstalled = false;
    bool fLocalWasHidden = false;
};

// The panes' fonts of a main window: the remote list the first font, the
// local list the second, or the first when one font serves both.
void ApplyPaneFonts(const CPrefsWnd& prefs, CBrowser* remote, CBrowser* local);
// A list in the font of the record (the small system font for -2).
void ApplyPaneFont(const ControlFontStyleRec& style, CBrowser* list);

} // namespace brimfile
