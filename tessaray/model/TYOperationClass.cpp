/*
 * Finds an operation class object by its registered name; an empty name answers null without
 * asking the registry.
 */
#include "tessaray/model/TYOperationClass.h"

#include "platform/core/ClassRegistry.h"

namespace tessaray {

platform::Ref<TYOperationClass> TYOperationClass::named(const std::string& className) {
    if (className.empty()) return nullptr;
    return platform::ClassRegistry::shared().makeAs<TYOperationClass>(className);
}

}   // namespace tessaray
