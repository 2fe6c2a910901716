// Making objects from class names: the programs map site kinds and
// preference panes to class names in their resource files and make the
// object at run time. Classes register a factory under their name at start.
#pragma once

#include "platform/core/Object.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class ClassRegistry {
public:
    using Factory = std::function<Ref<Object>()>;

    ClassRegistry() = default;
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

    // The process-wide registry.
    static ClassRegistry& shared();

    // Registers (or replaces) the factory of a class name.
    void registerClass(const std::string& name, Factory factory);
    // Registers T made with its default constructor.
    template <class T> void registerClass(const std::string& name) {
        registerClass(name, [] { return Ref<Object>(platform::make<T>()); });
    }
    void unregisterClass(const std::string& name);

    bool contains(const std::string& name) const;
    std::vector<std::string> names() const;

    // A new object of that class; nullptr when the name is unknown (or empty).
    Ref<Object> make(const std::string& name) const;
    // The same, as a T; nullptr when unknown or not a T.
    template <class T> Ref<T> makeAs(const std::string& name) const { return std::dynamic_pointer_cast<T>(make(name)); }

private:
    mutable std::mutex mutex_;
    std::map<std::string, Factory> factories_;
};

}   // namespace platform
