// The login panel on the real main interface file: the controls of each
// kind (with a picture of each), the connection dictionary built from the
// host field, the questions of the Login button, filling from site
// dictionaries, stored documents and the keychain, auto-login with Skip and
// Cancel, and the SSH proxy password panel. Opening the site is replaced:
// the tests see the dictionary the panel hands over.
#include "LaunchFixture.h"
#include "support/LogCapture.h"

#include "platform/core/ClassRegistry.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/net/Resolver.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/Panel.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/workspace/MemoryPasswordStore.h"

#include <mutex>

namespace launchtest {
namespace {

using platform::Dictionary;
using platform::Value;
using platform::ui::AlertScript;
using platform::ui::TextField;

// The controller with the opening of a site replaced: it keeps each
// connection dictionary and answers a site (the local one) or none.
class PanelController : public TYAppController {
public:
    std::vector<Dictionary> opened;
    bool succeeds = true;

    Ref<TYFileSystemRep> initiateConnectionWithDict(const Dictionary& dict) override {
        opened.push_back(dict);
        return succeeds ? getLocalViewer(0) : nullptr;
    }
    void startAutoLogin(std::vector<Dictionary> sites) {
        autoLoginArray_ = std::move(sites);
        currentAutoLoginEnum_ = 0;
        runLoginPanel(std::nullopt);
    }
    const Dictionary& lastLookUp() const { return currentLoginDict_; }
    Ref<platform::ui::Button> skipButton() const { return skipAutoButton_; }
    Ref<platform::ui::Button> cancelButton() const { return cancelAutoButton_; }
};

std::string text(const Dictionary& d, const std::string& key) {
    auto it = d.find(key);
    return it == d.end() ? std::string("<none>") : it->second.stringValue();
}

std::string loginName() { return platform::FileManager::userName(::geteuid()); }

class LoginPanelTest : public LaunchFixture {
protected:
    Ref<PanelController> panel;
    std::shared_ptr<platform::MemoryPasswordStore> store;
    // Whether the whole launch runs (it ends any auto-login, for good).
    virtual bool launches() const { return true; }

    void SetUp() override {
        LaunchFixture::SetUp();
        store = std::make_shared<platform::MemoryPasswordStore>();
        platform::PasswordStore::setStandard(store);
        platform::ClassRegistry::shared().registerClass<PanelController>("TYAppController");
        if (launches()) {
            launch();
        } else {
            makeController();
            ASSERT_TRUE(controller && controller->initGlobals());
        }
        panel = std::dynamic_pointer_cast<PanelController>(controller);
        ASSERT_TRUE(panel);
        if (launches()) {
            ASSERT_TRUE(panel->loginPanel()->isVisible());
        }
    }
    void TearDown() override {
        panel.reset();
        LaunchFixture::TearDown();
        platform::PasswordStore::setStandard(nullptr);
    }

    Ref<TextField> host() { return panel->remoteHostText(); }
    Ref<TextField> port() { return panel->remoteHostPortText(); }
    Ref<TextField> user() { return panel->remoteUserText(); }
    Ref<TextField> password() { return panel->currentPasswordText(); }
    Ref<TextField> folder() { return panel->directoryText(); }

    // Chooses a kind in the pop-up as the user does (its action runs).
    void choose(int kind) {
        auto popup = panel->protocolPopup();
        popup->chooseItemAtIndex(popup->indexOfItemWithTag(kind));
        ASSERT_EQ(panel->currentProtocol(), kind);
    }
    // The user types the whole text into the field.
    void type(const Ref<TextField>& field, const std::string& value) {
        field->setStringValue(value);
        panel->controlTextDidChange(field.get());
    }
    void fill(int kind, const std::string& h, const std::string& u, const std::string& pw, const std::string& p = "") {
        choose(kind);
        host()->setStringValue(h);
        port()->setStringValue(p);
        if (kind != TYLoginPublicFTP) user()->setStringValue(u);
        password()->setStringValue(pw);
    }
    bool inPanel(const Ref<platform::ui::View>& view) {
        return view && view->superview() == panel->loginPanel()->contentView().get();
    }
    std::string anonymousPassword() { return platform::UserDefaults::standard().string("TYAnonymousPasswd"); }
    std::string shotsFolder() {
        const char* keep = std::getenv("TY_SCREENSHOT_DIR");
        const std::string shots = keep ? std::string(keep) : root + "/shots";
        fs::create_directories(shots);
        return shots;
    }
};

// --- the controls of each kind ----------------------------------------------------------------

TEST_F(LoginPanelTest, EachKindShowsItsControlsAndIsDrawn) {
    struct Row {
        int kind;
        const char* picture;
        bool sshMode;
        int sshItems;
        bool passive;
        bool homeOnly;
        bool clearPassword;
    };
    const Row rows[] = {
        {TYLoginFTP, "login-panel-ftp", false, 0, true, true, false},
        {TYLoginPublicFTP, "login-panel-public-ftp", false, 0, true, false, true},
        {TYLoginSSH, "login-panel-ssh", true, 3, false, true, false},
        {TYLoginSFTP, "login-panel-sftp", true, 2, false, true, false},
        {TYLoginSSH, nullptr, true, 3, false, true, false},   // "SSH 2 Only" comes back
        {TYLoginUNIX, "login-panel-unix", false, 0, false, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        folder()->setStringValue("/somewhere");
        user()->setStringValue("bob");
        choose(row.kind);
        EXPECT_EQ(folder()->stringValue(), "") << "choosing a kind empties the folder";
        EXPECT_EQ(inPanel(panel->sshModePopup()), row.sshMode);
        if (row.sshMode) {
            EXPECT_EQ(panel->sshModePopup()->numberOfItems(), row.sshItems);
            if (row.sshItems == 3) {
                EXPECT_EQ(panel->sshModePopup()->itemTitles().back(), "SSH 2 Only");
            }
        }
        EXPECT_EQ(inPanel(panel->usePasvButton()), row.passive);
        EXPECT_EQ(inPanel(panel->homeOnlyButton()), row.homeOnly);
        EXPECT_EQ(inPanel(panel->remoteVisiblePasswordText()), row.clearPassword);
        EXPECT_EQ(inPanel(panel->remotePasswordText()), !row.clearPassword);
        EXPECT_EQ(password(), row.clearPassword ? panel->remoteVisiblePasswordText() : panel->remotePasswordText());
        if (row.kind == TYLoginPublicFTP) {
            EXPECT_EQ(user()->stringValue(), "anonymous");
            EXPECT_FALSE(user()->isEnabled());
            EXPECT_FALSE(user()->isEditable());
            EXPECT_EQ(panel->homeOnlyButton()->state(), 1) << "a public site loads its home folder only";
            EXPECT_EQ(password()->stringValue(), anonymousPassword());
            EXPECT_FALSE(anonymousPassword().empty());
        } else {
            EXPECT_EQ(user()->stringValue(), "bob");
            EXPECT_TRUE(user()->isEnabled());
            EXPECT_TRUE(user()->isEditable());
        }
        if (!row.picture) continue;
        host()->setStringValue("ftp.example.org");
        if (!row.clearPassword) password()->setStringValue("secret");
        folder()->setStringValue("/pub");
        panel->controlTextDidChange(nullptr);
        EXPECT_TRUE(panel->loginButton()->isEnabled());
        platform::ui::Application::shared().processEvents();
        auto image = panel->loginPanel()->snapshot();
        ASSERT_TRUE(image);
        const std::string path = shotsFolder() + "/" + row.picture + ".png";
        ASSERT_TRUE(image->writePNG(path)) << path;
        EXPECT_GT(distinctColours(*image), 4u) << row.picture << " is blank";
    }
    // Leaving Public FTP takes the anonymous user out of the user field.
    choose(TYLoginPublicFTP);
    choose(TYLoginSSH);
    EXPECT_EQ(user()->stringValue(), "");
}

// --- the connection dictionary ----------------------------------------------------------------

TEST_F(LoginPanelTest, HostFieldTextsGiveTheConnectionDictionary) {
    struct Row {
        int kind;
        std::string hostText, portField;
        std::string protocol, host, port;
    };
    const Row rows[] = {
        {TYLoginFTP, "name:2121", "21", "FTP", "name", "2121"},   // the colon wins over the port field
        {TYLoginFTP, "name:", "21", "FTP", "name", ""},         {TYLoginFTP, ":name", "21", "FTP", ":name", ""},
        {TYLoginFTP, "name:-5", "", "FTP", "name", ""},         {TYLoginFTP, "name", "2100", "FTP", "name", "2100"},
        {TYLoginPublicFTP, "name", "", "FTP", "name", ""},      {TYLoginSSH, "name", "22", "SSH", "name", "22"},
        {TYLoginSFTP, "name", "", "SFTP", "name", ""},          {TYLoginUNIX, "name:512", "", "UNIX", "name", "512"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hostText + " kind " + std::to_string(row.kind));
        panel->opened.clear();
        fill(row.kind, row.hostText, "bob", "secret", row.portField);
        folder()->setStringValue("");
        if (row.kind != TYLoginPublicFTP) panel->homeOnlyButton()->setState(0);
        panel->login(nullptr);
        ASSERT_EQ(panel->opened.size(), 1u);
        const auto& d = panel->opened[0];
        EXPECT_EQ(text(d, "TYFSRepProtocolName"), row.protocol);
        EXPECT_EQ(text(d, "TYRemoteHostName"), row.host);
        EXPECT_EQ(text(d, "TYRemoteHostPort"), row.port);
        const bool ftp = row.kind == TYLoginFTP || row.kind == TYLoginPublicFTP;
        const bool ssh = row.kind == TYLoginSSH || row.kind == TYLoginSFTP;
        EXPECT_EQ(text(d, "TYRemoteUsername"), row.kind == TYLoginPublicFTP ? "anonymous" : "bob");
        EXPECT_EQ(text(d, "TYRemotePassword"), "secret");
        EXPECT_EQ(d.count("FTPPassiveConnection"), ftp ? 1u : 0u);
        EXPECT_EQ(text(d, "TYSSHMode"), ssh ? "0" : "<none>");
        EXPECT_EQ(text(d, "TYLoadHomeOnly"), row.kind == TYLoginPublicFTP ? "YES" : "NO");
        EXPECT_EQ(d.count("TYInitialDirectory"), 0u) << "only a folder that is given";
        EXPECT_FALSE(panel->loginPanel()->isVisible()) << "a login orders the panel out";
        panel->loginPanel()->makeKeyAndOrderFront();
    }
}

TEST_F(LoginPanelTest, UrlsTypedIntoTheHostField) {
    // An anonymous ftp URL selects Public FTP while it is typed and logs in
    // over FTP whatever kind was shown; its folder travels along.
    choose(TYLoginUNIX);
    user()->setStringValue("bob");
    type(host(), "ftp://anonymous@ftp.example.org/pub");
    EXPECT_EQ(panel->currentProtocol(), TYLoginPublicFTP);
    EXPECT_EQ(user()->stringValue(), "anonymous");
    EXPECT_EQ(folder()->stringValue(), "/pub");
    EXPECT_TRUE(panel->downloadButton()->isEnabled()) << "a URL with a path can be downloaded";
    password()->setStringValue("");   // no question about an empty anonymous password
    panel->login(nullptr);
    ASSERT_EQ(panel->opened.size(), 1u);
    EXPECT_EQ(text(panel->opened[0], "TYFSRepProtocolName"), "FTP");
    EXPECT_EQ(text(panel->opened[0], "TYRemoteHostName"), "ftp.example.org");
    EXPECT_EQ(text(panel->opened[0], "TYRemoteUsername"), "anonymous");
    EXPECT_EQ(text(panel->opened[0], "TYInitialDirectory"), "/pub");
    EXPECT_EQ(text(panel->opened[0], "TYRemotePassword"), "");

    // A URL with neither user nor password is a public one too.
    panel->loginPanel()->makeKeyAndOrderFront();
    choose(TYLoginFTP);
    user()->setStringValue("bob");
    type(host(), "ftp://ftp.example.org");
    EXPECT_EQ(panel->currentProtocol(), TYLoginPublicFTP);
    EXPECT_FALSE(panel->downloadButton()->isEnabled()) << "nothing to download without a path";

    // A named user with a password and a port selects FTP.
    type(host(), "ftp://bob:s%40cret@ftp.example.org:2121/home/bob");
    EXPECT_EQ(panel->currentProtocol(), TYLoginFTP);
    EXPECT_EQ(user()->stringValue(), "bob");
    EXPECT_EQ(port()->stringValue(), "2121");
    EXPECT_EQ(folder()->stringValue(), "/home/bob");
    EXPECT_EQ(password()->stringValue(), "s@cret");
    panel->opened.clear();
    panel->login(nullptr);
    ASSERT_EQ(panel->opened.size(), 1u);
    EXPECT_EQ(text(panel->opened[0], "TYRemoteHostPort"), "2121");
    EXPECT_EQ(text(panel->opened[0], "TYRemotePassword"), "s@cret");
    EXPECT_EQ(text(panel->opened[0], "TYInitialDirectory"), "/home/bob");

    // Another scheme asks first; Cancel leaves the panel as it was.
    panel->loginPanel()->makeKeyAndOrderFront();
    choose(TYLoginFTP);
    user()->setStringValue("bob");
    password()->setStringValue("pw");
    type(host(), "http://www.example.org/file.tgz");
    EXPECT_EQ(panel->currentProtocol(), TYLoginFTP) << "only ftp URLs fill the panel";
    EXPECT_TRUE(panel->downloadButton()->isEnabled());
    const std::string question = "Tessaray only supports FTP URLs, Would you like try to open this URL through FTP?";
    panel->opened.clear();
    {
        AlertScript script;
        script.expect("Alert", question, 0);   // Cancel
        panel->login(nullptr);
    }
    EXPECT_TRUE(panel->opened.empty());
    EXPECT_TRUE(panel->loginPanel()->isVisible());
    EXPECT_EQ(host()->stringValue(), "http://www.example.org/file.tgz");
    {
        AlertScript script;
        script.expect("Alert", question, 1);   // Use FTP
        panel->login(nullptr);
    }
    ASSERT_EQ(panel->opened.size(), 1u);
    EXPECT_EQ(text(panel->opened[0], "TYFSRepProtocolName"), "FTP");
    EXPECT_EQ(text(panel->opened[0], "TYRemoteHostName"), "www.example.org");
    EXPECT_EQ(text(panel->opened[0], "TYInitialDirectory"), "/file.tgz");
}

// A site URL handed over from the command line fills the panel; its password
// goes to the password field and never shows in the host text.
TEST_F(LoginPanelTest, SiteUrlsFromTheCommandLineKeepThePasswordOutOfTheHostText) {
    struct Case {
        std::string url, hostText;
        int kind;
        std::string user, password;
    } cases[] = {
        {"ftp://bob:s%40cret@ftp.example.org:2121/home/bob", "ftp://bob@ftp.example.org:2121/home/bob", TYLoginFTP,
         "bob", "s@cret"},
        {"ftp://anonymous:me%40example.org@ftp.example.org/pub", "ftp://anonymous@ftp.example.org/pub",
         TYLoginPublicFTP, "anonymous", "me@example.org"},
        {"ftp://bob:p:w@[::1]:21/", "ftp://bob@[::1]:21/", TYLoginFTP, "bob", "p:w"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The panel may show either kind already: the password lands all the same.
        for (const int shown : {TYLoginFTP, TYLoginPublicFTP}) {
            choose(shown);
            ASSERT_TRUE(panel->openSiteURL(c.url));
            EXPECT_EQ(host()->stringValue(), c.hostText);
            EXPECT_EQ(panel->currentProtocol(), c.kind);
            EXPECT_EQ(user()->stringValue(), c.user);
            EXPECT_EQ(password()->stringValue(), c.password);
            panel->opened.clear();
            panel->login(nullptr);
            ASSERT_EQ(panel->opened.size(), 1u);
            EXPECT_EQ(text(panel->opened[0], "TYRemoteUsername"), c.user);
            EXPECT_EQ(text(panel->opened[0], "TYRemotePassword"), c.password);
            panel->loginPanel()->makeKeyAndOrderFront();
        }
    }
}

// --- the questions of Login ------------------------------------------------------------------

TEST_F(LoginPanelTest, EmptyPasswordsAreQuestionedExceptForSSHKinds) {
    struct Row {
        int kind;
        bool asks;
    };
    for (const Row row : {Row{TYLoginFTP, true}, Row{TYLoginPublicFTP, true}, Row{TYLoginSSH, false},
                          Row{TYLoginSFTP, false}, Row{TYLoginUNIX, true}}) {
        SCOPED_TRACE(row.kind);
        panel->opened.clear();
        panel->loginPanel()->makeKeyAndOrderFront();
        fill(row.kind, "name", "bob", "");
        AlertScript script;
        if (row.asks) script.expect("Alert", "Password Field is empty!", 0);   // Log In Anyway
        panel->login(nullptr);
        ASSERT_EQ(panel->opened.size(), 1u);
        EXPECT_EQ(text(panel->opened[0], "TYRemotePassword"), "");
    }
    // Cancel keeps the panel and opens nothing.
    panel->opened.clear();
    panel->loginPanel()->makeKeyAndOrderFront();
    fill(TYLoginFTP, "name", "bob", "");
    AlertScript script;
    script.expect("Alert", "Password Field is empty!", 1);
    panel->login(nullptr);
    EXPECT_TRUE(panel->opened.empty());
    EXPECT_TRUE(panel->loginPanel()->isVisible());
}

TEST_F(LoginPanelTest, MissingHostOrUserStopsTheLogin) {
    fill(TYLoginUNIX, "", "bob", "pw");
    {
        AlertScript script;
        script.expect("Alert", "You must enter a Remote Host Name", 1);
        panel->login(nullptr);
    }
    fill(TYLoginUNIX, "name", "", "pw");
    {
        AlertScript script;
        script.expect("Alert", "You must enter a Remote User Name", 1);
        panel->login(nullptr);
    }
    EXPECT_TRUE(panel->opened.empty());
    EXPECT_TRUE(panel->loginPanel()->isVisible());
}

TEST_F(LoginPanelTest, TheLocalHost) {
    const std::string question = "You are connecting to the local host, you should use the Local Viewer";
    // As the login name on this machine: asked, each answer its way.
    fill(TYLoginFTP, "localhost", loginName(), "pw");
    {
        AlertScript script;
        script.expect("Alert", question, 0);   // Cancel
        panel->login(nullptr);
    }
    EXPECT_TRUE(panel->opened.empty());
    EXPECT_TRUE(panel->loginPanel()->isVisible());
    {
        AlertScript script;
        script.expect("Alert", question, -1);   // Open Anyway
        panel->login(nullptr);
    }
    EXPECT_EQ(panel->opened.size(), 1u);
    if (const std::string me = platform::net::localHostName(); !me.empty()) {
        panel->loginPanel()->makeKeyAndOrderFront();
        fill(TYLoginFTP, me, loginName(), "pw");
        AlertScript script;
        script.expect("Alert", question, 1);   // Local Viewer
        panel->login(nullptr);
        EXPECT_EQ(panel->opened.size(), 1u);
        EXPECT_FALSE(panel->loginPanel()->isVisible());
        ASSERT_TRUE(panel->localSite() && panel->localSite()->mainViewer());
        EXPECT_TRUE(panel->localSite()->mainViewer()->window()->isVisible());
    }
    // Another user on localhost is a login like any other.
    panel->opened.clear();
    panel->loginPanel()->makeKeyAndOrderFront();
    fill(TYLoginFTP, "localhost", loginName() + "x", "pw");
    panel->login(nullptr);
    EXPECT_EQ(panel->opened.size(), 1u);
    // An ftp URL of localhost names a server there: it is connected to,
    // without a question, even as the login name.
    panel->opened.clear();
    panel->loginPanel()->makeKeyAndOrderFront();
    fill(TYLoginFTP, "ftp://" + loginName() + "@localhost/pub", loginName(), "pw");
    panel->login(nullptr);
    ASSERT_EQ(panel->opened.size(), 1u);
    EXPECT_EQ(text(panel->opened[0], "TYRemoteHostName"), "localhost");
}

TEST_F(LoginPanelTest, EveryValidFtpAddressConnectsAndOthersAreRefusedWithAMessage) {
    struct Address {
        std::string typed, host, port, user, password, folder;
    };
    const Address valid[] = {
        {"ftp://anonymous@localhost:2121/", "localhost", "2121", "anonymous", "", "/"},
        {"ftp://anonymous@127.0.0.1:2121/", "127.0.0.1", "2121", "anonymous", "", "/"},
        {"ftp://localhost", "localhost", "", "anonymous", "", "<none>"},
        {"FTP://Host.Example:21/pub", "Host.Example", "21", "anonymous", "", "/pub"},
        {"ftp://bob:pw@127.0.0.1:2121/home/bob", "127.0.0.1", "2121", "bob", "pw", "/home/bob"},
        {"ftp://me%40corp:p%3Aw%2F@host.example/pub%20files", "host.example", "", "me@corp", "p:w/", "/pub files"},
        {"ftp://anonymous@[::1]:2121/", "::1", "2121", "anonymous", "", "/"},
    };
    for (const Address& a : valid) {
        SCOPED_TRACE(a.typed);
        panel->opened.clear();
        panel->loginPanel()->makeKeyAndOrderFront();
        choose(TYLoginFTP);
        user()->setStringValue(loginName());
        password()->setStringValue("");
        type(host(), a.typed);
        password()->setStringValue("");   // no anonymous password: the address's own counts
        panel->login(nullptr);
        ASSERT_EQ(panel->opened.size(), 1u);
        const Dictionary& d = panel->opened[0];
        EXPECT_EQ(text(d, "TYFSRepProtocolName"), "FTP");
        EXPECT_EQ(text(d, "TYRemoteHostName"), a.host);
        EXPECT_EQ(text(d, "TYRemoteHostPort"), a.port);
        EXPECT_EQ(text(d, "TYRemoteUsername"), a.user);
        EXPECT_EQ(text(d, "TYRemotePassword"), a.password);
        EXPECT_EQ(text(d, "TYInitialDirectory"), a.folder);
    }
    // Texts written as addresses that cannot be used: a message names the
    // text; nothing opens, the panel keeps it.
    for (const std::string bad :
         {"ftp://host.example:0/", "ftp://host.example:99999/", "ftp:///pub", "ftp://", "ftp://host.example:21x/"}) {
        SCOPED_TRACE(bad);
        panel->opened.clear();
        panel->loginPanel()->makeKeyAndOrderFront();
        choose(TYLoginFTP);
        user()->setStringValue("bob");
        password()->setStringValue("pw");
        type(host(), bad);
        {
            AlertScript script;
            script.expect("Alert",
                          bad + " is not an address Tessaray can connect to: it needs a host name, and a port from 1 "
                                "to 65535 when it gives one.",
                          1);
            panel->login(nullptr);
        }
        EXPECT_TRUE(panel->opened.empty());
        EXPECT_TRUE(panel->loginPanel()->isVisible());
        EXPECT_EQ(host()->stringValue(), bad);
    }
}

TEST_F(LoginPanelTest, PublicFtpQuestionOnEveryEditUntilTheKindChanges) {
    const std::string question = "If you are connecting to a public FTP site, please use the Public FTP protocol.";
    choose(TYLoginFTP);
    host()->setStringValue("ftp.example.org");
    {
        AlertScript script;
        script
            .expect("Alert", question, 0)    // typing the user: Log On Anyway
            .expect("Alert", question, 0)    // the folder
            .expect("Alert", question, 0)    // the password
            .expect("Alert", question, 0);   // Login asks once more
        type(user(), "anonymous");
        type(folder(), "/pub");
        type(password(), "me@example.org");
        EXPECT_EQ(panel->currentProtocol(), TYLoginFTP);
        panel->login(nullptr);
    }
    ASSERT_EQ(panel->opened.size(), 1u);
    EXPECT_EQ(text(panel->opened[0], "TYRemoteUsername"), "anonymous");
    panel->loginPanel()->makeKeyAndOrderFront();
    {
        AlertScript script;
        script.expect("Alert", question, 1);   // Use Public FTP
        type(host(), "ftp.example.net");
        EXPECT_EQ(panel->currentProtocol(), TYLoginPublicFTP);
        type(host(), "ftp.example.com");   // asked no more
        type(folder(), "/");
    }
}

// The user field typed key by key: the last key of "anonymous" brings the
// question, and Use Public FTP turns the field read-only while that key is
// still being handled. The panel goes on working and logs in anonymously.
TEST_F(LoginPanelTest, TypingAnonymousAndChoosingPublicFtpKeepsThePanelWorking) {
    const std::string question = "If you are connecting to a public FTP site, please use the Public FTP protocol.";
    choose(TYLoginFTP);
    host()->setStringValue("ftp.example.org");
    user()->setStringValue("");
    user()->selectText();
    {
        AlertScript script;
        script.expect("Alert", question, 1);   // Use Public FTP
        user()->typeKeys("anonymous");
    }
    platform::ui::Application::shared().processEvents();
    EXPECT_EQ(panel->currentProtocol(), TYLoginPublicFTP);
    EXPECT_EQ(user()->stringValue(), "anonymous");
    EXPECT_FALSE(user()->isEditable());
    EXPECT_EQ(password()->stringValue(), anonymousPassword());
    host()->typeKeys(".net");   // the other fields still take keys, with no more questions
    EXPECT_EQ(host()->stringValue(), "ftp.example.org.net");
    panel->login(nullptr);
    ASSERT_EQ(panel->opened.size(), 1u);
    EXPECT_EQ(text(panel->opened[0], "TYRemoteUsername"), "anonymous");
    EXPECT_EQ(text(panel->opened[0], "TYRemoteHostName"), "ftp.example.org.net");
}

TEST_F(LoginPanelTest, FirstPasswordAsksThePasswordPolicy) {
    const std::string question =
        "Would you like to use the KeyChain Manager to save your passwords? These passwords can be locked and "
        "managed by the KeyChain Access App (in /Applications/Utilities). If you change your mind later, you can "
        "reset this option under Preferences/Processing";
    auto& defaults = platform::UserDefaults::standard();
    struct Row {
        int answer;
        const char* written;
        int stored;   // items in the keychain after the login
    };
    for (const Row row : {Row{1, "YES", 1}, Row{0, "NO", 0}}) {
        SCOPED_TRACE(row.written);
        setUserDefault("TYSavesPasswords", Value(std::string("INIT")));
        panel->loginPanel()->makeKeyAndOrderFront();
        fill(TYLoginFTP, "ftp.example.org", row.answer ? "bob" : "carol", "secret");
        const auto before = store->items().size();
        {
            AlertScript script;
            script.expect("Password Policy", question, row.answer);
            panel->login(nullptr);
        }
        panel->storePendingPasswords();   // the site has opened
        EXPECT_EQ(defaults.string("TYSavesPasswords"), row.written);
        EXPECT_EQ(store->items().size() - before, static_cast<std::size_t>(row.stored));
    }
    // Not for Public FTP, and not without a password.
    setUserDefault("TYSavesPasswords", Value(std::string("INIT")));
    panel->loginPanel()->makeKeyAndOrderFront();
    fill(TYLoginPublicFTP, "ftp.example.org", "", "me@example.org");
    panel->login(nullptr);
    panel->loginPanel()->makeKeyAndOrderFront();
    fill(TYLoginUNIX, "name", "bob", "");
    {
        AlertScript script;
        script.expect("Alert", "Password Field is empty!", 0);
        panel->login(nullptr);
    }
    EXPECT_EQ(defaults.string("TYSavesPasswords"), "INIT");
}

TEST_F(LoginPanelTest, NumericHostsRefusedWithTheFirewallToolkit) {
    setUserDefault("TYUseFirewallToolkit", Value(std::string("YES")));
    fill(TYLoginFTP, "192.168.1.2", "bob", "pw");
    {
        AlertScript script;
        script.expect("FTP Firewall Alert", "You must enter a textual name for the remote host", 1);
        panel->login(nullptr);
    }
    EXPECT_TRUE(panel->opened.empty());
    fill(TYLoginUNIX, "192.168.1.2", "bob", "pw");   // only the FTP kinds go through it
    panel->login(nullptr);
    EXPECT_EQ(panel->opened.size(), 1u);
}

// --- filling the panel -----------------------------------------------------------------------

TEST_F(LoginPanelTest, SshModeOfASiteDictionary) {
    struct Row {
        std::string protocol;
        Dictionary extra;
        int selected;
        bool logged;
    };
    const Row rows[] = {
        {"SSH", {{"TYSSHMode", Value(std::string("5"))}}, 0, true},
        {"SSH", {{"TYSSHMode", Value(std::string("2"))}}, 2, false},
        {"SSH", {{"TYSSH2Only", Value(std::string("YES"))}}, 2, false},
        {"SSH", {{"TYSSHMode", Value(std::string("1"))}, {"TYSSH2Only", Value(std::string("YES"))}}, 1, false},
        {"SFTP", {{"TYSSHMode", Value(std::string("2"))}}, 0, true},   // SFTP has two modes
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.protocol + " " + std::to_string(row.selected));
        Dictionary site{{"TYRemoteHostName", Value(std::string("name"))},
                        {"TYRemoteUsername", Value(std::string("bob"))},
                        {"TYFSRepProtocolName", Value(row.protocol)}};
        site.insert(row.extra.begin(), row.extra.end());
        testsupport::LogCapture log;
        panel->syncPanelToDict(site);
        EXPECT_EQ(panel->sshModePopup()->indexOfSelectedItem(), row.selected);
        EXPECT_EQ(log.contains("trying to select bad item in sshModePopup"), row.logged);
    }
}

TEST_F(LoginPanelTest, FillingFromSiteDictionariesAndTheKeychain) {
    const Dictionary base{
        {"TYRemoteHostName", Value(std::string("ftp.example.org"))},
        {"TYRemoteHostPort", Value(std::string("2121"))},
        {"TYFSRepProtocolName", Value(std::string("FTP"))},
        {"TYLoadHomeOnly", Value(std::string("YES"))},
        {"FTPPassiveConnection", Value(std::string("NO"))},
        {"TYViewerPath", Value(std::string("/ignored"))},
        {"TYViewerDisplayList",
         Value(platform::Array{Value(Dictionary{{"TYViewerPath", Value(std::string("/srv/ftp"))}})})}};
    // An anonymous site shows as Public FTP with its own password, else the default one.
    Dictionary anonymous = base;
    anonymous["TYRemoteUsername"] = Value(std::string("Anonymous"));
    anonymous["TYRemotePassword"] = Value(std::string("me@example.org"));
    panel->syncPanelToDict(anonymous);
    EXPECT_EQ(panel->currentProtocol(), TYLoginPublicFTP);
    EXPECT_EQ(password()->stringValue(), "me@example.org");
    EXPECT_EQ(host()->stringValue(), "ftp.example.org");
    EXPECT_EQ(port()->stringValue(), "2121");
    EXPECT_EQ(folder()->stringValue(), "/srv/ftp") << "the first viewer's folder";
    EXPECT_EQ(panel->homeOnlyButton()->state(), 1);
    EXPECT_EQ(panel->usePasvButton()->state(), 0);
    anonymous.erase("TYRemotePassword");
    panel->syncPanelToDict(anonymous);
    EXPECT_EQ(password()->stringValue(), anonymousPassword());

    // A named user: the keychain's password (under the site's own port),
    // remembered as the last look-up.
    Dictionary named = base;
    named["TYRemoteUsername"] = Value(std::string("bob"));
    named["TYRemotePassword"] = Value(TYAppController::encPass("from-the-document"));
    store->put({"ftp.example.org", "bob", 2121, platform::passwordCode("ftp "), platform::passwordCode("rpaa")},
               "kept");
    panel->syncPanelToDict(named);
    EXPECT_EQ(panel->currentProtocol(), TYLoginFTP);
    EXPECT_EQ(password()->stringValue(), "kept");
    EXPECT_EQ(text(panel->lastLookUp(), "TYRemotePassword"), "kept");
    EXPECT_EQ(text(panel->lastLookUp(), "TYRemoteHostName"), "ftp.example.org");
    EXPECT_EQ(text(panel->lastLookUp(), "TYRemoteUsername"), "bob");

    // Logging in with the password found writes nothing; a new one replaces it.
    const int adds = store->adds();
    panel->login(nullptr);
    panel->storePendingPasswords();   // the site has opened
    ASSERT_EQ(panel->opened.size(), 1u);
    EXPECT_EQ(store->adds(), adds);
    EXPECT_TRUE(panel->lastLookUp().empty()) << "emptied after a login with saving on";
    panel->loginPanel()->makeKeyAndOrderFront();
    panel->syncPanelToDict(named);
    password()->setStringValue("changed");
    panel->login(nullptr);
    std::string now;
    ASSERT_EQ(store->find({"ftp.example.org", "bob", 2121, platform::passwordCode("ftp "), 0}, &now),
              platform::PasswordStatus::Success);
    EXPECT_EQ(now, "kept") << "nothing changes before the site has opened";
    panel->storePendingPasswords();
    ASSERT_EQ(store->find({"ftp.example.org", "bob", 2121, platform::passwordCode("ftp "), 0}, &now),
              platform::PasswordStatus::Success);
    EXPECT_EQ(now, "changed") << "stored under the site's own port";

    // Nothing in the keychain: the document's encoded copy.
    Dictionary other = named;
    other["TYRemoteUsername"] = Value(std::string("carol"));
    panel->syncPanelToDict(other);
    EXPECT_EQ(password()->stringValue(), "from-the-document");
    // A failing keychain is no password; the last look-up stays.
    panel->syncPanelToDict(named);
    store->failWith(platform::PasswordStatus::NoKeychain);
    panel->syncPanelToDict(other);
    EXPECT_EQ(password()->stringValue(), "from-the-document");
    EXPECT_EQ(text(panel->lastLookUp(), "TYRemoteUsername"), "bob");
    store->failWith(platform::PasswordStatus::Success);
    // Saving passwords off: no password at all.
    setUserDefault("TYSavesPasswords", Value(std::string("NO")));
    panel->syncPanelToDict(named);
    EXPECT_EQ(password()->stringValue(), "");
}

TEST_F(LoginPanelTest, TypingAKnownSiteFillsItsStoredSettings) {
    fs::create_directories(supportFolder());
    auto writeSite = [](const std::string& path, const std::string& port) {
        ASSERT_TRUE(platform::PropertyList::write(Value(Dictionary{{"TYRemoteHostName", Value(std::string("h"))},
                                                                   {"TYRemoteHostPort", Value(port)},
                                                                   {"TYFSRepProtocolName", Value(std::string("FTP"))},
                                                                   {"TYViewerPath", Value(std::string("/srv"))}}),
                                                  path));
    };
    writeSite(supportFolder() + "/" + panel->docNameForHost("h", "bob", "FTP"), "2121");
    // A user name that would climb out of the support folder names a file
    // inside it; the file it would reach is never read.
    writeSite(supportFolder() + "/x@FTP.tyd", "9999");
    fs::create_directories(supportFolder() + "/h@..");

    choose(TYLoginFTP);
    host()->setStringValue("h");
    user()->setStringValue("../../x");
    panel->controlTextDidEndEditing(user().get());
    EXPECT_EQ(port()->stringValue(), "");
    EXPECT_EQ(folder()->stringValue(), "");

    user()->setStringValue("bob");
    panel->controlTextDidEndEditing(user().get());
    EXPECT_EQ(port()->stringValue(), "2121");
    EXPECT_EQ(folder()->stringValue(), "/srv");

    // A port the user typed stays when the user is typed after it.
    panel->newDocument(nullptr);
    choose(TYLoginFTP);
    type(host(), "h");
    type(port(), "2200");
    type(user(), "bob");
    panel->controlTextDidEndEditing(user().get());
    EXPECT_EQ(port()->stringValue(), "2200");
    EXPECT_EQ(folder()->stringValue(), "/srv");

    // An empty host leaves Login off and the check boxes cleared.
    panel->usePasvButton()->setState(1);
    host()->setStringValue("");
    panel->controlTextDidEndEditing(host().get());
    EXPECT_FALSE(panel->loginButton()->isEnabled());
    EXPECT_EQ(panel->usePasvButton()->state(), 0);
}

// --- auto-login ------------------------------------------------------------------------------

// The panel as the interface file makes it, before launch: auto-login has
// not ended yet, so its box is still there.
class AutoLoginTest : public LoginPanelTest {
protected:
    bool launches() const override { return false; }
};

Dictionary site(const std::string& host) {
    return {{"TYRemoteHostName", Value(host)},
            {"TYRemoteUsername", Value(std::string("bob"))},
            {"TYFSRepProtocolName", Value(std::string("UNIX"))},
            {"TYRemotePassword", Value(TYAppController::encPass("pw"))}};
}

TEST_F(AutoLoginTest, PresentsTheSitesOneAfterAnother) {
    setUserDefault("TYSavesPasswords", Value(std::string("YES")));
    auto& app = platform::ui::Application::shared();
    const int attention = app.userAttentionRequests();
    auto box = panel->autoLoginBox();
    ASSERT_TRUE(box);
    panel->startAutoLogin({site("a.example"), site("b.example"), site("c.example"), site("d.example")});
    EXPECT_EQ(host()->stringValue(), "a.example");
    EXPECT_TRUE(inPanel(box)) << "Skip and Cancel are shown";
    EXPECT_GT(app.userAttentionRequests(), attention) << "showing a site asks for attention";
    panel->skipButton()->performClick();   // Skip
    EXPECT_EQ(host()->stringValue(), "b.example");
    EXPECT_TRUE(panel->opened.empty());
    panel->succeeds = false;   // a failed start still moves on
    panel->login(nullptr);
    ASSERT_EQ(panel->opened.size(), 1u);
    EXPECT_EQ(text(panel->opened[0], "TYRemoteHostName"), "b.example");
    EXPECT_EQ(text(panel->opened[0], "TYRemotePassword"), "pw");
    EXPECT_EQ(host()->stringValue(), "c.example");
    panel->succeeds = true;
    panel->login(nullptr);
    EXPECT_EQ(host()->stringValue(), "d.example");
    panel->skipButton()->performClick();   // the last one: auto-login ends
    EXPECT_FALSE(panel->autoLoginInProgress());
    EXPECT_FALSE(panel->loginPanel()->isVisible());
    EXPECT_FALSE(panel->autoLoginBox());
    EXPECT_FALSE(box->superview()) << "the box leaves the panel for good";
    EXPECT_EQ(panel->opened.size(), 2u);
}

TEST_F(AutoLoginTest, EndsWithCancelTheCloseBoxMiniaturizingAndANewPanel) {
    struct Way {
        const char* name;
        std::function<void()> end;
        std::optional<bool> visibleAfter;   // none: as the window system has it
    };
    auto loginPanel = panel->loginPanel();
    const Way ways[] = {
        {"Cancel", [&] { panel->cancelButton()->performClick(); }, false},
        {"close box", [&] { loginPanel->performClose(); }, false},
        {"miniaturize", [&] { loginPanel->miniaturize(); }, std::nullopt},
        {"new panel", [&] { (void)panel->newDocument(nullptr); }, true},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        panel->startAutoLogin({site("a.example"), site("b.example")});
        ASSERT_TRUE(panel->autoLoginInProgress());
        way.end();
        EXPECT_FALSE(panel->autoLoginInProgress());
        EXPECT_FALSE(panel->autoLoginBox());
        if (way.visibleAfter) {
            EXPECT_EQ(loginPanel->isVisible(), *way.visibleAfter);
        }
        if (loginPanel->isMiniaturized()) loginPanel->deminiaturize();
    }
    EXPECT_TRUE(panel->opened.empty());
    // The new panel is empty but for the login name.
    EXPECT_EQ(host()->stringValue(), "");
    EXPECT_EQ(user()->stringValue(), loginName());
    EXPECT_EQ(password()->stringValue(), "");
}

// --- the SSH proxy password panel -------------------------------------------------------------

TEST_F(LoginPanelTest, SshProxyPasswordPanelAnswers) {
    auto& loop = platform::RunLoop::main();
    auto& app = platform::ui::Application::shared();
    struct Row {
        bool ok;
        int code;
    };
    for (const Row row : {Row{true, 1}, Row{false, 2}}) {
        SCOPED_TRACE(row.code);
        // The answer comes from the panel's buttons once it runs; a run
        // nobody answers fails instead of waiting.
        loop.performAfter(
            0,
            [&] {
                panel->sshProxyPasswordText()->setStringValue("proxy-secret");
                if (row.ok)
                    panel->setSSHProxyPass(nullptr);
                else
                    panel->cancelSSHProxyPass(nullptr);
            },
            platform::RunLoop::kModalMode);
        auto watchdog = loop.performAfter(
            3600,
            [&] {
                ADD_FAILURE() << "the proxy password panel was not answered";
                app.abortModal();
            },
            platform::RunLoop::kModalMode);
        EXPECT_EQ(panel->runSSHProxyPasswordPanel(), row.code);
        loop.cancel(watchdog);
        EXPECT_EQ(panel->sshProxyPassword(), "proxy-secret");
        EXPECT_FALSE(panel->sshProxyPasswordPanel()->isVisible());
    }
}

}   // namespace
}   // namespace launchtest
