// Graphical tests of Brimfile's windows: the offscreen platform, a virtual
// clock for the main run loop, alert and modal-run failures reported to
// GoogleTest, and the test interface file.
#pragma once

#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/core/VirtualClock.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/Application.h"
#include "platform/ui/CommandEvent.h"
#include "platform/ui/ModalScript.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace brimfile::test {

inline const std::string kTestWindows = std::string(TY_FIXTURES_DIR) + "/brimfile/testwindows.interface";

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        platform::Bundle::setUpMain("brimfile");
        platform::ui::AlertScript::setFailureHandler([](const std::string& p) { ADD_FAILURE() << p; });
        platform::ui::ModalScript::setFailureHandler([](const std::string& p) { ADD_FAILURE() << p; });
        clock = std::make_shared<platform::VirtualClock>();
        previous = platform::RunLoop::setMain(std::make_shared<platform::RunLoop>(clock, clock));
        platform::ui::Application::shared().processEvents();
    }
    void TearDown() override {
        platform::ui::setApplicationCommandHandler(nullptr);
        platform::ui::Application::shared().processEvents();
        platform::RunLoop::setMain(previous);
    }
    std::shared_ptr<platform::VirtualClock> clock;
    std::shared_ptr<platform::RunLoop> previous;
};

} // namespace brimfile::test
