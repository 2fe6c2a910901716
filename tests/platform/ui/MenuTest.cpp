#include "UiTesting.h"

#include "platform/ui/Actions.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Panel.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/MenuSupport.h"
#include "platform/ui/qt/WindowWidget.h"

#include <QAccessible>
#include <QApplication>
#include <QAction>
#include <QFont>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

using namespace platform;
using namespace platform::ui;

namespace {

class Editor : public View {
public:
    Editor() : View(Rect(0, 0, 50, 50)) {
        Actions::registerOnce<Editor>({Selector::method<Editor>("cutThing:", &Editor::cutThing)});
    }
    bool acceptsFirstResponder() const override { return true; }
    void cutThing(const Ref<Object>&) { ++cuts; }
    int cuts = 0;
};

class WindowOwner : public Object, public WindowDelegate {
public:
    WindowOwner() {
        Actions::registerOnce<WindowOwner>({Selector::method<WindowOwner>("saveThing:", &WindowOwner::saveThing)});
    }
    void saveThing(const Ref<Object>& sender) {
        ++saves;
        lastSender = sender;
    }
    int saves = 0;
    Ref<Object> lastSender;
};

class Controller : public Object, public ApplicationDelegate, public MenuItemValidation {
public:
    Controller() {
        Actions::registerOnce<Controller>({
            Selector::method<Controller>("newThing:", &Controller::newThing),
            Selector::method<Controller>("saveThing:", &Controller::saveThing),
        });
    }
    void newThing(const Ref<Object>&) { ++news; }
    void saveThing(const Ref<Object>&) { ++controllerSaves; }
    bool validateMenuItem(MenuItem& item) override {
        asked.push_back(item.title());
        return item.tag() != 99;
    }
    int news = 0, controllerSaves = 0;
    std::vector<std::string> asked;
};

class MenuTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        controller = make<Controller>();
        Application::shared().setDelegate(controller);
        owner = make<WindowOwner>();
        window = make<Window>(Rect(0, 0, 200, 200));
        window->setDelegate(owner);
        editor = make<Editor>();
        window->contentView()->addSubview(editor);
        window->makeKeyAndOrderFront();
        window->makeFirstResponder(editor.get());

        menu = make<Menu>("File");
        newItem = menu->addItem("New", Actions::named("newThing:"), "n");
        saveItem = menu->addItem("Save", Actions::named("saveThing:"), "s");
        cutItem = menu->addItem("Cut", Actions::named("cutThing:"), "x");
        lostItem = menu->addItem("Lost", Actions::named("nobodyAnswers:"), "l");
        refused = menu->addItem("Refused", Actions::named("newThing:"));
        refused->setTag(99);
        auto main = make<Menu>("Main");
        main->addItem("File")->setSubmenu(menu);
        Application::shared().setMainMenu(main);
    }
    void TearDown() override {
        Application::shared().setMainMenu(nullptr);
        Application::shared().setDelegate(nullptr);
        window->close();
        UiTest::TearDown();
    }
    Ref<Controller> controller;
    Ref<WindowOwner> owner;
    Ref<Window> window;
    Ref<Editor> editor;
    Ref<Menu> menu;
    Ref<MenuItem> newItem, saveItem, cutItem, lostItem, refused;
};

}   // namespace

TEST_F(MenuTest, AnItemMayHaveAFontOfItsOwn) {
    auto menu = make<Menu>("Fonts");
    auto plain = menu->addItem("Plain");
    auto faced = menu->addItem("Faced");
    faced->setFont(Font::named("DejaVu Serif", 15));
    EXPECT_FALSE(plain->hasFont());
    ASSERT_TRUE(faced->hasFont());
    EXPECT_EQ(faced->font().pointSize(), 15);
    // The toolkit draws the item in that font.
    EXPECT_EQ(detail::MenuAccess::qaction(*faced)->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(detail::MenuAccess::qaction(*plain)->font(), QFont());
}

TEST_F(MenuTest, ItemsAreEnabledByWhatTheirActionWouldReach) {
    menu->update();
    EXPECT_TRUE(newItem->isEnabled());     // the application's delegate, which agrees
    EXPECT_TRUE(saveItem->isEnabled());    // the window's delegate
    EXPECT_TRUE(cutItem->isEnabled());     // the first responder
    EXPECT_FALSE(lostItem->isEnabled());   // nobody responds
    EXPECT_FALSE(refused->isEnabled());    // the target refuses it
    // Only the target that validates was asked, for its own items.
    EXPECT_EQ(controller->asked, (std::vector<std::string>{"New", "Refused"}));

    // The window's delegate comes before the application's delegate.
    menu->performActionForItemAtIndex(menu->indexOfItem(saveItem.get()));
    EXPECT_EQ(owner->saves, 1);
    EXPECT_EQ(owner->lastSender, saveItem);
    EXPECT_EQ(controller->controllerSaves, 0);

    // Without a key window the chain ends at the application's delegate.
    window->orderOut();
    menu->update();
    EXPECT_FALSE(cutItem->isEnabled());
    EXPECT_TRUE(saveItem->isEnabled());
    menu->performActionForItemAtIndex(menu->indexOfItem(saveItem.get()));
    EXPECT_EQ(controller->controllerSaves, 1);
}

TEST_F(MenuTest, ExplicitTargetsGetTheActionWhenTheyRespond) {
    auto other = make<Controller>();
    newItem->setTarget(other);
    menu->performActionForItemAtIndex(0);
    EXPECT_EQ(other->news, 1);
    EXPECT_EQ(controller->news, 0);
    // A target that does not respond disables the item.
    cutItem->setTarget(other);
    menu->update();
    EXPECT_FALSE(cutItem->isEnabled());
}

TEST_F(MenuTest, CommandKeysPerformValidatedItems) {
    window->sendEvent(Event::key(EventType::KeyDown, "x", CommandKeyMask, "x", false, window.get()));
    EXPECT_EQ(editor->cuts, 1);
    window->sendEvent(Event::key(EventType::KeyDown, "n", CommandKeyMask, "n", false, window.get()));
    EXPECT_EQ(controller->news, 1);
    // Shift makes it another key; a refused item is not performed.
    window->sendEvent(Event::key(EventType::KeyDown, "N", CommandKeyMask | ShiftKeyMask, "N", false, window.get()));
    EXPECT_EQ(controller->news, 1);
    refused->setKeyEquivalent("r");
    window->sendEvent(Event::key(EventType::KeyDown, "r", CommandKeyMask, "r", false, window.get()));
    EXPECT_EQ(controller->news, 1);
    // Two items on one key: the refused one leaves it to the enabled one
    // after it, and an enabled one before it takes it first.
    menu->addItem("Save Other", Actions::named("saveThing:"), "r");
    window->sendEvent(Event::key(EventType::KeyDown, "r", CommandKeyMask, "r", false, window.get()));
    EXPECT_EQ(owner->saves, 1);
    EXPECT_EQ(controller->news, 1);
    refused->setTag(0);
    window->sendEvent(Event::key(EventType::KeyDown, "r", CommandKeyMask, "r", false, window.get()));
    EXPECT_EQ(controller->news, 2);
    EXPECT_EQ(owner->saves, 1);
    // Without Command the key goes to the first responder, not the menu.
    window->sendEvent(Event::key(EventType::KeyDown, "x", 0, "x", false, window.get()));
    EXPECT_EQ(editor->cuts, 1);
}

TEST_F(MenuTest, ACommandKeyOnASymbolTypedWithShiftIsTakenAsItIs) {
    // "?" is Shift+/ on one keyboard and a key of its own on another: Ctrl+?
    // reaches the item either way. A letter's Shift still makes another key.
    menu->addItem("Help Thing", Actions::named("newThing:"), "?");
    window->sendEvent(Event::key(EventType::KeyDown, "?", CommandKeyMask | ShiftKeyMask, "?", false, window.get()));
    EXPECT_EQ(controller->news, 1);
    window->sendEvent(Event::key(EventType::KeyDown, "?", CommandKeyMask, "?", false, window.get()));
    EXPECT_EQ(controller->news, 2);
    window->sendEvent(Event::key(EventType::KeyDown, "N", CommandKeyMask | ShiftKeyMask, "N", false, window.get()));
    EXPECT_EQ(controller->news, 2);
}

TEST_F(MenuTest, AContextMenuChoiceSendsItsAction) {
    auto context = make<Menu>();
    context->addItem("Cut", Actions::named("cutThing:"));
    editor->setMenu(context);
    Menu::setScriptedChoice(0);
    Point p = editor->convertPointToView(Point{10, 10}, nullptr);
    window->sendEvent(Event::mouse(EventType::RightMouseDown, p, 0, 1, window.get()));
    EXPECT_EQ(editor->cuts, 1);
    // Control-click opens it too.
    Menu::setScriptedChoice(0);
    window->sendEvent(Event::mouse(EventType::LeftMouseDown, p, ControlKeyMask, 1, window.get()));
    EXPECT_EQ(editor->cuts, 2);
}

// The Window menu lists the titled windows that show, by title, after its
// own items; the key window is checked, panels, hidden and untitled windows
// are left out, and choosing an item brings its window to the front.
TEST_F(MenuTest, TheWindowMenuListsTheWindowsAndBringsOneToTheFront) {
    auto windows = make<Menu>("Window");
    windows->addItem("Miniaturize", Actions::named("miniaturize:"), "m");
    Application::shared().setWindowsMenu(windows);
    window->setTitle("Zeta");
    auto alpha = make<Window>(Rect(10, 10, 200, 200));
    alpha->setTitle("alpha");
    alpha->orderFront();
    auto hidden = make<Window>(Rect(20, 20, 200, 200));
    hidden->setTitle("hidden");
    auto panel = make<Panel>(Rect(30, 30, 100, 100));
    panel->setTitle("Inspector");
    panel->orderFront();
    auto untitled = make<Window>(Rect(40, 40, 100, 100));
    untitled->orderFront();
    window->makeKeyAndOrderFront();

    auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& item : windows->items()) out.push_back(item->isSeparatorItem() ? "-" : item->title());
        return out;
    };
    for (int twice = 0; twice < 2; ++twice) {
        windows->update();   // what opening the menu does
        EXPECT_EQ(titles(), (std::vector<std::string>{"Miniaturize", "-", "Zeta", "alpha"}));
    }
    EXPECT_EQ(windows->itemWithTitle("Zeta")->state(), OnState);
    EXPECT_EQ(windows->itemWithTitle("alpha")->state(), OffState);
    EXPECT_TRUE(windows->itemWithTitle("alpha")->isEnabled());

    windows->performActionForItemAtIndex(windows->indexOfItemWithTitle("alpha"));
    EXPECT_TRUE(alpha->isKeyWindow());
    windows->update();
    EXPECT_EQ(windows->itemWithTitle("alpha")->state(), OnState);

    // A window that goes leaves the list; its old item does nothing.
    auto stale = windows->itemWithTitle("alpha");
    alpha->orderOut();
    windows->update();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Miniaturize", "-", "Zeta"}));
    alpha->close();
    alpha.reset();
    stale->perform();

    Application::shared().setWindowsMenu(nullptr);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Miniaturize"}));
    for (const auto& w : {hidden, untitled}) w->close();
    panel->close();
}

// Every window's menu bar has menus of its own holding the shared menu's
// items: the accessibility tree lists a title under each bar (not only under
// the bar of the first window that was asked), and a title follows its menu.
TEST_F(MenuTest, EveryWindowsMenuBarHasItsOwnTitlesForTheSharedMenus) {
    auto second = make<Window>(Rect(50, 50, 200, 200));
    second->makeKeyAndOrderFront();
    Application::shared().processEvents();
    QMenuBar* first = detail::WindowAccess::widget(*window)->menuBar();
    QMenuBar* other = detail::WindowAccess::widget(*second)->menuBar();
    ASSERT_TRUE(first && other);
    ASSERT_EQ(first->actions().size(), 1);
    ASSERT_EQ(other->actions().size(), 1);
    QAction* a = first->actions()[0];
    QAction* b = other->actions()[0];
    EXPECT_NE(a, b);
    EXPECT_EQ(a->text(), QStringLiteral("&File"));
    // Menus of their own, holding the shared menu's items.
    ASSERT_TRUE(a->menu() && b->menu());
    EXPECT_NE(a->menu(), b->menu());
    EXPECT_EQ(a->menu()->actions(), detail::MenuAccess::qmenu(*menu)->actions());
    EXPECT_EQ(b->menu()->actions(), detail::MenuAccess::qmenu(*menu)->actions());
    for (QMenuBar* bar : {first, other}) {
        QAccessibleInterface* barFace = QAccessible::queryAccessibleInterface(bar);
        ASSERT_TRUE(barFace);
        ASSERT_EQ(barFace->childCount(), 1);
        QAccessibleInterface* title = barFace->child(0);
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(QAccessible::Name), QStringLiteral("File"));
        EXPECT_EQ(title->parent(), barFace) << "the title belongs to its own bar";
    }
    detail::MenuAccess::qmenu(*menu)->setTitle(QStringLiteral("Files"));
    EXPECT_EQ(b->text(), QStringLiteral("&Files"));
    second->close();
}

TEST_F(MenuTest, TitlesOfTheBarGetMnemonicsOfTheirOwn) {
    // The first letter that no title before took; the title's own "&" stays
    // a character; a title whose letters are all taken has none.
    auto main = make<Menu>("Main");
    for (const char* title : {"File", "Fonts & Sizes", "Edit", "Fe", "Window"})
        main->addItem(title)->setSubmenu(make<Menu>());
    Application::shared().setMainMenu(main);
    Application::shared().processEvents();
    QMenuBar* bar = detail::WindowAccess::widget(*window)->menuBar();
    ASSERT_TRUE(bar);
    QStringList titles;
    for (QAction* a : bar->actions()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"&File", "F&onts && Sizes", "&Edit", "Fe", "&Window"}));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(bar);
    ASSERT_TRUE(face && face->childCount() == 5);
    EXPECT_EQ(face->child(1)->text(QAccessible::Name), QStringLiteral("Fonts & Sizes"));
}

TEST_F(MenuTest, F10OpensTheFirstMenuOfTheBar) {
    Application::shared().processEvents();
    QMenuBar* bar = detail::WindowAccess::widget(*window)->menuBar();
    ASSERT_TRUE(bar);
    // A key no view or menu takes: F10 alone opens the bar's first menu.
    window->sendEvent(
        Event::key(EventType::KeyDown, utf8(keys::F1 + 9), FunctionKeyMask, utf8(keys::F1 + 9), false, window.get()));
    Application::shared().processEvents();
    ASSERT_TRUE(bar->activeAction());
    EXPECT_EQ(bar->activeAction(), bar->actions().value(0));
    ASSERT_TRUE(bar->activeAction()->menu());
    EXPECT_TRUE(bar->activeAction()->menu()->isVisible()) << "the menu shows";
    bar->activeAction()->menu()->close();
    bar->setActiveAction(nullptr);
    Application::shared().processEvents();
    // With Shift it is another key; a panel has no bar to open.
    window->sendEvent(Event::key(EventType::KeyDown, utf8(keys::F1 + 9), FunctionKeyMask | ShiftKeyMask,
                                 utf8(keys::F1 + 9), false, window.get()));
    EXPECT_FALSE(bar->activeAction());
    auto panel = make<Panel>(Rect(0, 0, 100, 100), UtilityWindowMask | TitledWindowMask);
    panel->makeKeyAndOrderFront();
    Application::shared().processEvents();
    EXPECT_FALSE(detail::WindowAccess::widget(*panel)->menuBar());
    panel->sendEvent(
        Event::key(EventType::KeyDown, utf8(keys::F1 + 9), FunctionKeyMask, utf8(keys::F1 + 9), false, panel.get()));
    EXPECT_FALSE(QApplication::activePopupWidget());
    panel->close();
}

namespace {

// What a screen reader reaches of the program: the tree walked from the
// application down, skipping what is not shown and what lies under it.
void walkShown(QAccessibleInterface* face, std::vector<QAccessibleInterface*>& out, int depth = 0) {
    if (!face || !face->isValid() || face->state().invisible || depth > 40) return;
    out.push_back(face);
    for (int i = 0; i < face->childCount(); ++i) walkShown(face->child(i), out, depth + 1);
}

std::vector<QAccessibleInterface*> reachable() {
    std::vector<QAccessibleInterface*> out;
    walkShown(QAccessible::queryAccessibleInterface(qApp), out);
    return out;
}

// One item of an open menu as it is read: its name (the key shown after a
// tab) and whether it is enabled.
struct ReadItem {
    std::string name;
    bool enabled;
    bool operator==(const ReadItem&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ReadItem& i) {
    return os << '{' << i.name << (i.enabled ? "" : ", disabled") << '}';
}

// The items read under the open menu `popup`, in order; each lies on the
// menu on screen and has the menu for parent. Empty when the menu is not
// reached from the application.
std::vector<ReadItem> itemsReadIn(QMenu* popup) {
    std::vector<ReadItem> out;
    for (QAccessibleInterface* face : reachable()) {
        if (face->object() != popup) continue;
        EXPECT_EQ(face->role(), QAccessible::PopupMenu);
        for (int i = 0; i < face->childCount(); ++i) {
            QAccessibleInterface* item = face->child(i);
            if (!item || item->state().invisible) continue;
            EXPECT_EQ(item->parent(), face) << item->text(QAccessible::Name).toStdString();
            EXPECT_TRUE(popup->geometry().contains(item->rect().center()))
                << item->text(QAccessible::Name).toStdString() << " lies off its menu";
            if (item->role() == QAccessible::Separator) continue;
            out.push_back({item->text(QAccessible::Name).toStdString(), !item->state().disabled});
        }
        break;
    }
    return out;
}

}   // namespace

// A screen reader reaches the items of an open menu from the application,
// through the window's bar, in every window: the bars' menus share their
// items, and each window's menu shows them as its own.
TEST_F(MenuTest, EveryWindowsOpenMenuShowsItsItemsToAssistiveTechnologies) {
    auto recent = make<Menu>("Open Recent");
    recent->addItem("Clear", Actions::named("newThing:"));
    menu->addItem(MenuItem::separatorItem());
    menu->addItem("Open Recent")->setSubmenu(recent);
    auto second = make<Window>(Rect(250, 50, 200, 200));
    second->makeKeyAndOrderFront();
    Application::shared().processEvents();
    // The first window is asked first, as a screen reader would after start.
    for (const Ref<Window>& w : {window, second}) {
        SCOPED_TRACE(w == window ? "first window" : "second window");
        // Cut reaches the first window's editor only.
        const std::vector<ReadItem> expected = {{"New\tCtrl+N", true},        {"Save\tCtrl+S", true},
                                                {"Cut\tCtrl+X", w == window}, {"Lost\tCtrl+L", false},
                                                {"Refused", false},           {"Open Recent", true}};
        w->makeKeyAndOrderFront();
        Application::shared().processEvents();
        QMenuBar* bar = detail::WindowAccess::widget(*w)->menuBar();
        ASSERT_TRUE(bar);
        QMenu* own = bar->actions().value(0)->menu();
        own->popup(bar->mapToGlobal(QPoint(0, bar->height())));
        Application::shared().processEvents();
        ASSERT_TRUE(own->isVisible());
        EXPECT_EQ(itemsReadIn(own), expected);
        // The submenu, opened from this menu, is read under its item.
        QMenu* sub = detail::MenuAccess::qmenu(*recent);
        sub->popup(own->mapToGlobal(own->actionGeometry(own->actions().last()).topRight()));
        Application::shared().processEvents();
        EXPECT_EQ(itemsReadIn(sub), (std::vector<ReadItem>{{"Clear", true}}));
        sub->close();
        own->close();
        Application::shared().processEvents();
        EXPECT_TRUE(itemsReadIn(own).empty()) << "a closed menu is not read";
    }
    // An item taken out (and gone) after it was read leaves the reading;
    // one added joins it.
    menu->removeItem(lostItem);
    lostItem.reset();
    menu->insertItem(make<MenuItem>("Added", Actions::named("newThing:")), 0);
    QMenu* own = detail::WindowAccess::widget(*second)->menuBar()->actions().value(0)->menu();
    own->popup(QPoint(250, 70));
    Application::shared().processEvents();
    EXPECT_EQ(itemsReadIn(own), (std::vector<ReadItem>{{"Added", true},
                                                       {"New\tCtrl+N", true},
                                                       {"Save\tCtrl+S", true},
                                                       {"Cut\tCtrl+X", false},
                                                       {"Refused", false},
                                                       {"Open Recent", true}}));
    own->close();
    second->close();
}

// A context menu and a pop-up button's menu have no bar above them: while
// open they are read from the application (a submenu under its item), and
// they are gone from the tree once closed.
TEST_F(MenuTest, AnOpenContextMenuOrPopUpShowsItsItemsToAssistiveTechnologies) {
    auto more = make<Menu>("More");
    more->addItem("New", Actions::named("newThing:"), "n");
    auto context = make<Menu>();
    context->addItem("Cut", Actions::named("cutThing:"), "x");
    context->addItem("Lost", Actions::named("nobodyAnswers:"));
    context->addItem("More")->setSubmenu(more);
    editor->setMenu(context);
    auto popup = make<PopUpButton>(Rect(0, 60, 120, 24));
    popup->addItemsWithTitles({"Binary", "ASCII"});
    popup->itemAtIndex(1)->setEnabled(false);
    window->contentView()->addSubview(popup);
    Application::shared().processEvents();
    struct Case {
        const char* what;
        Ref<View> view;
        EventType click;
        Ref<Menu> menu;
        std::vector<ReadItem> items;
        Ref<Menu> submenu;   // opened from the menu and read too
        std::vector<ReadItem> subitems;
    };
    const Case cases[] = {
        {"context menu",
         editor,
         EventType::RightMouseDown,
         context,
         {{"Cut\tCtrl+X", true}, {"Lost", false}, {"More", true}},
         more,
         {{"New\tCtrl+N", true}}},
        {"pop-up button",
         popup,
         EventType::LeftMouseDown,
         popup->itemMenu(),
         {{"Binary", true}, {"ASCII", false}},
         nullptr,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QMenu* shown = detail::MenuAccess::qmenu(*c.menu);
        std::vector<ReadItem> read, subread;
        bool wasOpen = false;
        QTimer::singleShot(0, shown, [&] {
            wasOpen = shown->isVisible();
            read = itemsReadIn(shown);
            if (c.submenu) {
                QMenu* sub = detail::MenuAccess::qmenu(*c.submenu);
                sub->popup(shown->mapToGlobal(shown->actionGeometry(shown->actions().last()).topRight()));
                Application::shared().processEvents();
                subread = itemsReadIn(sub);
                sub->close();
            }
            shown->close();
        });
        Point p = c.view->convertPointToView(Point{5, 5}, nullptr);
        window->sendEvent(Event::mouse(c.click, p, 0, 1, window.get()));
        Application::shared().processEvents();
        ASSERT_TRUE(wasOpen);
        EXPECT_EQ(read, c.items);
        EXPECT_EQ(subread, c.subitems);
        EXPECT_FALSE(shown->isVisible());
        for (QAccessibleInterface* face : reachable())
            EXPECT_NE(face->object(), shown) << "the closed menu is still read";
    }
}
