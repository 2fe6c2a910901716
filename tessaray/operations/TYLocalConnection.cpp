// The instance side of TYLocalConnection: the work of one local file
// operation on its worker thread.
#include "tessaray/operations/TYLocalConnection.h"

#include "tessaray/foundation/NSArrayAdditions.h"
#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/model/TYLocalFileRep.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/workspace/Workspace.h"
#include "tessaray/operations/TYLocalTools.h"
#include "platform/core/Bundle.h"
#include "platform/core/ErrorText.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TextEncoding.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/URL.h"
#include "platform/core/ValueObject.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessaray {

namespace {

std::string localized(const std::string& key) { return platform::localizedString(key); }

std::string parentPath(const std::string& path) { return stringByDeletingLastPathComponent(path, '/'); }

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.ends_with('/')) return folder + name;
    return folder + "/" + name;
}

// Something is at the path: an item reached through links, or a link itself.
bool anythingAt(const std::string& path) {
    return platform::FileManager::exists(path) || platform::FileManager::attributes(path, false).has_value();
}

// A symbolic link whose target is missing.
bool isDanglingLink(const std::string& path) {
    if (platform::FileManager::exists(path)) return false;
    const auto own = platform::FileManager::attributes(path, false);
    return own && own->isSymbolicLink();
}

// The name less its last extension (the name itself when it has none).
std::string withoutExtension(const std::string& name) {
    const std::string ext = pathExtension(name);
    return ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
}

long secondsNow() { return static_cast<long>(std::time(nullptr)); }

void noteChanged(const std::string& folder) {
    if (auto workspace = tyGlobals().workspace) workspace->noteFileSystemChanged(folder);
}

// The folder that gained an item is read again, and shown, by the main
// thread: a worker running the operation may not update the displays.
void reloadOnMainThread(const platform::Ref<TYFileRep>& folder) {
    if (!folder) return;
    if (platform::RunLoop::isMainThread()) {
        folder->reloadSelf();
        return;
    }
    platform::RunLoop::main().post([folder] { folder->reloadSelf(); });
}

}   // namespace

TYLocalConnection::TYLocalConnection() {
    op(TYOpCode::None);
    perms(0);
}

TYLocalConnection::~TYLocalConnection() {
    if (platform::logEnabled(4))
        platform::logLine(4, platform::format("%@:%s - %@", "TYLocalConnection", "dealloc", ""));
    stopObserving();
}

TYFileRepClass TYLocalConnection::directoryRepClass() const { return TYFileRep::repClass<TYLocalDirRep>(); }

TYFileRepClass TYLocalConnection::fileRepClass() const { return TYFileRep::repClass<TYFileRep>(); }

std::vector<std::string> TYLocalConnection::backupPaths() const {
    std::lock_guard guard(backupLock_);
    return backupPaths_;
}

void TYLocalConnection::backupPaths(const std::vector<std::string>& paths) {
    std::lock_guard guard(backupLock_);
    backupPaths_ = paths;
}

platform::FileManager::ErrorHandler TYLocalConnection::handler() {
    return [this](const std::string& error, const std::string& path) {
        return fileManagerShouldProceedAfterError(error, path);
    };
}

bool TYLocalConnection::fileManagerShouldProceedAfterError(const std::string& error, const std::string& path) {
    addToErrorString(platform::format("%@ %@\n", error, path));
    returnValue(2);
    return true;
}

// --- URL download (op 59) ---------------------------------------------------------------------

namespace {

// The running download tool, known to the cancel from its start until it
// is reaped. Leaving early (an exception) kills and reaps it.
class RunningAgent {
public:
    RunningAgent(platform::Process& tool, platform::Process*& slot, TYLocalConnection& owner)
        : tool_(tool), slot_(slot), owner_(owner) {
        std::lock_guard guard(tyGlobals().waitLock);
        owner_.pid(tool_.pid());
        slot_ = &tool_;
        // A cancel that came before the tool was known to it.
        if (owner_.connStatus() == TYConnStatus::Stopped) tool_.kill(SIGKILL);
    }
    ~RunningAgent() {
        if (!reaped_) {
            tool_.kill(SIGKILL);
            reap();
        }
    }
    RunningAgent(const RunningAgent&) = delete;
    RunningAgent& operator=(const RunningAgent&) = delete;

    // Waits for the tool to end and reaps it. The wait itself holds no
    // lock, so a cancel is never held up by a tool that closed its output
    // and goes on running; a kill after the reaping is refused by the
    // process object, so it can never reach a process that took over the id.
    platform::Process::Status reap() {
        const auto status = tool_.wait();
        std::lock_guard guard(tyGlobals().waitLock);
        slot_ = nullptr;
        owner_.pid(0);
        reaped_ = true;
        return status;
    }

private:
    platform::Process& tool_;
    platform::Process*& slot_;
    TYLocalConnection& owner_;
    bool reaped_ = false;
};

bool arrayHas(const platform::Array& array, const std::string& text) {
    for (const auto& value : array)
        if (value.isString() && value.asString() == text) return true;
    return false;
}

int clampPercent(double value) {
    if (!(value > 0)) return 0;
    return value >= 100 ? 100 : static_cast<int>(value);
}

// Whole units per second of the elapsed time; 0 until a whole second has
// passed.
int perSecond(double amount, std::uint32_t seconds) {
    if (seconds == 0 || !(amount > 0)) return 0;
    const double rate = amount / seconds;
    return rate >= 2147483647.0 ? 2147483647 : static_cast<int>(rate);
}

// Seconds left at the rate; 0 while the rate is not known.
int secondsLeft(double rest, int rate) {
    if (rate <= 0 || !(rest > 0)) return 0;
    const double left = rest / rate;
    return left >= 2147483647.0 ? 2147483647 : static_cast<int>(left);
}

}   // namespace

TYRetCode TYLocalConnection::runDownloadAgent() {
    auto& defaults = platform::standardUserDefaults();
    if (connStatus() == TYConnStatus::Stopped) return TYRetCode::Cancelled;
    const std::string agent = defaults.string("TYDownloadAgent");
    if (agent.empty() || !anythingAt(agent)) {
        addToErrorString(platform::format(localized("Download Agent %@ does not exist, download aborted"), agent));
        return TYRetCode::Failed;
    }

    // Only a URL of the kinds the tool is meant for reaches it, and only
    // with a name that stays in the download folder.
    const std::string url = downloadURL();
    const auto parts = platform::splitURL(url);
    const std::string shown = TYDownloadAgent::displayText(url);
    if (!TYDownloadAgent::acceptsURL(parts)) {
        addToErrorString(platform::format(
            localized("Cannot download %@: only http, https and ftp URLs with a host can be downloaded"), shown));
        return TYRetCode::Failed;
    }
    const std::string given = newName();
    const std::string name = given.empty() ? TYDownloadAgent::fileNameOf(*parts) : given;
    if (!TYDownloadAgent::isFileName(name)) {
        addToErrorString(platform::format(localized("Cannot download %@: \"%@\" is not a file name"), shown, name));
        return TYRetCode::Failed;
    }
    const std::string proxy = TYDownloadAgent::proxyFor(parts->scheme);
    reportProgress(platform::format(localized("Initializing for download from %@"), parts->host));

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        std::fprintf(stderr, "socketpair: %s\n", platform::errorText(errno).c_str());
        return TYRetCode::Failed;
    }
    const auto arguments = TYDownloadAgent::argumentVector(agent, url, given, resumeLocation(), proxy);
    std::string folder = targetDir();
    if (folder.empty()) folder = defaults.string("TYDownloadDirectory");
    if (platform::logEnabled(2))
        for (std::size_t i = 0; i < arguments.size(); ++i)
            platform::logLine(2,
                              platform::format("ITEM[%d]: |%s|", static_cast<int>(i), i == 1 ? shown : arguments[i]));

    // The tool's three streams are the child's end of the pair, except that
    // a password reaches it on a pipe of its standard input (never as an
    // argument, which every user of the machine can read).
    using Stream = platform::Process::Stream;
    const std::string config = TYDownloadAgent::configText(agent, url);
    platform::Process tool({.program = agent,
                            .arguments = std::vector<std::string>(arguments.begin() + 1, arguments.end()),
                            .workingDirectory = folder,
                            .input = config.empty() ? Stream::descriptor(pair[1]) : Stream::pipe(),
                            .output = Stream::descriptor(pair[1]),
                            .error = Stream::descriptor(pair[1])});
    const bool started = tool.start();
    ::close(pair[1]);
    if (!started) {
        ::close(pair[0]);
        addToErrorString(tool.errorText() + "\n");
        return TYRetCode::Failed;
    }
    if (!config.empty()) {
        // A few hundred bytes at most: the pipe takes them at once.
        (void)tool.write(config);
        tool.closeInput();
    }

    TYRetCode result;
    {
        RunningAgent running(tool, agent_, *this);
        // A cancel also shuts the reading end down.
        registerDescriptor(pair[0]);
        // The output is taken line by line (a line ends at "\n", or at the
        // "\r" the tool writes before each progress update): it may write a
        // byte at a time, so a read can end anywhere in a line. A progress
        // line still being written counts once it has all 12 fields, as
        // its percent, size and time left are complete then.
        bool headerSeen = false;
        bool first = true;
        std::string line;
        const auto takeProgress = [&](const std::string& text) {
            if (const auto progress = TYDownloadAgent::parseProgress(text)) {
                downloadProgress(*progress, name, first);
                first = false;
            }
        };
        const auto takeLine = [&](const std::string& text) {
            if (!headerSeen && text.find("Speed") != std::string::npos) headerSeen = true;
            if (!headerSeen)
                addToErrorString(text);
            else
                takeProgress(text);
        };
        char buffer[1024];
        for (;;) {
            const ssize_t count = ::read(pair[0], buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            for (ssize_t i = 0; i < count; ++i) {
                line.push_back(buffer[i]);
                if (buffer[i] == '\n' || buffer[i] == '\r') {
                    takeLine(line);
                    line.clear();
                }
            }
            if (headerSeen && !line.empty()) takeProgress(line);
        }
        if (!line.empty()) takeLine(line);
        totalTransferFinished();
        registerDescriptor(-1);
        ::close(pair[0]);
        const auto status = running.reap();

        if (connStatus() == TYConnStatus::Stopped)
            result = TYRetCode::Cancelled;
        else if (!status.exited) {
            addToErrorString("File Operation Terminated");
            result = TYRetCode::Cancelled;
        } else if (status.exitCode != 0)
            result = TYRetCode::Failed;
        else
            result = TYRetCode::Done;
    }
    return result == TYRetCode::Done ? afterDownload(name) : result;
}

void TYLocalConnection::downloadProgress(const TYDownloadAgent::Progress& progress, const std::string& name,
                                         bool first) {
    if (first) {
        transactionDisplayType(2);
        setTotalTransferSize(progress.size);
        setCurrentFile(name, progress.size);
    }
    std::lock_guard guard(tyGlobals().threadLock);
    _fetaString.assign(progress.timeLeft);
    _fileTransferSize = progress.size;
    const double done = progress.size * progress.percent * 0.01;
    _fileBytesTransferred = done;
    _totalBytesTransferred = done;
    _fileTransferPercent =
        progress.size > 0 ? clampPercent(done / progress.size * 100) : clampPercent(progress.percent);
    _totalTransferPercent = _fileTransferPercent;
    const std::uint32_t t = now();
    _lastReportTime = t;
    _totalTimeLapsed = (_totalTransferStart == 0 || t < _totalTransferStart) ? 0 : t - _totalTransferStart;
    _fileTimeLapsed = (_fileTransferStart == 0 || t < _fileTransferStart) ? 0 : t - _fileTransferStart;
    _totalTransferAvg = perSecond(done, _totalTimeLapsed);
    _fileTransferAvg = perSecond(done, _fileTimeLapsed);
    _totalETA = secondsLeft(_totalTransferSize - done, _totalTransferAvg);
    _fileETA = secondsLeft(progress.size - done, _fileTransferAvg);
}

TYRetCode TYLocalConnection::afterDownload(const std::string& name) {
    auto& defaults = platform::standardUserDefaults();
    const std::string folder = targetDir();
    if (defaults.boolean("TYDownloadDecode")) {
        const RepRef target = targetRep();
        RepRef file;
        if (target) {
            target->reloadSelf();
            file = target->fileWithName(name);
        }
        if (!file) {
            errorString(platform::format(localized("Cannot find %@ in the Download Folder, download failed"), name));
            return TYRetCode::Failed;
        }
        if (file->isCompressed()) {
            if (arrayHas(defaults.array("TYSelfOpenCompressedExtensions"), lowercaseString(pathExtension(name)))) {
                // Expanded in place; how that went is not the download's result.
                srcFileReps({file});
                executeFileOp(TYOpCode::Decompress, target, nullptr, connectionKey());
            } else if (auto workspace = context().workspace) {
                workspace->openFile(file->fullPath(), defaults.string("TYDefaultDecompressApp"));
            }
        }
    }
    noteChanged(folder.empty() ? defaults.string("TYDownloadDirectory") : folder);
    return TYRetCode::Done;
}

void TYLocalConnection::deallocateHandle() {
    {
        std::lock_guard guard(tyGlobals().waitLock);
        if (pid() > 0 && agent_) agent_->kill(SIGKILL);
        connStatus(TYConnStatus::Stopped);
    }
    TYConnection::deallocateHandle();
}

// --- the worker's body ------------------------------------------------------------------------

TYRetCode TYLocalConnection::executeThreadCommand(const std::string& key, TYOpCode op,
                                                  const platform::Ref<platform::Object>& /*arg*/,
                                                  platform::Ref<platform::Object>* returnObject) {
    TYRetCode result;
    try {
        result = executeFileOp(op, targetRep(), srcRep(), key);
    } catch (const std::exception& e) {
        addToErrorString(e.what());
        result = TYRetCode::Failed;
    }
    const std::string text = errorString();
    if (returnObject && !text.empty())
        *returnObject =
            platform::box(platform::Value(platform::TextEncoding::encodeLossy(text, platform::TextEncoding::ASCII)));
    return result;
}

TYRetCode TYLocalConnection::executeFileOp(TYOpCode op, const RepRef& target, const RepRef& source,
                                           const std::string& /*key*/) {
    using enum codes::TYOpCode;
    returnValue(1);
    // A download cancelled before it started ends as cancelled.
    if (op == Download) return runDownloadAgent();
    if (connStatus() == TYConnStatus::Stopped) return TYRetCode::Done;
    switch (op) {
    case NewFile: return static_cast<TYRetCode>(createEmptyFile(target));
    case NewFolder: return static_cast<TYRetCode>(createFolder(target));
    default: break;
    }
    bool failed = false;
    for (const auto& item : srcFileReps()) {
        returnValue(1);
        if (connStatus() == TYConnStatus::Stopped) return TYRetCode::Done;
        if (!item) continue;
        int status = 1;
        switch (op) {
        case SetPermissions:
            execPerms(item);
            status = returnValue();
            break;
        case Rename: status = renameItem(item); break;
        case Size: getLocalSizeFor(source); break;
        case DropLink:
            if (target && target == item->parent())
                status = relativeLink(item);
            else
                status = placedLink(item, target);
            break;
        case Compress: status = archive(item); break;
        case SetGroup:
        case SetOwner: status = changeOwnership(item, op); break;
        case Decompress: status = expand(item); break;
        default: {
            const std::string path = item->fullPath();
            if (!anythingAt(path))
                platform::logLine(0, platform::format("%@:%s - %@", "TYLocalConnection", "executeFileOp",
                                                      platform::format("%@ does not exist!", path)));
            break;
        }
        }
        if (status == 2 || returnValue() == 2) failed = true;
    }
    return (failed || !errorString().empty()) ? TYRetCode::Failed : TYRetCode::Done;
}

// --- new file and folder ------------------------------------------------------------------------

int TYLocalConnection::createEmptyFile(const RepRef& target) {
    const std::string path = target ? target->fullPath() : std::string();
    // Never truncates or replaces what is there, and never writes through a link.
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        addToErrorString(platform::format(localized("\nCannot create file %@"), path));
        return 2;
    }
    ::close(fd);
    reloadOnMainThread(target->parent());
    return 1;
}

int TYLocalConnection::createFolder(const RepRef& target) {
    const std::string path = target ? target->fullPath() : std::string();
    if (path.empty() || !platform::FileManager::createDirectory(path)) {
        addToErrorString(platform::format(localized("\nCannot create directory %@"), path));
        return 2;
    }
    reloadOnMainThread(target->parent());
    return 1;
}

// --- rename -------------------------------------------------------------------------------------

int TYLocalConnection::renameItem(const RepRef& rep) {
    const std::string oldPath = rep->fullPath();
    const std::string newPath = joinPath(parentPath(oldPath), newName());
    std::string error;

    // Only the letter case changes, and the volume sees both names as one
    // file: go through a temporary name.
    if (lowercaseString(oldPath) == lowercaseString(newPath)) {
        bool sameFile = rep->isHFS();
        if (!sameFile) {
            const auto a = platform::FileManager::attributes(oldPath, false);
            const auto b = platform::FileManager::attributes(newPath, false);
            sameFile = a && b && a->device == b->device && a->inode == b->inode;
        }
        if (sameFile) {
            const std::string temporary = platform::format("%@_%ld", newPath, secondsNow());
            if (!platform::FileManager::move(oldPath, temporary, nullptr, handler())) return returnValue();
            if (platform::FileManager::move(temporary, newPath, &error)) return 1;
            // Another item holds the new name after all: the item keeps its own.
            addToErrorString(error + "\n");
            platform::FileManager::move(temporary, oldPath);
            return 2;
        }
    }

    // An item at the new name is set aside only when it is a dangling link;
    // anything else there is the user's and is never removed.
    std::string aside;
    if (anythingAt(newPath)) {
        if (!isDanglingLink(newPath)) {
            addToErrorString(platform::format(localized("Renaming %@ failed:\n%@ already exists and cannot be moved"),
                                              oldPath, newPath));
            return 2;
        }
        aside = platform::format("%@_%ld", newPath, secondsNow());
        if (!platform::FileManager::move(newPath, aside, nullptr, handler())) {
            addToErrorString(platform::format(localized("Renaming %@ failed:\n%@ already exists and cannot be moved"),
                                              oldPath, newPath));
            return 2;
        }
    }
    if (platform::FileManager::move(oldPath, newPath, &error)) {
        if (!aside.empty()) platform::FileManager::remove(aside);
        return 1;
    }
    addToErrorString(error.empty() ? platform::format("Cannot move %@\n", oldPath) : error + "\n");
    if (!aside.empty() && !anythingAt(newPath)) platform::FileManager::move(aside, newPath);
    return 2;
}

// --- links --------------------------------------------------------------------------------------

int TYLocalConnection::relativeLink(const RepRef& rep) {
    const std::string name = rep->filename();
    const auto parent = rep->parent();
    const std::string folder = parent ? parent->fullPath() : parentPath(rep->fullPath());
    const auto run = tools::run("ln", {"-s", "--", name, "./linkto_" + name}, folder);
    int status = 1;
    if (!run.success) {
        addToErrorString(run.errorText());
        status = 2;
    }
    if (parent) noteChanged(parent->fullPath());
    return status;
}

std::string TYLocalConnection::backupPathForPath(const std::string& path) {
    std::string candidate = path + ".tybackup";
    while (anythingAt(candidate)) candidate += "_";
    return candidate;
}

int TYLocalConnection::placedLink(const RepRef& rep, const RepRef& target) {
    if (!target) return 2;
    const std::string dest = joinPath(target->fullPath(), rep->filename());
    int status = 1;
    std::string backup;
    if (anythingAt(dest)) {
        backup = backupPathForPath(dest);
        if (!platform::FileManager::copy(dest, backup, nullptr, {}, platform::FileManager::CopyMode::Preserving)) {
            platform::FileManager::remove(backup);
            return 2;
        }
        if (!platform::FileManager::remove(dest)) status = 2;
    }
    std::string error;
    if (status == 1 && !platform::FileManager::createSymbolicLink(dest, rep->fullPath(), &error)) {
        addToErrorString(error + "\n");
        status = 2;
    }
    if (status != 1 && !backup.empty() && !anythingAt(dest))
        platform::FileManager::copy(backup, dest, nullptr, handler(), platform::FileManager::CopyMode::Preserving);
    if (!backup.empty()) platform::FileManager::remove(backup, nullptr, handler());
    if (auto parent = rep->parent()) noteChanged(parent->fullPath());
    return status;
}

// --- archive and expand ---------------------------------------------------------------------------

int TYLocalConnection::archive(const RepRef& rep) {
    const std::string path = rep->fullPath();
    const std::string dir = parentPath(path);
    const std::string name = rep->filename();
    const bool deleteAfter = platform::standardUserDefaults().boolean("TYDeleteArchivesAfterExpanding");
    const bool ok =
        tools::pipeToFile({"tar", {"cf", "-", "--", name}}, tools::Command{"gzip", {"-c"}}, dir, name + ".tar.gz");
    if (!ok) return 2;
    if (deleteAfter) tools::run("rm", {"-rf", "--", name}, dir);
    return 1;
}

int TYLocalConnection::expand(const RepRef& rep) {
    const std::string path = rep->fullPath();
    const std::string dir = parentPath(path);
    const std::string name = rep->filename();
    const std::string ext = lowercaseString(pathExtension(name));
    const bool tarball = name.find(".tar") != std::string::npos || name.find(".tgz") != std::string::npos;
    const bool deleteAfter = platform::standardUserDefaults().boolean("TYDeleteArchivesAfterExpanding");

    bool ok;
    if (ext == "zip") {
        ok = tools::run("unzip", {"-oq", "./" + name}, dir).success;
    } else if (tarball && ext == "tar") {
        ok = tools::run("tar", {"xfpo", "./" + name}, dir).success;
    } else if (tarball) {
        ok = tools::pipe({"gunzip", {"-c", "--", name}}, {"tar", {"xfpo", "-"}}, dir);
    } else {
        const std::string output = withoutExtension(name);
        if (output.empty() || output == name) {
            addToErrorString(platform::format(localized("Cannot expand %@: its name has no extension\n"), path));
            return 2;
        }
        ok = tools::pipeToFile({"gunzip", {"-f", "-c", "--", name}}, std::nullopt, dir, output);
    }
    if (!ok) return 2;
    if (deleteAfter) tools::run("rm", {"-rf", "--", name}, dir);
    return 1;
}

// --- group and owner -------------------------------------------------------------------------------

int TYLocalConnection::changeOwnership(const RepRef& rep, TYOpCode op) {
    const bool group = op == TYOpCode::SetGroup;
    std::vector<std::string> arguments;
    if (recursiveFlag()) arguments.emplace_back("-R");
    arguments.emplace_back("--");
    arguments.push_back(group ? groupName() : ownerName());
    arguments.push_back(rep->fullPath());
    const auto run = tools::run(group ? "/usr/bin/chgrp" : "/usr/bin/chown", arguments, "");
    if (!run.started) {
        addToErrorString(platform::format(localized("Could not set ownership:\n%s"), run.startError));
        return 2;
    }
    if (!group)
        if (auto site = rep->fsRep()) {
            auto names = site->ownerNames();
            if (tyAddObjectIfAbsent(names, ownerName())) site->ownerNames(names);
        }
    if (!run.success) {
        addToErrorString(run.errorText());
        return 2;
    }
    return 1;
}

// --- permissions -----------------------------------------------------------------------------------

void TYLocalConnection::execPerms(const RepRef& rep) {
    const std::string path = rep->fullPath();
    int mode = perms();
    // Bits of the changed-flag mask keep each item's own value; the others
    // take the new ones. Items inside a folder changed with its contents
    // are read from the disk one by one.
    const int unchanged = changedFlag() & 07777;
    const auto modeOf = [&](int current) {
        return (current & unchanged) | (perms() & 07777 & ~unchanged) | (current & ~07777);
    };
    if (auto source = srcRep(); source && source->isMultiple())
        mode = modeOf(rep->permissions());
    else if (unchanged != 0) {
        const auto own = platform::FileManager::attributes(path, false);
        mode = modeOf(own ? static_cast<int>(own->permissions) : rep->permissions());
    }
    if (platform::logEnabled(4))
        platform::logLine(4, platform::format("%@:%s - %@", "TYLocalConnection", "execPerms",
                                              platform::format("setPerms %@\n", path)));
    if (connStatus() == TYConnStatus::Stopped) return;
    const auto apply = [&](const std::string& item, int itemMode) {
        std::string error;
        if (!platform::FileManager::setPermissions(item, static_cast<mode_t>(itemMode & 07777), &error))
            fileManagerShouldProceedAfterError(error, item);
    };
    if (recursiveFlag()) {
        const auto entries = platform::FileManager::subpaths(path);
        for (const auto& entry : entries.value_or(std::vector<std::string>{})) {
            if (connStatus() == TYConnStatus::Stopped) return;
            const std::string full = joinPath(path, entry);
            if (platform::logEnabled(6))
                platform::logLine(6, platform::format("%@:%s - %@", "TYLocalConnection", "execPerms",
                                                      platform::format("filepath;%@\n", full)));
            // A link has no permissions of its own: changing them would
            // change what it points to, which may lie outside the tree.
            const auto own = platform::FileManager::attributes(full, false);
            if (own && own->isSymbolicLink()) continue;
            apply(full, unchanged != 0 && own ? modeOf(static_cast<int>(own->permissions)) : mode);
        }
    }
    if (connStatus() == TYConnStatus::Running) apply(path, mode);
}

}   // namespace tessaray
