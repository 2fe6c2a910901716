// Checks of the thread a call runs on. Calls documented as main thread only
// begin with assertMainThread("Class::call"); where contract checks are built
// in (debug and sanitizer builds) a call from any other thread stops the
// program with a message naming the call. Other builds check nothing.
#pragma once

#include "platform/core/Contract.h"

namespace tessaray {

#if TY_CHECK_CONTRACTS
// Aborts with "<call>: main thread only, called on another thread" unless the
// calling thread is the main thread (platform::RunLoop::isMainThread).
void assertMainThread(const char* call);
#else
inline void assertMainThread(const char*) {}
#endif

}   // namespace tessaray
