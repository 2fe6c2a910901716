// Notifications by name, with an object and a user-information dictionary.
//
// Observers are filtered by name and/or object (either may be "any") and
// removed by the token that adding them answered. Posting is synchronous:
// the matching observers run on the posting thread, in the order they were
// added, before post() returns. An observer removed while a post is under
// way (by an earlier observer, or by another thread) is not called by it
// afterwards; one added meanwhile waits for the next post. Registration is
// thread-safe; observers run without any lock of the centre held.
#pragma once

#include "platform/core/Object.h"
#include "platform/core/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct Notification {
    std::string name;
    Ref<Object> object;   // may be null
    Value userInfo;       // a dictionary, or null
};

class NotificationCenter {
public:
    using Token = std::uint64_t;   // 0 is never a valid token
    using Observer = std::function<void(const Notification&)>;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process's default centre.
    static NotificationCenter& defaultCenter();

    // Observes notifications named `name` (empty: any name) whose object is
    // `object` (null: any object). The object is compared by identity and
    // not kept alive: once it is gone the observer matches nothing.
    Token addObserver(const std::string& name, const Ref<Object>& object, Observer observer);
    Token addObserver(const std::string& name, Observer observer) {
        return addObserver(name, nullptr, std::move(observer));
    }
    // Stops an observer; unknown or 0 tokens are ignored.
    void removeObserver(Token token);

    void post(const Notification& notification);
    void post(const std::string& name, Ref<Object> object = nullptr, Value userInfo = {});

private:
    struct Registration;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Registration>> registrations_;
    Token nextToken_ = 1;
};

}   // namespace platform
