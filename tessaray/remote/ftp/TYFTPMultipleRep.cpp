/*
 * Enters the selection class in the shared class registry.
 */
#include "tessaray/remote/ftp/TYFTPMultipleRep.h"

#include "platform/core/ClassRegistry.h"

#include <mutex>

namespace tessaray {

void TYFTPMultipleRep::registerClass() {
    static std::once_flag once;
    // Concurrent callers wait here until the one registration has finished.
    std::call_once(once, [] { platform::ClassRegistry::shared().registerClass<TYFTPMultipleRep>("TYFTPMultipleRep"); });
}

}   // namespace tessaray
