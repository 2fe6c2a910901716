// Uploads of FTP sites: one local file into the current remote folder, in
// binary or text mode, resumed with REST, MacBinary on request, under a
// partial name until whole.
#include "tessaray/remote/ftp/TYFTPFileUpload.h"

#include "tessaray/model/TYLocalFileRep.h"
#include "tessaray/model/TYOpInfo.h"
#include "tessaray/model/TYRemoteFileSystemRep.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "tessaray/remote/ftp/TYMacBinary.h"
#include "tessaray/remote/shell/TYShellTrace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace tessaray {

namespace {

std::string L(const char* english) { return platform::localizedString(english); }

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

std::string lastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}   // namespace

TYFTPFileUpload::TYFTPFileUpload(TYFTPOperation& op, const RepRef& rep, TYOpCode code, double size, int isNewEmpty)
    : TYFTPFileTransfer(op, rep, code), size_(size), newEmpty_(isNewEmpty != 0) {}

std::string TYFTPFileUpload::progressName() const { return lastComponent(rep_->fullPath()); }

// --- Prepare ----------------------------------------------------------------------------------------------

bool TYFTPFileUpload::prepare() {
    localPath_ = rep_->fullPath();
    chooseMode();
    if (!openLocal()) return false;
    resumes_ = opInfo(opCode_).resumes && !textMode_;
    remoteName_ = newEmpty_ ? rep_->fullPath() : lastComponent(localPath_);
    transferSize_ = size_;
    if (transferSize_ < 0 && !newEmpty_) {
        transferSize_ = fileSize(local_.fd);
        if (transferSize_ < 0) {
            op_.addToErrorString(platform::format(L("%@ is not readable\n"), localPath_));
            return false;
        }
    }
    if (newEmpty_) transferSize_ = 0;
    localSize_ = newEmpty_ ? 0 : fileBytes(local_.fd);
    nameTarget();
    return true;
}

// Text mode by the site's transfer type (a resumed upload too: a file that
// moves in text mode is never continued from a byte offset).
void TYFTPFileUpload::chooseMode() {
    if (op_.useMacBinary() || newEmpty_) return;
    const TYFTPTransferType type = site_->ftpTransferType();
    if (type == TYFTPTransferType::FTPTransferByKind) {
        textByName_ = true;
        if (auto local = std::dynamic_pointer_cast<TYLocalFileRep>(rep_)) {
            char end = '\n';
            textMode_ = local->isTextFile(&end);
            localLineEnd_ = end;
        } else {
            textMode_ = rep_->isTextType();
        }
    } else if (type == TYFTPTransferType::FTPTransferText) {
        textMode_ = true;
        localLineEnd_ = rep_->typeString().empty() ? '\n' : '\r';
    }
}

bool TYFTPFileUpload::openLocal() {
    if (newEmpty_) return true;
    std::string why;
    local_.fd = TYConnection::openForUpload(localPath_, &why);
    if (local_.fd < 0) {
        op_.addToErrorString(why);
        return false;
    }
    // A file chosen for text mode by its name or type code is converted only
    // when its content is text; otherwise it is sent as it is.
    if (textMode_ && textByName_) textMode_ = TYTextContentCheck::fileIsText(local_.fd, site_->characterEncoding());
    return true;
}

// A file is written under a partial name and takes its own name only when
// whole, so that an upload cut short never stands under the real name and an
// earlier file of that name stays as it was until then.
void TYFTPFileUpload::nameTarget() {
    stored_ = remoteName_;
    if (!newEmpty_ && !resumes_ && site_->hasRenameCommand() != 2) stored_ = TYConnection::partialPathFor(remoteName_);
}

// --- Probe and Decide -------------------------------------------------------------------------------------

// What the server holds of a file to continue: its listed size in the
// reloaded target folder, else SIZE.
bool TYFTPFileUpload::probe() {
    if (!resumes_) return true;
    auto folder = site_->directoryForPath(op_.targetDir());
    if (folder && op_.synchronousValidate(folder) == TYRetCode::Done)
        if (auto entry = folder->fileWithName(remoteName_)) held_ = exactSizeOf(*entry).value_or(0);
    if (held_ == 0)
        if (const auto size = probeSize(op_, *site_, remoteName_)) held_ = *size;
    return true;
}

void TYFTPFileUpload::decide() {
    op_.restartLocation(0);
    if (resumes_ && localSize_ > 0 && localSize_ > held_) op_.restartLocation(held_);
}

std::optional<std::uint64_t> TYFTPFileUpload::remoteSize() {
    if (const auto size = probeSize(op_, *site_, remoteName_)) return size;
    auto folder = site_->directoryForPath(op_.targetDir());
    if (folder && op_.synchronousValidate(folder) == TYRetCode::Done)
        if (auto entry = folder->fileWithName(remoteName_)) return exactSizeOf(*entry);
    return std::nullopt;
}

// --- Open and Copy ----------------------------------------------------------------------------------------

int TYFTPFileUpload::move() {
    int result = attempt(op_.restartLocation());
    if (result == 1 && op_.restartLocation() > 0 && !textMode_) {
        // A server that acknowledged REST but wrote from 0 leaves the wrong size.
        if (remoteSize() != std::optional<std::uint64_t>(localSize_)) {
            TYTrace(0, platform::format("REST IGNORED, UPLOADING %@ IN FULL\n", remoteName_));
            op_.restartLocation(0);
            result = attempt(0);
        }
    }
    return result;
}

int TYFTPFileUpload::attempt(std::uint64_t restart) {
    DataScope data{*this};
    enter(Phase::Open);
    clearDataTimeout();
    startProgress(transferSize_ - static_cast<double>(restart));
    op_.command(textMode_ ? "TYPE A" : "TYPE I");
    if (const int failed = openData(static_cast<long long>(restart), "STOR " + stored_, "w")) return failed;
    enter(Phase::Copy);
    bool sendFailed = false;
    // What the socket still holds when the file ends is counted done only
    // when the server's final reply says it has it all.
    TYSendTally tally;
    if (!newEmpty_)
        if (const int aborted = sendFile(restart, &tally, &sendFailed); aborted != 1) return aborted;
    if (const int ended =
            endData(L("%@ took no data within %@ seconds; the transfer of %@ was stopped\n"), remoteName_))
        return ended;
    if (sendFailed) {
        op_.addToErrorString(platform::format(L("Could not send %@ to the server\n"), localPath_));
        if (op_.code() > 299) op_.updateErrorString();
        return 2;
    }
    if (op_.code() > 299) {
        op_.updateErrorString();
        return 2;
    }
    if (tally.handed > tally.told) op_.addToBytesTransferred(tally.handed - tally.told);
    return 1;
}

int TYFTPFileUpload::sendFile(std::uint64_t restart, TYSendTally* tally, bool* sendFailed) {
    platform::Data padding;
    int macText = 0;
    if (op_.useMacBinary() && !isMacBinary(localPath_, localSize_)) {
        std::string error;
        if (writeMacBinaryHeader(localPath_, stream_.get(), &padding, &macText, &error) != 1) {
            op_.addToErrorString(error);
            abortTransfer();
            return 2;
        }
    }
    if (::lseek(local_.fd, static_cast<off_t>(restart), SEEK_SET) < 0) {
        abortTransfer();
        return 2;
    }
    bool readFailed = false;
    TYDataCopyOptions copy = copyOptions(&op_);
    copy.tally = tally;
    if (!textMode_ && !macText) {
        // Binary: the file goes to the socket as it is.
        const TYDataCopyResult moved = tySendFromFile(local_.fd, stream_->fd(), copy);
        readFailed = moved.end == TYDataCopyEnd::ReadFailed;
        *sendFailed = sendEnded(moved);
    } else {
        readFailed = !sendConverted(copy, sendFailed);
    }
    if (readFailed) {
        // What reached the server is not the whole file.
        op_.addToErrorString(platform::format(L("%@ is not readable\n"), localPath_));
        abortTransfer();
        return 2;
    }
    if (!*sendFailed && running() && !padding.empty())
        *sendFailed =
            sendEnded(tySendBytes(stream_->fd(), reinterpret_cast<const char*>(padding.data()), padding.size(), copy));
    // Converted blocks and padding: the upload's progress follows them until
    // they have left.
    if (!*sendFailed && running() && (textMode_ || macText || !padding.empty()))
        *sendFailed = sendEnded(tyWaitUntilSent(stream_->fd(), copy));
    return 1;
}

bool TYFTPFileUpload::sendConverted(const TYDataCopyOptions& copy, bool* sendFailed) {
    const std::size_t page = static_cast<std::size_t>(tyPageSize());
    auto& buffer = op_.xferbuf();
    if (buffer.size() < 8 * page) buffer.assign(8 * page, '\0');
    std::vector<char> block(textMode_ ? 2 * page : 0);
    while (running()) {
        std::size_t count = 0;
        const ssize_t n =
            readSome(local_.fd, textMode_ ? block.data() : buffer.data(), textMode_ ? block.size() : buffer.size());
        if (n <= 0) return n == 0;
        if (textMode_) {
            for (ssize_t i = 0; i < n; ++i) {
                if (block[static_cast<std::size_t>(i)] == localLineEnd_) {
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
        const TYDataCopyResult sent = tySendBytes(stream_->fd(), buffer.data(), count, copy);
        if (sent.end != TYDataCopyEnd::Done) {
            *sendFailed = sendEnded(sent);
            break;
        }
    }
    return true;
}

bool TYFTPFileUpload::sendEnded(const TYDataCopyResult& moved) {
    if (moved.end == TYDataCopyEnd::TimedOut) noteDataTimeout();
    return moved.end == TYDataCopyEnd::SendFailed || moved.end == TYDataCopyEnd::TimedOut;
}

// --- Finish and Undo --------------------------------------------------------------------------------------

int TYFTPFileUpload::finish() {
    int result = 1;
    if (stored_ != remoteName_) {
        result = takeName();
        if (result == 3) {
            TYTrace(0, platform::format("NO RENAME, UPLOADING %@ UNDER ITS OWN NAME\n", remoteName_));
            stored_ = remoteName_;
            result = attempt(0);
            if (result == 1) enter(Phase::Finish);
        }
    }
    if (result == 1 && !newEmpty_) setRemoteMode();
    return result;
}

int TYFTPFileUpload::takeName() {
    if (!textMode_ && !op_.useMacBinary())
        if (const auto held = probeSize(op_, *site_, stored_); held && *held != localSize_) {
            op_.addToErrorString(platform::format(L("%@: the server holds %@ of %@ bytes\n"), remoteName_,
                                                  std::to_string(*held), std::to_string(localSize_)));
            return 2;
        }
    const int from = op_.command("RNFR " + stored_);
    if (from == TYFTPReplyClass::PositiveIntermediate &&
        op_.command("RNTO " + remoteName_) == TYFTPReplyClass::PositiveCompletion) {
        site_->hasRenameCommand(1);
        return 1;
    }
    if (from != TYFTPReplyClass::PositiveIntermediate && (op_.code() == 500 || op_.code() == 502) &&
        site_->hasRenameCommand() == 0) {
        site_->hasRenameCommand(2);
        removePartial();
        return 3;
    }
    op_.addToErrorString(platform::format(L("Could not rename %@ to %@\n"), stored_, remoteName_));
    op_.updateErrorString();
    return 2;
}

// A saved-back file keeps the mode of the server file it replaces (the
// editing copy has no execute bits); other uploads the local one.
void TYFTPFileUpload::setRemoteMode() {
    struct stat status {};
    int bits = isSaveBack(opCode_) ? listedModeOf(op_.targetRep(), remoteName_) : 0;
    if (bits == 0) bits = rep_->permissions() & 0777;
    if (bits == 0 && ::fstat(local_.fd, &status) == 0) bits = static_cast<int>(status.st_mode & 0777);
    op_.command(platform::format("SITE CHMOD %o ", bits) + remoteName_);
}

// A failed upload's partial file goes (where the server cannot rename, it
// went before the file went up again under its own name).
void TYFTPFileUpload::undo(int result) {
    if (result == 2) removePartial();
}

void TYFTPFileUpload::removePartial() {
    if (stored_ == remoteName_ || !running() || !handle_->isValidHandle()) return;
    const std::string reason(op_.reply_string());
    op_.command("DELE " + stored_);
    restoreReply(reason);
}

}   // namespace tessaray
