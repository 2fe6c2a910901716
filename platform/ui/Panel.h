// Panels: small auxiliary windows (inspector, operations, alerts) that never
// become the main window and can float above the document windows.
#pragma once

#include "platform/ui/Window.h"

namespace platform::ui {

class Panel : public Window {
public:
    static constexpr unsigned kPanelStyle = TitledWindowMask | ClosableWindowMask | UtilityWindowMask;

    Panel();
    explicit Panel(const Rect& contentRect, unsigned styleMask = kPanelStyle);

    bool canBecomeMainWindow() const override { return false; }
    bool canBecomeKeyWindow() const override;
    // The panel becomes key only when a view in it needs the keys.
    void setBecomesKeyOnlyIfNeeded(bool flag) { keyOnlyIfNeeded_ = flag; }
    bool becomesKeyOnlyIfNeeded() const { return keyOnlyIfNeeded_; }
    // A panel that works while another window runs modally.
    void setWorksWhenModal(bool flag) { worksWhenModal_ = flag; }
    bool worksWhenModal() const { return worksWhenModal_; }
    void setFloatingPanel(bool flag) { setFloating(flag); }
    bool isFloatingPanel() const { return isFloating(); }

private:
    bool keyOnlyIfNeeded_ = false;
    bool worksWhenModal_ = false;
};

}   // namespace platform::ui
