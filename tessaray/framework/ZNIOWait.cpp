/*
 * Polls one descriptor in slices, so that the run flag and the deadline are looked at between
 * polls rather than after one long wait.
 */
#include "tessaray/framework/ZNIOWait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

namespace tessaray {

ZNWaitResult ZNWaitForDescriptor(int fd, short events, const ZNWaitPolicy& policy) {
    using Clock = std::chrono::steady_clock;
    if (fd < 0) return ZNWaitResult::Ready;   // the I/O call reports the closed descriptor
    const bool limited = policy.timeout > 0;
    const Clock::time_point deadline =
        limited
            ? Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(policy.timeout))
            : Clock::time_point::max();
    for (;;) {
        if (policy.runFlag && policy.runFlag->load() != 1) {
            errno = ECANCELED;
            return ZNWaitResult::Stopped;
        }
        double slice = policy.runFlag ? kZNStopSlice : -1;
        if (limited) {
            const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
            if (left <= 0) {
                errno = ETIMEDOUT;
                return ZNWaitResult::TimedOut;
            }
            slice = slice < 0 ? left : std::min(slice, left);
        }
        pollfd p{};
        p.fd = fd;
        p.events = events;
        // Rounded up, because 0.0004 s left would otherwise become 0 ms and the loop would spin
        // without sleeping until the deadline; this way it sleeps 1 ms.
        const int milliseconds = slice < 0 ? -1 : static_cast<int>(std::ceil(slice * 1000));
        const int n = ::poll(&p, 1, milliseconds);
        if (n > 0) return ZNWaitResult::Ready;
        // A slice that ran out (0) or a signal (EINTR) goes round again; the deadline was fixed
        // before the loop, so neither lengthens the time-out.
        if (n < 0 && errno != EINTR) return ZNWaitResult::Ready;
    }
}

}   // namespace tessaray
