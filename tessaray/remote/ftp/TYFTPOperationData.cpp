// Data connections of FTP operations: passive (to the control connection's
// peer at the port of the 227 reply), active (a listener announced with
// PORT, which takes only a connection from the control connection's peer)
// and both through a SOCKS 4 proxy (CONNECT, and BIND with the proxy's two
// replies); and the receivers of listings and file contents.
#include "tessaray/remote/ftp/TYFTPOperation.h"

#include "platform/core/Bundle.h"
#include "platform/core/ErrorText.h"
#include "platform/core/Format.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/Socket.h"
#include "tessaray/remote/ftp/TYFTPDataCopy.h"
#include "tessaray/remote/ftp/TYFTPListing.h"
#include "tessaray/remote/shell/TYShellTrace.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tessaray {

namespace {

std::string localized(const char* key) { return platform::localizedString(key); }

// Read afresh for each new socket, so a changed preference takes effect from the next connection
// on.
bool useHighPorts() { return platform::UserDefaults::standard().boolean("TYUseHighTCPPort"); }

// How long a connect may take (-1: as long as the system allows).
double connectLimit() {
    const double limit = TYRemoteFileSystemRep::networkTimeout();
    return limit > 0 ? limit : -1;
}

// A new IPv4 stream socket, bound in the high port range when the user asks for it.
platform::net::Socket newSocket(int* error) {
    // A failed bind only fills *error. The socket comes back valid all the same, so callers that
    // test isValid() go on to connect with it.
    platform::net::Socket socket = platform::net::Socket::stream(platform::net::Family::IPv4, error);
    if (socket.isValid() && useHighPorts()) {
        const platform::net::Result bound =
            socket.bindRandomHighPort(platform::net::Address::any(platform::net::Family::IPv4));
        if (!bound.ok() && error) *error = bound.error;
    }
    return socket;
}

// Retries when a signal interrupts the call. A result of 0 means the peer has finished sending,
// and a negative one leaves the reason in errno.
ssize_t receiveSome(int fd, void* buffer, std::size_t length) {
    ssize_t n;
    do n = ::recv(fd, buffer, length, 0);
    while (n < 0 && errno == EINTR);
    return n;
}

// Sends the request and reads the proxy's 8-byte reply; whether it granted it.
bool socksExchange(platform::net::Socket& socket, const std::vector<std::uint8_t>& request, std::uint8_t reply[8]) {
    if (!socket.sendAll(request.data(), request.size()).ok()) return false;
    // All 8 bytes must arrive, so a proxy that hangs up early counts as a refusal. The reply stays
    // with the caller, because BIND needs the port and address in it.
    const platform::net::Result answered = socket.receiveAll(reply, 8);
    return answered.count == 8 && reply[1] == SocksGranted;
}

}   // namespace

std::optional<TYFTPOperation::PassiveAddress> TYFTPOperation::parsePassiveReply(const char* reply) {
    if (!reply || !*reply) return std::nullopt;
    int n[6] = {};
    if (std::sscanf(reply, "%*[^(](%d,%d,%d,%d,%d,%d)", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) != 6)
        return std::nullopt;
    // Each number must fit in one byte, or the shifts below would spill it into its neighbours and
    // the port would overflow 16 bits.
    for (int v : n)
        if (v < 0 || v > 255) return std::nullopt;
    PassiveAddress result;
    // Built in host byte order, with the first number in the top byte.
    result.address = (static_cast<std::uint32_t>(n[0]) << 24) | (static_cast<std::uint32_t>(n[1]) << 16) |
                     (static_cast<std::uint32_t>(n[2]) << 8) | static_cast<std::uint32_t>(n[3]);
    result.port = static_cast<std::uint16_t>(n[4] * 256 + n[5]);
    return result;
}

TYSocketStreamPtr TYFTPOperation::getPassivedataConn(const platform::Ref<TYFTPFileHandle>& handle) {
    auto site = ftpSite();
    if (!site || !handle) return nullptr;
    if (command("PASV", handle) != TYFTPReplyClass::PositiveCompletion) {
        updateErrorString();
        return nullptr;
    }
    const std::optional<PassiveAddress> named = parsePassiveReply(reply_string());
    if (!named) {
        addToErrorString(platform::format(localized("Cannot parse PASV response: %s\n"), std::string(reply_string())));
        return nullptr;
    }
    // The whole reply is remembered, but only its port is used to connect below.
    lastPassive_ = named;
    int error = 0;
    platform::net::Socket socket = newSocket(&error);
    if (!socket.isValid()) {
        addToErrorString(platform::format("%s", platform::errorText(error)));
        return nullptr;
    }
    // The data connection goes where the control connection goes, whatever
    // address the reply names: a server must not send us to another host.
    registerDescriptor(socket.fd());
    // Stays false on every failing path. Each of those adds its own error text before the common
    // exit below.
    bool ok = false;
    if (!site->usesSocks()) {
        const platform::net::Result connected =
            socket.connect(handle->peerAddr().withPort(named->port), connectLimit());
        ok = connected.ok();
        if (!ok)
            addToErrorString(
                platform::format("%s", platform::errorText(connected.error ? connected.error : ECONNABORTED)));
    } else {
        // With a proxy, this first connect only reaches the proxy. The server's port travels
        // inside the request sent afterwards.
        const platform::net::Result connected = socket.connect(site->addressStruct().toAddress(), connectLimit());
        if (!connected.ok()) {
            addToErrorString(
                platform::format("%s", platform::errorText(connected.error ? connected.error : ECONNABORTED)));
        } else {
            std::string problem;
            std::optional<std::vector<std::uint8_t>> request = site->socksConnectRequest(&problem);
            std::uint8_t reply[8] = {};
            // Bytes 2 and 3 of a SOCKS 4 request hold the destination port, high byte first: 5001
            // becomes 19 and 137. The address bytes stay as socksConnectRequest() set them, so the
            // address in the PASV reply is not used here either. The size test guards the
            // indexing.
            if (request && request->size() >= 8) {
                (*request)[2] = static_cast<std::uint8_t>(named->port >> 8);
                (*request)[3] = static_cast<std::uint8_t>(named->port & 0xff);
                ok = socksExchange(socket, *request, reply);
            }
            // problem is empty when the request was built but the proxy refused it or broke off,
            // and then the general message is used.
            if (!ok) addToErrorString(problem.empty() ? localized("SOCKS connect error") : problem);
        }
    }
    // Unregistered on success and failure alike, before the socket is handed to the stream or
    // given up, so that the operation does not keep a number it no longer owns.
    registerDescriptor(-1);
    // A stop that came during the connect discards even a connection that succeeded.
    if (!ok || connStatus() != TYConnStatus::Running) return nullptr;
    ftp_fd_.store(-1);
    return tyFDOpen(std::move(socket));
}

// First half of an active connection. It returns 1 once the server has accepted PORT, 6 when the
// proxy cannot be reached and 2 for every other failure. After 1, ftp_fd_ owns either a listener
// or the proxy socket, and dataConn() turns it into the data stream.
int TYFTPOperation::initConn(const platform::Ref<TYFTPFileHandle>& handle) {
    // Drops what an earlier attempt left pending. Without this, the store into ftp_fd_ below would
    // lose an open descriptor.
    closeData();
    auto site = ftpSite();
    if (!site || !handle) return 2;
    // Kept for dataConn(), which runs later without the handle and needs both the expected peer
    // and the kind of descriptor that is pending.
    activePeer_ = handle->peerAddr();
    activeThroughProxy_ = site->usesSocks() != 0;
    if (!activeThroughProxy_) {
        int error = 0;
        platform::net::Socket socket = platform::net::Socket::stream(platform::net::Family::IPv4, &error);
        if (!socket.isValid()) return 2;
        // Port 0 lets the system pick a free port, which is why the real number is read back from
        // the socket after the bind. The socket must already be listening when PORT goes out,
        // because the server may connect as soon as it knows the port.
        const platform::net::Address local = handle->ctlAddr().withPort(0);
        if (!socket.bind(local).ok() || !socket.listen(15).ok()) return 2;
        const platform::net::Address bound = socket.localAddress();
        // Converted to host order so that the shift by 24 yields the first number of the dotted
        // address.
        const std::uint32_t address = ntohl(local.ipv4NetworkOrder());
        const std::uint16_t port = bound.port();
        // From here on ftp_fd_ owns the descriptor, and failing paths must go through closeData().
        ftp_fd_.store(socket.release());
        registerDescriptor(ftp_fd_.load());   // a cancel shuts it down
        const int result =
            command(platform::format("PORT %d,%d,%d,%d,%d,%d", (address >> 24) & 0xff, (address >> 16) & 0xff,
                                     (address >> 8) & 0xff, address & 0xff, port >> 8, port & 0xff),
                    handle);
        if (result == TYFTPReplyClass::PositiveCompletion) return 1;
        closeData();
        return 2;
    }
    int error = 0;
    platform::net::Socket socket = newSocket(&error);
    if (!socket.isValid()) return 2;
    registerDescriptor(socket.fd());
    const platform::net::Result connected = socket.connect(site->addressStruct().toAddress(), connectLimit());
    if (!connected.ok()) {
        registerDescriptor(-1);
        addToErrorString(platform::format("%s", platform::errorText(connected.error ? connected.error : ECONNABORTED)));
        return 6;
    }
    std::string problem;
    std::optional<std::vector<std::uint8_t>> request = site->socksConnectRequest(&problem);
    std::uint8_t reply[8] = {};
    bool ok = false;
    // The same request serves CONNECT and BIND, and only the command byte differs.
    if (request && request->size() >= 8) {
        (*request)[1] = 2;   // BIND
        ok = socksExchange(socket, *request, reply);
    }
    registerDescriptor(-1);
    if (!ok) {
        socket.close();
        addToErrorString(problem.empty() ? localized("SOCKS bind error") : problem);
        return 2;
    }
    ftp_fd_.store(socket.release());
    registerDescriptor(ftp_fd_.load());   // a cancel shuts it down
    // The proxy's first reply names the place where it listens: the port in bytes 2 and 3, the
    // address in bytes 4 to 7, both high byte first. They go into PORT one by one with no byte
    // swapping, and the server then connects to the proxy instead of to us.
    const int result = command(
        platform::format("PORT %d,%d,%d,%d,%d,%d", reply[4], reply[5], reply[6], reply[7], reply[2], reply[3]), handle);
    if (result == TYFTPReplyClass::PositiveCompletion) return 1;
    closeData();
    return 2;
}

// Second half of an active connection, to be called after initConn() has returned 1. Through a
// proxy the pending socket itself becomes the stream. Otherwise it is a listener, and the stream
// is the connection accepted from it. Every failure closes the pending descriptor, so a new
// attempt must begin with initConn().
TYSocketStreamPtr TYFTPOperation::dataConn(const char* /*mode*/) {
    const int pending = ftp_fd_.load();
    if (pending < 0) return nullptr;
    registerDescriptor(pending);
    if (activeThroughProxy_) {
        std::uint8_t reply[8] = {};
        std::size_t got = 0;
        // The proxy's second reply says that the server has connected. It may come in pieces, say
        // 3 bytes and then 5. No more than the missing bytes are requested, because whatever
        // follows the eighth is already file or listing data.
        while (got < sizeof reply) {
            const ssize_t n = receiveSome(pending, reply + got, sizeof reply - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        registerDescriptor(-1);
        if (got < sizeof reply || reply[1] != SocksGranted) {
            closeData();
            addToErrorString(localized("SOCKS bind connect error"));
            return nullptr;
        }
        // Cleared before the new Socket takes the number over, so that a later closeData() cannot
        // close the stream's descriptor.
        ftp_fd_.store(-1);
        return tyFDOpen(platform::net::Socket(pending));
    }
    auto site = ftpSite();
    // Cleared so that the test after a failed wait speaks of this wait and not of an earlier one.
    dataTimedOut_ = false;
    for (;;) {
        // The server's connection is awaited under the stop and the time-out.
        if (waitForData(pending, POLLIN) != ZNWaitResult::Ready) {
            if (dataTimedOut_)
                addToErrorString(
                    platform::format(localized("The server did not open the data connection within %@ seconds\n"),
                                     TYRemoteFileSystemRep::timeoutText(TYRemoteFileSystemRep::networkTimeout())));
            registerDescriptor(-1);
            closeData();
            return nullptr;
        }
        sockaddr_storage peer{};
        // Set again on each pass, because accept4 overwrites it with the length of the peer's
        // address.
        socklen_t length = sizeof peer;
        int accepted;
        do accepted = ::accept4(pending, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        while (accepted < 0 && errno == EINTR);
        // The stop may have come while accepting, so a connection just obtained is closed too.
        if (!site || site->hasTerminated() || connStatus() != TYConnStatus::Running) {
            if (accepted >= 0) ::close(accepted);
            registerDescriptor(-1);
            closeData();
            return nullptr;
        }
        // The connection that woke the wait can be gone before it is accepted. That is no failure
        // of the listener, so the wait starts again.
        if (accepted < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED)) continue;
        if (accepted < 0) {
            registerDescriptor(-1);
            closeData();
            return nullptr;
        }
        const platform::net::Address from =
            platform::net::Address::fromSockaddr(reinterpret_cast<sockaddr*>(&peer), length);
        if (activePeer_.isValid() && !from.sameHost(activePeer_)) {
            // Only the server may connect: anyone else is closed unread.
            TYTrace(0, platform::format("DATACONN from %s refused\n", from.text()));
            ::close(accepted);
            continue;
        }
        // One connection is all a PORT is for, so the listener is closed as soon as the right peer
        // has been accepted.
        platform::net::Socket connection(accepted);
        registerDescriptor(-1);
        closeData();
        return tyFDOpen(std::move(connection));
    }
}

void TYFTPOperation::closeData() {
    // The exchange hands the descriptor to one caller only. A second call, or one racing with it,
    // finds -1 and does nothing.
    const int fd = ftp_fd_.exchange(-1);
    if (fd < 0) return;
    // Unregistered first, so that a cancel never shuts down a reused number.
    if (currentDescriptor() == fd) registerDescriptor(-1);
    ::close(fd);
}

// Collects a listing in memory within the limits on lines, line length and total size, and records
// in listingEnd_ which of them ended it. The data always ends with an added zero byte, so it is
// one byte longer than the text and never empty, even without a stream.
platform::Data TYFTPOperation::readTilEOF(TYSocketStream* stream) {
    const std::size_t page = static_cast<std::size_t>(tyPageSize());
    const TYFTPListingLimits& limits = ftpListingLimits();
    platform::Data data;
    data.reserve(2 * page);
    listingEnd_ = ListingEnd::Whole;
    if (stream) {
        std::vector<std::uint8_t> block(page);
        std::size_t lines = 0;
        std::size_t lineStart = 0;   // where the line being read begins in data
        dataTimedOut_ = false;
        while (connStatus() == TYConnStatus::Running) {
            if (waitForData(stream->fd(), POLLIN) != ZNWaitResult::Ready) break;
            const ssize_t n = receiveSome(stream->fd(), block.data(), block.size());
            if (n <= 0) break;
            std::size_t count = static_cast<std::size_t>(n);
            // True when the previous block ended exactly with the last line allowed. If the stream
            // ends there the listing stays Whole, and only further bytes make it Cut.
            if (lines >= limits.lines) {
                // More than the lines a listing may have: the rest is not read.
                listingEnd_ = ListingEnd::Cut;
                break;
            }
            // Only the lines up to the most a listing may have are kept.
            const std::uint8_t* at = block.data();
            const std::uint8_t* const end = block.data() + count;
            while (at < end && lines < limits.lines) {
                const auto* lf =
                    static_cast<const std::uint8_t*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
                if (!lf) break;
                // The block is not yet appended, so positions in it are offset by data.size().
                // With 4096 bytes stored, a line begun at 4000 and a line feed at offset 50, the
                // line is 4096 + 50 - 4000 = 146 bytes long. A line of exactly lineBytes still
                // passes.
                if (data.size() + static_cast<std::size_t>(lf - block.data()) - lineStart > limits.lineBytes) {
                    listingEnd_ = ListingEnd::LineTooLong;
                    break;
                }
                ++lines;
                lineStart = data.size() + static_cast<std::size_t>(lf + 1 - block.data());
                at = lf + 1;
            }
            // The break above leaves only the scan, so an overlong line must end the reading here,
            // before the block is stored.
            if (listingRefused()) break;
            // Keeps the block up to the last line allowed. With a limit of 3 lines and
            // "a\nb\nc\nd\n" in the first block, at stands at offset 6 and 6 bytes are kept. They
            // are still appended below before the loop ends.
            if (lines >= limits.lines && at < end) {
                count = static_cast<std::size_t>(at - block.data());
                listingEnd_ = ListingEnd::Cut;
            }
            // Checks the unfinished line at the end of the block, which the scan did not measure.
            // Without it, a server that never sends a line feed would be held only by the total
            // limit.
            if (data.size() + count - lineStart > limits.lineBytes) {
                listingEnd_ = ListingEnd::LineTooLong;
                break;
            }
            // Tested before the buffer grows, so an oversized listing never claims the memory.
            if (data.size() + count > limits.bytes) {
                listingEnd_ = ListingEnd::TooLarge;
                break;
            }
            // Grown twofold, never much beyond the most a listing may have.
            if (data.capacity() - data.size() < page)
                data.reserve(std::max(data.size() + page, std::min(data.capacity() * 2, limits.bytes + page)));
            data.insert(data.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count));
            if (listingEnd_ == ListingEnd::Cut) break;
        }
    }
    // A refused listing is dropped whole, so callers get just the zero byte and must look at
    // listingEnd_ for the reason.
    if (listingRefused()) {
        data.clear();
        data.shrink_to_fit();
    }
    data.push_back(0);
    return data;
}

// Copies the stream to localFD and returns 1 at the end, 2 on an error, 3 when check rejects the
// content and 4 beyond limit. A stop noticed by the status tests also returns 1, so that value
// alone does not prove a complete file. A lineEnding of 0 copies the bytes unchanged and does not
// consult check. A negative limit means none.
int TYFTPOperation::receiveBinary(TYSocketStream* stream, int localFD, const std::string& fileName,
                                  unsigned long startLocation, char lineEnding, TYTextContentCheck* check,
                                  long long limit) {
    if (connStatus() != TYConnStatus::Running) return 1;
    if (!stream) return 2;
    if (startLocation > 0 && ::lseek(localFD, static_cast<off_t>(startLocation), SEEK_SET) < 0) {
        // Saved at once, since the calls that build the message may change errno.
        const int number = errno;
        addToErrorString(platform::format(localized("Failed to seek to position %d in %s, transfer aborted!\n(%s)\n"),
                                          static_cast<long>(startLocation), fileName, platform::errorText(number)));
        return 2;
    }
    const std::size_t page = static_cast<std::size_t>(tyPageSize());
    if (xferbuf_.empty()) xferbuf_.assign(8 * page, '\0');
    // Conversion needs separate input and output buffers, because a CR held over from the previous
    // block can make the output longer than the input.
    std::vector<char> block(lineEnding ? 2 * page : 0);
    bool pendingCR = false;   // a CR that ended the previous block
    wireCount_ = 0;
    const auto writeAll = [&](const char* bytes, std::size_t count) {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n = ::write(localFD, bytes + done, count - done);
            if (n < 0 && errno == EINTR) continue;
            // A write of 0 bytes counts as a failure, or the loop could spin without getting
            // anywhere.
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    };
    // wireCount_ counts the bytes received in this call before conversion, and startLocation is
    // not included.
    const auto beyondLimit = [&] { return limit >= 0 && wireCount_ > static_cast<std::uint64_t>(limit); };
    while (connStatus() == TYConnStatus::Running) {
        std::size_t count = 0;
        if (waitForData(stream->fd(), POLLIN) != ZNWaitResult::Ready) return 2;
        if (lineEnding) {
            const ssize_t n = receiveSome(stream->fd(), block.data(), block.size());
            if (n < 0) return 2;
            wireCount_ += static_cast<std::uint64_t>(n);
            if (n == 0) {
                // The check gives its final verdict first. Then a CR that was held back turns out
                // to have no LF after it and is written as it is.
                if (check && !check->finish()) return 3;
                if (pendingCR && !writeAll("\r", 1)) return 2;
                return 1;
            }
            // Tested before the block is written, so the block that crosses the limit never
            // reaches the file, though earlier ones have.
            if (beyondLimit()) return 4;
            if (check && !check->feed(block.data(), static_cast<std::size_t>(n))) return 3;
            // A CR LF pair is converted also when a block boundary splits it.
            if (xferbuf_.size() < static_cast<std::size_t>(n) + 1) xferbuf_.resize(static_cast<std::size_t>(n) + 1);
            std::size_t i = 0;
            // Settles the CR held back from the previous block. With "a\r" and then "\nb", the
            // first pass writes "a" and the second writes lineEnding and "b". If another byte
            // follows instead, the CR itself is written, so "abc" becomes 4 bytes, the reason for
            // the extra one above.
            if (pendingCR) {
                if (block[0] == '\n') {
                    xferbuf_[count++] = lineEnding;
                    i = 1;
                } else {
                    xferbuf_[count++] = '\r';
                }
                pendingCR = false;
            }
            for (; i < static_cast<std::size_t>(n); ++i) {
                const char c = block[i];
                if (c == '\r') {
                    // The next byte is not known yet, so the decision waits for the next block or
                    // the end of the stream.
                    if (i + 1 == static_cast<std::size_t>(n)) {
                        pendingCR = true;
                        break;
                    }
                    if (block[i + 1] == '\n') {
                        xferbuf_[count++] = lineEnding;
                        ++i;
                        continue;
                    }
                }
                xferbuf_[count++] = c;
            }
        } else {
            const ssize_t n = receiveSome(stream->fd(), xferbuf_.data(), xferbuf_.size());
            if (n < 0) return 2;
            if (n == 0) return 1;
            wireCount_ += static_cast<std::uint64_t>(n);
            if (beyondLimit()) return 4;
            count = static_cast<std::size_t>(n);
        }
        // Nothing is left to write when the block was a single CR that is now held back.
        if (count > 0) {
            if (!writeAll(xferbuf_.data(), count)) return 2;
            addToBytesTransferred(static_cast<double>(count));
        }
    }
    return 1;
}

}   // namespace tessaray
