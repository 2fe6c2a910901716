// A selector passed as a value: a stable name plus a callable that is
// applied to a target object and an optional object argument.
//
// The name is what deferred calls coalesce on, what cancelling matches and
// what menu validation compares; two selectors are equal when their names
// are. The callable may ignore the target (a plain function) or call a
// member function of the target's class (Selector::method), in which case a
// target of another class does not respond and performing is a no-op.
#pragma once

#include "platform/core/Object.h"

#include <functional>
#include <string>
#include <type_traits>

namespace platform {

class Selector {
public:
    using Function = std::function<void(Object* target, const Ref<Object>& argument)>;
    using Accepts = std::function<bool(const Object* target)>;

    // The null selector: no name, performs nothing.
    Selector() = default;
    // `accepts` answers respondsTo(); without it every target responds.
    Selector(std::string name, Function function, Accepts accepts = {});

    // A selector whose callable ignores the target (and the argument).
    static Selector function(std::string name, std::function<void()> fn);
    // A selector whose callable ignores the target and takes the argument.
    static Selector function(std::string name, std::function<void(const Ref<Object>&)> fn);

    // A member function of T, called on targets that are a T.
    template <class T> static Selector method(std::string name, void (T::*m)()) {
        return Selector(
            std::move(name),
            [m](Object* target, const Ref<Object>&) {
                if (auto* t = dynamic_cast<T*>(target)) (t->*m)();
            },
            &isA<T>);
    }
    // A member function of T taking the argument as an object.
    template <class T> static Selector method(std::string name, void (T::*m)(const Ref<Object>&)) {
        return Selector(
            std::move(name),
            [m](Object* target, const Ref<Object>& arg) {
                if (auto* t = dynamic_cast<T*>(target)) (t->*m)(arg);
            },
            &isA<T>);
    }
    // A member function of T taking the argument as a Ref<A>; an argument of
    // another class arrives as nullptr.
    template <class T, class A>
    requires(!std::is_same_v<A, Object>) static Selector method(std::string name, void (T::*m)(const Ref<A>&)) {
        return Selector(
            std::move(name),
            [m](Object* target, const Ref<Object>& arg) {
                if (auto* t = dynamic_cast<T*>(target)) (t->*m)(std::dynamic_pointer_cast<A>(arg));
            },
            &isA<T>);
    }

    const std::string& name() const { return name_; }
    bool isNull() const { return !function_; }
    explicit operator bool() const { return !isNull(); }

    // Whether performing on this target would call something.
    bool respondsTo(const Object* target) const;
    // Calls the selector on the target with the argument (which may be null).
    void perform(Object* target, const Ref<Object>& argument = nullptr) const;

    bool operator==(const Selector& other) const { return name_ == other.name_; }

private:
    template <class T> static bool isA(const Object* target) { return dynamic_cast<const T*>(target) != nullptr; }

    std::string name_;
    Function function_;
    Accepts accepts_;
};

}   // namespace platform
