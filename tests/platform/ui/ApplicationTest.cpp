/*
 * Checks the main run loop when the toolkit drives it: delayed calls, timers, calls posted from a
 * worker, modal runs and exceptions thrown in callbacks. The fixture swaps the main loop for a
 * toolkit one before each test and puts the old one back afterwards. Each test queues work first
 * and then pumps the loop, until a condition holds or the modal run is stopped.
 */
#include "UiTesting.h"

#include "platform/core/Timer.h"
#include "platform/ui/Panel.h"

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace platform;
using namespace platform::ui;

namespace {

// The main loop driven by the toolkit, as in the programs.
class ToolkitLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::useOffscreen();
        // Takes the current main loop out and keeps it, so that TearDown can restore it for later
        // tests.
        previous = RunLoop::setMain(nullptr);
        Application::useToolkitRunLoop();
    }
    void TearDown() override {
        // A test's handler captures its local strings by reference, so it must not stay installed
        // once the test has returned.
        Application::shared().setUncaughtExceptionHandler(nullptr);
        RunLoop::setMain(previous);
    }
    std::shared_ptr<RunLoop> previous;
};

}   // namespace

TEST_F(ToolkitLoopTest, DelayedCallsTimersAndCallsFromWorkersRun) {
    RunLoop& loop = RunLoop::main();
    bool delayed = false;
    int ticks = 0;
    std::atomic<bool> posted{false};
    loop.performAfter(0.0, [&] { delayed = true; });
    auto timer = Timer::schedule(0.0, true, [&](Timer& t) {
        if (++ticks == 3) t.invalidate();
    });
    std::thread worker([&] { loop.post([&] { posted = true; }); });
    EXPECT_TRUE(loop.runUntil([&] { return delayed && posted && ticks == 3; }, 30.0));
    worker.join();
}

TEST_F(ToolkitLoopTest, AModalRunHoldsBackDefaultModeCallsUntilItEnds) {
    RunLoop& loop = RunLoop::main();
    auto panel = make<Panel>(Rect(0, 0, 200, 100));
    bool defaultCallRan = false, ranDuringModal = false;
    loop.performAfter(0.0, [&] { defaultCallRan = true; });
    // Queued after the delayed call, yet it runs first: posted calls are served during the modal
    // run, delayed ones wait. It notes whether the delayed call had run before it ends the run
    // with 42.
    loop.post([&] {
        ranDuringModal = defaultCallRan;
        Application::shared().stopModal(42);
    });
    EXPECT_EQ(Application::shared().runModalForWindow(*panel), 42);
    EXPECT_FALSE(ranDuringModal);
    EXPECT_EQ(Application::shared().modalWindow(), nullptr);
    EXPECT_TRUE(loop.runUntil([&] { return defaultCallRan; }, 30.0));
    panel->orderOut();
}

TEST_F(ToolkitLoopTest, ExceptionsFromCallbacksReachTheHandler) {
    std::string name, reason;
    Application::shared().setUncaughtExceptionHandler([&](const std::string& n, const std::string& r) {
        name = n;
        reason = r;
    });
    RunLoop::main().performAfter(0.0, [] { throw std::runtime_error("boom"); });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return !reason.empty(); }, 30.0));
    EXPECT_EQ(name, "runtime_error");
    EXPECT_EQ(reason, "boom");
}
