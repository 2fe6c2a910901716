/*
 * Shows the selected item's view below a Qt tab bar. items_ and selected_ hold the state; syncTabs
 * copies them to the bar, and a user's click comes back through the bar's signal to
 * selectTabViewItemAtIndex, where the delegate may refuse it. syncing_ keeps the bar's own updates
 * from being taken for clicks. Each inserted item points back to its tab view and reports label
 * and view changes through itemChanged; the pointer is cleared on removal and in the destructor.
 */
#include "platform/ui/TabView.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/qt/QtSupport.h"
#include "platform/ui/qt/ViewWidget.h"

#include <QTabBar>

namespace platform::ui {

TabViewItem::TabViewItem(std::string identifier) : identifier_(std::move(identifier)) {
    view_ = std::make_shared<View>();
}

void TabViewItem::setLabel(const std::string& label) {
    label_ = label;
    if (tabView_) tabView_->itemChanged(*this);
}

void TabViewItem::setView(const Ref<View>& view) {
    bool shown = view_ && view_->superview() != nullptr;
    // The old view has to leave here, while view_ still refers to it; itemChanged only adds the
    // new one.
    if (shown) view_->removeFromSuperview();
    view_ = view;
    if (tabView_) tabView_->itemChanged(*this);
    (void)shown;
}

struct TabView::Tabs {
    QTabBar* bar = nullptr;   // a child of the view's widget
};

TabView::TabView() : TabView(Rect()) {}

TabView::TabView(const Rect& frame) : View(frame), tabs_(std::make_unique<Tabs>()) {
    tabs_->bar = new QTabBar(widget());
    tabs_->bar->setDrawBase(true);
    tabs_->bar->setExpanding(false);
    tabs_->bar->setFocusPolicy(Qt::NoFocus);
    QObject::connect(tabs_->bar, &QTabBar::currentChanged, [this](int index) {
        if (syncing_) return;
        // Selecting calls the delegate, so the tab view is held until syncTabs has run.
        Ref<TabView> keep = selfAs<TabView>();
        selectTabViewItemAtIndex(index);
        syncTabs();
    });
    tabs_->bar->show();
    layout();
}

TabView::~TabView() {
    // The connected lambda holds a plain this, and the bar belongs to the widget rather than to
    // tabs_, so the connection is cut before the members go.
    QObject::disconnect(tabs_->bar, nullptr, nullptr, nullptr);
    for (auto& i : items_) i->tabView_ = nullptr;
}

TabViewDelegate* TabView::tabDelegate() const {
    Ref<Object> d = delegate_.lock();
    return dynamic_cast<TabViewDelegate*>(d.get());
}

void TabView::syncTabs() {
    // Adding or removing tabs and setting the current index can emit currentChanged, which the
    // connected lambda ignores while this is set.
    syncing_ = true;
    QTabBar* bar = tabs_->bar;
    while (bar->count() > int(items_.size())) bar->removeTab(bar->count() - 1);
    for (int i = 0; i < int(items_.size()); ++i) {
        QString label = detail::qs(items_[std::size_t(i)]->label());
        if (i < bar->count())
            bar->setTabText(i, label);
        else
            bar->addTab(label);
    }
    bar->setCurrentIndex(selected_);
    bar->setVisible(drawsTabs_);
    syncing_ = false;
    // The bar's height follows its tabs (none when the frame was set).
    layout();
}

Rect TabView::contentRect() const {
    Rect b = bounds();
    if (!drawsTabs_) return b;
    double h = tabs_->bar->sizeHint().height();
    // With bounds of 200 by 100 and a bar 24 high this is (1, 24, 198, 75). The margin of 1 at the
    // left, right and bottom leaves room for the border that drawRect strokes just outside it.
    return Rect(b.minX() + 1, b.minY() + h, std::max(0.0, b.width() - 2), std::max(0.0, b.height() - h - 1));
}

void TabView::layout() {
    int h = tabs_->bar->sizeHint().height();
    tabs_->bar->setGeometry(0, 0, int(frame().width()), h);
    if (Ref<TabViewItem> item = selectedTabViewItem())
        if (item->view()) item->view()->setFrame(contentRect());
}

void TabView::frameDidChange(const Rect&) { layout(); }

void TabView::addTabViewItem(const Ref<TabViewItem>& item) { insertTabViewItem(item, numberOfTabViewItems()); }

void TabView::insertTabViewItem(const Ref<TabViewItem>& item, int index) {
    if (!item) return;
    index = std::clamp(index, 0, numberOfTabViewItems());
    items_.insert(items_.begin() + index, item);
    item->tabView_ = this;
    // Keeps the same item selected: with 1 selected, an insertion at 0 or 1 makes it 2, while one
    // at 2 changes nothing. An empty selection of -1 is never shifted.
    if (selected_ >= index) ++selected_;
    syncTabs();
    // With nothing selected the first item is tried; the delegate can still refuse it, and
    // selected_ then stays -1.
    if (selected_ < 0) selectTabViewItemAtIndex(0);
}

void TabView::removeTabViewItem(const Ref<TabViewItem>& item) {
    int index = indexOfTabViewItem(item.get());
    if (index < 0) return;
    if (index == selected_ && item->view()) item->view()->removeFromSuperview();
    items_.erase(items_.begin() + index);
    item->tabView_ = nullptr;
    if (index == selected_) {
        // Cleared before the neighbour is selected, since the next item now has the removed one's
        // index and would be taken for already selected. Removing item 1 of three selects the new
        // item 1; removing the last selects the one before it.
        selected_ = -1;
        syncTabs();
        if (!items_.empty()) selectTabViewItemAtIndex(std::min(index, numberOfTabViewItems() - 1));
    } else {
        if (index < selected_) --selected_;
        syncTabs();
    }
}

Ref<TabViewItem> TabView::tabViewItemAtIndex(int index) const {
    return index >= 0 && index < numberOfTabViewItems() ? items_[std::size_t(index)] : nullptr;
}

int TabView::indexOfTabViewItem(const TabViewItem* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return int(i);
    return -1;
}

int TabView::indexOfTabViewItemWithIdentifier(const std::string& identifier) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->identifier() == identifier) return int(i);
    return -1;
}

void TabView::selectTabViewItem(const Ref<TabViewItem>& item) {
    selectTabViewItemAtIndex(indexOfTabViewItem(item.get()));
}

void TabView::selectTabViewItemWithIdentifier(const std::string& identifier) {
    selectTabViewItemAtIndex(indexOfTabViewItemWithIdentifier(identifier));
}

void TabView::selectTabViewItemAtIndex(int index) {
    Ref<TabViewItem> item = tabViewItemAtIndex(index);
    if (!item || index == selected_) {
        syncTabs();
        return;
    }
    auto* d = tabDelegate();
    if (d && !d->tabViewShouldSelect(*this, *item)) {
        // After a click the bar already stands on the refused tab, so this moves it back to the
        // selected one.
        syncTabs();
        return;
    }
    if (d) d->tabViewWillSelect(*this, *item);
    // Must come before selected_ changes, because the old item is found through it.
    if (Ref<TabViewItem> old = selectedTabViewItem())
        if (old->view()) old->view()->removeFromSuperview();
    selected_ = index;
    if (item->view()) {
        item->view()->setFrame(contentRect());
        item->view()->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
        addSubview(item->view());
    }
    syncTabs();
    setNeedsDisplay();
    if (d) d->tabViewDidSelect(*this, *item);
}

Ref<TabViewItem> TabView::selectedTabViewItem() const { return tabViewItemAtIndex(selected_); }

void TabView::setDrawsTabs(bool flag) {
    drawsTabs_ = flag;
    syncTabs();
    layout();
}

void TabView::itemChanged(TabViewItem& item) {
    syncTabs();
    // A label change finds the selected view already in place and leaves it there; a view just
    // replaced by setView has no superview and is added.
    if (indexOfTabViewItem(&item) == selected_ && item.view() && !item.view()->superview()) {
        item.view()->setFrame(contentRect());
        addSubview(item.view());
    }
}

void TabView::drawRect(GraphicsContext& ctx, const Rect&) {
    if (drawsTabs_) ctx.strokeRect(contentRect().insetBy(-1, -1), Color::controlShadowColor());
}

}   // namespace platform::ui
