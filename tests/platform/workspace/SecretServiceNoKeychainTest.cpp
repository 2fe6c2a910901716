// Where no Secret Service answers, the desktop store says so: no keychain.
#include "platform/workspace/SecretServicePasswordStore.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using platform::PasswordStatus;

// Points the session bus variable at a socket path in the scratch folder for the length of a test,
// then restores it.
class SecretServiceNoKeychain : public testsupport::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        // Stays empty if the variable was not set, which keeps "unset" apart from "set to an empty
        // string".
        if (const char* v = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved = v;
        // A bus address where nothing listens: the user's bus is never reached.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir + "/no-bus").c_str(), 1);
    }
    void TearDown() override {
        // Other tests in this process see the same environment, so an unset variable must be unset
        // again.
        if (saved)
            setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ScratchFolder::TearDown();
    }
    std::optional<std::string> saved;
};

TEST_F(SecretServiceNoKeychain, EveryCallAnswersNoKeychain) {
    platform::SecretServicePasswordStore store;
    platform::InternetPassword item{"host", "user", 0, platform::passwordCode("ftp "), 0};
    // A marker value: a failed find() must leave the caller's string as it was.
    std::string pw = "unchanged";
    EXPECT_EQ(store.find(item, &pw), PasswordStatus::NoKeychain);
    EXPECT_EQ(pw, "unchanged");
    EXPECT_EQ(store.add(item, "pw"), PasswordStatus::NoKeychain);
    EXPECT_EQ(store.remove(item), PasswordStatus::NoKeychain);
}

}   // namespace
