/*
 * Keeps a simulated time that moves only forward, by request or when a wait skips to its deadline.
 */
#include "platform/core/VirtualClock.h"

#include "platform/core/Contract.h"
#include "platform/core/RunLoop.h"

#include <cmath>

namespace platform {

void VirtualClock::set(double time) {
    double cur = now_.load();
    // A failed exchange reloads cur, so a later time set by another thread wins.
    while (time > cur && !now_.compare_exchange_weak(cur, time)) {}
}

void VirtualClock::advance(double seconds) {
    double target = now() + seconds;
    if (!loop_) {
        set(target);
        return;
    }
    TY_EXPECTS_LOOP_THREAD(*loop_, "VirtualClock::advance");
    // Stops at each due time: from 10, advancing 5 with a timer due at 12 fires it at 12, then
    // ends at 15.
    for (;;) {
        const std::string mode = loop_->currentMode();
        double next = loop_->nextDueTime(mode);
        if (next > target) break;
        set(next);
        loop_->fireDue(mode);
    }
    set(target);
    loop_->fireDue(loop_->currentMode());
}

void VirtualClock::waitUntil(double deadline) {
    std::unique_lock lock(mutex_);
    // A wake that came before the wait is used up here.
    if (woken_) {
        woken_ = false;
        return;
    }
    if (std::isinf(deadline) && deadline > 0) {
        cv_.wait(lock, [this] { return woken_; });
        woken_ = false;
        return;
    }
    set(deadline);
}

void VirtualClock::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    cv_.notify_all();
}

}   // namespace platform
