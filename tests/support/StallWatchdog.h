// The guard of a test whose waits have no time-out of their own (commands
// and replies in the remote sites' fixtures). A test that only runs slowly
// (a loaded machine) keeps working: its process uses processor time, or it
// reports progress itself. One that does neither for the stall limit has
// hung: the watchdog fails the test and calls its release, which ends the
// blocked wait (closing the test's connections, say).
#pragma once

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class StallWatchdog {
public:
    static constexpr std::chrono::seconds kStallLimit = 2 * kWaitLimit;

    StallWatchdog() = default;
    StallWatchdog(const StallWatchdog&) = delete;
    StallWatchdog& operator=(const StallWatchdog&) = delete;
    ~StallWatchdog() { stop(); }

    // Watches until stop(); `what` ends the failure's message ("its
    // sessions are closed").
    void start(std::function<void()> release, std::string what) {
        progressed();
        thread_ = std::thread([this, release = std::move(release), what = std::move(what)] {
            std::unique_lock lock(mutex_);
            std::chrono::nanoseconds used = processTime();
            while (!wake_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; })) {
                const std::chrono::nanoseconds now = processTime();
                if (now - used > std::chrono::milliseconds(20)) progressed();   // blocked reads use none
                used = now;
                const std::chrono::steady_clock::time_point last{std::chrono::steady_clock::duration(last_.load())};
                if (std::chrono::steady_clock::now() - last <= kStallLimit) continue;
                ADD_FAILURE() << "the test hung: it made no progress for " << kStallLimit.count() << " s; " << what;
                release();
                return;
            }
        });
    }
    void progressed() { last_.store(std::chrono::steady_clock::now().time_since_epoch().count()); }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    static std::chrono::nanoseconds processTime() {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
    std::atomic<std::chrono::steady_clock::rep> last_{0};
};

}   // namespace testsupport
