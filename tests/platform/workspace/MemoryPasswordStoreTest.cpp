// The in-memory password store answers as the desktop's store does.
#include "platform/workspace/MemoryPasswordStore.h"

#include <gtest/gtest.h>

namespace {

using platform::InternetPassword;
using platform::PasswordStatus;

// Builds items that differ in the authentication type alone, so the tests turn on that field.
InternetPassword item(const char* auth) {
    return {"ftp.example.org", "joe", 21, platform::passwordCode("ftp "), platform::passwordCode(auth)};
}

TEST(MemoryPasswordStore, FindAddRemoveAndFailures) {
    platform::MemoryPasswordStore store;
    std::string pw;
    InternetPassword query = item("dflt");
    // A type of 0 in a query matches whatever type the stored item has.
    query.authenticationType = 0;
    EXPECT_EQ(store.find(query, &pw), PasswordStatus::ItemNotFound);
    EXPECT_EQ(store.add(item("dflt"), "one"), PasswordStatus::Success);
    // A refused duplicate does not replace the password: the find below still gives "one".
    EXPECT_EQ(store.add(item("dflt"), "two"), PasswordStatus::DuplicateItem);
    InternetPassword found;
    EXPECT_EQ(store.find(query, &pw, &found), PasswordStatus::Success) << "any authentication type";
    EXPECT_EQ(pw, "one");
    EXPECT_EQ(found, item("dflt"));
    EXPECT_EQ(store.find(item("form"), &pw), PasswordStatus::ItemNotFound) << "a given type must match";
    // The set status answers the find and the remove that follow, until Success is set again. The
    // stored item survives this.
    store.failWith(PasswordStatus::NoKeychain);
    EXPECT_EQ(store.find(query, &pw), PasswordStatus::NoKeychain);
    EXPECT_EQ(store.remove(found), PasswordStatus::NoKeychain);
    store.failWith(PasswordStatus::Success);
    EXPECT_EQ(store.remove(found), PasswordStatus::Success);
    // Removing an item that is gone has a status of its own, not ItemNotFound.
    EXPECT_EQ(store.remove(found), PasswordStatus::InvalidItemRef);
}

TEST(PasswordStore, CodesAsText) {
    // The first character goes into the highest byte: 'f' is 0x66.
    EXPECT_EQ(platform::passwordCode("ftp "), 0x66747020u);
    EXPECT_EQ(platform::passwordCodeText(0x66747020u), "ftp ");
    EXPECT_EQ(platform::passwordCode(""), 0u);
}

}   // namespace
