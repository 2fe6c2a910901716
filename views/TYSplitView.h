// The split view of a viewer window: the shelf above, the scroll view below,
// one divider between them. Its delegate, the manager, constrains and lays
// out the two.
#pragma once

#include "platform/ui/View.h"

namespace tessaray {

class TYDisplayManager;

class TYSplitView : public platform::ui::View {
public:
    explicit TYSplitView(const platform::ui::Rect& frame);

    platform::Ref<TYDisplayManager> displayManager() const { return displayManager_.lock(); }
    void displayManager(const platform::Ref<TYDisplayManager>& manager) { displayManager_ = manager; }
    double dividerThickness() const { return 1; }
    bool isOpaque() const override { return true; }
    bool isFlipped() const override { return true; }
    void drawRect(platform::ui::GraphicsContext& context, const platform::ui::Rect& dirty) override;
    void drawDividerInRect(platform::ui::GraphicsContext& context, const platform::ui::Rect& rect);
    void resizeSubviewsWithOldSize(platform::ui::Size oldSize) override;
    void mouseDown(const platform::ui::Event& event) override;

private:
    platform::Weak<TYDisplayManager> displayManager_;
};

} // namespace tessaray
