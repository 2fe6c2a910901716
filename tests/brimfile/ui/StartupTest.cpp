// Start-up, the application's commands and the window list.
#include "MainWindowTesting.h"

#include "brimfile/ui/CQuestionWnd.h"
#include "brimfile/ui/WindowOwner.h"

#include "platform/core/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowZoom.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace brimfile::test {

namespace {

using platform::ui::CommandEvent;
using platform::ui::CommandEventKind;

class StartupTest : public MainWindowTest {};

// A resource folder holding the program's files but the one left out.
std::string ResourcesWithout(const std::string& parent, const std::string& leftOut) {
    // For "main" the files go to parent/resources-main/brimfile, without main.interface. The path
    // returned is one level higher, because the program's own folder name is looked up below it.
    std::string folder = parent + "/resources-" + leftOut + "/brimfile";
    std::filesystem::create_directories(folder);
    // This must run before the test points TY_RESOURCES_DIR at the reduced folder. In the second
    // round the variable has been cleared again by the end of the first.
    std::string source = platform::Bundle::findResourceFolder("brimfile");
    for (const auto& entry : std::filesystem::directory_iterator(source))
        if (entry.path().filename() != leftOut + ".interface")
            std::filesystem::copy(entry.path(), folder + "/" + entry.path().filename().string(),
                                  std::filesystem::copy_options::recursive);
    return parent + "/resources-" + leftOut;
}

TEST_F(StartupTest, MainStopsWithoutItsInterfaceFiles) {
    for (const char* leftOut : {"main", "others"}) {
        SCOPED_TRACE(leftOut);
        std::string resources = ResourcesWithout(dir, leftOut);
        // The variable has to be set before setUpMain, so that the main bundle is set up with the
        // reduced folder.
        setenv("TY_RESOURCES_DIR", resources.c_str(), 1);
        platform::Bundle::setUpMain("brimfile");
        int windowsBefore = CMainWindow::sWindowCount;
        // An array, since argv needs writable characters and a string literal is const. The list
        // ends with a null pointer, as main's does.
        char name[] = "brimfile";
        char* argv[] = {name, nullptr};
        EXPECT_EQ(BrimfileMain(1, argv), -1);
        EXPECT_EQ(CMainWindow::sWindowCount, windowsBefore);   // no window, no loop
        EXPECT_FALSE(platform::ui::Application::shared().isRunning());
        // Environment and bundle belong to the whole process, so they are put back for the next
        // round and for later tests. The checks above are EXPECTs: a failed ASSERT would return
        // before this point.
        unsetenv("TY_RESOURCES_DIR");
        platform::Bundle::setUpMain("brimfile");
    }
}

TEST_F(StartupTest, WindowMenuLosesItemsFiveAndSixAndGainsTheWindows) {
    auto menu = platform::ui::Menu::menuWithNumber(103);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->numberOfItems(), 4);
    EXPECT_EQ(menu->itemAtIndex(0)->command(), commandCode("xmin"));

    CMainWindow* w = NewWindow();
    EXPECT_EQ(menu->numberOfItems(), 5);
    // The window items follow the four fixed ones, so the first is at index 4. Its title is made
    // from the session number, not from the window's own title.
    EXPECT_EQ(menu->itemAtIndex(4)->title(), "Window " + std::to_string(w->Session()));
    // The item of the window with the focus is marked.
    EXPECT_TRUE(w->GetWindowRef()->isKeyWindow());
    EXPECT_EQ(menu->itemAtIndex(4)->state(), 1);
    CMainWindow* second = NewWindow();
    ASSERT_EQ(menu->numberOfItems(), 6);
    EXPECT_TRUE(second->GetWindowRef()->isKeyWindow());
    // Looked up by command, so the test does not depend on the order of the window items.
    EXPECT_EQ(menu->itemWithCommand(second->MenuCommand())->state(), 1);
    EXPECT_EQ(menu->itemWithCommand(w->MenuCommand())->state(), 0);
    // Choosing the first window's item brings it forward through the
    // application's handler, and the marks follow.
    CommandEvent e(CommandEventKind::Command, w->MenuCommand());
    // The handler returns false for a command it has carried out, as it does for Zoom and Bring
    // All to Front below.
    EXPECT_FALSE(BrimfileCommandInterceptor(e));
    EXPECT_TRUE(w->GetWindowRef()->isKeyWindow());
    EXPECT_EQ(menu->itemWithCommand(w->MenuCommand())->state(), 1);
    EXPECT_EQ(menu->itemWithCommand(second->MenuCommand())->state(), 0);
    // Destroy takes the window's menu item away at once; no posted work has to run before the
    // count is back at four.
    WindowOwner::Shared().Destroy(second);
    WindowOwner::Shared().Destroy(w);
    EXPECT_EQ(menu->numberOfItems(), 4);
}

TEST_F(StartupTest, ZoomAndBringAllToFrontWorkOnTheWindows) {
    auto menu = platform::ui::Menu::menuWithNumber(103);
    ASSERT_TRUE(menu);
    CMainWindow* w = NewWindow();
    CMainWindow* second = NewWindow();
    platform::ui::Window* window = w->GetWindowRef();
    for (CommandID code : {commandCode("zoom"), commandCode("fron")}) {
        SCOPED_TRACE(code);
        auto item = menu->itemWithCommand(code);
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->isEnabled());
    }
    // Zoom goes to the screen's size and back, on the window it came from.
    const platform::ui::Size before = window->frame().size;
    // The same command is sent twice: the first makes the window zoomed, the second brings it
    // back.
    for (bool zoomed : {true, false}) {
        CommandEvent e(CommandEventKind::Command, commandCode("zoom"));
        // The second window was opened last and is key, so the event must name the first one as
        // its target.
        e.setWindow(window);
        EXPECT_FALSE(BrimfileCommandInterceptor(e));
        EXPECT_EQ(platform::ui::isWindowZoomed(*window), zoomed);
        EXPECT_FALSE(platform::ui::isWindowZoomed(*second->GetWindowRef()));
    }
    EXPECT_EQ(window->frame().size, before);
    // Bring All to Front keeps both windows shown and the key window key.
    ASSERT_TRUE(second->GetWindowRef()->isKeyWindow());
    // No window is set here, since the command concerns all of them. The second window must still
    // be key afterwards.
    CommandEvent front(CommandEventKind::Command, commandCode("fron"));
    EXPECT_FALSE(BrimfileCommandInterceptor(front));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(second->GetWindowRef()->isVisible());
    EXPECT_TRUE(second->GetWindowRef()->isKeyWindow());
}

TEST_F(StartupTest, TwentySixthWindowIsRefused) {
    // SendCommandEventToApp reaches the program only through the installed handler; without this
    // line "neww" would not get to the interceptor.
    platform::ui::setApplicationCommandHandler(BrimfileCommandInterceptor);
    const int base = CMainWindow::sWindowCount;
    while (CMainWindow::sWindowCount < kMaxMainWindows) NewWindow();
    std::size_t listed = WindowList().size();
    {
        // The script must exist before the command is sent, because the refusal is a modal
        // question. Nothing left in the script proves that it was asked.
        platform::ui::ModalScript script("Brim");
        script.expect("Question").command(commandCode("ok  "));
        CWindow::SendCommandEventToApp(commandCode("neww"));
        EXPECT_EQ(script.remaining(), 0);
    }
    EXPECT_EQ(WindowList().size(), listed);
    EXPECT_EQ(CMainWindow::sWindowCount, kMaxMainWindows);
    // After one closes a new window opens again.
    WindowOwner::Shared().Destroy(WindowList().front());
    // No script is active now, as this window must open without a question. One was destroyed and
    // one opened, so both the count and the list are back at their former sizes.
    CWindow::SendCommandEventToApp(commandCode("neww"));
    EXPECT_EQ(CMainWindow::sWindowCount, kMaxMainWindows);
    EXPECT_EQ(WindowList().size(), listed);
    (void)base;
}

// The number comes from a running counter, not from how many windows are open. If the first is n,
// the next two are n + 1 and n + 2; with one of them destroyed, the new window still gets n + 3,
// though only three are open.
TEST_F(StartupTest, SessionNumbersNeverGoDown) {
    CMainWindow* a = NewWindow();
    const int first = a->Session();
    CMainWindow* b = NewWindow();
    CMainWindow* c = NewWindow();
    EXPECT_EQ(b->Session(), first + 1);
    EXPECT_EQ(c->Session(), first + 2);
    WindowOwner::Shared().Destroy(b);
    CMainWindow* d = NewWindow();
    EXPECT_EQ(d->Session(), first + 3);
    EXPECT_EQ(WindowList().size(), 3u);
    EXPECT_EQ(d->GetWindowRef()->title(), "Brimfile (" + std::to_string(first + 3) + ")");
}

TEST_F(StartupTest, QuitWritesMainWndFromTheFrontWindowOnly) {
    CMainWindow* a = NewWindow();
    CMainWindow* b = NewWindow();
    CMainWindow* front = NewWindow();
    // The order is top, left, bottom, right: 80 and 90 are read back as WndTop and WndLeft, 800 as
    // WndRight.
    Rect bounds{80, 90, 480, 800};
    front->SetWindowBounds(bounds);
    front->SetLocalDir(FSSpec(home + "/Documents"));
    ASSERT_TRUE(front->RefreshFileBrowser());
    // Clears what was stored earlier, so the values read at the end can only have been written by
    // the quit.
    prefs->remove(CMainWindow::kGroup);
    CWindow::SendCommandEventTo(commandCode("quit"), front->GetWindowRef(), 0);
    RunPosted();   // the owner destroys the window after the event; its end writes "MainWnd"
    // Only the front window went; the other two are still listed.
    auto left = WindowList();
    ASSERT_EQ(left.size(), 2u);
    // The list runs from the newest window to the oldest, so b comes before a.
    EXPECT_EQ(left[0], b);
    EXPECT_EQ(left[1], a);
    platform::Dictionary g = Group(CMainWindow::kGroup);
    EXPECT_EQ(g["WndTop"].intValue(), 80);
    EXPECT_EQ(g["WndLeft"].intValue(), 90);
    EXPECT_EQ(g["WndRight"].intValue(), 800);
    EXPECT_EQ(g["CurrDirPath"].stringValue(), home + "/Documents");
}

// Counts the notices of a coming end instead of keeping a flag, so the test can tell one quit from
// two.
struct QuitWatcher : platform::Object, platform::ui::ApplicationDelegate {
    int willTerminate = 0;
    void applicationWillTerminate() override { ++willTerminate; }
};

TEST_F(StartupTest, TheLastOfTwoClosesQuitsEvenBeforeTheFirstHasGone) {
    CMainWindow* a = NewWindow();
    CMainWindow* b = NewWindow();
    // The two frames differ so that the stored one shows which window wrote last: a's top of 60
    // must be overwritten by b's 80.
    a->SetWindowBounds(Rect{60, 70, 460, 760});
    b->SetWindowBounds(Rect{80, 90, 480, 800});
    auto watcher = platform::make<QuitWatcher>();
    platform::ui::Application::shared().setDelegate(watcher);
    // Both closes come before the main loop ran: the first window is hidden
    // and no longer counted, so the second is the last one.
    platform::ui::sendCommand(commandCode("clos"), a->GetWindowRef());
    EXPECT_EQ(watcher->willTerminate, 0);
    EXPECT_EQ(WindowList(), std::vector<CMainWindow*>{b});
    platform::ui::sendCommand(commandCode("clos"), b->GetWindowRef());
    EXPECT_EQ(watcher->willTerminate, 1);
    EXPECT_TRUE(WindowList().empty());
    RunPosted();
    // They went in the order they closed: the last one's frame is stored.
    platform::Dictionary g = Group(CMainWindow::kGroup);
    EXPECT_EQ(g["WndTop"].intValue(), 80);
    EXPECT_EQ(g["WndLeft"].intValue(), 90);
    // The application object is shared and outlives this test, so it must not keep the watcher as
    // its delegate.
    platform::ui::Application::shared().setDelegate(nullptr);
}

TEST_F(StartupTest, HiddenSequence) {
    auto key = [](const char* c, unsigned modifiers) {
        CommandEvent e(CommandEventKind::RawKeyDown);
        e.setCharacters(c);
        e.setModifierFlags(modifiers);
        BrimfileCommandInterceptor(e);
    };
    const unsigned ctrl = platform::ui::ControlKeyMask;
    // The count may already be above zero from earlier alerts, so the checks compare against this
    // starting value.
    const int shown = DialogInfoCount();
    platform::ui::AlertScript alerts;
    // A wrong letter in between starts again; keys without Control leave the count.
    for (const char* c : {"b", "r", "i"}) key(c, ctrl);
    key("x", 0);
    EXPECT_EQ(HiddenSequencePosition(), 3);
    key("x", ctrl);
    EXPECT_EQ(HiddenSequencePosition(), 0);
    // The count is at 0 after the wrong letter, where only "b" would move it on. These three would
    // have completed the sequence from 3, so an alert here would mean that the restart failed.
    for (const char* c : {"m", "f", "l"}) key(c, ctrl);
    EXPECT_EQ(DialogInfoCount(), shown);
    // Six letters in a row show the alert once.
    alerts.expect("Brimfile 1.0", "A two-pane FTP client: a remote folder beside a local one.", 1);
    for (const char* c : {"b", "r", "i", "m", "f", "l"}) key(c, ctrl);
    EXPECT_EQ(DialogInfoCount(), shown + 1);
    // Completing the sequence resets the count, so it can be typed again from the start.
    EXPECT_EQ(HiddenSequencePosition(), 0);
}

TEST_F(StartupTest, WebCommandWithExactlyAlt) {
    CMainWindow* w = NewWindow();
    // The handler below replaces the program's own and only records, so an "abou" command is noted
    // without opening anything.
    std::vector<platform::ui::CommandCode> app;
    platform::ui::setApplicationCommandHandler([&](CommandEvent& e) {
        if (e.kind() == CommandEventKind::Command) app.push_back(e.command());
        return true;
    });
    struct Case {
        const char* what;
        unsigned modifiers;
        bool about;
    };
    // The modifiers are compared as a whole, not tested for the Alt bit: Alt with Shift contains
    // that bit and still leads to "abou", as no modifier and Command do.
    const Case cases[] = {
        {"Alt alone", platform::ui::AlternateKeyMask, false},
        {"no modifier", 0, true},
        {"Alt and Shift", platform::ui::AlternateKeyMask | platform::ui::ShiftKeyMask, true},
        {"Command", platform::ui::CommandKeyMask, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.clear();
        CWindow::SendCommandEventTo(commandCode("www "), w->GetWindowRef(), c.modifiers);
        // Searches the list rather than comparing it whole, so other commands that reach the
        // application do not matter.
        bool about = std::find(app.begin(), app.end(), commandCode("abou")) != app.end();
        EXPECT_EQ(about, c.about);
    }
}

}   // namespace

}   // namespace brimfile::test
