/*
 * Checks the value holder that a worker thread and its window share, a thread object that can run
 * more than once, and the short pause. The holder tests begin with the new flag on one thread and
 * go on to a worker that blocks in SetAndWait until the test's thread calls SetAndSignal. The
 * thread test uses promises to hold each run still while its flags are looked at. The pause test
 * puts in a recording sleeper and reads back the pauses asked for.
 */
#include "ftpclient/engine/CProtected.h"
#include "ftpclient/engine/CThread.h"
#include "ftpclient/engine/YString.h"

#include "platform/core/Sleeper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace brimfile {

namespace {

enum ETestCommand { kNone = 0, kConnect = 1 };

TEST(CProtected, InitialValuesAndNewFlag) {
    CProtected<bool> flag;
    CProtected<unsigned long> progress;
    CProtected<YString> text;
    CProtected<void*> slot;
    CProtected<ETestCommand> command(kConnect);
    // These start with values unlike the defaults, so the checks below show that a GetIfNew that
    // returns false leaves its argument alone.
    bool b = true;
    unsigned long n = 7;
    YString t("x");
    EXPECT_FALSE(flag.GetIfNew(b));
    EXPECT_FALSE(progress.GetIfNew(n));
    EXPECT_FALSE(text.GetIfNew(t));
    EXPECT_TRUE(b);
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(t, "x");
    EXPECT_FALSE(flag.Get());
    EXPECT_EQ(progress.Get(), 0u);
    EXPECT_EQ(text.Get(), "");
    EXPECT_EQ(slot.Get(), nullptr);
    // A value given at construction is announced.
    ETestCommand c = kNone;
    EXPECT_TRUE(command.GetIfNew(c));
    EXPECT_EQ(c, kConnect);
    EXPECT_FALSE(command.GetIfNew(c));
}

TEST(CProtected, GetIfNewAfterSetAndSetNotNewValue) {
    CProtected<unsigned long> value;
    unsigned long out = 0;
    // A value stored this way is not announced: out keeps its 0 until Set(9) raises the flag, and
    // the GetIfNew that delivers the 9 lowers it again.
    value.SetNotNewValue(5);
    EXPECT_FALSE(value.GetIfNew(out));
    EXPECT_EQ(out, 0u);
    value.Set(9);
    EXPECT_TRUE(value.GetIfNew(out));
    EXPECT_EQ(out, 9u);
    EXPECT_FALSE(value.GetIfNew(out));
    value.Set(10);
    EXPECT_EQ(value.Get(), 10u);   // Get clears the flag too
    EXPECT_FALSE(value.GetIfNew(out));
}

TEST(CProtected, TextValuesAreCopies) {
    CProtected<YString> text;
    {
        // The source is changed and then destroyed before the read, so the text arrives intact
        // only if Set took a copy.
        YString source("<B> file.bin");
        text.Set(source);
        source = "changed";
    }
    YString out;
    ASSERT_TRUE(text.GetIfNew(out));
    EXPECT_EQ(out, "<B> file.bin");
}

// A value whose condition variable a test can wake without an answer.
class PokableProtected : public CProtected<int> {
public:
    void Poke() {
        // Touches neither the value nor the waiting state, so a waiter woken by this has to find
        // out for itself that no answer has come.
        std::lock_guard<std::mutex> lock(fMutex);
        fCond.notify_all();
    }
};

TEST(CProtected, SetAndWaitIsAnsweredFromAnotherThreadAndSurvivesSpuriousWakeUps) {
    PokableProtected question;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        question.SetAndWait(22);
        returned = true;
    });
    // Until the worker is waiting, 22 may not be stored yet and the read below could see the
    // initial 0.
    while (!question.IsWaiting())
        std::this_thread::yield();
    EXPECT_EQ(question.Get(), 22);   // the payload
    // Wake-ups without an answer keep the worker waiting.
    for (int i = 0; i < 1000; ++i) {
        question.Poke();
        std::this_thread::yield();
    }
    EXPECT_TRUE(question.IsWaiting());
    EXPECT_FALSE(returned.load());
    question.SetAndSignal(4);
    // Answered: no longer pending, even before the worker has woken.
    EXPECT_FALSE(question.IsWaiting());
    worker.join();
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(question.IsWaiting());
    EXPECT_EQ(question.Get(), 4);    // the answer
}

TEST(CProtected, RoundsOfQuestionsEachGetTheirOwnAnswer) {
    // Answers may come before the worker is back in its wait; none is lost
    // and none is taken for the next question.
    CProtected<int> question;
    std::atomic<int> wrong{0};
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            question.SetAndWait(i);
            // Question and answer share one slot. The offset keeps them apart: round 3 posts 3 and
            // must read back 1003, and no answer (1000 to 1199) can pass for a question (0 to
            // 199).
            if (question.Get() != i + 1000)
                ++wrong;
        }
    });
    for (int i = 0; i < 200; ++i) {
        while (!(question.IsWaiting() && question.Get() == i))
            std::this_thread::yield();
        question.SetAndSignal(i + 1000);
    }
    worker.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_FALSE(question.IsWaiting());
}

class CountingThread : public CThread {
public:
    std::promise<void> started;
    std::promise<void> release;
    std::atomic<int> runs{0};
    std::atomic<bool> sawStop{false};
    std::atomic<bool> sawSuspend{false};

    using CThread::fStop;

protected:
    int RunThreadFunc() override {
        sawStop = ThreadShouldStop();
        sawSuspend = Suspended();
        ++runs;
        // Taken before started is signalled, because the test replaces the release promise for the
        // second run and this run must keep the future of its own.
        auto go = release.get_future();
        started.set_value();
        go.wait();
        return 0;
    }
};

TEST(CThread, EachRunClearsTheStopRequestAndTakesTheSuspendFlag) {
    CountingThread thread;
    thread.StopThread();   // before the run: has no effect on it
    ASSERT_TRUE(thread.CreateThread(true));
    thread.started.get_future().wait();
    EXPECT_FALSE(thread.sawStop.load());
    EXPECT_TRUE(thread.sawSuspend.load());
    thread.StopThread();
    EXPECT_TRUE(thread.ThreadShouldStop());
    // Only the flag changes here: this worker reads it once at the start and is held by the
    // release promise, not by being suspended.
    thread.Start();
    EXPECT_FALSE(thread.Suspended());
    thread.release.set_value();

    // A second run of the same object.
    thread.started = std::promise<void>();
    // A promise can be set only once, so the second run needs fresh ones, in place before
    // CreateThread starts the worker.
    thread.release = std::promise<void>();
    ASSERT_TRUE(thread.CreateThread(false));
    thread.started.get_future().wait();
    EXPECT_FALSE(thread.sawStop.load());
    EXPECT_FALSE(thread.sawSuspend.load());
    thread.release.set_value();
    // The destructor collects the thread.
}

TEST(CThread, ShortWaitGoesThroughTheSharedSleeper) {
    platform::RecordingSleeper sleeper;
    platform::ScopedSleeper scope(sleeper);
    ShortWait(100000);
    ShortWait(250);
    ASSERT_EQ(sleeper.pauses().size(), 2u);
    // ShortWait takes microseconds and the sleeper records seconds: 100000 becomes 0.1 and 250
    // becomes 0.00025.
    EXPECT_DOUBLE_EQ(sleeper.pauses()[0], 0.1);
    EXPECT_DOUBLE_EQ(sleeper.pauses()[1], 0.00025);
}

} // namespace

} // namespace brimfile
