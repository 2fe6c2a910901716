// SSH proxy passwords left in site documents by older versions: the start
// moves them into the keychain and rewrites the documents without them.
#include "LaunchFixture.h"

#include "tessaray/app/TYKeychainManager.h"
#include "platform/workspace/MemoryPasswordStore.h"

namespace launchtest {
namespace {

// Puts hand-written site documents into a temporary home, starts the program on them, then looks
// at three places: the text of the documents, the items of an in-memory password store and the
// recorded ends of the program. plist and key build the documents. SetUp has to install the store
// and write the documents before launch() runs, because the tests look for the changes straight
// after it. The store is reached through the process-wide standard store, so TearDown takes it out
// again. A second start within one test needs closeEverything() and resetGlobals() first.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
           "\n</dict>\n</plist>\n";
}

// Both strings go into the XML unescaped, so a value with & or < would make the document
// unreadable.
std::string key(const std::string& name, const std::string& value) {
    return "<key>" + name + "</key><string>" + value + "</string>";
}

// A document of an SSH site behind a proxy, as an older version wrote it.
std::string legacyProxyDocument(const std::string& proxyUser, const std::string& encodedPassword) {
    // The proxy host is the same for each document, so the proxy user alone tells the resulting
    // keychain items apart.
    return plist(key("TYRemoteHostName", "inner.example") + key("TYRemoteUsername", "ann") +
                 key("TYFSRepProtocolName", "SSH") + key("TYSSHUseProxy", "YES") +
                 key("TYSSHProxyHost", "gate.example") + key("TYSSHProxyUser", proxyUser) +
                 key("TYSSHProxyPass", encodedPassword) + key("TYConvertedWith", "3.0.8"));
}

class ProxyPasswordMigration : public LaunchFixture {
protected:
    // Held here as well as in the standard store, so that a test can look into it and make it
    // fail.
    std::shared_ptr<platform::MemoryPasswordStore> store;
    std::string support, document, nested, plain;

    void SetUp() override {
        // Has to come first: supportFolder() is built from home, which is empty until the base
        // class has made the temporary folders.
        LaunchFixture::SetUp();
        store = std::make_shared<platform::MemoryPasswordStore>();
        platform::PasswordStore::setStandard(store);
        support = supportFolder();
        document = support + "/inner.example@ann@SSH.tyd";
        nested = support + "/Work/deep.example@bob@SSH.tyd";
        plain = support + "/ftp.example@carl@FTP.tyd";
        // Also makes the support folder, as the parent of Work, so the three writes below find
        // their folders.
        fs::create_directories(support + "/Work");
        // The first document carries the current conversion mark: no conversion runs.
        writeFile(document, legacyProxyDocument("px", TYAppController::encPass("gate secret")));
        // One level down, so the start must search subfolders to reach it.
        writeFile(nested, legacyProxyDocument("py", TYAppController::encPass("other")));
        writeFile(plain, plist(key("TYRemoteHostName", "ftp.example") + key("TYRemoteUsername", "carl") +
                               key("TYFSRepProtocolName", "FTP")));
    }
    void TearDown() override {
        // The program is closed while the store is still installed, so a password request during
        // closing meets this store.
        LaunchFixture::TearDown();
        platform::PasswordStore::setStandard(nullptr);
    }

    platform::InternetPassword proxyItem(const std::string& user) const {
        // The documents name no proxy port, so 22 is the port the start has to fill in by itself.
        // A wrong port or protocol code would make find() miss the item.
        return {"gate.example", user, 22, platform::passwordCode("ssh "), TYKeychainManager::kAuthenticationType};
    }

    // The document holds no proxy password in any form, and kept the rest.
    void expectRewrittenWithoutPassword(const std::string& path) {
        SCOPED_TRACE(path);
        const std::string text = readFile(path);
        // Searches the raw text, so a key left behind with an empty value fails too.
        EXPECT_EQ(text.find("TYSSHProxyPass"), std::string::npos) << text;
        auto read = platform::PropertyList::read(path);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(read && read->isDictionary());
        EXPECT_EQ((*read)["TYSSHProxyUser"].stringValue().empty(), false);
        EXPECT_EQ((*read)["TYSSHProxyHost"], platform::Value("gate.example"));
        EXPECT_EQ((*read)["TYSSHUseProxy"], platform::Value("YES"));
        // writeFile leaves the mode to the umask, 0644 under a umask of 022, so 0600 has to come
        // from the rewriting.
        EXPECT_EQ(modeOf(path), 0600u);
    }
};

TEST_F(ProxyPasswordMigration, StartMovesThePasswordIntoTheKeychainOnce) {
    const std::string plainBefore = readFile(plain);
    {
        platform::ui::AlertScript script;
        launch();
    }
    expectRewrittenWithoutPassword(document);
    expectRewrittenWithoutPassword(nested);
    EXPECT_EQ(readFile(plain), plainBefore) << "a document without a proxy password is left as it is";
    // One item for each document with a password, px and py; the FTP site adds none.
    ASSERT_EQ(store->items().size(), 2u);
    std::string password;
    ASSERT_EQ(store->find(proxyItem("px"), &password), platform::PasswordStatus::Success);
    EXPECT_EQ(password, "gate secret");
    ASSERT_EQ(store->find(proxyItem("py"), &password), platform::PasswordStatus::Success);
    EXPECT_EQ(password, "other");

    // Opening the site finds the proxy password in the keychain (no
    // question about a missing one; the SSH class is not part of this
    // system), and neither opening nor quitting writes it back.
    setUserDefault("TYLocalSSHClientPath", platform::Value("/bin/true"));
    setUserDefault("TYLocalSCPClientPath", platform::Value("/bin/true"));
    {
        platform::ui::AlertScript script;
        script.expect("Alert", "Cannot find class object for SSH", 1);
        EXPECT_FALSE(controller->initiateConnectionWithDict(platform::Dictionary{{"TYRemoteHostName", "inner.example"},
                                                                                 {"TYRemoteUsername", "ann"},
                                                                                 {"TYFSRepProtocolName", "SSH"},
                                                                                 {"TYRemoteHostPort", ""}}));
        EXPECT_EQ(script.remaining(), 0);
        // Called directly, so the program only answers that it may quit and can be examined
        // further.
        EXPECT_TRUE(controller->applicationShouldTerminate());
    }
    expectRewrittenWithoutPassword(document);

    // The next start finds nothing to move.
    const std::string after = readFile(document);
    closeEverything();
    resetGlobals();
    {
        platform::ui::AlertScript script;
        launch();
    }
    EXPECT_EQ(readFile(document), after);
    // The same store serves both starts, so the count covers both: two from the first, none from
    // the second.
    EXPECT_EQ(store->adds(), 2);
}

TEST_F(ProxyPasswordMigration, WithoutSavedPasswordsOrKeychainThePasswordIsDroppedAllTheSame) {
    struct Row {
        const char* name;
        bool savesPasswords;
        bool keychain;
    };
    for (const Row& row : {Row{"passwords not saved", false, true}, Row{"no keychain", true, false}}) {
        SCOPED_TRACE(row.name);
        // The start rewrites this document, so each row needs it back with its password.
        writeFile(document, legacyProxyDocument("px", TYAppController::encPass("gate secret")));
        // A new store for each row, so an item from one row cannot be counted in the next.
        store = std::make_shared<platform::MemoryPasswordStore>();
        platform::PasswordStore::setStandard(store);
        if (!row.keychain) store->failWith(platform::PasswordStatus::NoKeychain);
        setUserDefault("TYSavesPasswords", platform::Value(row.savesPasswords ? "YES" : "NO"));
        {
            platform::ui::AlertScript script;   // no alert: opening the site asks later
            launch();
        }
        expectRewrittenWithoutPassword(document);
        store->failWith(platform::PasswordStatus::Success);
        EXPECT_TRUE(store->items().empty());
        // The counter is not set back between rows, so 0 after the second row covers both starts.
        EXPECT_EQ(terminated, 0);
        closeEverything();
        resetGlobals();
    }
}

}   // namespace
}   // namespace launchtest
