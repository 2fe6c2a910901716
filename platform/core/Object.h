// Shared objects: reference-counted through std::shared_ptr, with the few
// questions every object of the programs answers.
#pragma once

#include <memory>
#include <string>

namespace platform {

template <class T> using Ref = std::shared_ptr<T>;
template <class T> using Weak = std::weak_ptr<T>;

class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;

    // "<ClassName: 0x...>" unless a class says more.
    virtual std::string description() const;
    // Identity unless a class compares its contents.
    virtual bool isEqual(const Object& other) const;
    // The class name without namespaces, e.g. "TYFileRep".
    virtual std::string className() const;

    // A strong reference to this object; the object must already be owned by a Ref.
    Ref<Object> self() { return shared_from_this(); }
    Ref<const Object> self() const { return shared_from_this(); }
    template <class T> Ref<T> selfAs() { return std::dynamic_pointer_cast<T>(shared_from_this()); }
};

// Makes a shared object.
template <class T, class... Args> Ref<T> make(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

// Compares two possibly-null references by isEqual.
bool isEqual(const Ref<const Object>& a, const Ref<const Object>& b);

// Demangled class name of a C++ type name, without namespaces.
std::string demangledClassName(const char* mangled);

}   // namespace platform
