// The main thread's run loop: timers, delayed and coalesced calls, and calls
// handed over from other threads.
//
// Only the loop's own thread (the main thread for RunLoop::main()) runs what
// the loop holds; every other method may be called from any thread.
//
// Modes: everything is registered for one mode. A run in mode M runs what is
// registered for M, and what is registered for kCommonModes when M is a
// common mode (kDefaultMode and kModalMode). A modal panel runs the loop in
// kModalMode, so timers and delayed calls of the default mode wait until it
// ends, while calls posted from workers (common modes by default) still run.
//
// Time comes from the loop's Clock; waiting goes through its RunLoopDriver
// (a condition variable, a VirtualClock in tests, the windowing system's
// event loop in the programs).
//
// Delayed calls and posted calls hold strong references to their target and
// argument until they have run or are cancelled. A repeating timer is held by
// the loop until it is invalidated, and its callback may run again inside a
// nested run started from that callback.
#pragma once

#include "platform/core/Clock.h"
#include "platform/core/Object.h"
#include "platform/core/RunLoopDriver.h"
#include "platform/core/Selector.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class Timer;

class RunLoop {
public:
    static const std::string kDefaultMode;   // "default"
    static const std::string kModalMode;     // "modal"
    static const std::string kCommonModes;   // "common": runs in every common mode
    static constexpr double kForever = std::numeric_limits<double>::infinity();

    using CallId = std::uint64_t;

    // The system clock and a plain waiting driver.
    RunLoop();
    // Clock and driver are usually one VirtualClock in tests.
    RunLoop(std::shared_ptr<Clock> clock, std::shared_ptr<RunLoopDriver> driver);
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The process's main loop (made on first use with the system clock).
    // On the main thread the reference is good until the main thread
    // replaces the loop. On any other thread the loop is kept for that
    // thread until its next call of main() or its end, so a worker's
    // `RunLoop::main().post(...)` never reaches a loop that setMain() let go
    // of meanwhile; such a loop then goes when the last worker lets go.
    static RunLoop& main();
    // The main loop as a shared handle: what a worker holds while it uses the
    // loop. A worker waiting for the loop does not hold it (see postAndWait).
    static std::shared_ptr<RunLoop> mainLoop();
    // Replaces the main loop (tests; main thread only) and answers the
    // previous one. nullptr restores a fresh default loop. A loop replaced
    // while workers post to it lives on until the last of them lets go.
    static std::shared_ptr<RunLoop> setMain(std::shared_ptr<RunLoop> loop);

    // Whether the calling thread is the process's main thread: the thread
    // that initialised the program, unless markMainThread() said otherwise.
    static bool isMainThread();
    static void markMainThread();
    // Whether the calling thread is this loop's thread (the one that made it).
    bool isLoopThread() const { return std::this_thread::get_id() == thread_; }

    Clock& clock() const { return *clock_; }
    double now() const { return clock_->now(); }
    static bool isCommonMode(const std::string& mode);

    // --- running (loop thread only) -------------------------------------
    // Runs in the default mode until stop().
    void run();
    // Runs in `mode` until stop() or until the clock reaches `untilTime`.
    // Answers true when stopped by stop(), false when the time ran out.
    bool runMode(const std::string& mode, double untilTime = kForever);
    // Runs in `mode` until `done` answers true (checked before waiting and
    // after everything run), stop(), or `timeout` seconds. Answers done().
    bool runUntil(const std::function<bool()>& done, double timeout = kForever, const std::string& mode = kDefaultMode);
    // Ends the innermost run (any thread). Nothing happens when not running.
    void stop();
    bool isRunning() const;
    // The mode of the innermost run; kDefaultMode when not running.
    std::string currentMode() const;

    // Runs, without waiting, every posted call of the mode and everything
    // of the mode due by now, in order; what these schedule for now runs on
    // the next pass. Answers how many ran. For drivers that own the event
    // loop, and for VirtualClock.
    int fireDue(const std::string& mode);
    // When the next thing of the mode is due: now() when posted calls wait,
    // kForever when nothing is scheduled.
    double nextDueTime(const std::string& mode) const;

    // --- delayed calls ---------------------------------------------------
    // Performs `selector` on `target` with `argument` after `delay` seconds.
    CallId performAfter(double delay, Ref<Object> target, Selector selector, Ref<Object> argument = nullptr,
                        const std::string& mode = kDefaultMode);
    // Runs `fn` after `delay` seconds.
    CallId performAfter(double delay, std::function<void()> fn, const std::string& mode = kDefaultMode);
    // Cancels the pending delayed calls of the selector (by name) on the
    // target (by identity) whose argument is equal (isEqual; two nulls are
    // equal). Answers how many were cancelled.
    int cancelPerform(const Object* target, const std::string& selectorName, const Ref<Object>& argument);
    // Cancels every pending delayed call on the target.
    int cancelPerforms(const Object* target);
    // Cancels one delayed call; false when it already ran or was cancelled.
    bool cancel(CallId id);
    // Coalesced call: cancelPerform for an equal request, then performAfter.
    // Any number of requests within `delay` of each other end in one call,
    // `delay` after the last; requests with different arguments each run.
    CallId performCoalesced(double delay, Ref<Object> target, Selector selector, Ref<Object> argument = nullptr,
                            const std::string& mode = kDefaultMode);

    // --- calls handed over from other threads ------------------------------
    // Queues `fn` to run on the loop's thread, in posting order.
    void post(std::function<void()> fn, const std::string& mode = kCommonModes);
    // Runs `fn` on the loop's thread and waits until it has run. Called on
    // the loop's thread it runs at once. Answers false when the loop went
    // away before running it. While it waits, the calling thread's hold on
    // the main loop (see main()) is let go, so a loop that a test replaced
    // still goes away and answers false.
    bool postAndWait(std::function<void()> fn, const std::string& mode = kCommonModes);

    // --- timers (see Timer) ----------------------------------------------
    void addTimer(const Ref<Timer>& timer, const std::string& mode = kDefaultMode);

    // An exception escaping a callback goes here when a handler is set;
    // without one it propagates out of the run (the callback is gone).
    void setUncaughtExceptionHandler(std::function<void(std::exception_ptr)> handler);

private:
    friend class Timer;
    struct Entry;
    struct Posted;
    struct Frame;
    struct FrameScope;

    CallId schedule(std::shared_ptr<Entry> entry);
    void removeTimer(const Timer* timer);
    void rescheduleTimer(const Timer* timer, double due);
    bool timerScheduled(const Timer* timer, double* due) const;
    bool runOnePosted(const std::string& mode, std::uint64_t before);
    bool runOneTimed(const std::string& mode, std::uint64_t before);
    void invoke(const std::function<void()>& fn);
    static bool eligible(const std::string& itemMode, const std::string& runMode);

    std::shared_ptr<Clock> clock_;
    std::shared_ptr<RunLoopDriver> driver_;
    std::thread::id thread_;

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;   // timers and delayed calls
    std::list<std::shared_ptr<Posted>> posted_;
    std::vector<Frame*> frames_;   // nested runs, innermost last
    std::uint64_t nextSeq_ = 1;
    std::function<void(std::exception_ptr)> exceptionHandler_;
};

// Hands `fn` to the main loop; with waitUntilDone, blocks until it has run.
void performOnMainThread(std::function<void()> fn, bool waitUntilDone = false);

}   // namespace platform
