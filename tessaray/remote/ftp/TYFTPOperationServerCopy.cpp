// Copies, moves and duplicates between FTP servers (or within one server
// over two control connections): the target server listens (PASV), the
// source server sends there (PORT), STOR on the target and RETR on the
// source move the file without passing it through this program.
//
// An entry that already exists at the target is replaced only after the
// copy succeeded: the copy goes to a temporary name in the target folder,
// then the old entry is removed and the copy renamed into its place. A
// failed copy removes its temporary and leaves the old entry alone; a
// failed copy of a new file removes what the target made of it, and so
// does a rename the target refuses (a server that stored the name its own
// way): no copy stands under a name the user did not choose.
#include "tessaray/remote/ftp/TYFTPOperation.h"

#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/ShownText.h"
#include "platform/core/Sleeper.h"
#include "platform/net/Socket.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/framework/ZNIOWait.h"
#include "tessaray/operations/TYHandleSource.h"
#include "tessaray/remote/ftp/TYFTPFileRep.h"
#include "tessaray/remote/shell/TYShellTrace.h"

#include <poll.h>

#include <cstdio>
#include <cstring>

namespace tessaray {

namespace {

using enum codes::TYOpCode;

std::string L(const std::string& text) { return platform::localizedString(text); }

constexpr int kReopenTries = 20;
constexpr double kReopenPause = 0.5;

// A server's reply as one line of the error text: in the site's encoding,
// without its line end.
std::string replyLine(const char* reply, platform::StringEncoding encoding) {
    std::string line = getStringFromCharBuffer(reply, encoding).value_or(std::string(reply));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

bool below3(int reply) { return reply > 0 && reply < TYFTPReplyClass::PositiveIntermediate; }

// The six numbers of a PASV reply: "(h1,h2,h3,h4,p1,p2)", or else after
// "PORT "; each must be a byte.
bool parsePasv(const char* reply, int n[6]) {
    bool parsed = std::sscanf(reply, "%*[^(](%d,%d,%d,%d,%d,%d)", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) == 6;
    if (!parsed) {
        const char* port = std::strstr(reply, "PORT ");
        parsed = port && std::sscanf(port + 5, "%d,%d,%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) == 6;
    }
    if (!parsed) return false;
    for (int i = 0; i < 6; ++i)
        if (n[i] < 0 || n[i] > 255) return false;
    return true;
}

// Puts the target server's address into the first four numbers: the peer
// of its control connection, or (through a SOCKS proxy, which that peer is)
// the server address the proxy is asked to reach. False when unknown.
bool targetHost(const platform::Ref<TYFTPFileHandle>& target, const platform::Ref<TYFTPFileSystemRep>& site, int n[6]) {
    std::uint8_t host[4] = {};
    if (site->usesSocks()) {
        std::string problem;
        const auto request = site->socksConnectRequest(&problem);
        if (!request || request->size() < 8) return false;
        for (int i = 0; i < 4; ++i) host[i] = (*request)[4 + static_cast<std::size_t>(i)];
    } else {
        const platform::net::Address& peer = target->peerAddr();
        if (!peer.isValid() || peer.family() != platform::net::Family::IPv4) return false;
        for (int i = 0; i < 4; ++i) host[i] = peer.bytes()[i];
    }
    if (host[0] != n[0] || host[1] != n[1] || host[2] != n[2] || host[3] != n[3])
        TYTrace(0, platform::format("PASV NAMED %d.%d.%d.%d, USING %d.%d.%d.%d\n", n[0], n[1], n[2], n[3], int{host[0]},
                                    int{host[1]}, int{host[2]}, int{host[3]}));
    for (int i = 0; i < 4; ++i) n[i] = host[i];
    return true;
}

}   // namespace

void TYFTPOperation::servToServCopy(TYOpCode op) {
    auto site = ftpSite();
    if (!site) return;
    const RepRef target = targetRep();
    std::string folderPath = targetDir();
    if (folderPath.empty()) {
        if (!target) {
            addToErrorString(L("Internal Error: No Target Rep"));
            return;
        }
        folderPath = target->fullPath();
        targetDir(folderPath);
    }

    if (op == Duplicate) {
        if (recursiveOp(Copy, srcRep(), target ? target->filename() : std::string(), targetHandle()) !=
                TYRetCode::Done &&
            errorString().empty())
            updateErrorString();
        return;
    }

    // The target folder's entries tell which names exist already.
    if (target && target->repStatus() != TYRepStatus::Valid) {
        platform::Data data;
        if (loadDir(folderPath, site->dirCommand(), &data) != 1 || code() != 226) {
            addToErrorString(platform::format(L("Failed to load %@\n"), folderPath));
            return;
        }
        if (auto folder = std::dynamic_pointer_cast<TYFTPFileRep>(target); folder && data.size() > 1) {
            std::string error;
            folder->parseData(platform::Value(std::move(data)), ListFolder, site, folderPath, 1, &error);
        }
        target->repStatus(TYRepStatus::Valid);
    }

    auto sourceSite = std::dynamic_pointer_cast<TYFTPFileSystemRep>(srcConnectionObject());
    const std::string sourceFolder = srcDir();
    if (cdToDir(sourceFolder, ftpSourceHandle(), sourceSite ? sourceSite->needsDirStepping() : 0) != 1 ||
        cdToDir(folderPath, targetHandle()) != TYRetCode::Done) {
        updateErrorString();
        return;
    }

    std::vector<RepRef> entries = srcFileReps();
    if (entries.empty() && srcRep()) entries.push_back(srcRep());
    for (const RepRef& entry : entries) {
        if (connStatus() != TYConnStatus::Running) return;
        const RepRef existing = target ? target->fileWithName(entry->filename()) : nullptr;
        TYRetCode copied = TYRetCode::Failed;
        if (!existing) {
            // A file whose copy fails leaves nothing behind at the target:
            // it was stored under a temporary name, which goes.
            copied = recursiveOp(Copy, entry, std::string(), targetHandle());
        } else {
            const std::string temporary = entry->filename() + temporarySuffix();
            // The temporary name is this branch's own: the copy goes straight to it.
            copyUnderTemporaryName_ = false;
            copied = recursiveOp(Copy, entry, temporary, targetHandle());
            copyUnderTemporaryName_ = true;
            if (copied == TYRetCode::Done && connStatus() == TYConnStatus::Running) {
                srcDir(folderPath);
                const TYRetCode removed = recursiveOp(Delete, existing, std::string(), targetHandle());
                srcDir(sourceFolder);
                if (removed != TYRetCode::Done) {
                    // The old entry stays; a copied file goes.
                    updateErrorString();
                    if (!entry->isDirectory()) removeTemporary(temporary);
                    copied = TYRetCode::Failed;
                } else if (command("RNFR " + temporary) != TYFTPReplyClass::PositiveIntermediate ||
                           command("RNTO " + entry->filename()) != TYFTPReplyClass::PositiveCompletion) {
                    if (entry->isDirectory()) {
                        updateErrorString();
                    } else {
                        addToErrorString(platform::format(L("\n%@: the target server would not give the copy that "
                                                            "name (%@); the copy was removed"),
                                                          platform::shownText(entry->filename()),
                                                          std::string(reply_string())));
                        removeTemporary(temporary);
                    }
                    copied = TYRetCode::Failed;
                }
            } else if (!entry->isDirectory()) {
                // The partial copy goes; the old file stays as it was.
                const std::string reason = std::string(reply_string());
                command("DELE " + temporary);
                std::snprintf(reply_string(), reply_string_.size(), "%s", reason.c_str());
            } else {
                addToErrorString(platform::format(L("\nThe partial copy was left as %@"), temporary));
            }
        }
        if (op == Move && copied == TYRetCode::Done && connStatus() == TYConnStatus::Running) {
            if (cdToDir(sourceFolder, srcHandle()) == TYRetCode::Done)
                recursiveOp(Delete, entry, std::string(), srcHandle());
            else
                updateErrorString();
        }
    }
}

TYRetCode TYFTPOperation::transferRemoteToRemote(const RepRef& rep, TYOpCode /*op*/) {
    return copyRep(rep, std::string());
}

TYRetCode TYFTPOperation::copyRep(const RepRef& rep, const std::string& newName) {
    if (!rep) return TYRetCode::Failed;
    auto site = ftpSite();
    auto sourceSite = std::dynamic_pointer_cast<TYFTPFileSystemRep>(srcConnectionObject());
    if (!sourceSite) sourceSite = site;
    auto target = ftpTargetHandle();
    auto source = ftpSourceHandle();
    if (!site || !target || !source) {
        addToErrorString(L("\nNo connection"));
        return TYRetCode::Failed;
    }
    constexpr int read = TYFTPFileSystemRep::kReadReply;

    reply_string()[0] = '\0';
    if (command("PASV", target) != TYFTPReplyClass::PositiveCompletion) {
        updateErrorString();
        return TYRetCode::Failed;
    }
    int n[6];
    if (!parsePasv(reply_string(), n)) {
        addToErrorString(L("Cannot parse PASV response:\n"));
        updateErrorString();
        return TYRetCode::Failed;
    }
    // The source sends to the target's own host, whatever host the reply
    // names: a target must not make the source connect anywhere else.
    if (!targetHost(target, site, n)) {
        addToErrorString(L("Server to server transfer failed:\n"));
        updateErrorString();
        return TYRetCode::Failed;
    }
    const std::string port = platform::format("PORT %d,%d,%d,%d,%d,%d", n[0], n[1], n[2], n[3], n[4], n[5]);
    if (!below3(command(port, source, sourceSite, read))) {
        addToErrorString(L("Server to server transfer failed:\n"));
        updateErrorString();
        return TYRetCode::Failed;
    }
    command("TYPE I", source, sourceSite, read);
    command("TYPE I", target, site, read);
    setCurrentFile(rep->filename(), rep->fSize());
    const std::string name = newName.empty() ? rep->filename() : newName;
    // The copy arrives under a temporary name (unless the caller gave one)
    // and takes its name only once it has the source's size: a copy cut
    // short, or stopped, never stands under the real name.
    const bool renames = copyUnderTemporaryName_;
    const std::string stored = renames ? name + temporarySuffix() : name;
    // The name the user knows the copy by (not this copy's own temporary).
    const std::string shown = platform::shownText(name.ends_with(temporarySuffix()) ? rep->filename() : name);
    if (command("STOR " + stored, target, site, 0) != TYFTPReplyClass::PositivePreliminary) {
        updateErrorString();
        return TYRetCode::Failed;
    }
    const int retr = command("RETR " + rep->filename(), source, sourceSite, read);
    if (below3(retr)) {
        // The answer to STOR, then the end of the transfer on both sides.
        const bool storing = below3(site->getReply(0, target, reply_string(), &code_, statusAddress()));
        if (storing &&
            sourceSite->getReply(0, source, reply_string(), &code_, statusAddress()) ==
                TYFTPReplyClass::PositiveCompletion &&
            site->getReply(0, target, reply_string(), &code_, statusAddress()) == TYFTPReplyClass::PositiveCompletion) {
            if (connStatus() != TYConnStatus::Running) return TYRetCode::Failed;
            // The source's size: SIZE, else the listing (not for a link).
            double expected = rep->isLink() ? -1 : rep->fSize();
            if (sourceSite->hasSizeCommand() != 2 &&
                below3(command("SIZE " + rep->filename(), source, sourceSite, read)))
                if (const double size = _getSizeFromReturn(reply_string()); size >= 0) expected = size;
            double copied = -1;
            // A server that stored the copy under another name than it was
            // sent under (a leading blank made "_") does not know it by it.
            bool unknown = false;
            if (site->hasSizeCommand() != 2) {
                if (below3(command("SIZE " + stored, target, site, read)))
                    copied = _getSizeFromReturn(reply_string());
                else
                    unknown = code_ == 550;
            }
            auto refusedName = [&] {
                addToErrorString(platform::format(L("\n%@: the target server would not give the copy that "
                                                    "name (%@); the copy was removed"),
                                                  shown, replyLine(reply_string(), site->characterEncoding())));
                removeTemporary(stored);
                reply_string()[0] = '\0';
                return TYRetCode::Failed;
            };
            if (unknown) return refusedName();
            if (expected >= 0 && copied >= 0 && copied != expected) {
                addToErrorString(platform::format(L("\n%@: the copy holds %@ of %@ bytes"), rep->filename(),
                                                  platform::format("%.0f", copied),
                                                  platform::format("%.0f", expected)));
                command("DELE " + stored, target, site, read);
                reply_string()[0] = '\0';
                return TYRetCode::Failed;
            }
            // The copy never stands under a name the user did not choose.
            if (renames && !(command("RNFR " + stored, target, site, read) == TYFTPReplyClass::PositiveIntermediate &&
                             command("RNTO " + name, target, site, read) == TYFTPReplyClass::PositiveCompletion))
                return refusedName();
            // The data went from server to server: the file counts whole
            // in the operation's progress.
            const double moved = expected >= 0 ? expected : copied >= 0 ? copied : rep->fSize();
            if (moved > 0) addToBytesTransferred(moved);
            fileTransferFinished();
            return TYRetCode::Done;
        }
        const std::string reason(reply_string());
        if (storing) {
            updateErrorString();
        } else {
            // The server's reply may name the temporary: the file is named as the user knows it.
            addToErrorString(platform::format(L("\nCould not transfer %@: %@"), shown,
                                              replyLine(reason.c_str(), site->characterEncoding())));
            // The target refused the file while the source was sending it:
            // the source's final reply for it is read now, or it would be
            // taken for the answer to the next file's first command.
            sourceSite->getReply(0, source, reply_string(), &code_, statusAddress());
        }
        if (connStatus() == TYConnStatus::Running) command("DELE " + stored, target, site, read);
        std::snprintf(reply_string(), reply_string_.size(), "%s", reason.c_str());
        return TYRetCode::Failed;
    }

    // The source refused (or never answered). A source that refused with a
    // final reply has no transfer to abort; any other source is aborted, and
    // replaced too when it does not answer.
    updateErrorString();
    // A source whose connection was lost (or closed on a time-out) is replaced.
    if (code_ == 421) source->closeFile();
    const bool refused = (retr == TYFTPReplyClass::TransientNegative || retr == TYFTPReplyClass::PermanentNegative) &&
                         source->isValidHandle();
    if (!refused) abortCommand("ABOR", source, 1);
    // The target's STOR waits for a data connection that the source never
    // made: it is given an empty one from here, its replies are read, and
    // the file it made is removed on the same connection. A target slow to
    // read its control connection may run the STOR only now, so a removal
    // sent any earlier (or on another connection) could come before the file.
    const auto storeEnded = [&]() -> bool {
        if (site->usesSocks() || connStatus() != TYConnStatus::Running) return false;
        platform::net::Socket empty = platform::net::Socket::stream(platform::net::Family::IPv4);
        if (!empty.isValid()) return false;
        const double limit = TYRemoteFileSystemRep::networkTimeout();
        const auto port = static_cast<std::uint16_t>(n[4] * 256 + n[5]);
        registerDescriptor(empty.fd());
        const bool connected = empty.connect(target->peerAddr().withPort(port), limit > 0 ? limit : -1).ok();
        registerDescriptor(-1);
        const auto inStep = [&] {
            return connStatus() == TYConnStatus::Running && target->isValidHandle() && code_ != 421;
        };
        if (!connected || !inStep()) return false;
        // The STOR's first reply comes once the target has taken the connection.
        const int started = site->getReply(0, target, reply_string(), &code_, statusAddress());
        if (!inStep()) return false;
        if (started == TYFTPReplyClass::PositivePreliminary) {
            // The file exists now. The empty transfer ends at once; a target
            // that took another connection (a source that connected before
            // refusing) goes on waiting, and is replaced without a longer wait.
            empty.close();
            const double wait = limit > 0 && limit < kAbortReplyWait ? limit : kAbortReplyWait;
            bool arriving = false;
            if (TYSocketStream* stream = target->persIOBuf(); stream && stream->pos < stream->end) {
                arriving = true;
            } else {
                ZNFileHandle::Lease lease = target->leaseReadFD();
                arriving =
                    lease.fd() >= 0 &&
                    ZNWaitForDescriptor(lease.fd(), POLLIN, ZNWaitPolicy{statusAddress(), wait}) == ZNWaitResult::Ready;
            }
            if (!arriving) return false;
            site->getReply(0, target, reply_string(), &code_, statusAddress());
            if (!inStep()) return false;
        } else if (started != TYFTPReplyClass::PositiveCompletion) {
            return true;   // the target refused the STOR: it made nothing
        }
        command("DELE " + stored, target, site, read);
        return true;
    };
    if (!refused || !storeEnded()) {
        // The target connection, with its STOR pending, is replaced by a
        // fresh one for the next file, which also removes what the STOR made.
        abortCommand("ABOR", target, 0);
        auto old = targetHandle();
        if (old) old->closeFile();
        targetHandle(nullptr);
        if (old) old->releaseHandle();
        if (connStatus() == TYConnStatus::Running && allocateHandle() == TYRetCode::Done) {
            const std::string folder = targetDir();
            if (folder.empty() || cdToDir(folder, targetHandle()) == TYRetCode::Done)
                command("DELE " + stored, ftpTargetHandle(), site, read);
        }
    }
    if (connStatus() == TYConnStatus::Running && !source->isValidHandle()) reopenSourceHandle();
    reply_string()[0] = '\0';
    return TYRetCode::Failed;
}

std::string TYFTPOperation::temporarySuffix() { return platform::format(".TY__%dTMP", identityNumber()); }

void TYFTPOperation::removeTemporary(const std::string& stored) {
    auto site = ftpSite();
    auto target = ftpTargetHandle();
    if (!site || !target) return;
    constexpr int read = TYFTPFileSystemRep::kReadReply;
    const std::string reason(reply_string());
    if (command("DELE " + stored, target, site, read) != TYFTPReplyClass::PositiveCompletion &&
        connStatus() == TYConnStatus::Running) {
        // Some servers store a name their own way (a leading blank as "_"),
        // so the temporary is not found by the name it was sent under: the
        // folder's entry that ends in this operation's suffix is it.
        const std::string suffix = temporarySuffix();
        platform::Data listing;
        if (loadDir(std::nullopt, "NLST", &listing, target) == 1 && code() == 226) {
            std::string names(listing.begin(), listing.end());
            std::size_t start = 0;
            while (start < names.size()) {
                std::size_t end = names.find('\n', start);
                if (end == std::string::npos) end = names.size();
                std::string line = names.substr(start, end - start);
                start = end + 1;
                while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.pop_back();
                const auto slash = line.rfind('/');
                if (slash != std::string::npos) line.erase(0, slash + 1);
                if (line.size() <= suffix.size() || !line.ends_with(suffix)) continue;
                const std::optional<std::string> decoded =
                    getStringFromCharBuffer(line.c_str(), site->characterEncoding());
                command("DELE " + decoded.value_or(line), target, site, read);
            }
        }
    }
    std::snprintf(reply_string(), reply_string_.size(), "%s", reason.c_str());
}

bool TYFTPOperation::reopenSourceHandle() {
    auto sourceSite = srcConnectionObject();
    if (!sourceSite) sourceSite = connectionObject();
    auto* lender = dynamic_cast<TYHandleSource*>(sourceSite.get());
    if (!lender) return false;
    if (auto old = srcHandle()) {
        old->closeFile();
        srcHandle(nullptr);
        old->releaseHandle();
    }
    // The pool may be busy for a moment (another taker is checking or
    // logging in): a few more tries, as allocateHandle makes them.
    HandleRef lent;
    for (int tries = 0; !lent && tries < kReopenTries && connStatus() == TYConnStatus::Running; ++tries) {
        std::string error;
        lent = lender->getFileHandle(&error, self());
        if (!lent && !error.empty()) {
            addToErrorString(error);
            return false;
        }
        if (!lent) platform::Sleeper::shared().sleep(kReopenPause, *statusAddress());
    }
    if (!lent) return false;
    srcHandle(lent);
    const std::string folder = srcDir();
    return folder.empty() || cdToDir(folder, srcHandle()) == TYRetCode::Done;
}

}   // namespace tessaray
