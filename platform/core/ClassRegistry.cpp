/*
 * Keeps a map from class names to factories and makes objects through it. The map is only touched
 * with the mutex held, so threads may register, look up and make objects at the same time.
 */
#include "platform/core/ClassRegistry.h"

namespace platform {

ClassRegistry& ClassRegistry::shared() {
    static ClassRegistry registry;
    return registry;
}

void ClassRegistry::registerClass(const std::string& name, Factory factory) {
    std::lock_guard lock(mutex_);
    // An empty factory removes the name: a stored one would throw when make called it.
    if (factory)
        factories_[name] = std::move(factory);
    else
        factories_.erase(name);
}

void ClassRegistry::unregisterClass(const std::string& name) {
    std::lock_guard lock(mutex_);
    factories_.erase(name);
}

bool ClassRegistry::contains(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return factories_.count(name) != 0;
}

std::vector<std::string> ClassRegistry::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto& [name, f] : factories_) out.push_back(name);
    return out;
}

Ref<Object> ClassRegistry::make(const std::string& name) const {
    // A copy, since another thread may replace or remove the entry while the factory runs.
    Factory factory;
    {
        std::lock_guard lock(mutex_);
        auto it = factories_.find(name);
        if (it == factories_.end()) return nullptr;
        factory = it->second;
    }
    return factory();   // outside the lock: a constructor may look up other classes
}

}   // namespace platform
