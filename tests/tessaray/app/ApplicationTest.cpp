// The application object: the Ctrl shortcuts with exactly that modifier,
// coalesced; the path menu of a viewer window (Ctrl-click, or a click on its
// path line); the toolbar configuration
// saved last remembered by the controller.
#include "tessaray/app/MenuFixture.h"

#include "platform/ui/Event.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYDocumentWindow.h"
#include "tessaray/views/TYFSView.h"

namespace menutest {
namespace {

class ApplicationTest : public MenuFixture {
protected:
    Ref<TYApplication> app = platform::make<TYApplication>();
    Ref<ui::Application> previousApp;

    void SetUp() override {
        MenuFixture::SetUp();
        previousApp = ui::Application::replaceShared(app);
        TYApplication::initialize();
    }
    void TearDown() override {
        MenuFixture::TearDown();
        ui::Application::replaceShared(previousApp);
    }
    void press(const std::string& characters, unsigned modifiers, ui::Window* window) {
        app->sendEvent(ui::Event::key(ui::EventType::KeyDown, characters, modifiers, characters, false, window));
        app->sendEvent(ui::Event::key(ui::EventType::KeyUp, characters, modifiers, characters, false, window));
    }
    static std::vector<std::string> titles(const ui::Menu& menu) {
        std::vector<std::string> out;
        for (const auto& item : menu.items()) out.push_back(item->title());
        return out;
    }
};

TEST_F(ApplicationTest, CtrlShortcutsWithExactlyCtrlAreTakenOnceEachAndOthersPassOn) {
    auto s = site("ftp.one");
    auto key = viewer(s, file(s, "/data", "y.txt"), true);
    ASSERT_TRUE(key);
    auto keep = key->window();
    auto* window = keep.get();

    // Pressed twice within the coalescing time: one call each, no sender.
    press("1", ui::CommandKeyMask, window);
    press("1", ui::CommandKeyMask, window);
    press(".", ui::CommandKeyMask, window);
    press(".", ui::CommandKeyMask, window);
    EXPECT_TRUE(controller->inspectorSenders.empty()) << "deferred, not at once";
    clock->advance(0.2);
    ASSERT_EQ(controller->inspectorSenders.size(), 1u);
    EXPECT_EQ(controller->inspectorSenders[0], nullptr);
    ASSERT_EQ(controller->processPanelSenders.size(), 1u);
    EXPECT_EQ(controller->processPanelSenders[0], nullptr) << "not marked as opened by hand";

    // Another modifier with Ctrl, or none: the platform's way (here the
    // window's type-to-select takes them); Ctrl-` never gets there.
    auto* documentWindow = dynamic_cast<TYDocumentWindow*>(window);
    ASSERT_TRUE(documentWindow);
    press("1", ui::CommandKeyMask | ui::ShiftKeyMask, window);
    press(".", ui::CommandKeyMask | ui::AlternateKeyMask, window);
    press("`", ui::CommandKeyMask, window);
    press("1", 0, window);
    EXPECT_EQ(documentWindow->searchString(), "1.1");
    clock->advance(0.2);
    EXPECT_EQ(controller->inspectorSenders.size(), 1u);
    EXPECT_EQ(controller->processPanelSenders.size(), 1u);
}

TEST_F(ApplicationTest, ThePathMenuRunsFromTheShownFolderToTheRootOrTheHomeFolder) {
    auto s = site("ftp.one");
    auto bin = s->directoryForPath("/usr/local/bin");
    listed(bin);
    auto key = viewer(s, bin, true);
    ASSERT_TRUE(key);
    ASSERT_EQ(key->currentViewer()->directoryRep(), bin);
    auto* window = key->window().get();
    const std::string rootName = s->rootRep()->filename();

    // Only while the viewer window handles a Ctrl-click is the menu its own.
    EXPECT_NE(titles(*window->pathMenu()), (std::vector<std::string>{"bin", "local", "usr", rootName}));
    viewerGlobals().currentWindow = window;
    auto menu = window->pathMenu();
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{"bin", "local", "usr", rootName}));
    for (const auto& item : menu->items()) {
        EXPECT_TRUE(item->isEnabled());
        EXPECT_EQ(item->target(), key);
    }
    viewerGlobals().currentWindow = nullptr;

    // A Ctrl-click on the window outside its views; choosing "local" loads it.
    ui::Menu::setScriptedChoice(1);
    app->sendEvent(ui::Event::mouse(ui::EventType::LeftMouseDown, ui::Point{20, window->contentRect().size.height + 5},
                                    ui::CommandKeyMask, 1, window));
    EXPECT_EQ(key->currentFileRep(), s->directoryForPath("/usr/local"));

    // A plain click on the path line above the views shows it too; choosing
    // "usr" (the parent of the shown folder) loads it.
    auto line = key->currentFolderText();
    ASSERT_TRUE(line && key->isStatusBarVisible());
    const auto f = line->frame();
    const ui::Point onLine = line->superview()->convertPointToView(ui::Point{f.midX(), f.midY()}, nullptr);
    ui::Menu::setScriptedChoice(1);
    app->sendEvent(ui::Event::mouse(ui::EventType::LeftMouseDown, onLine, 0, 1, window));
    EXPECT_EQ(key->currentFileRep(), s->directoryForPath("/usr/local")) << "the menu opens with the button up";
    app->sendEvent(ui::Event::mouse(ui::EventType::LeftMouseUp, onLine, 0, 1, window));
    EXPECT_EQ(key->currentFileRep(), s->directoryForPath("/usr"));
    EXPECT_EQ(viewerGlobals().currentWindow, nullptr);

    // A plain click on the window outside its views shows nothing: the
    // choice waits for the next menu, which the path line shows.
    ui::Menu::setScriptedChoice(0);
    app->sendEvent(ui::Event::mouse(ui::EventType::LeftMouseDown, ui::Point{20, window->contentRect().size.height + 5},
                                    0, 1, window));
    EXPECT_EQ(key->currentFileRep(), s->directoryForPath("/usr"));
    app->sendEvent(ui::Event::mouse(ui::EventType::LeftMouseDown, onLine, 0, 1, window));
    app->sendEvent(ui::Event::mouse(ui::EventType::LeftMouseUp, onLine, 0, 1, window));
    EXPECT_EQ(key->currentFileRep(), s->directoryForPath("/usr")) << "the first item is the shown folder";

    // A home-only site stops at the home folder.
    auto home = s->directoryForPath("/home/ann");
    s->homeDirectoryRep(home);
    s->homeOnly(1);
    auto docs = s->directoryForPath("/home/ann/docs");
    listed(docs);
    key->cleanLoadRep(docs);
    ASSERT_EQ(key->currentViewer()->directoryRep(), docs);
    viewerGlobals().currentWindow = window;
    EXPECT_EQ(titles(*window->pathMenu()), (std::vector<std::string>{"docs", "ann"}));
    viewerGlobals().currentWindow = nullptr;
}

TEST_F(ApplicationTest, TheToolbarConfigurationSavedLastIsRememberedForTheNextStart) {
    auto s = site("ftp.one");
    auto key = viewer(s, file(s, "/data", "y.txt"), true);
    ASSERT_TRUE(key);
    key->setupToolbar();
    auto bar = key->window()->toolbar();
    ASSERT_TRUE(bar);
    controller->defaultToolbarID("");
    bar->setVisible(!bar->isVisible());
    EXPECT_EQ(controller->defaultToolbarID(), bar->identifier());
    platform::UserDefaults::standard().remove(ui::Toolbar::defaultsKey(bar->identifier()));
}

}   // namespace
}   // namespace menutest
