// An unbuffered connection handle on a pair of raw descriptors: one socket
// used both ways (the same descriptor twice), or the two ends of pipes. Exact
// reads, single reads, whole writes and an idle clock. Pooled by
// ZNRevolvingArray, whose lending protocol it implements.
//
// Threads: one worker uses a handle at a time, but closeFile() (and so
// shutdownConnection() and terminate()) may come from another thread while
// that worker is blocked in a read or write. Closing shuts the sockets down
// at once, which wakes the blocked call; the descriptors themselves are
// closed only when no call of this handle is still using them, so a
// descriptor number is never closed (and reused by the system) under a
// thread that is reading it. Code that does raw I/O on the descriptors
// itself takes them through leaseReadFD() / leaseWriteFD() for the same
// guarantee.
//
// I/O blocks, as long as the handle's wait policy allows: with a policy, a
// read or write that waits for the peer ends when the policy's run flag
// leaves 1 (-1, ECANCELED) or the peer stays silent past its time-out (-1,
// ETIMEDOUT). Without one it waits for ever. Writes never raise SIGPIPE: a
// write to a connection the peer has closed fails with -1 (EPIPE).
#pragma once

#include "tessaray/framework/TYRevolvingObjectProtocol.h"
#include "tessaray/framework/ZNIOWait.h"
#include "platform/core/Object.h"
#include "platform/core/TextEncoding.h"
#include "platform/core/Value.h"

#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessaray {

class ZNFileHandle : public platform::Object, public TYRevolvingObjectProtocol {
public:
    // A closed handle (both descriptors -1), idle clock started now.
    ZNFileHandle();
    // A handle owning the two descriptors (pass the same one twice for a socket).
    ZNFileHandle(int readFD, int writeFD);
    // Closes the descriptors (closeFile) first.
    ~ZNFileHandle() override;
    ZNFileHandle(const ZNFileHandle&) = delete;
    ZNFileHandle& operator=(const ZNFileHandle&) = delete;

    // A new handle on the two descriptors, which it then owns.
    static platform::Ref<ZNFileHandle> newWithReadFD(int readFD, int writeFD);

    // "ReadFD: %d, WriteFD: %d"
    std::string description() const override;

    // The descriptors; -1 when closed. The setters hand a descriptor to the
    // handle (it closes it in closeFile) and forget the previous one without
    // closing it: they are for setting a handle up before it is used.
    int readFD() const;
    void readFD(int fd);
    int writeFD() const;
    void writeFD(int fd);

    // The stop flag and time-out of the handle's waits (see above); set by
    // the operation that borrows the handle, cleared when it gives it back.
    ZNWaitPolicy waitPolicy() const;
    void waitPolicy(const ZNWaitPolicy& policy);
    // Whether a wait ended by the policy's time-out. The handle is closed
    // then: what the peer sends later would answer the wrong request.
    bool waitTimedOut() const { return waitTimedOut_.load(); }

    // --- reading ---------------------------------------------------------
    // Exactly n bytes, or nothing (n <= 0, end of stream or error; the
    // latter two are logged with the count received).
    std::optional<platform::Data> readDataOfLength(int n);
    // One read of at most size bytes into *data (replaced by exactly the
    // bytes read, possibly none). Answers the count, or -1 on an error (data
    // then empty) or a null data. A successful read restarts the idle clock.
    int readWithBufLength(int size, platform::Data* data);
    // One read of at most n bytes appended to *data. Answers the count (0 at
    // end of stream, -1 on error or a null data); data grows only by what
    // arrived. There is no terminator after the data's end: callers that
    // search the accumulated bytes as text search within data->size().
    int appendData(platform::Data* data, int n);
    // One read of at most 32767 bytes, taken as a zero-terminated byte string
    // (it ends at the first zero byte) and decoded in the encoding (plain
    // ASCII and valid UTF-8 first; the default byte-string encoding when the
    // encoding refuses the bytes). Nothing when the read gives 0 or less.
    std::optional<std::string> stringWithEncoding(platform::StringEncoding encoding);

    // --- writing ---------------------------------------------------------
    // The whole buffer (writeBytesToNet): length, or -1.
    int writeBytes(const void* bytes, unsigned length);
    // One write of the data; its result (it may be short).
    int writeData(const platform::Data& data);
    // The text's bytes in one write; nothing for an empty text. -1 when the
    // write failed, else 0.
    std::int8_t writeStringObject(const std::string& text);

    // --- the handle's own length-prefixed framing -------------------------
    // The value as 4 bytes, most significant first, whatever size says;
    // answers the write's result.
    int writeInt(int value, int size);
    // size bytes, most significant first, as an integer; -1 when the read
    // fails. The size is 4.
    int readInt(int size);
    // The text's byte length through writeInt (which must write size
    // bytes, so size is 4), then the bytes in one write. -1 for an empty text
    // or a failed write; otherwise the second write's result.
    int writeString(const std::string& text, int size);
    // n bytes decoded as UTF-8 (the form writeString sends), or in the
    // default byte-string encoding when they are not valid UTF-8. Nothing
    // for n <= 0 or a failed read.
    std::optional<std::string> readStringWithLength(int n);
    // readInt, then readStringWithLength of that count.
    std::optional<std::string> readString(int size);

    // --- closing and the pool ---------------------------------------------
    // Nonzero while at least one descriptor is open.
    int isValidObject() const override;
    // Nonzero when closed, or when the whole seconds since the idle clock
    // last restarted, taken unsigned, exceed minutes * 60.
    int hasTimedOut(int minutes) const override;
    // Shuts down and closes the read descriptor and, when it is another one,
    // the write descriptor (see the note on threads above); both become -1
    // and the idle clock 0. Safe to repeat; objectStatus is unchanged.
    virtual void closeFile();
    // closeFile; subclasses extend it.
    virtual void shutdownConnection();
    // closeFile (what the pool's idle check sends).
    void terminate() override;
    // Gives the handle back to its pool; nothing when it is not pooled.
    void releaseHandle();

    int objectStatus() const override { return objectStatus_.load(); }
    void objectStatus(int status) override { objectStatus_.store(status); }
    // Other names for objectStatus.
    int handleStatus() const { return objectStatus(); }
    void handleStatus(int status) { objectStatus(status); }

    platform::Ref<platform::Object> delegate() const override;
    void delegate(const platform::Ref<platform::Object>& user) override;
    platform::Ref<ZNRevolvingArray> parentRevolvingObject() const override;
    void parentRevolvingObject(const platform::Ref<ZNRevolvingArray>& pool) override;

    // A descriptor lent for raw I/O (the free functions below) on the calling
    // thread. While a lease lives, closeFile() on another thread shuts the
    // descriptor down (waking a blocked call) but leaves closing it to the
    // end of the lease. fd() is -1 when the handle was already closed. The
    // handle must outlive its leases (keep a Ref while using one).
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        ~Lease();
        int fd() const { return fd_; }

    private:
        friend class ZNFileHandle;
        Lease(const ZNFileHandle* handle, int fd) : handle_(handle), fd_(fd) {}
        const ZNFileHandle* handle_;
        int fd_;
    };
    Lease leaseReadFD() const;
    Lease leaseWriteFD() const;

protected:
    // Restarts the idle clock (seconds of the main run loop's clock).
    void touch();
    // How the handle ends one of its descriptors: the shutdown (any thread,
    // wakes a call blocked on it; pipes ignore it) and the close (once no
    // lease uses it, by the thread that closes the handle or ends the last
    // lease). A subclass whose descriptor belongs to a socket object ends it
    // through that object. Both are called under the handle's lock.
    virtual void shutDownDescriptor(int fd);
    virtual void closeDescriptor(int fd) const;

private:
    struct Pin {
        int fd;
        int count;
        bool closeWhenFree;
    };
    Lease lease(bool read) const;
    void unpin(int fd) const;
    // Under fdLock_: shuts fd down and closes it, or leaves the close to the last lease.
    void shutDownAndClose(int fd);
    // One read after the policy's wait; -1 when the wait ended otherwise.
    int readOnce(int fd, void* buffer, int n);
    // Reads until n bytes arrived, each read after the policy's wait.
    int readFully(int fd, void* buffer, int n);
    // Writes every byte, each write after the policy's wait: length or -1.
    int writeFully(int fd, const void* bytes, int length);
    // The policy's wait; a time-out closes the handle.
    bool waitFor(int fd, short events);

    mutable std::mutex fdLock_;   // guards the descriptors and the pins; held only briefly
    int readFD_ = -1;
    int writeFD_ = -1;
    mutable std::vector<Pin> pins_;
    std::atomic<unsigned long> lastTouched_{0};
    std::atomic<int> objectStatus_{0};
    ZNWaitPolicy waitPolicy_;   // guarded by fdLock_
    std::atomic<bool> waitTimedOut_{false};
    platform::Weak<platform::Object> delegate_;
    platform::Weak<ZNRevolvingArray> parentRevolvingObject_;
};

// --- descriptor I/O --------------------------------------------------------
// Writes until every byte is out; -1 as soon as a write fails, else length.
// A length of 0 or less is returned without writing. Never raises SIGPIPE.
int writeBytesToNet(int fd, const void* bytes, int length);
// Reads until n bytes are in the buffer: n, the count so far at end of
// stream, or -1 as soon as a read fails. 0 for n <= 0.
int ReadBytesFromSock(int fd, void* buffer, int n);
// One read of at most n bytes; the read's result.
int _singleReadAttemptFromSock(int fd, void* buffer, int n);
// Its argument, unchanged.
platform::Ref<platform::Object> messageObject(const platform::Ref<platform::Object>& object);
// A zeroed time value (seconds 0, microseconds 0).
timeval timeStruct();

}   // namespace tessaray
