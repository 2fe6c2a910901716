/*
 * Runs alerts with no user at the screen and answers them from an AlertScript, which holds the
 * expected title, text and answer. Each script has to exist before its alert runs, and what it did
 * not get to show counts as a problem when it goes out of scope. The cases cover a plain answer,
 * an alert raised on a worker thread while the main loop is pumped, and mismatches that reach the
 * failure handler.
 */
#include "UiTesting.h"

#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"

#include <atomic>
#include <thread>

using namespace platform;
using namespace platform::ui;

namespace {

class AlertTest : public uitest::UiTest {};

// Collects script failures instead of failing the test.
struct CollectFailures {
    CollectFailures() {
        // The handler keeps a pointer to this object, so declare it before the scripts that may
        // report to it; it is then destroyed after them.
        AlertScript::setFailureHandler([this](const std::string& p) { problems.push_back(p); });
    }
    ~CollectFailures() { uitest::useOffscreen(); }
    std::vector<std::string> problems;
};

}   // namespace

TEST_F(AlertTest, AScriptAnswersWithItsButtonAndCheckBox) {
    AlertScript script;
    script.expect("Delete", "Delete 3 items?", Alert::AlternateReturn).checkBox(true);
    script.expectTitle("Internal Error", Alert::DefaultReturn);

    Alert a("Delete", "Delete 3 items?", "Delete", "Cancel");
    a.setShowsSuppressionButton(true);
    EXPECT_EQ(a.run(nullptr), Alert::AlternateReturn);
    EXPECT_TRUE(a.suppressionState());
    EXPECT_EQ(Alert::runPanel("Internal Error", "anything"), Alert::DefaultReturn);
    EXPECT_EQ(script.remaining(), 0);
    EXPECT_TRUE(script.problems().empty());
}

TEST_F(AlertTest, AWorkerWaitsForTheAnswerGivenOnTheMainThread) {
    AlertScript script;
    script.expect("Replace", "Replace a.txt?", Alert::OtherReturn);
    std::atomic<bool> done{false};
    std::atomic<int> answer{99};
    std::thread::id ranOn;
    std::thread worker([&] {
        Alert a("Replace", "Replace a.txt?", "Replace", "Skip", "Stop");
        answer = a.run(nullptr);
        // Set after answer, so the answer is already stored once the main loop sees done.
        done = true;
        RunLoop::main().post([] {});   // wakes the loop to see it
    });
    // The worker is blocked until the main loop runs the alert.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(answer.load(), Alert::OtherReturn);
    ASSERT_EQ(script.seen().size(), 1u);
    EXPECT_EQ(script.seen()[0].first, "Replace");
}

TEST_F(AlertTest, UnexpectedDifferentAndMissingAlertsAreFailures) {
    CollectFailures failures;
    {
        AlertScript script;
        script.expect("Quit", "There are edited documents", 1);
        script.expect("Never", "shown", 1);
        // The title matches but the text differs: one problem is recorded, and the run still
        // returns the scripted 1.
        EXPECT_EQ(Alert::runPanel("Quit", "Something else"), 1);
        ASSERT_EQ(failures.problems.size(), 1u);
        EXPECT_NE(failures.problems[0].find("Something else"), std::string::npos);
    }
    // The script's end reports the entry that was never shown, which makes 1 + 1 = 2.
    ASSERT_EQ(failures.problems.size(), 2u);
    EXPECT_NE(failures.problems[1].find("Never"), std::string::npos);
    {
        AlertScript script;
        Alert::runPanel("Surprise", "nobody expected this");
        ASSERT_EQ(failures.problems.size(), 3u);
        EXPECT_NE(failures.problems[2].find("unexpected"), std::string::npos);
    }
    // Headless and without a script: an alert can never be answered.
    EXPECT_EQ(Alert::runPanel("Alone", "no script"), Alert::OtherReturn);
    EXPECT_EQ(failures.problems.size(), 4u);
}
