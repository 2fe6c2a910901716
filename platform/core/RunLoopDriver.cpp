/*
 * Blocks the loop thread on a condition variable until a clock deadline or a wake; the
 * mutex-guarded woken_ flag keeps a wake that comes while nobody waits.
 */
#include "platform/core/RunLoopDriver.h"

#include <chrono>
#include <cmath>

namespace platform {

void WaitDriver::waitUntil(double deadline) {
    std::unique_lock lock(mutex_);
    if (!woken_) {
        if (std::isinf(deadline) && deadline > 0) {
            cv_.wait(lock, [this] { return woken_; });
        } else {
            double left = deadline - clock_.now();
            if (left > 0) {
                // Cap very long waits; the loop simply waits again.
                if (left > 86400.0) left = 86400.0;
                cv_.wait_for(lock, std::chrono::duration<double>(left), [this] { return woken_; });
            }
        }
    }
    // The wake is used up on return, even when the deadline had already passed.
    woken_ = false;
}

void WaitDriver::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    cv_.notify_all();
}

}   // namespace platform
