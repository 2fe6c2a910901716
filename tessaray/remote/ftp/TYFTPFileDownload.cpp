// Downloads of FTP sites: one remote file into the target folder, in binary
// or text mode, resumed with REST, with the MDTM date and SIZE checks, under
// a partial name until whole.
#include "tessaray/remote/ftp/TYFTPFileDownload.h"

#include "tessaray/model/TYOpInfo.h"
#include "platform/core/Bundle.h"
#include "platform/core/ErrorText.h"
#include "platform/core/Format.h"
#include "platform/core/UserDefaults.h"
#include "tessaray/remote/shell/TYShellTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>

namespace tessaray {

namespace {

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

// The exact size of an open file (0 when it cannot be told).
std::uint64_t fileBytes(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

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

}   // namespace

TYFTPFileDownload::TYFTPFileDownload(TYFTPOperation& op, const RepRef& rep, TYOpCode code)
    : TYFTPFileTransfer(op, rep, code) {}

time_t TYFTPFileDownload::dateSeconds() const { return static_cast<time_t>(std::floor(remoteDate_->unixTime())); }

// --- Prepare and Probe ------------------------------------------------------------------------------------

bool TYFTPFileDownload::prepare() {
    name_ = rep_->filename();
    // The size a listing gives a link is the link's own. Sizes are exact byte
    // counts here: the listing's own number where it read one.
    if (!rep_->isLink()) known_ = exactSizeOf(*rep_);
    // A listed name becomes a local file only when it is one plain component.
    if (!isLocalName(name_)) {
        op_.addToErrorString(platform::format(L("%@ is not a valid local file name\n"), name_));
        return false;
    }
    chooseMode();
    const std::string folder = op_.targetDir();
    if (running() && ::access(folder.c_str(), W_OK) != 0) {
        op_.addToErrorString(platform::format(L("%@ is not writable\n"), folder));
        return false;
    }
    path_ = joinLocal(folder, name_);
    partial_ = TYConnection::partialPathFor(path_);
    return true;
}

// Text mode by the site's transfer type. A file that would move in text mode
// is never continued from a byte offset: its local copy's bytes do not match
// the server's, so a resume fetches it whole.
void TYFTPFileDownload::chooseMode() {
    const TYFTPTransferType type = site_->ftpTransferType();
    textByName_ = !op_.useMacBinary() && type == TYFTPTransferType::FTPTransferByKind && rep_->isTextType();
    textMode_ = !op_.useMacBinary() && (textByName_ || type == TYFTPTransferType::FTPTransferText);
    resumes_ = opInfo(opCode_).resumes && !textMode_;
    if (textMode_) {
        lineEnding_ = static_cast<char>(platform::UserDefaults::standard().integer("TYDefaultFTPLineEnding"));
        if (lineEnding_ == 0) lineEnding_ = '\n';
    }
    binary_ = !lineEnding_ && !op_.useMacBinary();
    resumable_ = binary_ && op_.canResumeTransfer() != 0;
}

bool TYFTPFileDownload::probe() {
    op_.command(lineEnding_ ? "TYPE A" : "TYPE I");
    if (site_->macBinaryMode() != TYMacBinaryMode::MacBinaryNotApplicable)
        op_.command(op_.useMacBinary() ? "MACB E" : "MACB D");
    date_ = probeModifyDate(op_, *site_, name_);
    if (const auto size = probeSize(op_, *site_, name_)) {
        known_ = *size;
        sizedByServer_ = true;
    }
    remoteDate_ = date_ ? date_ : rep_->modifyDate();
    return namesFree();
}

// Neither name may hold anything but a regular file: a link is never written
// through, a FIFO never opened.
bool TYFTPFileDownload::namesFree() {
    exists_ = ::lstat(path_.c_str(), &existing_) == 0;
    partialExists_ = ::lstat(partial_.c_str(), &kept_) == 0;
    if ((exists_ && !S_ISREG(existing_.st_mode)) || (partialExists_ && !S_ISREG(kept_.st_mode))) {
        op_.addToErrorString(
            platform::format(L("Could not open %@\n"), exists_ && !S_ISREG(existing_.st_mode) ? path_ : partial_));
        return false;
    }
    return true;
}

// --- Decide ---------------------------------------------------------------------------------------------

void TYFTPFileDownload::decide() {
    std::uint64_t restart = 0;
    if (resumes_ && known_ && *known_ > 0 && exists_ && ::access(path_.c_str(), W_OK) == 0 && existing_.st_size > 0 &&
        static_cast<std::uint64_t>(existing_.st_size) < *known_) {
        // The file to continue moves to the partial name until it is whole.
        if (::rename(path_.c_str(), partial_.c_str()) == 0) restart = static_cast<std::uint64_t>(existing_.st_size);
    } else if (resumable_ && partialExists_ && known_ && *known_ > 0 && remoteDate_ && kept_.st_size > 0 &&
               static_cast<std::uint64_t>(kept_.st_size) < *known_ && kept_.st_mtime == dateSeconds()) {
        restart = static_cast<std::uint64_t>(kept_.st_size);
    }
    op_.restartLocation(restart);
    opened_ = restart > 0;
}

// --- Open and Copy ----------------------------------------------------------------------------------------

int TYFTPFileDownload::move() {
    int result = attempt(op_.restartLocation());
    if (result == 3) {
        op_.restartLocation(0);
        result = attempt(0);
        if (result == 3) result = 2;
    }
    if (result == 4) {
        lineEnding_ = 0;
        binary_ = true;
        op_.command("TYPE I");
        // The size in binary, where the server gave one in text mode.
        if (sizedByServer_)
            if (const auto size = probeSize(op_, *site_, name_)) known_ = *size;
        result = attempt(0);
        if (result > 2 && result < 10) result = 2;
    }
    return result;
}

int TYFTPFileDownload::attempt(std::uint64_t from) {
    const int result = receiveFile(from);
    if (result != 1) local_.close();
    return result;
}

int TYFTPFileDownload::receiveFile(std::uint64_t from) {
    DataScope data{*this};
    enter(Phase::Open);
    clearDataTimeout();
    opened_ = true;
    if (!openPartial(from)) return 2;
    startProgress(known_ ? static_cast<double>(*known_) - static_cast<double>(from) : -1);
    if (const int failed = openData(static_cast<long long>(from), "RETR " + name_, "r")) return failed;
    if (from == 0 && !sizedByServer_) {
        if (const auto stated = _getExactSizeFrom150(op_.reply_string())) {
            known_ = stated;
            fileSizeKnown(static_cast<double>(*known_));
        }
    }
    enter(Phase::Copy);
    int received = 1;
    if (lineEnding_) {
        received = receiveText();
        if (received == 4) {
            surplus_ = true;
            received = 2;
        }
        if (received == 3) return endNotText();
    } else {
        received = receiveData(from);
    }
    if (surplus_) return endSurplus(from);
    return endReceived(received);
}

bool TYFTPFileDownload::openPartial(std::uint64_t from) {
    local_.fd = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat info {};
    if (local_.fd < 0 || ::fstat(local_.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // The user knows the file by its own name, not by the partial one.
        op_.addToErrorString(platform::format(L("Could not open %@\n"), path_));
        return false;
    }
    // Truncated only when it holds more than the part to keep: truncating a
    // file that is empty already (one just made) makes some file systems
    // write all of it out when it is closed.
    const bool longer = static_cast<std::uint64_t>(info.st_size) != from;
    if ((longer && ::ftruncate(local_.fd, static_cast<off_t>(from)) != 0) ||
        ::lseek(local_.fd, static_cast<off_t>(from), SEEK_SET) < 0) {
        const int number = errno;
        op_.addToErrorString(platform::format(L("Could not write %@ (%@)\n"), partial_, platform::errorText(number)));
        return false;
    }
    return true;
}

// Only the name chose text mode: the content must pass too, or the file is
// fetched again in binary.
int TYFTPFileDownload::receiveText() {
    std::optional<TYTextContentCheck> check;
    if (textByName_) check.emplace(site_->characterEncoding());
    return op_.receiveBinary(stream_.get(), local_.fd, name_, 0, lineEnding_, check ? &*check : nullptr,
                             textWireLimit(known_, op_.reply_string()));
}

// More than the file's size means a server that ignored REST (or sends a
// wrong file). (A limit beyond the largest file there can be is none.)
int TYFTPFileDownload::receiveData(std::uint64_t from) {
    long long limit = -1;
    if (binary_ && known_) {
        const std::uint64_t rest = *known_ >= from ? *known_ - from : 0;
        if (rest <= static_cast<std::uint64_t>(LLONG_MAX)) limit = static_cast<long long>(rest);
    }
    double count = 0;
    return op_.receiveIntoFile(stream_->fd(), local_.fd, partial_, limit, &count, &surplus_);
}

// Closing the data connection ends the server's side; its final reply is read.
int TYFTPFileDownload::endNotText() {
    closeData();
    if (!running()) return 2;
    readFinalReply();
    if (!running() || ::ftruncate(local_.fd, 0) != 0) return 2;
    TYTrace(0, platform::format("NOT TEXT, DOWNLOADING %@ IN BINARY\n", name_));
    return 4;
}

int TYFTPFileDownload::endSurplus(std::uint64_t from) {
    if (from > 0) {
        // Stop the transfer, empty the file and start over from 0.
        surplus_ = false;
        abortTransfer(1);
        closeData();
        if (running()) readFinalReply();
        if (::ftruncate(local_.fd, 0) != 0) return 2;
        TYTrace(0, platform::format("REST IGNORED, DOWNLOADING %@ IN FULL\n", name_));
        return 3;
    }
    // The replies to the abort are not awaited: the connection goes.
    op_.addToErrorString(
        platform::format(L("%@: the server sent more than %@ bytes\n"), name_, std::to_string(known_.value_or(0))));
    abortTransfer(0);
    closeData();
    handle_->closeFile();
    return 2;
}

int TYFTPFileDownload::endReceived(int received) {
    if (const int ended = endData(L("No data from %@ within %@ seconds; the transfer of %@ was stopped\n"), name_))
        return ended;
    if (!running()) return 2;
    if (op_.code() >= 300) {
        op_.updateErrorString();
        return 2;
    }
    if (received != 1) {
        op_.addToErrorString(platform::format(L("The transfer of %@ was interrupted\n"), name_));
        return 2;
    }
    // What arrived is checked against the size (in text mode the line ends
    // grow on the wire, so only a shortfall shows).
    const std::uint64_t have = lineEnding_ ? op_.wireCount() : fileBytes(local_.fd);
    if (known_ && (binary_ ? have != *known_ : lineEnding_ && have < *known_)) {
        op_.addToErrorString(
            platform::format(L("%@: received %@ of %@ bytes\n"), name_, std::to_string(have), std::to_string(*known_)));
        return 2;
    }
    return 1;
}

// --- Finish and Undo --------------------------------------------------------------------------------------

// The whole file takes the remote file's date and its mode, then its name.
int TYFTPFileDownload::finish() {
    if (date_) {
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(std::floor(date_->unixTime()));
        times[0].tv_nsec = times[1].tv_nsec = 0;
        (void)::futimens(local_.fd, times);
    }
    const int bits = TYConnection::localModeForDownload(rep_->permissions(), opInfo(opCode_).document);
    if (bits >= 0) (void)::fchmod(local_.fd, static_cast<mode_t>(bits));
    local_.close();
    if (::rename(partial_.c_str(), path_.c_str()) != 0) {
        const int number = errno;
        op_.addToErrorString(
            platform::format(L("Could not rename %@ to %@ (%@)\n"), partial_, path_, platform::errorText(number)));
        return 2;
    }
    return 1;
}

// What arrived stays under the partial name when the site can continue it
// later; otherwise nothing of it is left. A server that closed the
// connection answers nothing more on it: it goes, and the next item of the
// pass takes a new one.
void TYFTPFileDownload::undo(int /*result*/) {
    if (opened_) {
        struct stat now {};
        const bool there = ::lstat(partial_.c_str(), &now) == 0 && S_ISREG(now.st_mode);
        const std::uint64_t have = there && now.st_size > 0 ? static_cast<std::uint64_t>(now.st_size) : 0;
        if (there && resumable_ && !surplus_ && known_ && remoteDate_ && have > 0 && have < *known_) {
            const timespec times[2] = {{dateSeconds(), 0}, {dateSeconds(), 0}};
            (void)::utimensat(AT_FDCWD, partial_.c_str(), times, AT_SYMLINK_NOFOLLOW);
        } else if (there) {
            ::unlink(partial_.c_str());
        }
    }
    if (op_.code() == 421 && running()) handle_->closeFile();
}

}   // namespace tessaray
