// Where the run loop reads the time: seconds on a monotonic scale (only
// differences and order matter). Programs use the system clock; tests use a
// VirtualClock that moves only when told to.
#pragma once

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

// The machine's monotonic clock (std::chrono::steady_clock).
class SystemClock final : public Clock {
public:
    double now() const override;
    static SystemClock& shared();
};

}   // namespace platform
