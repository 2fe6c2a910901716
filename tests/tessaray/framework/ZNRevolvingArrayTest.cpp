#include "tessaray/framework/ZNRevolvingArray.h"

#include "DescriptorTestSupport.h"
#include "tessaray/framework/ZNFileHandle.h"
#include "platform/net/Socket.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace tessaray;

using platform::Object;
using platform::Ref;
using platform::Weak;

namespace {

// A pooled object whose state the test sets; it counts how many threads use
// it at once, and terminations that hit it while in use.
class FakeConnection : public Object, public TYRevolvingObjectProtocol {
public:
    explicit FakeConnection(int id) : id(id) {}

    const int id;
    std::atomic<bool> valid{true};
    std::atomic<bool> idle{false};
    std::atomic<int> terminations{0};
    std::atomic<int> users{0};
    std::atomic<int> terminatedWhileUsed{0};
    mutable std::atomic<int> minutesAsked{-1};

    int isValidObject() const override { return valid.load(); }
    void terminate() override {
        ++terminations;
        if (users.load() != 0) ++terminatedWhileUsed;
        valid = false;
    }
    int hasTimedOut(int minutes) const override {
        minutesAsked = minutes;
        return !valid.load() || idle.load();
    }
    std::string description() const override { return "conn " + std::to_string(id); }
    int objectStatus() const override { return status_.load(); }
    void objectStatus(int status) override { status_.store(status); }
    Ref<Object> delegate() const override {
        std::lock_guard lock(mutex_);
        return delegate_.lock();
    }
    void delegate(const Ref<Object>& user) override {
        std::lock_guard lock(mutex_);
        delegate_ = user;
    }
    Ref<ZNRevolvingArray> parentRevolvingObject() const override {
        std::lock_guard lock(mutex_);
        return parent_.lock();
    }
    void parentRevolvingObject(const Ref<ZNRevolvingArray>& pool) override {
        std::lock_guard lock(mutex_);
        parent_ = pool;
    }

private:
    std::atomic<int> status_{0};
    mutable std::mutex mutex_;
    Weak<Object> delegate_;
    Weak<ZNRevolvingArray> parent_;
};

using Connection = Ref<FakeConnection>;

// The pool's owner: makes FakeConnections (or what `make` answers) and
// accepts free ones unless `accept` says otherwise. Records what it was asked.
class FakeOwner : public Object, public TYRevolvingObjectOwnerProtocol {
public:
    std::function<ZNRevolvingArray::ObjectRef(std::string*)> make;
    std::function<int(const Connection&)> accept;

    ZNRevolvingArray::ObjectRef newRevolvingObjectFor(const Ref<ZNRevolvingArray>& pool, const Ref<Object>& owner,
                                                      std::string* userData) override {
        {
            std::lock_guard lock(mutex_);
            lastPool_ = pool;
            lastOwner_ = owner;
        }
        ++makeCalls;
        if (make) return make(userData);
        return platform::make<FakeConnection>(++made);
    }
    int acceptObject(const ZNRevolvingArray::ObjectRef& object) override {
        auto c = std::dynamic_pointer_cast<FakeConnection>(object);
        {
            std::lock_guard lock(mutex_);
            probed.push_back(c ? c->id : -1);
        }
        return accept ? accept(c) : 1;
    }
    int isValidObject(const ZNRevolvingArray::ObjectRef& object) override { return object->isValidObject(); }

    std::vector<int> probes() const {
        std::lock_guard lock(mutex_);
        return probed;
    }

    Ref<ZNRevolvingArray> lastPool() const {
        std::lock_guard lock(mutex_);
        return lastPool_.lock();
    }
    Ref<Object> lastOwner() const {
        std::lock_guard lock(mutex_);
        return lastOwner_.lock();
    }

    std::atomic<int> made{0};
    std::atomic<int> makeCalls{0};

private:
    mutable std::mutex mutex_;
    std::vector<int> probed;
    Weak<ZNRevolvingArray> lastPool_;
    Weak<Object> lastOwner_;
};

// Lets one thread stop at a point until the test opens the gate.
class Gate {
public:
    void arriveAndWait() {
        std::unique_lock lock(mutex_);
        arrived_ = true;
        cv_.notify_all();
        testsupport::waitOn(
            cv_, lock, [this] { return open_; }, "the test to open the gate");
    }
    void waitForArrival() {
        std::unique_lock lock(mutex_);
        testsupport::waitOn(
            cv_, lock, [this] { return arrived_; }, "a thread to arrive at the gate");
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool arrived_ = false;
    bool open_ = false;
};

class RevolvingArrayTest : public ::testing::Test {
protected:
    RevolvingArrayTest() {
        pool->delegate(owner);
        pool->maxObjects(3);
    }

    Connection take(std::string* error = nullptr) {
        return std::dynamic_pointer_cast<FakeConnection>(pool->nextObjectWithOwner(user, error));
    }
    void giveBack(const Connection& c) { pool->revolvingObjectReleased(c); }
    std::vector<int> pooledIds() const {
        std::vector<int> ids;
        for (auto& o : pool->objectArray()) ids.push_back(std::dynamic_pointer_cast<FakeConnection>(o)->id);
        return ids;
    }

    testsupport::VirtualMainLoop main;   // first: outlives the pool's timer
    Ref<FakeOwner> owner = platform::make<FakeOwner>();
    Ref<ZNRevolvingArray> pool = platform::make<ZNRevolvingArray>();
    Ref<Object> user = platform::make<Object>();
};

// A pool of real handles: each new one is a loopback connection whose far
// end is kept in `peers`.
class LoopbackPoolTest : public RevolvingArrayTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(listener.isValid());
        owner->make = [this](std::string*) -> ZNRevolvingArray::ObjectRef {
            using namespace platform::net;
            Socket s = Socket::stream(Family::IPv4);
            if (!s.connect(listener.localAddress()).ok()) return nullptr;
            Socket peer;
            if (!listener.accept(peer).ok()) return nullptr;
            peers.push_back(std::move(peer));
            int fd = s.release();
            return ZNFileHandle::newWithReadFD(fd, fd);
        };
    }

    platform::net::Socket listener =
        platform::net::Socket::listening(platform::net::Address::loopback(platform::net::Family::IPv4), 8);
    std::vector<platform::net::Socket> peers;
};

}   // namespace

// --- taking and giving back ----------------------------------------------------------

TEST_F(RevolvingArrayTest, MakesObjectsThroughTheDelegateUpToTheLimit) {
    testsupport::LogCapture log(3);
    auto a = take();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->objectStatus(), 1);
    EXPECT_EQ(a->parentRevolvingObject(), pool);
    EXPECT_EQ(owner->lastPool(), pool);
    EXPECT_EQ(owner->lastOwner(), user);
    EXPECT_TRUE(log.contains("ZNRevolvingArray:nextObjectWithOwner:userData: - Allocated Object conn 1"));

    auto b = take();
    auto c = take();
    ASSERT_TRUE(b && c);
    EXPECT_EQ(pooledIds(), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(take());   // full: the delegate is not asked
    EXPECT_EQ(owner->makeCalls.load(), 3);
    EXPECT_EQ(pool->objectCount(), 3);

    auto empty = platform::make<ZNRevolvingArray>();
    EXPECT_FALSE(empty->nextObjectWithOwner(user, nullptr));   // maxObjects 0 makes nothing
}

TEST_F(RevolvingArrayTest, TheLastGivenBackObjectGoesOutWithoutAProbeOthersAreProbed) {
    testsupport::LogCapture log(3);
    auto a = take(), b = take();
    a->delegate(user);
    giveBack(b);
    giveBack(a);
    EXPECT_EQ(a->objectStatus(), 0);
    EXPECT_FALSE(a->delegate());   // the pool forgets the user
    EXPECT_EQ(pool->lastUsedObject(), a);

    EXPECT_EQ(take(), a);
    EXPECT_TRUE(owner->probes().empty());
    EXPECT_FALSE(pool->lastUsedObject());

    EXPECT_EQ(take(), b);   // found by the scan, after the delegate's probe
    EXPECT_EQ(owner->probes(), (std::vector<int>{2}));
    EXPECT_TRUE(log.contains("Retaining Revolving Object conn 2"));
    EXPECT_EQ(owner->makeCalls.load(), 2);
}

TEST_F(RevolvingArrayTest, ARefusedFreeObjectIsDroppedAndTheScanStartsAgain) {
    auto a = take(), b = take(), c = take();
    giveBack(a);
    giveBack(b);
    giveBack(c);
    EXPECT_EQ(take(), c);   // the last one, unprobed

    owner->accept = [](const Connection& o) { return o->id == 1 ? 0 : 1; };
    EXPECT_EQ(take(), b);
    EXPECT_EQ(owner->probes(), (std::vector<int>{1, 2}));
    EXPECT_EQ(pooledIds(), (std::vector<int>{2, 3}));
    EXPECT_EQ(pool->objectCount(), 2);
    EXPECT_FALSE(a->parentRevolvingObject());
    EXPECT_EQ(a->terminations.load(), 0);   // dropped, not closed: it closes when its last reference goes
}

TEST_F(RevolvingArrayTest, AClosedObjectIsDroppedAtTheNextTakeEvenWhileLentOut) {
    auto a = take(), b = take();
    a->valid = false;   // still marked lent out
    auto c = take();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->id, 3);
    EXPECT_EQ(pooledIds(), (std::vector<int>{2, 3}));
    EXPECT_FALSE(a->parentRevolvingObject());

    // A last-used object that closed while free is not handed out either.
    giveBack(b);
    b->valid = false;
    auto d = take();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->id, 4);
    EXPECT_EQ(pooledIds(), (std::vector<int>{3, 4}));
}

TEST_F(RevolvingArrayTest, ADelegateThatMakesNothingLeavesTheCountAsItWas) {
    auto a = take();
    owner->make = [](std::string* error) -> ZNRevolvingArray::ObjectRef {
        if (error) *error += "Connection refused";
        return nullptr;
    };
    std::string error;
    EXPECT_FALSE(take(&error));
    EXPECT_EQ(error, "Connection refused");
    EXPECT_EQ(pool->objectCount(), 1);
    EXPECT_FALSE(take(nullptr));
    EXPECT_EQ(pool->objectCount(), 1);

    owner->make = [](std::string*) -> ZNRevolvingArray::ObjectRef { throw std::runtime_error("log-in failed"); };
    EXPECT_THROW(take(), std::runtime_error);
    EXPECT_EQ(pool->objectCount(), 1);
    owner->make = nullptr;
    EXPECT_TRUE(take());   // the lock was let go
}

TEST_F(RevolvingArrayTest, WithoutADelegateNothingIsMade) {
    testsupport::LogCapture log(3);
    auto lonely = platform::make<ZNRevolvingArray>();
    lonely->maxObjects(2);
    EXPECT_FALSE(lonely->nextObjectWithOwner(user, nullptr));
    EXPECT_TRUE(log.contains("Fatal: no delegate for RevolvingArray, cannot allocate new member"));
    EXPECT_EQ(lonely->objectCount(), 0);

    // The owner went away: its free objects are not accepted any more.
    auto a = take();
    giveBack(take());
    giveBack(a);
    take();   // the last given back
    owner.reset();
    pool->delegate(nullptr);
    EXPECT_FALSE(take());
    EXPECT_EQ(pool->objectCount(), 1);
}

TEST_F(RevolvingArrayTest, GivingBackToTheWrongPoolChangesNothing) {
    testsupport::LogCapture log(3);
    auto other = platform::make<ZNRevolvingArray>();
    auto a = take();
    a->delegate(user);
    other->revolvingObjectReleased(a);
    EXPECT_TRUE(log.contains("ERROR: trying to release object conn 1 to the wrong revolving array"));
    EXPECT_EQ(a->objectStatus(), 1);
    EXPECT_EQ(a->delegate(), user);
    EXPECT_EQ(a->parentRevolvingObject(), pool);
    EXPECT_FALSE(other->lastUsedObject());
    EXPECT_TRUE(other->objectArray().empty());
}

TEST_F(RevolvingArrayTest, AClosedObjectGivenBackLeavesThePool) {
    auto a = take(), b = take();
    giveBack(b);
    a->valid = false;
    giveBack(a);
    EXPECT_EQ(pooledIds(), (std::vector<int>{2}));
    EXPECT_EQ(pool->objectCount(), 1);
    EXPECT_FALSE(a->parentRevolvingObject());
    EXPECT_EQ(pool->lastUsedObject(), b);
}

// --- two takers at once ------------------------------------------------------------

// While one taker probes a free object or makes a new one, another gets
// nothing at once, even with free objects in the pool.
TEST_F(RevolvingArrayTest, ASecondTakerGetsNothingWhileTheFirstHoldsTheLock) {
    for (bool blockInMake : {false, true}) {
        SCOPED_TRACE(blockInMake ? "making" : "probing");
        auto fresh = platform::make<ZNRevolvingArray>();
        auto freshOwner = platform::make<FakeOwner>();
        fresh->delegate(freshOwner);
        fresh->maxObjects(4);
        std::vector<ZNRevolvingArray::ObjectRef> lent;
        for (int i = 0; i < 3; ++i) lent.push_back(fresh->nextObjectWithOwner(user, nullptr));
        if (!blockInMake) {
            for (int i = 2; i >= 0; --i) fresh->revolvingObjectReleased(lent[i]);
            EXPECT_EQ(fresh->nextObjectWithOwner(user, nullptr), lent[0]);   // the last used
        }

        Gate gate;
        if (blockInMake) {
            freshOwner->make = [&gate, made = &freshOwner->made](std::string*) -> ZNRevolvingArray::ObjectRef {
                gate.arriveAndWait();
                return platform::make<FakeConnection>(++*made);
            };
        } else {
            freshOwner->accept = [&gate](const Connection&) {
                gate.arriveAndWait();
                return 1;
            };
        }
        ZNRevolvingArray::ObjectRef got;
        std::thread taker([&] { got = fresh->nextObjectWithOwner(user, nullptr); });
        gate.waitForArrival();
        EXPECT_FALSE(fresh->nextObjectWithOwner(user, nullptr));
        gate.open();
        taker.join();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->objectStatus(), 1);
        freshOwner->make = nullptr;
        freshOwner->accept = nullptr;
    }
}

// Workers take, use and give back objects (some of which break) while the
// idle check and messages to every object run on this thread: an object is
// never lent to two users at once, nor closed by the idle check while lent.
TEST_F(RevolvingArrayTest, WorkersAndTheIdleCheckShareThePoolSafely) {
    // A connection that breaks may be dropped by another taker before it is
    // given back, which logs that it is not pooled; that is expected here.
    testsupport::LogCapture log(0);
    pool->maxObjects(3);
    pool->maxPersistentObjects(1);
    std::vector<Connection> everyObject;
    std::mutex everyMutex;
    owner->make = [&](std::string*) -> ZNRevolvingArray::ObjectRef {
        auto c = platform::make<FakeConnection>(++owner->made);
        std::lock_guard lock(everyMutex);
        everyObject.push_back(c);
        return c;
    };
    // A slow probe widens the windows in which the idle check and takers meet.
    owner->accept = [](const Connection&) {
        for (int i = 0; i < 20; ++i) std::this_thread::yield();
        return 1;
    };

    constexpr int kWorkers = 4, kRounds = 300;
    std::atomic<int> sharedUse{0}, finished{0}, taken{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int round = 0; round < kRounds; ++round) {
                Connection c;
                if (!testsupport::waitUntil([&] { return bool(c = take()); }, "a free connection")) break;
                ++taken;
                if (c->users.fetch_add(1) != 0) ++sharedUse;
                for (int i = 0; i < 5; ++i) std::this_thread::yield();   // in use
                if ((round + w) % 7 == 0) c->valid = false;              // the connection broke
                c->users.fetch_sub(1);
                giveBack(c);
            }
            ++finished;
        });
    }
    auto nothing = platform::Selector::function("nothing", [] {});
    testsupport::waitUntil(
        [&] {
            pool->_checkObjectTimeouts();
            pool->makeObjectsPerform(nothing);
            (void)pool->objectCount();
            return finished.load() == kWorkers;
        },
        "the workers to finish their rounds");
    for (auto& t : workers) t.join();

    EXPECT_EQ(taken.load(), kWorkers * kRounds);
    EXPECT_EQ(sharedUse.load(), 0);
    std::lock_guard lock(everyMutex);
    for (auto& c : everyObject) {
        EXPECT_EQ(c->terminatedWhileUsed.load(), 0) << c->id;
    }
    auto pooled = pool->objectArray();
    EXPECT_EQ(pool->objectCount(), int(pooled.size()));
    EXPECT_LE(pooled.size(), 3u);
    for (auto& o : pooled) {
        EXPECT_EQ(o->objectStatus(), 0);
    }
}

// --- the idle check -------------------------------------------------------------------

TEST_F(RevolvingArrayTest, TheIdleCheckKeepsTheFirstFreeObjectsAndClosesTheRest) {
    pool->maxObjects(4);
    pool->maxPersistentObjects(1);
    auto a = take(), b = take(), c = take(), d = take();
    giveBack(b);
    giveBack(c);
    giveBack(d);   // a stays lent out: never counted, never closed here

    pool->persistentObjectTimeout(5);
    main.clock->advance(299.0);
    EXPECT_EQ(pooledIds(), (std::vector<int>{1, 2, 3, 4}));
    main.clock->advance(1.0);
    EXPECT_EQ(pooledIds(), (std::vector<int>{1, 2}));
    EXPECT_EQ(b->terminations.load(), 0);
    EXPECT_EQ(c->terminations.load(), 1);
    EXPECT_EQ(d->terminations.load(), 1);
    EXPECT_EQ(a->terminations.load(), 0);
    EXPECT_FALSE(d->parentRevolvingObject());
    EXPECT_FALSE(pool->lastUsedObject());   // it was d
    EXPECT_EQ(pool->objectCount(), 2);
    EXPECT_EQ(b->minutesAsked.load(), 5);
    EXPECT_EQ(a->minutesAsked.load(), -1);
}

TEST_F(RevolvingArrayTest, TheIdleCheckClosesTimedOutObjectsAndStopsWithATimeOutOfZero) {
    pool->maxPersistentObjects(5);
    auto a = take(), b = take();
    giveBack(a);
    giveBack(b);
    pool->persistentObjectTimeout(5);
    auto timer = pool->objectTimer();
    ASSERT_TRUE(timer);
    EXPECT_DOUBLE_EQ(timer->interval(), 300.0);

    a->idle = true;
    main.clock->advance(300.0);
    EXPECT_EQ(pooledIds(), (std::vector<int>{2}));
    EXPECT_EQ(a->terminations.load(), 1);

    pool->persistentObjectTimeout(0);
    EXPECT_FALSE(pool->objectTimer());
    EXPECT_FALSE(timer->isValid());
    b->idle = true;
    main.clock->advance(900.0);
    EXPECT_EQ(pooledIds(), (std::vector<int>{2}));
}

// Real handles on loopback connections age on the run loop's clock.
TEST_F(LoopbackPoolTest, IdleHandlesAreClosedAfterTheTimeOut) {
    using namespace platform::net;
    pool->maxPersistentObjects(5);
    auto first = std::dynamic_pointer_cast<ZNFileHandle>(pool->nextObjectWithOwner(user, nullptr));
    auto second = std::dynamic_pointer_cast<ZNFileHandle>(pool->nextObjectWithOwner(user, nullptr));
    ASSERT_TRUE(first && second);
    first->releaseHandle();
    pool->persistentObjectTimeout(5);

    main.clock->advance(300.0);   // idle exactly 5 minutes: kept
    EXPECT_EQ(pool->objectArray().size(), 2u);
    main.clock->advance(300.0);
    EXPECT_EQ(pool->objectArray().size(), 1u);   // the free one went; the lent one stays
    EXPECT_EQ(first->isValidObject(), 0);
    EXPECT_NE(second->isValidObject(), 0);
    char c;
    EXPECT_TRUE(peers[0].receive(&c, 1).status == Status::Closed);
    pool->terminate();
}

// --- closing a site --------------------------------------------------------------------

// Closing sends every pooled handle shutdownConnection: a worker blocked in a
// read on its handle wakes, gives the closed handle back, and it leaves the pool.
TEST_F(LoopbackPoolTest, ClosingWakesAWorkerBlockedOnAPooledConnection) {
    testsupport::LogCapture log(0);
    using namespace platform::net;
    auto busy = std::dynamic_pointer_cast<ZNFileHandle>(pool->nextObjectWithOwner(user, nullptr));
    auto idle = std::dynamic_pointer_cast<ZNFileHandle>(pool->nextObjectWithOwner(user, nullptr));
    ASSERT_TRUE(busy && idle);
    idle->releaseHandle();
    busy->releaseHandle();   // the last given back: the worker gets it
    pool->persistentObjectTimeout(5);

    std::atomic<pid_t> tid{0};
    std::optional<platform::Data> got = platform::Data{1};
    ZNRevolvingArray::ObjectRef taken;
    std::thread worker([&] {
        auto handle = std::dynamic_pointer_cast<ZNFileHandle>(pool->nextObjectWithOwner(user, nullptr));
        taken = handle;
        tid = testsupport::currentThreadId();
        if (!handle) return;
        got = handle->readDataOfLength(10);
        handle->releaseHandle();
    });
    testsupport::waitUntilSleeping(testsupport::waitForThreadId(tid));

    pool->terminateWithMessage(
        platform::Selector::method<ZNFileHandle>("shutdownConnection", &ZNFileHandle::shutdownConnection));
    worker.join();
    EXPECT_EQ(taken, busy);
    EXPECT_FALSE(got.has_value());
    EXPECT_TRUE(log.contains("Could not read 10 bytes from socket"));
    EXPECT_FALSE(pool->objectTimer());
    EXPECT_EQ(busy->isValidObject(), 0);
    EXPECT_EQ(idle->isValidObject(), 0);
    // The worker's handle came back closed and left; the closed free one goes at the next take.
    EXPECT_EQ(pool->objectArray(), (std::vector<ZNRevolvingArray::ObjectRef>{idle}));
    auto next = pool->nextObjectWithOwner(user, nullptr);
    ASSERT_TRUE(next);
    EXPECT_EQ(pool->objectArray(), (std::vector<ZNRevolvingArray::ObjectRef>{next}));
    char c;
    EXPECT_TRUE(peers[0].receive(&c, 1).status == Status::Closed);
    EXPECT_TRUE(peers[1].receive(&c, 1).status == Status::Closed);
}

TEST_F(RevolvingArrayTest, MessagesReachEveryObjectFreeOrLent) {
    auto a = take(), b = take();
    giveBack(a);
    std::vector<int> seen;
    pool->makeObjectsPerform(platform::Selector("note",
                                                [&](Object* target, const Ref<Object>& arg) {
                                                    EXPECT_EQ(arg, user);
                                                    seen.push_back(dynamic_cast<FakeConnection*>(target)->id);
                                                }),
                             user);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));

    pool->persistentObjectTimeout(5);
    pool->terminate();
    EXPECT_EQ(a->terminations.load(), 1);
    EXPECT_EQ(b->terminations.load(), 1);
    EXPECT_FALSE(pool->objectTimer());
    EXPECT_EQ(pooledIds(), (std::vector<int>{1, 2}));   // they stay until the next take
    EXPECT_TRUE(take());
    EXPECT_EQ(pooledIds(), (std::vector<int>{3}));
}

// A refresh retires the site's connections: the free ones close at once and
// are never lent again; one a worker is using closes only when given back.
TEST_F(RevolvingArrayTest, RetiringClosesFreeObjectsNowAndLentOnesWhenGivenBack) {
    auto lent = take(), free = take();
    giveBack(free);
    ++lent->users;
    const auto terminate = platform::Selector(
        "terminate", [](Object* target, const Ref<Object>&) { dynamic_cast<FakeConnection*>(target)->terminate(); });
    pool->retireObjects(terminate);
    EXPECT_EQ(free->terminations.load(), 1);
    EXPECT_EQ(lent->terminations.load(), 0);
    EXPECT_NE(lent->isValidObject(), 0);

    // A taker gets neither the closed free one nor the lent one.
    auto fresh = take();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->id, 3);
    EXPECT_EQ(pooledIds(), (std::vector<int>{1, 3}));

    --lent->users;
    giveBack(lent);
    EXPECT_EQ(lent->terminations.load(), 1);
    EXPECT_EQ(lent->terminatedWhileUsed.load(), 0);
    EXPECT_EQ(pooledIds(), (std::vector<int>{3}));

    // A second retirement after it does not reach the one already gone.
    giveBack(fresh);
    pool->retireObjects(terminate);
    EXPECT_EQ(lent->terminations.load(), 1);
    EXPECT_EQ(fresh->terminations.load(), 1);
}

TEST_F(RevolvingArrayTest, APoolLetGoStopsItsTimerAndFreesItsObjects) {
    auto a = take();
    pool->persistentObjectTimeout(5);
    auto timer = pool->objectTimer();
    Weak<ZNRevolvingArray> weakPool = pool;
    Weak<FakeConnection> weakObject = a;
    a.reset();
    pool.reset();
    EXPECT_TRUE(weakPool.expired());
    EXPECT_TRUE(weakObject.expired());
    EXPECT_FALSE(timer->isValid());
    main.clock->advance(600.0);
}
