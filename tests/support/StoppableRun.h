// Runs an operation's work on a worker thread and, when asked, stops it from
// the test's thread the moment a condition holds, measuring how long the
// stop took. A stopped worker that does not end within the limit fails the
// test and is unblocked, so that the test can end; work that is not stopped
// may take as long as the machine needs (a walk of hundreds of folders on a
// busy machine), and only a hang reaches the guard.
#pragma once

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// The hang guard of work that is not stopped.
inline constexpr std::chrono::seconds kUnstoppedLimit{300};

struct StoppableRun {
    bool stopped = false;                             // the stop was given before the work ended
    std::chrono::steady_clock::duration stopTook{};   // from the stop to the work's end
};

inline StoppableRun RunStoppable(const std::function<void()>& work, const std::function<bool()>& stopWhen,
                                 const std::function<void()>& stop, const std::function<void()>& unblock,
                                 std::chrono::seconds limit) {
    using Clock = std::chrono::steady_clock;
    StoppableRun run;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        work();
        finished = true;
    });
    Clock::time_point stopAt{};
    if (stopWhen) {
        waitUntil([&] { return finished.load() || stopWhen(); }, "the moment to stop");
        if (!finished.load()) {
            run.stopped = true;
            stopAt = Clock::now();
            stop();
        }
    }
    const auto guard = run.stopped ? limit : std::max(limit, kUnstoppedLimit);
    const bool ended = static_cast<bool>(waitFor([&] { return finished.load(); }, "the operation to end", guard));
    EXPECT_TRUE(ended) << "the operation did not end";
    if (!ended) unblock();
    worker.join();
    if (run.stopped) run.stopTook = Clock::now() - stopAt;
    return run;
}

}   // namespace testsupport
