/*
 * Lets property-list values travel as shared objects, compared by value and unwrapped again.
 */
#include "platform/core/ValueObject.h"

namespace platform {

std::string ValueObject::description() const { return value_.isString() ? value_.asString() : value_.description(); }

bool ValueObject::isEqual(const Object& other) const {
    auto* o = dynamic_cast<const ValueObject*>(&other);
    return o && o->value_ == value_;
}

// The reference points into the boxed object, so keep that object alive while using it.
const Value& unbox(const Ref<Object>& object) {
    auto* o = dynamic_cast<const ValueObject*>(object.get());
    return o ? o->value() : Value::null();
}

}   // namespace platform
