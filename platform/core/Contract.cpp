#include "platform/core/Contract.h"

#include <cstdio>
#include <cstdlib>

namespace platform::contract {

bool checked() { return TY_CHECK_CONTRACTS != 0; }

void broken(const char* what, const char* file, int line) {
    std::fprintf(stderr, "contract broken: %s (%s:%d)\n", what, file, line);
    std::fflush(stderr);
    std::abort();
}

} // namespace platform::contract
