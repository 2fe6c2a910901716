/*
 * Reports a broken contract when a caller runs off the main thread.
 */
#include "tessaray/foundation/TYThreadChecks.h"

#include "platform/core/Contract.h"
#include "platform/core/RunLoop.h"

#include <string>

namespace tessaray {

#if TY_CHECK_CONTRACTS
void assertMainThread(const char* call) {
    if (platform::RunLoop::isMainThread()) return;
    const std::string what = std::string(call) + ": main thread only, called on another thread";
    // The file and line given are this function's own, so only call identifies the offender.
    platform::contract::broken(what.c_str(), __FILE__, __LINE__);
}
#endif

}   // namespace tessaray
