// The modal preferences window "Prefs": it edits the values of a
// PrefsSettings that its caller loaded and saves (after OK and after Cancel
// alike). Its controls are set from and read into the values by the table
// kPrefKeys; the fonts, the transfer-mode pop-up and the controls that
// depend on others are its own code.
#pragma once

#include "brimfile/ui/CWindow.h"
#include "brimfile/ui/PrefsSettings.h"

#include "brimfile/engine/CFileInfoList.h"
#include "brimfile/engine/YString.h"

#include "platform/core/Object.h"
#include "platform/ui/TextField.h"

#include <cstdint>
#include <memory>

namespace platform::ui {
class Event;
class PopUpButton;
}   // namespace platform::ui

namespace brimfile {

class CBrowser;

class CPrefsWnd : public CWindow, public PrefsControls {
public:
    static constexpr std::int16_t kSmallSystemFont = PrefsSettings::kSmallSystemFont;
    static constexpr std::int16_t kDefaultFontSize = PrefsSettings::kDefaultFontSize;
    static constexpr const char* kNibName = "prefer";

    // The window edits `settings`, which outlives it.
    explicit CPrefsWnd(PrefsSettings& settings);
    ~CPrefsWnd() override;
    CPrefsWnd(const CPrefsWnd&) = delete;
    CPrefsWnd& operator=(const CPrefsWnd&) = delete;

    // Stores the control's value into the variable: unchanged when it
    // equals the variable (marker included), else with the marker added.
    // Returns the control's value.
    static std::int16_t GetControlChangedValue(std::int16_t controlValue, std::int16_t& variable);

    // Builds the window: false without the interface file or one of its
    // controls (the caller still saves the values).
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

private:
    void SelectorChanged();
    void SetSample();
    void BuildFontMenu(bool faces);
    // The values into the controls, and back (on OK).
    void ShowValues();
    void ReadValues();

    PrefsSettings& fSettings;   // the caller keeps it beyond the window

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
void ApplyPaneFonts(const PrefsSettings& prefs, CBrowser* remote, CBrowser* local);
// A list in the font of the record (the small system font for -2).
void ApplyPaneFont(const ControlFontStyleRec& style, CBrowser* list);

}   // namespace brimfile
