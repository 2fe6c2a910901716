// Tab views: a row of tabs over a content area that shows the view of the
// selected tab.
#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace platform::ui {

class TabView;

class TabViewItem : public Object {
public:
    explicit TabViewItem(std::string identifier = "");

    std::string identifier() const { return identifier_; }
    void setIdentifier(const std::string& id) { identifier_ = id; }
    std::string label() const { return label_; }
    void setLabel(const std::string& label);
    // The view shown while the tab is selected (made empty at first).
    Ref<View> view() const { return view_; }
    void setView(const Ref<View>& view);
    TabView* tabView() const { return tabView_; }

private:
    friend class TabView;
    std::string identifier_;
    std::string label_;
    Ref<View> view_;
    TabView* tabView_ = nullptr;   // the tab view holds the item
};

// What a tab view tells its delegate (not retained).
class TabViewDelegate {
public:
    virtual ~TabViewDelegate() = default;
    virtual bool tabViewShouldSelect(TabView&, TabViewItem&) { return true; }
    virtual void tabViewWillSelect(TabView&, TabViewItem&) {}
    virtual void tabViewDidSelect(TabView&, TabViewItem&) {}
};

class TabView : public View {
public:
    TabView();
    explicit TabView(const Rect& frame);
    ~TabView() override;

    void addTabViewItem(const Ref<TabViewItem>& item);
    void insertTabViewItem(const Ref<TabViewItem>& item, int index);
    void removeTabViewItem(const Ref<TabViewItem>& item);
    const std::vector<Ref<TabViewItem>>& tabViewItems() const { return items_; }
    int numberOfTabViewItems() const { return int(items_.size()); }
    Ref<TabViewItem> tabViewItemAtIndex(int index) const;
    int indexOfTabViewItem(const TabViewItem* item) const;
    int indexOfTabViewItemWithIdentifier(const std::string& identifier) const;

    void selectTabViewItem(const Ref<TabViewItem>& item);
    void selectTabViewItemAtIndex(int index);
    void selectTabViewItemWithIdentifier(const std::string& identifier);
    Ref<TabViewItem> selectedTabViewItem() const;
    // The area for the items' views (own coordinates).
    Rect contentRect() const;
    // Tabs shown (true) or a bare content area (false).
    void setDrawsTabs(bool flag);
    bool drawsTabs() const { return drawsTabs_; }

    void setDelegate(const Ref<Object>& delegate) { delegate_ = delegate; }
    Ref<Object> delegate() const { return delegate_.lock(); }

    bool isFlipped() const override { return true; }
    void drawRect(GraphicsContext& context, const Rect& dirty) override;

    // For items: a label changed.
    void itemChanged(TabViewItem& item);

protected:
    void frameDidChange(const Rect& old) override;

private:
    struct Tabs;
    void layout();
    void syncTabs();
    TabViewDelegate* tabDelegate() const;

    std::unique_ptr<Tabs> tabs_;
    std::vector<Ref<TabViewItem>> items_;
    int selected_ = -1;
    bool drawsTabs_ = true;
    bool syncing_ = false;
    Weak<Object> delegate_;
};

}   // namespace platform::ui
