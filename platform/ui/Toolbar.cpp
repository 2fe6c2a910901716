/*
 * Keeps a list of toolbar items and mirrors it in a QToolBar that a window hosts. A change by the
 * program or the user updates items_, has rebuildWidgets recreate the bar's content from it, and
 * ends in configurationChanged, which updates the customisation sheet, saves to the user defaults
 * and copies the result to live toolbars of the same identifier. The applying_ flag holds back
 * saving and copying while a configuration is being taken over. The delegate must be set before
 * items other than separators and spaces can be made. Views shown in items are lent to the bar and
 * taken out before it is cleared or deleted.
 */
#include "platform/ui/Toolbar.h"

#include "platform/core/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Panel.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/MenuSupport.h"
#include "platform/ui/qt/Painting.h"
#include "platform/ui/qt/QtSupport.h"
#include "platform/ui/qt/ViewWidget.h"
#include "platform/ui/qt/WindowWidget.h"

#include <QPixmap>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>

namespace platform::ui {

// These strings are written into saved configurations, so changing one makes existing settings
// lose the item. makeItem() builds these three without asking the delegate.
const char* const ToolbarSeparatorItemIdentifier = "SeparatorToolbarItem";
const char* const ToolbarSpaceItemIdentifier = "SpaceToolbarItem";
const char* const ToolbarFlexibleSpaceItemIdentifier = "FlexibleSpaceToolbarItem";

namespace {

constexpr const char* kIsShown = "IsShown";
constexpr const char* kDisplayMode = "DisplayMode";
constexpr const char* kItemIdentifiers = "ItemIdentifiers";

// Every live toolbar, so toolbars of one identifier share their configuration.
std::vector<Toolbar*>& liveToolbars() {
    // The pointers are not owned: the constructor adds each toolbar and the destructor removes it.
    static std::vector<Toolbar*> all;
    return all;
}

// The default branch covers every mode but the two above, so those show the label under the icon.
Qt::ToolButtonStyle buttonStyle(int mode) {
    switch (mode) {
    case ToolbarDisplayModeIconOnly: return Qt::ToolButtonIconOnly;
    case ToolbarDisplayModeLabelOnly: return Qt::ToolButtonTextOnly;
    default: return Qt::ToolButtonTextUnderIcon;
    }
}

}   // namespace

struct Toolbar::Impl {
    QToolBar* bar = nullptr;                                            // owned
    // Separators and spaces have no entry, so refreshItem() passes over them and
    // frameOfItemInWindow() gives an empty rectangle. The keys are plain pointers, which is why
    // the map is refilled whenever the items change.
    std::map<const ToolbarItem*, QWidget*> widgets;                     // the item's widget in the bar
    // Kept apart from the items, so a view can be taken back even if its item has been given
    // another one since.
    std::vector<Ref<View>> placedViews;                                 // views lent to the bar
    std::vector<std::pair<Ref<Button>, std::string>> paletteSwitches;   // the sheet's switch per identifier
};

Toolbar::Toolbar(std::string identifier) : impl_(std::make_unique<Impl>()), identifier_(std::move(identifier)) {
    // Qt needs its application object before the first widget is created, so this comes before the
    // QToolBar.
    detail::ensureApplication();
    impl_->bar = new QToolBar();
    impl_->bar->setMovable(false);
    impl_->bar->setFloatable(false);
    impl_->bar->hide();
    liveToolbars().push_back(this);
}

Toolbar::~Toolbar() {
    auto& all = liveToolbars();
    // Leaves the list first, so that nothing done below can reach this toolbar through
    // applyToOthers().
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    if (palette_) palette_->orderOut();
    // Items may be held elsewhere and live on, so their pointer back is cleared.
    for (auto& item : items_) item->toolbar_ = nullptr;
    // Views belong to their View objects, not to the bar.
    for (auto& view : impl_->placedViews)
        if (auto* w = detail::ViewAccess::widgetOf(*view)) w->setParent(nullptr);
    // Deleting a widget deletes its children, so the lent views have to be out by now. If the bar
    // still sits in a window, Qt takes it out of its parent.
    delete impl_->bar;
}

std::string Toolbar::defaultsKey(const std::string& identifier) { return "Toolbar Configuration " + identifier; }

// Null when the delegate is unset, gone or of another type. The pointer does not keep the delegate
// alive, so use it at once and do not store it.
ToolbarDelegate* Toolbar::toolbarDelegate() const { return dynamic_cast<ToolbarDelegate*>(delegate_.lock().get()); }

void Toolbar::setDelegate(const Ref<Object>& delegate) {
    delegate_ = delegate;
    auto* d = toolbarDelegate();
    if (!d) return;
    // The default set comes first, so there are items even when nothing was saved; a saved
    // configuration then replaces them. buildItems() does not save, so the defaults are not
    // written over the user's settings.
    buildItems(d->toolbarDefaultItemIdentifiers(*this));
    if (autosaves_) takeSavedConfiguration();
}

// May be called before or after setDelegate(). Before it, the delegate's items cannot be made yet,
// and setDelegate() applies the saved configuration again.
void Toolbar::setAutosavesConfiguration(bool flag) {
    autosaves_ = flag;
    if (flag) takeSavedConfiguration();
}

void Toolbar::takeSavedConfiguration() {
    Value saved = UserDefaults::standard().object(defaultsKey(identifier_));
    if (!saved.isDictionary()) return;
    // Set here so that setConfigurationFromDictionary() takes itself for a nested call and does
    // not save what has just been read.
    applying_ = true;
    setConfigurationFromDictionary(saved.asDictionary());
    applying_ = false;
}

// Null when there is no delegate or it does not know the identifier; callers skip such items.
// willBeInserted is false when the item is made just for its label in the sheet.
Ref<ToolbarItem> Toolbar::makeItem(const std::string& identifier, bool willBeInserted) {
    Ref<ToolbarItem> item;
    if (identifier == ToolbarSeparatorItemIdentifier || identifier == ToolbarSpaceItemIdentifier ||
        identifier == ToolbarFlexibleSpaceItemIdentifier) {
        item = make<ToolbarItem>(identifier);
    } else if (auto* d = toolbarDelegate()) {
        item = d->toolbar(*this, identifier, willBeInserted);
    }
    return item;
}

// Identifiers that give no item are dropped, for instance one saved earlier that the delegate no
// longer offers. Saving is left to the caller.
void Toolbar::buildItems(const std::vector<std::string>& identifiers) {
    for (auto& item : items_) item->toolbar_ = nullptr;
    items_.clear();
    for (const auto& id : identifiers)
        if (auto item = makeItem(id, true)) {
            item->toolbar_ = this;
            items_.push_back(item);
        }
    rebuildWidgets();
}

std::vector<std::string> Toolbar::itemIdentifiers() const {
    std::vector<std::string> ids;
    for (const auto& item : items_) ids.push_back(item->itemIdentifier());
    return ids;
}

void Toolbar::insertItemWithItemIdentifier(const std::string& identifier, int index) {
    auto item = makeItem(identifier, true);
    if (!item) return;
    item->toolbar_ = this;
    // An index out of range is moved to the nearest end: with three items, 99 appends and -1
    // inserts at the front.
    index = std::clamp(index, 0, static_cast<int>(items_.size()));
    items_.insert(items_.begin() + index, item);
    rebuildWidgets();
    configurationChanged();
}

void Toolbar::removeItemAtIndex(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    items_[index]->toolbar_ = nullptr;
    items_.erase(items_.begin() + index);
    rebuildWidgets();
    configurationChanged();
}

void Toolbar::validateVisibleItems() {
    auto items = items_;   // validation may change the toolbar
    for (auto& item : items) item->validate();
}

void Toolbar::setVisible(bool flag) {
    if (visible_ == flag) return;
    // Measured before the flag changes, because barHeight() is 0 for a hidden bar; the window is
    // told the old height and can ask for the new one.
    const double old = barHeight();
    visible_ = flag;
    if (window_) window_->toolbarHeightChanged(old);
    configurationChanged();
}

void Toolbar::setDisplayMode(int mode) {
    if (mode < ToolbarDisplayModeDefault || mode > ToolbarDisplayModeLabelOnly) mode = ToolbarDisplayModeDefault;
    if (displayMode_ == mode) return;
    const double old = barHeight();
    displayMode_ = mode;
    // The widgets are rebuilt before the window hears of the change, so that barHeight() already
    // answers for the new mode.
    rebuildWidgets();
    if (window_) window_->toolbarHeightChanged(old);
    configurationChanged();
}

Dictionary Toolbar::configurationDictionary() const {
    Array ids;
    for (const auto& id : itemIdentifiers()) ids.emplace_back(id);
    return Dictionary{{kIsShown, Value(visible_)}, {kDisplayMode, Value(displayMode_)}, {kItemIdentifiers, Value(ids)}};
}

void Toolbar::setConfigurationFromDictionary(const Dictionary& dict) {
    // True for a call from outside, false when takeSavedConfiguration() or applyToOthers() has set
    // the flag already. The flag returns to its former value at the end, and an outside call saves
    // once for all three settings and not after each of them. Keys missing from the dictionary
    // leave their setting as it is.
    const bool outer = !applying_;
    applying_ = true;
    if (auto it = dict.find(kItemIdentifiers); it != dict.end() && it->second.isArray()) {
        std::vector<std::string> ids;
        for (const auto& v : it->second.asArray()) ids.push_back(v.stringValue());
        buildItems(ids);
    }
    if (auto it = dict.find(kDisplayMode); it != dict.end()) setDisplayMode(it->second.intValue());
    if (auto it = dict.find(kIsShown); it != dict.end()) setVisible(it->second.boolValue());
    applying_ = !outer;
    if (outer) configurationChanged();
}

void Toolbar::configurationChanged() {
    // Nothing is saved before the delegate has made the items.
    if (applying_ || !toolbarDelegate()) return;
    // The sheet follows the items even when the toolbar does not save its configuration.
    refreshPalette();
    if (!autosaves_) return;
    UserDefaults::standard().set(defaultsKey(identifier_), Value(configurationDictionary()));
    // The other toolbars are brought in line before the handler runs, so it finds them agreeing
    // with what was saved.
    applyToOthers();
    if (const auto& saved = configurationSavedHandler()) saved(identifier_);
}

// One handler serves all toolbars; as a function static it is made on first use, whatever the
// order of initialisation.
Toolbar::ConfigurationSavedHandler& Toolbar::configurationSavedHandler() {
    static ConfigurationSavedHandler handler;
    return handler;
}

void Toolbar::setConfigurationSavedHandler(ConfigurationSavedHandler handler) {
    configurationSavedHandler() = std::move(handler);
}

void Toolbar::applyToOthers() {
    const Dictionary dict = configurationDictionary();
    // Loops over a copy, because applying a configuration calls delegates, and a toolbar created
    // there would add to the list during the loop. With applying_ set the other toolbar does not
    // save or copy back, which would otherwise go round between the two.
    for (Toolbar* other : std::vector<Toolbar*>(liveToolbars()))
        if (other != this && other->autosaves_ && other->identifier_ == identifier_ && !other->applying_) {
            other->applying_ = true;
            other->setConfigurationFromDictionary(dict);
            other->applying_ = false;
        }
}

// --- the window -----------------------------------------------------------------

void Toolbar::attachToWindow(Window* window) {
    window_ = window;
    auto* bar = impl_->bar;
    if (window) {
        bar->setParent(detail::WindowAccess::widget(*window));
        // Qt hides a widget when its parent changes, so visibility is set after setParent().
        bar->setVisible(visible_);
    } else {
        bar->hide();
        // Without a parent the bar is not deleted along with the window's widget; this object goes
        // on owning it.
        bar->setParent(nullptr);
    }
    for (auto& view : impl_->placedViews) detail::ViewAccess::setWindow(*view, window);
}

double Toolbar::barHeight() const {
    if (!window_ || !visible_) return 0;
    return std::ceil(impl_->bar->sizeHint().height());
}

void Toolbar::placeBar(double y, double width) {
    auto* bar = impl_->bar;
    bar->setVisible(window_ && visible_);
    // y goes to Qt as it is and so counts down from the top, unlike the rectangles of
    // frameOfItemInWindow().
    bar->setGeometry(0, int(y), int(width), int(barHeight()));
}

Rect Toolbar::frameOfItemInWindow(const ToolbarItem& item) const {
    auto it = impl_->widgets.find(&item);
    if (!window_ || !visible_ || it == impl_->widgets.end()) return Rect();
    QWidget* top = detail::WindowAccess::widget(*window_);
    QWidget* w = it->second;
    // An item the bar is not showing, for lack of room for instance, has no frame.
    if (!top || !w->isVisibleTo(top)) return Rect();
    // Window coordinates run up from the bottom edge of the window.
    const QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
    // Example: in a window widget 400 high, an item 30 high whose top is 10 below the upper edge
    // gets y = 400 - (10 + 30) = 360.
    return Rect(r.x(), top->height() - (r.y() + r.height()), r.width(), r.height());
}

Ref<ToolbarItem> Toolbar::itemAtWindowPoint(Point point) const {
    for (const auto& item : items_) {
        const Rect frame = frameOfItemInWindow(*item);
        if (frame.size.width > 0 && frame.size.height > 0 && frame.contains(point)) return item;
    }
    return nullptr;
}

void Toolbar::refreshItem(ToolbarItem& item) {
    auto it = impl_->widgets.find(&item);
    if (it == impl_->widgets.end()) return;
    QWidget* w = it->second;
    w->setEnabled(item.isEnabled());
    w->setToolTip(detail::qs(item.toolTip()));
    // Updates the widget in place. A holder of a view takes just the enabled state and the tool
    // tip. A button that stands for a view is left alone too, as its title comes from the menu
    // form.
    if (auto* b = qobject_cast<QToolButton*>(w); b && !item.view()) {
        b->setText(detail::qs(item.label()));
        if (item.image()) b->setIcon(QPixmap::fromImage(detail::qimage(*item.image())));
        b->setToolButtonStyle(item.image() ? buttonStyle(displayMode_) : Qt::ToolButtonTextOnly);
    }
}

void Toolbar::rebuildWidgets() {
    auto* bar = impl_->bar;
    // The bar owns the holders and a holder's children go with it, so the lent widgets are moved
    // out before clear().
    for (auto& view : impl_->placedViews) {
        if (auto* w = detail::ViewAccess::widgetOf(*view)) w->setParent(nullptr);
        detail::ViewAccess::setWindow(*view, nullptr);
    }
    impl_->placedViews.clear();
    impl_->widgets.clear();
    bar->clear();
    bar->setToolButtonStyle(buttonStyle(displayMode_));
    for (auto& item : items_) {
        const std::string& id = item->itemIdentifier();
        if (id == ToolbarSeparatorItemIdentifier) {
            bar->addSeparator();
            continue;
        }
        if (id == ToolbarSpaceItemIdentifier || id == ToolbarFlexibleSpaceItemIdentifier) {
            auto* space = new QWidget();
            if (id == ToolbarSpaceItemIdentifier)
                space->setFixedWidth(16);
            else
                space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            bar->addWidget(space);
            continue;
        }
        Ref<MenuItem> form = item->menuFormRepresentation();
        // A view is shown as itself except in label mode when its menu form has a submenu; then a
        // button with that menu takes its place.
        if (item->view() && !(displayMode_ == ToolbarDisplayModeLabelOnly && form && form->submenu())) {
            Ref<View> view = item->view();
            auto* holder = new QWidget();
            const Size lo = item->minSize(), hi = item->maxSize();
            const Size frame = view->frame().size;
            // A side of 0 means no limit was given, and the view's own size is used. A view of 120
            // x 22 with a minimum of 0 x 0 and a maximum of 200 x 0 gets a holder 120 to 200 wide
            // and 22 high.
            holder->setMinimumSize(int(lo.width > 0 ? lo.width : frame.width),
                                   int(lo.height > 0 ? lo.height : frame.height));
            holder->setMaximumSize(int(hi.width > 0 ? hi.width : frame.width),
                                   int(hi.height > 0 ? hi.height : frame.height));
            holder->setToolTip(detail::qs(item->toolTip()));
            if (auto* w = detail::ViewAccess::widgetOf(*view)) {
                w->setParent(holder);
                w->move(0, 0);
                // The change of parent has hidden the widget, so it is shown again unless the view
                // itself is hidden.
                w->setVisible(!view->isHidden());
            }
            detail::ViewAccess::setWindow(*view, window_);
            impl_->placedViews.push_back(view);
            bar->addWidget(holder);
            impl_->widgets[item.get()] = holder;
            continue;
        }
        auto* button = new QToolButton();
        // Without an image a button shows its label whatever the mode.
        button->setToolButtonStyle(item->image() ? buttonStyle(displayMode_) : Qt::ToolButtonTextOnly);
        // A button standing for a view takes the menu form's title, or the item's label when there
        // is no form.
        button->setText(detail::qs(item->view() ? (form ? form->title() : item->label()) : item->label()));
        button->setToolTip(detail::qs(item->toolTip()));
        button->setEnabled(item->isEnabled());
        if (item->image()) button->setIcon(QPixmap::fromImage(detail::qimage(*item->image())));
        if (item->view() && form && form->submenu()) {
            button->setMenu(detail::MenuAccess::qmenu(*form->submenu()));
            button->setPopupMode(QToolButton::InstantPopup);
        } else {
            // Held weakly, so the connection does not keep the item alive, and a click after the
            // item is gone does nothing.
            Weak<ToolbarItem> weak = item;
            QObject::connect(button, &QToolButton::clicked, [weak] {
                if (auto i = weak.lock()) i->performClick();
            });
        }
        bar->addWidget(button);
        impl_->widgets[item.get()] = button;
    }
}

// --- customisation -------------------------------------------------------------------

void Toolbar::runCustomizationPalette(const Ref<Object>&) {
    auto* d = toolbarDelegate();
    // An open sheet is not opened a second time.
    if (!allowsUserCustomization_ || !window_ || palette_ || !d) return;
    const auto allowed = d->toolbarAllowedItemIdentifiers(*this);
    const double rowHeight = 22, width = 300;
    // One row per identifier, one for the buttons and one of space between. With five identifiers
    // that is 22 * 7 + 16 = 170: the switches run from y = 140 down to 52, the buttons stand at 8.
    const double height = rowHeight * (allowed.size() + 2) + 16;
    palette_ = make<Panel>(Rect{0, 0, width, height});
    palette_->setTitle("Customize Toolbar");
    auto content = palette_->contentView();
    // The toolbar owns the panel and the panel's buttons own these closures, so a strong reference
    // would keep all of them alive for good.
    Weak<Toolbar> weak = selfAs<Toolbar>();
    double y = height - 8 - rowHeight;
    for (const auto& id : allowed) {
        // Made for its label alone and not put in the bar; without an item the identifier serves
        // as the label.
        auto item = makeItem(id, false);
        std::string label = id == ToolbarSeparatorItemIdentifier       ? "Separator"
                            : id == ToolbarSpaceItemIdentifier         ? "Space"
                            : id == ToolbarFlexibleSpaceItemIdentifier ? "Flexible Space"
                            : item                                     ? item->paletteLabel()
                                                                       : id;
        auto box = make<Button>(Rect{8, y, width - 16, rowHeight});
        box->setButtonType(ButtonType::Switch);
        box->setTitle(label);
        impl_->paletteSwitches.emplace_back(box, id);
        box->setAction(Selector::function("toggleToolbarItem:", [weak, id](const Ref<Object>& sender) {
            auto toolbar = weak.lock();
            auto button = std::dynamic_pointer_cast<Button>(sender);
            if (!toolbar || !button) return;
            auto ids = toolbar->itemIdentifiers();
            auto it = std::find(ids.begin(), ids.end(), id);
            if (button->state() && it == ids.end()) {
                toolbar->insertItemWithItemIdentifier(id, static_cast<int>(ids.size()));
            } else if (!button->state()) {
                // Standard items may appear several times; the last one goes.
                auto last = std::find(ids.rbegin(), ids.rend(), id);
                // Turns the reverse iterator into an index: with A, Space, B, Space the last Space
                // is 4 - 1 = 3. If a copy remains, refreshPalette() switches the button on again,
                // since it shows whether the item is present at all.
                if (last != ids.rend()) toolbar->removeItemAtIndex(static_cast<int>(ids.rend() - last) - 1);
            }
        }));
        content->addSubview(box);
        y -= rowHeight;
    }
    auto defaults = make<Button>(Rect{8, 8, 130, rowHeight});
    defaults->setTitle("Use Default Set");
    defaults->setAction(Selector::function("useDefaultToolbarSet:", [weak] {
        auto toolbar = weak.lock();
        if (!toolbar) return;
        if (auto* d = toolbar->toolbarDelegate()) {
            // buildItems() does not save, hence the call after it. Display mode and visibility
            // stay as they are.
            toolbar->buildItems(d->toolbarDefaultItemIdentifiers(*toolbar));
            toolbar->configurationChanged();
        }
    }));
    content->addSubview(defaults);
    auto done = make<Button>(Rect{width - 88, 8, 80, rowHeight});
    done->setTitle("Done");
    done->setAction(Selector::function("endToolbarCustomization:", [weak] {
        if (auto toolbar = weak.lock()) toolbar->endPalette();
    }));
    content->addSubview(done);
    refreshPalette();
    // The handler clears the state however the sheet ends, so the palette can be opened again even
    // if "Done" was not what closed it.
    window_->beginSheet(palette_, [weak](int) {
        if (auto toolbar = weak.lock()) {
            toolbar->palette_.reset();
            toolbar->impl_->paletteSwitches.clear();
        }
    });
}

void Toolbar::refreshPalette() {
    if (!palette_) return;
    const auto ids = itemIdentifiers();
    for (const auto& [button, id] : impl_->paletteSwitches)
        button->setState(std::find(ids.begin(), ids.end(), id) != ids.end() ? 1 : 0);
}

void Toolbar::endPalette() {
    if (!palette_) return;
    // The copy keeps the panel alive while the sheet's end handler resets palette_. The resets
    // below cover the case without a window, where that handler is not called from here.
    auto sheet = palette_;
    if (window_) window_->endSheet(*sheet, 0);
    palette_.reset();
    impl_->paletteSwitches.clear();
    sheet->orderOut();
}

}   // namespace platform::ui
