// Waits of a connection for its peer: a read waits until bytes arrive, a
// write until the peer takes more. A wait looks at its run flag at least
// every kZNStopSlice seconds, so that a stop is seen within that time even
// when nothing shuts the descriptor down, and it ends after the time-out of
// silence (0: no time-out).
#pragma once

#include <atomic>

namespace tessaray {

struct ZNWaitPolicy {
    // Waiting goes on while it holds 1; null: no flag.
    const std::atomic<int>* runFlag = nullptr;
    // Seconds the peer may stay silent; 0 or less: as long as it takes.
    double timeout = 0;

    bool active() const { return runFlag != nullptr || timeout > 0; }
};

enum class ZNWaitResult { Ready, TimedOut, Stopped };

// How often a wait looks at its run flag, in seconds.
inline constexpr double kZNStopSlice = 0.2;

// Waits until the descriptor is ready for the events (POLLIN, POLLOUT). An
// error or a hang-up of the descriptor counts as ready: the read or write
// that follows reports it. TimedOut sets errno to ETIMEDOUT, Stopped to
// ECANCELED.
ZNWaitResult ZNWaitForDescriptor(int fd, short events, const ZNWaitPolicy& policy);

}   // namespace tessaray
