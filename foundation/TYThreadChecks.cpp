/*
 * Ends a debug build on a call off the main thread, flushing the message first because abort() may
 * not.
 */
#include "foundation/TYThreadChecks.h"

#include "platform/core/RunLoop.h"

#include <cstdio>
#include <cstdlib>

namespace tessaray {

#ifndef NDEBUG
void assertMainThread(const char* call) {
    if (platform::RunLoop::isMainThread()) return;
    std::fprintf(stderr, "%s: main thread only, called on another thread\n", call);
    std::fflush(stderr);
    std::abort();
}
#endif

} // namespace tessaray
