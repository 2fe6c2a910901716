// One FTP control connection: the session handle class of the shell sites
// with a small buffered socket stream on top, the local address of the
// connection (what PORT announces) and the owning site. The same stream
// record also carries the data connections of transfers and listings.
//
// Threads: a handle and its stream are used by one worker at a time. A
// close from another thread (the site closing, a cancel) only shuts the
// socket down, which ends a blocked read with end of stream; the stream's
// buffer lives as long as the handle, so a worker still inside a read never
// touches freed memory.
#pragma once

#include "platform/net/Address.h"
#include "remote/shell/TYRemoteFileHandle.h"

#include <cstdarg>

namespace tessaray {

// A buffered socket stream: the descriptor and its read buffer.
struct TYSocketStream {
    char* buf = nullptr;   // read buffer; null until the first read allocates one page
    char* pos = nullptr;   // next unread byte
    char* end = nullptr;   // one past the last buffered byte
    int fd = -1;
    int size = 0;          // buffer size in bytes
    int ownsBuffer = 0;    // 1: the stream allocated buf and frees it on close
};

// A stream over fd (null for fd <= 0). With a buffer and a size the stream
// reads into them and leaves them to the caller; otherwise it makes its own.
TYSocketStream* tyFDOpenBuf(int fd, char* buffer, int size);
TYSocketStream* tyFDOpen(int fd);
// Formats and writes every byte of the result to the stream's descriptor; a
// %c argument is exactly one byte of that value. The write's result (bytes
// or a negative error); 0 for a null stream.
int tyFPrintf(TYSocketStream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int tyVFPrintf(TYSocketStream* stream, const char* format, va_list arguments);
// Closes the descriptor (when above 0), frees an owned buffer and the record,
// and nulls the caller's pointer. Nothing for a null pointer or stream.
void tyFDClose(TYSocketStream** stream);
// The descriptor; -1 for a null stream.
int tyFileNo(const TYSocketStream* stream);
// Makes sure the stream has its read buffer (one page); the page size.
int tyStreamBuffer(TYSocketStream* stream);
// The memory page size.
int tyPageSize();

class TYFTPFileHandle : public TYRemoteFileHandle {
public:
    TYFTPFileHandle(int readFD, int writeFD) : TYRemoteFileHandle(readFD, writeFD) {}
    ~TYFTPFileHandle() override;

    // A handle on the connected socket with the site as delegate, its local
    // address read and its stream opened; null for fd <= 0 or a failure
    // (the socket is then left to the caller).
    static platform::Ref<TYFTPFileHandle> newWithDelegate(const platform::Ref<TYRemoteFileSystemRep>& site, int fd);
    // Reads the local address into ctlAddr and opens the stream; false on failure.
    bool initStructs();

    // The local end of the control connection (IPv4); callers may change its port.
    platform::net::Address& ctlAddr() { return ctlAddr_; }
    // The far end of the control connection (the server, or the proxy).
    const platform::net::Address& peerAddr() const { return peerAddr_; }
    int fileno() const { return tyFileNo(persIOBuf_); }
    // Control connections never age out of the pool.
    int hasTimedOut(int /*minutes*/) const override { return 0; }
    TYSocketStream* persIOBuf() const { return persIOBuf_; }
    void persIOBuf(TYSocketStream* stream) { persIOBuf_ = stream; }
    // Shuts the connection down (no shell "exit" line) and forgets the site.
    void shutdownConnection() override;

private:
    TYSocketStream* persIOBuf_ = nullptr;
    platform::net::Address ctlAddr_;
    platform::net::Address peerAddr_;
};

} // namespace tessaray
