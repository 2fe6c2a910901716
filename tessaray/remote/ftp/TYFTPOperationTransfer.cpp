// File transfers of FTP operations: one file at a time between the local
// disk and the server's current folder, each run in phases by a
// TYFTPFileUpload or TYFTPFileDownload (see TYFTPFileTransfer.h); here are
// what they rest on: the data connection's set-up, the replies' dates and
// sizes, the receiving loop's ends, a lost connection's renewal, and the
// MacBinary question asked before a transfer.
#include "tessaray/remote/ftp/TYFTPOperation.h"
#include "tessaray/remote/ftp/TYFTPDataCopy.h"
#include "tessaray/remote/ftp/TYFTPFileDownload.h"
#include "tessaray/remote/ftp/TYFTPFileTransfer.h"
#include "tessaray/remote/ftp/TYFTPFileUpload.h"

#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYLocalFileRep.h"
#include "tessaray/model/TYOpInfo.h"
#include "platform/core/Bundle.h"
#include "platform/core/ErrorText.h"
#include "platform/core/Format.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "tessaray/remote/ftp/TYFTPFileRep.h"
#include "tessaray/remote/shell/TYShellTrace.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tessaray {

namespace {

using enum codes::TYOpCode;

std::string L(const char* english) { return platform::localizedString(english); }

// Reads the decimal digits [from, to) exactly; none when there are none or
// the number does not fit in 64 bits.
std::optional<std::uint64_t> exactNumber(const char* from, const char* to) {
    // An empty range counts as no number, so a reply with a blank but no digits after it gives
    // none instead of 0.
    if (from >= to) return std::nullopt;
    std::uint64_t value = 0;
    for (const char* p = from; p < to; ++p) {
        if (*p < '0' || *p > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(*p - '0');
        // Checks before multiplying, as unsigned overflow would wrap silently. With value
        // 1844674407370955161, digit 5 passes and gives exactly UINT64_MAX, while digit 6 lowers
        // the bound to 1844674407370955160 and the number is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}   // namespace

// --- reply parsing ---------------------------------------------------------------------------------

std::optional<platform::CalendarDate> _getMDateFromReturn(const char* reply) {
    if (!reply) return std::nullopt;
    // The reply code before the first blank is skipped without being looked at. An error text is
    // turned away only because 14 digits do not follow the blank.
    const char* blank = std::strchr(reply, ' ');
    if (!blank) return std::nullopt;
    std::string digits;
    // Stops after 14 digits, so a fraction is dropped: "213 20240131120000.123" gives the same
    // date as the reply without ".123".
    for (const char* p = blank + 1; *p >= '0' && *p <= '9' && digits.size() < 14; ++p) digits += *p;
    if (digits.size() != 14) return std::nullopt;
    // MDTM replies give UTC, so parsing them in the local zone would shift each date by the zone's
    // offset.
    static const platform::TimeZone gmt = platform::TimeZone::gmt();
    return platform::CalendarDate::parse(digits, "%Y%m%d%H%M%S", gmt);
}

// Takes the digits right after the first blank: "213 1048576" gives 1048576. Text in that place,
// or a number too large for 64 bits, gives none.
std::optional<std::uint64_t> _getExactSizeFromReturn(const char* reply) {
    if (!reply) return std::nullopt;
    const char* blank = std::strchr(reply, ' ');
    if (!blank) return std::nullopt;
    const char* end = blank + 1;
    while (*end >= '0' && *end <= '9') ++end;
    return exactNumber(blank + 1, end);
}

// -1 stands for an unknown size, since 0 is a real one. Above 2^53 a double may round, so exact
// comparisons need _getExactSizeFromReturn.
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
        // Results other than 1 and 2 are moved up by 10, so that a 0 from initConn becomes 10 and
        // is not taken for "stream is open".
        const int ready = initConn(handle);
        if (ready != 1) return ready == 2 ? 2 : ready + 10;
    }
    // REST goes out after the data connection's commands and directly before the transfer command
    // it applies to. An intermediate reply is the normal answer here; only a higher class ends the
    // transfer. A restart of 0 sends nothing.
    if (restart > 0 && command(rest) > TYFTPReplyClass::PositiveIntermediate) {
        updateErrorString();
        return 2;
    }
    // Here an intermediate reply is already a failure: the transfer command has to be answered
    // with a preliminary or a completion reply.
    if (command(transferCommand) > TYFTPReplyClass::PositiveCompletion) {
        updateErrorString();
        return 2;
    }
    // In active mode the server connects to us only once it has taken the transfer command, so the
    // stream is fetched here. In passive mode it was opened before the command.
    if (!site->isPassive()) {
        *stream = dataConn(mode);
        if (!*stream) {
            // The server has already accepted the transfer command at this point, so it is told to
            // give the transfer up.
            abortCommand("ABOR", handle, 1);
            return 2;
        }
    }
    return 0;
}

// Text transfers may change line endings, so a byte offset on one side need not match the other,
// and resuming is refused. Without a site this answers 1; canResumeFile tests for the site itself
// first.
int TYFTPOperation::canResumeTransfer() {
    auto site = ftpSite();
    return site && site->ftpTransferType() == TYFTPTransferType::FTPTransferText ? 0 : 1;
}

int TYFTPOperation::canResumeFile(const RepRef& rep) {
    auto site = ftpSite();
    if (!site || !canResumeTransfer()) return 0;
    // The file's own kind matters only when the transfer type is chosen by kind. With MacBinary,
    // another transfer type or no entry at all, the answer of canResumeTransfer stands.
    if (!rep || useMacBinary() || site->ftpTransferType() != TYFTPTransferType::FTPTransferByKind) return 1;
    if (auto local = std::dynamic_pointer_cast<TYLocalFileRep>(rep)) return local->isTextFile(nullptr) ? 0 : 1;
    return rep->isTextType() ? 0 : 1;
}

// --- the MacBinary question -----------------------------------------------------------------------------

int TYFTPOperation::preTransferFinished() {
    // Every path answers 1; the decision itself is left in useMacBinary for the transfers that
    // follow.
    const TYOpCode code = op();
    const TYOpInfo& info = opInfo(code);
    // The choice is made in the preparing pass alone; in other passes the flag stays as it was
    // set.
    if (info.pass != TYOpPass::Preparing) return 1;
    if (info.document) {
        useMacBinary(0);
        return 1;
    }
    const bool download = isDownloadOp(code);
    auto site = ftpSite();
    // Without a site the mode cannot be MacBinaryAsk, so the branch below may use site without
    // another check, and the last branch turns MacBinary off.
    const TYMacBinaryMode mode = site ? site->macBinaryMode() : TYMacBinaryMode::MacBinaryNotApplicable;
    if (mode == TYMacBinaryMode::MacBinaryAsk) {
        const TYOperationContext operation = context();
        // With nobody to ask, the answer is no, and the site's mode stays at asking.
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
        // 1 is Yes and -1 is Always; anything else counts as No. Always also changes the site's
        // mode, so later operations on it are not asked again.
        if (answer == 1) {
            useMacBinary(1);
        } else if (answer == -1) {
            useMacBinary(1);
            site->macBinaryMode(TYMacBinaryMode::MacBinaryAlways);
            // A preference pane showing the site shows the new mode at once.
            platform::Ref<platform::Object> object = site;
            // The lambda holds its own reference, which keeps the site alive until the main thread
            // has posted the notification.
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
    // The probes below send the bare file name, so the server's current folder has to be the
    // parent's first.
    if (parent && cdToDir(parent->fullPath(), ftpTargetHandle(), site->needsDirStepping()) != 1) return 2;
    const std::string name = rep->filename();
    if (const auto date = TYFTPFileTransfer::probeModifyDate(*this, *site, name)) rep->modifyDate(date);
    // For a folder only the date is asked; its size is left untouched.
    if (rep->isDirectory()) return 1;
    if (const auto size = TYFTPFileTransfer::probeSize(*this, *site, name)) {
        // The size is kept twice: as a double for general use, and as exact bytes where the entry
        // is an FTP one.
        rep->fSize(static_cast<double>(*size));
        if (auto ftp = std::dynamic_pointer_cast<TYFTPFileRep>(rep)) ftp->listedBytes(*size);
    }
    // 1 means that the entry could be asked about, not that anything was filled: a date or size
    // the server did not give leaves the old value.
    return 1;
}

// --- download -------------------------------------------------------------------------------------------

std::optional<std::uint64_t> _getExactSizeFrom150(const char* reply) {
    if (!reply) return std::nullopt;
    const std::string_view text(reply);
    std::optional<std::uint64_t> found;
    // Goes through all occurrences of "bytes" and keeps the last that fits, because a file name
    // earlier in the reply may look like a size: "150 Opening a(5 bytes) (1234 bytes)" gives 1234.
    for (std::size_t at = text.find("bytes"); at != std::string_view::npos; at = text.find("bytes", at + 1)) {
        std::size_t p = at;
        while (p > 0 && text[p - 1] == ' ') --p;
        const std::size_t digitsEnd = p;
        while (p > 0 && text[p - 1] >= '0' && text[p - 1] <= '9') --p;
        // From "bytes" the scan has stepped back over blanks and digits; only a number directly
        // after "(" counts. The test for p == 0 comes first, so that text[p - 1] is never read
        // before the start.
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
    // Remembered in a member because the callers of a wait may pass on only a general failure;
    // receiveIntoFile sets the same flag for its own timeouts.
    if (waited == ZNWaitResult::TimedOut) dataTimedOut_ = true;
    return waited;
}

// Answers 1 only when the copy ended as Done. The bytes moved are added to *count even on failure,
// and *surplus is only ever set to true, so the caller must initialize both.
int TYFTPOperation::receiveIntoFile(int dataFD, int localFD, const std::string& path, long long limit, double* count,
                                    bool* surplus) {
    TYDataCopyOptions copy = TYFTPFileTransfer::copyOptions(this);
    copy.limit = limit;
    const TYDataCopyResult moved = tyReceiveIntoFile(dataFD, localFD, copy);
    *count += moved.bytes;
    switch (moved.end) {
    case TYDataCopyEnd::Done: return 1;
    case TYDataCopyEnd::Surplus: *surplus = true; return 2;
    case TYDataCopyEnd::TimedOut: dataTimedOut_ = true; return 2;
    // Only a failed write adds an error text here; the other ends answer 2 without one.
    case TYDataCopyEnd::WriteFailed:
        addToErrorString(platform::format(L("Could not write %@ (%@)\n"), path, platform::errorText(moved.error)));
        return 2;
    default: return 2;
    }
}

TYRetCode TYFTPOperation::transferRemoteToLocal(const RepRef& rep, TYOpCode code) {
    return TYFTPFileDownload(*this, rep, code).run();
}

// Answers Done at once while the handle is valid. Otherwise it takes a new connection and returns
// to the source folder.
TYRetCode TYFTPOperation::renewLostConnection() {
    if (connStatus() != TYConnStatus::Running) return TYRetCode::Cancelled;
    if (const auto handle = ftpTargetHandle(); handle && handle->isValidHandle()) return TYRetCode::Done;
    // A failed renewal is remembered, so a later call fails at once with the same reason instead
    // of trying to connect again.
    if (!unrenewedReason_.empty()) {
        addToErrorString(unrenewedReason_);
        return TYRetCode::Failed;
    }
    TYTrace(0, "CONNECTION LOST, TAKING A NEW ONE\n");
    const std::string kept = errorString();
    const TYRetCode allocated = allocateHandle();
    // Checked before the result, so that a stop during the connecting is reported as Cancelled and
    // not as a failure.
    if (connStatus() != TYConnStatus::Running) return TYRetCode::Cancelled;
    if (allocated == TYRetCode::Done) {
        // A new connection does not start in the folder the old one was in, and the transfers work
        // in the current folder.
        if (cdToDir(srcDir(), targetHandle()) == TYRetCode::Done) return TYRetCode::Done;
        updateErrorString();
        return TYRetCode::Failed;
    }
    // The site's reason, on one line.
    const std::string text = errorString();
    std::string why;
    // Starts where the earlier text ended, so only what the attempt added is read; min covers a
    // text that became shorter. Line breaks and runs of blanks become one blank: "530 Login\r\n
    // incorrect.\n" ends as "530 Login incorrect." once the trailing blank is removed.
    for (std::size_t at = std::min(kept.size(), text.size()); at < text.size(); ++at) {
        const char c = text[at] == '\n' || text[at] == '\r' ? ' ' : text[at];
        if (c != ' ' || (!why.empty() && why.back() != ' ')) why += c;
    }
    while (!why.empty() && why.back() == ' ') why.pop_back();
    // Puts the earlier errors back, so the raw text of the attempt is replaced by the single line
    // built below.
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
    return TYFTPFileUpload(*this, rep, code, size, isNewEmpty).run();
}

}   // namespace tessaray
