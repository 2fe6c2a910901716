// The base of every preference panel's manager. A manager compares its
// controls with the stored values (isUpdated), keeps its set and apply
// buttons enabled exactly while something differs, applies the controls
// (setPreferences), puts them back (resetDefaults, refreshPrefsPanel) and
// asks before its window closes with changes not applied.
//
// isUpdated answers a level: 0 nothing differs, 1 something differs, 2 a
// difference that takes effect only at the next start (the global panel).
// Any level but 0 enables the buttons.
//
// Threads: main thread only.
#pragma once

#include "platform/core/Object.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <string>

namespace platform::ui {
class Button;
}

namespace tessaray {

// The level isUpdated answers.
enum TYPrefsUpdateLevel : int {
    TYPrefsUnchanged = 0,
    TYPrefsChanged = 1,
    TYPrefsChangedAtNextStart = 2,   // takes effect only at the next start
};

class TYPrefManager : public platform::Object,
                      public platform::ui::TextFieldDelegate,
                      public platform::ui::WindowDelegate {
public:
    TYPrefManager();

    // The button that applies (and, in the global panel, closes), and the
    // one that applies and keeps the panel open; either may be missing.
    platform::Ref<platform::ui::Button> setPrefsButton() const { return setPrefsButton_; }
    void setPrefsButton(const platform::Ref<platform::ui::Button>& button) { setPrefsButton_ = button; }
    platform::Ref<platform::ui::Button> applyPrefsButton() const { return applyPrefsButton_; }
    void applyPrefsButton(const platform::Ref<platform::ui::Button>& button) { applyPrefsButton_ = button; }

    // Both buttons become enabled exactly when isUpdated() is not 0. The
    // sender is not looked at.
    virtual void dataChanged(const platform::Ref<platform::Object>& sender = nullptr);
    // Every keystroke in a text field of the panel re-evaluates the buttons.
    void controlTextDidChange(platform::ui::TextField& field) override;
    // Subclasses apply the controls (or put back the defaults), then call
    // these, which re-evaluate the buttons.
    virtual void setPreferences();
    virtual void resetDefaults();
    // Subclasses fill their controls, then call this last: the buttons are
    // re-evaluated and the buttons' window is redrawn.
    virtual void refreshPrefsPanel();
    virtual int isUpdated() { return 0; }
    // The level found by the last dataChanged().
    int lastUpdateLevel() const { return lastUpdate_; }

    // Always lets the window close; with a difference it first asks, in the
    // site-preferences panel, whether to save (then setPreferences()).
    bool windowShouldClose(platform::ui::Window& window) override;

private:
    platform::Ref<platform::ui::Button> setPrefsButton_;
    platform::Ref<platform::ui::Button> applyPrefsButton_;
    int lastUpdate_ = 0;
};

// Whether the text setting `key` of the user defaults is the field's text:
// 1 when both are empty (a missing value counts as empty) or equal
// character for character, 0 when they differ.
int def_compare(const std::string& key, const platform::Ref<platform::ui::TextField>& field);

}   // namespace tessaray
