// The system log, with one process-wide level.
//
// A line of level L is written when the log level is at least L (level 0
// lines are written unless the level is negative). Lines go to standard
// error, prefixed with the time and the program's name and process id, and
// to syslog; a sink set for tests receives the bare lines instead.
#pragma once

#include <functional>
#include <string>

namespace platform {

void setLogLevel(int level);
int logLevel();
// Whether a line of this level would be written.
bool logEnabled(int level);

// Writes "class:method - message" (the form "%@:%s - %@") at that level.
void log(int level, const std::string& className, const std::string& method, const std::string& message);
// Writes one line as it is at that level.
void logLine(int level, const std::string& line);

// Routes the bare lines to `sink` instead of standard error and syslog
// (nullptr restores them); answers the previous sink. Thread-safe; lines are
// never interleaved.
std::function<void(const std::string&)> setLogSink(std::function<void(const std::string&)> sink);

}   // namespace platform
