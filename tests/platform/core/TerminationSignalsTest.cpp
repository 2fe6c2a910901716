// SIGTERM and SIGHUP handed to the main run loop instead of ending the process.
#include "platform/core/RunLoop.h"
#include "platform/core/TerminationSignals.h"
#include "platform/core/VirtualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

namespace platform {
namespace {

TEST(TerminationSignals, EachSignalReachesTheMainLoopAndTheDefaultComesBack) {
    auto clock = std::make_shared<VirtualClock>();
    auto old = RunLoop::setMain(std::make_shared<RunLoop>(clock, clock));
    std::vector<int> seen;
    ASSERT_TRUE(watchTerminationSignals([&](int number) { seen.push_back(number); }));
    const std::vector<int> sent = {SIGTERM, SIGHUP};
    for (int number : sent) {
        const std::size_t before = seen.size();
        ASSERT_EQ(std::raise(number), 0);   // the process goes on
        // Handed over by the watcher thread: the call waits on the main loop.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (seen.size() == before && std::chrono::steady_clock::now() < deadline) {
            RunLoop::main().fireDue(RunLoop::kDefaultMode);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    EXPECT_EQ(seen, sent);
    stopWatchingTerminationSignals();
    for (int number : sent) {
        struct sigaction now {};
        ASSERT_EQ(::sigaction(number, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << number;
    }
    RunLoop::setMain(old);
}

}   // namespace
}   // namespace platform
