/*
 * Turns the kernel's folder events into delayed calls of `saved` on the main loop. The object's
 * thread waits on two descriptors, one for inotify and one that tells it to stop; it matches
 * events against the watched names under the mutex and posts each hit to the main loop. There
 * every hit restarts the delay of its path, and `saved` runs when the delay ends undisturbed.
 * Posted and delayed calls hold the shared state weakly and check the watch again, since it may
 * have ended in between.
 */
#include "platform/workspace/FileSaveWatcher.h"

#include "platform/core/RunLoop.h"

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace platform {

// What the reading thread and the main loop share. The folders and paths
// are guarded by the mutex; the rest belongs to the main thread.
struct FileSaveWatcher::Shared {
    std::mutex mutex;
    // Descriptor to folder for the reading thread, and folder to descriptor for watch and unwatch;
    // an entry is added to or erased from both under one lock.
    std::map<int, std::string> folderOfWatch;
    std::map<std::string, int> watchOfFolder;
    std::set<std::string> paths;
    std::set<std::string> wholeFolders;   // folders whose every change counts

    // main thread only
    Saved saved;
    double coalesce = kCoalesceDelay;
    // The delayed report of each path, with the loop that holds it.
    struct Pending {
        // Held weakly so that a waiting report does not keep the loop alive; once the loop is gone
        // there is nothing to cancel.
        std::weak_ptr<RunLoop> loop;
        RunLoop::CallId id = 0;
        void cancel() const {
            if (auto l = loop.lock()) l->cancel(id);
        }
    };
    // One entry for each path at most; it lasts from the first save seen until the report runs or
    // is cancelled.
    std::map<std::string, Pending> pending;

    // Takes the mutex itself, so it must not be called with the mutex held.
    bool isWatched(const std::string& path) {
        std::lock_guard lock(mutex);
        return paths.contains(path) || wholeFolders.contains(path);
    }
};

namespace {

// "/a/b" gives "/a" and "/a" gives "/"; a path without a slash gives "".
std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Must spell the path as it was given to watch, since names are compared as text: "/" and "b" give
// "/b", not "//b".
std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}   // namespace

FileSaveWatcher::FileSaveWatcher(Saved saved, double coalesce) : shared_(std::make_shared<Shared>()) {
    shared_->saved = std::move(saved);
    shared_->coalesce = coalesce;
    // Non-blocking, so that the reading thread can read until the queue is empty and then return
    // to poll.
    notifyFd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    // Without both descriptors no thread starts, and watch and watchFolder then answer false. The
    // thread uses `this`, which holds because the destructor joins it.
    if (notifyFd_ >= 0 && stopFd_ >= 0) thread_ = std::thread([this] { readEvents(); });
}

FileSaveWatcher::~FileSaveWatcher() {
    if (stopFd_ >= 0) {
        // A non-zero count makes the descriptor readable, which wakes the thread from its endless
        // poll.
        const std::uint64_t one = 1;
        (void)!write(stopFd_, &one, sizeof one);
    }
    // Must come before the descriptors are closed, as the thread polls and reads them until it
    // ends.
    if (thread_.joinable()) thread_.join();
    for (auto& [path, p] : shared_->pending) p.cancel();
    shared_->pending.clear();
    shared_->saved = nullptr;   // calls already posted find nothing to call
    if (stopFd_ >= 0) close(stopFd_);
    if (notifyFd_ >= 0) close(notifyFd_);
}

namespace {

// Saves of single files need only the first two; a watched folder's
// entries change with the others too.
constexpr std::uint32_t kFolderEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_ATTRIB | IN_ONLYDIR;

}   // namespace

bool FileSaveWatcher::watch(const std::string& path) {
    if (notifyFd_ < 0 || !thread_.joinable() || path.empty() || path[0] != '/') return false;
    const std::string folder = FolderOf(path);
    // Held from adding the kernel watch until both maps know it; an event arriving in between
    // waits for the lock instead of finding an unknown descriptor.
    std::lock_guard lock(shared_->mutex);
    if (!shared_->watchOfFolder.count(folder)) {
        int wd = inotify_add_watch(notifyFd_, folder.c_str(), kFolderEvents);
        if (wd < 0) return false;
        shared_->watchOfFolder[folder] = wd;
        shared_->folderOfWatch[wd] = folder;
    }
    shared_->paths.insert(path);
    return true;
}

bool FileSaveWatcher::watchFolder(const std::string& folder) {
    if (notifyFd_ < 0 || !thread_.joinable() || folder.empty() || folder[0] != '/') return false;
    std::lock_guard lock(shared_->mutex);
    // Files and whole folders share one kernel watch with the same event mask, so either kind may
    // come first and the other needs no new one.
    if (!shared_->watchOfFolder.contains(folder)) {
        int wd = inotify_add_watch(notifyFd_, folder.c_str(), kFolderEvents);
        if (wd < 0) return false;
        shared_->watchOfFolder[folder] = wd;
        shared_->folderOfWatch[wd] = folder;
    }
    shared_->wholeFolders.insert(folder);
    return true;
}

void FileSaveWatcher::unwatch(const std::string& path) {
    {
        std::lock_guard lock(shared_->mutex);
        const bool whole = shared_->wholeFolders.erase(path) != 0;
        if (!whole && !shared_->paths.erase(path)) return;
        // A whole folder is its own kernel watch; a file's watch is on its parent folder.
        const std::string folder = whole ? path : FolderOf(path);
        bool folderStillUsed = shared_->wholeFolders.contains(folder);
        for (const auto& p : shared_->paths)
            if (FolderOf(p) == folder) folderStillUsed = true;
        auto it = shared_->watchOfFolder.find(folder);
        // The kernel watch goes only with its last user: with "/a/x" and "/a/y" watched, ending
        // "/a/x" keeps the one on "/a".
        if (!folderStillUsed && it != shared_->watchOfFolder.end()) {
            inotify_rm_watch(notifyFd_, it->second);
            // Events still queued for this descriptor are dropped by the reading thread once the
            // entry is gone. The entry behind `it` is erased last because its descriptor is needed
            // here.
            shared_->folderOfWatch.erase(it->second);
            shared_->watchOfFolder.erase(it);
        }
    }
    auto pending = shared_->pending.find(path);
    if (pending != shared_->pending.end()) {
        pending->second.cancel();
        shared_->pending.erase(pending);
    }
}

bool FileSaveWatcher::watching(const std::string& path) const { return shared_->isWatched(path); }

bool FileSaveWatcher::pending(const std::string& path) const { return shared_->pending.count(path) != 0; }

void FileSaveWatcher::readEvents() {
    std::weak_ptr<Shared> weak = shared_;
    // Events are read in place through a cast, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {notifyFd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) return;
        if (!(fds[1].revents & POLLIN)) continue;
        std::vector<std::string> saves;
        for (;;) {
            ssize_t n = read(notifyFd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                auto* event = reinterpret_cast<inotify_event*>(buffer + at);
                // Steps on before any `continue` below, so a skipped event cannot be met again.
                // The length covers the header and the padded name.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                std::lock_guard lock(shared_->mutex);
                auto folder = shared_->folderOfWatch.find(event->wd);
                if (folder == shared_->folderOfWatch.end()) continue;
                if (event->mask & IN_IGNORED) {
                    // The folder went away: its watch is gone with it.
                    shared_->watchOfFolder.erase(folder->second);
                    shared_->folderOfWatch.erase(folder);
                    continue;
                }
                // No name means the event concerns the folder itself, not one of its entries.
                if (event->len == 0) continue;
                if (shared_->wholeFolders.contains(folder->second)) saves.push_back(folder->second);
                // The other events matter to whole folders only. A save of a watched file in a
                // wholly watched folder reports both paths.
                if (!(event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO))) continue;
                std::string path = Join(folder->second, event->name);
                if (shared_->paths.count(path)) saves.push_back(std::move(path));
            }
        }
        auto loop = RunLoop::mainLoop();
        if (!loop) continue;
        for (auto& path : saves) {
            loop->post([weak, path] {
                auto shared = weak.lock();
                if (!shared || !shared->saved || !shared->isWatched(path)) return;
                auto main = RunLoop::mainLoop();
                if (!main) return;
                auto old = shared->pending.find(path);
                // Restarts the delay: with 0.1 seconds, saves handled at 0, 0.05 and 0.09 give one
                // report at about 0.19.
                if (old != shared->pending.end()) old->second.cancel();
                shared->pending[path].loop = main;
                shared->pending[path].id = main->performAfter(
                    shared->coalesce,
                    [weak, path] {
                        auto s = weak.lock();
                        if (!s) return;
                        // Erased before the call, so that pending() answers false inside it and a
                        // later save starts a fresh delay.
                        s->pending.erase(path);
                        if (s->saved && s->isWatched(path)) {
                            Saved saved = s->saved;   // the call may end the watch or the watcher
                            saved(path);
                        }
                    },
                    RunLoop::kCommonModes);
            });
        }
    }
}

}   // namespace platform
