// The check that a call documented as main thread only runs there.
#include "foundation/TYThreadChecks.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tessaray;

namespace {

TEST(ThreadChecks, TheMainThreadPasses) { assertMainThread("Sample::call"); }

TEST(ThreadChecksDeathTest, AnotherThreadStopsTheProgramNamingTheCall) {
#ifdef NDEBUG
    GTEST_SKIP() << "thread checks are built into debug builds only";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] { assertMainThread("Sample::call"); }).join(),
                 "Sample::call: main thread only, called on another thread");
#endif
}

} // namespace
