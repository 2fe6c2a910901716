// Test doubles for the operations subsystem: the operations panel and its
// rows, a rep that records its completions, a thread target whose body the
// test controls, and a fixture that puts a virtual clock under the main run
// loop.
#pragma once

#include "tessaray/model/TYGenericRep.h"
#include "tessaray/model/TYProcessCellBase.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "tessaray/operations/TYProgressPanel.h"
#include "tessaray/operations/TYThreadArgument.h"
#include "tessaray/operations/TYThreadTarget.h"
#include "platform/core/Object.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ValueObject.h"
#include "platform/core/VirtualClock.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace opstest {

using namespace tessaray;

using platform::Object;
using platform::Ref;

// A latch the test opens once; a wait ends when it opens, or fails the test
// at the wait limit.
using testsupport::Gate;

// Polls (yielding) until the condition holds: for states another thread
// reaches as soon as it gets to run. Fails the test, naming what it waited
// for, when that never happens.
using testsupport::waitUntil;

// One operations-panel row.
class FakeCell : public Object, public TYProcessCellBase {
public:
    FakeCell(TYOpCode op, std::string key, Ref<Object> target)
        : op_(op), key_(std::move(key)), target_(std::move(target)) {}

    TYOpCode op() const override { return op_; }
    std::string key() const override { return key_; }
    Ref<TYGenericRep> srcRep() const override { return nullptr; }
    Ref<Object> targetRep() const override { return target_; }
    Ref<TYInfoDictionary> infoDict() const override { return nullptr; }
    std::string sourceViewerID() const override { return ""; }
    Ref<OpObjectProtocol> opObject() const override {
        std::lock_guard lock(mutex_);
        return opObject_;
    }
    void opObject(const Ref<OpObjectProtocol>& object) override {
        std::lock_guard lock(mutex_);
        opObject_ = object;
    }

private:
    TYOpCode op_;
    std::string key_;
    Ref<Object> target_;
    mutable std::mutex mutex_;
    Ref<OpObjectProtocol> opObject_;
};

// The operations panel: rows by key, and a count of refreshes. Rows are
// added by the test (addOp answers keys "k1", "k2", ...).
class FakePanel : public Object, public TYProcessPanelManagerBase, public TYProgressPanel {
public:
    Ref<FakeCell> addRow(const std::string& key, const Ref<Object>& target, TYOpCode op = TYOpCode::Copy) {
        auto cell = platform::make<FakeCell>(op, key, target);
        std::lock_guard lock(mutex_);
        rows_[key] = cell;
        return cell;
    }

    std::string addOp(TYOpCode op, const Ref<TYGenericRep>&, const Ref<Object>& target, const Ref<TYInfoDictionary>&,
                      int, int) override {
        std::string key;
        {
            std::lock_guard lock(mutex_);
            key = "k" + std::to_string(++added_);
        }
        addRow(key, target, op);
        return key;
    }
    Ref<TYProcessCellBase> processCellWithKey(const std::string& key) override {
        if (!platform::RunLoop::isMainThread()) ++offMainLookups;
        std::lock_guard lock(mutex_);
        auto it = rows_.find(key);
        return it == rows_.end() ? nullptr : it->second;
    }
    void removeProcessCell(const Ref<TYProcessCellBase>& cell) override {
        std::lock_guard lock(mutex_);
        for (auto it = rows_.begin(); it != rows_.end(); ++it)
            if (it->second == cell) {
                rows_.erase(it);
                return;
            }
    }
    int numberOfProcessCellsForFsRep(const Ref<TYFileSystemRep>&) override { return 0; }
    void fsRepWillClose(const Ref<TYFileSystemRep>&) override {}
    void updateProgress() override {
        EXPECT_TRUE(platform::RunLoop::isMainThread());
        ++refreshes;
    }

    std::atomic<int> refreshes{0};
    std::atomic<int> offMainLookups{0};

private:
    std::mutex mutex_;
    std::map<std::string, Ref<FakeCell>> rows_;
    int added_ = 0;
};

// A completion as a rep received it.
struct Completion {
    std::string key;
    Ref<Object> data;
    TYRetCode code;
    std::thread::id thread;
};

// A rep that records its completions (and does nothing else with them).
class RecordingRep : public TYGenericRep {
public:
    void operationFinished(const std::string& key, const Ref<Object>& data, TYRetCode code) override {
        {
            std::lock_guard lock(mutex_);
            completions_.push_back({key, data, code, std::this_thread::get_id()});
            if (log) log->push_back(key);
        }
        if (onFinish) onFinish(key, code);
    }
    std::function<void(const std::string&, TYRetCode)> onFinish;   // runs after recording
    std::vector<Completion> completions() const {
        std::lock_guard lock(mutex_);
        return completions_;
    }
    std::vector<std::string>* log = nullptr;   // shared order of completions across reps

private:
    mutable std::mutex mutex_;
    std::vector<Completion> completions_;
};

// A thread target whose body waits for its gate (when one is set) and then
// answers `code` and hands back `result`.
class GatedTarget : public Object, public TYThreadTarget {
public:
    TYRetCode executeThreadCommand(const std::string& key, TYOpCode op, const Ref<Object>& arg,
                                   Ref<Object>* returnObject) override {
        {
            std::lock_guard lock(mutex_);
            seenKey = key;
            seenOp = op;
            seenArg = arg;
            bodyThread = std::this_thread::get_id();
        }
        ++runs;
        if (gate) gate->wait();
        if (body) return body(returnObject);
        *returnObject = result;
        return code;
    }

    Gate* gate = nullptr;
    TYRetCode code = TYRetCode::Done;
    Ref<Object> result;
    std::function<TYRetCode(Ref<Object>*)> body;

    std::atomic<int> runs{0};
    mutable std::mutex mutex_;
    std::string seenKey;
    TYOpCode seenOp = TYOpCode::None;
    Ref<Object> seenArg;
    std::thread::id bodyThread;
};

// The main run loop on a virtual clock, a fresh operations panel, worker
// threads on. Every test must leave no operation running.
class RunLoopFixture : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<platform::VirtualClock>();
        loop = std::make_shared<platform::RunLoop>(clock, clock);
        previousLoop = platform::RunLoop::setMain(loop);
        panel = platform::make<FakePanel>();
        tyGlobals().processPanelManager = panel;
        TYThreadArgument::usesThreads(true);
    }
    void TearDown() override {
        // Deliver whatever is still pending so that the next test starts
        // with every record free.
        for (int i = 0; i < 50 && !allFree(); ++i) clock->advance(0.2);
        EXPECT_TRUE(allFree());
        tyGlobals().reset();
        platform::RunLoop::setMain(previousLoop);
    }

    static bool allFree() {
        for (const auto& r : TYThreadArgument::objects())
            if (r->threadStatus() != TYThreadArgument::Free) return false;
        return true;
    }
    // The record currently carrying the key; null when none does.
    static Ref<TYThreadArgument> recordFor(const std::string& key) {
        for (const auto& r : TYThreadArgument::objects())
            if (r->threadStatus() != TYThreadArgument::Free && r->connKey() == key) return r;
        return nullptr;
    }
    static int poolIndex(const Ref<TYThreadArgument>& record) {
        const auto all = TYThreadArgument::objects();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == record) return static_cast<int>(i);
        return -1;
    }
    // Waits until the record's body has returned and its result is published.
    static void waitFinished(const Ref<TYThreadArgument>& record) {
        waitUntil([&] { return record->threadStatus() == TYThreadArgument::Finished; },
                  "record " + std::to_string(record->recordNumber()) + " to finish");
    }

    std::shared_ptr<platform::VirtualClock> clock;
    std::shared_ptr<platform::RunLoop> loop;
    std::shared_ptr<platform::RunLoop> previousLoop;
    Ref<FakePanel> panel;
};

}   // namespace opstest
