// The controller's alerts: sheet or panel, the shared check box, button
// codes, texts shown as given, a worker waiting for the main thread, and
// uncaught exceptions reported once.
#include "LaunchFixture.h"

#include "tessaray/model/TYGlobals.h"
#include "tessaray/model/TYUserQuestion.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"

#include <atomic>
#include <thread>

namespace launchtest {
namespace {

using platform::ui::Alert;
using platform::ui::AlertScript;

// Gives each test a controller and a window that starts without being ordered front, so a test
// chooses between sheet and panel by showing it or not. The tests queue the expected texts and the
// button to press in an AlertScript, ask through the controller, then compare the return codes and
// the recorded shapes.
class AlertSheets : public LaunchFixture {
protected:
    Ref<platform::ui::Window> window;
    void SetUp() override {
        LaunchFixture::SetUp();
        makeController();
        ASSERT_TRUE(controller);
        window = platform::make<platform::ui::Window>(platform::ui::Rect(100, 100, 300, 200));
    }
    // The window is null when SetUp stopped at its assertion, hence the check.
    void TearDown() override {
        if (window) window->orderOut();
        window.reset();
        LaunchFixture::TearDown();
    }
    // A null `repeat` asks for an alert without the check box. The format and its one argument
    // give "Replace a.txt?", the text the scripts expect.
    int ask(const Ref<platform::ui::Window>& w, int* repeat, const std::string& defaultButton = "Replace",
            const std::string& alternate = "Skip", const std::string& other = "") {
        return controller->runAlertSheetInWindow(w, "Question", defaultButton, alternate, other, repeat, "Replace %@?",
                                                 {std::string("a.txt")});
    }
};

// Covers four cases in turn: visible window with a pointer, visible without one, hidden with one,
// and no window with one. Only the first may show the check box.
TEST_F(AlertSheets, CheckBoxOnlyWithAPointerOnAVisibleWindow) {
    window->orderFront();
    AlertScript script;
    script.expect("Question", "Replace a.txt?", Alert::AlternateReturn).checkBox(true);
    script.expect("Question", "Replace a.txt?", Alert::DefaultReturn);
    // The last two answers tick a box that should not be shown, so a value written back by mistake
    // would be noticed.
    script.expect("Question", "Replace a.txt?", Alert::DefaultReturn).checkBox(true);
    script.expect("Question", "Replace a.txt?", Alert::DefaultReturn).checkBox(true);

    int repeat = 0;
    EXPECT_EQ(ask(window, &repeat), Alert::AlternateReturn);
    EXPECT_EQ(repeat, 1) << "the check box's state comes back";
    EXPECT_EQ(ask(window, nullptr), Alert::DefaultReturn);
    // A hidden window and no window: a panel, the caller's value untouched.
    window->orderOut();
    // 7 is neither state of a check box, so any write to it would show.
    repeat = 7;
    EXPECT_EQ(ask(window, &repeat), Alert::DefaultReturn);
    EXPECT_EQ(repeat, 7);
    EXPECT_EQ(ask(nullptr, &repeat), Alert::DefaultReturn);
    EXPECT_EQ(repeat, 7);

    const auto shapes = script.shapes();
    ASSERT_EQ(shapes.size(), 4u);
    EXPECT_TRUE(shapes[0].sheet && shapes[0].checkBox);
    EXPECT_TRUE(shapes[1].sheet && !shapes[1].checkBox) << "the next alert without a pointer has no check box";
    EXPECT_TRUE(!shapes[2].sheet && !shapes[2].checkBox);
    EXPECT_TRUE(!shapes[3].sheet && !shapes[3].checkBox);
    // The check box is shared between alerts, so it must not stay attached to a view after the
    // last one.
    EXPECT_FALSE(controller->repeatButton()->superview());
}

TEST_F(AlertSheets, ButtonsAndTheirCodes) {
    window->orderFront();
    // `pressed` is both the scripted answer and the code expected back; `shown` lists the titles
    // the alert should have.
    struct Case {
        std::string defaultButton, alternate, other;
        int pressed;
        std::vector<std::string> shown;
    };
    // The last case shows two buttons, OK and Stop, yet pressing Stop must give OtherReturn: the
    // code follows the argument's place, not the button's position among those shown.
    const std::vector<Case> cases{
        {"Replace", "Skip", "Stop", Alert::DefaultReturn, {"Replace", "Skip", "Stop"}},
        {"Replace", "Skip", "Stop", Alert::AlternateReturn, {"Replace", "Skip", "Stop"}},
        {"Replace", "Skip", "Stop", Alert::OtherReturn, {"Replace", "Skip", "Stop"}},
        {"", "", "", Alert::DefaultReturn, {"OK"}},
        {"", "", "Stop", Alert::OtherReturn, {"OK", "Stop"}},
    };
    AlertScript script;
    // All answers are queued in case order before the first question, so shapes[i] below belongs
    // to cases[i].
    for (const auto& c : cases) script.expect("Question", "Replace a.txt?", c.pressed);
    for (const auto& c : cases) EXPECT_EQ(ask(window, nullptr, c.defaultButton, c.alternate, c.other), c.pressed);
    const auto shapes = script.shapes();
    ASSERT_EQ(shapes.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(shapes[i].buttons, cases[i].shown) << i;
}

// Arguments must be put in once and not scanned again. The first one contains "%@" itself; a
// second pass would put the other argument there instead of after "Failed:".
TEST_F(AlertSheets, PercentSignsOfNamesAreShownAsTheyAre) {
    AlertScript script;
    script.expect("Alert", "100% %d %@ done.txt Failed:\nno %s here", 1);
    controller->runAlertSheetInWindow(nullptr, "Alert", "", "", "", nullptr, "%@ Failed:\n%@",
                                      {std::string("100% %d %@ done.txt"), std::string("no %s here")});
    // The keyed form with a row that is gone shows a panel.
    script.expect("Alert", "50% of 100%", 1);
    controller->runAlertSheetForKey("no-such-row", "Alert", "", "", "", nullptr, "%@", {std::string("50% of 100%")});
    // Nothing left in the script means that both alerts were really shown.
    EXPECT_EQ(script.remaining(), 0);
}

// The worker blocks in askUserAndWait while the main thread's loop shows the alert. The main
// thread therefore has to run its loop before joining; joining first would leave both waiting for
// each other.
TEST_F(AlertSheets, AQuestionAskedFromAWorkerWaitsForItsAnswer) {
    tyGlobals().appDelegate = controller;
    AlertScript script;
    script.expect("Alert", "Empty reply from %@ host", Alert::OtherReturn);
    std::atomic<bool> done{false};
    std::atomic<int> answer{99};
    std::thread worker([&] {
        // The text is shown as it is, never used as a format.
        TYUserQuestion question{"", "Alert", "", "", "Stop", "Empty reply from %@ host"};
        // Stored before `done`, so the final answer is there once the main thread sees the flag.
        answer = askUserAndWait(question, 5);
        done = true;
        platform::RunLoop::main().post([] {});   // wakes the loop to see it
    });
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return done.load(); })) << "the worker's alert was answered";
    worker.join();
    EXPECT_EQ(answer.load(), Alert::OtherReturn);
    EXPECT_EQ(script.remaining(), 0);

    // Nobody to answer: the caller's value comes back and no alert is shown.
    tyGlobals().appDelegate.reset();
    // With no delegate the fallback 5 is the expected result.
    TYUserQuestion question{"", "Alert", "", "", "", "unseen"};
    EXPECT_EQ(askUserAndWait(question, 5), 5);
}

// Three reports, one of them from another thread, arrive before the test's clock moves. They must
// merge into a single alert carrying the latest text, "third".
TEST_F(AlertSheets, UncaughtExceptionsWithinATenthOfASecondGiveOneReport) {
    controller->toplevelHandler("first");
    std::thread worker([&] { controller->toplevelHandler("second"); });
    worker.join();
    platform::RunLoop::main().runUntil([] { return false; }, 0.05);   // posted calls from the worker
    controller->toplevelHandler("third");
    // Scripted only now, as no alert is expected until the clock has advanced.
    AlertScript script;
    script.expect("Internal Error", "third\nPlease restart Tessaray as soon as possible", 1);
    // Moves the test's clock by the tenth of a second the report waits for; the loop run after it
    // lets the alert appear.
    clock->advance(0.1);
    platform::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(script.seen().size(), 1u);
    EXPECT_EQ(_topLevelError, "third");
}

}   // namespace
}   // namespace launchtest
