/*
 * Keeps a list of registrations and, on a post, calls those whose name and object fit the
 * notification. A post copies the matching shared pointers under mutex_ and calls the observers
 * after releasing it, so they may add, remove or post themselves. The copies keep a registration
 * alive even if it is removed meanwhile; its removed flag then makes a post that has not reached
 * it yet skip it.
 */
#include "platform/core/NotificationCenter.h"

#include <algorithm>
#include <atomic>

namespace platform {

struct NotificationCenter::Registration {
    Token token = 0;
    std::string name;
    bool anyObject = true;
    Weak<Object> object;
    const Object* objectAddress = nullptr;
    Observer observer;
    std::atomic<bool> removed{false};

    bool matches(const Notification& n) const {
        if (!name.empty() && name != n.name) return false;
        if (anyObject) return true;
        auto o = object.lock();   // a gone object matches nothing, even if its address is reused
        return o && o.get() == n.object.get() && o.get() == objectAddress;
    }
};

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, const Ref<Object>& object,
                                                          Observer observer) {
    auto r = std::make_shared<Registration>();
    r->name = name;
    // Recorded apart from the weak reference, because an expired reference would otherwise look
    // like "any object".
    r->anyObject = !object;
    r->object = object;
    r->objectAddress = object.get();
    r->observer = std::move(observer);
    std::lock_guard lock(mutex_);
    r->token = nextToken_++;
    registrations_.push_back(r);
    return r->token;
}

void NotificationCenter::removeObserver(Token token) {
    std::shared_ptr<Registration> gone;   // released outside the lock
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(registrations_.begin(), registrations_.end(),
                               [&](const std::shared_ptr<Registration>& r) { return r->token == token; });
        if (it == registrations_.end()) return;
        // Destroying the observer can run destructors of what it captured; if these call the
        // centre while mutex_ is held, they lock it twice.
        gone = std::move(*it);
        gone->removed = true;
        registrations_.erase(it);
    }
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard lock(mutex_);
        for (auto& r : registrations_)
            if (r->matches(notification)) matching.push_back(r);
    }
    for (auto& r : matching) {
        // Read just before the call. removeObserver() does not wait for a call already begun on
        // another thread, which may still be running after it returns.
        if (r->removed) continue;
        r->observer(notification);
    }
}

void NotificationCenter::post(const std::string& name, Ref<Object> object, Value userInfo) {
    post(Notification{name, std::move(object), std::move(userInfo)});
}

}   // namespace platform
