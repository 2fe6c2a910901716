// One FTP control connection: the session handle class of the shell sites
// on the connected socket, with the read buffer of its replies (a socket
// stream without a socket of its own), the local address of the connection
// (what PORT announces) and the owning site. Data connections of transfers
// and listings are socket streams that own their socket.
//
// Ownership: a control connection's socket is the handle's from the moment
// newWithDelegate takes it: the handle holds it as a platform::net::Socket,
// and its closeFile (or its end) shuts it down at once and closes it once no
// read or write of the handle uses it; a data stream closes its socket when
// it goes. No descriptor is left
// to a caller on a way out, and every descriptor number, 0 included, is a
// valid one.
//
// Threads: a handle and its stream are used by one worker at a time. A
// close from another thread (the site closing, a cancel) only shuts the
// socket down, which ends a blocked read with end of stream; the stream's
// buffer lives as long as the handle, so a worker still inside a read never
// touches freed memory.
#pragma once

#include "platform/net/Address.h"
#include "platform/net/Socket.h"
#include "tessaray/remote/shell/TYRemoteFileHandle.h"

#include <cstdarg>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessaray {

// A buffered socket stream: a socket (owned; invalid for the control
// connection's stream, whose socket is its handle's) and a read buffer.
class TYSocketStream {
public:
    TYSocketStream() = default;
    explicit TYSocketStream(platform::net::Socket socket) : socket_(std::move(socket)) {}
    TYSocketStream(const TYSocketStream&) = delete;
    TYSocketStream& operator=(const TYSocketStream&) = delete;

    // The stream's own descriptor; -1 without a socket.
    int fd() const { return socket_.fd(); }
    platform::net::Socket& socket() { return socket_; }

    // Makes sure the read buffer exists (one page); its size.
    int buffer();
    // The next unread byte and one past the last buffered one; both the
    // buffer's start while it is empty.
    char* pos = nullptr;
    char* end = nullptr;
    char* buf() { return bytes_.data(); }
    int size() const { return static_cast<int>(bytes_.size()); }

private:
    platform::net::Socket socket_;
    std::vector<char> bytes_;
};

using TYSocketStreamPtr = std::unique_ptr<TYSocketStream>;

// A stream owning the socket; null for an invalid socket.
TYSocketStreamPtr tyFDOpen(platform::net::Socket socket);
// Formats and writes every byte of the result to the stream's socket; a %c
// argument is exactly one byte of that value. The write's result (bytes or
// a negative error); 0 for a null stream or one without a socket.
int tyFPrintf(TYSocketStream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int tyVFPrintf(TYSocketStream* stream, const char* format, va_list arguments);
// Closes the stream's socket and frees the stream; nothing for a null one.
void tyFDClose(TYSocketStreamPtr* stream);
// The stream's descriptor; -1 for a null stream.
int tyFileNo(const TYSocketStream* stream);
// Makes sure the stream has its read buffer (one page); the page size.
int tyStreamBuffer(TYSocketStream* stream);
// The memory page size.
int tyPageSize();

class TYFTPFileHandle : public TYRemoteFileHandle {
public:
    // A handle owning the connected socket.
    explicit TYFTPFileHandle(platform::net::Socket socket);
    ~TYFTPFileHandle() override;

    // A handle on the connected socket with the site as delegate, its
    // addresses read and its reply buffer made. The handle takes the socket
    // only on success; on failure (an invalid socket, addresses that cannot
    // be read) it stays with the caller, open, with errno in *error.
    static platform::Ref<TYFTPFileHandle> newWithDelegate(const platform::Ref<TYRemoteFileSystemRep>& site,
                                                          platform::net::Socket& socket, int* error = nullptr);
    // Reads the local and far addresses and makes the reply buffer; false
    // (errno in *error) when the local address is not an IPv4 one or unknown.
    bool initStructs(int* error = nullptr);

    // The local end of the control connection (IPv4); callers may change its port.
    platform::net::Address& ctlAddr() { return ctlAddr_; }
    // The far end of the control connection (the server, or the proxy).
    const platform::net::Address& peerAddr() const { return peerAddr_; }
    // The connection's descriptor number (for traces; it stays the same after a close).
    int fileno() const { return fileno_; }
    // Control connections never age out of the pool.
    int hasTimedOut(int /*minutes*/) const override { return 0; }
    // The reply buffer of the control connection.
    TYSocketStream* persIOBuf() const { return persIOBuf_.get(); }
    // What the server of this connection has answered, kept while the
    // connection lives: the transfer type in effect (the "TYPE I" line that
    // set it; empty while unknown), and the commands it refused as unknown
    // or not implemented (500, 502), each with its reply.
    std::string& transferType() { return transferType_; }
    struct Refusal {
        int code = 0;
        std::string reply;
    };
    std::map<std::string, Refusal>& refused() { return refused_; }
    // Shuts the connection down (no shell "exit" line) and forgets the site.
    void shutdownConnection() override;

protected:
    // The connection's descriptor is the socket's: ended through it.
    void shutDownDescriptor(int fd) override;
    void closeDescriptor(int fd) const override;

private:
    // The control connection. The handle's descriptors are its number; it
    // is closed by whoever ends the last use of the handle, hence mutable.
    mutable platform::net::Socket socket_;
    TYSocketStreamPtr persIOBuf_;
    int fileno_ = -1;
    platform::net::Address ctlAddr_;
    platform::net::Address peerAddr_;
    std::string transferType_;
    std::map<std::string, Refusal> refused_;
};

}   // namespace tessaray
