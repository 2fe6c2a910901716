// Saves of files handed to another program: a watched file counts as saved
// when it is written and closed, or when a file is renamed into its place
// (how most editors save). The kernel reports both on the file's folder
// (inotify); only the names being watched count, so a save under another
// name, or any other file of the folder, is ignored. A whole folder can be
// watched too: any change of its entries counts as its save.
//
// A burst of saves (an editor writing a file in several steps) is reported
// once: `saved` runs on the main loop `coalesce` seconds after the last save
// of the file, timed by the main loop's clock. Events come from the watches
// of this object only.
//
// The object is made, used and destroyed on the main thread; one thread of
// its own reads the kernel's events.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace platform {

class FileSaveWatcher {
public:
    static constexpr double kCoalesceDelay = 0.1;
    using Saved = std::function<void(const std::string& path)>;

    explicit FileSaveWatcher(Saved saved, double coalesce = kCoalesceDelay);
    ~FileSaveWatcher();   // no call of `saved` follows
    FileSaveWatcher(const FileSaveWatcher&) = delete;
    FileSaveWatcher& operator=(const FileSaveWatcher&) = delete;

    // Watches the file at the absolute path (it need not exist yet); false
    // when its folder cannot be watched. Watching a path twice is one watch.
    bool watch(const std::string& path);
    // Watches the entries of the folder at the absolute path: a file made,
    // removed, renamed, or written and closed there reports the folder's
    // own path, coalesced like saves. False when it cannot be watched.
    bool watchFolder(const std::string& folder);
    // Ends the watch of the path (or folder); a save already seen is not reported.
    void unwatch(const std::string& path);
    bool watching(const std::string& path) const;
    // Whether a save of the path was seen and waits for its delay.
    bool pending(const std::string& path) const;

private:
    struct Shared;
    void readEvents();

    std::shared_ptr<Shared> shared_;
    int notifyFd_ = -1;
    int stopFd_ = -1;
    std::thread thread_;
};

}   // namespace platform
