// Tests of the main window: the offscreen platform and the virtual clock
// (WindowTest), the preferences in a temporary XDG config folder, a
// temporary home tree for the local pane, the menu bar of "main", and the
// windows and the menu bar of the test deleted at its end.
#pragma once

#include "WindowTesting.h"

#include "brimfile/ui/AppPreferences.h"
#include "brimfile/ui/WindowOwner.h"
#include "brimfile/ui/BrimfileApp.h"
#include "brimfile/ui/CBrowser.h"
#include "brimfile/ui/CMainWindow.h"
#include "brimfile/ui/CWindow.h"

#include "platform/core/UserDefaults.h"
#include "support/WaitUntil.h"
#include "support/TempPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace brimfile::test {

class MainWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        std::string pattern = testsupport::TempPath("brimfile-mainwnd-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        home = dir + "/home";
        std::filesystem::create_directories(home + "/Documents");
        std::filesystem::create_directories(home + "/Music");
        std::ofstream(home + "/notes.txt") << "notes";
        std::ofstream(home + "/.hidden") << "x";
        oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", home.c_str(), 1);
        prefs = std::make_unique<platform::UserDefaults>("org.brimfile.Brimfile", dir + "/config");
        SetAppPreferences(prefs.get());
        CWindow::sNibName = "others";
        ASSERT_TRUE(LoadMenuBar());
    }
    void TearDown() override {
        StopVolumeWatch();
        WindowOwner::Shared().DestroyAll();
        RemoveWndList();
        // The menu bar and the numbered menus go with the test.
        UnloadMenuBar();
        gOSVer = 0x1000;
        SetAppPreferences(nullptr);
        prefs.reset();
        if (!oldHome.empty()) setenv("HOME", oldHome.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        WindowTest::TearDown();
    }

    // A new listed main window, created.
    CMainWindow* NewWindow() {
        auto* w = WindowOwner::Shared().Adopt(std::make_unique<CMainWindow>());
        EXPECT_TRUE(w->Create());
        AddToWndList(w);
        return w;
    }
    // Sets the group "Prefs" (or another) before a window reads it.
    void SetGroup(const char* group, const platform::Dictionary& values) { prefs->set(group, platform::Value(values)); }
    platform::Dictionary Group(const char* group) const { return prefs->dictionary(group); }

    // The names of a pane, in their order.
    static std::vector<std::string> Names(const CBrowser* b) {
        std::vector<std::string> out;
        for (DataBrowserItemID id : b->GetItems(false)) out.push_back(b->GetTextItem(id, kPropName));
        return out;
    }
    static std::vector<std::string> SelectedNames(const CBrowser* b) {
        std::vector<std::string> out;
        for (DataBrowserItemID id : b->GetSelectedItems()) out.push_back(b->GetTextItem(id, kPropName));
        return out;
    }

    // Runs the poll (the virtual clock) until the window's commands have
    // ended; a failure naming `what` when they do not.
    ::testing::AssertionResult RunUntilIdle(CMainWindow* w, const std::string& what) {
        return testsupport::waitFor(
            [&] {
                clock->advance(CMainWindow::kPollInterval);
                return w->RunningCommand() == cmdNONE && !w->TimerEnabled();
            },
            what);
    }
    ::testing::AssertionResult RunUntil(const std::function<bool()>& done, const std::string& what) {
        return testsupport::waitFor(
            [&] {
                clock->advance(CMainWindow::kPollInterval);
                return done();
            },
            what);
    }

    std::string dir, home, oldHome;
    std::unique_ptr<platform::UserDefaults> prefs;
};

}   // namespace brimfile::test
