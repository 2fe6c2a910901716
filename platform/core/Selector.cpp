/*
 * Wraps plain functions as selectors that ignore their target, and guards both the query and the
 * call against an empty callable, so that a null selector responds to no target and performs
 * nothing.
 */
#include "platform/core/Selector.h"

namespace platform {

Selector::Selector(std::string name, Function function, Accepts accepts)
    : name_(std::move(name)), function_(std::move(function)), accepts_(std::move(accepts)) {}

Selector Selector::function(std::string name, std::function<void()> fn) {
    return Selector(std::move(name), [fn = std::move(fn)](Object*, const Ref<Object>&) {
        // Calling an empty std::function throws std::bad_function_call, so an empty fn is skipped.
        if (fn) fn();
    });
}

Selector Selector::function(std::string name, std::function<void(const Ref<Object>&)> fn) {
    return Selector(std::move(name), [fn = std::move(fn)](Object*, const Ref<Object>& arg) {
        if (fn) fn(arg);
    });
}

bool Selector::respondsTo(const Object* target) const {
    if (!function_) return false;
    return !accepts_ || accepts_(target);
}

void Selector::perform(Object* target, const Ref<Object>& argument) const {
    if (function_) function_(target, argument);
}

}   // namespace platform
