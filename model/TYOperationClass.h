// The class side of an operation-object class, as far as the site asks it
// (a site's protocolClass). An operation class registers its class object
// under its class name in platform::ClassRegistry (the factory answers the
// one class object), so that a site finds it by protocolClassName.
#pragma once

#include "model/TYFileRep.h"
#include "platform/core/Object.h"

#include <string>

namespace tessaray {

class TYOperationClass {
public:
    virtual ~TYOperationClass() = default;

    // The folder-rep class of the site kind: directoryForPath makes missing
    // folders with it.
    virtual TYFileRepClass directoryRepClass() const = 0;

    // The class object registered under the name; null when none is.
    static platform::Ref<TYOperationClass> named(const std::string& className);
};

} // namespace tessaray
