#include "tessaray/remote/ftp/TYFTPOperation.h"

#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/framework/ZNIOWait.h"
#include "tessaray/model/TYOpInfo.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/Sleeper.h"
#include "platform/core/ValueObject.h"
#include "tessaray/remote/ftp/TYFTPListing.h"
#include "tessaray/remote/shell/TYShellTrace.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <exception>

namespace tessaray {

namespace {

constexpr unsigned char IAC = 255;
constexpr unsigned char IP = 244;
constexpr unsigned char DM = 242;

}   // namespace

TYFTPOperation::TYFTPOperation()
    : reply_string_(static_cast<std::size_t>(TYFTPFileSystemRep::replyBufferSize()), '\0') {}

TYFTPOperation::~TYFTPOperation() { closeData(); }

platform::Ref<TYFTPFileSystemRep> TYFTPOperation::ftpSite() const {
    return std::dynamic_pointer_cast<TYFTPFileSystemRep>(connectionObject());
}

platform::Ref<TYFTPFileHandle> TYFTPOperation::ftpTargetHandle() const {
    return std::dynamic_pointer_cast<TYFTPFileHandle>(targetHandle());
}

// ---- commands ----------------------------------------------------------------------------------------------

int TYFTPOperation::command(const std::string& text, const platform::Ref<TYFTPFileHandle>& handle) {
    auto site = ftpSite();
    if (!site) return 0;
    return site->commandWithFlags(text, TYFTPFileSystemRep::kReadReply, handle, reply_string(), &code_,
                                  statusAddress());
}

int TYFTPOperation::command(const std::string& text) { return command(text, ftpTargetHandle()); }

void TYFTPOperation::abortCommand(const std::string& text, const platform::Ref<TYFTPFileHandle>& handle,
                                  int needReply) {
    if (!handle || !handle->persIOBuf()) return;
    auto site = ftpSite();
    if (!site) return;
    std::optional<std::string> bytes = site->wireBytes(text);
    if (!bytes) return;
    {
        ZNFileHandle::Lease lease = handle->leaseWriteFD();
        if (lease.fd() < 0) return;
        const char interrupt[2] = {static_cast<char>(IAC), static_cast<char>(IP)};
        (void)writeBytesToNet(lease.fd(), interrupt, sizeof interrupt);
        const unsigned char urgent = IAC;
        (void)::send(lease.fd(), &urgent, 1, MSG_OOB | MSG_NOSIGNAL);
        const std::string line = std::string(1, static_cast<char>(DM)) + *bytes;
        (void)writeBytesToNet(lease.fd(), line.data(), static_cast<int>(line.size()));
    }
    TYTrace(0, platform::format("COMMAND[%d]:|%s|\n", handle->fileno(), text));
    if (!needReply) return;
    // Some servers never answer an abort: after a few seconds without a
    // reply the connection goes (its replies would no longer be in step),
    // rather than the whole network time-out.
    const double limit = TYRemoteFileSystemRep::networkTimeout();
    const double wait = limit > 0 && limit < kAbortReplyWait ? limit : kAbortReplyWait;
    bool arriving = false;
    if (TYSocketStream* stream = handle->persIOBuf(); stream && stream->pos < stream->end) {
        arriving = true;
    } else {
        ZNFileHandle::Lease lease = handle->leaseReadFD();
        arriving = lease.fd() >= 0 &&
                   ZNWaitForDescriptor(lease.fd(), POLLIN, ZNWaitPolicy{statusAddress(), wait}) == ZNWaitResult::Ready;
    }
    if (!arriving) {
        reply_string()[0] = '\0';
        if (connStatus() == TYConnStatus::Running) {
            TYTrace(0, platform::format("NO REPLY TO %s, CLOSING[%d]\n", text, handle->fileno()));
            handle->closeFile();
        }
        return;
    }
    site->getReply(0, handle, reply_string(), &code_, statusAddress());
}

void TYFTPOperation::updateErrorString() {
    if (reply_string_[0] == '\0') return;
    auto site = ftpSite();
    const platform::StringEncoding encoding = site ? site->characterEncoding() : platform::TextEncoding::UTF8;
    std::optional<std::string> line = getStringFromCharBuffer(reply_string(), encoding);
    if (!line) line = std::string(reply_string());
    addToErrorString("\n" + *line);
}

// ---- the worker ----------------------------------------------------------------------------------------------

TYRetCode TYFTPOperation::executeThreadCommand(const std::string& /*key*/, TYOpCode op,
                                               const platform::Ref<platform::Object>& /*arg*/,
                                               platform::Ref<platform::Object>* returnObject) {
    // A closed site's work ends as stopped: it brings no data, and a "done"
    // would be taken for an empty answer.
    auto site = connectionObject();
    if (!site || site->hasTerminated()) return TYRetCode::Cancelled;
    TYRetCode result = TYRetCode::Failed;
    try {
        result = runCommand(op, returnObject);
    } catch (const std::exception& exception) {
        TYTrace(-1, platform::format("EXCEPTION:%s\n", std::string(exception.what())));
        addToErrorString(
            platform::format(platform::localizedString("\nInternal error: %@"), std::string(exception.what())));
        if (returnObject) *returnObject = platform::box(platform::Value(errorString()));
        result = TYRetCode::Failed;
    }
    // The connection of a prepared copy between two sites becomes the source
    // connection of its transfer pass; it goes back to the pool with the pass.
    const bool terminated = site->hasTerminated();
    if (terminated || !handsOverConnection(op) || result != TYRetCode::Done) releaseHandle();
    return terminated ? TYRetCode::Cancelled : result;
}

TYRetCode TYFTPOperation::runCommand(TYOpCode op, platform::Ref<platform::Object>* returnObject) {
    int reloads = 0;
    for (;;) {
        if (connStatus() != TYConnStatus::Running) return TYRetCode::Cancelled;
        const TYRetCode allocated = allocateHandle();
        if (allocated != TYRetCode::Done) {
            if (returnObject) *returnObject = platform::box(platform::Value(errorString()));
            return allocated;
        }
        if (connStatus() != TYConnStatus::Running) return TYRetCode::Cancelled;
        if (op != TYOpCode::ListFolder) return dispatchOp(op, returnObject);

        const TYRetCode result = loadFolderAttempt(returnObject);
        if (result == TYRetCode::Failed && connStatus() == TYConnStatus::Running && reloads < 2) {
            // Another try, a while later, over a fresh connection.
            ++reloads;
            TYTrace(0, platform::format("RELOADING %@\n", srcDir()));
            platform::Sleeper::shared().sleep(3, *statusAddress());
            errorString("");
            auto handle = targetHandle();
            if (auto ftp = ftpTargetHandle()) command("QUIT", ftp);
            if (handle) handle->closeFile();
            targetHandle(nullptr);
            if (handle) handle->releaseHandle();
            continue;
        }
        if (connStatus() != TYConnStatus::Running) return TYRetCode::Cancelled;
        if (result == TYRetCode::Failed && listingCutOff()) {
            // The folder keeps what it had: the user reads that its listing
            // could not be had whole, and how often it was asked for.
            addToErrorString(
                platform::format(platform::localizedString("Tried %@ times\n"), std::to_string(reloads + 1)));
            if (returnObject) *returnObject = platform::box(platform::Value(errorString()));
            return TYRetCode::ErrorText;
        }
        // Still failing after the reloads: the server's reply is the error.
        if (result != TYRetCode::Done && returnObject) *returnObject = platform::box(platform::Value(errorString()));
        return result;
    }
}

void TYFTPOperation::deallocateHandle() {
    connStatus(TYConnStatus::Stopped);
    if (!opInfo(op()).keepsSourceHandle)
        if (auto source = srcHandle()) source->closeFile();
    // The pending data socket is the registered descriptor: the inherited
    // cancel shuts it down (the worker closes it once it wakes) and closes
    // the target handle.
    TYRexecOperation::deallocateHandle();
}

// ---- listings ------------------------------------------------------------------------------------------------

int TYFTPOperation::loadDir(const std::optional<std::string>& path, const std::string& listCommand,
                            platform::Data* data) {
    return loadDir(path, listCommand, data, ftpTargetHandle());
}

int TYFTPOperation::loadDir(const std::optional<std::string>& path, const std::string& listCommand,
                            platform::Data* data, const platform::Ref<TYFTPFileHandle>& handle) {
    auto site = ftpSite();
    listingEnd_ = ListingEnd::Whole;
    if (!site) return 2;
    // Before a listing has shown the site's style (an empty home), a plain LIST.
    std::string list = listCommand.empty() ? std::string("LIST") : listCommand;
    if (site->useAFlag() && list.find("LIST") != std::string::npos) {
        if (list == "LIST")
            list = "LIST -a";
        else
            list += "a";
    }
    if (path) {
        if (cdToDir(*path, handle, site->needsDirStepping()) != 1) {
            const int failed = code_;
            if (failed == 450 || failed == 452 || (failed >= 550 && failed <= 553)) {
                addToErrorString(platform::format("%s", std::string(reply_string())));
                return 5;
            }
            TYTrace(0, platform::format("ERROR LOADING DIR, LIST COMMAND FAILED:%@, code:%d\n", list, failed));
            return 2;
        }
    }
    command("TYPE A", handle);
    TYSocketStreamPtr stream;
    if (site->isPassive()) {
        stream = getPassivedataConn(handle);
        if (!stream) {
            TYTrace(0, platform::format("DATACONN FAILED, ERROR LOADING DIR:%@\n", path.value_or("")));
            return 2;
        }
        if (command(list, handle) > TYFTPReplyClass::PositiveCompletion) {
            tyFDClose(&stream);
            return 2;
        }
    } else {
        const int ready = initConn(handle);
        if (ready != 1) return ready;
        if (command(list, handle) > TYFTPReplyClass::PositiveCompletion) {
            closeData();
            return 2;
        }
        stream = dataConn("r");
        if (!stream) return 2;
    }
    registerDescriptor(stream->fd());
    platform::Data listing = readTilEOF(stream.get());
    registerDescriptor(-1);
    tyFDClose(&stream);
    if (listingRefused() && connStatus() == TYConnStatus::Running) {
        // The server is still sending: its final reply may never come, and
        // the connection goes.
        const std::string folder = path ? *path : currentFolder_;
        const TYFTPListingLimits& limits = ftpListingLimits();
        addToErrorString(
            listingEnd() == ListingEnd::LineTooLong
                ? platform::format(
                      platform::localizedString("The listing of %@ has a line longer than %@ bytes; it was not read\n"),
                      folder, std::to_string(limits.lineBytes))
                : platform::format(
                      platform::localizedString("The listing of %@ is larger than %@ bytes; it was not read\n"), folder,
                      std::to_string(limits.bytes)));
        if (handle) handle->closeFile();
        return 2;
    }
    if (dataTimedOut() && connStatus() == TYConnStatus::Running) {
        // The final reply may never come: the connection goes.
        addToErrorString(platform::format(platform::localizedString("No data from %@ within %@ seconds\n"),
                                          site->remoteHostName(),
                                          TYRemoteFileSystemRep::timeoutText(TYRemoteFileSystemRep::networkTimeout())));
        if (handle) handle->closeFile();
        return 2;
    }
    if (data) *data = std::move(listing);
    site->getReply(0, handle, reply_string(), &code_, statusAddress());
    // A listing cut short on purpose is whole as far as it goes, whatever
    // the server answers to the data connection closed early.
    if (listingEnd() == ListingEnd::Cut && connStatus() == TYConnStatus::Running && code_ > 0) code_ = 226;
    if (connStatus() == TYConnStatus::Running && (code_ == 421 || code_ == 426)) {
        // The connection closed before the server said the listing was
        // whole: what came is only its beginning.
        listingEnd_ = ListingEnd::ServerClosed;
        addToErrorString(
            platform::format(platform::localizedString("The listing of %@ was cut off (the connection closed)\n"),
                             path ? *path : currentFolder_));
        if (code_ == 421 && handle) handle->closeFile();
    }
    return 1;
}

}   // namespace tessaray
