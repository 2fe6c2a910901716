// Waiting in tests for what another thread does. A wait ends as soon as the
// condition holds; only a hang reaches the limit, and then the wait fails
// the test with a message naming what it waited for and answers false, so
// that no test hangs and none depends on how fast the machine is.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

// Far beyond any wait of a working test, on a loaded machine too.
inline constexpr std::chrono::seconds kWaitLimit{60};

// Polls the condition until it holds; the result carries the failure text.
// Usable as ASSERT_TRUE(waitFor([&] { ... }, "the worker to end")).
template <class Condition>
::testing::AssertionResult waitFor(Condition condition, const std::string& what,
                                   std::chrono::seconds limit = kWaitLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return ::testing::AssertionFailure() << "gave up after " << limit.count() << " s waiting for " << what;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return ::testing::AssertionSuccess();
}

// The same, failing the test itself when the limit passes.
inline bool waitUntil(const std::function<bool()>& condition, const std::string& what) {
    ::testing::AssertionResult result = waitFor(condition, what);
    if (!result) ADD_FAILURE() << result.message();
    return static_cast<bool>(result);
}

// Waits on the condition variable (the lock held) until the predicate holds.
template <class Predicate>
bool waitOn(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Predicate ready, const std::string& what) {
    if (cv.wait_for(lock, kWaitLimit, ready)) return true;
    ADD_FAILURE() << "gave up after " << kWaitLimit.count() << " s waiting for " << what;
    return false;
}

// A latch opened once; wait() ends when it is open.
class Gate {
public:
    explicit Gate(std::string name = "a gate to open") : name_(std::move(name)) {}
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }
    bool isOpen() {
        std::lock_guard lock(mutex_);
        return open_;
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        return waitOn(
            cv_, lock, [this] { return open_; }, name_);
    }

private:
    std::string name_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

}   // namespace testsupport
