// The check that a call documented as main thread only runs there.
#include "tessaray/foundation/TYThreadChecks.h"
#include "platform/core/Contract.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tessaray;

namespace {

TEST(ThreadChecks, TheMainThreadPasses) { assertMainThread("Sample::call"); }

TEST(ThreadChecksDeathTest, AnotherThreadStopsTheProgramNamingTheCall) {
    if (!platform::contract::checked()) GTEST_SKIP() << "thread checks are built into debug and sanitizer builds only";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] { assertMainThread("Sample::call"); }).join(),
                 "Sample::call: main thread only, called on another thread");
}

}   // namespace
