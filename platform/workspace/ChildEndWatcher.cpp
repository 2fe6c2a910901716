/*
 * Follows child processes from one thread that polls a pidfd for each, and reports their ends on
 * the main loop. watch puts a child into the shared map and writes to an eventfd, so that the
 * thread polls again with the new list. The thread marks a child as ended and posts a block, which
 * takes the child out of the map, reaps it and calls its callback. The mutex in Shared guards the
 * map and the stop flag. Posted blocks hold Shared only weakly, so those that run after
 * destruction do nothing.
 */
#include "platform/workspace/ChildEndWatcher.h"

#include "platform/core/RunLoop.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace platform {

struct ChildEndWatcher::Shared {
    struct Child {
        int pidfd = -1;   // -1 once the child's end was seen
        std::unique_ptr<Process> process;
        Ended ended;
    };
    mutable std::mutex mutex;
    std::map<std::uint64_t, Child> children;
    // Ids count up and are not reused, so a late block cannot hit another child.
    std::uint64_t next = 1;
    bool stopping = false;
};

namespace {

int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

}   // namespace

ChildEndWatcher::ChildEndWatcher() : shared_(std::make_shared<Shared>()) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without the eventfd no thread starts, and watch then refuses every child.
    if (wakeFd_ >= 0) thread_ = std::thread([this] { waitForChildren(); });
}

ChildEndWatcher::~ChildEndWatcher() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        (void)!write(wakeFd_, &one, sizeof one);
    }
    // The join comes before any close, as the thread may still be polling these descriptors.
    if (thread_.joinable()) thread_.join();
    // Swapped out so that the Process objects and callbacks are destroyed with the mutex free.
    std::map<std::uint64_t, Shared::Child> children;
    {
        std::lock_guard lock(shared_->mutex);
        children.swap(shared_->children);
    }
    for (auto& [id, child] : children)
        if (child.pidfd >= 0) close(child.pidfd);
    if (wakeFd_ >= 0) close(wakeFd_);
}

bool ChildEndWatcher::watch(std::unique_ptr<Process> child, Ended ended) {
    if (!child || child->pid() <= 0 || !thread_.joinable()) return false;
    int pidfd = PidfdOpen(child->pid());
    if (pidfd < 0) return false;
    fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    {
        std::lock_guard lock(shared_->mutex);
        shared_->children[shared_->next++] = Shared::Child{pidfd, std::move(child), std::move(ended)};
    }
    const std::uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
    return true;
}

std::size_t ChildEndWatcher::count() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->children.size();
}

void ChildEndWatcher::waitForChildren() {
    std::weak_ptr<Shared> weak = shared_;
    for (;;) {
        std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}};
        // ids[i - 1] belongs to fds[i], because fds[0] is the wake descriptor.
        std::vector<std::uint64_t> ids;
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->stopping) return;
            for (auto& [id, child] : shared_->children)
                if (child.pidfd >= 0) {
                    fds.push_back({child.pidfd, POLLIN, 0});
                    ids.push_back(id);
                }
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) {
            // Reading resets the counter, however many writes it holds; otherwise poll would
            // return at once every time.
            std::uint64_t count = 0;
            (void)!read(wakeFd_, &count, sizeof count);
        }
        std::vector<std::uint64_t> endedIds;
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->stopping) return;
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                auto it = shared_->children.find(ids[i - 1]);
                if (it == shared_->children.end()) continue;
                close(it->second.pidfd);
                // The entry stays in the map and is still counted, but leaves the next poll, where
                // an ended child's pidfd would be readable for good.
                it->second.pidfd = -1;
                endedIds.push_back(ids[i - 1]);
            }
        }
        if (endedIds.empty()) continue;
        auto loop = RunLoop::mainLoop();
        if (!loop) continue;
        for (std::uint64_t id : endedIds)
            loop->post([weak, id] {
                auto shared = weak.lock();
                if (!shared) return;
                Shared::Child child;
                {
                    std::lock_guard lock(shared->mutex);
                    auto it = shared->children.find(id);
                    if (it == shared->children.end()) return;
                    // Moved out first, so that the wait and the callback run unlocked and the
                    // callback may call watch or count.
                    child = std::move(it->second);
                    shared->children.erase(it);
                }
                // The child has ended: waiting reaps it at once.
                Process::Status status = child.process->wait();
                if (child.ended) child.ended(status);
            });
    }
}

}   // namespace platform
