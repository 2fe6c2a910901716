// The request of the system or the session to end the program (SIGTERM, as
// at logout or shutdown, and SIGHUP, as when the terminal goes), handed to
// the main run loop: the signal handler only writes a byte into a pipe, and
// a watcher thread posts the call.
#pragma once

#include <functional>

namespace platform {

// From now on SIGTERM and SIGHUP call `onRequest` (with the signal's
// number) on the main run loop instead of ending the program. A second
// call replaces the first. False when the pipe or the thread cannot be made
// (the signals then keep their default action).
bool watchTerminationSignals(std::function<void(int)> onRequest);

// Gives the signals back their default action and ends the watcher.
void stopWatchingTerminationSignals();

}   // namespace platform
