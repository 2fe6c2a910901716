/*
 * Gives FTP sockets buffered streams and formatted output, and runs the life of a control
 * connection. A socket is moved into a stream or a handle, which then owns it. The base class
 * works with descriptor numbers only, so the handle's overrides lead those numbers back to the
 * owned socket. newWithDelegate ties a handle to its site only after initStructs has read the
 * addresses.
 */
#include "tessaray/remote/ftp/TYFTPFileHandle.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace tessaray {

int tyPageSize() {
    static const int size = [] {
        long page = ::sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<int>(page) : 4096;
    }();
    return size;
}

int TYSocketStream::buffer() {
    if (bytes_.empty()) {
        bytes_.assign(static_cast<std::size_t>(tyPageSize()), '\0');
        pos = end = bytes_.data();
    }
    return size();
}

TYSocketStreamPtr tyFDOpen(platform::net::Socket socket) {
    if (!socket.isValid()) return nullptr;
    return std::make_unique<TYSocketStream>(std::move(socket));
}

int tyStreamBuffer(TYSocketStream* stream) { return stream->buffer(); }

int tyVFPrintf(TYSocketStream* stream, const char* format, va_list arguments) {
    if (!stream || stream->fd() < 0) return 0;
    va_list copy;
    // Measuring consumes an argument list, so the first pass uses a copy and leaves arguments
    // intact for the second.
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) return length;
    // One byte more than the text, for vsnprintf's closing NUL, which is not sent: "PWD\r\n" has
    // length 5, needs 6 bytes here and writes 5.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    // %c of 0 still counts: the length is vsnprintf's, not strlen's.
    return writeBytesToNet(stream->fd(), text.data(), length);
}

int tyFPrintf(TYSocketStream* stream, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = tyVFPrintf(stream, format, arguments);
    va_end(arguments);
    return result;
}

void tyFDClose(TYSocketStreamPtr* stream) {
    if (stream) stream->reset();
}

int tyFileNo(const TYSocketStream* stream) { return stream ? stream->fd() : -1; }

// ---- the handle -------------------------------------------------------------------------------------

TYFTPFileHandle::TYFTPFileHandle(platform::net::Socket socket)
    : TYRemoteFileHandle(-1, -1), socket_(std::move(socket)), fileno_(socket_.fd()) {
    // The base is constructed before socket_ exists, so it starts with -1 and learns the number
    // here.
    readFD(fileno_);
    writeFD(fileno_);
}

// Closing cannot wait for the base destructor: by then socket_ is gone and the overrides below are
// no longer reached.
TYFTPFileHandle::~TYFTPFileHandle() { closeFile(); }

platform::Ref<TYFTPFileHandle> TYFTPFileHandle::newWithDelegate(const platform::Ref<TYRemoteFileSystemRep>& site,
                                                                platform::net::Socket& socket, int* error) {
    int scratch = 0;
    if (!error) error = &scratch;
    *error = 0;
    if (!socket.isValid()) {
        *error = EBADF;
        return nullptr;
    }
    auto handle = platform::make<TYFTPFileHandle>(std::move(socket));
    if (!handle->initStructs(error)) {
        // The socket goes back to the caller, still open.
        handle->readFD(-1);
        // Both numbers must be cleared before the handle ends. Once socket_ is moved out, its
        // closeFile would no longer match the old number to socket_, and the base class could
        // close the socket the caller just got back.
        handle->writeFD(-1);
        socket = std::move(handle->socket_);
        return nullptr;
    }
    handle->delegate(site);
    handle->fsRep(site);
    return handle;
}

bool TYFTPFileHandle::initStructs(int* error) {
    const int fd = readFD();
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        if (error) *error = errno;
        return false;
    }
    ctlAddr_ = platform::net::Address::fromSockaddr(reinterpret_cast<sockaddr*>(&local), length);
    if (!ctlAddr_.isIPv4()) {
        if (error) *error = EAFNOSUPPORT;
        return false;
    }
    sockaddr_storage peer{};
    length = sizeof peer;
    // An unknown far end is no failure; peerAddr_ just keeps its default value.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0)
        peerAddr_ = platform::net::Address::fromSockaddr(reinterpret_cast<sockaddr*>(&peer), length);
    persIOBuf_ = std::make_unique<TYSocketStream>();
    return true;
}

void TYFTPFileHandle::shutDownDescriptor(int fd) {
    if (fd == socket_.fd())
        socket_.shutdown();
    else
        ZNFileHandle::shutDownDescriptor(fd);
}

void TYFTPFileHandle::closeDescriptor(int fd) const {
    if (fd == socket_.fd())
        socket_.close();
    else
        ZNFileHandle::closeDescriptor(fd);
}

void TYFTPFileHandle::shutdownConnection() {
    // The descriptor is the handle's: closeFile shuts it down now and closes
    // it once no read uses it; the reply buffer stays until the handle goes,
    // for a worker that may still be inside a read.
    ZNFileHandle::shutdownConnection();
    fsRep(nullptr);
}

}   // namespace tessaray
