/*
 * Turns two signals into calls on the main run loop, by way of a pipe and a thread that reads it.
 * Starting first stops any earlier watch, then makes the pipe and the thread, and installs the
 * handler last; stopping undoes this in reverse. One static Watch holds the state for the whole
 * process.
 */
#include "platform/core/TerminationSignals.h"

#include "platform/core/RunLoop.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};

// Written by the handler only; a plain int is all it may touch.
volatile int sWriteEnd = -1;

struct Watch {
    // Guards onRequest alone, which the main thread reads; the descriptors and the thread are used
    // without it.
    std::mutex lock;
    int readEnd = -1, writeEnd = -1;
    std::thread thread;
    std::function<void(int)> onRequest;
};

Watch& TheWatch() {
    static Watch watch;
    return watch;
}

extern "C" void OnTerminationSignal(int number) {
    // The write may change errno under the code that the signal interrupted.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (sWriteEnd >= 0) (void)!::write(sWriteEnd, &byte, 1);
    errno = saved;
}

void Restore() {
    for (int number : kSignals) std::signal(number, SIG_DFL);
}

}   // namespace

bool watchTerminationSignals(std::function<void(int)> onRequest) {
    stopWatchingTerminationSignals();
    Watch& w = TheWatch();
    int ends[2];
    // A write end inherited across exec would keep the pipe open after the close in
    // stopWatchingTerminationSignals, and the join there would hang.
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    // The handler never blocks: a full pipe already holds a request.
    ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    {
        std::lock_guard<std::mutex> hold(w.lock);
        w.onRequest = std::move(onRequest);
    }
    w.readEnd = ends[0];
    w.writeEnd = ends[1];
    try {
        w.thread = std::thread([readEnd = ends[0]] {
            for (;;) {
                unsigned char byte = 0;
                const ssize_t n = ::read(readEnd, &byte, 1);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return;   // the write end is closed: the watch ends
                const int number = byte;
                performOnMainThread([number] {
                    std::function<void(int)> call;
                    {
                        std::lock_guard<std::mutex> hold(TheWatch().lock);
                        // Copied so that the lock is free during the call: the callback may itself
                        // stop or replace the watch, which takes this lock.
                        call = TheWatch().onRequest;
                    }
                    if (call) call(number);
                });
            }
        });
    } catch (const std::system_error&) {
        ::close(ends[0]);
        ::close(ends[1]);
        w.readEnd = w.writeEnd = -1;
        return false;
    }
    // Set before the handler is installed, so that its first signal finds the pipe.
    sWriteEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals) ::sigaction(number, &action, nullptr);
    return true;
}

void stopWatchingTerminationSignals() {
    Watch& w = TheWatch();
    if (w.writeEnd < 0) return;
    Restore();
    sWriteEnd = -1;
    // With its only write end closed the pipe reads as ended: the watcher returns.
    ::close(w.writeEnd);
    if (w.thread.joinable()) w.thread.join();
    ::close(w.readEnd);
    w.readEnd = w.writeEnd = -1;
    std::lock_guard<std::mutex> hold(w.lock);
    w.onRequest = nullptr;
}

}   // namespace platform
