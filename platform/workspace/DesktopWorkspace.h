// The workspace of a freedesktop desktop.
//
// Opening: a file's MIME type comes from the shared MIME database, its
// application from the mimeapps.list files and the desktop entries of the
// XDG folders (DesktopEntries.h). Programs are started with an argument
// vector (never a shell line), each in a process group of its own, and
// reaped when they end. A desktop entry file is itself an application; when
// it is opened as a document it is started only when the user may execute
// it, the desktop's sign of a trusted launcher, so that a downloaded entry
// never runs its command unasked.
//
// File operations run one after the other on a worker thread of the
// workspace: performFileOperation answers a positive tag at once and, when
// the operation has ended, DidPerformFileOperationNotification is posted on
// the main loop's default notification centre with the tag and whether it
// succeeded. What can be refused before starting (names that are not there,
// a name already taken) is refused at once with tag 0.
//
// Every program started is reaped when it ends, and its end is posted as
// DidTerminateApplicationNotification (Workspace.h) on the main loop, unless
// it ended within kHandOverTime of its start, both read on the main loop's
// clock.
//
// noteFileSystemChanged posts WorkspaceDidChangeFileSystemNotification
// (user information "path") on the default centre for whoever watches
// folders; on the main thread at once, from another thread through the main
// loop.
//
// The opening questions, noteFileSystemChanged and the Trash may be asked
// from any thread; the object must outlive no more than the main loop's use
// of it (its destructor finishes the queued operations first).
#pragma once

#include "platform/workspace/FileOperations.h"
#include "platform/workspace/Volumes.h"
#include "platform/workspace/Workspace.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

inline constexpr const char* kWorkspaceDidChangeFileSystemNotification = "WorkspaceDidChangeFileSystemNotification";
inline constexpr const char* kChangedPathKey = "path";

class DesktopWorkspace : public Workspace {
public:
    // namer names duplicates (none: defaultDuplicateName), called on the
    // operations' worker thread; mountInfoPath is
    // the mount table that tells the volumes apart for the Trash.
    explicit DesktopWorkspace(DuplicateNamer namer = {}, std::string mountInfoPath = kSystemMountInfoPath);
    // Waits for the queued file operations to end.
    ~DesktopWorkspace() override;
    DesktopWorkspace(const DesktopWorkspace&) = delete;
    DesktopWorkspace& operator=(const DesktopWorkspace&) = delete;

    void noteFileSystemChanged(const std::string& path) override;
    bool openFile(const std::string& path, const std::string& application) override;
    bool selectFile(const std::string& path, const std::string& rootPath) override;
    // Through the handler of "x-scheme-handler/<scheme>"; a "file:" address
    // (no host, or "localhost") as its path through the text/html handler.
    bool openURL(const std::string& url) override;
    bool getInfoForFile(const std::string& path, std::string& application, std::string& type) override;
    bool getInfoForName(const std::string& name, std::string& application, std::string& type) override;
    bool performFileOperation(WorkspaceOperation operation, const std::string& source, const std::string& destination,
                              const std::vector<std::string>& files, long& tag) override;
    bool moveToTrash(const std::vector<std::string>& paths) override;
    // Through udisks2 (VolumeEject.h), on the calling thread.
    bool unmountAndEjectVolume(const std::string& path, std::string& reason) override;

    // Starts the application (a desktop-entry id, a desktop entry's path or
    // a program) with the files (absolute paths) as its arguments; false
    // when it cannot be found or started.
    bool launchApplication(const std::string& application, const std::vector<std::string>& files);
    // The application named (a desktop-entry id or Name, a program along
    // the PATH, or a path), with no file.
    bool launchApplication(const std::string& name) override;
    // The programs started whose end has not been handled on the main loop
    // yet (any thread).
    std::size_t runningPrograms() const;

private:
    struct Job {
        long tag;
        WorkspaceOperation operation;
        std::string source, destination;
        std::vector<std::string> files;
    };
    void work();
    bool launchEntryFile(const std::string& entryPath, const std::vector<std::string>& files);
    // name: what the end's notification calls the program.
    bool startProgram(const std::vector<std::string>& argv, const std::string& workingDirectory,
                      const std::string& name);

    DuplicateNamer namer_;
    std::string mountInfoPath_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread worker_;   // started with the first operation
    // Shared with the threads that reap the started programs.
    struct Launches;
    std::shared_ptr<Launches> launches_;
};

}   // namespace platform
