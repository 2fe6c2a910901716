/*
 * Runs operations on detached threads, or inline, and brings their results back through a pool of
 * records. newThreadForOp() claims and fills a record, fakeThreadSelector() runs the body and
 * stores its result, and loopCheck() finds finished records, which deliver() frees before it calls
 * the row's target. The pool lock covers claiming and freeing, each record's mutex_ covers its key
 * and references, and the atomic status passes the record from the worker to the main thread.
 */
#include "tessaray/operations/TYThreadArgument.h"

#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/foundation/TYThreadChecks.h"
#include "tessaray/model/TYGenericRep.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "tessaray/operations/TYCompletionTarget.h"
#include "tessaray/operations/TYProgressPanel.h"
#include "tessaray/operations/TYThreadTarget.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"

#include <ctime>
#include <exception>
#include <system_error>
#include <thread>

namespace tessaray {

namespace {

constexpr double kPollInterval = 0.2;

// The pool and its guard. Both live for the whole run and are never
// destroyed, so no record is freed at exit either.
std::mutex& poolLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
// Hold poolLock() while using the vector: a push_back beyond the reserved 20 moves its elements.
std::vector<platform::Ref<TYThreadArgument>>& pool() {
    static auto* objects = [] {
        auto* v = new std::vector<platform::Ref<TYThreadArgument>>;
        v->reserve(20);
        return v;
    }();
    return *objects;
}

std::atomic<int> nextRecordNumber{1};
// -1 not read yet, else 0 / 1.
std::atomic<int> gUsesThreads{-1};

// Hands a completion to the target of a row: a rep, or a site.
void deliverCompletion(const platform::Ref<platform::Object>& target, const std::string& key,
                       const platform::Ref<platform::Object>& data, TYRetCode code) {
    // A rep is tried first, so an object that is both kinds is called once; for one that is
    // neither, the result is dropped.
    if (auto* rep = dynamic_cast<TYGenericRep*>(target.get()))
        rep->operationFinished(key, data, code);
    else if (auto* other = dynamic_cast<TYCompletionTarget*>(target.get()))
        other->operationFinished(key, data, code);
}

}   // namespace

TYThreadArgument::TYThreadArgument() : number_(nextRecordNumber.fetch_add(1)) {}

// --- accessors -------------------------------------------------------------------

TYOpCode TYThreadArgument::op() const { return op_.load(); }
void TYThreadArgument::op(TYOpCode op) { op_.store(op); }
int TYThreadArgument::threadStatus() const { return threadStatus_.load(std::memory_order_acquire); }
// The release store pairs with the acquire load above: a thread that reads Finished also sees the
// result stored before it.
void TYThreadArgument::threadStatus(int status) { threadStatus_.store(status, std::memory_order_release); }
TYRetCode TYThreadArgument::retCode() const { return retCode_.load(); }
void TYThreadArgument::retCode(TYRetCode code) { retCode_.store(code); }

platform::Ref<platform::Object> TYThreadArgument::target() const {
    std::lock_guard guard(mutex_);
    return target_.lock();
}
void TYThreadArgument::target(const platform::Ref<platform::Object>& target) {
    std::lock_guard guard(mutex_);
    target_ = target;
}
platform::Ref<platform::Object> TYThreadArgument::arg() const {
    std::lock_guard guard(mutex_);
    return arg_;
}
void TYThreadArgument::arg(const platform::Ref<platform::Object>& arg) {
    std::lock_guard guard(mutex_);
    arg_ = arg;
}
platform::Ref<platform::Object> TYThreadArgument::returnObject() const {
    std::lock_guard guard(mutex_);
    return returnObject_;
}
void TYThreadArgument::returnObject(const platform::Ref<platform::Object>& object) {
    std::lock_guard guard(mutex_);
    returnObject_ = object;
}

// The panel is asked without mutex_ held, so panel code that reads this record cannot deadlock.
// That is why processCell_ is checked again afterwards: a row stored meanwhile wins. A miss stores
// nothing, so a later call looks again.
platform::Ref<TYProcessCellBase> TYThreadArgument::processCell() {
    std::string key;
    {
        std::lock_guard guard(mutex_);
        if (processCell_) return processCell_;
        key = connKey_;
    }
    if (key.empty() || !tyGlobals().processPanelManager) return nullptr;
    auto cell = tyGlobals().processPanelManager->processCellWithKey(key);
    std::lock_guard guard(mutex_);
    if (!processCell_) processCell_ = cell;
    return processCell_;
}
void TYThreadArgument::processCell(const platform::Ref<TYProcessCellBase>& cell) {
    std::lock_guard guard(mutex_);
    processCell_ = cell;
}

std::string TYThreadArgument::connKey() const {
    std::lock_guard guard(mutex_);
    return connKey_;
}
void TYThreadArgument::connKey(const std::string& key) {
    std::string value = key;
    // Record 7 at second 5000 gets "7_5000".
    if (value.empty()) value = platform::format("%d_%d", number_, static_cast<long>(std::time(nullptr)));
    std::lock_guard guard(mutex_);
    connKey_ = std::move(value);
}

// --- process-wide state ------------------------------------------------------------

bool TYThreadArgument::usesThreads() {
    int value = gUsesThreads.load();
    if (value < 0) {
        const int read = platform::UserDefaults::standard().boolean("TYUsesThreads") ? 1 : 0;
        int expected = -1;
        // Stores the default only while the value is still -1, so a usesThreads(flag) call made
        // during the read is not overwritten; the second load returns whichever value won.
        gUsesThreads.compare_exchange_strong(expected, read);
        value = gUsesThreads.load();
    }
    return value == 1;
}

void TYThreadArgument::usesThreads(bool flag) { gUsesThreads.store(flag ? 1 : 0); }

// Copies the references, not the records: their status can change while the caller looks at them.
std::vector<platform::Ref<TYThreadArgument>> TYThreadArgument::objects() {
    std::lock_guard guard(poolLock());
    return pool();
}

platform::Ref<TYThreadArgument> TYThreadArgument::sharedInstance() {
    // Never destroyed (see the destructor).
    static auto* instance = new platform::Ref<TYThreadArgument>(platform::make<TYThreadArgument>());
    return *instance;
}

const platform::Selector& TYThreadArgument::loopCheckSelector() {
    static const auto* selector =
        new platform::Selector(platform::Selector::method<TYThreadArgument>("loopCheck", &TYThreadArgument::loopCheck));
    return *selector;
}

// --- starting ---------------------------------------------------------------------------

void TYThreadArgument::newThreadForOp(TYOpCode op, const platform::Ref<platform::Object>& target,
                                      const platform::Ref<platform::Object>& arg, const std::string& key) {
    if (!target) {
        if (platform::logEnabled(0)) platform::logLine(0, "nil target to newObjectWithArg:");
        return;
    }
    resetStaticDates();

    platform::Ref<TYThreadArgument> record;
    {
        std::lock_guard guard(poolLock());
        for (const auto& candidate : pool()) {
            if (candidate->threadStatus() == Free) {
                record = candidate;
                break;
            }
        }
        if (!record) {
            record = platform::make<TYThreadArgument>();
            pool().push_back(record);
        }
        // Set under the same lock as the search, so two starters cannot claim one record. The
        // fields are still being filled after this, which is harmless to the poll because it
        // delivers only Finished records.
        record->threadStatus(Running);
    }

    // Read once, so that runsInline_ and the branch below agree even if the setting changes in
    // between.
    const bool threaded = usesThreads();
    record->returnObject(nullptr);
    record->retCode(TYRetCode::NoResult);
    record->op(op);
    record->target(target);
    record->arg(arg);
    record->connKey(key);
    // processCell() returns a stored row without comparing keys, so a row from an earlier
    // operation must not remain.
    record->processCell(nullptr);
    record->runsInline_.store(!threaded);
    {
        std::lock_guard guard(record->mutex_);
        // The caller may let go of the target before the thread gets to run; with target_ alone,
        // which is weak, the body would then find nothing to run.
        record->strongTarget_ = target;
    }
    // The panel belongs to the main thread; a start from a worker leaves the
    // look-up to the delivery.
    if (platform::RunLoop::isMainThread()) record->processCell();

    if (threaded) {
        try {
            std::thread([record] { record->fakeThreadSelector(); }).detach();
        } catch (const std::system_error& e) {
            // No thread to be had: the operation fails, and the poll delivers that.
            platform::log(0, record->className(), "newThreadForOp:target:arg:connKey:",
                          platform::format("cannot start a thread: %s", e.what()));
            {
                std::lock_guard guard(record->mutex_);
                // No body will run to take this reference over, and the target would otherwise be
                // held on to by the record.
                record->strongTarget_.reset();
            }
            record->retCode(TYRetCode::Failed);
            record->threadStatus(Finished);
        }
        // The order against the worker does not matter: a poll that finds the record still Running
        // asks for the next one.
        requestPoll();
    } else {
        // Body and completion have both run when this returns; deliver() asserts the main thread.
        record->fakeThreadSelector();
    }
}

void TYThreadArgument::requestPoll() {
    auto queue = [] {
        auto shared = sharedInstance();
        queueSelector(*shared, loopCheckSelector());
    };
    // The poll is queued on the main thread in either case; a worker passes the queueing over
    // instead of doing it itself.
    if (platform::RunLoop::isMainThread())
        queue();
    else
        platform::performOnMainThread(queue);
}

// --- the body ---------------------------------------------------------------------------

void TYThreadArgument::fakeThreadSelector() {
    platform::Ref<platform::Object> target;
    platform::Ref<platform::Object> arg;
    std::string key;
    {
        // Takes what the body needs in one locked step and runs it unlocked, so the accessors do
        // not block for as long as the operation lasts.
        std::lock_guard guard(mutex_);
        target = std::move(strongTarget_);
        strongTarget_.reset();
        if (!target) target = target_.lock();
        arg = arg_;
        key = connKey_;
    }

    platform::Ref<platform::Object> result;
    // Stays Failed when the target is gone or is no TYThreadTarget.
    TYRetCode code = TYRetCode::Failed;
    // An exception that left a detached thread would end the whole program.
    try {
        if (auto* threadTarget = dynamic_cast<TYThreadTarget*>(target.get()))
            code = threadTarget->executeThreadCommand(key, op(), arg, &result);
    } catch (const std::exception& e) {
        platform::log(0, className(), "fakeThreadSelector",
                      platform::format("operation %d ended by an exception: %s", op(), e.what()));
        // The body may have set an object before it threw; a failed operation hands none back.
        result.reset();
        code = TYRetCode::Failed;
    } catch (...) {
        platform::log(0, className(), "fakeThreadSelector",
                      platform::format("operation %d ended by an exception", op()));
        result.reset();
        code = TYRetCode::Failed;
    }
    // The worker's hold on the target ends with the body.
    target.reset();
    arg.reset();

    returnObject(result);
    retCode(code);
    if (runsInline_.load()) {
        // An inline record goes from Running straight to Free and never shows Finished, so a poll
        // cannot deliver it a second time.
        deliver();
    } else {
        // Published last: from here on the main thread owns the record.
        threadStatus(Finished);
    }
}

void TYThreadArgument::deliver() {
    assertMainThread("TYThreadArgument::deliver");
    // Everything the completion needs is copied out first, because the fields are cleared below
    // and another start may then reuse the record. processCell() also makes the look-up that a
    // start from a worker left open.
    const std::string key = connKey();
    const auto data = returnObject();
    const TYRetCode code = retCode();
    const auto cell = processCell();
    // The record is free before the completion runs, so that a completion
    // that fails cannot leave it taken (the values above go on).
    {
        std::lock_guard guard(mutex_);
        returnObject_.reset();
        processCell_.reset();
        arg_.reset();
        target_.reset();
    }
    {
        std::lock_guard guard(poolLock());
        // From here on a starter on another thread may claim the record, so only the local copies
        // are used.
        threadStatus(Free);
    }
    // The completion goes to the target of the row, not to the object that ran the body; without a
    // row, or a target on it, the result is dropped.
    if (cell) {
        if (auto rowTarget = cell->targetRep()) deliverCompletion(rowTarget, key, data, code);
    }
}

// --- the poll ----------------------------------------------------------------------------

void TYThreadArgument::loopCheck() {
    assertMainThread("TYThreadArgument::loopCheck");
    if (platform::logEnabled(4)) platform::log(4, className(), "loopCheck", "");
    // The next poll is asked for first, so that a completion that fails
    // does not stop the polling.
    bool needed = false;
    {
        std::lock_guard guard(poolLock());
        for (const auto& record : pool()) {
            const int status = record->threadStatus();
            if (status == Running || status == Finished) needed = true;
        }
    }
    // Finished records count too, although they are delivered just below. With one finished record
    // and nothing running, one more poll follows, finds every record free and ends the chain.
    if (needed) {
        // One chain of polls: a request queued meanwhile gives way to this one,
        // and a completion that starts new work replaces it by its own.
        auto shared = sharedInstance();
        perform(*shared, loopCheckSelector(), nullptr, kPollInterval, true);
    }
    deliverFinished();

    if (auto* panel = TYProgressPanel::shared()) panel->updateProgress();
}

void TYThreadArgument::deliverFinished() {
    assertMainThread("TYThreadArgument::deliverFinished");
    // Collected under the lock but delivered after it is released: deliver() takes the same
    // non-recursive lock, and a completion may start an operation that adds to the pool during the
    // loop.
    std::vector<platform::Ref<TYThreadArgument>> finished;
    {
        std::lock_guard guard(poolLock());
        for (const auto& record : pool()) {
            if (record->threadStatus() == Finished) finished.push_back(record);
        }
    }
    for (const auto& record : finished) record->deliver();
}

}   // namespace tessaray
