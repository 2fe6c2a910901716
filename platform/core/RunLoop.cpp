/*
 * Queues work under a mutex and runs it on one thread. Posted calls sit in posted_, timers and
 * delayed calls in entries_, and both draw numbers from the counter nextSeq_, which gives them
 * their order and lets a pass tell old work from new. runMode() and runUntil() loop over
 * fireDue(), which empties the queues one item at a time, then sleep in the driver until
 * nextDueTime(); schedule() and post() wake the driver so that the sleep is worked out again.
 * Callbacks run with mutex_ released, so they may schedule, cancel, stop or start a nested run.
 */
#include "platform/core/RunLoop.h"

#include "platform/core/Contract.h"
#include "platform/core/Timer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <utility>

namespace platform {

const std::string RunLoop::kDefaultMode = "default";
const std::string RunLoop::kModalMode = "modal";
const std::string RunLoop::kCommonModes = "common";

namespace {

// The thread that runs static initialisation is the program's main thread.
std::atomic<std::thread::id> gMainThread{std::this_thread::get_id()};

// Guards the gMainLoop pointer only; what a loop holds is guarded by its own mutex_.
std::mutex gMainMutex;
std::shared_ptr<RunLoop> gMainLoop;

// The main loop as this (non-main) thread last got it from RunLoop::main():
// what keeps the reference main() handed out valid.
thread_local std::shared_ptr<RunLoop> tHeldMain;

}   // namespace

// A timer or a delayed call.
struct RunLoop::Entry {
    // Taken from the first seq and then kept, while seq changes each time a timer repeats or is
    // rescheduled.
    CallId id = 0;
    double due = 0;
    std::uint64_t seq = 0;   // order of equal due times; newer entries wait for the next pass
    std::string mode;
    Ref<Timer> timer;   // a timer, or else a delayed call:
    std::function<void()> fn;
    Ref<Object> target;
    Selector selector;
    Ref<Object> argument;
};

// A call handed over from another thread.
struct RunLoop::Posted {
    std::function<void()> fn;
    std::string mode;
    std::uint64_t seq = 0;
    // Held by shared_ptr from both the queue item and the waiting thread, so the waiter can still
    // read it after the item and the loop are gone.
    struct Wait {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        bool ran = false;
    };
    std::shared_ptr<Wait> wait;   // set for postAndWait
};

// Lives on the C++ stack of runMode() or runUntil(); frames_ holds bare pointers to it, and
// `stopped` is read and written under mutex_.
struct RunLoop::Frame {
    std::string mode;
    bool stopped = false;
};

// Keeps a run's frame on the stack of nested runs while it lasts.
struct RunLoop::FrameScope {
    RunLoop& loop;
    Frame& frame;
    FrameScope(RunLoop& l, Frame& f) : loop(l), frame(f) {
        std::lock_guard lock(loop.mutex_);
        loop.frames_.push_back(&frame);
    }
    // Also runs when a callback's exception leaves the run, so frames_ never keeps a pointer to a
    // dead frame.
    ~FrameScope() {
        std::lock_guard lock(loop.mutex_);
        auto& f = loop.frames_;
        f.erase(std::remove(f.begin(), f.end(), &frame), f.end());
    }
};

// The shared system clock is not owned here, hence the deleter that does nothing.
RunLoop::RunLoop() : RunLoop(std::shared_ptr<Clock>(&SystemClock::shared(), [](Clock*) {}), nullptr) {}

RunLoop::RunLoop(std::shared_ptr<Clock> clock, std::shared_ptr<RunLoopDriver> driver)
    : clock_(std::move(clock)), driver_(std::move(driver)), thread_(std::this_thread::get_id()) {
    if (!clock_) clock_ = std::shared_ptr<Clock>(&SystemClock::shared(), [](Clock*) {});
    // The driver is built on *clock_, so the clock must have been settled first.
    if (!driver_) driver_ = std::make_shared<WaitDriver>(*clock_);
    driver_->attach(*this);
}

RunLoop::~RunLoop() {
    std::vector<std::shared_ptr<Entry>> entries;
    std::list<std::shared_ptr<Posted>> posted;
    {
        // Both queues are emptied under the lock, but timers and waiters are told after it is
        // released, since mutex_ is not recursive and they may call back.
        std::lock_guard lock(mutex_);
        entries.swap(entries_);
        posted.swap(posted_);
    }
    for (auto& e : entries)
        if (e->timer) e->timer->detached();
    for (auto& p : posted) {
        // A plain posted call is dropped without running; a waiting one is released with `ran`
        // still false, which is what postAndWait() then answers.
        if (!p->wait) continue;
        {
            std::lock_guard lock(p->wait->mutex);
            p->wait->done = true;
        }
        p->wait->cv.notify_all();
    }
}

std::shared_ptr<RunLoop> RunLoop::mainLoop() {
    std::lock_guard lock(gMainMutex);
    if (!gMainLoop) {
        gMainLoop = std::make_shared<RunLoop>();
        // The constructor recorded the calling thread, which may be a worker on first use. Without
        // this line that worker would count as the loop's thread.
        gMainLoop->thread_ = gMainThread.load();
    }
    return gMainLoop;
}

RunLoop& RunLoop::main() {
    std::shared_ptr<RunLoop> loop = mainLoop();
    // Only the main thread replaces the main loop, so on it the global
    // reference is enough.
    if (isMainThread()) return *loop;
    // Any loop this thread held before goes here, outside every lock.
    std::shared_ptr<RunLoop> before = std::exchange(tHeldMain, std::move(loop));
    return *tHeldMain;
}

std::shared_ptr<RunLoop> RunLoop::setMain(std::shared_ptr<RunLoop> loop) {
    TY_EXPECTS_MAIN_THREAD("RunLoop::setMain");
    std::shared_ptr<RunLoop> old;
    {
        std::lock_guard lock(gMainMutex);
        // The old loop is handed to the caller, so if this was its last reference it is destroyed
        // outside gMainMutex. After nullptr, the next mainLoop() makes a new loop.
        old = std::move(gMainLoop);
        gMainLoop = std::move(loop);
    }
    return old;
}

bool RunLoop::isMainThread() { return std::this_thread::get_id() == gMainThread.load(); }

void RunLoop::markMainThread() { gMainThread = std::this_thread::get_id(); }

bool RunLoop::isCommonMode(const std::string& mode) { return mode == kDefaultMode || mode == kModalMode; }

bool RunLoop::eligible(const std::string& itemMode, const std::string& runMode) {
    // For example, a "common" item runs in a "modal" run and a "default" item does not. A run in
    // some other mode takes only items registered under exactly that name.
    return itemMode == runMode || (itemMode == kCommonModes && isCommonMode(runMode));
}

// --- running -----------------------------------------------------------------

void RunLoop::run() { runMode(kDefaultMode, kForever); }

// Fires once before looking at the time, so an `untilTime` already past still gives one pass
// without waiting.
bool RunLoop::runMode(const std::string& mode, double untilTime) {
    TY_EXPECTS_LOOP_THREAD(*this, "RunLoop::run");
    Frame frame{mode};
    FrameScope scope(*this, frame);

    for (;;) {
        fireDue(mode);
        {
            std::lock_guard lock(mutex_);
            // Looks at this run's own frame: a stop() made inside a nested run marked the nested
            // frame and must not end this one.
            if (frame.stopped) return true;
        }
        double now = clock_->now();
        if (now >= untilTime) return false;
        double next = std::min(nextDueTime(mode), untilTime);
        // An entry already overdue skips the wait and goes straight to another pass. With nothing
        // scheduled and no time limit, the wait is for infinity and ends through wake().
        if (next > now) driver_->waitUntil(next);
        {
            std::lock_guard lock(mutex_);
            if (frame.stopped) return true;
        }
    }
}

// `done` is called without the lock, so it may use the loop. It is asked before the stop flag, so
// a callback that both satisfies it and calls stop() gives true.
bool RunLoop::runUntil(const std::function<bool()>& done, double timeout, const std::string& mode) {
    TY_EXPECTS_LOOP_THREAD(*this, "RunLoop::runUntil");
    const double deadline = clock_->now() + timeout;
    Frame frame{mode};
    FrameScope scope(*this, frame);

    for (;;) {
        if (done()) return true;
        fireDue(mode);
        if (done()) return true;
        {
            std::lock_guard lock(mutex_);
            if (frame.stopped) return false;
        }
        double now = clock_->now();
        if (now >= deadline) return false;
        double next = std::min(nextDueTime(mode), deadline);
        // A stop() during this wait needs no check of its own: the next fireDue() sees the flag,
        // runs nothing, and the check after it returns.
        if (next > now) driver_->waitUntil(next);
    }
}

void RunLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        if (frames_.empty()) return;
        // Only the innermost run is marked; outer runs go on once it returns. The wake is needed
        // because the flag alone would not end a wait in progress.
        frames_.back()->stopped = true;
    }
    driver_->wake();
}

bool RunLoop::isRunning() const {
    std::lock_guard lock(mutex_);
    return !frames_.empty();
}

std::string RunLoop::currentMode() const {
    std::lock_guard lock(mutex_);
    return frames_.empty() ? kDefaultMode : frames_.back()->mode;
}

int RunLoop::fireDue(const std::string& mode) {
    TY_EXPECTS_LOOP_THREAD(*this, "RunLoop::fireDue");
    std::uint64_t before;
    {
        std::lock_guard lock(mutex_);
        // Work numbered from here on is left for the next pass. If nextSeq_ is 7, items 1 to 6 may
        // run now, and a call posted by one of them gets 7 and waits. Otherwise a callback that
        // posts itself again would keep this pass going forever.
        before = nextSeq_;
    }
    // Asked before each item, so a callback that calls stop() leaves the rest queued for a later
    // run.
    auto stopped = [this] {
        std::lock_guard lock(mutex_);
        return !frames_.empty() && frames_.back()->stopped;
    };
    int ran = 0;
    while (!stopped() && runOnePosted(mode, before)) ++ran;
    while (!stopped() && runOneTimed(mode, before)) ++ran;
    return ran;
}

double RunLoop::nextDueTime(const std::string& mode) const {
    const double now = clock_->now();
    std::lock_guard lock(mutex_);
    // Any eligible posted call counts as due now; otherwise the earliest entry decides, and its
    // time may already lie in the past.
    for (auto& p : posted_)
        if (eligible(p->mode, mode)) return now;
    double next = kForever;
    for (auto& e : entries_)
        if (eligible(e->mode, mode)) next = std::min(next, e->due);
    return next;
}

// Takes the oldest eligible call and leaves those of other modes in place. The item leaves the
// queue before it runs, so a nested run or an exception cannot make it run twice.
bool RunLoop::runOnePosted(const std::string& mode, std::uint64_t before) {
    std::shared_ptr<Posted> item;
    {
        std::lock_guard lock(mutex_);
        for (auto it = posted_.begin(); it != posted_.end(); ++it) {
            if ((*it)->seq < before && eligible((*it)->mode, mode)) {
                item = std::move(*it);
                posted_.erase(it);
                break;
            }
        }
    }
    if (!item) return false;
    // Releases the waiter from a destructor so that an exception escaping invoke() cannot leave it
    // blocked; `ran` is then false. If a handler took the exception, invoke() returns normally and
    // `ran` is true.
    struct Signal {
        Posted* p;
        bool ran = false;
        ~Signal() {
            if (!p->wait) return;
            {
                std::lock_guard lock(p->wait->mutex);
                p->wait->done = true;
                p->wait->ran = ran;
            }
            p->wait->cv.notify_all();
        }
    } signal{item.get()};
    invoke(item->fn);
    signal.ran = true;
    return true;
}

bool RunLoop::runOneTimed(const std::string& mode, std::uint64_t before) {
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(mutex_);
        const double now = clock_->now();
        auto best = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            const Entry& e = **it;
            if (e.seq >= before || e.due > now || !eligible(e.mode, mode)) continue;
            // Earliest due time first, then lowest seq, so calls due at the same moment run in the
            // order they were scheduled.
            if (best == entries_.end() || e.due < (*best)->due || (e.due == (*best)->due && e.seq < (*best)->seq))
                best = it;
        }
        if (best == entries_.end()) return false;
        entry = *best;
        // The next firing is set before the callback runs, so a nested run can fire the timer
        // again and the callback can remove or reschedule it.
        if (entry->timer && entry->timer->repeats()) {
            const double interval = entry->timer->interval();
            double next = entry->due + interval;
            // Missed firings collapse into one and the timer keeps its original beat. With due 10,
            // interval 2 and now 15, next goes from 12 to 12 + 2 * 2 = 16. At now 16 the small
            // addend lifts the ceiling from 2 to 3, giving 18 rather than a time that is already
            // now.
            if (next <= now) next += interval * std::ceil((now - next) / interval + 1e-9);
            // Catches rounding that still leaves the time at or before now; the beat then starts
            // afresh from now.
            if (next <= now) next = now + interval;
            entry->due = next;
            // The new number is past this pass's limit, so the timer fires at most once per pass.
            entry->seq = nextSeq_++;
        } else {
            entries_.erase(best);
        }
    }
    if (entry->timer) {
        auto timer = entry->timer;   // the loop may let go of it inside the callback
        invoke([&timer] { timer->fireFromLoop(); });
    } else if (entry->fn) {
        invoke(entry->fn);
    } else {
        invoke([&entry] { entry->selector.perform(entry->target.get(), entry->argument); });
    }
    return true;
}

void RunLoop::invoke(const std::function<void()>& fn) {
    std::function<void(std::exception_ptr)> handler;
    {
        std::lock_guard lock(mutex_);
        // Works on a copy, so the handler can be replaced while the callback runs and the lock is
        // not held during either.
        handler = exceptionHandler_;
    }
    if (!handler) {
        fn();
        return;
    }
    try {
        fn();
    } catch (...) {
        handler(std::current_exception());
    }
}

void RunLoop::setUncaughtExceptionHandler(std::function<void(std::exception_ptr)> handler) {
    std::lock_guard lock(mutex_);
    exceptionHandler_ = std::move(handler);
}

// --- delayed calls -------------------------------------------------------------

RunLoop::CallId RunLoop::schedule(std::shared_ptr<Entry> entry) {
    CallId id;
    {
        std::lock_guard lock(mutex_);
        // Numbering and queueing share one lock. As nextSeq_ starts at 1, no call ever gets the id
        // 0.
        entry->seq = nextSeq_++;
        entry->id = id = entry->seq;
        entries_.push_back(std::move(entry));
    }
    driver_->wake();
    return id;
}

RunLoop::CallId RunLoop::performAfter(double delay, Ref<Object> target, Selector selector, Ref<Object> argument,
                                      const std::string& mode) {
    auto e = std::make_shared<Entry>();
    // A negative delay counts as zero; the call still waits for a pass and never runs inside
    // performAfter().
    e->due = clock_->now() + std::max(delay, 0.0);
    e->mode = mode;
    e->target = std::move(target);
    e->selector = std::move(selector);
    e->argument = std::move(argument);
    return schedule(std::move(e));
}

RunLoop::CallId RunLoop::performAfter(double delay, std::function<void()> fn, const std::string& mode) {
    auto e = std::make_shared<Entry>();
    e->due = clock_->now() + std::max(delay, 0.0);
    e->mode = mode;
    e->fn = std::move(fn);
    return schedule(std::move(e));
}

int RunLoop::cancelPerform(const Object* target, const std::string& selectorName, const Ref<Object>& argument) {
    std::vector<std::shared_ptr<Entry>> gone;   // released outside the lock: destructors may call back
    {
        std::lock_guard lock(mutex_);
        // Entries to keep move to the front in their old order. isEqual() runs under mutex_ here,
        // so an argument's comparison must not call into this loop. Calls made from a plain
        // function never match, and the mode is not considered.
        auto keep = std::stable_partition(entries_.begin(), entries_.end(), [&](const std::shared_ptr<Entry>& e) {
            bool match = !e->timer && !e->fn && e->target.get() == target && e->selector.name() == selectorName &&
                         isEqual(e->argument, argument);
            return !match;
        });
        gone.assign(std::make_move_iterator(keep), std::make_move_iterator(entries_.end()));
        entries_.erase(keep, entries_.end());
    }
    return int(gone.size());
}

int RunLoop::cancelPerforms(const Object* target) {
    std::vector<std::shared_ptr<Entry>> gone;
    {
        std::lock_guard lock(mutex_);
        auto keep = std::stable_partition(entries_.begin(), entries_.end(), [&](const std::shared_ptr<Entry>& e) {
            return !(!e->timer && !e->fn && e->target.get() == target);
        });
        gone.assign(std::make_move_iterator(keep), std::make_move_iterator(entries_.end()));
        entries_.erase(keep, entries_.end());
    }
    return int(gone.size());
}

bool RunLoop::cancel(CallId id) {
    std::shared_ptr<Entry> gone;
    {
        std::lock_guard lock(mutex_);
        // A one-off call leaves entries_ before it runs, so cancelling it from its own callback
        // answers false. Timers are skipped here although they too have ids.
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const std::shared_ptr<Entry>& e) { return !e->timer && e->id == id; });
        if (it == entries_.end()) return false;
        gone = std::move(*it);
        entries_.erase(it);
    }
    return true;
}

RunLoop::CallId RunLoop::performCoalesced(double delay, Ref<Object> target, Selector selector, Ref<Object> argument,
                                          const std::string& mode) {
    // Must come before the moves below, which empty the arguments. With a delay of 0.5, requests
    // at 0, 0.3 and 0.6 leave one call, due at 1.1.
    cancelPerform(target.get(), selector.name(), argument);
    return performAfter(delay, std::move(target), std::move(selector), std::move(argument), mode);
}

// --- posted calls ----------------------------------------------------------------

void RunLoop::post(std::function<void()> fn, const std::string& mode) {
    auto p = std::make_shared<Posted>();
    p->fn = std::move(fn);
    p->mode = mode;
    {
        std::lock_guard lock(mutex_);
        // Numbered under the same lock as the append, so posted_ stays sorted by seq.
        p->seq = nextSeq_++;
        posted_.push_back(std::move(p));
    }
    driver_->wake();
}

bool RunLoop::postAndWait(std::function<void()> fn, const std::string& mode) {
    // Queueing here would block the very thread that has to run the call. It runs ahead of calls
    // already posted, and its mode is ignored.
    if (isLoopThread()) {
        invoke(fn);
        return true;
    }
    auto p = std::make_shared<Posted>();
    p->fn = std::move(fn);
    p->mode = mode;
    p->wait = std::make_shared<Posted::Wait>();
    // `p` is moved into the queue below, so this thread needs its own handle on the wait state.
    auto wait = p->wait;
    {
        std::lock_guard lock(mutex_);
        p->seq = nextSeq_++;
        posted_.push_back(std::move(p));
    }
    driver_->wake();
    // From here on nothing of the loop is touched: a loop that goes away
    // marks the wait done. This thread's hold on it (main()) must not keep
    // it from going; it is taken up again when the loop is still there.
    std::weak_ptr<RunLoop> held;
    if (tHeldMain.get() == this) {
        held = tHeldMain;
        // Dropped at the end of this block. If it was the last reference, the loop is destroyed
        // right here and its destructor marks the wait done, so `this` must not be used
        // afterwards.
        std::shared_ptr<RunLoop> letGo = std::move(tHeldMain);
    }
    {
        std::unique_lock lock(wait->mutex);
        // The condition covers spurious wakeups and a call that finished before the wait began.
        wait->cv.wait(lock, [&] { return wait->done; });
    }
    // lock() gives null when the loop is gone or was not held by this thread, and tHeldMain then
    // stays empty.
    if (!tHeldMain) tHeldMain = held.lock();
    return wait->ran;
}

void performOnMainThread(std::function<void()> fn, bool waitUntilDone) {
    // Waiting goes through main(), whose hold postAndWait() can let go; a handle from mainLoop()
    // would keep a replaced loop alive for the whole wait. The plain post needs its handle only
    // until the call is queued.
    if (waitUntilDone)
        RunLoop::main().postAndWait(std::move(fn));
    else
        RunLoop::mainLoop()->post(std::move(fn));
}

// --- timers ----------------------------------------------------------------------

void RunLoop::addTimer(const Ref<Timer>& timer, const std::string& mode) {
    if (!timer || !timer->isValid()) return;
    {
        std::lock_guard lock(mutex_);
        // Adding a timer again changes nothing: it keeps its first mode and due time.
        for (auto& e : entries_)
            if (e->timer == timer) return;   // already scheduled
    }
    // Done before the entry is queued, since the loop's thread may fire the timer as soon as
    // schedule() has added it.
    timer->attached(this);
    auto e = std::make_shared<Entry>();
    e->due = clock_->now() + timer->interval();
    e->mode = mode;
    e->timer = timer;
    schedule(std::move(e));
}

void RunLoop::removeTimer(const Timer* timer) {
    // Holds the entry past the lock, so if this is the timer's last reference it is destroyed with
    // mutex_ free.
    std::shared_ptr<Entry> gone;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const std::shared_ptr<Entry>& e) { return e->timer.get() == timer; });
        if (it == entries_.end()) return;
        gone = std::move(*it);
        entries_.erase(it);
    }
}

void RunLoop::rescheduleTimer(const Timer* timer, double due) {
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const std::shared_ptr<Entry>& e) { return e->timer.get() == timer; });
        // A timer that is not scheduled is left alone. Otherwise it also gets a new seq, so one
        // rescheduled to now from a callback waits for the next pass.
        if (it == entries_.end()) return;
        (*it)->due = due;
        (*it)->seq = nextSeq_++;
    }
    driver_->wake();
}

bool RunLoop::timerScheduled(const Timer* timer, double* due) const {
    std::lock_guard lock(mutex_);
    for (auto& e : entries_) {
        if (e->timer.get() == timer) {
            // Written only when the timer is found; otherwise the caller's value stays as it was.
            if (due) *due = e->due;
            return true;
        }
    }
    return false;
}

}   // namespace platform
