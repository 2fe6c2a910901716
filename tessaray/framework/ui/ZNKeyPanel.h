// A panel that marks its default button while it is key: the button shows
// its image to the right of its title then, and no image otherwise. Keys
// that reach the panel are swallowed.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Panel.h"

namespace tessaray {

class ZNKeyPanel : public platform::ui::Panel {
public:
    ZNKeyPanel();
    explicit ZNKeyPanel(const platform::ui::Rect& contentRect, unsigned styleMask = platform::ui::Panel::kPanelStyle);

    // The button is not retained; it also answers Return.
    void setDefaultButton(const platform::Ref<platform::ui::Button>& button);
    platform::Ref<platform::ui::Button> defaultButton() const { return defaultButton_.lock(); }

    void becomeKeyWindow() override;
    void resignKeyWindow() override;
    void keyDown(const platform::ui::Event& event) override;
    void miniaturize(const platform::Ref<platform::Object>& sender = nullptr) override;

private:
    platform::Weak<platform::ui::Button> defaultButton_;
};

}   // namespace tessaray
