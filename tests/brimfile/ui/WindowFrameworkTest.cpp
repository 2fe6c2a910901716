// The window framework: modal runs and their result buttons, commands
// passing window, application and default handling, the window menu state,
// missing controls, the bounds check, minimum sizes and picture buttons.
#include "WindowTesting.h"

#include "brimfile/ui/CSizedWindowPB.h"
#include "brimfile/ui/CWindow.h"
#include "brimfile/ui/ControlFunctions.h"

#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <vector>

namespace brimfile::test {

namespace {

using platform::ui::CommandEvent;
using platform::ui::CommandEventKind;

// Logs the commands that reach the window, then leaves the handling to CWindow. Its HandleEvent
// can also put a value of its own into the result before the base class sees the OK command.
class TestDialog : public CWindow {
public:
    // This overload hides CWindow::Create, so a test that wants another table or window name has
    // to write dialog.CWindow::Create. The count 6 must match the table, which ties each control
    // id to the member that receives the control.
    bool Create() {
        SCtrls table[] = {{1, &fEdit}, {2, &fOK}, {3, &fCancel}, {4, &fLabel}, {5, &fOther}, {6, &fProgress}};
        return CWindow::Create("Dialog", table, 6, kTestWindows.c_str()) != nullptr;
    }
    OSStatus HandleEvent(CommandEvent& e) override {
        // Events of other kinds go straight on to the base class and leave no trace in seen.
        if (e.kind() == CommandEventKind::Command) {
            seen.push_back(e.command());
            // Zero means that nothing is stored and the base class alone settles the result. A
            // stored value is set before CWindow::HandleEvent runs, and the modal cases with 4, 8
            // and 16 expect it to survive that call.
            if (e.command() == kCmdOK && storeOnOK) fButton = storeOnOK;
        }
        return CWindow::HandleEvent(e);
    }
    ControlRef fEdit = nullptr, fOK = nullptr, fCancel = nullptr, fLabel = nullptr, fOther = nullptr,
               fProgress = nullptr;
    std::int32_t storeOnOK = 0;
    // In the order of arrival, and never cleared, so an expectation on it covers the dialog's
    // whole life.
    std::vector<CommandID> seen;
};

class WindowFrameworkTest : public WindowTest {
protected:
    // Commands the application handler saw; it handles none.
    std::vector<CommandID> appSeen;
    // The handler holds a pointer to this fixture. WindowTest::TearDown takes it out again, so it
    // does not stay behind for the next test.
    void watchApplication() {
        platform::ui::setApplicationCommandHandler([this](CommandEvent& e) {
            if (e.kind() == CommandEventKind::Command) appSeen.push_back(e.command());
            // False means not handled, which lets a command go on to the default handling after it
            // was logged.
            return false;
        });
    }
};

// Each row runs a fresh dialog once and compares the result: 2 for the close box and Cancel, 1 for
// a plain OK, or the subclass's own number.
TEST_F(WindowFrameworkTest, ModalRunsAndTheirButtons) {
    struct Case {
        const char* what;
        // When set, the script uses the close box and the command of the row is not read.
        bool closeBox;
        CommandID command;
        std::int32_t storeOnOK;
        int button;
        bool appSeesOK;
    };
    const Case cases[] = {
        {"close box", true, 0, 0, 2, false},
        {"Cancel", false, kCmdCancel, 0, 2, false},
        {"OK", false, kCmdOK, 0, 1, true},
        {"a subclass storing 4", false, kCmdOK, 4, 4, true},
        {"a subclass storing 8", false, kCmdOK, 8, 8, true},
        {"a subclass storing 16", false, kCmdOK, 16, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log belongs to the fixture and outlives a row. Without this, an OK logged by one row
        // would satisfy the check of the next.
        appSeen.clear();
        watchApplication();
        TestDialog dialog;
        ASSERT_TRUE(dialog.Create());
        EXPECT_EQ(dialog.Button(), 2) << "2 before any run";
        dialog.storeOnOK = c.storeOnOK;
        {
            // The script is filled before RunModal, because the test gets control back only when
            // the run has ended.
            platform::ui::ModalScript script("Brim");
            if (c.closeBox)
                script.expect("Dialog").closeBox();
            else
                script.expect("Dialog").command(c.command);
            dialog.RunModal();
        }
        EXPECT_EQ(dialog.Button(), c.button);
        EXPECT_FALSE(dialog.Visible()) << "a run ends with Close, which hides the window";
        // Only the OK command is looked for. The rows ended by Cancel or the close box expect that
        // it never got as far as the application.
        bool appSawOK = std::find(appSeen.begin(), appSeen.end(), kCmdOK) != appSeen.end();
        EXPECT_EQ(appSawOK, c.appSeesOK) << "'ok  ' is passed on to the application";
    }
}

// Shows that a text typed during a run can still be read after it, and that clicks on the buttons
// send the same commands as a script does.
TEST_F(WindowFrameworkTest, ScriptedFieldsAndTheRealButtons) {
    TestDialog dialog;
    ASSERT_TRUE(dialog.Create());
    {
        platform::ui::ModalScript script("Brim");
        // The 1 is the control id that TestDialog::Create ties to fEdit.
        script.expect("Dialog").text(1, "typed").command(kCmdOK);
        dialog.RunModal();
    }
    YString text;
    ASSERT_EQ(GetEditTextText(dialog.fEdit, text), noErr);
    EXPECT_STREQ(text.c_str(), "typed");
    // The buttons carry their commands from the interface file.
    dynamic_cast<platform::ui::Button*>(dialog.fOther)->performClick();
    // The run is over by now, so this click reaches the handler outside any modal run. It still
    // sets the result: the OK of the script had left 1, and Cancel turns it into the 2 checked
    // below.
    dynamic_cast<platform::ui::Button*>(dialog.fCancel)->performClick();
    // The first entry comes from the script, the other two from the clicks, each logged once.
    EXPECT_EQ(dialog.seen, (std::vector<CommandID>{kCmdOK, commandCode("othr"), kCmdCancel}));
    EXPECT_EQ(dialog.Button(), 2);
}

// Counts how often the application announces its end, so that the quit test can tell one call from
// none or two.
struct QuitWatcher : platform::Object, platform::ui::ApplicationDelegate {
    int willTerminate = 0;
    void applicationWillTerminate() override { ++willTerminate; }
};

TEST_F(WindowFrameworkTest, ACommandPassesWindowApplicationDefault) {
    TestDialog dialog;
    ASSERT_TRUE(dialog.Create());
    watchApplication();
    // The false result alone would not show how far the command came. The two logs checked next
    // do: the window and the application each saw it exactly once.
    EXPECT_FALSE(platform::ui::sendCommand(commandCode("othr"), dialog.GetWindowRef()))
        << "nobody handles an unknown command";
    EXPECT_EQ(dialog.seen, std::vector<CommandID>{commandCode("othr")});
    EXPECT_EQ(appSeen, std::vector<CommandID>{commandCode("othr")});

    // 'quit' reaches the default handling, which ends the application.
    auto watcher = platform::make<QuitWatcher>();
    // The application object is shared by the tests, so the delegate is set for this part only and
    // taken out at the end.
    platform::ui::Application::shared().setDelegate(watcher);
    EXPECT_TRUE(platform::ui::sendCommand(platform::ui::kQuitCommand, dialog.GetWindowRef()));
    EXPECT_EQ(watcher->willTerminate, 1);
    // The unknown command from above is still in the log, hence the look at the last entry.
    EXPECT_EQ(appSeen.back(), platform::ui::kQuitCommand);
    platform::ui::Application::shared().setDelegate(nullptr);
}

TEST_F(WindowFrameworkTest, TheWindowMenuFollowsTheFocus) {
    // The items sit one level down in a submenu, so a change by command code has to find them
    // below the bar.
    auto bar = platform::make<platform::ui::Menu>("Main");
    auto sub = platform::make<platform::ui::Menu>("File");
    auto copy = sub->addItem("Copy");
    copy->setCommand(commandCode("cpy."));
    auto extra = sub->addItem("Extra");
    extra->setCommand(commandCode("xtra"));
    bar->addItem("File")->setSubmenu(sub);
    platform::ui::Application::shared().setMainMenu(bar);

    // Both windows come from the same interface entry. They differ only in what is enabled on
    // them, so a change in the menu comes from the change of focus.
    TestDialog dialog, other;
    ASSERT_TRUE(dialog.Create());
    ASSERT_TRUE(other.Create());
    dialog.Show(true);
    dialog.EnableWindowMenuItem(true, commandCode("cpy."));
    dialog.EnableWindowMenuItem(true, commandCode("xtra"));
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_TRUE(extra->isEnabled()) << "the menu bar follows even a code outside the 24";
    EXPECT_TRUE(dialog.MenuState(14)) << "'cpy.' is the 15th of the 24";

    other.Show(true);   // its focus disables what it does not enable
    EXPECT_FALSE(copy->isEnabled());
    // Switched off by hand to give a known start: were the code remembered by the window, the next
    // focus would switch it on again.
    bar->setCommandEnabled(commandCode("xtra"), false);
    dialog.Show(true);
    EXPECT_TRUE(copy->isEnabled()) << "restored on the next focus";
    EXPECT_FALSE(extra->isEnabled()) << "not remembered, so not restored";

    // Disabling the whole menu must not lose the single states, since EnableWindowMenu brings the
    // Copy item back without a new call for it.
    dialog.DisableWindowMenu(true);
    EXPECT_FALSE(copy->isEnabled());
    dialog.EnableWindowMenu();
    EXPECT_TRUE(copy->isEnabled());
    // The bar is set on the shared application, so it is removed before the next test.
    platform::ui::Application::shared().setMainMenu(nullptr);
}

// Tells two failures apart, both answered with null: a control id that the window lacks, which
// leaves a loaded window, and an unknown window name, which leaves none.
TEST_F(WindowFrameworkTest, AMissingControl) {
    // The missing one starts as a non-null value that is never followed, so the null found later
    // proves that Create wrote it. The found one starts at null for the opposite reason.
    ControlRef found = nullptr, missing = reinterpret_cast<ControlRef>(1);
    {
        // The block ends the dialog inside the test, so that destroying a window with an
        // incomplete table is exercised too.
        TestDialog dialog;
        CWindow::SCtrls table[] = {{1, &found}, {99, &missing}};
        EXPECT_EQ(dialog.CWindow::Create("Dialog", table, 2, kTestWindows.c_str()), nullptr);
        ASSERT_NE(dialog.GetWindowRef(), nullptr) << "the window is loaded all the same";
        EXPECT_TRUE(dialog.GetWindowRef()->commandHandler()) << "and the handler installed";
        EXPECT_NE(found, nullptr);
        EXPECT_EQ(missing, nullptr);
    }   // destroyed cleanly
    TestDialog none;
    EXPECT_EQ(none.CWindow::Create("NoSuchWindow", nullptr, 0, kTestWindows.c_str()), nullptr);
    EXPECT_EQ(none.GetWindowRef(), nullptr);
}

// The rectangles read top, left, bottom, right. Height and width are judged apart, and the one at
// fault is reset to 0 to 400 or 0 to 600 while the other stays. With {20, 30, 500, 3001} the right
// edge fails, so left and right become 0 and 600, but 20 and 500 are kept.
TEST_F(WindowFrameworkTest, CheckWindowBoundsTable) {
    struct Case {
        Rect in, out;
    };
    const Case cases[] = {
        {{10, 10, 60, 710}, {0, 10, 400, 710}},     // too low: the height is reset
        {{20, 30, 500, 800}, {20, 30, 500, 800}},   // on screen: unchanged
        {{20, -5, 500, 800}, {20, 0, 500, 600}},    // left of the screen
        {{20, 30, 500, 3001}, {20, 0, 500, 600}},   // too far right
        {{-1, 30, 500, 800}, {0, 30, 400, 800}},    // above the screen
        {{20, 30, 3001, 800}, {0, 30, 400, 800}},   // too far down
        {{20, 30, 500, 129}, {20, 0, 500, 600}},    // too narrow
    };
    for (const Case& c : cases) {
        // CheckWindowBounds changes its argument in place, so it works on a copy and the row stays
        // intact for the message.
        Rect r = c.in;
        CheckWindowBounds(r);
        EXPECT_EQ(r, c.out) << c.in.top << " " << c.in.left << " " << c.in.bottom << " " << c.in.right;
    }
}

TEST_F(WindowFrameworkTest, SetEditTextTextRefusesTheEmptyText) {
    TestDialog dialog;
    ASSERT_TRUE(dialog.Create());
    // A refused text must leave the old one standing, here the "initial" that the field was loaded
    // with.
    EXPECT_EQ(SetEditTextText(dialog.fEdit, "", true), paramErr);
    YString text;
    GetEditTextText(dialog.fEdit, text);
    EXPECT_STREQ(text.c_str(), "initial");
    // The two escaped bytes are one accented letter in UTF-8. It must come back unchanged both
    // through GetEditTextText and from the field itself.
    EXPECT_EQ(SetEditTextText(dialog.fEdit, "caf\xC3\xA9", true), noErr);
    GetEditTextText(dialog.fEdit, text);
    EXPECT_STREQ(text.c_str(), "caf\xC3\xA9");
    EXPECT_EQ(dynamic_cast<platform::ui::TextField*>(dialog.fEdit)->stringValue(), "caf\xC3\xA9");
    EXPECT_EQ(SetEditTextText(nullptr, "x", true), paramErr);
    EXPECT_EQ(SetStaticTextText(dialog.fLabel, "", true), noErr) << "a static text may be emptied";

    // Key filter, selection, progress state and default button.
    EXPECT_EQ(SetEditTextKeyFilter(dialog.fEdit, nullptr), paramErr);
    auto* field = dynamic_cast<platform::ui::TextField*>(dialog.fEdit);
    // The filter refuses a single character, so the two keys typed below show both outcomes in the
    // result of typeKey.
    SetEditTextKeyFilter(dialog.fEdit, [](const platform::ui::Event& e) {
        return e.characters() == "x" ? platform::ui::TextField::KeyFilterResult::Refuse
                                     : platform::ui::TextField::KeyFilterResult::Accept;
    });
    EXPECT_FALSE(field->typeKey(platform::ui::Event::key(platform::ui::EventType::KeyDown, "x")));
    EXPECT_TRUE(field->typeKey(platform::ui::Event::key(platform::ui::EventType::KeyDown, "1")));
    // These values, and the two flags further down, start as something other than the expected
    // result, so a getter that writes nothing cannot pass.
    int start = -1, end = -1;
    SetEditTextSelection(dialog.fEdit, 1, 3);
    GetEditTextSelection(dialog.fEdit, &start, &end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 3);
    bool determinate = true;
    SetProgressIndicatorState(dialog.fProgress, false);
    GetProgressIndicatorState(dialog.fProgress, &determinate);
    EXPECT_FALSE(determinate);
    bool isDefault = false;
    SetPushButtonDefaultState(dialog.fOK, true);
    GetPushButtonDefaultState(dialog.fOK, &isDefault);
    EXPECT_TRUE(isDefault);
}

// A sized window that only notes the calls made to it: layouts are counted and pressed picture
// buttons listed in order.
class TestSized : public CSizedWindowPB {
public:
    TestSized() : CSizedWindowPB(true) {}
    bool Create() {
        SCtrls table[] = {{10, &fButton10}, {11, &fToggle}};
        return CSizedWindowPB::Create("Sized", table, 2, kTestWindows.c_str()) != nullptr;
    }
    // Replaces the layout and does not call the base class, so the controls stay where the
    // interface file put them.
    void RecalcWindowControls() override { ++recalcs; }
    void PBPressed(ControlRef c) override { pressed.push_back(c); }
    ControlRef fButton10 = nullptr, fToggle = nullptr;
    int recalcs = 0;
    std::vector<ControlRef> pressed;
};

// The loaded size of 300 by 200 serves as the minimum, first in the event handler called directly
// and then on the real window.
TEST_F(WindowFrameworkTest, ASizedWindowKeepsItsMinimum) {
    TestSized w;
    ASSERT_TRUE(w.Create());
    w.Show(true);
    Rect local = w.GetLocalWndRect();
    EXPECT_EQ(local.right, 300);
    EXPECT_EQ(local.bottom, 200);

    // A user resize below the minimum snaps back.
    CommandEvent changing(CommandEventKind::WindowBoundsChanging);
    // This attribute alone marks the change as the user's. The second event has the same bounds
    // without it and passes unchanged.
    changing.setAttributes(platform::ui::BoundsChangeUserResize);
    // Here y grows upwards, so the top edge lies at 100 + 80 = 180. Growing the height to 200 with
    // that edge fixed moves the origin to y = -20.
    changing.setBounds(platform::ui::Rect(100, 100, 150, 80));
    w.ControlMaxMinSize(changing);
    EXPECT_EQ(changing.bounds().size.width, 300);
    EXPECT_EQ(changing.bounds().size.height, 200);
    EXPECT_EQ(changing.bounds().maxY(), 180) << "the top edge stays";
    CommandEvent programmatic(CommandEventKind::WindowBoundsChanging);
    programmatic.setBounds(platform::ui::Rect(100, 100, 150, 80));
    w.ControlMaxMinSize(programmatic);
    EXPECT_EQ(programmatic.bounds().size.width, 150) << "only the user's changes are limited";

    // The window never gets smaller; a size change lays the controls out.
    platform::ui::Window* window = w.GetWindowRef();
    window->setFrame(platform::ui::Rect(100, 100, 150, 80));
    // Lets the window's pending events run before its size is read.
    platform::ui::Application::shared().processEvents();
    EXPECT_GE(window->contentRect().size.width, 300);
    EXPECT_GE(window->contentRect().size.height, 200);
    // Showing the window and the resize above may already have counted layouts, so only the
    // increase from here on is checked.
    int before = w.recalcs;
    window->setFrame(platform::ui::Rect(100, 100, 420, 260));
    platform::ui::Application::shared().processEvents();
    EXPECT_GT(w.recalcs, before);
}

// Follows presses through sendEvent on an inactive window, a toggle, an ordinary button and a
// disabled one.
TEST_F(WindowFrameworkTest, PictureButtons) {
    // The pictures are registered under their names before AddPBHandler is given the same numbers.
    for (int id : {129, 130, 131, 132}) {
        auto image = platform::make<platform::ui::Image>(platform::ui::Size{32, 32});
        platform::ui::Image::setName("PICT_" + std::to_string(id), image);
    }
    // The second window is there only to take the key state from the first.
    TestSized w, other;
    ASSERT_TRUE(w.Create());
    ASSERT_TRUE(other.Create());
    ASSERT_TRUE(w.AddPBHandler(w.fButton10, 129, 130, false));
    ASSERT_TRUE(w.AddPBHandler(w.fToggle, 131, 132, true));
    EXPECT_EQ(w.GetHandlerInfoForCtrl(w.fToggle)->fNext.get(), w.GetHandlerInfoForCtrl(w.fButton10))
        << "new records go to the front";
    EXPECT_FALSE(w.ChangePBHandler(nullptr, 1, 2)) << "not registered";
    platform::ui::Window* window = w.GetWindowRef();
    // Mouse events carry window coordinates, so the middle of a control is converted from the
    // control's own system first.
    auto centre = [&](ControlRef c) {
        platform::ui::Rect b = c->bounds();
        return c->convertPointToView(platform::ui::Point{b.midX(), b.midY()}, nullptr);
    };
    // Sends to this window directly, whichever window is key at that time.
    auto mouse = [&](platform::ui::EventType type, platform::ui::Point p) {
        window->sendEvent(platform::ui::Event::mouse(type, p, 0, 1, window));
    };
    w.Show(true);
    other.Show(true);
    ASSERT_FALSE(window->isKeyWindow());
    mouse(platform::ui::EventType::LeftMouseDown, centre(w.fToggle));
    mouse(platform::ui::EventType::LeftMouseUp, centre(w.fToggle));
    EXPECT_TRUE(w.pressed.empty()) << "a click into an inactive window only activates it";
    EXPECT_TRUE(window->isKeyWindow());

    mouse(platform::ui::EventType::LeftMouseDown, centre(w.fToggle));
    EXPECT_EQ(w.pressed, std::vector<ControlRef>{w.fToggle}) << "a toggle fires at once, on the mouse down";
    mouse(platform::ui::EventType::LeftMouseUp, centre(w.fToggle));
    // The size is still 1, so the release did not fire the toggle a second time.
    EXPECT_EQ(w.pressed.size(), 1u);

    w.pressed.clear();
    mouse(platform::ui::EventType::LeftMouseDown, centre(w.fButton10));
    // The drag leaves the button before the release, so the press begun on it has to be dropped.
    mouse(platform::ui::EventType::LeftMouseDragged, platform::ui::Point{250, 20});
    mouse(platform::ui::EventType::LeftMouseUp, platform::ui::Point{250, 20});
    EXPECT_TRUE(w.pressed.empty()) << "a release outside does not fire";
    mouse(platform::ui::EventType::LeftMouseDown, centre(w.fButton10));
    mouse(platform::ui::EventType::LeftMouseUp, centre(w.fButton10));
    EXPECT_EQ(w.pressed, std::vector<ControlRef>{w.fButton10});

    w.DisableControl(w.fButton10);
    // The list still holds the successful press from before, which would hide the result for the
    // disabled button.
    w.pressed.clear();
    mouse(platform::ui::EventType::LeftMouseDown, centre(w.fButton10));
    mouse(platform::ui::EventType::LeftMouseUp, centre(w.fButton10));
    EXPECT_TRUE(w.pressed.empty()) << "a disabled button does nothing";
}

}   // namespace

}   // namespace brimfile::test
