// Checks of the layer's calling contracts: what a header documents as "loop
// thread only" or "main thread only" is checked where it is cheap to do so.
//
// The checks are compiled in when TY_CHECK_CONTRACTS is 1. Without a
// definition from the build it follows NDEBUG: on in Debug builds, off in
// release builds. A build that defines NDEBUG but wants the checks (the
// sanitizer builds) defines TY_CHECK_CONTRACTS=1 for every target.
//
// A broken contract writes what was called, and where, to standard error and
// aborts: it is a programming error, never a condition to recover from.
#pragma once

#ifndef TY_CHECK_CONTRACTS
#ifdef NDEBUG
#define TY_CHECK_CONTRACTS 0
#else
#define TY_CHECK_CONTRACTS 1
#endif
#endif

namespace platform::contract {

// Whether the platform library was built with the checks (tests ask this
// rather than the macro, which their own build may set differently).
bool checked();

// Reports the broken contract and aborts.
[[noreturn]] void broken(const char* what, const char* file, int line);

}   // namespace platform::contract

#if TY_CHECK_CONTRACTS
// Aborts with `what` unless `condition` holds.
#define TY_EXPECTS(condition, what)                                                                                    \
    ((condition) ? static_cast<void>(0) : ::platform::contract::broken((what), __FILE__, __LINE__))
#else
#define TY_EXPECTS(condition, what) static_cast<void>(0)
#endif

// The calling thread is the process's main thread (platform::RunLoop must be
// declared where this is used).
#define TY_EXPECTS_MAIN_THREAD(what)                                                                                   \
    TY_EXPECTS(::platform::RunLoop::isMainThread(), what " is for the main thread only")
// The calling thread is the thread of `loop`.
#define TY_EXPECTS_LOOP_THREAD(loop, what)                                                                             \
    TY_EXPECTS((loop).isLoopThread(), what " is for the run loop's own thread only")
