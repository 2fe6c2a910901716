#include "tessaray/remote/ftp/TYFTPDataCopy.h"

#include "platform/core/TextEncoding.h"
#include "platform/net/SendQueue.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <vector>

namespace tessaray {

namespace {

// The pipe that spliced bytes cross; a larger pipe takes more per call.
constexpr int kPipeSize = 1024 * 1024;
// The buffer of the plain reads and writes.
constexpr std::size_t kBufferSize = 128 * 1024;

// The socket is non-blocking while the copy runs, and as it was after.
class NonBlocking {
public:
    explicit NonBlocking(int fd) : fd_(fd), flags_(::fcntl(fd, F_GETFL)) {
        if (flags_ >= 0 && !(flags_ & O_NONBLOCK)) ::fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
    }
    ~NonBlocking() {
        if (flags_ >= 0 && !(flags_ & O_NONBLOCK)) ::fcntl(fd_, F_SETFL, flags_);
    }
    NonBlocking(const NonBlocking&) = delete;
    NonBlocking& operator=(const NonBlocking&) = delete;

private:
    int fd_;
    int flags_;
};

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        read = ends[0];
        write = ends[1];
        // The default size works too, only with more calls.
        (void)::fcntl(write, F_SETPIPE_SZ, kPipeSize);
    }
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
    bool isOpen() const { return read >= 0; }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
};

// Waits for the socket between pieces, and keeps the time of the last move.
class Waiter {
public:
    explicit Waiter(const TYDataCopyOptions& options)
        : options_(options), clock_(options.clock ? options.clock : &platform::SystemClock::shared()),
          lastMove_(clock_->now()) {}

    void moved() { lastMove_ = clock_->now(); }
    bool stopped() const { return options_.stopped && options_.stopped(); }

    // One wait of at most the wake-up for the events; an end when the copy
    // is to stop or has been idle too long.
    std::optional<TYDataCopyEnd> wait(int fd, short events) {
        if (auto end = check()) return end;
        double seconds = options_.wakeUp > 0 ? options_.wakeUp : 0.5;
        if (options_.idleTimeout > 0) seconds = std::min(seconds, lastMove_ + options_.idleTimeout - clock_->now());
        pollfd entry{fd, events, 0};
        (void)::poll(&entry, 1, std::max(1, static_cast<int>(std::ceil(seconds * 1000))));
        return check();
    }

    // Sleeps for at most `seconds` (and the time-out's rest), unless the
    // socket fails meanwhile: its error, else 0.
    int sleep(int fd, double seconds) {
        if (options_.idleTimeout > 0) seconds = std::min(seconds, lastMove_ + options_.idleTimeout - clock_->now());
        pollfd entry{fd, 0, 0};
        if (::poll(&entry, 1, std::max(1, static_cast<int>(std::ceil(seconds * 1000)))) > 0 &&
            (entry.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            int error = 0;
            socklen_t size = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error == 0) error = EPIPE;
            return error;
        }
        return 0;
    }

    std::optional<TYDataCopyEnd> check() const {
        if (stopped()) return TYDataCopyEnd::Stopped;
        if (options_.idleTimeout > 0 && clock_->now() - lastMove_ >= options_.idleTimeout)
            return TYDataCopyEnd::TimedOut;
        return std::nullopt;
    }

private:
    const TYDataCopyOptions& options_;
    const platform::Clock* clock_;
    double lastMove_;
};

TYDataCopyResult ended(TYDataCopyResult result, TYDataCopyEnd end, int error = 0) {
    result.end = end;
    result.error = error;
    return result;
}

// Writes all of the bytes; 0, or the errno of the failure.
int writeAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, std::min(count, kFilePiece));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Moves `count` bytes out of the pipe into the file, spliced in pieces of
// kFilePiece, or read and written where the file takes no splice (then
// *spliceable becomes false). 0, or the errno of the failure.
int drainPipe(const Pipe& pipe, int fileFD, std::size_t count, std::vector<char>& buffer, bool* spliceable) {
    while (count > 0) {
        if (*spliceable) {
            const ssize_t n = ::splice(pipe.read, nullptr, fileFD, nullptr, std::min(count, kFilePiece), SPLICE_F_MOVE);
            if (n > 0) {
                count -= static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EINVAL) {
                *spliceable = false;
                continue;
            }
            return n < 0 ? errno : EIO;
        }
        buffer.resize(kBufferSize);
        const ssize_t n = ::read(pipe.read, buffer.data(), std::min(count, buffer.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        if (const int failed = writeAll(fileFD, buffer.data(), static_cast<std::size_t>(n))) return failed;
        count -= static_cast<std::size_t>(n);
    }
    return 0;
}

}   // namespace

TYDataCopyResult tyReceiveIntoFile(int socketFD, int fileFD, const TYDataCopyOptions& options) {
    TYDataCopyResult result;
    NonBlocking nonBlocking(socketFD);
    Waiter waiter(options);
    Pipe pipe;
    // Spliced from the socket while the pipe is open and the file takes
    // splices; otherwise received into the buffer and written.
    bool fileSplices = true;
    bool socketSplices = pipe.isOpen();
    std::vector<char> buffer;
    long long received = 0;
    for (;;) {
        if (waiter.stopped()) return ended(result, TYDataCopyEnd::Stopped);
        const bool splicing = socketSplices && fileSplices;
        ssize_t n;
        if (splicing) {
            n = ::splice(socketFD, nullptr, pipe.write, nullptr, kSocketPiece, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        } else {
            buffer.resize(kBufferSize);
            n = ::recv(socketFD, buffer.data(), buffer.size(), 0);
        }
        if (n < 0) {
            const int number = errno;
            if (number == EINTR) continue;
            if (number == EAGAIN || number == EWOULDBLOCK) {
                if (auto end = waiter.wait(socketFD, POLLIN)) return ended(result, *end);
                continue;
            }
            if (splicing && number == EINVAL) {
                socketSplices = false;
                continue;
            }
            return ended(result, TYDataCopyEnd::ReceiveFailed, number);
        }
        if (n == 0) return ended(result, waiter.stopped() ? TYDataCopyEnd::Stopped : TYDataCopyEnd::Done);
        waiter.moved();
        received += static_cast<long long>(n);
        // Left in the pipe, the excess is dropped with it.
        if (options.limit >= 0 && received > options.limit) return ended(result, TYDataCopyEnd::Surplus);
        const int failed = splicing ? drainPipe(pipe, fileFD, static_cast<std::size_t>(n), buffer, &fileSplices)
                                    : writeAll(fileFD, buffer.data(), static_cast<std::size_t>(n));
        if (failed) return ended(result, TYDataCopyEnd::WriteFailed, failed);
        result.bytes += static_cast<double>(n);
        if (options.progress) options.progress(static_cast<double>(n));
    }
}

namespace {

// Tells progress what of the handed bytes the peer has acknowledged since it
// was last told; where the socket cannot say, all of them.
void tellSent(int socketFD, TYSendTally& tally, const TYDataCopyOptions& options) {
    const long long unsent = platform::net::unsentBytes(socketFD);
    const double left = tally.handed - (unsent > 0 ? static_cast<double>(unsent) : 0);
    if (left <= tally.told) return;
    const double news = left - tally.told;
    tally.told = left;
    if (options.progress) options.progress(news);
}

TYDataCopyResult sendBytes(int socketFD, const char* bytes, std::size_t count, const TYDataCopyOptions& options,
                           TYSendTally& tally) {
    TYDataCopyResult result;
    Waiter waiter(options);
    while (count > 0) {
        if (waiter.stopped()) return ended(result, TYDataCopyEnd::Stopped);
        // Never blocks, whatever the socket's mode: the waits are the poll's.
        const ssize_t n = ::send(socketFD, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            waiter.moved();
            bytes += n;
            count -= static_cast<std::size_t>(n);
            result.bytes += static_cast<double>(n);
            tally.handed += static_cast<double>(n);
            tellSent(socketFD, tally, options);
            continue;
        }
        const int number = n < 0 ? errno : EPIPE;
        if (number == EINTR) continue;
        if (number == EAGAIN || number == EWOULDBLOCK) {
            if (auto stop = waiter.wait(socketFD, POLLOUT)) return ended(result, *stop);
            tellSent(socketFD, tally, options);
            continue;
        }
        return ended(result, TYDataCopyEnd::SendFailed, number);
    }
    return result;
}

// After the last byte was handed: waits until the peer has acknowledged
// every byte the socket holds, telling progress as they leave. The first
// looks come soon (a small file on a near peer is acknowledged at once),
// later ones at most a wake-up apart.
TYDataCopyResult drainSent(int socketFD, const TYDataCopyOptions& options, TYSendTally& tally) {
    TYDataCopyResult result;
    Waiter waiter(options);
    const double longest = options.wakeUp > 0 ? options.wakeUp : 0.5;
    double pause = std::min(0.001, longest);
    for (;;) {
        const double told = tally.told;
        tellSent(socketFD, tally, options);
        if (tally.told > told) waiter.moved();
        // None left, or a socket that cannot say: what is left is counted
        // once the server's final reply says the file is whole.
        if (platform::net::unsentBytes(socketFD) <= 0) return result;
        if (auto end = waiter.check()) return ended(result, *end);
        if (const int error = waiter.sleep(socketFD, pause)) return ended(result, TYDataCopyEnd::SendFailed, error);
        if (auto end = waiter.check()) return ended(result, *end);
        pause = std::min(pause * 2, longest);
    }
}

}   // namespace

TYDataCopyResult tyWaitUntilSent(int socketFD, const TYDataCopyOptions& options) {
    TYSendTally own;
    return drainSent(socketFD, options, options.tally ? *options.tally : own);
}

TYDataCopyResult tySendFromFile(int fileFD, int socketFD, const TYDataCopyOptions& options) {
    TYDataCopyResult result;
    TYSendTally own;
    TYSendTally& tally = options.tally ? *options.tally : own;
    std::vector<char> buffer(kBufferSize);
    for (;;) {
        if (options.stopped && options.stopped()) return ended(result, TYDataCopyEnd::Stopped);
        const ssize_t n = ::read(fileFD, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ended(result, TYDataCopyEnd::ReadFailed, errno);
        if (n == 0) {
            // The file has been handed whole: it is sent once it has left.
            const TYDataCopyResult left = drainSent(socketFD, options, tally);
            return ended(result, left.end, left.error);
        }
        const TYDataCopyResult sent = sendBytes(socketFD, buffer.data(), static_cast<std::size_t>(n), options, tally);
        result.bytes += sent.bytes;
        if (sent.end != TYDataCopyEnd::Done) return ended(result, sent.end, sent.error);
    }
}

TYDataCopyResult tySendBytes(int socketFD, const char* bytes, std::size_t count, const TYDataCopyOptions& options) {
    TYSendTally own;
    return sendBytes(socketFD, bytes, count, options, options.tally ? *options.tally : own);
}

// --- text content ----------------------------------------------------------------------------------

TYTextContentCheck::TYTextContentCheck(std::uint32_t siteEncoding) {
    using platform::TextEncoding;
    switch (siteEncoding) {
    case 0:   // unset: UTF-8
    case TextEncoding::UTF8: utf8_ = true; break;
    case TextEncoding::UTF16:
    case TextEncoding::UTF16BigEndian:
    case TextEncoding::UTF16LittleEndian:
    case TextEncoding::UTF32:
    case TextEncoding::UTF32BigEndian:
    case TextEncoding::UTF32LittleEndian: text_ = false; break;
    default: break;
    }
}

bool TYTextContentCheck::feed(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count && text_; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 && !(c >= 7 && c <= 13) && c != 27) {
            text_ = false;
            break;
        }
        if (!utf8_) continue;
        if (pending_ > 0) {
            if (c < lowest_ || c > highest_) {
                text_ = false;
                break;
            }
            --pending_;
            lowest_ = 0x80;
            highest_ = 0xBF;
            continue;
        }
        if (c < 0x80) continue;
        // The lead byte decides the length and the range of the next byte
        // (no overlong forms, no surrogates, nothing above U+10FFFF).
        if (c >= 0xC2 && c <= 0xDF) {
            pending_ = 1;
        } else if (c == 0xE0) {
            pending_ = 2;
            lowest_ = 0xA0;
        } else if (c == 0xED) {
            pending_ = 2;
            highest_ = 0x9F;
        } else if (c >= 0xE1 && c <= 0xEF) {
            pending_ = 2;
        } else if (c == 0xF0) {
            pending_ = 3;
            lowest_ = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            pending_ = 3;
        } else if (c == 0xF4) {
            pending_ = 3;
            highest_ = 0x8F;
        } else {
            text_ = false;
        }
    }
    return text_;
}

bool TYTextContentCheck::finish() {
    if (pending_ > 0) text_ = false;
    return text_;
}

bool TYTextContentCheck::fileIsText(int fd, std::uint32_t siteEncoding) {
    TYTextContentCheck check(siteEncoding);
    std::vector<char> buffer(kBufferSize);
    for (off_t at = 0; check.isText();) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        check.feed(buffer.data(), static_cast<std::size_t>(n));
        at += n;
    }
    return check.finish();
}

}   // namespace tessaray
