// Runs an operation's work on a worker thread and, when asked, stops it from
// the test's thread the moment a condition holds, measuring how long the
// stop took. A worker that does not end within the limit fails the test and
// is unblocked, so that the test can end.
#pragma once

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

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
    const bool ended = static_cast<bool>(waitFor([&] { return finished.load(); }, "the operation to end", limit));
    EXPECT_TRUE(ended) << "the operation did not end";
    if (!ended) unblock();
    worker.join();
    if (run.stopped) run.stopTook = Clock::now() - stopAt;
    return run;
}

} // namespace testsupport
