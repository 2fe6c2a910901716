// Shared set-up of the graphical tests: the offscreen platform, alert
// failures reported to GoogleTest, and a virtual clock for the main run loop.
#pragma once

#include "platform/core/RunLoop.h"
#include "platform/core/VirtualClock.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace uitest {

inline void useOffscreen() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::ui::AlertScript::setFailureHandler([](const std::string& p) { ADD_FAILURE() << p; });
}

// A test with a virtual clock driving the main run loop.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        useOffscreen();
        clock = std::make_shared<platform::VirtualClock>();
        previous = platform::RunLoop::setMain(std::make_shared<platform::RunLoop>(clock, clock));
        platform::ui::Application::shared().processEvents();
    }
    void TearDown() override {
        platform::ui::Application::shared().processEvents();
        platform::RunLoop::setMain(previous);
    }
    std::shared_ptr<platform::VirtualClock> clock;
    std::shared_ptr<platform::RunLoop> previous;
};

}   // namespace uitest
