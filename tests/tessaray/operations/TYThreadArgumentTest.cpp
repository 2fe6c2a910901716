/*
 * Tests the runner that carries an operation's body on a worker and hands its result to a progress
 * row on the main thread. Typically a test starts an op with newThreadForOp under a row's key,
 * opens the gate that holds the body, waits until the record reads Finished, and then moves the
 * fixture's clock so that the run loop polls and the row's rep records the completion. Waiting
 * before moving the clock keeps the outcome independent of thread timing. With threads switched
 * off, body and completion both run inside the start call, and no clock step is needed.
 */
#include "tessaray/operations/TYThreadArgument.h"

#include "OperationsTestSupport.h"
#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace tessaray;

using namespace opstest;
using platform::box;
using platform::make;
using platform::unbox;

namespace {

class ThreadRunnerTest : public RunLoopFixture {
protected:
    // A gated target whose row (key -> rep) is in the panel.
    struct Op {
        Ref<GatedTarget> target;
        Ref<RecordingRep> rep;
        std::string key;
        // The target is given this gate's address, so an Op has to outlive the body it started:
        // open the gate and wait for the record before the Op leaves its scope.
        Gate gate{"the test to let the body end"};
    };
    // The Op lives on the heap, so the gate address stored in the target stays valid however the
    // returned pointer is moved. Ops given the same order vector log into it together, which shows
    // the sequence of completions across rows. For key "a" the body's result is the text "a done".
    std::unique_ptr<Op> makeOp(const std::string& key, std::vector<std::string>* order = nullptr) {
        auto op = std::make_unique<Op>();
        op->target = make<GatedTarget>();
        op->target->gate = &op->gate;
        op->target->result = box(key + " done");
        op->rep = make<RecordingRep>();
        op->rep->log = order;
        op->key = key;
        panel->addRow(key, op->rep);
        return op;
    }
};

TEST_F(ThreadRunnerTest, StartsCloseTogetherShareOnePollThatRunsAfterTheLastStart) {
    auto a = makeOp("a");
    auto b = makeOp("b");
    TYThreadArgument::newThreadForOp(TYOpCode::Copy, a->target, nullptr, a->key);
    // The start at 0 asks for a poll at 0.1 and the start at 0.05 moves it to 0.15. The clock then
    // stands at 0.149, past the first due time, with no refresh, and at 0.151 with exactly one.
    clock->advance(0.05);
    TYThreadArgument::newThreadForOp(TYOpCode::Copy, b->target, nullptr, b->key);
    clock->advance(0.099);
    EXPECT_EQ(panel->refreshes.load(), 0) << "the first request was replaced by the second";
    clock->advance(0.002);
    EXPECT_EQ(panel->refreshes.load(), 1);

    // While both run the poll repeats every 0.2 s.
    clock->advance(0.199);
    EXPECT_EQ(panel->refreshes.load(), 1);
    // Measured from the last look, 0.199 s is just short of the interval and 0.201 s is just past
    // it.
    clock->advance(0.002);
    EXPECT_EQ(panel->refreshes.load(), 2);

    a->gate.open();
    b->gate.open();
    waitFinished(recordFor("a"));
    waitFinished(recordFor("b"));
    // Both records already read Finished, so one interval is enough to deliver both, whichever
    // body ended first.
    clock->advance(0.2);
    EXPECT_EQ(a->rep->completions().size(), 1u);
    EXPECT_EQ(b->rep->completions().size(), 1u);
}

TEST_F(ThreadRunnerTest, CompletionsArriveOnTheMainThreadAtTheNextPollInPoolOrder) {
    std::vector<std::string> order;
    auto a = makeOp("a", &order);
    auto b = makeOp("b", &order);
    auto c = makeOp("c", &order);
    TYThreadArgument::newThreadForOp(TYOpCode::RemoteToLocal, a->target, box("arg-a"), a->key);
    TYThreadArgument::newThreadForOp(TYOpCode::RemoteToLocal, b->target, nullptr, b->key);
    auto recA = recordFor("a");
    auto recB = recordFor("b");
    // The rest of the test rests on this order: a's record has to come before b's, so that its
    // reuse by c puts c ahead of b.
    ASSERT_LT(poolIndex(recA), poolIndex(recB));

    a->gate.open();
    waitFinished(recA);
    EXPECT_TRUE(a->rep->completions().empty()) << "nothing is delivered between polls";
    clock->advance(0.1);
    // b is still held by its gate, so this poll finds only a to deliver, and delivery is what
    // frees the record.
    ASSERT_EQ(order, std::vector<std::string>{"a"});
    EXPECT_EQ(recA->threadStatus(), TYThreadArgument::Free);

    // c takes a's freed record, ahead of b's in the pool.
    TYThreadArgument::newThreadForOp(TYOpCode::RemoteToLocal, c->target, nullptr, c->key);
    EXPECT_EQ(recordFor("c"), recA);
    c->gate.open();
    waitFinished(recA);
    b->gate.open();
    waitFinished(recB);
    clock->advance(0.2);
    // b was started before c, yet c is delivered first: both were finished when the poll came, and
    // it goes by place in the pool, not by time of start.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "b"}));

    const auto done = a->rep->completions();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].key, "a");
    EXPECT_EQ(done[0].code, TYRetCode::Done);
    EXPECT_EQ(platform::unbox(done[0].data).asString(), "a done");
    // The completion ran on the test's own thread, which drives the run loop, while the body ran
    // on another.
    EXPECT_EQ(done[0].thread, std::this_thread::get_id());
    EXPECT_NE(a->target->bodyThread, std::this_thread::get_id());
    EXPECT_EQ(unbox(a->target->seenArg).asString(), "arg-a");
    EXPECT_EQ(a->target->seenOp, TYOpCode::RemoteToLocal);
    EXPECT_EQ(a->target->seenKey, "a");
}

TEST_F(ThreadRunnerTest, AFinishedRecordIsNotReusedUntilDeliveredAndPollingStopsWhenIdle) {
    auto a = makeOp("a");
    auto b = makeOp("b");
    TYThreadArgument::newThreadForOp(TYOpCode::Copy, a->target, nullptr, a->key);
    auto recA = recordFor("a");
    a->gate.open();
    waitFinished(recA);

    TYThreadArgument::newThreadForOp(TYOpCode::Copy, b->target, nullptr, b->key);
    auto recB = recordFor("b");
    // The clock has not moved since a finished, so its result still sits in recA. Reusing the
    // record here would overwrite a result its row has not received.
    EXPECT_NE(recB, recA);
    EXPECT_EQ(recA->threadStatus(), TYThreadArgument::Finished);
    EXPECT_EQ(recA->connKey(), "a");

    b->gate.open();
    waitFinished(recB);
    clock->advance(0.1);
    EXPECT_EQ(a->rep->completions().size(), 1u);
    EXPECT_EQ(b->rep->completions().size(), 1u);
    // The poll found work, so it looks once more, finds nothing and stops.
    EXPECT_LT(loop->nextDueTime(platform::RunLoop::kDefaultMode), platform::RunLoop::kForever);
    clock->advance(0.2);
    EXPECT_EQ(loop->nextDueTime(platform::RunLoop::kDefaultMode), platform::RunLoop::kForever);
    const int refreshes = panel->refreshes.load();
    // Five seconds would hold some 25 polls of 0.2 s, so an unchanged refresh count shows that
    // polling has really ended.
    clock->advance(5);
    EXPECT_EQ(panel->refreshes.load(), refreshes);
}

TEST_F(ThreadRunnerTest, ResultsWhoseBodiesEndedCanBeHandedOverBeforeThePoll) {
    std::vector<std::string> order;
    auto a = makeOp("a", &order);
    auto b = makeOp("b", &order);
    TYThreadArgument::newThreadForOp(TYOpCode::RemoteToLocal, a->target, nullptr, a->key);
    TYThreadArgument::newThreadForOp(TYOpCode::RemoteToLocal, b->target, nullptr, b->key);
    auto recA = recordFor("a");
    auto recB = recordFor("b");
    a->gate.open();
    waitFinished(recA);

    // The clock stands still up to here, so what is delivered now comes from this call and not
    // from a poll.
    TYThreadArgument::deliverFinished();
    EXPECT_EQ(order, std::vector<std::string>{"a"}) << "the ended body's result at once, the running one's not";
    EXPECT_EQ(recA->threadStatus(), TYThreadArgument::Free);
    EXPECT_EQ(recB->threadStatus(), TYThreadArgument::Running);

    // The poll goes on for the one still running and delivers it, and a
    // second time nothing.
    b->gate.open();
    waitFinished(recB);
    clock->advance(0.2);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    // The later poll passes over a's record, because the early hand-over had already set it to
    // Free.
    EXPECT_EQ(a->rep->completions().size(), 1u);
}

TEST_F(ThreadRunnerTest, DeliveredRecordsLetGoOfResultArgumentAndRow) {
    auto a = makeOp("a");
    auto arg = box("argument");
    platform::Weak<Object> weakArg = arg;
    auto result = box("listing");
    platform::Weak<Object> weakResult = result;
    // The body moves the object out, which leaves the local empty, so the test itself keeps no
    // strong reference to the result. The local is captured by reference and has to live until the
    // body has run.
    a->target->body = [&result](Ref<Object>* out) -> TYRetCode {
        *out = std::move(result);
        return TYRetCode::Done;
    };
    TYThreadArgument::newThreadForOp(TYOpCode::Copy, a->target, arg, a->key);
    auto rec = recordFor("a");
    // From here on weakArg tells whether anyone besides the test still holds the argument.
    arg.reset();
    a->gate.open();
    waitFinished(rec);
    {
        // The target noted the argument too. Clearing that copy, under the mutex that guards it,
        // leaves the record as the holder being tested.
        std::lock_guard lock(a->target->mutex_);
        a->target->seenArg.reset();
    }
    EXPECT_FALSE(weakArg.expired()) << "the argument is held until the completion";
    EXPECT_FALSE(weakResult.expired());
    clock->advance(0.1);
    ASSERT_EQ(a->rep->completions().size(), 1u);
    // The rep's completion list keeps the result alive, so weakResult can still be locked. That
    // the record let go of it is shown by returnObject() instead.
    EXPECT_EQ(a->rep->completions()[0].data, weakResult.lock());
    EXPECT_TRUE(weakArg.expired());
    EXPECT_EQ(rec->returnObject(), nullptr);
    EXPECT_EQ(rec->arg(), nullptr);
    EXPECT_EQ(rec->threadStatus(), TYThreadArgument::Free);
}

TEST_F(ThreadRunnerTest, TheWorkerKeepsTheTargetAliveWhileTheBodyRuns) {
    auto rep = make<RecordingRep>();
    panel->addRow("t", rep);
    // Declared before the target, so that it is destroyed after it; the target holds only its
    // address.
    Gate gate{"the test to let the body end"};
    auto target = make<GatedTarget>();
    target->gate = &gate;
    platform::Weak<GatedTarget> weak = target;
    TYThreadArgument::newThreadForOp(TYOpCode::Copy, target, nullptr, "t");
    auto rec = recordFor("t");
    // Dropping the test's reference before the body has begun would test the start, not the
    // running body.
    waitUntil([&] { return target->runs.load() == 1; }, "the body to start");
    target.reset();
    EXPECT_FALSE(weak.expired());
    gate.open();
    waitFinished(rec);
    // Checked before the clock moves: the worker must have dropped the target by the time the
    // record reads Finished, without waiting for delivery.
    EXPECT_TRUE(weak.expired()) << "the hold ends with the body";
    clock->advance(0.1);
    EXPECT_EQ(rep->completions().size(), 1u);
}

TEST_F(ThreadRunnerTest, WithThreadsOffTheCompletionHasRunBeforeTheStartReturns) {
    TYThreadArgument::usesThreads(false);
    auto rep = make<RecordingRep>();
    panel->addRow("sync", rep);
    auto target = make<GatedTarget>();
    target->code = TYRetCode::ErrorText;
    // A body that ends with ErrorText still passes its result on, here the text of the error.
    target->result = box("no route");
    TYThreadArgument::newThreadForOp(TYOpCode::Size, target, nullptr, "sync");

    const auto done = rep->completions();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].code, TYRetCode::ErrorText);
    EXPECT_EQ(unbox(done[0].data).asString(), "no route");
    EXPECT_EQ(target->bodyThread, std::this_thread::get_id());
    EXPECT_TRUE(allFree());
    // The completion was already delivered inside the start call, so there is nothing to poll for;
    // kForever means that no timer is pending.
    EXPECT_EQ(loop->nextDueTime(platform::RunLoop::kDefaultMode), platform::RunLoop::kForever)
        << "no poll is scheduled";
    EXPECT_EQ(panel->refreshes.load(), 0);
}

TEST_F(ThreadRunnerTest, ANullTargetStartsNothing) {
    std::vector<std::string> lines;
    auto previous = platform::setLogSink([&](const std::string& line) { lines.push_back(line); });
    const auto before = TYThreadArgument::objects().size();
    TYThreadArgument::newThreadForOp(TYOpCode::Copy, nullptr, nullptr, "x");
    // The sink writes into a local vector, so the previous one goes back before any ASSERT can
    // leave the test.
    platform::setLogSink(previous);

    EXPECT_EQ(TYThreadArgument::objects().size(), before);
    // Neither a new record nor a used one: the null target is turned away before the pool is
    // touched, and one log line is the only trace.
    EXPECT_TRUE(allFree());
    EXPECT_EQ(loop->nextDueTime(platform::RunLoop::kDefaultMode), platform::RunLoop::kForever);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("nil target to newObjectWithArg:"), std::string::npos);
}

TEST_F(ThreadRunnerTest, FailedBodiesAndPlainObjectsEndWithTwo) {
    TYThreadArgument::usesThreads(false);
    auto rep = make<RecordingRep>();
    panel->addRow("throws", rep);
    panel->addRow("plain", rep);
    auto throwing = make<GatedTarget>();
    // The result is set before the throw to show that a half-made result is dropped: the
    // completion carries Failed and null, and the exception's text goes to the log.
    throwing->body = [](Ref<Object>* out) -> TYRetCode {
        *out = box("partial");
        throw std::runtime_error("broken listing");
    };
    std::vector<std::string> lines;
    auto previous = platform::setLogSink([&](const std::string& line) { lines.push_back(line); });
    TYThreadArgument::newThreadForOp(TYOpCode::ListFolder, throwing, nullptr, "throws");
    platform::setLogSink(previous);
    // An object that is no thread target runs the default body.
    TYThreadArgument::newThreadForOp(TYOpCode::ListFolder, make<Object>(), nullptr, "plain");

    const auto done = rep->completions();
    // Both rows share one rep, so the completions stand in order of start: the throwing body
    // first, the plain object second.
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].code, TYRetCode::Failed);
    EXPECT_EQ(done[0].data, nullptr);
    EXPECT_EQ(done[1].code, TYRetCode::Failed);
    EXPECT_EQ(done[1].data, nullptr);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("broken listing"), std::string::npos);
}

TEST_F(ThreadRunnerTest, AStartFromAWorkerPollsOnTheMainThreadAndFindsItsRowThere) {
    auto a = makeOp("w");
    a->gate.open();
    std::thread starter([&] { TYThreadArgument::newThreadForOp(TYOpCode::ShellPump, a->target, nullptr, a->key); });
    // Once the starter has been joined the start has returned, so the record can be looked up
    // without a race.
    starter.join();
    auto rec = recordFor("w");
    ASSERT_NE(rec, nullptr);
    waitFinished(rec);
    clock->advance(0.0);   // runs the hand-over, which queues the poll
    EXPECT_TRUE(a->rep->completions().empty());
    // The hand-over itself delivers nothing. It queues a poll 0.1 s later, and that poll brings
    // the completion.
    clock->advance(0.1);
    ASSERT_EQ(a->rep->completions().size(), 1u);
    EXPECT_EQ(panel->offMainLookups.load(), 0) << "the panel is asked only on the main thread";
}

TEST_F(ThreadRunnerTest, AnEmptyKeyGetsTheRecordsOwnKeyAndNoRow) {
    TYThreadArgument::usesThreads(false);
    auto target = make<GatedTarget>();
    TYThreadArgument::newThreadForOp(TYOpCode::ShellWriter, target, nullptr, "");
    std::string key;
    {
        std::lock_guard lock(target->mutex_);
        key = target->seenKey;
    }
    // The key has the shape number, underscore, number: "7_1234" would be read as 7 and 1234. Both
    // must be positive, and a part that does not begin with a number makes stoi or stol throw,
    // which fails the test as well.
    const auto underscore = key.find('_');
    ASSERT_NE(underscore, std::string::npos) << key;
    EXPECT_GT(std::stoi(key.substr(0, underscore)), 0);
    EXPECT_GT(std::stol(key.substr(underscore + 1)), 0);
    EXPECT_TRUE(allFree());
}

TEST_F(ThreadRunnerTest, ARowRemovedAfterTheStartStillGetsItsCompletion) {
    auto a = makeOp("gone");
    TYThreadArgument::newThreadForOp(TYOpCode::Copy, a->target, nullptr, a->key);
    auto rec = recordFor("gone");
    // The completion has to go to the rep found at the start. Looking the key up again at delivery
    // would find no row.
    panel->removeProcessCell(panel->processCellWithKey("gone"));
    a->gate.open();
    waitFinished(rec);
    clock->advance(0.1);
    EXPECT_EQ(a->rep->completions().size(), 1u);
}

TEST_F(ThreadRunnerTest, ACompletionThatStartsTheNextPassGetsThatPassesCompletionLater) {
    auto prepare = makeOp("pass");
    prepare->gate.open();
    auto transfer = make<GatedTarget>();
    transfer->code = TYRetCode::Done;
    transfer->result = box("transferred");
    prepare->rep->onFinish = [&](const std::string& key, TYRetCode code) {
        // The second pass reports Done to the same rep, so without the count this callback would
        // start a third pass, and so on. The rep records a completion before it calls onFinish, so
        // the count is 1 during the first.
        if (code == TYRetCode::Done && prepare->rep->completions().size() == 1)
            TYThreadArgument::newThreadForOp(TYOpCode::RemoteToLocal, transfer, nullptr, key);
    };
    TYThreadArgument::newThreadForOp(TYOpCode::RemoteToLocalPrepare, prepare->target, nullptr, prepare->key);
    waitFinished(recordFor("pass"));
    clock->advance(0.1);
    ASSERT_EQ(prepare->rep->completions().size(), 1u);
    // The completion ran inside the poll, so the new pass already has its record when advance()
    // returns, but its result waits for another poll.
    auto second = recordFor("pass");
    ASSERT_NE(second, nullptr) << "the next pass runs under the same key";
    waitFinished(second);
    clock->advance(0.1);
    const auto done = prepare->rep->completions();
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(unbox(done[1].data).asString(), "transferred");
    EXPECT_EQ(transfer->seenOp, TYOpCode::RemoteToLocal);
}

TEST_F(ThreadRunnerTest, ACompletionThatFailsLeavesTheRecordFreeAndThePollGoing) {
    auto bad = makeOp("bad");
    auto good = makeOp("good");
    bad->rep->onFinish = [](const std::string&, TYRetCode) { throw std::runtime_error("model update failed"); };
    TYThreadArgument::newThreadForOp(TYOpCode::Copy, bad->target, nullptr, bad->key);
    TYThreadArgument::newThreadForOp(TYOpCode::Copy, good->target, nullptr, good->key);
    auto badRecord = recordFor("bad");
    bad->gate.open();
    waitFinished(badRecord);
    // The exception passes through the poll and the run loop up to whoever moved the clock. By
    // then the record must be free and the next poll arranged, or good's result would never
    // arrive.
    EXPECT_THROW(clock->advance(0.1), std::runtime_error);
    EXPECT_EQ(badRecord->threadStatus(), TYThreadArgument::Free);
    good->gate.open();
    waitFinished(recordFor("good"));
    clock->advance(0.2);
    EXPECT_EQ(good->rep->completions().size(), 1u);
}

}   // namespace
