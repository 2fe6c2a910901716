/*
 * Gives objects their default text, identity and class name. description() asks the virtual
 * className(), so a class that overrides the name changes its text too.
 */
#include "platform/core/Object.h"

#include <cxxabi.h>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

namespace platform {

std::string demangledClassName(const char* mangled) {
    int status = 0;
    char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && d) ? d : mangled;
    std::free(d);
    auto lt = name.find('<');
    // Searches only before the template arguments, so a::Box<b::C> becomes Box<b::C> and not C>.
    auto colons = name.rfind("::", lt == std::string::npos ? std::string::npos : lt);
    if (colons != std::string::npos) name = name.substr(colons + 2);
    return name;
}

std::string Object::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, ": %p>", static_cast<const void*>(this));
    return "<" + className() + buf;
}

bool Object::isEqual(const Object& other) const { return this == &other; }

std::string Object::className() const { return demangledClassName(typeid(*this).name()); }

bool isEqual(const Ref<const Object>& a, const Ref<const Object>& b) {
    // Two nulls are equal, a null and an object are not.
    if (!a || !b) return a == b;
    return a == b || a->isEqual(*b);
}

}   // namespace platform
