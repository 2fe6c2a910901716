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
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace brimfile::test {

// The visible controls of a window's content, none on top of another (a
// label hidden under a field, a text over a check box).
inline ::testing::AssertionResult NothingOverlaps(platform::ui::Window& window) {
    auto text = [](const platform::ui::Rect& r) {
        return "{" + std::to_string(int(r.minX())) + ", " + std::to_string(int(r.minY())) + ", " +
               std::to_string(int(r.size.width)) + " x " + std::to_string(int(r.size.height)) + "}";
    };
    std::vector<platform::ui::View*> shown;
    for (const auto& v : window.contentView()->subviews())
        if (!v->isHidden() && v->frame().size.width > 0 && v->frame().size.height > 0) shown.push_back(v.get());
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            if (shown[i]->frame().intersects(shown[j]->frame()))
                return ::testing::AssertionFailure() << "the controls at " << text(shown[i]->frame()) << " and "
                                                     << text(shown[j]->frame()) << " overlap";
    return ::testing::AssertionSuccess();
}

inline const std::string kTestWindows = std::string(TY_FIXTURES_DIR) + "/brimfile/testwindows.interface";

// Runs what is posted to the main loop and due now: among it the window
// owner's destruction of the windows the user closed.
inline void RunPosted() { platform::RunLoop::main().fireDue(platform::RunLoop::kDefaultMode); }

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

}   // namespace brimfile::test
