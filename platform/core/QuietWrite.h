// Writing to a pipe or file descriptor whose reader may be gone.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace platform {

// write() that turns a closed reader into -1 with EPIPE without raising
// SIGPIPE in this process, whatever its signal settings.
ssize_t writeQuietly(int fd, const void* data, std::size_t size);

}   // namespace platform
