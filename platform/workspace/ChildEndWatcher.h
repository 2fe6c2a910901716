// The end of our own child processes: each watched child is followed
// through a process descriptor (pidfd), so nothing but our own children is
// ever waited for. When one ends it is reaped and `ended` runs on the main
// loop with its status.
//
// The object is made, used and destroyed on the main thread; one thread of
// its own waits for the children. Children still running when it is
// destroyed are left running.
#pragma once

#include "platform/core/Process.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace platform {

class ChildEndWatcher {
public:
    using Ended = std::function<void(const Process::Status& status)>;

    ChildEndWatcher();
    ~ChildEndWatcher();   // no call of `ended` follows
    ChildEndWatcher(const ChildEndWatcher&) = delete;
    ChildEndWatcher& operator=(const ChildEndWatcher&) = delete;

    // Takes a started child and watches it; false (the child is then left
    // as it is, and reaped by the Process when it has ended) when it cannot
    // be watched.
    bool watch(std::unique_ptr<Process> child, Ended ended);
    // The children watched and not yet reported.
    std::size_t count() const;

private:
    struct Shared;
    void waitForChildren();

    std::shared_ptr<Shared> shared_;
    int wakeFd_ = -1;
    std::thread thread_;
};

}   // namespace platform
