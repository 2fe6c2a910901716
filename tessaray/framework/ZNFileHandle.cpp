/*
 * Does blocking I/O on a pair of raw descriptors and lets another thread close them while a call
 * is in progress. The read and write methods first take a lease, which pins the descriptor number;
 * reads then go through readOnce, which waits under the handle's policy before it touches the
 * descriptor. closeFile shuts the descriptors down and sets them to -1, but a pinned one is really
 * closed by unpin when its last lease ends. The descriptors, pins, policy and weak references
 * share fdLock_, which is not recursive and is not held during a wait, read or write.
 */
#include "tessaray/framework/ZNFileHandle.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/framework/ZNRevolvingArray.h"
#include "platform/core/ErrorText.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/QuietWrite.h"
#include "platform/core/RunLoop.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace tessaray {

using platform::Data;
using platform::Ref;

namespace {

// The buffer of stringWithEncoding: one read of at most its size less one.
constexpr int kStringBufferSize = 32768;

// A write that never raises SIGPIPE: send() with MSG_NOSIGNAL on a socket,
// the platform's quiet write on anything else (a pipe).
ssize_t writeQuietly(int fd, const void* bytes, size_t length) {
    // On a pipe send() fails with ENOTSOCK before any byte has gone, so the second attempt can
    // start with the whole buffer. Other errors go back with errno as send() left it.
    ssize_t n = ::send(fd, bytes, length, MSG_NOSIGNAL);
    if (n >= 0 || errno != ENOTSOCK) return n;
    return platform::writeQuietly(fd, bytes, length);
}

unsigned long clockSeconds() {
    double now = platform::RunLoop::main().now();
    // Converting a negative double to an unsigned type is undefined, so a clock at or below zero
    // counts as 0.
    return now > 0 ? static_cast<unsigned long>(now) : 0;
}

}   // namespace

// --- descriptor I/O --------------------------------------------------------

int writeBytesToNet(int fd, const void* bytes, int length) {
    if (length <= 0) return length;
    const char* p = static_cast<const char*>(bytes);
    int sent = 0;
    // A write may take only part: of 10 bytes, if 4 go first, the next round sends 6 from p + 4.
    // On -1 the caller is not told how many bytes had already gone.
    while (sent < length) {
        ssize_t n = writeQuietly(fd, p + sent, static_cast<size_t>(length - sent));
        if (n < 0) return -1;
        sent += static_cast<int>(n);   // a zero-byte write is simply tried again
    }
    return length;
}

int ReadBytesFromSock(int fd, void* buffer, int n) {
    if (n <= 0) return 0;
    char* p = static_cast<char*>(buffer);
    int filled = 0;
    while (filled < n) {
        ssize_t got = ::read(fd, p + filled, static_cast<size_t>(n - filled));
        if (got < 0) return -1;
        if (got == 0) return filled;
        filled += static_cast<int>(got);
    }
    return n;
}

int _singleReadAttemptFromSock(int fd, void* buffer, int n) {
    // A negative n cast to size_t would become a huge length, so it is turned into 0.
    return static_cast<int>(::read(fd, buffer, n > 0 ? static_cast<size_t>(n) : 0));
}

Ref<platform::Object> messageObject(const Ref<platform::Object>& object) { return object; }

timeval timeStruct() { return timeval{0, 0}; }

// --- the handle -------------------------------------------------------------

ZNFileHandle::ZNFileHandle() { touch(); }

ZNFileHandle::ZNFileHandle(int readFD, int writeFD) : readFD_(readFD), writeFD_(writeFD) { touch(); }

// In a destructor virtual calls resolve to this class, so closeFile, shutDownDescriptor and
// closeDescriptor run in their base form. A subclass that overrides them has to close in its own
// destructor; this call then finds both descriptors at -1 and does nothing more to them.
ZNFileHandle::~ZNFileHandle() { closeFile(); }

Ref<ZNFileHandle> ZNFileHandle::newWithReadFD(int readFD, int writeFD) {
    return platform::make<ZNFileHandle>(readFD, writeFD);
}

std::string ZNFileHandle::description() const {
    int r, w;
    {
        // Both numbers are taken under one lock, so the text cannot mix the state before a close
        // with the state after it.
        std::lock_guard lock(fdLock_);
        r = readFD_;
        w = writeFD_;
    }
    return "ReadFD: " + std::to_string(r) + ", WriteFD: " + std::to_string(w);
}

int ZNFileHandle::readFD() const {
    std::lock_guard lock(fdLock_);
    return readFD_;
}

void ZNFileHandle::readFD(int fd) {
    std::lock_guard lock(fdLock_);
    readFD_ = fd;
}

int ZNFileHandle::writeFD() const {
    std::lock_guard lock(fdLock_);
    return writeFD_;
}

void ZNFileHandle::writeFD(int fd) {
    std::lock_guard lock(fdLock_);
    writeFD_ = fd;
}

void ZNFileHandle::touch() { lastTouched_.store(clockSeconds()); }

// --- leases -------------------------------------------------------------------

ZNFileHandle::Lease::Lease(Lease&& other) noexcept : handle_(other.handle_), fd_(other.fd_) {
    // The source is emptied so that its destructor does not unpin as well; a second unpin would
    // let the descriptor close while the new lease still uses it.
    other.handle_ = nullptr;
    other.fd_ = -1;
}

ZNFileHandle::Lease::~Lease() {
    if (handle_ && fd_ >= 0) handle_->unpin(fd_);
}

ZNFileHandle::Lease ZNFileHandle::leaseReadFD() const { return lease(true); }
ZNFileHandle::Lease ZNFileHandle::leaseWriteFD() const { return lease(false); }

ZNFileHandle::Lease ZNFileHandle::lease(bool read) const {
    // Reading the number and counting the pin happen under one lock, so closeFile cannot come
    // between them and close a descriptor that is about to be used.
    std::lock_guard lock(fdLock_);
    int fd = read ? readFD_ : writeFD_;
    if (fd < 0) return Lease(this, -1);
    // Pins go by number, not by direction: on a socket used both ways, a read lease and a write
    // lease share one pin with count 2.
    auto it = std::find_if(pins_.begin(), pins_.end(), [fd](const Pin& p) { return p.fd == fd; });
    if (it == pins_.end())
        pins_.push_back(Pin{fd, 1, false});
    else
        ++it->count;
    return Lease(this, fd);
}

void ZNFileHandle::unpin(int fd) const {
    std::lock_guard lock(fdLock_);
    auto it = std::find_if(pins_.begin(), pins_.end(), [fd](const Pin& p) { return p.fd == fd; });
    // The count drops inside the test: from 2 to 1 returns at once, from 1 to 0 goes on to the
    // close and the erase.
    if (it == pins_.end() || --it->count > 0) return;
    // Without the mark the handle is still open, and only the pin goes. With it the number has
    // stayed taken until now, so the system could not give it to another file in the meantime.
    if (it->closeWhenFree) closeDescriptor(fd);
    pins_.erase(it);
}

void ZNFileHandle::shutDownDescriptor(int fd) { ::shutdown(fd, SHUT_RDWR); }

void ZNFileHandle::closeDescriptor(int fd) const { ::close(fd); }

void ZNFileHandle::shutDownAndClose(int fd) {
    // Shutting down first wakes a call blocked on the socket in another
    // thread; pipes have no shutdown and ignore it (ENOTSOCK).
    shutDownDescriptor(fd);
    auto it = std::find_if(pins_.begin(), pins_.end(), [fd](const Pin& p) { return p.fd == fd; });
    if (it != pins_.end())
        it->closeWhenFree = true;   // the last lease closes it
    else
        closeDescriptor(fd);
}

// --- reading ------------------------------------------------------------------

// --- waits -------------------------------------------------------------------

ZNWaitPolicy ZNFileHandle::waitPolicy() const {
    std::lock_guard lock(fdLock_);
    return waitPolicy_;
}

void ZNFileHandle::waitPolicy(const ZNWaitPolicy& policy) {
    std::lock_guard lock(fdLock_);
    waitPolicy_ = policy;
}

bool ZNFileHandle::waitFor(int fd, short events) {
    // A copy is taken so that fdLock_ is free during the wait. closeFile needs that lock, both
    // from another thread and in the time-out branch below.
    const ZNWaitPolicy policy = waitPolicy();
    // With no active policy the caller's own system call does the blocking; with a descriptor of
    // -1 that call fails by itself.
    if (!policy.active() || fd < 0) return true;
    const ZNWaitResult waited = ZNWaitForDescriptor(fd, events, policy);
    if (waited == ZNWaitResult::TimedOut) {
        waitTimedOut_.store(true);
        platform::logLine(0, platform::format("No answer on %d within %g seconds: closed\n", fd, policy.timeout));
        // The calling method still holds its lease, so this shuts the descriptor down and the
        // close follows when that lease ends.
        closeFile();
        // Set last, because logging and closing may change errno, and callers read the cause from
        // it.
        errno = ETIMEDOUT;
    }
    return waited == ZNWaitResult::Ready;
}

int ZNFileHandle::readOnce(int fd, void* buffer, int n) {
    // A read of zero bytes does not depend on the peer, so it skips the wait.
    if (n > 0 && !waitFor(fd, POLLIN)) return -1;
    ssize_t got;
    // A signal that interrupts the read is not a failure; the read is simply repeated.
    do got = ::read(fd, buffer, n > 0 ? static_cast<size_t>(n) : 0);
    while (got < 0 && errno == EINTR);
    return static_cast<int>(got);
}

int ZNFileHandle::readFully(int fd, void* buffer, int n) {
    if (n <= 0) return 0;
    char* p = static_cast<char*>(buffer);
    int filled = 0;
    // The policy's time-out applies to each wait, not to the total: with 30 seconds, a peer that
    // sends one byte every 20 seconds never reaches it.
    while (filled < n) {
        const int got = readOnce(fd, p + filled, n - filled);
        if (got < 0) return -1;
        if (got == 0) return filled;
        filled += got;
    }
    return n;
}

int ZNFileHandle::writeFully(int fd, const void* bytes, int length) {
    // Without a policy there is nothing to watch for, so the plain blocking loop does the work.
    if (!waitPolicy().active() || fd < 0) return writeBytesToNet(fd, bytes, length);
    if (length <= 0) return length;
    const char* p = static_cast<const char*>(bytes);
    int sent = 0;
    while (sent < length) {
        if (!waitFor(fd, POLLOUT)) return -1;
        // Never more than the peer takes now: a peer that stops reading
        // cannot hold the write past the policy's time-out.
        ssize_t n = ::send(fd, p + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == ENOTSOCK) n = platform::writeQuietly(fd, p + sent, static_cast<size_t>(length - sent));
        if (n < 0) {
            // Not a failure: the loop returns to waitFor instead of spinning. If 60 of 100 bytes
            // went and the next send finds the buffer full, the remaining 40 wait for POLLOUT
            // again.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return -1;
        }
        sent += static_cast<int>(n);
    }
    return length;
}

// --- reading ------------------------------------------------------------------

std::optional<Data> ZNFileHandle::readDataOfLength(int n) {
    if (n <= 0) return std::nullopt;
    Data data(static_cast<size_t>(n));
    Lease fd = leaseReadFD();
    int got = readFully(fd.fd(), data.data(), n);
    // A short count is treated as failure, and the bytes that did arrive are dropped; they are
    // gone from the stream, so a repeated call would start after them.
    if (got == n) return data;
    // errno is saved before the formatting and logging calls, which may change it; 0 stands for
    // end of stream.
    int error = got < 0 ? errno : 0;
    platform::logLine(0, platform::format("Could not read %d bytes from socket %d, read %d bytes: %s\n", n, fd.fd(),
                                          got, platform::errorText(error)));
    return std::nullopt;
}

int ZNFileHandle::readWithBufLength(int size, Data* data) {
    if (!data) {
        platform::logLine(0, "readWithBufLength: NULL DATA!\n");
        return -1;
    }
    Data buffer(size > 0 ? static_cast<size_t>(size) : 0);
    int got;
    {
        // The inner block ends the lease right after the read, so a close waiting for it is not
        // held up by the work on the buffer.
        Lease fd = leaseReadFD();
        got = readOnce(fd.fd(), buffer.data(), size);
    }
    if (got < 0) {
        data->clear();
        return -1;
    }
    buffer.resize(static_cast<size_t>(got));
    *data = std::move(buffer);
    // End of stream, a count of 0, also gets here. The other read and write methods of this class
    // do not restart the idle clock.
    touch();
    return got;
}

int ZNFileHandle::appendData(Data* data, int n) {
    if (!data) {
        platform::logLine(0, "Invalid arg, null for NSMutableData!");
        return -1;
    }
    // The data is grown first so the read lands right behind the old bytes, then trimmed to what
    // came. With 100 bytes held and n = 50, a read of 20 goes from 150 to 120, and a failed read
    // goes back to 100.
    size_t old = data->size();
    try {
        data->resize(old + static_cast<size_t>(std::max(n, 0)));
    } catch (const std::exception&) {
        // A size that cannot be allocated is answered like a read error, before anything is taken
        // from the stream.
        return -1;
    }
    int got;
    {
        Lease fd = leaseReadFD();
        got = readOnce(fd.fd(), data->data() + old, n);
    }
    data->resize(old + static_cast<size_t>(std::max(got, 0)));
    return got;
}

std::optional<std::string> ZNFileHandle::stringWithEncoding(platform::StringEncoding encoding) {
    std::vector<char> buffer(kStringBufferSize);
    int got;
    {
        Lease fd = leaseReadFD();
        // One byte is kept back for the terminator: a full read of 32767 bytes puts the zero at
        // index 32767, the last in the buffer.
        got = readOnce(fd.fd(), buffer.data(), kStringBufferSize - 1);
    }
    if (got <= 0) return std::nullopt;
    buffer[static_cast<size_t>(got)] = 0;
    return getStringFromCharBuffer(buffer.data(), encoding);
}

// --- writing --------------------------------------------------------------------

int ZNFileHandle::writeBytes(const void* bytes, unsigned length) {
    Lease fd = leaseWriteFD();
    return writeFully(fd.fd(), bytes, static_cast<int>(length));
}

int ZNFileHandle::writeData(const Data& data) {
    Lease fd = leaseWriteFD();
    // One wait, then one write; the caller compares the result with the data's size to see whether
    // a rest remains.
    if (!data.empty() && !waitFor(fd.fd(), POLLOUT)) return -1;
    return static_cast<int>(writeQuietly(fd.fd(), data.data(), data.size()));
}

std::int8_t ZNFileHandle::writeStringObject(const std::string& text) {
    const std::string bytes = localString(text);
    if (bytes.empty()) return 0;
    Lease fd = leaseWriteFD();
    return writeQuietly(fd.fd(), bytes.data(), bytes.size()) < 0 ? -1 : 0;
}

// --- framing --------------------------------------------------------------------

int ZNFileHandle::writeInt(int value, int /*size*/) {
    // The shifts work on the unsigned form, so negative values are well defined. 300 goes out as
    // 00 00 01 2C and -1 as FF FF FF FF.
    std::uint32_t v = static_cast<std::uint32_t>(value);
    unsigned char bytes[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                              static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    Lease fd = leaseWriteFD();
    return static_cast<int>(writeQuietly(fd.fd(), bytes, sizeof bytes));
}

int ZNFileHandle::readInt(int size) {
    auto data = readDataOfLength(size);
    if (!data) return -1;
    std::uint32_t v = 0;
    // Each byte pushes the earlier ones up by eight bits: 00 00 01 2C gives 0, 0, 1, then 1 * 256
    // + 44 = 300. A transmitted -1 looks the same as a failed read.
    for (std::uint8_t b : *data) v = (v << 8) | b;
    return static_cast<int>(v);
}

int ZNFileHandle::writeString(const std::string& text, int size) {
    const std::string bytes = localString(text);
    if (bytes.empty()) return -1;
    // The prefix counts the bytes after conversion, not the characters: a text of 5 bytes is sent
    // as 00 00 00 05 and then the 5 bytes.
    if (writeInt(static_cast<int>(bytes.size()), size) != size) return -1;
    Lease fd = leaseWriteFD();
    return static_cast<int>(writeQuietly(fd.fd(), bytes.data(), bytes.size()));
}

std::optional<std::string> ZNFileHandle::readStringWithLength(int n) {
    if (n <= 0) return std::nullopt;
    auto data = readDataOfLength(n);
    if (!data) return std::nullopt;
    std::string_view bytes(reinterpret_cast<const char*>(data->data()), data->size());
    if (platform::TextEncoding::isValidUTF8(bytes)) return std::string(bytes);
    return platform::TextEncoding::decode(bytes, platform::TextEncoding::defaultCStringEncoding());
}

// A failed readInt gives -1, which readStringWithLength refuses like any count of 0 or less, so no
// separate check is needed.
std::optional<std::string> ZNFileHandle::readString(int size) { return readStringWithLength(readInt(size)); }

// --- closing and the pool -------------------------------------------------------

int ZNFileHandle::isValidObject() const {
    std::lock_guard lock(fdLock_);
    return readFD_ >= 0 || writeFD_ >= 0;
}

int ZNFileHandle::hasTimedOut(int minutes) const {
    // Tested first, since closeFile sets the clock to 0 and the idle time of a closed handle would
    // mean nothing.
    if (!isValidObject()) return 1;
    unsigned long idle = clockSeconds() - lastTouched_.load();
    // Strictly more than the limit: for 5 minutes, 300 idle seconds still answer 0 and 301 answer
    // 1.
    return idle > static_cast<unsigned long>(minutes) * 60 ? 1 : 0;
}

void ZNFileHandle::closeFile() {
    // The lock is held across the shutdown and close hooks, so an override of those must not call
    // readFD(), writeFD() or other methods that take it.
    std::lock_guard lock(fdLock_);
    if (readFD_ >= 0) shutDownAndClose(readFD_);
    // A socket stored in both places is ended once; a second close could hit a number the system
    // has already given to something else.
    if (writeFD_ >= 0 && writeFD_ != readFD_) shutDownAndClose(writeFD_);
    // From here on new leases get -1, and a repeated closeFile finds nothing to close.
    readFD_ = -1;
    writeFD_ = -1;
    lastTouched_.store(0);
}

void ZNFileHandle::shutdownConnection() { closeFile(); }

// Calls closeFile directly, so what a subclass adds to shutdownConnection does not run on this
// path.
void ZNFileHandle::terminate() { closeFile(); }

void ZNFileHandle::releaseHandle() {
    // The strong reference keeps the pool alive during the call. fdLock_ is already released by
    // then, so the pool may call this handle's accessors.
    if (auto pool = parentRevolvingObject())
        pool->revolvingObjectReleased(std::dynamic_pointer_cast<ZNFileHandle>(self()));
}

Ref<platform::Object> ZNFileHandle::delegate() const {
    std::lock_guard lock(fdLock_);
    // Only a weak reference is kept, so this gives null once the user is gone.
    return delegate_.lock();
}

void ZNFileHandle::delegate(const Ref<platform::Object>& user) {
    std::lock_guard lock(fdLock_);
    delegate_ = user;
}

Ref<ZNRevolvingArray> ZNFileHandle::parentRevolvingObject() const {
    std::lock_guard lock(fdLock_);
    return parentRevolvingObject_.lock();
}

void ZNFileHandle::parentRevolvingObject(const Ref<ZNRevolvingArray>& pool) {
    std::lock_guard lock(fdLock_);
    parentRevolvingObject_ = pool;
}

}   // namespace tessaray
