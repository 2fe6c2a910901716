/*
 * Pins down when, in which order, on which thread and in which mode a run loop runs its calls, and
 * how long it keeps their targets alive. In the fixture tests one VirtualClock is both the loop's
 * clock and its driver, so advance() runs due work at exact times without real waiting. The thread
 * tests let workers hand calls over with post, postAndWait, performAfter or performOnMainThread
 * while the owning thread runs the loop. Tests that replace the main loop, which the whole process
 * shares, set the old one again at their end. Contract checks, selectors and the replaceable
 * sleeper come last.
 */
#include "platform/core/Contract.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Selector.h"
#include "platform/core/Sleeper.h"
#include "platform/core/Timer.h"
#include "platform/core/ValueObject.h"
#include "platform/core/VirtualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// A receiver of deferred calls that records when and with what it was called.
class Recorder : public Object {
public:
    // Only a reference is kept, so the clock must outlive the recorder.
    explicit Recorder(const Clock& clock) : clock_(clock) {}
    struct Call {
        std::string what;
        double time;
        std::string argument;
    };
    void refresh() { calls.push_back({"refresh", clock_.now(), ""}); }
    // A missing argument is written down as "nil", which tells it apart from an argument with an
    // empty description.
    void open(const Ref<Object>& arg) { calls.push_back({"open", clock_.now(), arg ? arg->description() : "nil"}); }
    std::vector<Call> calls;

private:
    const Clock& clock_;
};

class RunLoopTest : public ::testing::Test {
protected:
    // Must stay ahead of loop and start, whose initialisers use it, as members are set up in the
    // order of declaration. It begins at 100 and not 0, so mixing up absolute and elapsed time
    // shows.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(100.0);
    // The same object tells the time and does the waiting, so a loop that waits moves the virtual
    // time forward itself.
    std::shared_ptr<RunLoop> loop = std::make_shared<RunLoop>(clock, clock);
    const double start = clock->now();
    double elapsed() const { return clock->now() - start; }

    Selector refresh = Selector::method("refresh", &Recorder::refresh);
    Selector open = Selector::method("open:", &Recorder::open);
};

TEST_F(RunLoopTest, CoalescedRequestsRunOnceAfterTheLastRequest) {
    auto target = make<Recorder>(*clock);
    for (int i = 0; i < 10; ++i) {
        // Each request replaces the pending one. The next comes 0.05 s later, before the delay of
        // 0.1 s is over, so none of the first nine gets to run.
        loop->performCoalesced(0.1, target, refresh);
        clock->advance(0.05);
    }
    // The last request came at 0.45 s; nothing has run at 0.5 s.
    EXPECT_TRUE(target->calls.empty());
    clock->advance(1.0);
    ASSERT_EQ(target->calls.size(), 1u);
    // 0.45 + 0.1 = 0.55. The small tolerance covers the rounding of the added 0.05 steps.
    EXPECT_NEAR(target->calls[0].time - start, 0.55, 1e-9);
}

TEST_F(RunLoopTest, CoalescedRequestsWithDifferentArgumentsEachRunOnce) {
    auto target = make<Recorder>(*clock);
    // Equal arguments need not be the same object: "a" twice coalesces.
    loop->performCoalesced(0.1, target, open, box("a"));
    // A different argument makes this a separate request, so it does not replace the one for "a".
    loop->performCoalesced(0.1, target, open, box("b"));
    clock->advance(0.05);
    loop->performCoalesced(0.1, target, open, box("a"));
    clock->advance(1.0);
    ASSERT_EQ(target->calls.size(), 2u);
    // "b" keeps its time of 0.1 s, while the second request for "a" at 0.05 s moves that one to
    // 0.15 s, behind it.
    EXPECT_EQ(target->calls[0].argument, "b");
    EXPECT_NEAR(target->calls[0].time - start, 0.1, 1e-9);
    EXPECT_EQ(target->calls[1].argument, "a");
    EXPECT_NEAR(target->calls[1].time - start, 0.15, 1e-9);
}

TEST_F(RunLoopTest, CancellingMatchesTargetSelectorAndArgumentOnly) {
    auto a = make<Recorder>(*clock);
    auto b = make<Recorder>(*clock);
    loop->performAfter(0.2, a, refresh);
    loop->performAfter(0.2, a, refresh);          // without cancelling, requests add up
    loop->performAfter(0.2, b, refresh);          // another target
    loop->performAfter(0.2, a, open, box("x"));   // another selector
    loop->performAfter(0.2, a, open, nullptr);    // no argument

    // The pending arguments are "x" and none, so "y" matches neither of them.
    EXPECT_EQ(loop->cancelPerform(a.get(), "open:", box("y")), 0);
    // A null argument is no wildcard: it matches the one request made without an argument and
    // leaves the one with "x".
    EXPECT_EQ(loop->cancelPerform(a.get(), "open:", nullptr), 1);
    clock->advance(1.0);
    EXPECT_EQ(a->calls.size(), 3u);   // refresh twice, open: x
    EXPECT_EQ(b->calls.size(), 1u);

    loop->performAfter(0.2, a, refresh);
    loop->performAfter(0.2, a, open, box("x"));
    loop->performAfter(0.2, b, refresh);
    // Drops whatever is pending for this target, whichever selector or argument it has; the call
    // for b stays and brings b to two.
    EXPECT_EQ(loop->cancelPerforms(a.get()), 2);
    clock->advance(1.0);
    EXPECT_EQ(a->calls.size(), 3u);
    EXPECT_EQ(b->calls.size(), 2u);
}

TEST_F(RunLoopTest, DelayedCallsKeepTargetAndArgumentAliveUntilTheyRun) {
    auto target = make<Recorder>(*clock);
    Weak<Recorder> weakTarget = target;
    auto arg = box("doc");
    Weak<Object> weakArg = arg;
    loop->performAfter(600.0, target, open, arg);
    // From here on the pending call holds the only strong references to target and argument.
    target.reset();
    arg.reset();
    clock->advance(599.0);
    EXPECT_FALSE(weakTarget.expired());
    // Moves to 601 s, past the due time of 600 s; the call runs and then lets go of both.
    clock->advance(2.0);
    EXPECT_TRUE(weakTarget.expired());
    EXPECT_TRUE(weakArg.expired());

    // A cancelled call lets go at once.
    auto other = make<Recorder>(*clock);
    Weak<Recorder> weakOther = other;
    loop->performAfter(5.0, other, refresh);
    // Serves to identify the target after the reference is given up. It stays valid until the
    // cancel, because the pending call still holds the object.
    Recorder* raw = other.get();
    other.reset();
    EXPECT_EQ(loop->cancelPerforms(raw), 1);
    // The clock has not moved since the cancel, so the release cannot come from the call having
    // run.
    EXPECT_TRUE(weakOther.expired());
}

TEST_F(RunLoopTest, DueCallsRunInTimeThenRequestOrder) {
    std::vector<std::string> order;
    // Requested first but due later than "a" and "b". It shares its due time with "d", where the
    // order of the requests decides.
    loop->performAfter(0.3, [&] { order.push_back("c"); });
    loop->performAfter(0.1, [&] { order.push_back("a"); });
    loop->performAfter(0.3, [&] { order.push_back("d"); });
    auto id = loop->performAfter(0.2, [&] { order.push_back("cancelled"); });
    loop->performAfter(0.2, [&] {
        order.push_back("b");
        // Scheduled for "now" from inside a call: runs after, not re-entered.
        loop->performAfter(0, [&] { order.push_back("b2"); });
    });
    EXPECT_TRUE(loop->cancel(id));
    // The id was used up by the first cancel, so the second finds nothing to remove.
    EXPECT_FALSE(loop->cancel(id));
    clock->advance(1.0);
    // "b2" is due at 0.2 s, the moment "b" ran, and so still comes before "c" and "d" at 0.3 s.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "b2", "c", "d"}));
}

TEST_F(RunLoopTest, RepeatingTimerInvalidatedInsideItsOwnCallback) {
    std::vector<double> fired;
    auto timer = Timer::schedule(
        0.15, true,
        [&](Timer& t) {
            fired.push_back(clock->now() - start);
            // Ends the timer while the loop is still inside its callback. Without this the 2 s
            // below would bring 13 firings instead of 3.
            if (fired.size() == 3) t.invalidate();
        },
        RunLoop::kDefaultMode, loop.get());
    Weak<Timer> weak = timer;
    // nextFireTime is a point on the loop's clock and not a delay, hence the subtraction.
    EXPECT_NEAR(timer->nextFireTime() - start, 0.15, 1e-9);
    clock->advance(2.0);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_NEAR(fired[0], 0.15, 1e-9);
    EXPECT_NEAR(fired[1], 0.30, 1e-9);
    EXPECT_NEAR(fired[2], 0.45, 1e-9);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(timer->nextFireTime(), RunLoop::kForever);
    // Gives up the test's own reference, the last one if the loop let go when the timer was
    // invalidated.
    timer.reset();
    EXPECT_TRUE(weak.expired());   // the loop no longer holds it
}

TEST_F(RunLoopTest, OneShotTimerFiresOnceAndMovingTheNextFiring) {
    int once = 0;
    auto oneShot = Timer::schedule(
        1.0, false, [&](Timer&) { ++once; }, RunLoop::kDefaultMode, loop.get());
    // Long enough for five firings if the timer repeated.
    clock->advance(5.0);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(oneShot->isValid());

    // A keep-alive that every finished command pushes back.
    std::vector<double> ticks;
    const double t0 = clock->now();
    auto keepAlive = Timer::schedule(
        10.0, true, [&](Timer&) { ticks.push_back(clock->now() - t0); }, RunLoop::kDefaultMode, loop.get());
    clock->advance(8.0);
    // The argument is a delay from now, not a point in time. The repeats then count from the moved
    // firing, 18 s and 28 s, and no longer from the old 10 s.
    keepAlive->setNextFire(10.0);   // at 8 s: next firing at 18 s
    clock->advance(21.0);           // to 29 s
    // Exact comparison works because these times are whole numbers, which a double holds without
    // rounding.
    EXPECT_EQ(ticks, (std::vector<double>{18.0, 28.0}));
    // Held: it stays valid and scheduled but fires no more until moved again.
    keepAlive->setNextFire(RunLoop::kForever);
    EXPECT_EQ(keepAlive->nextFireTime(), RunLoop::kForever);
    // The held timer is the only work left in this mode, so the loop has no due time at all.
    EXPECT_EQ(loop->nextDueTime(RunLoop::kDefaultMode), RunLoop::kForever);
    clock->advance(100.0);   // to 129 s
    EXPECT_EQ(ticks.size(), 2u);
    EXPECT_TRUE(keepAlive->isValid());
    keepAlive->setNextFire(1.0);
    clock->advance(15.0);   // to 144 s
    // Released at 129 s with a delay of 1 s, it fires at 130 s and, with its interval of 10 s
    // unchanged, at 140 s. The next would be at 150 s, after the clock stops at 144 s.
    EXPECT_EQ(ticks, (std::vector<double>{18.0, 28.0, 130.0, 140.0}));
    keepAlive->invalidate();
    clock->advance(30.0);
    EXPECT_EQ(ticks.size(), 4u);
}

TEST_F(RunLoopTest, TimerWithTargetGetsItselfAndItsUserInformation) {
    struct Site : Object {
        void softUpdate(const Ref<Timer>& t) {
            ++ticks;
            // The user information travels as a boxed object on the timer and is unboxed in the
            // callback.
            info = unbox(t->userInfo()).stringValue();
        }
        int ticks = 0;
        std::string info;
    };
    auto site = make<Site>();
    Weak<Site> weakSite = site;
    auto timer = Timer::schedule(10.0, site, Selector::method("softUpdate:", &Site::softUpdate), box("local"), true,
                                 RunLoop::kDefaultMode, loop.get());
    site.reset();   // the timer holds its target until invalidated
    // Covers the firings at 10 s and 20 s, but not the one at 30 s.
    clock->advance(25.0);
    ASSERT_FALSE(weakSite.expired());
    EXPECT_EQ(weakSite.lock()->ticks, 2);
    EXPECT_EQ(weakSite.lock()->info, "local");
    // The test still holds the timer itself, so this shows that invalidating drops the target and
    // does not wait for the timer to go.
    timer->invalidate();
    EXPECT_TRUE(weakSite.expired());
}

TEST_F(RunLoopTest, ModalRunHoldsDefaultModeWorkUntilItEnds) {
    std::vector<std::string> log;
    auto note = [&](const std::string& what) {
        char buf[32];
        // Two decimals hide rounding in the times, so the log can be compared as plain strings.
        std::snprintf(buf, sizeof buf, "@%.2f", clock->now() - start);
        log.push_back(what + buf);
    };
    loop->performAfter(0.1, [&] { note("call"); });
    auto defaultTimer = Timer::schedule(
        0.2, false, [&](Timer&) { note("timer"); }, RunLoop::kDefaultMode, loop.get());
    // A timer in the common modes fires in the default mode and in the modal one, which is why it
    // is the only one heard during the nested run.
    auto poll = Timer::schedule(
        0.5, true, [&](Timer&) { note("poll"); }, RunLoop::kCommonModes, loop.get());
    loop->performAfter(0.05, [&] {
        note("modal");
        EXPECT_EQ(loop->currentMode(), RunLoop::kDefaultMode);
        // The second argument is a point in time: 0.05 + 1.2 puts the end at 1.25 s.
        bool stopped = loop->runMode(RunLoop::kModalMode, loop->now() + 1.2);
        EXPECT_FALSE(stopped);   // the time ran out
        note("end");
    });
    // The nested run uses up part of these 2 s; the outer advance goes on from 1.25 s and still
    // ends at 2 s.
    clock->advance(2.0);
    poll->invalidate();
    // The call due at 0.1 s and the timer due at 0.2 s are late but not lost. They run at 1.25 s
    // in order of due time, after the callback that held them up has returned.
    EXPECT_EQ(log, (std::vector<std::string>{"modal@0.05", "poll@0.50", "poll@1.00", "end@1.25", "call@1.25",
                                             "timer@1.25", "poll@1.50", "poll@2.00"}));
}

TEST_F(RunLoopTest, StopEndsOnlyTheInnermostRun) {
    std::vector<std::string> log;
    loop->performAfter(0.1, [&] {
        log.push_back("open panel");
        // The panel's button stops the modal run, like ending a modal session.
        loop->performAfter(
            0.3, [&] { loop->stop(); }, RunLoop::kModalMode);
        // No end time is given, so only stop() can end this run, and true reports that it did.
        bool stopped = loop->runMode(RunLoop::kModalMode);
        log.push_back(stopped ? "panel stopped" : "panel timed out");
        // The panel opened at 0.1 s and its button came 0.3 s later.
        EXPECT_NEAR(clock->now() - start, 0.4, 1e-9);
    });
    // Due while no panel is open: it shows that the earlier stop left the outer run going.
    loop->performAfter(1.0, [&] {
        log.push_back("quit");
        loop->stop();
    });
    // Nobody calls advance() here; the loop waits on the virtual clock, which jumps to the next
    // due time.
    loop->run();
    EXPECT_EQ(log, (std::vector<std::string>{"open panel", "panel stopped", "quit"}));
    EXPECT_FALSE(loop->isRunning());
    loop->stop();   // not running: nothing happens
}

TEST_F(RunLoopTest, RunUntilEndsWhenThePredicateHolds) {
    int count = 0;
    auto t = Timer::schedule(
        0.2, true, [&](Timer&) { ++count; }, RunLoop::kDefaultMode, loop.get());
    // Fires at 0.2, 0.4 and 0.6 s. The predicate is looked at again after the work has run, so the
    // loop returns at the third firing and waits no further.
    EXPECT_TRUE(loop->runUntil([&] { return count == 3; }));
    EXPECT_NEAR(clock->now() - start, 0.6, 1e-9);
    // Unlike the end time of runMode, this limit is a length of time: 0.6 + 1.0 = 1.6. The timer
    // goes on firing meanwhile, and false says that the time ran out.
    EXPECT_FALSE(loop->runUntil([] { return false; }, 1.0));
    EXPECT_NEAR(clock->now() - start, 1.6, 1e-9);
    t->invalidate();
}

TEST_F(RunLoopTest, CallbackExceptionsGoToTheHandler) {
    std::vector<std::string> caught;
    loop->setUncaughtExceptionHandler([&](std::exception_ptr e) {
        try {
            // An exception_ptr cannot be read directly; throwing it again is the way to get at its
            // message.
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            caught.push_back(ex.what());
        }
    });
    bool after = false;
    loop->performAfter(0.1, [] { throw std::runtime_error("bad reply"); });
    loop->performAfter(0.2, [&] { after = true; });
    clock->advance(1.0);
    EXPECT_EQ(caught, std::vector<std::string>{"bad reply"});
    // The exception ended only its own call: the one due 0.1 s later still ran.
    EXPECT_TRUE(after);
}

// --- worker threads -----------------------------------------------------------

TEST(RunLoopThreads, PostedCallsRunOnTheLoopThreadInPostingOrder) {
    RunLoop loop;   // system clock, plain waiting
    const auto loopThread = std::this_thread::get_id();
    constexpr int kWorkers = 4, kCalls = 200;
    // Sized before the threads start and then filled only by calls on the loop thread, so it needs
    // no lock.
    std::vector<std::vector<int>> seen(kWorkers);
    std::atomic<int> total{0};
    bool offThread = false;
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kCalls; ++i) {
                // w and i are copied because both may have changed or gone by the time the call
                // runs; the rest outlives the workers and is taken by reference.
                loop.post([&, w, i] {
                    if (std::this_thread::get_id() != loopThread) offThread = true;
                    seen[w].push_back(i);
                    ++total;
                });
            }
        });
    }
    // Expects 4 * 200 = 800 calls. The limit of 60 s turns a lost call into a failure instead of a
    // hang.
    EXPECT_TRUE(loop.runUntil([&] { return total == kWorkers * kCalls; }, 60.0));
    for (auto& t : workers) t.join();
    EXPECT_FALSE(offThread);
    for (int w = 0; w < kWorkers; ++w) {
        ASSERT_EQ(seen[w].size(), size_t(kCalls));
        // Order is promised only within one worker; how the calls of different workers mix is left
        // open.
        for (int i = 0; i < kCalls; ++i) EXPECT_EQ(seen[w][i], i);
    }
}

TEST(RunLoopThreads, PostAndWaitReturnsAfterTheCallRan) {
    RunLoop loop;
    int value = 0;   // touched only on the loop thread, then read by the worker after the wait
    std::atomic<bool> workerSaw{false}, done{false};
    std::thread worker([&] {
        // Blocks the worker until the loop thread has run the call, which makes the plain int safe
        // to read on the next line.
        bool ran = loop.postAndWait([&] { value = 42; });
        workerSaw = ran && value == 42;
        done = true;
        loop.post([] {});   // wake the loop to see `done`
    });
    EXPECT_TRUE(loop.runUntil([&] { return done.load(); }, 60.0));
    worker.join();
    EXPECT_TRUE(workerSaw);
    // On the loop thread it runs at once.
    EXPECT_TRUE(loop.postAndWait([&] { value = 7; }));
    // A loop thread that waited for its own queue would block for good, so the call has to run
    // directly before postAndWait returns.
    EXPECT_EQ(value, 7);
}

TEST(RunLoopThreads, DelayedCallFromAWorkerWakesTheWaitingLoop) {
    auto clock = std::make_shared<VirtualClock>();
    RunLoop loop(clock, clock);
    const double start = clock->now();
    std::atomic<bool> ran{false};
    // Written by the call and read further down on the same loop thread, so it need not be atomic.
    double ranAt = 0;
    std::thread worker([&] {
        // A starter on a worker thread still schedules its poll on the main loop.
        loop.performAfter(0.1, [&] {
            ranAt = clock->now() - start;
            ran = true;
        });
    });
    // No time limit and possibly no work yet: the loop may already be waiting without end when the
    // worker's request arrives, and the request has to wake it.
    EXPECT_TRUE(loop.runUntil([&] { return ran.load(); }, RunLoop::kForever));
    worker.join();
    EXPECT_NEAR(ranAt, 0.1, 1e-9);
}

TEST(RunLoopThreads, StopFromAnotherThreadEndsRun) {
    RunLoop loop;
    std::thread stopper;
    // The stopping thread starts from inside the run. Started earlier, its stop() could arrive
    // before run(), where it does nothing, and the loop would not end.
    loop.post([&] { stopper = std::thread([&] { loop.stop(); }); });
    loop.run();   // returns once the other thread stopped it
    stopper.join();
    EXPECT_FALSE(loop.isRunning());
}

TEST(RunLoopThreads, PostedCallsRunInsideAModalRun) {
    auto clock = std::make_shared<VirtualClock>();
    RunLoop loop(clock, clock);
    std::atomic<bool> asked{false};
    // Touched only by calls on the loop thread, first from the posted call and then from the
    // predicate, so a plain bool is enough.
    bool answered = false;
    loop.post([&] {
        // A panel waits for an answer that a worker hands over.
        std::thread worker([&] { loop.post([&] { answered = true; }); });
        // This run is nested inside a posted call and in the modal mode, so the answer arrives
        // only if posted calls are not tied to the default mode.
        EXPECT_TRUE(loop.runUntil([&] { return answered; }, RunLoop::kForever, RunLoop::kModalMode));
        worker.join();
        asked = true;
    });
    EXPECT_TRUE(loop.runUntil([&] { return asked.load(); }, RunLoop::kForever));
    EXPECT_TRUE(answered);
}

TEST(RunLoopThreads, MainLoopAndMainThread) {
    EXPECT_TRUE(RunLoop::isMainThread());
    bool workerIsMain = true;
    // join() comes before the read on the next line, which is what makes the plain bool safe here.
    std::thread([&] { workerIsMain = RunLoop::isMainThread(); }).join();
    EXPECT_FALSE(workerIsMain);

    auto clock = std::make_shared<VirtualClock>();
    // setMain returns the loop that was main before, which is kept so that it can be set again at
    // the end.
    auto old = RunLoop::setMain(std::make_shared<RunLoop>(clock, clock));
    bool ran = false;
    std::thread([&] { performOnMainThread([&] { ran = true; }); }).join();
    // The worker has finished, yet its call has not run: performOnMainThread only hands it over
    // and does not wait.
    EXPECT_FALSE(ran);
    // Runs what is due on this thread and returns, without starting a run.
    RunLoop::main().fireDue(RunLoop::kDefaultMode);
    EXPECT_TRUE(ran);
    RunLoop::setMain(old);
}

namespace {

// A one-way signal between threads; waits fail after a generous deadline
// instead of hanging the test.
class Signal {
public:
    void raise() {
        {
            // The flag changes under the lock, so a waiter cannot miss it between testing the flag
            // and going to sleep.
            std::lock_guard lock(mutex_);
            raised_ = true;
        }
        cv_.notify_all();
    }
    bool await() {
        std::unique_lock lock(mutex_);
        // The predicate lets a wait that starts after raise() return at once and ignores wake-ups
        // without a signal. The result is false if 60 s pass first.
        return cv_.wait_for(lock, std::chrono::seconds(60), [&] { return raised_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool raised_ = false;
};

// A driver that tells the test when a call was handed to its loop.
class WakeSignallingDriver : public RunLoopDriver {
public:
    // The loop given this driver is not run by its test, so there is no waiting to do.
    void waitUntil(double) override {}
    void wake() override { woken.raise(); }
    Signal woken;
};

}   // namespace

TEST(RunLoopThreads, AWorkerKeepsTheMainLoopItGotUntilItLetsGo) {
    auto clock = std::make_shared<VirtualClock>();
    auto replaced = std::make_shared<RunLoop>(clock, clock);
    std::weak_ptr<RunLoop> watch = replaced;
    // Moved and not copied, so that the test keeps just the weak pointer and cannot hold the loop
    // alive by accident.
    auto old = RunLoop::setMain(std::move(replaced));   // only the global holds it now

    Signal got, swapped, posted;
    std::thread worker([&] {
        // A plain reference, yet the loop must stay alive behind it while this thread uses it,
        // even after it is replaced as main.
        RunLoop& loop = RunLoop::main();
        got.raise();
        if (!swapped.await()) return;
        loop.post([] {});   // the loop was replaced meanwhile: still there
        posted.raise();
    });
    // The loop may be replaced only after the worker has got hold of it; otherwise the worker
    // would be given the old one.
    ASSERT_TRUE(got.await()) << "the worker never got the main loop";
    RunLoop::setMain(old);
    EXPECT_FALSE(watch.expired()) << "the worker's loop went while the worker held it";
    // Lets the worker post only now, with its loop no longer the main one.
    swapped.raise();
    EXPECT_TRUE(posted.await()) << "the worker could not post to the loop it held";
    worker.join();
    // The worker's hold ends with its thread, so this is checked only after join().
    EXPECT_TRUE(watch.expired()) << "the loop outlived the last worker holding it";
}

TEST(RunLoopThreads, AWorkerWaitingOnAReplacedMainLoopIsReleased) {
    auto clock = std::make_shared<VirtualClock>();
    auto driver = std::make_shared<WakeSignallingDriver>();
    auto old = RunLoop::setMain(std::make_shared<RunLoop>(clock, driver));

    // The worker's handle on the loop is shared so that a failure below can
    // leave it behind without it touching this stack frame.
    struct Shared {
        // -1 means no answer yet, 0 that the call did not run and 1 that it did.
        std::atomic<int> answer{-1};
        Signal done;
    };
    auto shared = std::make_shared<Shared>();
    // Captures the shared pointer by value, so the state lives as long as the thread even if the
    // test returns first.
    std::thread worker([shared] {
        shared->answer = RunLoop::main().postAndWait([] {}) ? 1 : 0;
        shared->done.raise();
    });
    // The wake comes when the call is handed to the loop. Waiting for it makes sure that the loop
    // is replaced after the post and not before.
    ASSERT_TRUE(driver->woken.await()) << "the worker never posted";
    RunLoop::setMain(old);   // nobody runs the loop any more; it goes
    if (!shared->done.await()) {
        // Joining would hang with the worker, and destroying a thread that can still be joined
        // ends the process, so it is left to itself.
        worker.detach();
        FAIL() << "the worker still waits on a loop that was replaced and let go";
    }
    worker.join();
    // The wait ended without the call having run, and the worker is told so instead of being kept
    // waiting.
    EXPECT_EQ(shared->answer.load(), 0);
}

TEST(RunLoopThreads, PerformOnMainThreadReachesTheLoopThatIsMainWhenCalled) {
    auto clock = std::make_shared<VirtualClock>();
    auto first = std::make_shared<RunLoop>(clock, clock);
    auto second = std::make_shared<RunLoop>(clock, clock);
    auto old = RunLoop::setMain(first);
    std::atomic<int> ranOn{0};
    // Queued on first, which is the main loop at this moment; joining makes sure of that before
    // the main loop changes.
    std::thread([&] { performOnMainThread([&] { ranOn = 1; }); }).join();
    RunLoop::setMain(second);
    std::thread([&] { performOnMainThread([&] { ranOn = 2; }); }).join();
    // Fired in the opposite order to the posting: 2 and then 1 shows that each call stayed with
    // the loop it was handed to.
    second->fireDue(RunLoop::kDefaultMode);
    EXPECT_EQ(ranOn.load(), 2);
    first->fireDue(RunLoop::kDefaultMode);
    EXPECT_EQ(ranOn.load(), 1);
    RunLoop::setMain(old);
}

// --- contracts ------------------------------------------------------------------

TEST(RunLoopContractDeathTest, LoopThreadCallsFromAnotherThreadAbort) {
    // Without the checks the calls below would not abort, and each expected death would fail.
    if (!contract::checked()) GTEST_SKIP() << "the platform library was built without contract checks";
    // In this style the child process runs the test program afresh up to the death statement,
    // which suits calls that start threads better than a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto clock = std::make_shared<VirtualClock>();
    RunLoop loop(clock, clock);
    auto onAnotherThread = [](const std::function<void()>& fn) { std::thread(fn).join(); };
    // what is matched as a regular expression against the error output of the dying process, so
    // the contract must name the call that was misused.
    struct Case {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"RunLoop::run is for the run loop's own thread only", [&] { loop.runMode(RunLoop::kDefaultMode, 0); }},
        {"RunLoop::runUntil is for the run loop's own thread only", [&] { loop.runUntil([] { return true; }); }},
        {"RunLoop::fireDue is for the run loop's own thread only", [&] { loop.fireDue(RunLoop::kDefaultMode); }},
        {"VirtualClock::advance is for the run loop's own thread only", [&] { clock->advance(1); }},
        {"RunLoop::setMain is for the main thread only", [] { RunLoop::setMain(RunLoop::mainLoop()); }},
    };
    // The abort happens in a child process, so loop and clock here are untouched and can be used
    // again below.
    for (const auto& c : cases) EXPECT_DEATH(onAnotherThread(c.call), c.what) << c.what;
    // On their own threads the same calls are fine.
    EXPECT_TRUE(loop.runUntil([] { return true; }));
    clock->advance(1);
}

// --- selectors ------------------------------------------------------------------

TEST(Selector, NameComparesAndMethodsApplyToTheirClassOnly) {
    struct Doc : Object {
        void save() { ++saved; }
        // Takes a more specific class than Object. An argument of another class arrives as null,
        // which is recorded as "wrong type".
        void take(const Ref<ValueObject>& v) { got = v ? v->value().stringValue() : "wrong type"; }
        int saved = 0;
        std::string got;
    };
    struct Other : Object {};
    Selector save = Selector::method("save:", &Doc::save);
    Selector take = Selector::method("take:", &Doc::take);
    auto doc = make<Doc>();
    Other other;
    EXPECT_TRUE(save.respondsTo(doc.get()));
    EXPECT_FALSE(save.respondsTo(&other));
    save.perform(doc.get());
    // The selector checks the class of its target before it calls, so an unrelated object is
    // passed over.
    save.perform(&other);   // does nothing
    EXPECT_EQ(doc->saved, 1);
    take.perform(doc.get(), box("path"));
    EXPECT_EQ(doc->got, "path");
    take.perform(doc.get(), make<Other>());
    EXPECT_EQ(doc->got, "wrong type");

    int plain = 0;
    // A selector made from a function calls it whatever the target is, even for a null one.
    Selector fn = Selector::function("save:", [&] { ++plain; });
    // Equality looks at the name alone: one of these calls a method and the other a lambda.
    EXPECT_TRUE(fn == save);   // same name
    EXPECT_TRUE(fn.respondsTo(&other));
    fn.perform(nullptr);
    EXPECT_EQ(plain, 1);
    // A selector built without a name or a function counts as null, and performing it has no
    // effect on its target.
    EXPECT_TRUE(Selector().isNull());
    Selector().perform(doc.get());   // null selector: nothing
}

// --- sleeper --------------------------------------------------------------------

TEST(Sleeper, ReplacedSleeperRecordsInsteadOfWaiting) {
    RecordingSleeper recorder;
    {
        // Puts the recorder in place of the shared sleeper until the end of this block.
        ScopedSleeper scope(recorder);
        // The replacement must hold for other threads too, as code on a worker asks for the shared
        // sleeper in the same way.
        std::thread([] {
            for (int i = 0; i < 3; ++i) Sleeper::shared().sleep(2.0);   // "try again in 2 s"
        }).join();
        // Comes after join(), so this pause is sure to be the last one recorded.
        Sleeper::shared().sleep(0.1);
    }
    EXPECT_EQ(recorder.pauses(), (std::vector<double>{2.0, 2.0, 2.0, 0.1}));
    // 3 * 2.0 + 0.1 = 6.1 seconds asked for, which are noted down and not slept.
    EXPECT_DOUBLE_EQ(recorder.total(), 6.1);
    // The recorder is still alive here, so a different address shows that the end of the scope
    // took it out of use.
    EXPECT_NE(&Sleeper::shared(), static_cast<Sleeper*>(&recorder));
}

}   // namespace
