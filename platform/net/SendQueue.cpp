/*
 * Asks the Linux kernel how many bytes the socket's send queue still holds, through the SIOCOUTQ
 * ioctl.
 */
#include "platform/net/SendQueue.h"

#include <cerrno>
#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace platform::net {

long long unsentBytes(int fd, int* error) {
    int count = 0;
    if (::ioctl(fd, SIOCOUTQ, &count) < 0) {
        if (error) *error = errno;
        return -1;
    }
    return count;
}

}   // namespace platform::net
