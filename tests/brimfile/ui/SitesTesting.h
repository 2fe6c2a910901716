// Tests of the site list, the site editor and the small settings dialogs:
// the main-window fixture (offscreen platform, virtual clock, preferences
// in a temporary XDG config folder, the menus of "main"), an in-memory
// password store in place of the keychain, the questions shown, and the
// site list window closed at the end.
#pragma once

#include "MainWindowTesting.h"

#include "brimfile/ui/CClientReaper.h"
#include "brimfile/ui/CQuestionWnd.h"
#include "brimfile/ui/CServerListWnd.h"
#include "brimfile/ui/PassFunctions.h"

#include "platform/ui/Control.h"
#include "platform/ui/Window.h"
#include "platform/workspace/MemoryPasswordStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace brimfile::test {

class SitesTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        store = std::make_shared<platform::MemoryPasswordStore>();
        platform::PasswordStore::setStandard(store);
        CQuestionWnd::sWillRun = [this](const CQuestionWnd& q) { questions.push_back(q.Message()); };
    }
    void TearDown() override {
        if (sAddrBook) WindowOwner::Shared().Destroy(sAddrBook);
        CQuestionWnd::sWillRun = nullptr;
        platform::PasswordStore::setStandard(nullptr);
        MainWindowTest::TearDown();
    }

    // The password the keychain holds for the address and user ("" when none).
    std::string Keychain(const char* address, const char* user) const {
        std::string pass;
        store->find(SitePasswordItem(address, user), &pass);
        return pass;
    }
    // One stored site as the preferences hold it.
    static platform::Dictionary SiteDict(const char* name, const char* address, const char* user = "") {
        return {{"Name", name}, {"Addr", address}, {"User", user}, {"Pass", ""}};
    }
    void SetSites(const std::vector<platform::Dictionary>& sites) {
        platform::Array list;
        for (const auto& d : sites) list.push_back(platform::Value(d));
        prefs->set(CServerListWnd::kListGroup, platform::Value(std::move(list)));
    }
    std::vector<platform::Dictionary> StoredSites() const {
        std::vector<platform::Dictionary> out;
        platform::Value v = prefs->object(CServerListWnd::kListGroup);
        if (v.isArray())
            for (const auto& e : v.asArray()) out.push_back(e.asDictionary());
        return out;
    }
    std::vector<std::string> StoredNames() const {
        std::vector<std::string> out;
        for (const auto& d : StoredSites()) out.push_back(d.at("Name").stringValue());
        return out;
    }
    static platform::ui::Control* Ctl(ControlRef c) { return dynamic_cast<platform::ui::Control*>(c); }
    static void Send(CWindow& w, const char* code) {
        platform::ui::CommandEvent e(platform::ui::CommandEventKind::Command, platform::ui::commandCodeOf(code));
        w.HandleEvent(e);
    }
    // Saves a PNG of the window beside the test program and checks it is not blank.
    static void Snapshot(platform::ui::Window* window, const std::string& name) {
        std::filesystem::create_directories("brimfile-snapshots");
        std::string path = "brimfile-snapshots/" + name + ".png";
        ASSERT_TRUE(window->writePNG(path));
        EXPECT_GT(std::filesystem::file_size(path), 2000u) << path;
    }

    std::shared_ptr<platform::MemoryPasswordStore> store;
    std::vector<std::string> questions;
};

}   // namespace brimfile::test
