// File transfers of FTP operations: one file at a time between the local
// disk and the server's current folder, in binary or text mode, resumed
// with REST, with MDTM dates and SIZE checks, MacBinary on request, and the
// MacBinary question asked before a transfer.
//
// Byte counts are checked on every binary transfer: a download that ends
// short of the announced size fails, and a server that acknowledges REST
// but starts from the beginning is caught by the surplus of bytes (or, for
// uploads, by the remote size afterwards), after which the file moves once
// in full. A download in text mode, whose line ends may grow on the wire,
// stops once the server sends more than twice the announced size and a
// margin.
//
// Uploads go to a partial name ("NAME.typart") and are renamed when whole;
// a server that cannot rename gets the file under its own name.
#include "remote/ftp/TYFTPOperation.h"
#include "remote/ftp/TYFTPDataCopy.h"

#include "model/TYAppControllerBase.h"
#include "model/TYLocalFileRep.h"
#include "model/TYGlobals.h"
#include "model/TYOpInfo.h"
#include "platform/core/Bundle.h"
#include "platform/core/ErrorText.h"
#include "platform/core/Format.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "remote/ftp/TYFTPFileRep.h"
#include "remote/ftp/TYMacBinary.h"
#include "remote/shell/TYShellTrace.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tessaray {

namespace {

using enum codes::TYOpCode;

std::string L(const char* english) { return platform::localizedString(english); }

// A listed name that may become a local file: one plain component.
bool isLocalName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string joinLocal(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

ssize_t readSome(int fd, char* buffer, std::size_t count) {
    ssize_t n;
    do n = ::read(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    return n;
}

// The listed mode of the server file an upload replaces in the target
// folder (0: not listed, or not a plain file).
int listedModeOf(const platform::Ref<TYFileRep>& target, const std::string& name) {
    if (!target || !target->isDirectory()) return 0;
    // A link's listed mode is not that of a file.
    const platform::Ref<TYFileRep> there = target->fileWithName(name);
    return there && !there->isLink() && !there->isDirectory() && there->permissions() > 0 ? there->permissions() & 0777
                                                                                          : 0;
}

double fileSize(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 ? static_cast<double>(status.st_size) : -1;
}

// The exact size of an open file (0 when it cannot be told).
std::uint64_t fileBytes(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

// Reads the decimal digits [from, to) exactly; none when there are none or
// the number does not fit in 64 bits.
std::optional<std::uint64_t> exactNumber(const char* from, const char* to) {
    if (from >= to) return std::nullopt;
    std::uint64_t value = 0;
    for (const char* p = from; p < to; ++p) {
        if (*p < '0' || *p > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(*p - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Closes the descriptor on every way out.
struct LocalFile {
    int fd = -1;
    ~LocalFile() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// The data stream and the pending data socket are closed on every way out.
struct DataGuard {
    TYFTPOperation* op;
    TYSocketStreamPtr stream{};
    ~DataGuard() { close(); }
    void close() {
        if (stream) {
            op->registerDescriptor(-1);
            tyFDClose(&stream);
        }
        op->closeData();
    }
};

std::string countText(std::uint64_t value) { return std::to_string(value); }

// The most bytes a download in text mode may bring (-1: no size is known).
// Its line ends may grow on the wire, at most twofold (CR LF for LF), and a
// margin is left; the size is the larger of the one known and the one the
// 150 reply announces.
constexpr std::uint64_t kTextSurplusMargin = 64 * 1024;
long long textWireLimit(std::optional<std::uint64_t> known, const char* reply) {
    const std::optional<std::uint64_t> stated = _getExactSizeFrom150(reply);
    if (!known && !stated) return -1;
    const std::uint64_t size = std::max(known.value_or(0), stated.value_or(0));
    if (size > (static_cast<std::uint64_t>(LLONG_MAX) - kTextSurplusMargin) / 2) return -1;
    return static_cast<long long>(2 * size) + static_cast<long long>(kTextSurplusMargin);
}

// The modification date of the named file by MDTM, unless the server is
// known to lack the command; a server that gives no date is marked as
// lacking it, one that gives one as having it.
std::optional<platform::CalendarDate> probeModifyDate(TYFTPOperation* op, TYFTPFileSystemRep* site,
                                                      const std::string& name) {
    if (site->hasMDTMCommand() == 2) return std::nullopt;
    const int cls = op->command("MDTM " + name);
    const auto date = cls > 0 && cls < 3 ? _getMDateFromReturn(op->reply_string()) : std::nullopt;
    site->hasMDTMCommand(date ? 1 : 2);
    return date;
}

// The size of the named file by SIZE, unless the server is known to lack the
// command; nothing when it is not told. A positive reply marks the server as
// having the command, a 500 as lacking it.
std::optional<std::uint64_t> probeSize(TYFTPOperation* op, TYFTPFileSystemRep* site, const std::string& name) {
    if (site->hasSizeCommand() == 2) return std::nullopt;
    const int cls = op->command("SIZE " + name);
    if (cls > 0 && cls < 3) {
        site->hasSizeCommand(1);
        if (const auto size = _getExactSizeFromReturn(op->reply_string())) return size;
    } else if (op->code() == 500) {
        site->hasSizeCommand(2);
    }
    return std::nullopt;
}

// The exact size of a listed entry: the listing's own number where it read
// one (and the entry's size still is that number); none when unknown.
std::optional<std::uint64_t> exactSizeOf(const TYFileRep& rep) {
    const double size = rep.fSize();
    if (size < 0) return std::nullopt;
    if (const auto* ftp = dynamic_cast<const TYFTPFileRep*>(&rep))
        if (const auto listed = ftp->listedBytes(); listed && static_cast<double>(*listed) == size) return listed;
    return static_cast<std::uint64_t>(size);
}

// How the byte-copy loops of this operation stop, report progress and time
// out (no byte moving for the network time-out).
TYDataCopyOptions copyOptions(TYFTPOperation* op) {
    TYDataCopyOptions options;
    options.stopped = [op] { return op->connStatus() != TYConnStatus::Running; };
    options.progress = [op](double count) { op->addToBytesTransferred(count); };
    const double limit = TYRemoteFileSystemRep::networkTimeout();
    options.idleTimeout = limit > 0 ? limit : 0;
    options.wakeUp = 0.2;
    return options;
}

}   // namespace

// --- reply parsing ---------------------------------------------------------------------------------

std::optional<platform::CalendarDate> _getMDateFromReturn(const char* reply) {
    if (!reply) return std::nullopt;
    const char* blank = std::strchr(reply, ' ');
    if (!blank) return std::nullopt;
    std::string digits;
    for (const char* p = blank + 1; *p >= '0' && *p <= '9' && digits.size() < 14; ++p) digits += *p;
    if (digits.size() != 14) return std::nullopt;
    static const platform::TimeZone gmt = platform::TimeZone::gmt();
    return platform::CalendarDate::parse(digits, "%Y%m%d%H%M%S", gmt);
}

std::optional<std::uint64_t> _getExactSizeFromReturn(const char* reply) {
    if (!reply) return std::nullopt;
    const char* blank = std::strchr(reply, ' ');
    if (!blank) return std::nullopt;
    const char* end = blank + 1;
    while (*end >= '0' && *end <= '9') ++end;
    return exactNumber(blank + 1, end);
}

double _getSizeFromReturn(const char* reply) {
    const auto size = _getExactSizeFromReturn(reply);
    return size ? static_cast<double>(*size) : -1;
}

// Opens the data connection of a transfer (passive or active), with REST
// first when restarting; 0 when the stream is open, else what the transfer
// answers.
int TYFTPOperation::openTransferData(const platform::Ref<TYFTPFileHandle>& handle, long long restart,
                                     const std::string& transferCommand, const char* mode, TYSocketStreamPtr* stream) {
    auto site = ftpSite();
    if (!site) return 2;
    const std::string rest = platform::format("REST %ld", static_cast<long>(restart));
    if (site->isPassive()) {
        *stream = getPassivedataConn(handle);
        if (!*stream) {
            TYTrace(0, "PASSIVE DATACONN FAILED\n");
            return 2;
        }
    } else {
        const int ready = initConn(handle);
        if (ready != 1) return ready == 2 ? 2 : ready + 10;
    }
    if (restart > 0 && command(rest) > TYFTPReplyClass::PositiveIntermediate) {
        updateErrorString();
        return 2;
    }
    if (command(transferCommand) > TYFTPReplyClass::PositiveCompletion) {
        updateErrorString();
        return 2;
    }
    if (!site->isPassive()) {
        *stream = dataConn(mode);
        if (!*stream) {
            abortCommand("ABOR", handle, 1);
            return 2;
        }
    }
    return 0;
}

int TYFTPOperation::canResumeTransfer() {
    auto site = ftpSite();
    return site && site->ftpTransferType() == TYFTPTransferType::FTPTransferText ? 0 : 1;
}

int TYFTPOperation::canResumeFile(const RepRef& rep) {
    auto site = ftpSite();
    if (!site || !canResumeTransfer()) return 0;
    if (!rep || useMacBinary() || site->ftpTransferType() != TYFTPTransferType::FTPTransferByKind) return 1;
    if (auto local = std::dynamic_pointer_cast<TYLocalFileRep>(rep)) return local->isTextFile(nullptr) ? 0 : 1;
    return rep->isTextType() ? 0 : 1;
}

// --- the MacBinary question -----------------------------------------------------------------------------

int TYFTPOperation::preTransferFinished() {
    const TYOpCode code = op();
    const TYOpInfo& info = opInfo(code);
    if (info.pass != TYOpPass::Preparing) return 1;
    if (info.document) {
        useMacBinary(0);
        return 1;
    }
    const bool download = isDownloadOp(code);
    auto site = ftpSite();
    const TYMacBinaryMode mode = site ? site->macBinaryMode() : TYMacBinaryMode::MacBinaryNotApplicable;
    if (mode == TYMacBinaryMode::MacBinaryAsk) {
        const TYOperationContext operation = context();
        if (!operation.asker) {
            useMacBinary(0);
            return 1;
        }
        const std::string message =
            download ? L("Would you like to transfer the file(s) in MacBinary format?\nOtherwise only the data fork "
                         "will be transferred.")
                     : L("Would you like to convert the file(s) to MacBinary format during transfer?\nThis will "
                         "assign Type and Creator codes and also preserve the file modification time.");
        // The message goes in as an argument, never as the format.
        TYUserQuestion question{"", L("Protocol Error"), L("Yes"), L("No"), L("Always"), message};
        const int answer = operation.ask(question, TYUserQuestion::AlternateAnswer);
        if (answer == 1) {
            useMacBinary(1);
        } else if (answer == -1) {
            useMacBinary(1);
            site->macBinaryMode(TYMacBinaryMode::MacBinaryAlways);
            // A preference pane showing the site shows the new mode at once.
            platform::Ref<platform::Object> object = site;
            platform::performOnMainThread([object] {
                platform::NotificationCenter::defaultCenter().post(TYFTPFileSystemRep::kMacBinaryModeChanged, object);
            });
        } else {
            useMacBinary(0);
        }
    } else {
        useMacBinary(mode == TYMacBinaryMode::MacBinaryAlways ? 1 : 0);
    }
    return 1;
}

// --- date and size of one entry -------------------------------------------------------------------------

int TYFTPOperation::fillDateAndSizeForRep(const RepRef& rep) {
    auto site = ftpSite();
    if (!rep || !site || rep->isRoot()) return 2;
    auto parent = rep->parent();
    if (parent && cdToDir(parent->fullPath(), ftpTargetHandle(), site->needsDirStepping()) != 1) return 2;
    const std::string name = rep->filename();
    if (const auto date = probeModifyDate(this, site.get(), name)) rep->modifyDate(date);
    if (rep->isDirectory()) return 1;
    if (const auto size = probeSize(this, site.get(), name)) {
        rep->fSize(static_cast<double>(*size));
        if (auto ftp = std::dynamic_pointer_cast<TYFTPFileRep>(rep)) ftp->listedBytes(*size);
    }
    return 1;
}

// --- download -------------------------------------------------------------------------------------------

std::optional<std::uint64_t> _getExactSizeFrom150(const char* reply) {
    if (!reply) return std::nullopt;
    const std::string_view text(reply);
    std::optional<std::uint64_t> found;
    for (std::size_t at = text.find("bytes"); at != std::string_view::npos; at = text.find("bytes", at + 1)) {
        std::size_t p = at;
        while (p > 0 && text[p - 1] == ' ') --p;
        const std::size_t digitsEnd = p;
        while (p > 0 && text[p - 1] >= '0' && text[p - 1] <= '9') --p;
        if (p == digitsEnd || p == 0 || text[p - 1] != '(') continue;
        if (const auto size = exactNumber(reply + p, reply + digitsEnd)) found = size;
    }
    return found;
}

double _getSizeFrom150(const char* reply) {
    const auto size = _getExactSizeFrom150(reply);
    return size ? static_cast<double>(*size) : -1;
}

ZNWaitResult TYFTPOperation::waitForData(int fd, short events) {
    const ZNWaitResult waited =
        ZNWaitForDescriptor(fd, events, ZNWaitPolicy{statusAddress(), TYRemoteFileSystemRep::networkTimeout()});
    if (waited == ZNWaitResult::TimedOut) dataTimedOut_ = true;
    return waited;
}

int TYFTPOperation::receiveIntoFile(int dataFD, int localFD, const std::string& path, long long limit, double* count,
                                    bool* surplus) {
    TYDataCopyOptions copy = copyOptions(this);
    copy.limit = limit;
    const TYDataCopyResult moved = tyReceiveIntoFile(dataFD, localFD, copy);
    *count += moved.bytes;
    switch (moved.end) {
    case TYDataCopyEnd::Done: return 1;
    case TYDataCopyEnd::Surplus: *surplus = true; return 2;
    case TYDataCopyEnd::TimedOut: dataTimedOut_ = true; return 2;
    case TYDataCopyEnd::WriteFailed:
        addToErrorString(platform::format(L("Could not write %@ (%@)\n"), path, platform::errorText(moved.error)));
        return 2;
    default: return 2;
    }
}

TYRetCode TYFTPOperation::transferRemoteToLocal(const RepRef& rep, TYOpCode code) {
    auto site = ftpSite();
    auto handle = ftpTargetHandle();
    if (!rep || !site || !handle) return TYRetCode::Failed;
    const std::string name = rep->filename();
    // The size a listing gives a link is the link's own. Sizes are exact
    // byte counts here: the listing's own number where it read one.
    const std::optional<std::uint64_t> listedSize = rep->isLink() ? std::nullopt : exactSizeOf(*rep);
    setCurrentFile(name, rep->isLink() ? -1 : rep->fSize());
    struct Finish {
        TYFTPOperation* op;
        ~Finish() { op->fileTransferFinished(); }
    } finish{this};

    // A listed name becomes a local file only when it is one plain component.
    if (!isLocalName(name)) {
        addToErrorString(platform::format(L("%@ is not a valid local file name\n"), name));
        return TYRetCode::Failed;
    }

    // Text mode by the site's transfer type. A file that would move in text
    // mode is never continued from a byte offset: its local copy's bytes do
    // not match the server's, so a resume fetches it whole.
    const TYFTPTransferType type = site->ftpTransferType();
    const bool textByName = !useMacBinary() && type == TYFTPTransferType::FTPTransferByKind && rep->isTextType();
    const bool textMode = !useMacBinary() && (textByName || type == TYFTPTransferType::FTPTransferText);
    const bool resumes = opInfo(code).resumes && !textMode;
    char lineEnding = 0;
    if (textMode) {
        lineEnding = static_cast<char>(platform::UserDefaults::standard().integer("TYDefaultFTPLineEnding"));
        if (lineEnding == 0) lineEnding = '\n';
    }
    const std::string folder = targetDir();
    if (connStatus() == TYConnStatus::Running && ::access(folder.c_str(), W_OK) != 0) {
        addToErrorString(platform::format(L("%@ is not writable\n"), folder));
        return TYRetCode::Failed;
    }
    command(lineEnding ? "TYPE A" : "TYPE I");
    if (site->macBinaryMode() != TYMacBinaryMode::MacBinaryNotApplicable) command(useMacBinary() ? "MACB E" : "MACB D");

    const std::optional<platform::CalendarDate> date = probeModifyDate(this, site.get(), name);
    // The size of the file: SIZE, else the 150 reply's "(N bytes)", else the
    // listing; -1 while none of them told it.
    std::optional<std::uint64_t> known = listedSize;
    bool sizedByServer = false;
    if (const auto size = probeSize(this, site.get(), name)) {
        known = *size;
        sizedByServer = true;
    }

    // The file arrives under the partial name and takes the real name only
    // once it is whole. Neither name may hold anything but a regular file:
    // a link is never written through, a FIFO never opened.
    const std::string path = joinLocal(folder, name);
    const std::string partial = partialPathFor(path);
    struct stat existing {};
    const bool exists = ::lstat(path.c_str(), &existing) == 0;
    struct stat kept {};
    const bool partialExists = ::lstat(partial.c_str(), &kept) == 0;
    if ((exists && !S_ISREG(existing.st_mode)) || (partialExists && !S_ISREG(kept.st_mode))) {
        addToErrorString(
            platform::format(L("Could not open %@\n"), exists && !S_ISREG(existing.st_mode) ? path : partial));
        return TYRetCode::Failed;
    }
    // Not const: a text download by name whose content is not text goes on in binary.
    bool binary = !lineEnding && !useMacBinary();
    const bool resumable = binary && canResumeTransfer() != 0;
    // A partial file kept from an earlier attempt carries the remote file's
    // date: it is continued only while the remote file still has that date.
    const TYFileRep::Date remoteDate = date ? date : rep->modifyDate();
    const auto dateSeconds = [&] { return static_cast<time_t>(std::floor(remoteDate->unixTime())); };

    std::uint64_t restart = 0;
    if (resumes && known && *known > 0 && exists && ::access(path.c_str(), W_OK) == 0 && existing.st_size > 0 &&
        static_cast<std::uint64_t>(existing.st_size) < *known) {
        // The file to continue moves to the partial name until it is whole.
        if (::rename(path.c_str(), partial.c_str()) == 0) restart = static_cast<std::uint64_t>(existing.st_size);
    } else if (resumable && partialExists && known && *known > 0 && remoteDate && kept.st_size > 0 &&
               static_cast<std::uint64_t>(kept.st_size) < *known && kept.st_mtime == dateSeconds()) {
        restart = static_cast<std::uint64_t>(kept.st_size);
    }
    restartLocation(restart);

    bool surplus = false;
    bool opened = restart > 0;   // the partial file is this download's
    // One attempt from the restart position: 1 done, 2 failed, 3 the server
    // ignored REST (the partial file is emptied for a full attempt), 4 a
    // text download chosen by the name whose content is not text (the
    // partial file is emptied for an attempt in binary).
    auto attempt = [&](unsigned long from) -> int {
        LocalFile local;
        DataGuard data{this};
        dataTimedOut_ = false;
        opened = true;
        local.fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        struct stat info {};
        if (local.fd < 0 || ::fstat(local.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            // The user knows the file by its own name, not by the partial one.
            addToErrorString(platform::format(L("Could not open %@\n"), path));
            return 2;
        }
        // Truncated only when it holds more than the part to keep: truncating a
        // file that is empty already (one just made) makes some file systems
        // write all of it out when it is closed.
        const bool longer = static_cast<unsigned long>(info.st_size) != from;
        if ((longer && ::ftruncate(local.fd, static_cast<off_t>(from)) != 0) ||
            ::lseek(local.fd, static_cast<off_t>(from), SEEK_SET) < 0) {
            const int number = errno;
            addToErrorString(platform::format(L("Could not write %@ (%@)\n"), partial, platform::errorText(number)));
            return 2;
        }
        {
            std::lock_guard guard(tyGlobals().threadLock);
            _fileTransferSize = known ? static_cast<double>(*known) - static_cast<double>(from) : -1;
            _fileBytesTransferred = 0;
        }
        if (const int failed =
                openTransferData(handle, static_cast<long long>(from), "RETR " + name, "r", &data.stream))
            return failed;
        if (from == 0 && !sizedByServer) {
            if (const auto stated = _getExactSizeFrom150(reply_string())) {
                known = stated;
                std::lock_guard guard(tyGlobals().threadLock);
                _fileTransferSize = static_cast<double>(*known);
            }
        }
        registerDescriptor(data.stream->fd());
        int received = 1;
        double count = 0;
        if (lineEnding) {
            // Only the name chose text mode: the content must pass too, or
            // the file is fetched again in binary. Closing the data
            // connection ends the server's side; its final reply is read.
            std::optional<TYTextContentCheck> check;
            if (textByName) check.emplace(site->characterEncoding());
            received = receiveBinary(data.stream.get(), local.fd, name, 0, lineEnding, check ? &*check : nullptr,
                                     textWireLimit(known, reply_string()));
            if (received == 4) {
                surplus = true;
                received = 2;
            }
            if (received == 3) {
                data.close();
                if (connStatus() != TYConnStatus::Running) return 2;
                site->getReply(0, handle, reply_string(), &code_, statusAddress());
                if (connStatus() != TYConnStatus::Running || ::ftruncate(local.fd, 0) != 0) return 2;
                TYTrace(0, platform::format("NOT TEXT, DOWNLOADING %@ IN BINARY\n", name));
                return 4;
            }
        } else {
            // More than the file's size means a server that ignored REST (or sends a wrong file).
            // (A limit beyond the largest file there can be is none.)
            long long limit = -1;
            if (binary && known) {
                const std::uint64_t rest = *known >= from ? *known - from : 0;
                if (rest <= static_cast<std::uint64_t>(LLONG_MAX)) limit = static_cast<long long>(rest);
            }
            received = receiveIntoFile(data.stream->fd(), local.fd, partial, limit, &count, &surplus);
        }
        if (surplus && from > 0) {
            // Stop the transfer, empty the file and start over from 0.
            surplus = false;
            abortCommand("ABOR", handle, 1);
            data.close();
            if (connStatus() == TYConnStatus::Running)
                site->getReply(0, handle, reply_string(), &code_, statusAddress());
            if (::ftruncate(local.fd, 0) != 0) return 2;
            TYTrace(0, platform::format("REST IGNORED, DOWNLOADING %@ IN FULL\n", name));
            return 3;
        }
        if (surplus) {
            // The replies to the abort are not awaited: the connection goes.
            addToErrorString(
                platform::format(L("%@: the server sent more than %@ bytes\n"), name, countText(known.value_or(0))));
            abortCommand("ABOR", handle, 0);
            data.close();
            handle->closeFile();
            return 2;
        }
        data.close();
        if (connStatus() != TYConnStatus::Running) return 2;
        if (dataTimedOut_) {
            // The final reply may never come: the connection goes.
            addToErrorString(platform::format(
                L("No data from %@ within %@ seconds; the transfer of %@ was stopped\n"), site->remoteHostName(),
                TYRemoteFileSystemRep::timeoutText(TYRemoteFileSystemRep::networkTimeout()), name));
            handle->closeFile();
            return 2;
        }
        site->getReply(0, handle, reply_string(), &code_, statusAddress());
        if (connStatus() != TYConnStatus::Running) return 2;
        if (code_ >= 300) {
            updateErrorString();
            return 2;
        }
        if (received != 1) {
            addToErrorString(platform::format(L("The transfer of %@ was interrupted\n"), name));
            return 2;
        }
        // What arrived is checked against the size (in text mode the line
        // ends grow on the wire, so only a shortfall shows).
        const std::uint64_t have = lineEnding ? wireCount_ : fileBytes(local.fd);
        if (known && (binary ? have != *known : lineEnding && have < *known)) {
            addToErrorString(
                platform::format(L("%@: received %@ of %@ bytes\n"), name, countText(have), countText(*known)));
            return 2;
        }
        if (date) {
            timespec times[2];
            times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(std::floor(date->unixTime()));
            times[0].tv_nsec = times[1].tv_nsec = 0;
            (void)::futimens(local.fd, times);
        }
        const int bits = localModeForDownload(rep->permissions(), opInfo(code).document);
        if (bits >= 0) (void)::fchmod(local.fd, static_cast<mode_t>(bits));
        local.close();
        if (::rename(partial.c_str(), path.c_str()) != 0) {
            const int number = errno;
            addToErrorString(
                platform::format(L("Could not rename %@ to %@ (%@)\n"), partial, path, platform::errorText(number)));
            return 2;
        }
        return 1;
    };

    int result = attempt(static_cast<unsigned long>(restartLocation()));
    if (result == 3) {
        restartLocation(0);
        result = attempt(0);
        if (result == 3) result = 2;
    }
    if (result == 4) {
        lineEnding = 0;
        binary = true;
        command("TYPE I");
        // The size in binary, where the server gave one in text mode.
        if (sizedByServer)
            if (const auto size = probeSize(this, site.get(), name)) known = *size;
        result = attempt(0);
        if (result > 2 && result < 10) result = 2;
    }
    if (result != 1 && opened) {
        // What arrived stays under the partial name when the site can
        // continue it later; otherwise nothing of it is left.
        struct stat now {};
        const bool there = ::lstat(partial.c_str(), &now) == 0 && S_ISREG(now.st_mode);
        const std::uint64_t have = there && now.st_size > 0 ? static_cast<std::uint64_t>(now.st_size) : 0;
        if (there && resumable && !surplus && known && remoteDate && have > 0 && have < *known) {
            const timespec times[2] = {{dateSeconds(), 0}, {dateSeconds(), 0}};
            (void)::utimensat(AT_FDCWD, partial.c_str(), times, AT_SYMLINK_NOFOLLOW);
        } else if (there) {
            ::unlink(partial.c_str());
        }
    }
    // A server that closed the connection answers nothing more on it: it
    // goes, and the next item of the pass takes a new one.
    if (result != 1 && code_ == 421 && connStatus() == TYConnStatus::Running) handle->closeFile();
    if (result > 10) return static_cast<TYRetCode>(result - 10);
    if (result == 1) return TYRetCode::Done;
    return connStatus() == TYConnStatus::Stopped ? TYRetCode::Cancelled : TYRetCode::Failed;
}

TYRetCode TYFTPOperation::renewLostConnection() {
    if (connStatus() != TYConnStatus::Running) return TYRetCode::Cancelled;
    if (const auto handle = ftpTargetHandle(); handle && handle->isValidHandle()) return TYRetCode::Done;
    if (!unrenewedReason_.empty()) {
        addToErrorString(unrenewedReason_);
        return TYRetCode::Failed;
    }
    TYTrace(0, "CONNECTION LOST, TAKING A NEW ONE\n");
    const std::string kept = errorString();
    const TYRetCode allocated = allocateHandle();
    if (connStatus() != TYConnStatus::Running) return TYRetCode::Cancelled;
    if (allocated == TYRetCode::Done) {
        if (cdToDir(srcDir(), targetHandle()) == TYRetCode::Done) return TYRetCode::Done;
        updateErrorString();
        return TYRetCode::Failed;
    }
    // The site's reason, on one line.
    const std::string text = errorString();
    std::string why;
    for (std::size_t at = std::min(kept.size(), text.size()); at < text.size(); ++at) {
        const char c = text[at] == '\n' || text[at] == '\r' ? ' ' : text[at];
        if (c != ' ' || (!why.empty() && why.back() != ' ')) why += c;
    }
    while (!why.empty() && why.back() == ' ') why.pop_back();
    errorString(kept);
    auto site = ftpSite();
    unrenewedReason_ =
        platform::format(L("The connection to %@ was lost, and a new one could not be made (%@)\n"),
                         site ? site->remoteHostName() : std::string(), why.empty() ? L("no reason was given") : why);
    addToErrorString(unrenewedReason_);
    return TYRetCode::Failed;
}

// --- upload ---------------------------------------------------------------------------------------------

TYRetCode TYFTPOperation::transferLocalToRemote(const RepRef& rep, TYOpCode code, double size, int isNewEmpty) {
    auto site = ftpSite();
    auto handle = ftpTargetHandle();
    if (!rep || !site || !handle) return TYRetCode::Failed;
    const std::string localPath = rep->fullPath();
    setCurrentFile(localPath.substr(localPath.rfind('/') == std::string::npos ? 0 : localPath.rfind('/') + 1), size);
    struct Finish {
        TYFTPOperation* op;
        ~Finish() { op->fileTransferFinished(); }
    } finish{this};

    // Text mode by the site's transfer type (a resumed upload too: a file
    // that moves in text mode is never continued from a byte offset).
    bool textMode = false;
    bool textByName = false;
    char localLineEnd = '\n';
    if (!useMacBinary() && !isNewEmpty) {
        const TYFTPTransferType type = site->ftpTransferType();
        if (type == TYFTPTransferType::FTPTransferByKind) {
            textByName = true;
            if (auto local = std::dynamic_pointer_cast<TYLocalFileRep>(rep)) {
                char end = '\n';
                textMode = local->isTextFile(&end);
                localLineEnd = end;
            } else {
                textMode = rep->isTextType();
            }
        } else if (type == TYFTPTransferType::FTPTransferText) {
            textMode = true;
            localLineEnd = rep->typeString().empty() ? '\n' : '\r';
        }
    }

    LocalFile local;
    if (!isNewEmpty) {
        std::string why;
        local.fd = openForUpload(localPath, &why);
        if (local.fd < 0) {
            addToErrorString(why);
            return TYRetCode::Failed;
        }
        // A file chosen for text mode by its name or type code is converted
        // only when its content is text; otherwise it is sent as it is.
        if (textMode && textByName) textMode = TYTextContentCheck::fileIsText(local.fd, site->characterEncoding());
    }
    const bool resumes = opInfo(code).resumes && !textMode;
    const auto slash = localPath.rfind('/');
    const std::string remoteName = isNewEmpty                   ? rep->fullPath()
                                   : slash == std::string::npos ? localPath
                                                                : localPath.substr(slash + 1);
    double transferSize = size;
    if (transferSize < 0 && !isNewEmpty) {
        transferSize = fileSize(local.fd);
        if (transferSize < 0) {
            addToErrorString(platform::format(L("%@ is not readable\n"), localPath));
            return TYRetCode::Failed;
        }
    }
    if (isNewEmpty) transferSize = 0;
    const std::uint64_t localSize = isNewEmpty ? 0 : fileBytes(local.fd);
    // A file is written under a partial name and takes its own name only
    // when whole, so that an upload cut short never stands under the real
    // name and an earlier file of that name stays as it was until then.
    std::string stored = remoteName;
    if (!isNewEmpty && !resumes && site->hasRenameCommand() != 2) stored = partialPathFor(remoteName);

    // The size of the remote file: SIZE when the server has it, else the
    // reloaded listing of the target folder; none when unknown.
    auto remoteSize = [&]() -> std::optional<std::uint64_t> {
        if (const auto size = probeSize(this, site.get(), remoteName)) return size;
        auto folder = site->directoryForPath(targetDir());
        if (folder && synchronousValidate(folder) == TYRetCode::Done)
            if (auto entry = folder->fileWithName(remoteName)) return exactSizeOf(*entry);
        return std::nullopt;
    };

    restartLocation(0);
    if (resumes) {
        std::uint64_t have = 0;
        auto folder = site->directoryForPath(targetDir());
        if (folder && synchronousValidate(folder) == TYRetCode::Done)
            if (auto entry = folder->fileWithName(remoteName)) have = exactSizeOf(*entry).value_or(0);
        if (have == 0)
            if (const auto size = probeSize(this, site.get(), remoteName)) have = *size;
        if (localSize > 0 && localSize > have) restartLocation(have);
    }

    // One attempt from the restart position: 1 done, 2 failed, or initConn's result + 10.
    auto attempt = [&](unsigned long restart) -> int {
        DataGuard data{this};
        dataTimedOut_ = false;
        {
            std::lock_guard guard(tyGlobals().threadLock);
            _fileTransferSize = transferSize - static_cast<double>(restart);
            _fileBytesTransferred = 0;
        }
        command(textMode ? "TYPE A" : "TYPE I");
        if (const int failed = openTransferData(handle, restart, "STOR " + stored, "w", &data.stream)) return failed;
        registerDescriptor(data.stream->fd());
        platform::Data padding;
        int macText = 0;
        bool sendFailed = false;
        // What the socket still holds when the file ends is counted done
        // only when the server's final reply says it has it all.
        TYSendTally tally;
        if (!isNewEmpty) {
            if (useMacBinary() && !isMacBinary(localPath, localSize)) {
                std::string error;
                if (writeMacBinaryHeader(localPath, data.stream.get(), &padding, &macText, &error) != 1) {
                    addToErrorString(error);
                    abortCommand("ABOR", handle, 1);
                    return 2;
                }
            }
            if (::lseek(local.fd, static_cast<off_t>(restart), SEEK_SET) < 0) {
                abortCommand("ABOR", handle, 1);
                return 2;
            }
            bool readFailed = false;
            TYDataCopyOptions copy = copyOptions(this);
            copy.tally = &tally;
            auto ended = [&](const TYDataCopyResult& moved) {
                if (moved.end == TYDataCopyEnd::TimedOut) dataTimedOut_ = true;
                return moved.end == TYDataCopyEnd::SendFailed || moved.end == TYDataCopyEnd::TimedOut;
            };
            if (!textMode && !macText) {
                // Binary: the file goes to the socket as it is.
                const TYDataCopyResult moved = tySendFromFile(local.fd, data.stream->fd(), copy);
                readFailed = moved.end == TYDataCopyEnd::ReadFailed;
                sendFailed = ended(moved);
            } else {
                // Converted block by block: text line ends, or a MacBinary text file's LFs.
                const std::size_t page = static_cast<std::size_t>(tyPageSize());
                auto& buffer = xferbuf();
                if (buffer.size() < 8 * page) buffer.assign(8 * page, '\0');
                std::vector<char> block(textMode ? 2 * page : 0);
                while (connStatus() == TYConnStatus::Running) {
                    std::size_t count = 0;
                    const ssize_t n = readSome(local.fd, textMode ? block.data() : buffer.data(),
                                               textMode ? block.size() : buffer.size());
                    if (n <= 0) {
                        readFailed = n < 0;
                        break;
                    }
                    if (textMode) {
                        for (ssize_t i = 0; i < n; ++i) {
                            if (block[static_cast<std::size_t>(i)] == localLineEnd) {
                                buffer[count++] = '\r';
                                buffer[count++] = '\n';
                            } else {
                                buffer[count++] = block[static_cast<std::size_t>(i)];
                            }
                        }
                    } else {
                        count = static_cast<std::size_t>(n);
                        for (std::size_t i = 0; i < count; ++i)
                            if (buffer[i] == '\n') buffer[i] = '\r';
                    }
                    // A block that cannot be sent ends the upload: the file would be incomplete.
                    const TYDataCopyResult sent = tySendBytes(data.stream->fd(), buffer.data(), count, copy);
                    if (sent.end != TYDataCopyEnd::Done) {
                        sendFailed = ended(sent);
                        break;
                    }
                }
            }
            if (readFailed) {
                // What reached the server is not the whole file.
                addToErrorString(platform::format(L("%@ is not readable\n"), localPath));
                abortCommand("ABOR", handle, 1);
                return 2;
            }
            if (!sendFailed && connStatus() == TYConnStatus::Running && !padding.empty())
                sendFailed = ended(tySendBytes(data.stream->fd(), reinterpret_cast<const char*>(padding.data()),
                                               padding.size(), copy));
            // Converted blocks and padding: the upload's progress follows
            // them until they have left.
            if (!sendFailed && connStatus() == TYConnStatus::Running && (textMode || macText || !padding.empty()))
                sendFailed = ended(tyWaitUntilSent(data.stream->fd(), copy));
        }
        data.close();
        if (connStatus() != TYConnStatus::Running) return 2;
        if (dataTimedOut_) {
            // The final reply may never come: the connection goes.
            addToErrorString(platform::format(
                L("%@ took no data within %@ seconds; the transfer of %@ was stopped\n"), site->remoteHostName(),
                TYRemoteFileSystemRep::timeoutText(TYRemoteFileSystemRep::networkTimeout()), remoteName));
            handle->closeFile();
            return 2;
        }
        site->getReply(0, handle, reply_string(), &code_, statusAddress());
        if (sendFailed) {
            addToErrorString(platform::format(L("Could not send %@ to the server\n"), localPath));
            if (code_ > 299) updateErrorString();
            return 2;
        }
        if (code_ > 299) {
            updateErrorString();
            return 2;
        }
        if (tally.handed > tally.told) addToBytesTransferred(tally.handed - tally.told);
        return 1;
    };

    int result = attempt(static_cast<unsigned long>(restartLocation()));
    if (result == 1 && restartLocation() > 0 && !textMode) {
        // A server that acknowledged REST but wrote from 0 leaves the wrong size.
        if (remoteSize() != std::optional<std::uint64_t>(localSize)) {
            TYTrace(0, platform::format("REST IGNORED, UPLOADING %@ IN FULL\n", remoteName));
            restartLocation(0);
            result = attempt(0);
        }
    }
    // The partial file goes (the server's reply that ended the upload stays
    // the one reported); a stop leaves it under its partial name at most.
    auto removePartial = [&] {
        if (stored == remoteName || connStatus() != TYConnStatus::Running || !handle->isValidHandle()) return;
        const std::string reason(reply_string());
        command("DELE " + stored);
        std::snprintf(reply_string(), reply_string_.size(), "%s", reason.c_str());
    };
    // The whole upload takes its name: 1, 2 failed, 3 the server cannot
    // rename (the file goes up again under its own name).
    auto takeName = [&]() -> int {
        if (!textMode && !useMacBinary())
            if (const auto held = probeSize(this, site.get(), stored); held && *held != localSize) {
                addToErrorString(platform::format(L("%@: the server holds %@ of %@ bytes\n"), remoteName,
                                                  countText(*held), countText(localSize)));
                removePartial();
                return 2;
            }
        const int from = command("RNFR " + stored);
        if (from == TYFTPReplyClass::PositiveIntermediate &&
            command("RNTO " + remoteName) == TYFTPReplyClass::PositiveCompletion) {
            site->hasRenameCommand(1);
            return 1;
        }
        if (from != TYFTPReplyClass::PositiveIntermediate && (code_ == 500 || code_ == 502) &&
            site->hasRenameCommand() == 0) {
            site->hasRenameCommand(2);
            removePartial();
            return 3;
        }
        addToErrorString(platform::format(L("Could not rename %@ to %@\n"), stored, remoteName));
        updateErrorString();
        removePartial();
        return 2;
    };
    if (result == 1 && stored != remoteName) {
        result = takeName();
        if (result == 3) {
            TYTrace(0, platform::format("NO RENAME, UPLOADING %@ UNDER ITS OWN NAME\n", remoteName));
            stored = remoteName;
            result = attempt(0);
        }
    } else if (result == 2) {
        removePartial();
    }
    if (result > 10) return static_cast<TYRetCode>(result - 10);
    if (result != 1) return connStatus() == TYConnStatus::Stopped ? TYRetCode::Cancelled : TYRetCode::Failed;
    if (!isNewEmpty) {
        struct stat status {};
        // A saved-back file keeps the mode of the server file it replaces
        // (the editing copy has no execute bits); other uploads the local one.
        int bits = isSaveBack(code) ? listedModeOf(targetRep(), remoteName) : 0;
        if (bits == 0) bits = rep->permissions() & 0777;
        if (bits == 0 && ::fstat(local.fd, &status) == 0) bits = static_cast<int>(status.st_mode & 0777);
        command(platform::format("SITE CHMOD %o ", bits) + remoteName);
    }
    return TYRetCode::Done;
}

}   // namespace tessaray
