// Base of every background activity: one object, any number of runs, each
// run on a new thread of its own. Stop and suspend requests are protected
// values that the run looks at when it chooses to.
#pragma once

#include "brimfile/engine/CProtected.h"

#include <atomic>
#include <thread>

namespace brimfile {

class CThread {
public:
    CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;
    // The owner makes sure that no run is going before it destroys the object.
    virtual ~CThread();

    // Starts a new run of RunThreadFunc; the suspend request starts as given
    // and the stop request is cleared. False when the thread can't be started.
    bool CreateThread(bool suspended);

    void StopThread() { fStop.Set(true); }
    bool ThreadShouldStop() { return fStop.Get(); }

    void Suspend() { fSuspend.Set(true); }
    void Start() { fSuspend.Set(false); }
    bool Suspended() { return fSuspend.Get(); }

    // Whether the caller is the thread of the current (or last, until it is
    // collected) run.
    bool IsRunThread() const { return fRunThread.load() == std::this_thread::get_id(); }

protected:
    // The work of one run; its result is not read.
    virtual int RunThreadFunc() = 0;

    // Waits for the thread of the last run to end (not from the run itself).
    // Owners whose run may still be going call it in their destructors, after
    // asking the run to stop, so that the run never outlives their members.
    void JoinRun();

    std::thread fThread;
    CProtected<bool> fStop;
    CProtected<bool> fSuspend;

private:
    static void InterRunFunc(CThread* self);

    std::atomic<std::thread::id> fRunThread{};
};

// Sleeps that many microseconds; used by the main thread's short polling
// loops. Goes through the platform's shared sleeper, which tests replace.
void ShortWait(unsigned long microseconds);

}   // namespace brimfile
