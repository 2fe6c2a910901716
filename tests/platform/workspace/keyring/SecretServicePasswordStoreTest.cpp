// The Secret Service store against a real gnome-keyring. This program runs
// only through run-on-private-bus.sh, which starts a private session bus
// and a keyring in a temporary home: the user's keyring is never touched.
#include "platform/workspace/SecretServicePasswordStore.h"

#include "support/RealPeer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using platform::InternetPassword;
using platform::PasswordStatus;

bool onPrivateBus() {
    const char* v = std::getenv("TY_PRIVATE_SECRET_SERVICE");
    return v && std::string(v) == "1";
}

TEST(SecretServicePasswordStore, StoreFindReplaceDelete) {
    ASSERT_TRUE(onPrivateBus()) << "run through run-on-private-bus.sh, never on the user's session bus";
    const char* missing = std::getenv("TY_KEYRING_MISSING");
    REQUIRE_REAL_PEER(!missing, std::string("gnome-keyring or dbus-daemon is missing (apt-get install gnome-keyring "
                                            "dbus-daemon): ") +
                                    (missing ? missing : ""));
    platform::SecretServicePasswordStore store;
    InternetPassword item{"ftp.example.org", "joe", 2121, platform::passwordCode("ftp "),
                          platform::passwordCode("dflt")};
    InternetPassword anyAuth = item;
    anyAuth.authenticationType = 0;
    std::string pw;
    // The keyring daemon registers on the bus shortly after it started.
    ASSERT_TRUE(testsupport::waitFor([&] { return store.find(anyAuth, &pw) != PasswordStatus::NoKeychain; },
                                     "the keyring to answer on the private bus"));

    EXPECT_EQ(store.find(anyAuth, &pw), PasswordStatus::ItemNotFound);
    ASSERT_EQ(store.add(item, "s3cret \xC3\xA9"), PasswordStatus::Success);
    EXPECT_EQ(store.add(item, "other"), PasswordStatus::DuplicateItem);

    InternetPassword found;
    ASSERT_EQ(store.find(anyAuth, &pw, &found), PasswordStatus::Success) << "found with any authentication type";
    EXPECT_EQ(pw, "s3cret \xC3\xA9");
    EXPECT_EQ(found, item);
    InternetPassword otherPort = anyAuth;
    otherPort.port = 21;
    EXPECT_EQ(store.find(otherPort, &pw), PasswordStatus::ItemNotFound);

    // Replace: delete the found item, add the new password.
    ASSERT_EQ(store.remove(found), PasswordStatus::Success);
    ASSERT_EQ(store.add(item, "new"), PasswordStatus::Success);
    ASSERT_EQ(store.find(anyAuth, &pw), PasswordStatus::Success);
    EXPECT_EQ(pw, "new");

    // An open search: an empty account matches any, port 0 any port; the
    // exact search does not.
    InternetPassword open = anyAuth;
    open.account = "";
    open.port = 0;
    EXPECT_EQ(store.find(open, &pw), PasswordStatus::ItemNotFound);
    pw.clear();
    ASSERT_EQ(store.findAnyAccountOrPort(open, &pw), PasswordStatus::Success);
    EXPECT_EQ(pw, "new");
    open.account = "bob";
    EXPECT_EQ(store.findAnyAccountOrPort(open, &pw), PasswordStatus::ItemNotFound);
    open.account = "joe";
    open.port = 21;
    EXPECT_EQ(store.findAnyAccountOrPort(open, &pw), PasswordStatus::ItemNotFound);

    ASSERT_EQ(store.remove(item), PasswordStatus::Success);
    EXPECT_EQ(store.find(anyAuth, &pw), PasswordStatus::ItemNotFound);
    EXPECT_EQ(store.remove(item), PasswordStatus::InvalidItemRef);
}

}   // namespace
