// What a program may put in the platform's place: its own application
// object taking events before the dispatch, the path menu of a window, and
// the notice that a toolbar's configuration was saved.
#include "UiTesting.h"

#include "platform/core/UserDefaults.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/WindowWidget.h"

#include <QMenuBar>
#include <QTest>

#include <string>
#include <vector>

using namespace platform;
using namespace platform::ui;

namespace {

// Takes Command-K and records every event it sees.
class OwnApplication : public Application {
public:
    std::vector<std::string> seen;
    int taken = 0;
    void sendEvent(const Event& e) override {
        // Recorded before the test for Command-K, so a key that is taken still appears in seen.
        if (e.isKeyEvent()) seen.push_back(e.characters());
        // The flags are compared as a whole, so Command with Shift is not taken. Returning here
        // skips Application::sendEvent, and with it the way to the window. The key up of K does
        // not match and is passed on.
        if (e.type() == EventType::KeyDown && e.characters() == "k" && e.modifierFlags() == CommandKeyMask) {
            ++taken;
            return;
        }
        Application::sendEvent(e);
    }
};

// A view that records the keys it gets as first responder.
class KeyView : public View {
public:
    using View::View;
    std::vector<std::string> keys;
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const Event& e) override { keys.push_back(e.characters()); }
};

// Keeps the senders of its action, so a test can tell which menu item was chosen and how often.
class Chooser : public Object {
public:
    std::vector<Ref<Object>> chosen;
    void choose(const Ref<Object>& sender) { chosen.push_back(sender); }
};

class ProgramHooksTest : public uitest::UiTest {
protected:
    void TearDown() override {
        // Both handlers are static and hold references to locals of the test body, which have
        // ended by now. They are cleared first, before anything below touches windows or menus.
        Window::setPathMenuProvider(nullptr);
        Toolbar::setConfigurationSavedHandler(nullptr);
        // Set only by the test that swaps the application. The old object goes back before the
        // lines below, so they act on the one that later tests share.
        if (previousApp) Application::replaceShared(previousApp);
        Application::shared().setMainMenu(nullptr);
        for (const auto& w : Application::shared().windows()) w->orderOut();
        // The toolbar test saves a hidden bar under this key; left in place, it would be there for
        // the next toolbar named "hooks".
        UserDefaults::standard().remove(Toolbar::defaultsKey("hooks"));
        UiTest::TearDown();
    }
    Ref<Window> openWindow() {
        auto window = make<Window>(Rect(100, 100, 300, 200));
        window->setContentView(make<View>(Rect(0, 0, 300, 200)));
        window->makeKeyAndOrderFront();
        // Handles what showing the window has queued before the test goes on to use it.
        Application::shared().processEvents();
        return window;
    }
    static std::vector<std::string> titles(const Menu& menu) {
        std::vector<std::string> out;
        for (const auto& item : menu.items()) out.push_back(item->title());
        return out;
    }
    Ref<Application> previousApp;
};

TEST_F(ProgramHooksTest, TheProgramsApplicationObjectSeesTheToolkitsKeysBeforeTheWindows) {
    auto own = make<OwnApplication>();
    auto delegate = make<Object>();
    Application::shared().setDelegate(delegate);
    // The delegate was set on the old object, so finding it on the new one shows that the swap
    // carried it over. The returned object is kept for TearDown.
    previousApp = Application::replaceShared(own);
    EXPECT_EQ(&Application::shared(), own.get());
    EXPECT_EQ(own->delegate(), delegate) << "the delegate goes over to the new object";

    auto window = openWindow();
    auto view = make<KeyView>(Rect(10, 10, 50, 50));
    window->contentView()->addSubview(view);
    window->makeFirstResponder(view.get());
    QWidget* widget = detail::WindowAccess::widget(*window);
    // Qt's Control counts as Command, so this press is the one OwnApplication takes. The release
    // of K does go on, but KeyView notes key downs only, which leaves "j" alone in its list.
    QTest::keyClick(widget, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_J);
    EXPECT_EQ(own->taken, 1);
    EXPECT_EQ(view->keys, (std::vector<std::string>{"j"})) << "the taken key never reaches the window";
    // Key up and down of both keys passed through the object.
    EXPECT_EQ(own->seen, (std::vector<std::string>{"k", "k", "j", "j"}));
    // The shared object is still the test's own here. Since a swap carries the delegate along,
    // clearing it now keeps this local one from reaching the restored application.
    Application::shared().setDelegate(nullptr);
}

TEST_F(ProgramHooksTest, ThePathMenuListsTheRepresentedFileUpToTheRootUnlessTheProgramChangesIt) {
    auto window = openWindow();
    window->setTitle("Notes");
    // Without a file the title is the only item. With one, the path is listed from the file
    // outwards, and the root by itself gives a single "/" with no empty name beside it.
    EXPECT_EQ(titles(*window->pathMenu()), (std::vector<std::string>{"Notes"}));
    window->setTitleWithRepresentedFilename("/usr/local/bin");
    EXPECT_EQ(titles(*window->pathMenu()), (std::vector<std::string>{"bin", "local", "usr", "/"}));
    window->setTitleWithRepresentedFilename("/");
    EXPECT_EQ(titles(*window->pathMenu()), (std::vector<std::string>{"/"}));

    // The provider sees every window's menu and may fill it anew.
    auto chooser = make<Chooser>();
    // Grows by one for each path menu that is built, which the counts below rely on: 1 after the
    // direct call, 2 after the Command-click, 3 after the click on the menu bar.
    std::vector<Window*> asked;
    Window::setPathMenuProvider([&](Window& w, Menu& menu) {
        asked.push_back(&w);
        menu.removeAllItems();
        for (const char* title : {"here", "up"}) {
            auto item = menu.addItem(title, Selector::method<Chooser>("choose:", &Chooser::choose));
            item->setTarget(chooser);
        }
    });
    EXPECT_EQ(titles(*window->pathMenu()), (std::vector<std::string>{"here", "up"}));
    EXPECT_EQ(asked, (std::vector<Window*>{window.get()}));

    // A Command-click outside every view shows it; the chosen item acts.
    Menu::setScriptedChoice(1);
    // Window coordinates grow upwards, so with a content height of 200 this is y = 205, just above
    // the content.
    const double above = window->contentRect().size.height + 5;
    Application::shared().sendEvent(
        Event::mouse(EventType::LeftMouseDown, Point{20, above}, CommandKeyMask, 1, window.get()));
    ASSERT_EQ(chooser->chosen.size(), 1u);
    // Choices count from zero, so 1 is the second item. The action's sender is the menu item
    // itself, hence the cast.
    EXPECT_EQ(std::dynamic_pointer_cast<MenuItem>(chooser->chosen[0])->title(), "up");
    // A plain click there, or a Command-click on a view, shows nothing.
    Menu::setScriptedChoice(0);
    Application::shared().sendEvent(Event::mouse(EventType::LeftMouseDown, Point{20, above}, 0, 1, window.get()));
    Application::shared().sendEvent(
        Event::mouse(EventType::LeftMouseDown, Point{20, 20}, CommandKeyMask, 1, window.get()));
    // Choice 0 would have picked "here" had a menu come up, so unchanged counts show that neither
    // click built or opened one.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(chooser->chosen.size(), 1u);
    Menu::setScriptedChoice(-1);
    Menu::popUpContextMenu(make<Menu>(), Event(), nullptr);   // the unused choice goes

    // The toolkit's Command-click on the menu bar strip outside the menus.
    auto file = make<Menu>("File");
    file->addItem("Close", Selector(), "w");
    auto main = make<Menu>("Main");
    main->addItem("File")->setSubmenu(file);
    Application::shared().setMainMenu(main);
    Application::shared().processEvents();
    auto* bar = detail::WindowAccess::widget(*window)->menuBar();
    ASSERT_TRUE(bar);
    Menu::setScriptedChoice(0);
    // Five pixels from the right edge lies past the single File entry, so the click lands on the
    // bare strip and not on a menu.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::ControlModifier, QPoint(bar->width() - 5, bar->height() / 2));
    EXPECT_EQ(asked.size(), 3u);
    ASSERT_EQ(chooser->chosen.size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<MenuItem>(chooser->chosen[1])->title(), "here");
}

// A delegate with one item "A".
class OneItem : public Object, public ToolbarDelegate {
public:
    Ref<ToolbarItem> toolbar(Toolbar&, const std::string& id, bool) override {
        return id == "A" ? make<ToolbarItem>(id) : nullptr;
    }
    std::vector<std::string> toolbarDefaultItemIdentifiers(Toolbar&) override { return {"A"}; }
    std::vector<std::string> toolbarAllowedItemIdentifiers(Toolbar&) override { return {"A"}; }
};

TEST_F(ProgramHooksTest, EverySavedToolbarConfigurationIsReportedOnce) {
    std::vector<std::string> saved;
    Toolbar::setConfigurationSavedHandler([&](const std::string& id) { saved.push_back(id); });
    auto delegate = make<OneItem>();
    auto make = [&](bool autosave) {
        // The lambda's own name hides the platform's make in here, so the call has to be
        // qualified.
        auto bar = platform::make<Toolbar>("hooks");
        bar->setAutosavesConfiguration(autosave);
        bar->setDelegate(delegate);
        return bar;
    };
    auto first = make(true);
    auto second = make(true);
    // Shares the identifier with the other two but does not save, which separates having the name
    // from taking part in the saving.
    auto unsaved = make(false);
    EXPECT_TRUE(saved.empty()) << "nothing changed, nothing saved";
    first->setVisible(false);
    EXPECT_EQ(saved, (std::vector<std::string>{"hooks"})) << "one change, one notice, though two toolbars share it";
    // The second bar follows the first through the shared identifier. Its own change must not
    // count as another save, or saved would hold two entries.
    EXPECT_FALSE(second->isVisible());
    unsaved->setDisplayMode(ToolbarDisplayModeLabelOnly);
    EXPECT_EQ(saved.size(), 1u) << "a toolbar that is not saved tells nothing";
}

}   // namespace
