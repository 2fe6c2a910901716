// Command events: codes on controls and menu items (also from an interface
// file), the order window, application, default handling, the window
// events, and modal runs answered from a script.
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CommandEvent.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include "UiTesting.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace platform::ui;
using platform::make;

// Gives each test a shared log for its command handlers. SetUp turns script problems into test
// failures, and TearDown removes the application handler, which the tests build on this fixture's
// log.
class CommandEventTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // A test that provokes script problems on purpose has to install its own handler over this
        // one.
        ModalScript::setFailureHandler([](const std::string& p) { ADD_FAILURE() << p; });
    }
    void TearDown() override {
        setApplicationCommandHandler(nullptr);
        UiTest::TearDown();
    }
    // Kinds and codes a handler saw, with the handler's name.
    std::vector<std::string> log;
    // Makes a handler that logs who saw the event and returns handles, which decides whether the
    // event goes on to the next handler. A command is logged by its code text, as in window:doit,
    // other kinds by their number. The handler captures this, so it must not be called after the
    // fixture is gone.
    CommandHandler recorder(const std::string& who, bool handles) {
        return [this, who, handles](CommandEvent& e) {
            log.push_back(
                who + ":" +
                (e.kind() == CommandEventKind::Command ? commandText(e.command()) : std::to_string(int(e.kind()))));
            return handles;
        };
    }
};

TEST_F(CommandEventTest, Codes) {
    // Four characters are packed with the first in the top byte: o is 6F, k is 6B, and each space
    // is 20. The spaces count, so leaving them out gives another code.
    EXPECT_EQ(commandCode("ok  "), 0x6F6B2020u);
    EXPECT_EQ(commandCodeOf("ok  "), commandCode("ok  "));
    // A short string is filled up with zero bytes, not spaces: ab gives 61 62 00 00.
    EXPECT_EQ(commandCodeOf("ab"), 0x61620000u);
    EXPECT_EQ(commandText(commandCode("not!")), "not!");
}

TEST_F(CommandEventTest, WindowApplicationDefault) {
    auto w = make<Window>(Rect(0, 0, 200, 100));
    w->setCommandHandler(recorder("window", false));
    setApplicationCommandHandler(recorder("app", false));
    auto button = make<Button>(Rect(10, 10, 80, 24));
    button->setCommand(commandCode("doit"));
    w->contentView()->addSubview(button);
    // The button has a command and no target. Its click goes to the window it sits in, and since
    // that handler returns false, on to the application's.
    button->performClick();
    EXPECT_EQ(log, (std::vector<std::string>{"window:doit", "app:doit"}));

    log.clear();
    w->setCommandHandler(recorder("window", true));
    EXPECT_TRUE(sendCommand(commandCode("doit"), w.get()));
    EXPECT_EQ(log, std::vector<std::string>{"window:doit"}) << "a handled command goes no further";

    log.clear();
    // With no window given, the command starts at the application handler. That one declines too,
    // so the result is false.
    EXPECT_FALSE(sendCommand(commandCode("none"), nullptr));
    EXPECT_EQ(log, std::vector<std::string>{"app:none"});
}

TEST_F(CommandEventTest, TheCloseBoxAndWindowEvents) {
    auto w = make<Window>(Rect(0, 0, 200, 100));
    w->makeKeyAndOrderFront();
    bool claim = true;
    std::vector<CommandEventKind> kinds;
    // Claims the close event while claim is true and declines every other kind, so default
    // handling goes on for those. claim is captured by reference, which lets the test change the
    // answer between two sends.
    w->setCommandHandler([&](CommandEvent& e) {
        kinds.push_back(e.kind());
        return e.kind() == CommandEventKind::WindowClose ? claim : false;
    });
    CommandEvent close(CommandEventKind::WindowClose);
    close.setWindow(w.get());
    sendCommandEvent(close);
    EXPECT_TRUE(w->isVisible()) << "a handler that takes the close box keeps the window";
    claim = false;
    // The same event is sent again; what differs is the handler's answer, so the default handling
    // now runs and closes the window.
    sendCommandEvent(close);
    EXPECT_FALSE(w->isVisible()) << "unhandled, the default closes it";

    kinds.clear();
    // The window was just closed and is not key, so this click also brings the focus and
    // activation events. The right click, wheel and key events that follow add one entry each.
    w->sendEvent(Event::mouse(EventType::LeftMouseDown, Point{5, 5}, 0, 1, w.get()));
    w->sendEvent(Event::mouse(EventType::RightMouseDown, Point{5, 5}, 0, 1, w.get()));
    w->sendEvent(Event::scroll(Point{5, 5}, 0, -2, 0, w.get()));
    w->sendEvent(Event::key(EventType::KeyDown, "a", 0, "", false, w.get()));
    w->sendEvent(Event::key(EventType::KeyUp, "a", 0, "", false, w.get()));
    // The click comes first, then the window becomes key.
    EXPECT_EQ(kinds, (std::vector<CommandEventKind>{CommandEventKind::MouseDown, CommandEventKind::WindowFocus,
                                                    CommandEventKind::WindowActivated,
                                                    CommandEventKind::ContextualClick, CommandEventKind::MouseWheel,
                                                    CommandEventKind::RawKeyDown, CommandEventKind::RawKeyUp}));

    auto other = make<Window>(Rect(0, 0, 100, 100));
    other->makeKeyAndOrderFront();
    // Drops what w logged when other took the key state, so the list below starts with w becoming
    // key again.
    kinds.clear();
    w->makeKeyAndOrderFront();
    other->makeKeyAndOrderFront();
    // The handler belongs to w alone: two entries come from w becoming key, and the last from
    // other taking over. Nothing is logged for other itself.
    EXPECT_EQ(kinds, (std::vector<CommandEventKind>{CommandEventKind::WindowFocus, CommandEventKind::WindowActivated,
                                                    CommandEventKind::WindowDeactivated}));
    other->close();
    w->close();
}

TEST_F(CommandEventTest, MenuItemsByCode) {
    auto bar = make<Menu>("bar");
    auto sub = make<Menu>("File");
    auto item = sub->addItem("Copy");
    item->setCommand(commandCode("cpy."));
    bar->addItem("File")->setSubmenu(sub);
    // The search starts at the bar and goes down into submenus: cpy. belongs to an item of File,
    // not to the bar.
    EXPECT_EQ(bar->itemWithCommand(commandCode("cpy.")), item);
    EXPECT_EQ(bar->itemWithCommand(commandCode("none")), nullptr);
    EXPECT_TRUE(bar->setCommandEnabled(commandCode("cpy."), false));
    // An update must not turn the item back on after it was disabled by its code.
    sub->update();
    EXPECT_FALSE(item->isEnabled()) << "an item with a command keeps the state it was given";
    // False tells the caller that no item has this code, so nothing was changed.
    EXPECT_FALSE(bar->setCommandEnabled(commandCode("none"), true));

    setApplicationCommandHandler(recorder("app", true));
    item->perform();
    EXPECT_EQ(log, std::vector<std::string>{"app:cpy."}) << "without a key window the application gets it";
}

TEST_F(CommandEventTest, CommandsFromAnInterfaceFile) {
    platform::Value d = platform::Value::dictionary(
        {{"objects",
          platform::Value::array({platform::Value::dictionary(
              {{"class", "Window"},
               {"name", "Ask"},
               {"frame", "{{10, 10}, {200, 100}}"},
               {"subviews",
                platform::Value::array(
                    {platform::Value::dictionary({{"class", "Button"},
                                                  {"frame", "{{10, 10}, {80, 24}}"},
                                                  {"command", "ok  "},
                                                  {"controlID", platform::Value::array({"Test", 2})}}),
                     platform::Value::dictionary({{"class", "TextField"},
                                                  {"frame", "{{10, 50}, {80, 24}}"},
                                                  {"editable", true},
                                                  {"controlID", platform::Value::array({"Test", 1})}})})}})})}});
    std::string error;
    auto file = InterfaceFile::loadDescription(d, nullptr, &error);
    ASSERT_TRUE(file) << error;
    auto w = file->object<Window>("Ask");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->interfaceName(), "Ask");
    // Controls are found by the pair of text and number from controlID, here Test and 2. The cast
    // gives null if the view is missing or is not a button, which the next check catches.
    auto* button = dynamic_cast<Button*>(w->contentView()->viewWithControlID("Test", 2));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->command(), commandCode("ok  "));

    // A modal run answered from the script: the field set, then the command.
    std::string typed;
    w->setCommandHandler([&](CommandEvent& e) {
        // Other events and codes are declined, so the run ends on the ok command and on nothing
        // else this handler sees.
        if (e.kind() != CommandEventKind::Command || e.command() != commandCode("ok  ")) return false;
        // Reads the field at the moment the command arrives, which shows that the script typed its
        // text first.
        typed = dynamic_cast<TextField*>(w->contentView()->viewWithControlID("Test", 1))->stringValue();
        Application::shared().stopModal(7);
        return true;
    });
    {
        ModalScript script("Test");
        // The 1 is the number in the field's controlID, looked up under the Test given to the
        // script. The steps play in the order written, so text must come before command, as the
        // command ends the run.
        script.expect("Ask").text(1, "hello").command(commandCode("ok  "));
        // The script has to be in place before this call, which returns once the handler has
        // called stopModal(7).
        EXPECT_EQ(Application::shared().runModalForWindow(*w), 7);
        EXPECT_EQ(script.seen(), std::vector<std::string>{"Ask"});
    }
    EXPECT_EQ(typed, "hello");

    // An unexpected run is a failure and is ended.
    std::vector<std::string> problems;
    // Replaces the fixture's handler, which would fail the test, and collects the problems
    // instead. The list is declared outside the script's scope because the script still reports as
    // it ends.
    ModalScript::setFailureHandler([&](const std::string& p) { problems.push_back(p); });
    {
        ModalScript script("Test");
        script.expect("Other").command(commandCode("ok  "));
        // The script expects Other but Ask is run, so no command is sent and the run ends with the
        // abort response instead of 7.
        EXPECT_EQ(Application::shared().runModalForWindow(*w), Application::ModalResponseAbort);
    }
    EXPECT_EQ(problems.size(), 2u) << "the wrong window, and the expected run that never came";
    w->close();
}

TEST_F(CommandEventTest, KeyFilterAndSelection) {
    auto w = make<Window>(Rect(0, 0, 200, 100));
    auto field = make<TextField>(Rect(10, 10, 150, 24));
    w->contentView()->addSubview(field);
    field->setStringValue("abcdef");
    // The filter sees each key before the field takes it. Both refusals make typeKey return false;
    // they differ in whether a beep is asked for.
    field->setKeyFilter([](const Event& e) {
        if (e.characters() == "x") return TextField::KeyFilterResult::RefuseWithBeep;
        if (e.characters() == "y") return TextField::KeyFilterResult::Refuse;
        return TextField::KeyFilterResult::Accept;
    });
    EXPECT_FALSE(field->typeKey(Event::key(EventType::KeyDown, "x")));
    EXPECT_FALSE(field->typeKey(Event::key(EventType::KeyDown, "y")));
    // The accepted key must not lengthen the text here: the cut to 6 below relies on abcdef still
    // having six characters.
    EXPECT_TRUE(field->typeKey(Event::key(EventType::KeyDown, "1")));
    // The range is a start and an end, not a start and a length: 2 and 4 cover cd.
    field->setSelectedRange(2, 4);
    int start = 0, end = 0;
    field->selectedRange(&start, &end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 4);
    // The end 99 lies past the six characters and is cut to 6, which leaves ef selected.
    field->setSelectedRange(4, 99);
    field->selectedRange(&start, &end);
    EXPECT_EQ(end, 6) << "cut to the text";
}

}   // namespace
