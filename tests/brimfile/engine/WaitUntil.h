// Waits of the engine's tests for what another thread or a server does, in
// the engine's naming: the shared test waits, each with a deadline that only
// guards against a hung worker.
//
//   ASSERT_TRUE(WaitUntil([&] { return counter.Ready(); }, "the size walk to end"));
#pragma once

#include "support/WaitUntil.h"

namespace brimfile {

using testsupport::kWaitLimit;

template <class Condition>
::testing::AssertionResult WaitUntil(Condition condition, const char* what, std::chrono::seconds limit = kWaitLimit) {
    return testsupport::waitFor(std::move(condition), what, limit);
}

}   // namespace brimfile
