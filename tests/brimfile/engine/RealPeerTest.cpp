// The rule for tests whose real peer is missing: under CI they fail, so
// that a broken set-up never passes as a row of skipped tests.
#include "support/RealPeer.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace brimfile {

namespace {

// Sets CI for the length of a scope and puts the old value back.
class ScopedCI {
public:
    explicit ScopedCI(const char* value) {
        if (const char* old = std::getenv("CI")) fOld = old;
        if (value)
            ::setenv("CI", value, 1);
        else
            ::unsetenv("CI");
    }
    ~ScopedCI() {
        if (fOld)
            ::setenv("CI", fOld->c_str(), 1);
        else
            ::unsetenv("CI");
    }

private:
    std::optional<std::string> fOld;
};

void NeedsAMissingPeer() { REQUIRE_REAL_PEER(false, "frobd is not installed"); }

TEST(RealPeer, AMissingPeerFailsUnderCIWithItsMessage) {
    ScopedCI ci("true");
    EXPECT_TRUE(testsupport::RunningUnderCI());
    EXPECT_FATAL_FAILURE(NeedsAMissingPeer(), "frobd is not installed");
}

TEST(RealPeer, APeerThatIsThereLetsTheTestGoOn) {
    ScopedCI ci("true");
    bool reached = false;
    [&] {
        REQUIRE_REAL_PEER(true, "never shown");
        reached = true;
    }();
    EXPECT_TRUE(reached);
}

}   // namespace

}   // namespace brimfile
