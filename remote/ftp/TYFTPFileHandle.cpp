#include "remote/ftp/TYFTPFileHandle.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tessaray {

int tyPageSize() {
    static const int size = [] {
        long page = ::sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<int>(page) : 4096;
    }();
    return size;
}

TYSocketStream* tyFDOpenBuf(int fd, char* buffer, int size) {
    if (fd <= 0) return nullptr;
    auto* stream = static_cast<TYSocketStream*>(std::calloc(1, sizeof(TYSocketStream)));
    if (!stream) return nullptr;
    stream->fd = fd;
    if (buffer && size != 0) {
        stream->buf = buffer;
        stream->size = size;
        stream->ownsBuffer = 0;
    } else {
        stream->ownsBuffer = 1;
    }
    stream->pos = stream->end = stream->buf;
    return stream;
}

TYSocketStream* tyFDOpen(int fd) { return tyFDOpenBuf(fd, nullptr, 0); }

int tyStreamBuffer(TYSocketStream* stream) {
    if (!stream->buf) {
        stream->size = tyPageSize();
        stream->buf = static_cast<char*>(std::malloc(static_cast<std::size_t>(stream->size)));
        stream->ownsBuffer = 1;
        stream->pos = stream->end = stream->buf;
    }
    return stream->size;
}

int tyVFPrintf(TYSocketStream* stream, const char* format, va_list arguments) {
    if (!stream) return 0;
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) return length;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    // %c of 0 still counts: the length is vsnprintf's, not strlen's.
    return writeBytesToNet(stream->fd, text.data(), length);
}

int tyFPrintf(TYSocketStream* stream, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = tyVFPrintf(stream, format, arguments);
    va_end(arguments);
    return result;
}

void tyFDClose(TYSocketStream** stream) {
    if (!stream || !*stream) return;
    TYSocketStream* s = *stream;
    if (s->fd > 0) ::close(s->fd);
    if (s->ownsBuffer) std::free(s->buf);
    std::free(s);
    *stream = nullptr;
}

int tyFileNo(const TYSocketStream* stream) { return stream ? stream->fd : -1; }

// ---- the handle -------------------------------------------------------------------------------------

TYFTPFileHandle::~TYFTPFileHandle() {
    closeFile();
    if (persIOBuf_) {
        persIOBuf_->fd = -1;   // the descriptor was the handle's, closed above
        tyFDClose(&persIOBuf_);
    }
}

platform::Ref<TYFTPFileHandle> TYFTPFileHandle::newWithDelegate(const platform::Ref<TYRemoteFileSystemRep>& site,
                                                                 int fd) {
    if (fd <= 0) return nullptr;
    auto handle = platform::make<TYFTPFileHandle>(fd, fd);
    handle->delegate(site);
    handle->fsRep(site);
    if (!handle->initStructs()) {
        // The socket stays the caller's.
        handle->readFD(-1);
        handle->writeFD(-1);
        return nullptr;
    }
    return handle;
}

bool TYFTPFileHandle::initStructs() {
    const int fd = readFD();
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return false;
    ctlAddr_ = platform::net::Address::fromSockaddr(reinterpret_cast<sockaddr*>(&local), length);
    if (!ctlAddr_.isIPv4()) return false;
    sockaddr_storage peer{};
    length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0)
        peerAddr_ = platform::net::Address::fromSockaddr(reinterpret_cast<sockaddr*>(&peer), length);
    persIOBuf_ = tyFDOpen(fd);
    return persIOBuf_ != nullptr;
}

void TYFTPFileHandle::shutdownConnection() {
    // The stream's descriptor is the handle's: closeFile shuts it down now and
    // closes it once no read uses it; the stream record stays until the
    // handle goes, for a worker that may still be inside a read.
    ZNFileHandle::shutdownConnection();
    fsRep(nullptr);
}

} // namespace tessaray
