/*
 * Opening requests end in a child process: a file, name or address is resolved to a desktop entry
 * or a program, the entry becomes one or more argument vectors, and startProgram runs each of
 * them. Copy, move and similar jobs take another path, through a queue that one worker thread
 * empties in order. Both report back on the main loop through NotificationCenter, since starting a
 * program or queueing a job returns before the work is over. The mutex guards the queue, the stop
 * flag and the start of the worker, while the count of running programs is an atomic shared with
 * the waiting threads.
 */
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
#include <cctype>
#include <optional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The size test comes first because the unsigned subtraction would wrap for a text shorter than
// the suffix. A text equal to the suffix matches too.
bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// An empty path stays empty rather than turning into the current folder. Nothing is normalised:
// "../a" under "/home/u" gives "/home/u/../a".
std::string absolutePath(const std::string& path) {
    return path.empty() || path[0] == '/' ? path : FileManager::currentDirectory() + "/" + path;
}

// Trailing slashes go first, so "/a/b/" gives "/a" and not "/a/b". The root is its own parent, and
// a bare name lies in the current folder.
std::string parentFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return FileManager::currentDirectory();
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Compares the folder with its "..": another device number means a file system begins here. The
// caller passes the stat result of the same path; when ".." cannot be read the answer is false.
bool isMountPoint(const std::string& path, const struct stat& st) {
    struct stat up;
    if (::stat((path + "/..").c_str(), &up) != 0) return false;
    return up.st_dev != st.st_dev || up.st_ino == st.st_ino;   // the root is its own parent
}

// Entries of type "Link" or "Directory" do not count, so getInfoForFile treats them as plain
// files. The suffix is tested first, which spares reading every other file.
bool isApplicationEntry(const std::string& path) {
    if (!endsWith(path, ".desktop")) return false;
    const auto entry = readDesktopEntry(path);
    return entry && entry->type == "Application";
}

// The bytes of %XX escapes; none for a broken escape.
std::optional<std::string> percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two digits must follow the per cent sign: "%4" at the end of the text fails here, while
        // "%41" passes. This check also keeps std::stoi below from throwing.
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        // For "%2F" the two digits read in base 16 give 47, which is '/'. The index then skips
        // both digits, so a decoded '%' is never decoded a second time.
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

// The lower-case scheme of an address ("" when the text is none: a scheme
// is a letter followed by letters, digits, '+', '-' or '.', then ':'; no
// control character anywhere).
std::string schemeOf(const std::string& url) {
    // The loop variable is unsigned so that UTF-8 bytes from 0x80 up are not negative and taken
    // for control characters.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return "";
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return "";
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return "";
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

std::string fileName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}   // namespace

// Held by shared pointer, so the waiting threads and the blocks they post can still count down
// after the workspace has been destroyed.
struct DesktopWorkspace::Launches {
    std::atomic<std::size_t> running{0};
};

DesktopWorkspace::DesktopWorkspace(DuplicateNamer namer, std::string mountInfoPath)
    : namer_(std::move(namer)), mountInfoPath_(std::move(mountInfoPath)), launches_(std::make_shared<Launches>()) {}

// The flag is set under the mutex so that the worker cannot miss it between testing its condition
// and going to sleep. The join waits until the jobs already queued have been carried out, which
// may take long for large copies. Started programs are not waited for.
DesktopWorkspace::~DesktopWorkspace() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

// May be called on any thread: off the main thread the post is forwarded there. The block captures
// the dictionary and not the workspace, so it does not depend on the workspace's lifetime.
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

bool DesktopWorkspace::startProgram(const std::vector<std::string>& argv, const std::string& workingDirectory,
                                    const std::string& name) {
    if (argv.empty() || argv.front().empty()) return false;
    // With null input the program cannot read from the caller's terminal, and in a process group
    // of its own it does not get signals sent to the caller's group, such as Ctrl+C. No shell is
    // involved; each element of argv is one argument.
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
    // Reaped when it ends, on a thread of its own; the end is told on the
    // main loop, by whose clock the program ran at least the hand-over time
    // or not.
    auto loop = RunLoop::mainLoop();
    const double started = loop->now();
    // Weak, so that a program running for hours does not keep the main loop alive.
    std::weak_ptr<RunLoop> weakLoop = loop;
    auto launches = launches_;
    ++launches->running;
    std::thread([process, weakLoop, started, name, launches] {
        process->wait();
        auto loop = weakLoop.lock();
        // With the main loop gone there is nobody to tell, so only the count goes down.
        if (!loop) {
            --launches->running;
            return;
        }
        // A run shorter than kHandOverTime posts nothing. The count drops after the notification,
        // so an observer still sees the ended program included in runningPrograms.
        loop->post([weakLoop, started, name, launches] {
            auto loop = weakLoop.lock();
            if (loop && loop->now() - started >= kHandOverTime)
                NotificationCenter::defaultCenter().post(DidTerminateApplicationNotification, nullptr,
                                                         Value::dictionary({{ApplicationNameKey, Value(name)}}));
            --launches->running;
        });
    }).detach();
    return true;
}

bool DesktopWorkspace::launchApplication(const std::string& name) {
    // A path found here holds a '/', so the overload below takes its path branch. When nothing is
    // found the name itself is passed on and goes through that overload's own lookup.
    const std::string path = fullPathForApplication(name);
    return launchApplication(path.empty() ? name : path, {});
}

std::size_t DesktopWorkspace::runningPrograms() const { return launches_->running.load(); }

// Returns true only when every command line was started. An Exec line that takes a single file
// gives one process per file, so three files may mean three processes and three end notifications,
// all under the same entry id.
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
    const std::string id = desktopEntryIdForPath(entryPath);
    // startProgram stands left of the && so that a failed start does not keep the remaining files
    // from being opened.
    for (const auto& argv : *lines) ok = startProgram(argv, entry->workingDirectory, id) && ok;
    return ok;
}

// A name without '/' is looked up; anything else is a path, relative to the current folder if need
// be. Entries get the files through their Exec line, plain programs get them appended as they are.
bool DesktopWorkspace::launchApplication(const std::string& application, const std::vector<std::string>& files) {
    if (application.empty()) return false;
    if (application.find('/') == std::string::npos) {
        // A desktop-entry id, else a program along the PATH, else an id
        // given without its ".desktop".
        if (endsWith(application, ".desktop")) {
            // A name ending in ".desktop" is taken as an id only: when no entry has it, the PATH
            // is not tried.
            const std::string path = desktopEntryPathForId(application);
            return !path.empty() && launchEntryFile(path, files);
        }
        if (std::string program; findProgram(application, &program)) {
            std::vector<std::string> argv{program};
            argv.insert(argv.end(), files.begin(), files.end());
            return startProgram(argv, "", fileName(program));
        }
        const std::string path = desktopEntryPathForId(application + ".desktop");
        return !path.empty() && launchEntryFile(path, files);
    }
    const std::string path = absolutePath(application);
    if (endsWith(path, ".desktop")) return launchEntryFile(path, files);
    if (!findProgram(path)) return false;
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), files.begin(), files.end());
    return startProgram(argv, "", fileName(path));
}

bool DesktopWorkspace::openFile(const std::string& pathIn, const std::string& application) {
    struct stat st;
    if (pathIn.empty() || ::stat(pathIn.c_str(), &st) != 0) return false;
    const std::string path = absolutePath(pathIn);
    // A named application skips the type lookup and with it the executable test for launchers, as
    // the file is then only an argument.
    if (!application.empty()) return launchApplication(application, {path});
    std::string app, type;
    if (!getInfoForFile(path, app, type)) return false;
    // getInfoForFile leaves the application empty for this type, so it must be handled before the
    // test for an empty application below.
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

// Opens the containing folder, or rootPath when given, in the default application for folders.
// lstat is used so that a symbolic link whose target is missing still counts as present.
bool DesktopWorkspace::selectFile(const std::string& pathIn, const std::string& rootPath) {
    struct stat st;
    if (pathIn.empty() || ::lstat(pathIn.c_str(), &st) != 0) return false;
    const std::string folder = rootPath.empty() ? parentFolder(absolutePath(pathIn)) : absolutePath(rootPath);
    struct stat fs;
    if (::stat(folder.c_str(), &fs) != 0 || !S_ISDIR(fs.st_mode)) return false;
    const std::string app = defaultApplicationForType("inode/directory");
    return !app.empty() && launchEntryFile(app, {folder});
}

bool DesktopWorkspace::openURL(const std::string& url) {
    const std::string scheme = schemeOf(url);
    if (scheme.empty()) return false;
    if (scheme != "file") {
        const std::string app = defaultApplicationForType("x-scheme-handler/" + scheme);
        return !app.empty() && launchEntryFile(app, {url});
    }
    // A local page: "file:/path" or "file://[localhost]/path", without its
    // query or fragment, unescaped.
    std::string rest = url.substr(scheme.size() + 1);
    if (rest.compare(0, 2, "//") == 0) {
        const auto slash = rest.find('/', 2);
        const std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (!host.empty() && host != "localhost") return false;
        rest = slash == std::string::npos ? "" : rest.substr(slash);
    }
    // Cut before decoding, so that an escaped "%3F" or "%23" stays part of the file name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    const auto path = percentDecoded(rest);
    // A decoded "%00" is refused because a C string would end there and name another file.
    if (!path || path->empty() || path->front() != '/' || path->find('\0') != std::string::npos) return false;
    const std::string app = defaultApplicationForType("text/html");
    return !app.empty() && launchEntryFile(app, {*path});
}

// Goes by what is on disk, following symbolic links. Both results are cleared first, so a false
// return leaves them empty; true may still come with an empty application when no default is
// known.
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

// Judges by the name alone, and the file need not exist. "/tmp/a.txt/" is reduced to "a.txt",
// while a name made only of slashes gives false.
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
    // Checked on the caller's thread, so a refused request returns at once with tag 0. Failures
    // during the work itself are reported only by the later notification.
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
        // The worker starts with the first job. Testing and starting it under the mutex keeps two
        // callers from creating two threads.
        if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    }
    wake_.notify_one();
    return true;
}

// Runs on the worker thread, one job at a time in the order queued, so a later job can build on
// the result of an earlier one. The namer is called on this thread as well.
void DesktopWorkspace::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Testing the queue rather than the flag means that jobs still waiting at shutdown are
            // carried out before the thread ends.
            if (jobs_.empty()) return;   // stopping, and nothing left to do
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        std::string error;
        // The lock is already released here, so callers can queue further jobs during a long
        // operation.
        const bool ok = runFileOperation(job.operation, job.source, job.destination, job.files, namer_, &error);
        if (!ok) log(0, "DesktopWorkspace", "performFileOperation", error);
        Value info = Value::dictionary({{OperationNumberKey, Value(job.tag)}, {OperationSucceededKey, Value(ok)}});
        performOnMainThread(
            [info] { NotificationCenter::defaultCenter().post(DidPerformFileOperationNotification, nullptr, info); });
    }
}

// --- the Trash ------------------------------------------------------------------

bool DesktopWorkspace::unmountAndEjectVolume(const std::string& path, std::string& reason) {
    return unmountAndEjectVolumeAt(path, reason, mountInfoPath_);
}

// A failure does not stop the loop: the remaining items are still tried and those already moved
// stay in the Trash. False means at least one failed, with the reason in the log; an empty list
// gives true.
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

}   // namespace platform
