// Checks of the thread a call runs on. Calls documented as main thread only
// begin with assertMainThread("Class::call"); in a debug build a call from
// any other thread stops the program with a message naming the call. A
// release build (NDEBUG) checks nothing.
#pragma once

namespace tessaray {

#ifndef NDEBUG
// Aborts with "<call>: main thread only, called on another thread" unless the
// calling thread is the main thread (platform::RunLoop::isMainThread).
void assertMainThread(const char* call);
#else
inline void assertMainThread(const char*) {}
#endif

} // namespace tessaray
