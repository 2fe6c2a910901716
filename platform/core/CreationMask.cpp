#include "platform/core/CreationMask.h"

#include <cstdio>

namespace platform {

mode_t creationMask() {
    // The kernel tells the mask in the process's status.
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status) return 022;
    char line[256];
    mode_t mask = 022;
    while (std::fgets(line, sizeof line, status)) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

}   // namespace platform
