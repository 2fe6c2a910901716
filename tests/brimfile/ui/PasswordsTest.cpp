// Site passwords in the keychain (the in-memory store), and legacy "Pass"
// values moving there when they are loaded.
#include "PrefsFixture.h"

#include "brimfile/ui/PassFunctions.h"

#include <gtest/gtest.h>

namespace brimfile::test {

namespace {

using platform::PasswordStatus;

class PasswordsTest : public PrefsFixture {};

TEST_F(PasswordsTest, TheSiteItem) {
    // The port is split off at the colon and does not stay in the server name. A host without one
    // gives port 0, as the last check shows.
    platform::InternetPassword a = SitePasswordItem("ftp.example.org:2121", "joe");
    EXPECT_EQ(a.server, "ftp.example.org");
    EXPECT_EQ(a.port, 2121);
    EXPECT_EQ(a.account, "joe");
    // The protocol code has four characters, and the blank at its end is one of them.
    EXPECT_EQ(a.protocol, platform::passwordCode("ftp "));
    EXPECT_EQ(a.authenticationType, 0u) << "any authentication type";
    EXPECT_EQ(SitePasswordItem("host", "u").port, 0);
}

TEST_F(PasswordsTest, SavingAndLoadingAsOneTable) {
    struct Case {
        const char* what;
        const char* before;       // password in the store before (null: none)
        const char* save;         // the password saved
        PasswordStatus failure;   // every store call answers this
        const char* after;        // password in the store after (null: none)
        int adds, removes;
    };
    // The counts tell the ways of saving apart: replacing "old" by "new" costs one removal and one
    // addition, while saving an equal password touches nothing.
    const Case cases[] = {
        {"a new site is added", nullptr, "pw1", PasswordStatus::Success, "pw1", 1, 0},
        {"the same password writes nothing", "pw1", "pw1", PasswordStatus::Success, "pw1", 0, 0},
        {"another one is delete then add", "old", "new", PasswordStatus::Success, "new", 1, 1},
        {"an empty one changes nothing", "old", "", PasswordStatus::Success, "old", 0, 0},
        {"no keychain stores nothing", nullptr, "pw", PasswordStatus::NoKeychain, nullptr, 0, 0},
        {"an error stores nothing", nullptr, "pw", PasswordStatus::Failed, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row gets an empty store of its own, so no password and no count is carried over
        // from the row before.
        store = std::make_shared<platform::MemoryPasswordStore>();
        platform::PasswordStore::setStandard(store);
        const auto item = SitePasswordItem("host:21", "user");
        if (c.before) {
            auto withAuth = item;
            // The earlier password is stored with a definite authentication type, while the item
            // used for searching has 0. Saving has to find it all the same; otherwise it would add
            // a second entry.
            withAuth.authenticationType = platform::passwordCode("dflt");
            ASSERT_EQ(store->add(withAuth, c.before), PasswordStatus::Success);
        }
        // Putting the earlier password in place has already counted as an addition, so only the
        // difference is compared below. Nothing has been removed yet, so that count needs no such
        // start value.
        const int addsBefore = store->adds();
        store->failWith(c.failure);
        StoreSitePassword("host:21", "user", c.save);   // reports nothing
        // The failure is lifted before looking, so that the search reports what is really in the
        // store and not the failure set for the save.
        store->failWith(PasswordStatus::Success);
        std::string found;
        PasswordStatus st = store->find(item, &found);
        if (c.after) {
            EXPECT_EQ(st, PasswordStatus::Success);
            EXPECT_EQ(found, c.after);
        } else {
            EXPECT_EQ(st, PasswordStatus::ItemNotFound);
        }
        EXPECT_EQ(store->adds() - addsBefore, c.adds);
        EXPECT_EQ(store->removes(), c.removes);

        // Loading with an empty "Pass" gives the keychain's password.
        EXPECT_STREQ(LoadSitePassword("host:21", "user", "").c_str(), c.after ? c.after : "");
        store->failWith(PasswordStatus::NoKeychain);
        EXPECT_STREQ(LoadSitePassword("host:21", "user", "").c_str(), "") << "no keychain: no password";
    }
}

TEST_F(PasswordsTest, ALegacyPassMovesOnLoad) {
    YString scrambled("legacy");
    // Encodes the string in place, so the loop below gets one encoded and one plain value. Both
    // have to load as the same password.
    EncodePass(scrambled);
    for (const YString& stored : {scrambled, YString("legacy")}) {
        SCOPED_TRACE(stored.c_str());
        store = std::make_shared<platform::MemoryPasswordStore>();
        platform::PasswordStore::setStandard(store);
        // Starts at None so that Moved can only have been set by the call.
        LegacyPass legacy = LegacyPass::None;
        EXPECT_STREQ(LoadSitePassword("h", "u", stored, &legacy).c_str(), "legacy");
        EXPECT_EQ(legacy, LegacyPass::Moved);
        std::string found;
        ASSERT_EQ(store->find(SitePasswordItem("h", "u"), &found), PasswordStatus::Success);
        EXPECT_EQ(found, "legacy");
    }
    // A keychain that cannot take it: the password serves this run only.
    store->failAddWith(PasswordStatus::NoKeychain);
    // The store from the last pass still holds the password for "h", so another host is used, for
    // which nothing is stored yet.
    LegacyPass legacy = LegacyPass::None;
    EXPECT_STREQ(LoadSitePassword("other", "u", scrambled, &legacy).c_str(), "legacy");
    EXPECT_EQ(legacy, LegacyPass::NotMoved);
    // Only adding was made to fail, so this search still answers truthfully. The null pointer asks
    // for the status without the password.
    EXPECT_EQ(store->find(SitePasswordItem("other", "u"), nullptr), PasswordStatus::ItemNotFound);
    // An empty "Pass" reports no legacy value.
    LoadSitePassword("h", "u", "", &legacy);
    // The variable still held NotMoved from the call before, so None shows that loading sets it
    // each time and does not leave an old answer in place.
    EXPECT_EQ(legacy, LegacyPass::None);
}

}   // namespace

}   // namespace brimfile::test
