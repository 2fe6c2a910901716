/*
 * Reads the steady clock as fractional seconds, through one shared instance made on first use.
 */
#include "platform/core/Clock.h"

#include <chrono>

namespace platform {

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

SystemClock& SystemClock::shared() {
    static SystemClock clock;
    return clock;
}

}   // namespace platform
