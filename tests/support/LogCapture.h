// The log lines written while it lives (from any thread).
#pragma once

#include "platform/core/Log.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class LogCapture {
public:
    LogCapture() {
        previous_ = platform::setLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogCapture() { platform::setLogSink(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Whether a line holding the text was written.
    bool contains(const std::string& part) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& line : lines_)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

private:
    std::function<void(const std::string&)> previous_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace testsupport
