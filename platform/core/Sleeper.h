// Pauses of worker code ("try again in 2 s", "poll the done flag every
// 0.1 s"). Code sleeps through Sleeper::shared(); tests put in a sleeper
// that returns at once, so that no test waits for real seconds.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleep(double seconds) = 0;
    // The same pause, ended early (within a fifth of a second) once the
    // flag no longer holds 1: the pause of work that a stop must end.
    virtual void sleep(double seconds, const std::atomic<int>& runFlag);

    // The process-wide sleeper (a RealSleeper unless replaced).
    static Sleeper& shared();
    // Replaces it (nullptr restores the real one); answers the previous one.
    // The sleeper must outlive its use.
    static Sleeper* setShared(Sleeper* sleeper);
};

// Sleeps for real.
class RealSleeper final : public Sleeper {
public:
    void sleep(double seconds) override;
    using Sleeper::sleep;
};

// Returns at once, recording every pause asked for (thread-safe); an
// optional hook runs on the sleeping thread, e.g. to set a flag the code is
// polling for or to move a VirtualClock with set().
class RecordingSleeper final : public Sleeper {
public:
    explicit RecordingSleeper(std::function<void(double)> hook = {}) : hook_(std::move(hook)) {}
    void sleep(double seconds) override;
    // Recorded as one pause, whatever the flag.
    void sleep(double seconds, const std::atomic<int>& runFlag) override;
    std::vector<double> pauses() const;
    double total() const;

private:
    std::function<void(double)> hook_;
    mutable std::mutex mutex_;
    std::vector<double> pauses_;
};

// Installs a sleeper for the length of a scope.
class ScopedSleeper {
public:
    explicit ScopedSleeper(Sleeper& sleeper) : previous_(Sleeper::setShared(&sleeper)) {}
    ~ScopedSleeper() { Sleeper::setShared(previous_); }
    ScopedSleeper(const ScopedSleeper&) = delete;
    ScopedSleeper& operator=(const ScopedSleeper&) = delete;

private:
    Sleeper* previous_;
};

}   // namespace platform
