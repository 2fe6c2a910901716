// How a run loop waits between the things it runs.
//
// The loop asks its driver to wait until the next due time and wakes it when
// another thread posts a call, a timer is added or the loop is stopped.
//
// A driver whose own event loop is in charge (the windowing system's) does
// not block in waitUntil only: whenever its timer for loop.nextDueTime(mode)
// fires, or after wake(), it calls loop.fireDue(loop.currentMode()) on the
// main thread and re-arms its timer for the new nextDueTime(). wake() may be
// called from any thread and must then hand the work to the main thread.
#pragma once

#include "platform/core/Clock.h"

#include <condition_variable>
#include <mutex>

namespace platform {

class RunLoop;

class RunLoopDriver {
public:
    virtual ~RunLoopDriver() = default;
    // Called once when a loop is built on this driver.
    virtual void attach(RunLoop& /*loop*/) {}
    // Loop thread: returns when the loop's clock reaches `deadline`
    // (infinity: no deadline) or when wake() was called since the last wait.
    virtual void waitUntil(double deadline) = 0;
    // Any thread: makes the current or the next waitUntil return at once.
    virtual void wake() = 0;
};

// The plain driver: waits on a condition variable, with a time-out taken
// from the clock (which must advance by itself, like the system clock).
class WaitDriver final : public RunLoopDriver {
public:
    explicit WaitDriver(const Clock& clock = SystemClock::shared()) : clock_(clock) {}
    void waitUntil(double deadline) override;
    void wake() override;

private:
    const Clock& clock_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
};

}   // namespace platform
