/*
 * Filters lines by a process-wide level and hands those that pass to a sink or, when none is set,
 * to standard error and syslog. log() builds its text and passes it to logLine(), which holds
 * gMutex while it delivers. The level is atomic and read without that mutex. Because the sink runs
 * under the lock, it must not log or replace the sink itself: the mutex is not recursive.
 */
#include "platform/core/Log.h"

#include "platform/core/Format.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <syslog.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<int> gLevel{0};
std::mutex gMutex;
std::function<void(const std::string&)> gSink;

void writeSystem(const std::string& line) {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    // The part below a second: 12345 ms since the epoch gives 345, printed after the dot as three
    // digits.
    int ms = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::string text = format("%s.%03d %s[%d] %@", stamp, ms, program_invocation_short_name, int(getpid()), line);
    if (text.empty() || text.back() != '\n') text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    // The line is an argument, never the format.
    syslog(LOG_USER | LOG_NOTICE, "%s", line.c_str());
}

}   // namespace

void setLogLevel(int level) { gLevel = level; }

int logLevel() { return gLevel.load(); }

bool logEnabled(int level) { return gLevel.load() >= level; }

void logLine(int level, const std::string& line) {
    if (!logEnabled(level)) return;
    std::lock_guard lock(gMutex);
    if (gSink)
        gSink(line);
    else
        writeSystem(line);
}

void log(int level, const std::string& className, const std::string& method, const std::string& message) {
    // Checked here as well as in logLine(), so that a suppressed message costs no formatting.
    if (!logEnabled(level)) return;
    logLine(level, format("%@:%s - %@", className, method, message));
}

std::function<void(const std::string&)> setLogSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(gMutex);
    auto old = std::move(gSink);
    gSink = std::move(sink);
    return old;
}

}   // namespace platform
