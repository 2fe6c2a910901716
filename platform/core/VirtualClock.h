// A clock for tests that moves only when told to, and the run-loop driver
// that goes with it.
//
//   auto clock = std::make_shared<VirtualClock>();
//   auto loop = std::make_shared<RunLoop>(clock, clock);
//   ...schedule things...
//   clock->advance(0.5);   // runs, in order, everything due within 0.5 s
//
// As a driver it never waits for time to pass: a wait with a deadline moves
// the clock to that deadline at once, so nested runs with a time limit end
// immediately in real time. A wait without a deadline blocks (really) until
// another thread wakes the loop, e.g. by posting a call.
#pragma once

#include "platform/core/Clock.h"
#include "platform/core/RunLoopDriver.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace platform {

class VirtualClock final : public Clock, public RunLoopDriver {
public:
    explicit VirtualClock(double start = 1000.0) : now_(start) {}

    double now() const override { return now_.load(); }
    // Sets the time without running anything (never moves it backwards).
    void set(double time);

    // Loop thread: moves the time forward by `seconds`; every timer, delayed
    // call and posted call of the attached loop that falls due in that span
    // runs at its own due time, in order, in the loop's current mode.
    void advance(double seconds);

    void attach(RunLoop& loop) override { loop_ = &loop; }
    void waitUntil(double deadline) override;
    void wake() override;

private:
    std::atomic<double> now_;
    RunLoop* loop_ = nullptr;   // the loop owns a reference to this driver and outlives its use
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
};

}   // namespace platform
