// The split view of a viewer window: the shelf above, the scroll view below,
// one divider between them. Its delegate, the manager, constrains and lays
// out the two.
#pragma once

#include "platform/ui/SplitView.h"

namespace tessaray {

class TYDisplayManager;

class TYSplitView : public platform::ui::SplitView {
public:
    explicit TYSplitView(const platform::ui::Rect& frame);

    platform::Ref<TYDisplayManager> displayManager() const { return displayManager_.lock(); }
    void displayManager(const platform::Ref<TYDisplayManager>& manager) { displayManager_ = manager; }
    bool isOpaque() const override { return true; }
    // The divider is filled with the viewer background first.
    void drawDividerInRect(platform::ui::GraphicsContext& context, const platform::ui::Rect& rect) override;
    // A divider drag is bracketed by the manager's adjust calls.
    void mouseDown(const platform::ui::Event& event) override;

private:
    platform::Weak<TYDisplayManager> displayManager_;
};

}   // namespace tessaray
