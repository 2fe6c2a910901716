#include "platform/core/Contract.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace platform::contract {

bool checked() { return TY_CHECK_CONTRACTS != 0; }

void broken(const char* what, const char* file, int line) {
    std::fprintf(stderr, "contract broken: %s (%s:%d)\n", what, file, line);
    std::fflush(stderr);
    // Where it was broken: the calls that led here.
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    std::abort();
}

}   // namespace platform::contract
