// The system's text for an errno value.
#pragma once

#include <string>

namespace platform {

// strerror's text for `error`, safe to call from any thread; "Unknown error N" when the system has none.
std::string errorText(int error);

}   // namespace platform
