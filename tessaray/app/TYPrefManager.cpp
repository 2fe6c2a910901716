/*
 * Keeps a preference panel's buttons in step with its controls by funnelling each event, be it a
 * keystroke, an action or a refresh, into dataChanged, which asks the subclass through isUpdated.
 * The base versions of setPreferences and resetDefaults store nothing themselves, so a subclass
 * does its work first and calls them last.
 */
#include "tessaray/app/TYPrefManager.h"

#include "tessaray/app/TYAppController.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Panel.h"
#include "platform/ui/View.h"

namespace tessaray {

TYPrefManager::TYPrefManager() {
    using S = platform::Selector;
    platform::ui::Actions::registerOnce<TYPrefManager>({
        S::method<TYPrefManager>("dataChanged:", &TYPrefManager::dataChanged),
        S::method<TYPrefManager>("setPreferences:", &TYPrefManager::setPreferences),
        S::method<TYPrefManager>("resetDefaults:", &TYPrefManager::resetDefaults),
    });
}

void TYPrefManager::dataChanged(const platform::Ref<platform::Object>&) {
    lastUpdate_ = isUpdated();
    const bool differs = lastUpdate_ != 0;
    if (setPrefsButton_) setPrefsButton_->setEnabled(differs);
    if (applyPrefsButton_) applyPrefsButton_->setEnabled(differs);
}

// The lock gives null for a field that no shared reference owns, which does no harm because
// dataChanged ignores its sender.
void TYPrefManager::controlTextDidChange(platform::ui::TextField& field) { dataChanged(field.weak_from_this().lock()); }

void TYPrefManager::setPreferences() { dataChanged(); }

void TYPrefManager::resetDefaults() { dataChanged(); }

void TYPrefManager::refreshPrefsPanel() {
    dataChanged();
    // One redraw is enough, so the loop stops at the first button that sits in a window.
    for (const auto& button : {setPrefsButton_, applyPrefsButton_})
        if (button && button->window()) {
            if (auto content = button->window()->contentView()) content->setNeedsDisplay();
            break;
        }
}

bool TYPrefManager::windowShouldClose(platform::ui::Window&) {
    // Compares afresh instead of using lastUpdate_, which may be older than the controls.
    if (isUpdated() == TYPrefsUnchanged) return true;
    auto controller = std::dynamic_pointer_cast<TYAppController>(tyGlobals().appDelegate);
    if (!controller) return true;
    const int answer = controller->runAlertSheetInWindow(
        controller->connPrefsPanel(), platform::localizedString("Alert"), platform::localizedString("Save"),
        platform::localizedString("Discard"), "", nullptr,
        platform::localizedString("Connection Preferences have been edited. Do you want to save these changes?"), {});
    // A virtual call, so the subclass applies its controls; any other answer closes without
    // applying them.
    if (answer == platform::ui::Alert::DefaultReturn) setPreferences();
    return true;
}

int def_compare(const std::string& key, const platform::Ref<platform::ui::TextField>& field) {
    const std::string stored = platform::UserDefaults::standard().string(key);
    const std::string text = field ? field->stringValue() : std::string();
    return stored == text ? 1 : 0;
}

}   // namespace tessaray
