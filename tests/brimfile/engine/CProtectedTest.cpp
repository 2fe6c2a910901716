#include "brimfile/engine/CProtected.h"
#include "brimfile/engine/CThread.h"
#include "brimfile/engine/YString.h"

#include "platform/core/Sleeper.h"

#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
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
        std::lock_guard<std::mutex> lock(fMutex);
        fCond.notify_all();
    }
};

// A worker thread that asks on a slot. Whatever the test does, the worker
// is answered (with -1) until it has ended, and collected.
class Questioner {
public:
    Questioner(CProtected<int>& slot, std::function<void()> work)
        : fSlot(slot), fThread([this, work = std::move(work)] {
              work();
              fEnded = true;
          }) {}
    ~Questioner() { Join(); }
    void Join() {
        if (!fThread.joinable()) return;
        while (!fEnded) {
            fSlot.SignalIfWaiting(-1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        fThread.join();
    }

private:
    CProtected<int>& fSlot;
    std::atomic<bool> fEnded{false};
    std::thread fThread;   // last: it starts once the members above are made
};

TEST(CProtected, SetAndWaitIsAnsweredFromAnotherThreadAndSurvivesSpuriousWakeUps) {
    PokableProtected question;
    std::atomic<bool> returned{false};
    Questioner worker(question, [&] {
        question.SetAndWait(22);
        returned = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return question.IsWaiting(); }, "the question"));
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
    worker.Join();
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(question.IsWaiting());
    EXPECT_EQ(question.Get(), 4);   // the answer
}

TEST(CProtected, TheIfWaitingFormsTouchOnlyAPendingQuestion) {
    CProtected<int> question;
    question.SetNotNewValue(3);
    int out = 0;
    // Nobody asks: nothing is read, and an answer is refused and not stored.
    EXPECT_FALSE(question.GetIfWaiting(out));
    EXPECT_FALSE(question.SignalIfWaiting(5));
    EXPECT_EQ(question.Get(), 3);

    std::atomic<int> answer{0};
    Questioner worker(question, [&] {
        question.SetAndWait(22);
        answer = question.Get();
    });
    ASSERT_TRUE(WaitUntil([&] { return question.GetIfWaiting(out); }, "the question"));
    EXPECT_EQ(out, 22);
    EXPECT_TRUE(question.SignalIfWaiting(7));
    // The question is answered at once: a second answer is refused.
    EXPECT_FALSE(question.SignalIfWaiting(8));
    EXPECT_FALSE(question.GetIfWaiting(out));
    worker.Join();
    EXPECT_EQ(answer.load(), 7);
}

TEST(CProtected, RoundsOfQuestionsEachGetTheirOwnAnswer) {
    // Answers may come before the worker is back in its wait; none is lost
    // and none is taken for the next question.
    CProtected<int> question;
    std::atomic<int> wrong{0};
    Questioner worker(question, [&] {
        for (int i = 0; i < 200; ++i) {
            question.SetAndWait(i);
            if (question.Get() != i + 1000) ++wrong;
        }
    });
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(WaitUntil([&] { return question.IsWaiting() && question.Get() == i; }, "the next question"));
        question.SetAndSignal(i + 1000);
    }
    worker.Join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_FALSE(question.IsWaiting());
}

class CountingThread : public CThread {
public:
    std::promise<void> fStarted;
    std::promise<void> fRelease;
    std::atomic<int> fRuns{0};
    std::atomic<bool> fSawStop{false};
    std::atomic<bool> fSawSuspend{false};
    std::atomic<bool> fSawRunThread{false};

    using CThread::fStop;

protected:
    int RunThreadFunc() override {
        fSawStop = ThreadShouldStop();
        fSawSuspend = Suspended();
        fSawRunThread = IsRunThread();
        ++fRuns;
        auto go = fRelease.get_future();
        fStarted.set_value();
        go.wait_for(kWaitLimit);
        return 0;
    }
};

// Waits for a run to have started; on a failure the run is let go, so that
// the destructor can collect it.
::testing::AssertionResult Starts(CountingThread& thread) {
    if (thread.fStarted.get_future().wait_for(kWaitLimit) == std::future_status::ready)
        return ::testing::AssertionSuccess();
    thread.fRelease.set_value();
    return ::testing::AssertionFailure() << "the run did not start within " << kWaitLimit.count() << " s";
}

TEST(CThread, EachRunClearsTheStopRequestAndTakesTheSuspendFlag) {
    CountingThread thread;
    thread.StopThread();   // before the run: has no effect on it
    ASSERT_TRUE(thread.CreateThread(true));
    ASSERT_TRUE(Starts(thread));
    EXPECT_FALSE(thread.fSawStop.load());
    EXPECT_TRUE(thread.fSawSuspend.load());
    // The run knows its own thread; the owner's is not it.
    EXPECT_TRUE(thread.fSawRunThread.load());
    EXPECT_FALSE(thread.IsRunThread());
    thread.StopThread();
    EXPECT_TRUE(thread.ThreadShouldStop());
    thread.Start();
    EXPECT_FALSE(thread.Suspended());
    thread.fRelease.set_value();

    // A second run of the same object.
    thread.fStarted = std::promise<void>();
    thread.fRelease = std::promise<void>();
    ASSERT_TRUE(thread.CreateThread(false));
    ASSERT_TRUE(Starts(thread));
    EXPECT_FALSE(thread.fSawStop.load());
    EXPECT_FALSE(thread.fSawSuspend.load());
    thread.fRelease.set_value();
    // The destructor collects the thread.
}

TEST(CThread, ShortWaitGoesThroughTheSharedSleeper) {
    platform::RecordingSleeper sleeper;
    platform::ScopedSleeper scope(sleeper);
    ShortWait(100000);
    ShortWait(250);
    ASSERT_EQ(sleeper.pauses().size(), 2u);
    EXPECT_DOUBLE_EQ(sleeper.pauses()[0], 0.1);
    EXPECT_DOUBLE_EQ(sleeper.pauses()[1], 0.00025);
}

}   // namespace

}   // namespace brimfile
