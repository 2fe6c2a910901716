// The process's file-mode creation mask (the umask), read without changing
// it: umask() can only be read by setting a mask, which races with any
// thread creating a file meanwhile.
#pragma once

#include <sys/types.h>

namespace platform {

// The current mask (022 when it cannot be read).
mode_t creationMask();

}   // namespace platform
