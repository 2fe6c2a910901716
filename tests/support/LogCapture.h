// The log lines written while it lives (from any thread), optionally at a
// log level of its own that is put back at its end.
#pragma once

#include "platform/core/Log.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class LogCapture {
public:
    explicit LogCapture(std::optional<int> level = std::nullopt) : previousLevel_(platform::logLevel()) {
        if (level) platform::setLogLevel(*level);
        previous_ = platform::setLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogCapture() {
        platform::setLogSink(previous_);
        platform::setLogLevel(previousLevel_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // Whether a line holding the text was written.
    bool contains(const std::string& part) const {
        for (const auto& line : lines())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

private:
    int previousLevel_;
    std::function<void(const std::string&)> previous_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}   // namespace testsupport
