// The trace of the remote sessions (shell and FTP): the lines sent and
// received, printed on standard output under the process-wide print lock
// when the log level is high enough. Trace lines never carry a password.
#pragma once

#include "tessaray/model/TYGlobals.h"

#include <functional>
#include <mutex>
#include <string>

namespace tessaray {

// The log level (the user default TYLoggingLevel, as the program set it up).
int debuglevel();

// Prints the text (as it is, no line end added) on standard output when the
// log level is above `above`.
void TYTrace(int above, const std::string& text);

// Routes the trace lines to `sink` instead of standard output (nullptr
// restores it); answers the previous sink. For tests.
std::function<void(const std::string&)> setTraceSink(std::function<void(const std::string&)> sink);

}   // namespace tessaray
