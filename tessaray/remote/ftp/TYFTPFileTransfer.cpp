// What uploads and downloads of FTP sites do the same way: the run of the
// phases, progress, the data connection's open and end, the final reply.
#include "tessaray/remote/ftp/TYFTPFileTransfer.h"

#include "tessaray/model/TYGlobals.h"
#include "tessaray/model/TYRemoteFileSystemRep.h"
#include "platform/core/Format.h"
#include "tessaray/remote/ftp/TYFTPFileRep.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace tessaray {

// Resetting fd makes a second call harmless, so a transfer may close early and the destructor
// still run. Descriptor 0 is valid, hence the test for >= 0.
void TYFTPFileTransfer::LocalFile::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

TYFTPFileTransfer::TYFTPFileTransfer(TYFTPOperation& op, const RepRef& rep, TYOpCode code)
    : op_(op), rep_(rep), opCode_(code), site_(op.ftpSite()), handle_(op.ftpTargetHandle()) {}

// The subclass supplies the steps; this function fixes their order and who cleans up. undo runs
// after a failed move and also after a failed finish, but not after a failed prepare or probe, so
// those two must leave nothing behind.
TYRetCode TYFTPFileTransfer::run() {
    // Checked before setCurrentFile, so a transfer that cannot start neither shows a file nor
    // reports one as finished.
    if (!rep_ || !site_ || !handle_) return TYRetCode::Failed;
    op_.setCurrentFile(progressName(), progressSize());
    // Pairs with setCurrentFile: the destructor reports the end on each return below, the early
    // failures included, after outcome has been worked out.
    struct Finished {
        TYFTPOperation& op;
        ~Finished() { op.fileTransferFinished(); }
    } finished{op_};

    enter(Phase::Prepare);
    if (!prepare()) return TYRetCode::Failed;
    enter(Phase::Probe);
    if (!probe()) return TYRetCode::Failed;
    enter(Phase::Decide);
    decide();
    int result = move();
    if (result == 1) {
        enter(Phase::Finish);
        result = finish();
    }
    if (result != 1) {
        enter(Phase::Undo);
        undo(result);
    }
    enter(Phase::Done);
    return outcome(result);
}

TYRetCode TYFTPFileTransfer::outcome(int result) const {
    // Undoes the offset of 10 that keeps set-up results apart from 1 and 2: 13 becomes the
    // TYRetCode with value 3. Tested first, so such a result is passed on even if the operation
    // was stopped.
    if (result > 10) return static_cast<TYRetCode>(result - 10);
    if (result == 1) return TYRetCode::Done;
    return op_.connStatus() == TYConnStatus::Stopped ? TYRetCode::Cancelled : TYRetCode::Failed;
}

// --- progress -------------------------------------------------------------------------------------------

void TYFTPFileTransfer::startProgress(double size) {
    // Size and count change under one lock, so a reader holding it never sees the new size with
    // the old count.
    std::lock_guard guard(tyGlobals().threadLock);
    op_._fileTransferSize = size;
    op_._fileBytesTransferred = 0;
}

// Corrects the size while bytes are already moving; unlike startProgress it leaves the count
// alone.
void TYFTPFileTransfer::fileSizeKnown(double size) {
    std::lock_guard guard(tyGlobals().threadLock);
    op_._fileTransferSize = size;
}

// Both callbacks hold the bare op pointer, so the options must not be used after the operation is
// gone.
TYDataCopyOptions TYFTPFileTransfer::copyOptions(TYFTPOperation* op) {
    TYDataCopyOptions options;
    options.stopped = [op] { return op->connStatus() != TYConnStatus::Running; };
    options.progress = [op](double count) { op->addToBytesTransferred(count); };
    const double limit = TYRemoteFileSystemRep::networkTimeout();
    // A negative limit is passed on as 0.
    options.idleTimeout = limit > 0 ? limit : 0;
    options.wakeUp = 0.2;
    return options;
}

// --- the data connection --------------------------------------------------------------------------------

int TYFTPFileTransfer::openData(long long restart, const std::string& transferCommand, const char* mode) {
    // A nonzero result is handed up untouched; the descriptor is registered only when the stream
    // is open.
    if (const int failed = op_.openTransferData(handle_, restart, transferCommand, mode, &stream_)) return failed;
    op_.registerDescriptor(stream_->fd());
    return 0;
}

void TYFTPFileTransfer::closeData() {
    if (stream_) {
        // Taken off the operation before closing, because the system may give the same descriptor
        // number to another file at once.
        op_.registerDescriptor(-1);
        tyFDClose(&stream_);
    }
    op_.closeData();
}

int TYFTPFileTransfer::endData(const std::string& timedOutFormat, const std::string& name) {
    // The data connection closes before the final reply is read: in an upload its close is what
    // tells the server the file has ended, and waiting first could block both sides.
    closeData();
    // A stop is tested before the time-out, so a cancelled transfer adds no time-out text.
    if (!running()) return 2;
    if (op_.dataTimedOut()) {
        op_.addToErrorString(
            platform::format(timedOutFormat, site_->remoteHostName(),
                             TYRemoteFileSystemRep::timeoutText(TYRemoteFileSystemRep::networkTimeout()), name));
        handle_->closeFile();
        return 2;
    }
    readFinalReply();
    return 0;
}

void TYFTPFileTransfer::readFinalReply() {
    site_->getReply(0, handle_, op_.reply_string(), &op_.code_, op_.statusAddress());
}

void TYFTPFileTransfer::restoreReply(const std::string& text) {
    // Cut to the buffer's size and closed with a NUL; "%s" keeps percent signs in the reply from
    // being read as formats.
    std::snprintf(op_.reply_string(), op_.reply_string_.size(), "%s", text.c_str());
}

// --- what the server tells of a file --------------------------------------------------------------------

std::optional<platform::CalendarDate> TYFTPFileTransfer::probeModifyDate(TYFTPOperation& op, TYFTPFileSystemRep& site,
                                                                         const std::string& name) {
    if (site.hasMDTMCommand() == 2) return std::nullopt;
    const int cls = op.command("MDTM " + name);
    // Reply classes 1 and 2 count as success; the text must also yield a date.
    const auto date = cls > 0 && cls < 3 ? _getMDateFromReturn(op.reply_string()) : std::nullopt;
    site.hasMDTMCommand(date ? 1 : 2);
    return date;
}

std::optional<std::uint64_t> TYFTPFileTransfer::probeSize(TYFTPOperation& op, TYFTPFileSystemRep& site,
                                                          const std::string& name) {
    if (site.hasSizeCommand() == 2) return std::nullopt;
    const int cls = op.command("SIZE " + name);
    if (cls > 0 && cls < 3) {
        // Marked even when the number cannot be read from the reply: the command exists, only this
        // answer is of no use.
        site.hasSizeCommand(1);
        if (const auto size = _getExactSizeFromReturn(op.reply_string())) return size;
    } else if (op.code() == 500) {
        // Other refusals, such as 550 for a missing file, say nothing about the command, so the
        // mark stays and the next file is asked for again.
        site.hasSizeCommand(2);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> TYFTPFileTransfer::exactSizeOf(const TYFileRep& rep) {
    const double size = rep.fSize();
    if (size < 0) return std::nullopt;
    if (const auto* ftp = dynamic_cast<const TYFTPFileRep*>(&rep))
        if (const auto listed = ftp->listedBytes(); listed && static_cast<double>(*listed) == size) return listed;
    return static_cast<std::uint64_t>(size);
}

}   // namespace tessaray
