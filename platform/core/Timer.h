// A timer of a run loop: one-shot or repeating, stopped by invalidate().
//
// The loop holds a scheduled timer until it is invalidated (a one-shot timer
// also when it has fired); the timer holds its action, and so its target,
// until then. A repeating timer's next firing is its previous due time plus
// the interval; firings missed while the loop was busy are skipped, not
// caught up. The timer may be invalidated from inside its own callback.
#pragma once

#include "platform/core/Object.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Selector.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

class Timer : public Object {
public:
    using Action = std::function<void(Timer&)>;

    // An unscheduled timer; add it with RunLoop::addTimer.
    Timer(double interval, bool repeats, Action action, Ref<Object> userInfo = nullptr);
    ~Timer() override;

    // Makes a timer and adds it to `loop` (the main loop when null). The
    // first firing is `interval` seconds from now.
    static Ref<Timer> schedule(double interval, bool repeats, Action action,
                               const std::string& mode = RunLoop::kDefaultMode, RunLoop* loop = nullptr);
    // The same, performing `selector` on `target` with the timer as argument.
    static Ref<Timer> schedule(double interval, Ref<Object> target, Selector selector, Ref<Object> userInfo,
                               bool repeats, const std::string& mode = RunLoop::kDefaultMode, RunLoop* loop = nullptr);

    // Stops the timer for good and drops its action (any thread).
    void invalidate();
    bool isValid() const { return valid_.load(); }
    bool repeats() const { return repeats_; }
    double interval() const { return interval_; }
    const Ref<Object>& userInfo() const { return userInfo_; }

    // The next firing on the loop's clock; RunLoop::kForever when none.
    double nextFireTime() const;
    // Moves the next firing to `seconds` from now; a repeating timer then
    // goes on every interval from there. RunLoop::kForever holds the timer
    // (it stays scheduled and valid) until its next firing is moved again.
    void setNextFire(double seconds);

private:
    friend class RunLoop;
    void fireFromLoop();
    void attached(RunLoop* loop);
    void detached();

    const double interval_;
    const bool repeats_;
    const Ref<Object> userInfo_;
    std::atomic<bool> valid_{true};
    mutable std::mutex mutex_;
    std::shared_ptr<const Action> action_;
    RunLoop* loop_ = nullptr;   // the loop that holds this timer; cleared when it lets go
};

}   // namespace platform
