/*
 * Turns an errno value into text with strerror_r; overloads of pickText let the compiler choose
 * between its XSI form, which returns a status, and its GNU form.
 */
#include "platform/core/ErrorText.h"

#include <cstring>

namespace platform {

namespace {

// Works with either form of strerror_r.
[[maybe_unused]] const char* pickText(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }
// The GNU form returns the text, which need not be in the buffer.
[[maybe_unused]] const char* pickText(const char* result, const char*) { return result; }

}   // namespace

std::string errorText(int error) {
    char buffer[256] = {};
    const char* text = pickText(strerror_r(error, buffer, sizeof buffer), buffer);
    if (!text || !*text) return "Unknown error " + std::to_string(error);
    return text;
}

}   // namespace platform
