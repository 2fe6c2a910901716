// Helpers for tests of descriptor handles and pools: socket pairs, log
// capture, and waiting (without a clock) until a thread sleeps in a call.
#pragma once

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/VirtualClock.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Two connected stream sockets; each end is closed by the test unless a
// handle took it over (set it to -1 then).
struct SocketPair {
    int a = -1;
    int b = -1;
    SocketPair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
            a = fds[0];
            b = fds[1];
        }
    }
    ~SocketPair() {
        if (a >= 0) ::close(a);
        if (b >= 0) ::close(b);
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;
};

inline bool isOpenDescriptor(int fd) { return fd >= 0 && ::fcntl(fd, F_GETFD) != -1; }

inline pid_t currentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Waits until the thread sleeps in the kernel, i.e. is blocked in a call
// such as read(); false (and a failure) when it never does.
inline bool waitUntilSleeping(pid_t tid) {
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    return waitUntil(
        [&] {
            std::ifstream in(path);
            std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            auto close = stat.rfind(')');
            return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
        },
        "thread " + std::to_string(tid) + " to block in the kernel");
}

// Waits until another thread has stored its thread id.
inline pid_t waitForThreadId(const std::atomic<pid_t>& tid) {
    waitUntil([&] { return tid.load() != 0; }, "the other thread to start");
    return tid.load();
}

// Makes a main run loop on a virtual clock for the length of a test.
class VirtualMainLoop {
public:
    VirtualMainLoop()
        : clock(std::make_shared<platform::VirtualClock>()), loop(std::make_shared<platform::RunLoop>(clock, clock)),
          previous_(platform::RunLoop::setMain(loop)) {}
    ~VirtualMainLoop() { platform::RunLoop::setMain(previous_); }

    std::shared_ptr<platform::VirtualClock> clock;
    std::shared_ptr<platform::RunLoop> loop;

private:
    std::shared_ptr<platform::RunLoop> previous_;
};

}   // namespace testsupport
