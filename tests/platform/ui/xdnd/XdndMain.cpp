// The tests of drags with other programs start an X server of their own
// (Xvfb, on a free display it picks) and run the toolkit on it. Without
// Xvfb they are skipped with a message (exit code 77, which CTest shows as
// skipped).
#include "platform/core/Process.h"
#include "support/OwnDesktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string findInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string candidate = p.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

}   // namespace

int main(int argc, char** argv) {
    testsupport::UseOwnDesktop(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    std::string xvfb = findInPath("Xvfb");
    if (xvfb.empty()) {
        std::fprintf(stderr, "Xvfb is missing (package xvfb): the drag tests with other programs are skipped\n");
        return 77;
    }
    // Xvfb picks a free display and writes its number to its standard output.
    platform::Process server({.program = xvfb,
                              .arguments = {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                              .output = platform::Process::Stream::pipe(),
                              .error = platform::Process::Stream::null(),
                              .newProcessGroup = true});
    if (!server.start()) {
        std::fprintf(stderr, "Xvfb could not be started: %s\n", server.errorText().c_str());
        return 1;
    }
    std::string display;
    if (!server.readLine(display) || display.empty()) {
        std::fprintf(stderr, "Xvfb gave no display number\n");
        server.kill(SIGTERM);
        server.wait();
        return 1;
    }
    setenv("DISPLAY", (":" + display).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
    // The toolkit stays off the user's session bus (and starts none).
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    int rc = RUN_ALL_TESTS();
    server.kill(SIGTERM);
    server.wait();
    return rc;
}
