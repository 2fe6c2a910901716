// Shared set-up of the framework's tests: the offscreen platform, the
// program's bundle, alert failures reported to GoogleTest, a virtual clock
// for the main run loop, and a controller as the application's delegate.
#pragma once

#include "tessaray/framework/ui/ZNAppController.h"
#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/core/VirtualClock.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fwtest {

using namespace tessaray;

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        platform::ui::AlertScript::setFailureHandler([](const std::string& p) { ADD_FAILURE() << p; });
        if (platform::mainBundle().name() != "tessaray") platform::Bundle::setUpMain("tessaray");
        clock = std::make_shared<platform::VirtualClock>();
        previousLoop = platform::RunLoop::setMain(std::make_shared<platform::RunLoop>(clock, clock));
        ZNAppController::documentTag = 0;
        ZNAppController::untitledCount = 0;
        ZNAppController::registerFrameworkClasses();
        dir =
            std::filesystem::temp_directory_path() / ("framework-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        platform::ui::Application::shared().setDelegate(nullptr);
        clock->advance(1000);   // lets delayed releases happen
        platform::ui::Application::shared().processEvents();
        platform::RunLoop::setMain(previousLoop);
        std::filesystem::remove_all(dir);
    }
    // Makes the controller the application's delegate.
    template <class T = ZNAppController> platform::Ref<T> installController() {
        auto c = platform::make<T>();
        platform::ui::Application::shared().setDelegate(c);
        c->applicationDidFinishLaunching();
        return c;
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    std::shared_ptr<platform::VirtualClock> clock;
    std::shared_ptr<platform::RunLoop> previousLoop;
    std::filesystem::path dir;
};

}   // namespace fwtest
