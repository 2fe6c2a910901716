/*
 * Makes a display manager from its class name through the shared registry; an empty name gives
 * null without a lookup.
 */
#include "tessaray/model/TYDisplayManagerBase.h"

#include "platform/core/ClassRegistry.h"

namespace tessaray {

platform::Ref<TYDisplayManagerClass> TYDisplayManagerClass::named(const std::string& className) {
    if (className.empty()) return nullptr;
    return platform::ClassRegistry::shared().makeAs<TYDisplayManagerClass>(className);
}

}   // namespace tessaray
