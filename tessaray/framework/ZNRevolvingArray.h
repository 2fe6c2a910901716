// A pool of reusable objects (a remote site's connections). Worker threads
// borrow an object for the length of an operation and give it back; the pool
// keeps at most maxObjects, makes new ones through its delegate when none is
// free, drops objects that have gone bad, and closes idle ones after a
// time-out or when more are idle than maxPersistentObjects allows.
//
// Locks: objectLock serialises takers, the making of new objects and the
// idle check's closing. A taker only tries it: a thread that finds it held
// (another is probing or logging in) gets nothing at once and tries again
// later. The idle check waits at most 2 s for it. A second, short lock
// guards the array, the count and the last given-back object, so giving a
// valid object back never waits for a taker. terminateWithMessage() and
// makeObjectsPerform() take neither for their calls: closing a site shuts
// its connections down while workers may be blocked in them, which wakes them.
#pragma once

#include "tessaray/framework/TYRevolvingObjectOwnerProtocol.h"
#include "tessaray/framework/TYRevolvingObjectProtocol.h"
#include "platform/core/Object.h"
#include "platform/core/Selector.h"
#include "platform/core/Timer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tessaray {

class ZNRevolvingArray : public platform::Object {
public:
    using ObjectRef = platform::Ref<TYRevolvingObjectProtocol>;

    // Empty, every limit 0 (so it makes nothing until the owner sets maxObjects).
    ZNRevolvingArray();
    // Stops the idle timer; the pooled objects go with the pool's references.
    ~ZNRevolvingArray() override;
    ZNRevolvingArray(const ZNRevolvingArray&) = delete;
    ZNRevolvingArray& operator=(const ZNRevolvingArray&) = delete;

    // Lends out a pooled object (status 1), or nothing: when another thread
    // holds the lock, when the pool is full, or when the delegate cannot make
    // one (its reason then in *userData, which is handed on unchanged).
    ObjectRef nextObjectWithOwner(const platform::Ref<platform::Object>& owner, std::string* userData);
    // A lent-out object comes back (pooled objects send it from releaseHandle).
    void revolvingObjectReleased(const ObjectRef& object);

    // Performs the selector on every pooled object, free or lent out.
    void makeObjectsPerform(const platform::Selector& selector);
    void makeObjectsPerform(const platform::Selector& selector, const platform::Ref<platform::Object>& argument);
    // Performs the selector on every free object at once, and on each lent-out
    // one when it is given back: what a worker is doing on its object is not
    // cut off. A free object is claimed first, so that no taker gets it.
    void retireObjects(const platform::Selector& selector);
    // makeObjectsPerform, then stops the idle check. The objects stay pooled;
    // closed ones are dropped by the next take.
    void terminateWithMessage(const platform::Selector& selector);
    // terminateWithMessage with each object's terminate().
    void terminate();

    // The owner that makes and judges objects (not retained).
    platform::Ref<TYRevolvingObjectOwnerProtocol> delegate() const;
    void delegate(const platform::Ref<TYRevolvingObjectOwnerProtocol>& owner);
    int maxObjects() const { return maxObjects_.load(); }
    void maxObjects(int count) { maxObjects_.store(count); }
    int maxPersistentObjects() const { return maxPersistentObjects_.load(); }
    void maxPersistentObjects(int count) { maxPersistentObjects_.store(count); }
    int persistentObjectTimeout() const { return persistentObjectTimeout_.load(); }
    // Stores the idle time-out in minutes and restarts the idle check: with
    // a value above 0 a repeating timer on the main run loop runs it every
    // 300 s (whatever the time-out); otherwise there is no idle check.
    void persistentObjectTimeout(int minutes);
    platform::Ref<platform::Timer> objectTimer() const;
    // Replaces the idle timer (the old one is not invalidated).
    void objectTimer(const platform::Ref<platform::Timer>& timer);

    // The idle check (main thread only, from its run-loop timer): closes free
    // objects that have timed out, and those beyond the first
    // maxPersistentObjects free ones in creation order.
    void _checkObjectTimeouts();

    // For inspection: the pooled objects in order of creation, their count
    // (one more while a new object is being made) and the last given-back one.
    std::vector<ObjectRef> objectArray() const;
    int objectCount() const;
    ObjectRef lastUsedObject() const;

    static constexpr double kCheckInterval = 300.0;
    static constexpr double kCheckLockWait = 2.0;

private:
    // Under stateLock_: removes the object, resets the count, forgets it as last used.
    void removeLocked(const ObjectRef& object);
    // Without any lock: parent cleared, then removed.
    void drop(const ObjectRef& object);
    // The first free object that is due for closing, or nothing.
    ObjectRef findDueObject() const;
    bool holds(const ObjectRef& object) const;

    // The pool's lock: taken at once or not at all by takers, waited for
    // with a deadline by the idle check. (A mutex and a condition variable
    // rather than std::timed_mutex, whose timed wait thread checkers cannot see.)
    class PoolLock {
    public:
        void lock();
        bool try_lock();
        template <class Rep, class Period> bool try_lock_for(const std::chrono::duration<Rep, Period>& wait) {
            std::unique_lock guard(mutex_);
            if (!released_.wait_for(guard, wait, [this] { return !held_; })) return false;
            held_ = true;
            return true;
        }
        void unlock();

    private:
        std::mutex mutex_;
        std::condition_variable released_;
        bool held_ = false;
    };

    PoolLock objectLock;
    mutable std::mutex stateLock_;
    // Guarded by stateLock_.
    std::vector<ObjectRef> _objectArray;
    int _objectCount = 0;
    platform::Weak<TYRevolvingObjectProtocol> lastUsedObject_;
    platform::Weak<TYRevolvingObjectOwnerProtocol> delegate_;
    platform::Ref<platform::Timer> objectTimer_;
    // Lent-out objects to be given a message when they come back.
    std::vector<std::pair<platform::Weak<TYRevolvingObjectProtocol>, platform::Selector>> retiring_;

    std::atomic<int> maxPersistentObjects_{0};
    std::atomic<int> maxObjects_{0};
    std::atomic<int> persistentObjectTimeout_{0};
};

}   // namespace tessaray
