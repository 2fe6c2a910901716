#include "platform/workspace/DesktopWorkspace.h"

#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Process.h"
#include "platform/core/RunLoop.h"
#include "platform/workspace/DesktopEntries.h"
#include "platform/workspace/MimeTypes.h"
#include "platform/workspace/Trash.h"
#include "platform/workspace/VolumeEject.h"

#include <atomic>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string absolutePath(const std::string& path) {
    return path.empty() || path[0] == '/' ? path : FileManager::currentDirectory() + "/" + path;
}

std::string parentFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return FileManager::currentDirectory();
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isMountPoint(const std::string& path, const struct stat& st) {
    struct stat up;
    if (::stat((path + "/..").c_str(), &up) != 0) return false;
    return up.st_dev != st.st_dev || up.st_ino == st.st_ino;   // the root is its own parent
}

bool isApplicationEntry(const std::string& path) {
    if (!endsWith(path, ".desktop")) return false;
    const auto entry = readDesktopEntry(path);
    return entry && entry->type == "Application";
}

} // namespace

DesktopWorkspace::DesktopWorkspace(DuplicateNamer namer, std::string mountInfoPath)
    : namer_(std::move(namer)), mountInfoPath_(std::move(mountInfoPath)) {}

DesktopWorkspace::~DesktopWorkspace() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void DesktopWorkspace::noteFileSystemChanged(const std::string& path) {
    Value info = Value::dictionary({{kChangedPathKey, Value(path)}});
    if (RunLoop::isMainThread()) {
        NotificationCenter::defaultCenter().post(kWorkspaceDidChangeFileSystemNotification, nullptr, info);
    } else {
        performOnMainThread([info] {
            NotificationCenter::defaultCenter().post(kWorkspaceDidChangeFileSystemNotification, nullptr, info);
        });
    }
}

// --- opening ----------------------------------------------------------------

bool DesktopWorkspace::startProgram(const std::vector<std::string>& argv, const std::string& workingDirectory) {
    if (argv.empty() || argv.front().empty()) return false;
    auto process = std::make_shared<Process>(Process::Options{
        .program = argv.front(),
        .arguments = std::vector<std::string>(argv.begin() + 1, argv.end()),
        .workingDirectory = workingDirectory,
        .input = Process::Stream::null(),
        .newProcessGroup = true,
    });
    if (!process->start()) {
        log(0, "DesktopWorkspace", "startProgram", process->errorText());
        return false;
    }
    // Reaped when it ends; nobody waits for it.
    std::thread([process] { process->wait(); }).detach();
    return true;
}

bool DesktopWorkspace::launchEntryFile(const std::string& entryPath, const std::vector<std::string>& files) {
    const auto entry = readDesktopEntry(entryPath);
    if (!entry || !entry->isLaunchable()) {
        log(0, "DesktopWorkspace", "launchEntryFile", entryPath + " is not an application that can be started");
        return false;
    }
    std::string error;
    const auto lines = commandLinesForEntry(*entry, files, &error);
    if (!lines) {
        log(0, "DesktopWorkspace", "launchEntryFile", entryPath + ": " + error);
        return false;
    }
    bool ok = true;
    for (const auto& argv : *lines) ok = startProgram(argv, entry->workingDirectory) && ok;
    return ok;
}

bool DesktopWorkspace::launchApplication(const std::string& application, const std::vector<std::string>& files) {
    if (application.empty()) return false;
    if (application.find('/') == std::string::npos) {
        // A desktop-entry id, else a program along the PATH, else an id
        // given without its ".desktop".
        if (endsWith(application, ".desktop")) {
            const std::string path = desktopEntryPathForId(application);
            return !path.empty() && launchEntryFile(path, files);
        }
        if (std::string program; findProgram(application, &program)) {
            std::vector<std::string> argv{program};
            argv.insert(argv.end(), files.begin(), files.end());
            return startProgram(argv, "");
        }
        const std::string path = desktopEntryPathForId(application + ".desktop");
        return !path.empty() && launchEntryFile(path, files);
    }
    const std::string path = absolutePath(application);
    if (endsWith(path, ".desktop")) return launchEntryFile(path, files);
    if (!findProgram(path)) return false;
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), files.begin(), files.end());
    return startProgram(argv, "");
}

bool DesktopWorkspace::openFile(const std::string& pathIn, const std::string& application) {
    struct stat st;
    if (pathIn.empty() || ::stat(pathIn.c_str(), &st) != 0) return false;
    const std::string path = absolutePath(pathIn);
    if (!application.empty()) return launchApplication(application, {path});
    std::string app, type;
    if (!getInfoForFile(path, app, type)) return false;
    if (type == ApplicationFileType) {
        // A launcher opened as a document runs only when the user may
        // execute it (the desktop's mark of a trusted launcher).
        if (::access(path.c_str(), X_OK) != 0) {
            log(0, "DesktopWorkspace", "openFile", path + " is a launcher that is not marked as executable");
            return false;
        }
        return launchEntryFile(path, {});
    }
    if (app.empty()) return false;
    return launchEntryFile(app, {path});
}

bool DesktopWorkspace::selectFile(const std::string& pathIn, const std::string& rootPath) {
    struct stat st;
    if (pathIn.empty() || ::lstat(pathIn.c_str(), &st) != 0) return false;
    const std::string folder = rootPath.empty() ? parentFolder(absolutePath(pathIn)) : absolutePath(rootPath);
    struct stat fs;
    if (::stat(folder.c_str(), &fs) != 0 || !S_ISDIR(fs.st_mode)) return false;
    const std::string app = defaultApplicationForType("inode/directory");
    return !app.empty() && launchEntryFile(app, {folder});
}

bool DesktopWorkspace::getInfoForFile(const std::string& pathIn, std::string& application, std::string& type) {
    application.clear();
    type.clear();
    struct stat st;
    if (pathIn.empty() || ::stat(pathIn.c_str(), &st) != 0) return false;
    const std::string path = absolutePath(pathIn);
    if (S_ISDIR(st.st_mode)) {
        type = isMountPoint(path, st) ? FilesystemFileType : DirectoryFileType;
        application = defaultApplicationForType("inode/directory");
    } else if (S_ISREG(st.st_mode) && isApplicationEntry(path)) {
        type = ApplicationFileType;
    } else {
        type = PlainFileType;
        application = defaultApplicationForType(mimeTypeForPath(path));
    }
    return true;
}

bool DesktopWorkspace::getInfoForName(const std::string& nameIn, std::string& application, std::string& type) {
    application.clear();
    type.clear();
    std::string name = nameIn;
    while (!name.empty() && name.back() == '/') name.pop_back();
    if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (name.empty()) return false;
    if (endsWith(name, ".desktop")) {
        type = ApplicationFileType;
        return true;
    }
    type = PlainFileType;
    application = defaultApplicationForType(mimeTypeForFileName(name));
    return true;
}

// --- file operations ----------------------------------------------------------

bool DesktopWorkspace::performFileOperation(WorkspaceOperation operation, const std::string& source,
                                            const std::string& destination, const std::vector<std::string>& files,
                                            long& tag) {
    tag = 0;
    if (const std::string problem = checkFileOperation(operation, source, destination, files); !problem.empty()) {
        log(0, "DesktopWorkspace", "performFileOperation", problem);
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        // Tags are unique in the process, whichever workspace answers them.
        static std::atomic<long> nextTag{1};
        tag = nextTag++;
        jobs_.push_back({tag, operation, source, destination, files});
        if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    }
    wake_.notify_one();
    return true;
}

void DesktopWorkspace::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;   // stopping, and nothing left to do
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        std::string error;
        const bool ok = runFileOperation(job.operation, job.source, job.destination, job.files, namer_, &error);
        if (!ok) log(0, "DesktopWorkspace", "performFileOperation", error);
        Value info = Value::dictionary({{OperationNumberKey, Value(job.tag)}, {OperationSucceededKey, Value(ok)}});
        performOnMainThread([info] {
            NotificationCenter::defaultCenter().post(DidPerformFileOperationNotification, nullptr, info);
        });
    }
}

// --- the Trash ------------------------------------------------------------------

bool DesktopWorkspace::unmountAndEjectVolume(const std::string& path, std::string& reason) {
    return unmountAndEjectVolumeAt(path, reason, mountInfoPath_);
}

bool DesktopWorkspace::moveToTrash(const std::vector<std::string>& paths) {
    bool all = true;
    for (const auto& path : paths) {
        std::string error;
        if (!moveItemToTrash(path, &error, nullptr, mountInfoPath_)) {
            log(0, "DesktopWorkspace", "moveToTrash", error);
            all = false;
        }
    }
    return all;
}

} // namespace platform
