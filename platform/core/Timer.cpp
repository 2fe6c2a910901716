#include "platform/core/Timer.h"

#include <algorithm>

namespace platform {

Timer::Timer(double interval, bool repeats, Action action, Ref<Object> userInfo)
    // Like the platform this replaces, intervals below 0.1 ms are taken as 0.1 ms.
    : interval_(std::max(interval, 0.0001)), repeats_(repeats), userInfo_(std::move(userInfo)),
      action_(std::make_shared<const Action>(std::move(action))) {}

Timer::~Timer() = default;

Ref<Timer> Timer::schedule(double interval, bool repeats, Action action, const std::string& mode, RunLoop* loop) {
    auto timer = make<Timer>(interval, repeats, std::move(action));
    (loop ? *loop : RunLoop::main()).addTimer(timer, mode);
    return timer;
}

Ref<Timer> Timer::schedule(double interval, Ref<Object> target, Selector selector, Ref<Object> userInfo, bool repeats,
                           const std::string& mode, RunLoop* loop) {
    auto timer = make<Timer>(
        interval, repeats,
        [target = std::move(target), selector = std::move(selector)](Timer& t) {
            selector.perform(target.get(), t.self());
        },
        std::move(userInfo));
    (loop ? *loop : RunLoop::main()).addTimer(timer, mode);
    return timer;
}

void Timer::invalidate() {
    RunLoop* loop;
    std::shared_ptr<const Action> action;
    {
        std::lock_guard lock(mutex_);
        valid_ = false;
        loop = loop_;
        loop_ = nullptr;
        action = std::move(action_);
    }
    if (loop) loop->removeTimer(this);
    // `action` (and with it a target) goes here, outside every lock.
}

double Timer::nextFireTime() const {
    RunLoop* loop;
    {
        std::lock_guard lock(mutex_);
        loop = loop_;
    }
    double due = RunLoop::kForever;
    if (loop && loop->timerScheduled(this, &due)) return due;
    return RunLoop::kForever;
}

void Timer::setNextFire(double seconds) {
    RunLoop* loop;
    {
        std::lock_guard lock(mutex_);
        loop = loop_;
    }
    if (loop) loop->rescheduleTimer(this, loop->now() + std::max(seconds, 0.0));
}

void Timer::fireFromLoop() {
    std::shared_ptr<const Action> action;
    {
        std::lock_guard lock(mutex_);
        if (!valid_) return;
        action = action_;   // kept alive while it runs, even if invalidated inside
    }
    // A one-shot timer is invalid once its action has run (or thrown).
    struct Done {
        Timer* timer;
        ~Done() {
            if (!timer->repeats_) timer->invalidate();
        }
    } done{this};
    if (action && *action) (*action)(*this);
}

void Timer::attached(RunLoop* loop) {
    std::lock_guard lock(mutex_);
    loop_ = loop;
}

void Timer::detached() {
    std::shared_ptr<const Action> action;
    {
        std::lock_guard lock(mutex_);
        valid_ = false;
        loop_ = nullptr;
        action = std::move(action_);
    }
}

}   // namespace platform
