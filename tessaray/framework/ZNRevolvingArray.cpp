/*
 * Lends pooled objects out and takes them back, with status 0 for a free object and 1 for one lent
 * out or claimed. A take tries the object given back last, then scans the array in creation order,
 * then has the delegate make a new one. Objects are removed by a take, by the return of a closed
 * object and by the idle check, and all three hold objectLock. Where both locks are needed,
 * objectLock comes before stateLock_. Calls to the delegate and selectors sent to objects run
 * without stateLock_, which is not recursive.
 */
#include "tessaray/framework/ZNRevolvingArray.h"

#include "tessaray/foundation/TYThreadChecks.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace tessaray {

using platform::Object;
using platform::Ref;

namespace {

void trace(int minimumLevel, const char* method, const std::string& message) {
    platform::log(minimumLevel, "ZNRevolvingArray", method, message);
}

}   // namespace

ZNRevolvingArray::ZNRevolvingArray() = default;

ZNRevolvingArray::~ZNRevolvingArray() {
    if (objectTimer_) objectTimer_->invalidate();
}

// --- taking and giving back ------------------------------------------------------

ZNRevolvingArray::ObjectRef ZNRevolvingArray::nextObjectWithOwner(const Ref<Object>& owner, std::string* userData) {
    std::unique_lock taking(objectLock, std::try_to_lock);
    if (!taking.owns_lock()) return nullptr;

    // The object given back last goes out again without asking the delegate.
    ObjectRef last;
    {
        // Looking at the last object uses it up: if it proves closed or claimed, this take falls
        // through to the scan, which drops a closed one.
        std::lock_guard state(stateLock_);
        last = lastUsedObject_.lock();
        lastUsedObject_.reset();
    }
    if (last && last->objectStatus() == 0 && last->isValidObject()) {
        std::lock_guard state(stateLock_);
        // Still free under the lock: a retirement may have claimed it meanwhile.
        if (last->objectStatus() == 0 &&
            std::find(_objectArray.begin(), _objectArray.end(), last) != _objectArray.end()) {
            last->objectStatus(1);
            return last;
        }
    }

    // Scan from the first object; a dropped one makes the scan start again.
    auto owning = delegate();
    // Each rescan follows a removal and nothing else is added while objectLock is held, so the
    // loop ends. The inner loop runs over a copy of the array, which is why drop() may erase
    // during it.
    for (bool rescan = true; rescan;) {
        rescan = false;
        for (const ObjectRef& object : objectArray()) {
            // Validity before status: a closed object goes even while marked lent out.
            if (!object->isValidObject()) {
                drop(object);
                rescan = true;
                break;
            }
            if (object->objectStatus() == 1) continue;
            // The delegate's test of a free object may talk to its peer: the
            // taker is named first, so that the test ends when the taker stops.
            object->delegate(owner);
            // Without a delegate nothing accepts a free object, and it goes.
            if (!owning || !owning->acceptObjectForOwner(object, owner)) {
                drop(object);
                rescan = true;
                break;
            }
            {
                std::lock_guard state(stateLock_);
                if (object->objectStatus() != 0) continue;   // claimed by a retirement meanwhile
                object->objectStatus(1);
                lastUsedObject_.reset();
            }
            trace(3, "nextObjectWithOwner:userData:", "Retaining Revolving Object " + object->description());
            return object;
        }
    }

    {
        // The place is reserved before the slow making. With maxObjects 4 and 3 pooled, the count
        // reads 4 while the array still holds 3; a throw or an empty answer puts it back to 3.
        std::lock_guard state(stateLock_);
        if (_objectCount >= maxObjects()) {
            lastUsedObject_.reset();
            return nullptr;
        }
        if (owning) ++_objectCount;   // counted before it exists
    }
    if (!owning) {
        trace(0, "nextObjectWithOwner:userData:", "Fatal: no delegate for RevolvingArray, cannot allocate new member");
        return nullptr;
    }
    auto me = std::static_pointer_cast<ZNRevolvingArray>(self());
    ObjectRef made;
    try {
        made = owning->newRevolvingObjectFor(me, owner, userData);
    } catch (...) {
        std::lock_guard state(stateLock_);
        --_objectCount;
        throw;
    }
    if (!made) {
        std::lock_guard state(stateLock_);
        --_objectCount;
        return nullptr;
    }
    // The parent is set before the object enters the array, and the push and status 1 share one
    // locked step, so retireObjects() cannot find the new object looking free.
    made->parentRevolvingObject(me);
    trace(3, "nextObjectWithOwner:userData:", "Allocated Object " + made->description());
    std::lock_guard state(stateLock_);
    _objectArray.push_back(made);
    made->objectStatus(1);
    lastUsedObject_.reset();
    return made;
}

void ZNRevolvingArray::revolvingObjectReleased(const ObjectRef& object) {
    if (!object) return;
    if (!holds(object)) {
        trace(0, "revolvingObjectReleased:",
              "ERROR: trying to release object " + object->description() + " to the wrong revolving array");
        return;
    }
    object->delegate(nullptr);
    // The selector is copied out and its entry erased under the lock, then performed without it: a
    // message that calls back, for example into objectCount(), would otherwise block on a mutex
    // its own thread holds.
    std::optional<platform::Selector> retirement;
    {
        std::lock_guard state(stateLock_);
        const auto found = std::find_if(retiring_.begin(), retiring_.end(),
                                        [&](const auto& entry) { return entry.first.lock() == object; });
        if (found != retiring_.end()) {
            retirement = found->second;
            retiring_.erase(found);
        }
    }
    // Performed before the validity test, so an object the message closes is removed below instead
    // of going back as free.
    if (retirement) retirement->perform(dynamic_cast<Object*>(object.get()), nullptr);
    if (object->isValidObject()) {
        std::lock_guard state(stateLock_);
        // Still pooled (a taker may have dropped it meanwhile had it closed).
        if (std::find(_objectArray.begin(), _objectArray.end(), object) != _objectArray.end()) {
            object->objectStatus(0);
            lastUsedObject_ = object;
        }
        return;
    }
    // The return of a closed object waits for objectLock, even while a taker is making an object:
    // a removal at that moment would reset _objectCount and lose the place reserved for the new
    // one.
    std::lock_guard taking(objectLock);
    object->parentRevolvingObject(nullptr);
    std::lock_guard state(stateLock_);
    removeLocked(object);
}

// --- messages to every object ------------------------------------------------------

void ZNRevolvingArray::makeObjectsPerform(const platform::Selector& selector) { makeObjectsPerform(selector, nullptr); }

// Runs over a copy: objects may come back or be dropped meanwhile, and the copy's references keep
// each one alive until the loop ends.
void ZNRevolvingArray::makeObjectsPerform(const platform::Selector& selector, const Ref<Object>& argument) {
    for (const ObjectRef& object : objectArray()) selector.perform(dynamic_cast<Object*>(object.get()), argument);
}

// Splits the pool in one locked step. With A free and B lent out, A is claimed and gets the
// message in this call, while B is noted in retiring_ and gets it from revolvingObjectReleased().
void ZNRevolvingArray::retireObjects(const platform::Selector& selector) {
    std::vector<ObjectRef> free;
    {
        std::lock_guard state(stateLock_);
        // No return can collect an entry whose object is gone, so such entries are cleared here.
        std::erase_if(retiring_, [](const auto& entry) { return entry.first.expired(); });
        for (const ObjectRef& object : _objectArray) {
            if (object->objectStatus() == 0) {
                object->objectStatus(1);   // claimed: a closed object goes at the next take even so
                free.push_back(object);
            } else {
                retiring_.emplace_back(object, selector);
            }
        }
        lastUsedObject_.reset();
    }
    // An object the message closed keeps status 1, so the idle check passes it by until a take
    // finds it invalid and drops it.
    for (const ObjectRef& object : free) {
        selector.perform(dynamic_cast<Object*>(object.get()), nullptr);
        // One the message left open is free again.
        if (object->isValidObject()) {
            std::lock_guard state(stateLock_);
            object->objectStatus(0);
        }
    }
}

void ZNRevolvingArray::terminateWithMessage(const platform::Selector& selector) {
    makeObjectsPerform(selector);
    Ref<platform::Timer> timer;
    {
        std::lock_guard state(stateLock_);
        timer = std::move(objectTimer_);
        objectTimer_ = nullptr;
    }
    if (timer) timer->invalidate();
}

void ZNRevolvingArray::terminate() {
    terminateWithMessage(platform::Selector("terminate", [](Object* target, const Ref<Object>&) {
        if (auto* object = dynamic_cast<TYRevolvingObjectProtocol*>(target)) object->terminate();
    }));
}

// --- accessors ------------------------------------------------------------------

Ref<TYRevolvingObjectOwnerProtocol> ZNRevolvingArray::delegate() const {
    std::lock_guard state(stateLock_);
    return delegate_.lock();
}

void ZNRevolvingArray::delegate(const Ref<TYRevolvingObjectOwnerProtocol>& owner) {
    std::lock_guard state(stateLock_);
    delegate_ = owner;
}

// The new timer is scheduled first, then swapped in under the lock, and the old one is invalidated
// last. Since the check runs every 300 s, an object with a time-out of 1 minute may stay open
// about 5 minutes after it falls due.
void ZNRevolvingArray::persistentObjectTimeout(int minutes) {
    persistentObjectTimeout_.store(minutes);
    Ref<platform::Timer> fresh;
    if (minutes > 0) {
        // The timer holds the pool weakly: a pool its owner lets go is freed,
        // and stops its timer, even when nobody terminated it.
        platform::Weak<ZNRevolvingArray> weak = std::static_pointer_cast<ZNRevolvingArray>(self());
        fresh = platform::Timer::schedule(kCheckInterval, true, [weak](platform::Timer&) {
            if (auto pool = weak.lock()) pool->_checkObjectTimeouts();
        });
    }
    Ref<platform::Timer> old;
    {
        std::lock_guard state(stateLock_);
        old = std::move(objectTimer_);
        objectTimer_ = std::move(fresh);
    }
    if (old) old->invalidate();
}

Ref<platform::Timer> ZNRevolvingArray::objectTimer() const {
    std::lock_guard state(stateLock_);
    return objectTimer_;
}

void ZNRevolvingArray::objectTimer(const Ref<platform::Timer>& timer) {
    std::lock_guard state(stateLock_);
    objectTimer_ = timer;
}

std::vector<ZNRevolvingArray::ObjectRef> ZNRevolvingArray::objectArray() const {
    std::lock_guard state(stateLock_);
    return _objectArray;
}

int ZNRevolvingArray::objectCount() const {
    std::lock_guard state(stateLock_);
    return _objectCount;
}

ZNRevolvingArray::ObjectRef ZNRevolvingArray::lastUsedObject() const {
    std::lock_guard state(stateLock_);
    return lastUsedObject_.lock();
}

// --- the idle check -------------------------------------------------------------

ZNRevolvingArray::ObjectRef ZNRevolvingArray::findDueObject() const {
    // Free objects are counted in creation order: with keep 2 and A, B, C free, C counts as 3 and
    // is due however recently it was used, while A and B are due only by the time-out.
    int timeout = persistentObjectTimeout();
    int keep = maxPersistentObjects();
    int free = 0;
    for (const ObjectRef& object : objectArray()) {
        if (object->objectStatus() == 1) continue;   // lent-out objects are never closed here
        ++free;
        if (free > keep || object->hasTimedOut(timeout)) return object;
    }
    return nullptr;
}

void ZNRevolvingArray::_checkObjectTimeouts() {
    assertMainThread("ZNRevolvingArray::_checkObjectTimeouts");
    // The first look takes no objectLock, so a check with nothing due does not disturb takers.
    // Each round closes one object and lets the lock go, which gives takers a chance in between.
    // If the lock cannot be had in time, the rest is left to the next timer run.
    while (findDueObject()) {
        std::unique_lock closing(objectLock, std::defer_lock);
        if (!closing.try_lock_for(std::chrono::duration<double>(kCheckLockWait))) return;
        // Judged again under the lock: no taker can lend an object out now.
        ObjectRef due = findDueObject();
        if (!due) return;
        if (due->isValidObject()) due->terminate();
        due->parentRevolvingObject(nullptr);
        std::lock_guard state(stateLock_);
        removeLocked(due);
    }
}

// --- helpers ----------------------------------------------------------------------

void ZNRevolvingArray::PoolLock::lock() {
    std::unique_lock guard(mutex_);
    released_.wait(guard, [this] { return !held_; });
    held_ = true;
}

bool ZNRevolvingArray::PoolLock::try_lock() {
    std::lock_guard guard(mutex_);
    if (held_) return false;
    held_ = true;
    return true;
}

void ZNRevolvingArray::PoolLock::unlock() {
    {
        // held_ is cleared under mutex_, so a waiter that has just tested it cannot miss the
        // wake-up. Everyone waiting is woken and tests held_ again, so one gets the lock.
        std::lock_guard guard(mutex_);
        held_ = false;
    }
    released_.notify_all();
}

bool ZNRevolvingArray::holds(const ObjectRef& object) const {
    std::lock_guard state(stateLock_);
    return std::find(_objectArray.begin(), _objectArray.end(), object) != _objectArray.end();
}

// Callers hold objectLock as well, so no object is being made and the array's size is the true
// count. The argument must not refer to an element of _objectArray itself: erase shifts the
// elements, and the last line would compare another object.
void ZNRevolvingArray::removeLocked(const ObjectRef& object) {
    auto it = std::find(_objectArray.begin(), _objectArray.end(), object);
    if (it != _objectArray.end()) _objectArray.erase(it);
    _objectCount = static_cast<int>(_objectArray.size());
    if (lastUsedObject_.lock() == object) lastUsedObject_.reset();
}

void ZNRevolvingArray::drop(const ObjectRef& object) {
    // No terminate: a dropped connection closes when its last reference goes.
    object->parentRevolvingObject(nullptr);
    std::lock_guard state(stateLock_);
    removeLocked(object);
}

}   // namespace tessaray
