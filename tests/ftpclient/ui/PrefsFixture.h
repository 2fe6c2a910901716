// Tests of the settings: the application preferences in a temporary XDG
// config folder, and an in-memory password store in place of the keychain.
#pragma once

#include "ftpclient/ui/AppPreferences.h"

#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/workspace/MemoryPasswordStore.h"

#include "support/ScratchFolder.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace brimfile::test {

class PrefsFixture : public testsupport::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        prefs = std::make_unique<platform::UserDefaults>("org.brimfile.Brimfile", dir);
        SetAppPreferences(prefs.get());
        store = std::make_shared<platform::MemoryPasswordStore>();
        platform::PasswordStore::setStandard(store);
    }
    void TearDown() override {
        SetAppPreferences(nullptr);
        platform::PasswordStore::setStandard(nullptr);
        prefs.reset();
        ScratchFolder::TearDown();
    }
    // The preferences file as it is on disk ("" when there is none).
    std::string fileText() const {
        std::ifstream in(prefs->path());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A fresh store reading what is on disk.
    platform::Dictionary onDisk() const {
        platform::UserDefaults again("org.brimfile.Brimfile", dir);
        return again.persistentDomain();
    }
    platform::Dictionary group(const char* name) const { return prefs->dictionary(name); }

    std::unique_ptr<platform::UserDefaults> prefs;
    std::shared_ptr<platform::MemoryPasswordStore> store;
};

}   // namespace brimfile::test
