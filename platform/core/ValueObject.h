// A property-list value as a shared object, for places that take an object:
// the argument of a delayed or coalesced call (a path, a URL text), the
// object of a notification. Equal when the values are equal.
#pragma once

#include "platform/core/Object.h"
#include "platform/core/Value.h"

namespace platform {

class ValueObject : public Object {
public:
    explicit ValueObject(Value value) : value_(std::move(value)) {}

    const Value& value() const { return value_; }
    // A string value as its text, other values in the property-list text form.
    std::string description() const override;
    bool isEqual(const Object& other) const override;

private:
    Value value_;
};

inline Ref<ValueObject> box(Value value) { return make<ValueObject>(std::move(value)); }

// The value held by an object made with box(); the null value otherwise.
const Value& unbox(const Ref<Object>& object);

}   // namespace platform
