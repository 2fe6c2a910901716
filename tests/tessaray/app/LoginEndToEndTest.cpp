// Logging in from the login panel to real FTP servers on loopback: Public
// FTP to vsftpd opens the site, its first viewer and its document; a named
// user on the pyftpdlib server ends with the password in the keychain and
// not in the document (and a second log-in with the same password writes
// nothing); a wrong password gives "Login Error" and the panel again; a
// user name made of "../" leaves nothing outside the support folder.
#include "LaunchFixture.h"

#include "tessaray/app/TYMenuEditManager.h"
#include "tessaray/model/TYDisplayManagerBase.h"
#include "tessaray/views/TYDisplayManager.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/workspace/MemoryPasswordStore.h"
#include "support/FtpTestServer.h"
#include "support/WaitUntil.h"

namespace launchtest {
namespace {

using brimfile::FtpTestServer;
using platform::Value;

class LoginEndToEnd : public LaunchFixture {
protected:
    std::shared_ptr<platform::MemoryPasswordStore> keychain;

    void SetUp() override {
        LaunchFixture::SetUp();
        keychain = std::make_shared<platform::MemoryPasswordStore>();
        platform::PasswordStore::setStandard(keychain);
        setUserDefault("TYShowLocalBrowser", Value("NO"));
        setUserDefault("TYDisplayLoginAtStartup", Value("YES"));
        setUserDefault("TYSavesPasswords", Value("YES"));
    }
    void TearDown() override {
        closeRemoteSites();
        settle();
        platform::PasswordStore::setStandard(nullptr);
        LaunchFixture::TearDown();
    }

    // Fills the panel as the user would and presses Login.
    void logIn(const std::string& kind, const std::string& host, const std::string& user, const std::string& password) {
        auto popup = controller->protocolPopup();
        popup->selectItemWithTitle(kind);
        controller->protocolChanged(popup);
        controller->remoteHostText()->setStringValue(host);
        if (kind != "Public FTP") controller->remoteUserText()->setStringValue(user);
        controller->currentPasswordText()->setStringValue(password);
        controller->usePasvButton()->setState(1);
        controller->controlTextDidChange(controller->remoteHostText().get());
        controller->login(controller->loginButton());
    }

    // Waits until the site of the document path has its first viewer.
    Ref<TYFileSystemRep> waitForViewer(const std::string& path) {
        Ref<TYFileSystemRep> site;
        EXPECT_TRUE(testsupport::waitFor(
            [&] {
                clock->advance(0.2);
                platform::ui::Application::shared().processEvents();
                auto found = controller->connectionDict().find(path);
                site = found == controller->connectionDict().end() ? nullptr : found->second;
                return site && site->mainViewer();
            },
            "the site's first viewer"));
        return site;
    }

    std::string documentPath(const std::string& host, const std::string& user) {
        return controller->docPathForHost(host, user, "FTP");
    }
};

TEST_F(LoginEndToEnd, PublicFtpToVsftpdOpensTheSiteItsViewerAndItsDocument) {
    REQUIRE_VSFTPD();
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    writeFile(server->Root() + "/hello.txt", "hello");
    launch();
    ASSERT_TRUE(controller);
    ASSERT_TRUE(controller->loginPanel()->isVisible());
    logIn("Public FTP", "127.0.0.1:" + std::to_string(server->Port()), "", "me@example.org");
    EXPECT_FALSE(controller->loginPanel()->isVisible());
    const std::string path = documentPath("127.0.0.1", "anonymous");
    auto site = waitForViewer(path);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->remoteUserName(), "anonymous");
    auto window = site->mainViewer()->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    settle();
    auto stored = platform::PropertyList::read(path);
    ASSERT_TRUE(stored && stored->isDictionary()) << path;
    EXPECT_EQ((*stored)["TYRemoteHostPort"].stringValue(), std::to_string(server->Port()));
    EXPECT_EQ((*stored)["TYFSRepProtocolName"].stringValue(), "FTP");
    EXPECT_TRUE(keychain->items().empty()) << "anonymous passwords are not kept";

    // The Disconnect item follows the current viewer; the site is in the
    // Public FTP menu once the menus reload.
    auto manager = controller->menuEditManager();
    controller->setCurrentDoc(std::dynamic_pointer_cast<TYDisplayManager>(site->mainViewer()));
    EXPECT_EQ(manager->closeConnMenu()->title(), "Disconnect 127.0.0.1");
    EXPECT_EQ(manager->currentConnPrefMenu()->title(), "Site Preferences for 127.0.0.1");
    (void)controller->getLocalViewer(1);
    controller->setCurrentDoc(std::dynamic_pointer_cast<TYDisplayManager>(controller->localSite()->mainViewer()));
    EXPECT_EQ(manager->closeConnMenu()->title(), "Disconnect");
    EXPECT_EQ(manager->currentConnPrefMenu()->title(), "Site Preferences");
    clock->advance(1.1);
    ASSERT_TRUE(manager->aftpSitesMenu());
    auto item = manager->aftpSitesMenu()->itemWithTitle("127.0.0.1");
    ASSERT_TRUE(item) << "the connected site is listed after the deferred reload";

    // Logging in to the open site again brings its window to the front.
    window->orderOut();
    logIn("Public FTP", "127.0.0.1:" + std::to_string(server->Port()), "", "me@example.org");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(controller->docArray().size(), 2u) << "the local site and the one FTP site";
}

TEST_F(LoginEndToEnd, NamedUserEndsWithThePasswordInTheKeychainNotInTheDocument) {
    REQUIRE_SCRIPTED();
    auto server = brimfile::Scripted("");
    ASSERT_TRUE(server);
    launch();
    ASSERT_TRUE(controller);
    const std::string host = "127.0.0.1:" + std::to_string(server->Port());
    logIn("FTP", host, server->User(), server->Password());
    const std::string path = documentPath("127.0.0.1", server->User());
    auto site = waitForViewer(path);
    ASSERT_TRUE(site);
    settle();
    const std::string document = readFile(path);
    ASSERT_FALSE(document.empty()) << path;
    EXPECT_EQ(document.find("TYRemotePassword"), std::string::npos);
    EXPECT_EQ(document.find(server->Password()), std::string::npos);
    ASSERT_EQ(keychain->items().size(), 1u);
    const auto& [item, password] = keychain->items().front();
    EXPECT_EQ(item, (platform::InternetPassword{"127.0.0.1", server->User(), static_cast<std::uint16_t>(server->Port()),
                                                platform::passwordCode("ftp "), platform::passwordCode("rpaa")}));
    EXPECT_EQ(password, server->Password());
    EXPECT_EQ(keychain->adds(), 1);

    // Closed and opened again from its stored document: the panel shows
    // the keychain's password, and the same password is not written again.
    site->closeConnection();
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            clock->advance(0.5);
            platform::ui::Application::shared().processEvents();
            return !site->mainViewer();
        },
        "the closed site's viewers to go"));
    site.reset();
    controller->openKnownConnectionFor("127.0.0.1", server->User(), "FTP");
    ASSERT_TRUE(controller->loginPanel()->isVisible());
    EXPECT_EQ(controller->currentPasswordText()->stringValue(), server->Password());
    controller->login(controller->loginButton());
    ASSERT_TRUE(waitForViewer(path));
    settle();
    EXPECT_EQ(keychain->adds(), 1);
    EXPECT_EQ(keychain->removes(), 0);
}

TEST_F(LoginEndToEnd, WrongPasswordGivesLoginErrorAndThePanelAgain) {
    REQUIRE_SCRIPTED();
    auto server = brimfile::Scripted("");
    ASSERT_TRUE(server);
    launch();
    ASSERT_TRUE(controller);
    platform::ui::AlertScript script;
    script.expectTitle("Login Error", 1);
    const std::string host = "127.0.0.1:" + std::to_string(server->Port());
    // Beyond Latin-1: the panel gives back what was typed, not its stored text form.
    logIn("FTP", host, server->User(), "wr\u0151ng");
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            clock->advance(0.2);
            platform::ui::Application::shared().processEvents();
            return script.remaining() == 0 && controller->loginPanel()->isVisible();
        },
        "the log-in error and the panel"));
    EXPECT_EQ(controller->remoteHostText()->stringValue(), "127.0.0.1");
    EXPECT_EQ(controller->remoteHostPortText()->stringValue(), std::to_string(server->Port()));
    EXPECT_EQ(controller->remoteUserText()->stringValue(), server->User());
    EXPECT_EQ(controller->protocolPopup()->titleOfSelectedItem(), "FTP");
    EXPECT_EQ(controller->currentPasswordText()->stringValue(), "wr\u0151ng");
    EXPECT_TRUE(keychain->items().empty()) << "a refused password is not kept";
    settle();
}

TEST_F(LoginEndToEnd, UserNameOfParentFoldersLeavesNothingOutsideTheSupportFolder) {
    REQUIRE_SCRIPTED();
    auto server = brimfile::Scripted("");
    ASSERT_TRUE(server);
    launch();
    ASSERT_TRUE(controller);
    platform::ui::AlertScript script;
    script.expectTitle("Login Error", 1);
    logIn("FTP", "127.0.0.1:" + std::to_string(server->Port()), "../../x", "p");
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            clock->advance(0.2);
            platform::ui::Application::shared().processEvents();
            return script.remaining() == 0 && controller->loginPanel()->isVisible();
        },
        "the log-in error"));
    settle();
    clock->advance(3);
    settle();
    const fs::path support = fs::weakly_canonical(supportFolder());
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find("x@FTP") == std::string::npos && it->path().extension() != ".tyd") continue;
        const fs::path where = fs::weakly_canonical(it->path());
        EXPECT_EQ(where.string().rfind(support.string() + "/", 0), 0u) << where << " is outside the support folder";
    }
    EXPECT_EQ(controller->remoteUserText()->stringValue(), "../../x");
}

TEST_F(LoginEndToEnd, TheSameHostAndUserOnAnotherPortIsAnotherSite) {
    REQUIRE_VSFTPD();
    auto first = brimfile::Vsftpd();
    auto second = brimfile::Vsftpd();
    ASSERT_TRUE(first && second);
    writeFile(first->Root() + "/one.txt", "1");
    writeFile(second->Root() + "/two.txt", "2");
    launch();
    ASSERT_TRUE(controller);
    const std::string path = documentPath("127.0.0.1", "anonymous");
    logIn("Public FTP", "127.0.0.1:" + std::to_string(first->Port()), "", "me@example.org");
    auto one = waitForViewer(path);
    ASSERT_TRUE(one);

    // The second server: its own site and viewer, the first one untouched.
    auto opened = [&](int port) -> Ref<TYFileSystemRep> {
        for (const auto& [key, site] : controller->connectionDict())
            if (site && site->remoteHostPort() == port && site->mainViewer()) return site;
        return nullptr;
    };
    logIn("Public FTP", "127.0.0.1:" + std::to_string(second->Port()), "", "me@example.org");
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            clock->advance(0.2);
            platform::ui::Application::shared().processEvents();
            return opened(second->Port()) != nullptr;
        },
        "the second server's site and viewer"));
    auto two = opened(second->Port());
    EXPECT_NE(two, one);
    EXPECT_EQ(controller->docArray().size(), 2u) << "two FTP sites";
    EXPECT_EQ(opened(first->Port()), one);

    // Each of them again: brought to the front, nothing new.
    for (const auto& [server, site] : {std::pair{first.get(), one}, std::pair{second.get(), two}}) {
        auto window = site->mainViewer()->window();
        window->orderOut();
        logIn("Public FTP", "127.0.0.1:" + std::to_string(server->Port()), "", "me@example.org");
        EXPECT_TRUE(window->isVisible());
    }
    EXPECT_EQ(controller->docArray().size(), 2u);
}

TEST_F(LoginEndToEnd, AHostNameThatDoesNotResolveKeepsThePanelAndItsFields) {
    launch();
    ASSERT_TRUE(controller);
    platform::ui::AlertScript script;
    script.expect("Network Error", "The name nowhere.invalid does not resolve to an address.", 1);
    logIn("FTP", "nowhere.invalid", "bob", "secret");
    EXPECT_EQ(script.remaining(), 0);
    EXPECT_TRUE(controller->loginPanel()->isVisible());
    EXPECT_EQ(controller->remoteHostText()->stringValue(), "nowhere.invalid");
    EXPECT_EQ(controller->remoteUserText()->stringValue(), "bob");
    EXPECT_EQ(controller->currentPasswordText()->stringValue(), "secret");
    EXPECT_TRUE(controller->connectionDict().empty()) << "no site opened";
    settle();
}

}   // namespace
}   // namespace launchtest
