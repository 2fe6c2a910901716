// The keychain manager against a real gnome-keyring. This program runs only
// through tests/platform/workspace/keyring/run-on-private-bus.sh, which
// starts a private session bus and a keyring in a temporary home: the
// user's keyring is never touched.
#include "tessaray/app/TYKeychainManager.h"

#include "platform/core/Log.h"
#include "platform/workspace/SecretServicePasswordStore.h"
#include "support/RealPeer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace tessaray;
using platform::InternetPassword;
using platform::PasswordStatus;

// Puts the manager over the desktop store and checks it along a second path: the test calls the
// manager, then reads the same items straight from the store. The standard store and the log sink
// are set through static calls and outlive a fixture, so SetUp installs both and TearDown takes
// them out again.
class KeychainOnGnomeKeyring : public ::testing::Test {
protected:
    std::shared_ptr<platform::SecretServicePasswordStore> store =
        std::make_shared<platform::SecretServicePasswordStore>();
    // Fetched before SetUp installs the store, which works because the manager looks for the
    // standard store when it is called.
    platform::Ref<TYKeychainManager> keychain = TYKeychainManager::defaultManager();
    std::vector<std::string> logs;
    std::function<void(const std::string&)> previousSink;

    void SetUp() override {
        const char* v = std::getenv("TY_PRIVATE_SECRET_SERVICE");
        // This guard has to come first: a failed ASSERT leaves SetUp and googletest then skips the
        // test body, so nothing is written to a bus that was not announced as private.
        ASSERT_TRUE(v && std::string(v) == "1") << "run through run-on-private-bus.sh, never on the user's session bus";
        const char* missing = std::getenv("TY_KEYRING_MISSING");
        // An unset variable becomes an empty text in the message, because adding a null char
        // pointer to a std::string is undefined.
        REQUIRE_REAL_PEER(!missing, std::string("gnome-keyring or dbus-daemon is missing (apt-get install "
                                                "gnome-keyring dbus-daemon): ") +
                                        (missing ? missing : ""));
        platform::PasswordStore::setStandard(store);
        // The sink holds this fixture's address, so TearDown must replace it before the fixture is
        // destroyed.
        previousSink = platform::setLogSink([this](const std::string& line) { logs.push_back(line); });
        // An item this test never stores. Any status but NoKeychain, a miss included, shows that
        // the daemon is up.
        InternetPassword probe{"probe", "probe", 1, 0, 0};
        std::string pw;
        // The keyring daemon registers on the bus shortly after it started.
        ASSERT_TRUE(testsupport::waitFor([&] { return store->find(probe, &pw) != PasswordStatus::NoKeychain; },
                                         "the keyring to answer on the private bus"));
    }
    void TearDown() override {
        platform::setLogSink(previousSink);
        platform::PasswordStore::setStandard(nullptr);
    }

    // The keyring's own item for the login, read past the manager.
    std::string stored(const std::string& user, const std::string& host, const char* code, std::uint16_t port) {
        std::string pw;
        InternetPassword item{host, user, port, platform::passwordCode(code), TYKeychainManager::kAuthenticationType};
        return store->find(item, &pw) == PasswordStatus::Success ? pw : "<none>";
    }
};

// Later steps start from the items that earlier ones left in the keyring, so moving or dropping a
// step changes the reads and logs expected after it.
TEST_F(KeychainOnGnomeKeyring, StoreFindReplaceDelete) {
    const std::string password = "s3cret \xC3\xA9";
    keychain->storePassword(password, "joe", "ftp.a", "Public FTP", 0);
    EXPECT_EQ(stored("joe", "ftp.a", "ftp ", 21), password);
    EXPECT_EQ(keychain->passwordForUser("joe", "ftp.a", "FTP", 0), password) << "Public FTP and FTP share one item";
    EXPECT_EQ(keychain->passwordForUser("joe", "ftp.b", "FTP", 0), std::nullopt);

    // The same password again writes nothing; a new one replaces it.
    logs.clear();
    keychain->storePassword(password, "joe", "ftp.a", "FTP", 0);
    EXPECT_TRUE(logs.empty());
    keychain->storePassword("new", "joe", "ftp.a", "FTP", 0);
    EXPECT_EQ(logs, (std::vector<std::string>{"Password deleted in keychain for FTP:joe@ftp.a",
                                              "Password stored in keychain for FTP:joe@ftp.a"}));
    EXPECT_EQ(keychain->passwordForUser("joe", "ftp.a", "FTP", 0), "new");

    // SFTP and SSH items under their own ports.
    keychain->storePassword("s", "joe", "ftp.a", "SFTP", 0);
    keychain->storePassword("h", "joe", "ftp.a", "SSH", 0);
    EXPECT_EQ(stored("joe", "ftp.a", "sftp", 115), "s");
    EXPECT_EQ(stored("joe", "ftp.a", "ssh ", 22), "h");
    EXPECT_EQ(keychain->passwordForUser("joe", "ftp.a", "FTP", 0), "new");

    // An item longer than the read area, as another program may leave it.
    const InternetPassword longItem{"ftp.a", "long", 21, platform::passwordCode("ftp "),
                                    TYKeychainManager::kAuthenticationType};
    // Added through the store, because the manager refuses to store a password over 1024 bytes.
    ASSERT_EQ(store->add(longItem, std::string(1025, 'x')), PasswordStatus::Success);
    try {
        (void)keychain->passwordForUser("long", "ftp.a", "FTP", 0);
        ADD_FAILURE() << "a password of 1025 bytes was read";
    } catch (const TYKeychainException& e) {
        EXPECT_STREQ(e.what(), "Password buffer too small for keychain!");
    }
    // Removed through the store as well: the manager's delete looks the item up first and raises
    // when that lookup answers BufferTooSmall.
    EXPECT_EQ(store->remove(longItem), PasswordStatus::Success);

    logs.clear();
    for (const char* protocol : {"FTP", "SFTP", "SSH"}) keychain->removePasswordForUser("joe", "ftp.a", protocol, 0);
    keychain->removePasswordForUser("joe", "ftp.a", "FTP", 0);
    EXPECT_EQ(logs, (std::vector<std::string>{"Password deleted in keychain for FTP:joe@ftp.a",
                                              "Password deleted in keychain for SFTP:joe@ftp.a",
                                              "Password deleted in keychain for SSH:joe@ftp.a",
                                              "Couldn't find password in keychain for FTP:joe@ftp.a"}));
    EXPECT_EQ(stored("joe", "ftp.a", "ftp ", 21), "<none>");

    // A server on a port of its own keeps its password under that port.
    const platform::Dictionary site{{"TYRemoteUsername", "joe"},
                                    {"TYRemoteHostName", "ftp.a"},
                                    {"TYFSRepProtocolName", "FTP"},
                                    {"TYRemoteHostPort", "21021"},
                                    {"TYRemotePassword", "own"}};
    // The port is text here and is read as the number 21021, which takes the place of FTP's 21.
    keychain->storePasswordForConnectionDictionary(site);
    EXPECT_EQ(stored("joe", "ftp.a", "ftp ", 21021), "own");
    EXPECT_EQ(stored("joe", "ftp.a", "ftp ", 21), "<none>");
    EXPECT_EQ(keychain->passwordForConnectionDictionary(site), "own");
    // The port has to be given: with 0 the delete would look under 21 and leave this item behind.
    keychain->removePasswordForUser("joe", "ftp.a", "FTP", 21021);
    EXPECT_EQ(stored("joe", "ftp.a", "ftp ", 21021), "<none>");
}

}   // namespace
