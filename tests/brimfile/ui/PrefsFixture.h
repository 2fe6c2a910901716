// Tests of the settings: the application preferences in a temporary XDG
// config folder, and an in-memory password store in place of the keychain.
#pragma once

#include "brimfile/ui/AppPreferences.h"
#include "brimfile/ui/PrefsSettings.h"

#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/workspace/MemoryPasswordStore.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace brimfile::test {

// A settings file as the program writes it (tests/fixtures/brimfile/settings).
inline std::string SettingsFixture(const char* name) {
    return std::string(TY_FIXTURES_DIR) + "/brimfile/settings/" + name + ".plist";
}

// The group "Prefs" of that file.
inline platform::Dictionary SettingsFixturePrefs(const char* name) {
    std::string error;
    auto file = platform::PropertyList::read(SettingsFixture(name), &error);
    EXPECT_TRUE(file) << error;
    return file ? file->asDictionary().at("Prefs").asDictionary() : platform::Dictionary{};
}

inline std::set<std::string> KeysOf(const platform::Dictionary& group) {
    std::set<std::string> keys;
    for (const auto& [key, value] : group) keys.insert(key);
    return keys;
}

// The keys of the table of "Prefs"; a key given twice fails.
inline std::set<std::string> PrefTableKeys() {
    std::set<std::string> keys;
    for (const PrefKey& row : kPrefKeys) EXPECT_TRUE(keys.insert(row.key).second) << "\"" << row.key << "\" twice";
    return keys;
}

// Whether the two sets of keys are the same; each key of one set only is
// named in a failure.
inline bool SameKeys(const std::set<std::string>& actual, const std::set<std::string>& expected, const char* actualName,
                     const char* expectedName) {
    for (const std::string& key : expected)
        if (!actual.count(key))
            ADD_FAILURE() << "\"" << key << "\" is in " << expectedName << ", not in " << actualName;
    for (const std::string& key : actual)
        if (!expected.count(key))
            ADD_FAILURE() << "\"" << key << "\" is in " << actualName << ", not in " << expectedName;
    return actual == expected;
}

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
