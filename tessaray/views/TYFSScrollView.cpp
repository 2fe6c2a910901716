/*
 * Steps in between the horizontal scroller and its original action. A scroll first runs that
 * action, then queues a report that works out the first visible column from the new position and
 * passes the last one to the manager. Setting a manager comes first, since that redirects the
 * scroller and reads the column width.
 */
#include "tessaray/views/TYFSScrollView.h"

#include "tessaray/foundation/NSObjectAdditions.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/Scroller.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYFSView.h"

namespace tessaray {

TYFSScrollView::TYFSScrollView(const platform::ui::Rect& frame) : ScrollView(frame) {
    setAutoresizingMask(platform::ui::ViewWidthSizable | platform::ui::ViewHeightSizable);
    setBorderType(platform::ui::BorderType::BezelBorder);
}

// With w 200, x 201 gives 1 and x 301 gives (301 + 100) / 200 = 2, while x 100, exactly half a
// column, stays at 0. The width is 0 until a manager is set, hence the guard before dividing.
int TYFSScrollView::firstVisibleColumn(int x, int w) {
    if (w <= 0) return 0;
    const int half = w / 2;
    if (x % w > 1) return x > half ? (x + half) / w : 0;
    return x / w;
}

void TYFSScrollView::displayManager(const platform::Ref<TYDisplayManager>& manager) {
    displayManager_ = manager;
    if (!manager) return;
    columnWidth_ = static_cast<int>(manager->columnWidth());
    setHasHorizontalScroller(true);
    if (auto scroller = horizontalScroller()) {
        // Saved before they are replaced, because scrollAction still runs the original action.
        defaultAction_ = scroller->action();
        defaultTarget_ = scroller->target();
        scroller->setTarget(self());
        scroller->setAction(platform::Selector::method<TYFSScrollView>("scrollAction:", &TYFSScrollView::scrollAction));
    }
    setHorizontalLineScroll(columnWidth_);
    setHorizontalPageScroll(columnWidth_);
    setVerticalLineScroll(10);
    setVerticalPageScroll(10);
}

void TYFSScrollView::scrollAction(const platform::Ref<platform::Object>& scroller) {
    if (!displayManager()) return;
    if (auto target = defaultTarget_.lock()) defaultAction_.perform(target.get(), scroller);
    queueSelector(*this, platform::Selector::method<TYFSScrollView>("didScroll:", &TYFSScrollView::didScroll),
                  scroller);
}

void TYFSScrollView::didScroll(const platform::Ref<platform::Object>&) {
    auto manager = displayManager();
    if (!manager) return;
    const int x = static_cast<int>(documentVisibleRect().origin.x);
    const int first = firstVisibleColumn(x, columnWidth_);
    if (auto view = manager->currentViewer()) view->wantsCleanLoad(TYLoadScrolledByHand);
    // The last column is inclusive: first 2 with 3 visible columns gives 4.
    manager->setLastColumn(first + manager->numVisibleCols() - 1);
}

void TYFSScrollView::reflectScroll() { reflectScrolledClipView(*contentView()); }

}   // namespace tessaray
