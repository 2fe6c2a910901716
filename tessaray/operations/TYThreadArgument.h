// The worker-thread runner. A starter on any thread hands it an operation
// code, a thread target, an argument and the process key of the operation's
// operations-panel row; the runner runs the target's executeThreadCommand on
// a detached worker thread and later, on the main thread, delivers the
// result to the row's target through operationFinished(key, data, retCode).
//
// The main thread learns of finished work by polling the records: a start
// asks for a poll 0.1 s later (coalesced, so starts close together share
// one); while anything runs or waits for delivery the poll repeats every
// 0.2 s, delivering finished records in pool order and refreshing the
// operations panel, and it stops by itself when nothing is left.
//
// With the user default "TYUsesThreads" off, the body runs at once on the
// calling thread and its completion is delivered before the start returns.
//
// One record per started operation, taken from a pool that only grows; a
// record is free (0), running (1) or finished and not yet delivered (2), and
// is reused only once free. The worker stores the result before it
// publishes status 2; the main thread reads status 2 before the result.
#pragma once

#include "tessaray/model/TYModelTypes.h"
#include "tessaray/model/TYProcessCellBase.h"
#include "platform/core/Object.h"
#include "platform/core/Selector.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tessaray {

class TYThreadArgument : public platform::Object {
public:
    // Thread status of a record.
    enum : int { Free = 0, Running = 1, Finished = 2 };

    TYThreadArgument();
    // Records are never destroyed while the program runs.
    ~TYThreadArgument() override = default;
    TYThreadArgument(const TYThreadArgument&) = delete;
    TYThreadArgument& operator=(const TYThreadArgument&) = delete;

    // Starts the operation (any thread). A null target is refused with the
    // diagnostic "nil target to newObjectWithArg:" and starts nothing. The
    // target is kept alive by the worker while the body runs; the argument
    // is held until the completion has been delivered. The row of the key
    // is looked up at once on the main thread, at delivery otherwise.
    static void newThreadForOp(TYOpCode op, const platform::Ref<platform::Object>& target,
                               const platform::Ref<platform::Object>& arg, const std::string& key);

    // The body of this record: runs the target's executeThreadCommand and
    // stores the result; then publishes status 2 (worker) or delivers the
    // completion and frees the record (inline). A body that ends by an
    // exception counts as failed (2, nothing handed back).
    void fakeThreadSelector();
    // The main-thread poll (see above).
    void loopCheck();
    // Main thread: hands over at once every result whose body has ended,
    // without waiting for the poll (the quit question names only what still
    // runs).
    static void deliverFinished();

    // --- accessors ----------------------------------------------------------
    TYOpCode op() const;
    void op(TYOpCode op);
    int threadStatus() const;
    void threadStatus(int status);
    TYRetCode retCode() const;
    void retCode(TYRetCode code);
    // The thread target (not kept alive by the record).
    platform::Ref<platform::Object> target() const;
    void target(const platform::Ref<platform::Object>& target);
    platform::Ref<platform::Object> arg() const;
    void arg(const platform::Ref<platform::Object>& arg);
    platform::Ref<platform::Object> returnObject() const;
    void returnObject(const platform::Ref<platform::Object>& object);
    // The operations-panel row of connKey; looked up (main thread) and kept
    // when none is stored yet.
    platform::Ref<TYProcessCellBase> processCell();
    void processCell(const platform::Ref<TYProcessCellBase>& cell);
    std::string connKey() const;
    // An empty key stores a key of this record's own ("%d_%d": the record's
    // number and the time in seconds), which no row carries.
    void connKey(const std::string& key);
    // The number that identifies this record in a key of its own.
    int recordNumber() const { return number_; }

    // --- process-wide state -------------------------------------------------------
    // The user default "TYUsesThreads", read once on first use.
    static bool usesThreads();
    // Replaces the value read from the defaults (tests, and the shell at start-up).
    static void usesThreads(bool flag);
    // The records in pool order (a snapshot).
    static std::vector<platform::Ref<TYThreadArgument>> objects();
    // The record that receives the main-thread poll; never in the pool.
    static platform::Ref<TYThreadArgument> sharedInstance();
    // The poll's selector ("loopCheck").
    static const platform::Selector& loopCheckSelector();

private:
    // Main thread: hands the result to the row's target, then frees the record.
    void deliver();
    // Asks for a poll on the main thread, 0.1 s from now (coalesced).
    static void requestPoll();

    const int number_;
    mutable std::mutex mutex_;   // guards the fields below that are not atomic
    std::string connKey_;
    platform::Weak<platform::Object> target_;
    platform::Ref<platform::Object> strongTarget_;   // held only while a started body has not run yet
    platform::Ref<platform::Object> arg_;
    platform::Ref<platform::Object> returnObject_;
    platform::Ref<TYProcessCellBase> processCell_;
    std::atomic<TYOpCode> op_{TYOpCode::None};
    std::atomic<int> threadStatus_{Free};
    std::atomic<TYRetCode> retCode_{TYRetCode::NoResult};
    std::atomic<bool> runsInline_{false};
};

}   // namespace tessaray
