// The scroll view of a viewer window: turns horizontal scrolling of the
// column browser into whole-column steps and tells the manager which
// columns became visible.
#pragma once

#include "platform/core/Selector.h"
#include "platform/ui/ScrollView.h"

namespace tessaray {

class TYDisplayManager;

class TYFSScrollView : public platform::ui::ScrollView {
public:
    explicit TYFSScrollView(const platform::ui::Rect& frame);

    // The first visible column for a horizontal origin x and a column width w:
    // a stop at most one point past a column edge keeps that column first,
    // any other position rounds to the nearest column.
    static int firstVisibleColumn(int x, int w);

    platform::Ref<TYDisplayManager> displayManager() const { return displayManager_.lock(); }
    void displayManager(const platform::Ref<TYDisplayManager>& manager);
    int columnWidth() const { return columnWidth_; }
    // A user scroll: the normal scrolling, then one coalesced column report.
    void scrollAction(const platform::Ref<platform::Object>& scroller);
    void didScroll(const platform::Ref<platform::Object>& sender);
    void reflectScroll();
    double width() const { return bounds().size.width; }
    bool isOpaque() const override { return false; }

private:
    platform::Weak<TYDisplayManager> displayManager_;
    int columnWidth_ = 0;
    platform::Selector defaultAction_;
    platform::Weak<platform::Object> defaultTarget_;
};

}   // namespace tessaray
