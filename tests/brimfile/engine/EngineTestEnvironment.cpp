// Set-up shared by the engine's tests: the program's bundle (for localized
// texts) and a sleeper that returns at once for the polling loops.
#include "platform/core/Bundle.h"

#include <gtest/gtest.h>

namespace brimfile {

namespace {
class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override { platform::Bundle::setUpMain("brimfile"); }
};

const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);
}   // namespace

}   // namespace brimfile
