// Tests that talk to a real peer (an FTP server, a proxy, a shell) need it
// installed. Under CI (CI=true in the environment) a missing peer fails the
// test, so that a broken set-up never passes as a row of skipped tests;
// elsewhere the test is skipped. Either way the message says what is
// missing and how to install it.
//
//   REQUIRE_REAL_PEER(FtpTestServer::VsftpdAvailable(), "vsftpd is not installed (...)");
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace testsupport {

// Whether the tests run under CI: the environment variable CI is "true".
inline bool RunningUnderCI() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

}   // namespace testsupport

// Ends the current test (or its SetUp) when the peer is not available: a
// failure under CI, a skip elsewhere, both with the message.
#define REQUIRE_REAL_PEER(available, message)                                                                          \
    if (available) {                                                                                                   \
    } else if (::testsupport::RunningUnderCI())                                                                        \
        GTEST_FAIL() << "CI=true and a real peer of this test is missing: " << (message);                              \
    else                                                                                                               \
        GTEST_SKIP() << (message)
