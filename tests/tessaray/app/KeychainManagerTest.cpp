// The keychain manager over the in-memory password store: the items it
// writes, what it logs, and which store answers become which raised text.
#include "tessaray/app/TYAppController.h"
#include "tessaray/app/TYKeychainManager.h"

#include "platform/core/Log.h"
#include "platform/ui/AlertScript.h"
#include "platform/workspace/MemoryPasswordStore.h"
#include "platform/workspace/SecretServicePasswordStore.h"
#include "tessaray/remote/ftp/TYFTPFileSystemRep.h"
#include "support/TempPath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tessaray;
using platform::InternetPassword;
using platform::PasswordStatus;

// The authentication type expected in the manager's items. It is written out instead of taken from
// TYKeychainManager::kAuthenticationType, so a change of that constant fails the item comparisons
// below.
constexpr std::uint32_t kRpaa = 0x72706161;

// Gives each test an empty store and an empty log. The store is shared between the fixture and
// PasswordStore, so a test can plant items, make single operations fail and count writes on the
// very object the manager works with.
class KeychainManagerTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::MemoryPasswordStore> store = std::make_shared<platform::MemoryPasswordStore>();
    std::vector<std::string> logs;
    std::function<void(const std::string&)> previousSink;
    platform::Ref<TYKeychainManager> keychain = TYKeychainManager::defaultManager();

    void SetUp() override {
        platform::PasswordStore::setStandard(store);
        previousSink = platform::setLogSink([this](const std::string& line) { logs.push_back(line); });
        // Turns a failure reported by the alert script into a test failure. The handler captures
        // nothing, so unlike the log sink it can stay installed when the fixture is gone.
        platform::ui::AlertScript::setFailureHandler([](const std::string& p) { ADD_FAILURE() << p; });
    }
    void TearDown() override {
        platform::setLogSink(previousSink);
        platform::PasswordStore::setStandard(nullptr);
    }

    // The item the manager is expected to use for FTP when the caller gives port 0. Tests use it
    // both to plant an item behind the manager's back and to find what the manager wrote, and
    // change its port for servers on another one.
    static InternetPassword ftpItem(const std::string& user = "joe", const std::string& host = "ftp.a") {
        return {host, user, 21, platform::passwordCode("ftp "), kRpaa};
    }

    // The reason a call raises, "" when it raises nothing; the kind too.
    template <class F> std::string raised(F&& call, bool* invalidArgument = nullptr) {
        // Only TYKeychainException is caught; another exception escapes and fails the test. The
        // flag is written only when the call raises, so after a quiet call it still has the value
        // the caller gave it.
        try {
            call();
        } catch (const TYKeychainException& e) {
            if (invalidArgument) *invalidArgument = e.isInvalidArgument();
            return e.what();
        }
        return "";
    }
};

TEST_F(KeychainManagerTest, ItemsCarryTheProtocolsCodeAndPort) {
    struct Row {
        const char* protocol;
        std::uint16_t port;   // given by the caller
        const char* code;     // stored protocol code ("" = 0)
        std::uint16_t storedPort;
    };
    // Codes are four characters, padded with a space where the name is shorter. A port given by
    // the caller wins over the protocol's, as the 2121 row shows. Protocol names are
    // case-sensitive: "ftp" is not known, yet its password is still stored, under code 0 and port
    // 0.
    const Row rows[] = {
        {"FTP", 0, "ftp ", 21},          {"Public FTP", 0, "ftp ", 21},
        {"SSH", 0, "ssh ", 22},          {"SFTP", 0, "sftp", 115},
        {"UNIX", 0, "rxec", 512},        {"SCPPassword", 0, "scpp", 0},
        {"SCPPassPhrase", 0, "scpr", 0}, {"ftp", 0, "", 0},
        {"FTP", 2121, "ftp ", 2121},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.protocol);
        // A new store for each row keeps the count at one and items()[0] the row's own item. The
        // manager was fetched before and still writes here, since it asks for the standard store
        // on each call.
        store = std::make_shared<platform::MemoryPasswordStore>();
        platform::PasswordStore::setStandard(store);
        keychain->storePassword("pw", "joe", "host", row.protocol, row.port);
        ASSERT_EQ(store->items().size(), 1u);
        const InternetPassword& item = store->items()[0].first;
        EXPECT_EQ(item, (InternetPassword{"host", "joe", row.storedPort, platform::passwordCode(row.code), kRpaa}));
        EXPECT_EQ(store->items()[0].second, "pw");
        // Reading with the same name and port must lead to the same item, also for the unknown
        // protocol.
        EXPECT_EQ(keychain->passwordForUser("joe", "host", row.protocol, row.port), "pw");
    }
}

TEST_F(KeychainManagerTest, PublicFtpAndFtpShareOneItemAndSamePasswordWritesNothing) {
    keychain->storePassword("pw", "joe", "ftp.a", "Public FTP", 0);
    EXPECT_EQ(keychain->passwordForUser("joe", "ftp.a", "FTP", 0), "pw");
    // Port 0 and an explicit 21 name the same FTP item.
    EXPECT_EQ(keychain->passwordForUser("joe", "ftp.a", "FTP", 21), "pw");
    logs.clear();
    keychain->storePassword("pw", "joe", "ftp.a", "FTP", 0);
    // The counter runs from the start of the test, so 1 is the first store alone: the second one
    // read the current password, found it equal and stopped there.
    EXPECT_EQ(store->adds(), 1);
    EXPECT_EQ(store->removes(), 0);
    // The streamed text is evaluated only when the check fails, and then logs has a front element.
    EXPECT_TRUE(logs.empty()) << logs.front();
    EXPECT_EQ(keychain->passwordForUser("jim", "ftp.a", "FTP", 0), std::nullopt);
    EXPECT_EQ(keychain->passwordForUser("joe", "ftp.a", "SFTP", 0), std::nullopt);
}

// A password is never changed in place. The manager reads the current one, removes the item when
// the two differ and adds a new one, so a failing add after the remove would leave no item.
TEST_F(KeychainManagerTest, NewPasswordIsDeleteThenAddBothLogged) {
    keychain->storePassword("old", "joe", "ftp.a", "FTP", 0);
    logs.clear();
    keychain->storePassword("new", "joe", "ftp.a", "FTP", 0);
    EXPECT_EQ(store->removes(), 1);
    ASSERT_EQ(store->items().size(), 1u);
    EXPECT_EQ(store->items()[0].second, "new");
    EXPECT_EQ(logs, (std::vector<std::string>{"Password deleted in keychain for FTP:joe@ftp.a",
                                              "Password stored in keychain for FTP:joe@ftp.a"}));
}

// An empty stored password counts as no current password, so the manager skips the remove and goes
// straight to the add. The store answers that the item exists, and this is logged and not raised;
// the caller's "new" is not saved.
TEST_F(KeychainManagerTest, EmptyStoredPasswordStaysAndTheAddLogsADuplicate) {
    store->put(ftpItem(), "");
    keychain->storePassword("new", "joe", "ftp.a", "FTP", 0);
    EXPECT_EQ(store->removes(), 0);
    ASSERT_EQ(store->items().size(), 1u);
    EXPECT_EQ(store->items()[0].second, "");
    EXPECT_EQ(logs,
              std::vector<std::string>{"The password you entered is already stored in the keychain for joe@ftp.a"});
}

TEST_F(KeychainManagerTest, EmptyNamesNeverReachTheKeychain) {
    // A store that raises on every call shows any call that reaches it.
    store->failWith(PasswordStatus::NoKeychain);
    struct Row {
        const char *user, *host, *protocol, *password;
    };
    const Row rows[] = {{"", "h", "FTP", "pw"}, {"u", "", "FTP", "pw"}, {"u", "h", "", "pw"}, {"u", "h", "FTP", ""}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.user) + "|" + r.host + "|" + r.protocol + "|" + r.password);
        // The row with an empty password concerns storing only. Its names are complete, so a read
        // or delete with them would go on to the store.
        if (*r.password) {
            EXPECT_EQ(
                raised([&] { EXPECT_EQ(keychain->passwordForUser(r.user, r.host, r.protocol, 0), std::nullopt); }), "");
            EXPECT_EQ(raised([&] { keychain->removePasswordForUser(r.user, r.host, r.protocol, 0); }), "");
        }
        EXPECT_EQ(raised([&] { keychain->storePassword(r.password, r.user, r.host, r.protocol, 0); }), "");
    }
    // A null dictionary is treated like empty names: the read gives no password and the store
    // writes nothing.
    EXPECT_EQ(keychain->passwordForConnectionDictionary(nullptr), std::nullopt);
    keychain->storePasswordForConnectionDictionary(nullptr);
    EXPECT_TRUE(logs.empty());
}

TEST_F(KeychainManagerTest, NoKeychainRaisesOnReadAndStoreButDeleteDoesNothing) {
    store->failWith(PasswordStatus::NoKeychain);
    // Starts as true so that the check below proves the exception set it to false: a missing
    // keychain is not the caller's argument error.
    bool invalid = true;
    EXPECT_EQ(raised([&] { (void)keychain->passwordForUser("joe", "ftp.a", "FTP", 0); }, &invalid),
              "Can't get default keychain!");
    EXPECT_FALSE(invalid);
    EXPECT_EQ(raised([&] { keychain->storePassword("pw", "joe", "ftp.a", "FTP", 0); }), "Can't get default keychain!");
    EXPECT_EQ(raised([&] { keychain->removePasswordForUser("joe", "ftp.a", "FTP", 0); }), "");
    EXPECT_TRUE(logs.empty());
}

// Drives one manager call per row with one store operation set to fail, and compares the raised
// text and its kind. The call has to get as far as the failing operation, which is what the stored
// flag arranges.
TEST_F(KeychainManagerTest, StoreAnswersBecomeRaisedTextsOrLogs) {
    enum Op { Read, Store, Delete };
    enum Failing { Find, Add, Remove };
    struct Row {
        Op op;
        bool stored;   // an item with another password is there first
        Failing failing;
        PasswordStatus status;
        const char* text;   // raised ("" none)
        bool invalidArgument;
    };
    const Row rows[] = {
        {Read, true, Find, PasswordStatus::BufferTooSmall, "Password buffer too small for keychain!", true},
        {Read, true, Find, PasswordStatus::Failed, "", false},
        {Store, true, Find, PasswordStatus::BufferTooSmall, "Password buffer too small for keychain!", true},
        {Store, true, Find, PasswordStatus::Failed, "", false},   // no current password: the add reports a duplicate
        {Store, true, Remove, PasswordStatus::InvalidItemRef, "Invalid reference to the keychain item for joe@ftp.a",
         true},
        {Store, true, Remove, PasswordStatus::NoKeychain, "Can't get default keychain!", false},
        {Store, true, Remove, PasswordStatus::Failed, "Unknown problem accessing keychain!", false},
        {Store, false, Add, PasswordStatus::DataTooLarge,
         "Can't store the password for joe@ftp.a: it is too long for the keychain!", true},
        {Store, false, Add, PasswordStatus::Failed, "Unknown problem accessing keychain!", false},
        {Delete, true, Find, PasswordStatus::BufferTooSmall, "Password buffer too small for keychain!", true},
        {Delete, true, Find, PasswordStatus::Failed, "Unknown problem finding keychain item!", false},
        {Delete, true, Remove, PasswordStatus::InvalidItemRef,
         "Invalid reference to the keychain item for FTP:joe@ftp.a", true},
        {Delete, true, Remove, PasswordStatus::NoKeychain, "Can't get default keychain!", false},
        {Delete, true, Remove, PasswordStatus::Failed, "Unknown problem accessing keychain!", false},
    };
    for (const auto& row : rows) {
        // The enums print as numbers in their order of declaration: "op 1 failing 2" is a Store
        // whose Remove fails.
        SCOPED_TRACE(::testing::Message()
                     << "op " << row.op << " failing " << row.failing << " status " << static_cast<int>(row.status));
        store = std::make_shared<platform::MemoryPasswordStore>();
        platform::PasswordStore::setStandard(store);
        // "old" differs from the "new" stored below, so a Store row finds it, tries to replace it
        // and reaches the remove. The rows that fail the add start without an item, so there is
        // nothing to remove first.
        if (row.stored) store->put(ftpItem(), "old");
        if (row.failing == Find) store->failFindWith(row.status);
        if (row.failing == Add) store->failAddWith(row.status);
        if (row.failing == Remove) store->failRemoveWith(row.status);
        bool invalid = false;
        const std::string text = raised(
            [&] {
                if (row.op == Read) {
                    // Checked only when the call returns: in the BufferTooSmall row it raises
                    // before the comparison.
                    EXPECT_EQ(keychain->passwordForUser("joe", "ftp.a", "FTP", 0), std::nullopt);
                }
                if (row.op == Store) keychain->storePassword("new", "joe", "ftp.a", "FTP", 0);
                if (row.op == Delete) keychain->removePasswordForUser("joe", "ftp.a", "FTP", 0);
            },
            &invalid);
        EXPECT_EQ(text, row.text);
        // The kind means something only when an exception was raised; in the quiet rows the flag
        // is still the false from above.
        if (*row.text) {
            EXPECT_EQ(invalid, row.invalidArgument);
        }
    }
}

// Checks both sides of the limit: 1024 bytes are read back whole, one more raises. The items are
// planted with put, which takes the long one that the manager would refuse to store.
TEST_F(KeychainManagerTest, ThePasswordReadAreaHolds1024Bytes) {
    const std::string full(1024, 'x');
    store->put(ftpItem(), full);
    EXPECT_EQ(keychain->passwordForUser("joe", "ftp.a", "FTP", 0), full);
    store->put(ftpItem("ann"), full + "y");
    bool invalid = false;
    EXPECT_EQ(raised([&] { (void)keychain->passwordForUser("ann", "ftp.a", "FTP", 0); }, &invalid),
              "Password buffer too small for keychain!");
    EXPECT_TRUE(invalid);
    // What could never be read back is not stored.
    EXPECT_EQ(raised([&] { keychain->storePassword(full + "y", "bob", "ftp.a", "FTP", 0); }),
              "Can't store the password for bob@ftp.a: it is too long for the keychain!");
    // The two planted items, joe's and ann's; bob's refused password left nothing behind.
    EXPECT_EQ(store->items().size(), 2u);
}

// Deleting twice shows both outcomes, and neither raises. The log line carries the protocol name
// as the caller gave it.
TEST_F(KeychainManagerTest, DeletingRemovesTheItemAndAMissingOneOnlyLogs) {
    keychain->storePassword("pw", "joe", "ftp.a", "SFTP", 0);
    logs.clear();
    keychain->removePasswordForUser("joe", "ftp.a", "SFTP", 0);
    EXPECT_TRUE(store->items().empty());
    keychain->removePasswordForUser("joe", "ftp.a", "SFTP", 0);
    EXPECT_EQ(logs, (std::vector<std::string>{"Password deleted in keychain for SFTP:joe@ftp.a",
                                              "Couldn't find password in keychain for SFTP:joe@ftp.a"}));
}

TEST_F(KeychainManagerTest, NamesAndPasswordsAreTheirUtf8BytesAndNamesAreCutAt255) {
    // A hex escape in a literal takes in every hex digit that follows, so the letter after one
    // must not be a to f or a digit. Here "s" ends it.
    const std::string password = "p\xC3\xA4ss \xE2\x82\xAC";   // "päss €", as typed
    const std::string longHost(300, 'h');
    keychain->storePassword(password, "j\xC3\xB6rg", longHost, "FTP", 0);
    ASSERT_EQ(store->items().size(), 1u);
    EXPECT_EQ(store->items()[0].second, password);
    EXPECT_EQ(store->items()[0].first.server, std::string(255, 'h'));
    EXPECT_EQ(store->items()[0].first.account, "j\xC3\xB6rg");
    // The read passes all 300 characters and still finds the item, so lookups cut the host in the
    // same way. Hosts that agree in their first 255 bytes therefore share an item when user,
    // protocol and port agree too.
    EXPECT_EQ(keychain->passwordForUser("j\xC3\xB6rg", longHost, "FTP", 0), password);
    // Bytes that are no UTF-8 read as no password.
    store->put(ftpItem("raw"), "\xFF\xFE");
    // The item exists, but the byte 0xFF occurs nowhere in UTF-8, so the text can't be decoded and
    // the read gives nothing instead of raising.
    EXPECT_EQ(keychain->passwordForUser("raw", "ftp.a", "FTP", 0), std::nullopt);
}

// Goes through the three ways to name a server: separate values, a connection dictionary and a
// site object. All of them must arrive at the same item for the same user, host, protocol and
// port. The items pile up in one store, so the order of the steps matters.
TEST_F(KeychainManagerTest, DictionariesAndSites) {
    platform::Dictionary dict{{"TYRemoteUsername", "joe"},
                              {"TYRemoteHostName", "ftp.a"},
                              {"TYFSRepProtocolName", "Public FTP"},
                              {"TYRemotePassword", "pw"}};
    keychain->storePasswordForConnectionDictionary(dict);
    EXPECT_EQ(keychain->passwordForConnectionDictionary(dict), "pw");
    std::string stored;
    ASSERT_EQ(store->find(ftpItem(), &stored), PasswordStatus::Success) << "no port: the protocol's";
    EXPECT_EQ(stored, "pw");

    // A server on a port of its own keeps a password of its own, under that
    // port, whether the port comes as a number or as text.
    for (const platform::Value& port : {platform::Value(std::string("21021")), platform::Value(21021)}) {
        platform::Dictionary other = dict;
        other["TYRemoteHostPort"] = port;
        other["TYRemotePassword"] = "other";
        keychain->storePasswordForConnectionDictionary(other);
        EXPECT_EQ(keychain->passwordForConnectionDictionary(other), "other");
        InternetPassword item = ftpItem();
        item.port = 21021;
        ASSERT_EQ(store->find(item, &stored), PasswordStatus::Success);
        EXPECT_EQ(stored, "other");
    }
    // Had a port been ignored, "other" would have replaced the password under port 21, and this
    // read would show it.
    EXPECT_EQ(keychain->passwordForConnectionDictionary(dict), "pw");

    auto site = platform::make<TYFTPFileSystemRep>();
    site->remoteUserName("joe");
    site->remoteHostName("ftp.a");
    site->remoteHostPort(2121);
    EXPECT_EQ(keychain->portForFileSystemRep(site), 2121);
    EXPECT_EQ(keychain->protocolForFileSystemRep(site), platform::passwordCode("ftp "));
    EXPECT_EQ(keychain->passwordForFileSystemRep(site), std::nullopt) << "nothing is stored for port 2121 yet";
    // The port is taken from the site at each call. Moved to 21021, the same object reads the
    // password that was stored through a dictionary.
    site->remoteHostPort(21021);
    EXPECT_EQ(keychain->passwordForFileSystemRep(site), "other");
    // Back to 2121 before storing; otherwise "pw2" would replace the password under 21021.
    site->remoteHostPort(2121);

    keychain->storePassword("pw2", site);
    EXPECT_EQ(keychain->passwordForFileSystemRep(site), "pw2");
    InternetPassword item = ftpItem();
    item.port = 2121;
    ASSERT_EQ(store->find(item, &stored), PasswordStatus::Success);
    EXPECT_EQ(stored, "pw2");
    EXPECT_EQ(keychain->passwordForConnectionDictionary(dict), "pw") << "the port-21 server's password stays";

    // The site's store shows a failure instead of raising it.
    store->failWith(PasswordStatus::NoKeychain);
    // The expected alert has to be scripted before the call that shows it. No exception may leave
    // that call, and remaining() at 0 proves that the alert did appear.
    platform::ui::AlertScript script;
    script.expect("Alert",
                  "Tessaray was unable to store the password you have entered for the following reason:\n"
                  "\"Can't get default keychain!\"\n"
                  "Your password will not be saved. Please run the Keychain Access application to review your "
                  "Keychain settings.",
                  1);
    keychain->storePassword("pw3", site);
    EXPECT_EQ(script.remaining(), 0);
}

// Without a Secret Service the desktop store is no keychain: reading and
// storing raise, deleting does nothing. The bus address names a socket that
// does not exist, so the user's own bus and keyring are never reached.
TEST_F(KeychainManagerTest, NoKeychainWithoutABus) {
    // mkdtemp writes the folder's real name over the X's in place, so the path is complete only
    // after the call.
    std::string folder = testsupport::TempPath("ty-nobus-XXXXXX");
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    // Copied into a string, because setenv may invalidate the pointer that getenv returned. The
    // optional keeps an unset variable apart from an empty one.
    std::optional<std::string> saved;
    if (const char* v = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved = v;
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + std::string(folder) + "/no-bus").c_str(), 1);
    // Created after the address is set, so whenever this store connects it sees the address
    // without a socket. TearDown clears it like the fixture's own.
    platform::PasswordStore::setStandard(std::make_shared<platform::SecretServicePasswordStore>());

    EXPECT_EQ(raised([&] { (void)keychain->passwordForUser("joe", "ftp.a", "FTP", 0); }),
              "Can't get default keychain!");
    EXPECT_EQ(raised([&] { keychain->storePassword("pw", "joe", "ftp.a", "FTP", 0); }), "Can't get default keychain!");
    EXPECT_EQ(raised([&] { keychain->removePasswordForUser("joe", "ftp.a", "FTP", 0); }), "");

    // The environment belongs to the whole process, so later tests would see the changed address.
    // The checks above are EXPECTs, which go on after a failure, and so this point is still
    // reached.
    if (saved)
        setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::filesystem::remove_all(folder);
}

TEST(PasswordText, EncodingTable) {
    struct Row {
        const char* plain;
        const char* encoded;
    };
    // The text is written from its last character to its first, each as four upper-case hex digits
    // of its code times 4. For "abc", c is 0x63 * 4 = 018C, b gives 0188 and a gives 0184.
    const Row rows[] = {
        {"abc", "018C01880184"},
        {"a", "0184"},
        {"\xC3\xA9t\xC3\xA9", "03A401D003A4"},   // "été": characters up to U+00FF come back as they were
        {"p@ss word!", "0084019001C801BC01DC008001CC01CC010001C0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.plain);
        EXPECT_EQ(TYAppController::encPass(row.plain), row.encoded);
        EXPECT_EQ(TYAppController::decPass(row.encoded), row.plain);
    }
    // Kept out of the table because it has no way back: decoding an empty text gives no value, not
    // an empty password.
    EXPECT_EQ(TYAppController::encPass(""), "");
}

TEST(PasswordText, DecodingEdges) {
    struct Row {
        const char* encoded;
        std::optional<std::string> plain;
    };
    // Groups of four digits are read from the last to the first, divided by 4 and cut to eight
    // bits. In "12345678", 0x5678 / 4 = 0x159E gives U+009E, then 0x1234 / 4 = 0x48D gives U+008D.
    // In "01840000" the zero group is read first and ends the text before the "a"; in "00000184"
    // it comes after the "a".
    const Row rows[] = {
        {"", std::nullopt},
        {"018C0", std::nullopt},            // length 5
        {"018c01880184", "abc"},            // lower-case digits read the same
        {"12345678", "\xC2\x9E\xC2\x8D"},   // any 8 characters decode, to other characters
        {"01840000", ""},                   // a zero byte ends the text early
        {"00000184", "a"},
        {"zzzz0184", "a"},   // a group that starts with no digit gives 0
        {"01840188", "ba"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.encoded);
        EXPECT_EQ(TYAppController::decPass(row.encoded), row.plain);
    }
    // A code unit above 255 keeps its low eight bits: U+0151 "ő" is 0x51 "Q".
    EXPECT_EQ(TYAppController::encPass("\xC5\x91"), "0144");
    // The cut comes before the multiplication: 0x51 * 4 is 0144, where the whole 0x151 would give
    // 0544. The lost bits can't be recovered, so such a password does not survive the round trip.
    EXPECT_EQ(TYAppController::decPass(TYAppController::encPass("\xC5\x91")), "Q");
    // Long passwords come back whole.
    const std::string longPassword(250, 'k');
    // 250 characters become 1000 hex digits, and none may be dropped on either way.
    EXPECT_EQ(TYAppController::decPass(TYAppController::encPass(longPassword)), longPassword);
}

}   // namespace
