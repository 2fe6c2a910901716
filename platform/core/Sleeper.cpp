#include "platform/core/Sleeper.h"

#include <algorithm>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

namespace platform {

namespace {

// Never destroyed: a worker still waiting while the process ends (its
// static objects going) keeps a sleeper to wait on.
RealSleeper& realSleeper() {
    static auto* sleeper = new RealSleeper;
    return *sleeper;
}

// Null stands for the real sleeper (so that this is set before any code runs).
std::atomic<Sleeper*> gShared{nullptr};

}   // namespace

Sleeper& Sleeper::shared() {
    Sleeper* s = gShared.load();
    return s ? *s : realSleeper();
}

Sleeper* Sleeper::setShared(Sleeper* sleeper) {
    Sleeper* old = gShared.exchange(sleeper == &realSleeper() ? nullptr : sleeper);
    return old ? old : &realSleeper();
}

void Sleeper::sleep(double seconds, const std::atomic<int>& runFlag) {
    constexpr double kSlice = 0.2;
    while (seconds > 0 && runFlag.load() == 1) {
        const double step = std::min(seconds, kSlice);
        sleep(step);
        seconds -= step;
    }
}

void RealSleeper::sleep(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void RecordingSleeper::sleep(double seconds) {
    {
        std::lock_guard lock(mutex_);
        pauses_.push_back(seconds);
    }
    if (hook_) hook_(seconds);
}

void RecordingSleeper::sleep(double seconds, const std::atomic<int>& /*runFlag*/) { sleep(seconds); }

std::vector<double> RecordingSleeper::pauses() const {
    std::lock_guard lock(mutex_);
    return pauses_;
}

double RecordingSleeper::total() const {
    std::lock_guard lock(mutex_);
    return std::accumulate(pauses_.begin(), pauses_.end(), 0.0);
}

}   // namespace platform
