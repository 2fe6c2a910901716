// A test fixture with the real operations panel loaded from its interface
// file under the offscreen platform, set as the program's panel, on top of
// the model's fixture.
#pragma once

#include "tessaray/model/ModelTestDoubles.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/Application.h"
#include "platform/ui/Panel.h"
#include "tessaray/views/TYProcessPanelManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace modeltest {

class PanelFixture : public ModelFixture {
protected:
    platform::Ref<tessaray::TYProcessPanelManager> manager;

    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (platform::mainBundle().name() != "tessaray") platform::Bundle::setUpMain("tessaray");
        platform::ui::Application::shared();
        platform::ui::AlertScript::setFailureHandler([](const std::string& p) { ADD_FAILURE() << p; });
        ModelFixture::SetUp();
        platform::UserDefaults::standard().set("TYShowProgressBar", platform::Value(false));
        std::string error;
        manager = tessaray::TYProcessPanelManager::loadFromInterface(&error);
        ASSERT_TRUE(manager) << error;
        tessaray::tyGlobals().processPanelManager = manager;
    }
    // Hides the panel and forgets the setting; the caller ends its own rows first.
    void TearDown() override {
        if (manager->processPanel()) manager->processPanel()->orderOut();
        platform::UserDefaults::standard().remove("TYShowProgressBar");
        ModelFixture::TearDown();
        manager.reset();
    }
};

}   // namespace modeltest
