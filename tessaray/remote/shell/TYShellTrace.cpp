/*
 * Filters trace text by the log level before it takes the print lock, then hands the text to the
 * installed sink or, without one, to standard output.
 */
#include "tessaray/remote/shell/TYShellTrace.h"

#include "platform/core/Log.h"

#include <cstdio>

namespace tessaray {

namespace {
// Guarded by printLock.
std::function<void(const std::string&)> traceSink;
}   // namespace

int debuglevel() { return platform::logLevel(); }

void TYTrace(int above, const std::string& text) {
    if (debuglevel() <= above) return;
    std::lock_guard guard(tyGlobals().printLock);
    if (traceSink) {
        traceSink(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::function<void(const std::string&)> setTraceSink(std::function<void(const std::string&)> sink) {
    std::lock_guard guard(tyGlobals().printLock);
    // After the swap `sink` holds the previous function, which goes back to the caller.
    std::swap(traceSink, sink);
    return sink;
}

}   // namespace tessaray
