// Waits of the engine's tests for what another thread or a server does:
// each one polls until its condition holds and fails with a message naming
// what it waited for when the deadline passes. The deadline is only a
// safety net for a hung worker; no test depends on how long a wait takes.
//
//   ASSERT_TRUE(WaitUntil([&] { return counter.Ready(); }, "the size walk to end"));
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace brimfile {

constexpr std::chrono::seconds kWaitLimit{60};

template <class Condition>
::testing::AssertionResult WaitUntil(Condition condition, const char* what,
                                     std::chrono::seconds limit = kWaitLimit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return ::testing::AssertionFailure() << "waited " << limit.count() << " s in vain for " << what;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ::testing::AssertionSuccess();
}

} // namespace brimfile
