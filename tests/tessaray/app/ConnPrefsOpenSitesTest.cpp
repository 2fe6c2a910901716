// The site-preferences panel with open sites: an FTP site logged in to
// vsftpd on loopback and the local disk. Each site reaches the shared pane
// of its kind; the current-site item shows the current viewer's site; while
// the panel shows, it follows the current viewer and asks about pending
// edits first; a site that starts closing while the panel shows it is not
// asked about.
#include "LaunchFixture.h"

#include "tessaray/app/TYConnPrefManager.h"
#include "tessaray/app/TYFTPConnPrefManager.h"
#include "tessaray/app/TYLocalConnPrefManager.h"
#include "tessaray/app/TYMenuEditManager.h"
#include "tessaray/model/TYRemoteFileSystemRep.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Panel.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/workspace/MemoryPasswordStore.h"
#include "support/FtpTestServer.h"
#include "support/WaitUntil.h"
#include "tessaray/views/TYDisplayManager.h"

namespace launchtest {
namespace {

using brimfile::FtpTestServer;
using platform::Value;
using platform::ui::AlertScript;

void forgetPane(const Ref<TYConnPrefManager>& pane) {
    pane->currentFsRep(nullptr);
    pane->unopenedConnDict(std::nullopt);
    pane->dictPath("");
}

class ConnPrefsOpenSites : public LaunchFixture {
protected:
    std::shared_ptr<platform::MemoryPasswordStore> keychain;

    void SetUp() override {
        LaunchFixture::SetUp();
        keychain = std::make_shared<platform::MemoryPasswordStore>();
        platform::PasswordStore::setStandard(keychain);
        setUserDefault("TYShowLocalBrowser", Value("NO"));
        setUserDefault("TYDisplayLoginAtStartup", Value("YES"));
    }
    void TearDown() override {
        forgetPane(TYFTPConnPrefManager::connPrefManager());
        forgetPane(TYLocalConnPrefManager::connPrefManager());
        closeRemoteSites();
        settle();
        platform::PasswordStore::setStandard(nullptr);
        LaunchFixture::TearDown();
    }

    // Logs in to the anonymous FTP server from the login panel and waits for
    // the site's first viewer.
    Ref<TYFileSystemRep> logInPublic(int port) {
        auto popup = controller->protocolPopup();
        popup->selectItemWithTitle("Public FTP");
        controller->protocolChanged(popup);
        controller->remoteHostText()->setStringValue("127.0.0.1:" + std::to_string(port));
        controller->currentPasswordText()->setStringValue("me@example.org");
        controller->usePasvButton()->setState(1);
        controller->controlTextDidChange(controller->remoteHostText().get());
        controller->login(controller->loginButton());
        const std::string path = controller->docPathForHost("127.0.0.1", "anonymous", "FTP");
        Ref<TYFileSystemRep> site;
        EXPECT_TRUE(testsupport::waitFor(
            [&] {
                clock->advance(0.2);
                platform::ui::Application::shared().processEvents();
                auto found = controller->connectionDict().find(path);
                site = found == controller->connectionDict().end() ? nullptr : found->second;
                return site && site->mainViewer();
            },
            "the FTP site's first viewer"));
        settle();
        return site;
    }

    std::string infoText() {
        return controller->connPrefInfoText() ? controller->connPrefInfoText()->stringValue() : "";
    }

    static bool choose(const Ref<platform::ui::MenuItem>& item) {
        return platform::ui::Application::shared().sendAction(item->action(), item->target(), item);
    }
    static void toggle(const Ref<TYConnPrefManager>& pane, const Ref<platform::ui::Button>& box) {
        box->setState(box->state() ? 0 : 1);
        pane->dataChanged(box);
    }
};

TEST_F(ConnPrefsOpenSites, ThePanelFollowsTheViewerAsksFirstAndLetsAClosingSiteGo) {
    REQUIRE_VSFTPD();
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    launch();
    ASSERT_TRUE(controller);
    auto site = logInPublic(server->Port());
    ASSERT_TRUE(site);
    auto local = controller->getLocalViewer(1);
    ASSERT_TRUE(local);
    auto ftpViewer = std::dynamic_pointer_cast<TYDisplayManager>(site->mainViewer());
    auto localViewer = std::dynamic_pointer_cast<TYDisplayManager>(local->mainViewer());
    ASSERT_TRUE(ftpViewer && localViewer);
    auto ftpPane = TYFTPConnPrefManager::connPrefManager();
    auto localPane = TYLocalConnPrefManager::connPrefManager();
    ASSERT_TRUE(ftpPane && localPane && ftpPane->autoOpenButton && ftpPane->monitorButton);

    // Each site reaches the shared pane of its kind; none shows it yet.
    EXPECT_EQ(site->prefManager(), std::static_pointer_cast<TYConnPrefManagerBase>(ftpPane));
    EXPECT_EQ(local->prefManager(), std::static_pointer_cast<TYConnPrefManagerBase>(localPane));
    EXPECT_EQ(site->hasLoadedPrefManager(), 0);
    EXPECT_EQ(local->hasLoadedPrefManager(), 0);

    // While the panel is hidden, a new current viewer leaves it hidden.
    controller->setCurrentDoc(ftpViewer);
    EXPECT_FALSE(controller->connPrefsPanel() && controller->connPrefsPanel()->isVisible());

    // The current-site item shows the current viewer's site.
    auto item = controller->menuEditManager()->currentConnPrefMenu();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title(), "Site Preferences for 127.0.0.1");
    ASSERT_TRUE(choose(item));
    auto panel = controller->connPrefsPanel();
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_EQ(controller->currentPrefManager(), std::static_pointer_cast<TYConnPrefManager>(ftpPane));
    EXPECT_EQ(infoText(), "FTP Site Preferences for 127.0.0.1 - anonymous");
    EXPECT_EQ(site->hasLoadedPrefManager(), 1);
    EXPECT_EQ(local->hasLoadedPrefManager(), 0);

    // Another viewer becomes current with edits pending: asked first.
    const std::string question = "Connection Preferences for 127.0.0.1 - anonymous Have Been Edited";
    const int autoOpen = site->autoOpen();
    toggle(ftpPane, ftpPane->autoOpenButton);
    {
        AlertScript script;
        script.expect("Alert", question, 0);   // Discard Changes
        controller->setCurrentDoc(localViewer);
        EXPECT_EQ(script.remaining(), 0);
    }
    EXPECT_EQ(site->autoOpen(), autoOpen) << "discarded";
    EXPECT_EQ(controller->currentPrefManager(), std::static_pointer_cast<TYConnPrefManager>(localPane));
    EXPECT_EQ(localPane->currentFsRep(), local);
    EXPECT_EQ(infoText(),
              "Local File Viewer Site Preferences for " + local->remoteHostName() + " - " + local->remoteUserName());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(local->hasLoadedPrefManager(), 1);

    // Back to the FTP viewer (the local pane has nothing pending), edited
    // again: Save Changes gives the open site the value.
    controller->setCurrentDoc(ftpViewer);
    EXPECT_EQ(controller->currentPrefManager(), std::static_pointer_cast<TYConnPrefManager>(ftpPane));
    EXPECT_EQ(infoText(), "FTP Site Preferences for 127.0.0.1 - anonymous");
    toggle(ftpPane, ftpPane->autoOpenButton);
    {
        AlertScript script;
        script.expect("Alert", question, 1);   // Save Changes
        controller->setCurrentDoc(localViewer);
        EXPECT_EQ(script.remaining(), 0);
    }
    EXPECT_EQ(site->autoOpen(), autoOpen ? 0 : 1) << "saved";
    EXPECT_EQ(controller->currentPrefManager(), std::static_pointer_cast<TYConnPrefManager>(localPane));

    // The panel shows the FTP site with an edit when the site starts closing:
    // its pane learns it, and the next viewer asks nothing about it (an
    // unexpected question fails the test).
    controller->setCurrentDoc(ftpViewer);
    ASSERT_TRUE(choose(item));
    ASSERT_TRUE(panel->isVisible());
    ASSERT_EQ(controller->currentPrefManager(), std::static_pointer_cast<TYConnPrefManager>(ftpPane));
    const int monitored = site->monitoresDocs();
    toggle(ftpPane, ftpPane->monitorButton);
    ASSERT_EQ(ftpPane->isUpdated(), tessaray::TYPrefsChanged);
    site->closeConnection();
    EXPECT_EQ(ftpPane->aboutToClose(), 1) << "the closing site told the pane that shows it";
    EXPECT_EQ(localPane->aboutToClose(), 0);
    controller->setCurrentDoc(localViewer);
    EXPECT_EQ(controller->currentPrefManager(), std::static_pointer_cast<TYConnPrefManager>(localPane));
    EXPECT_EQ(site->monitoresDocs(), monitored) << "nothing saved for the closing site";
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            clock->advance(0.5);
            platform::ui::Application::shared().processEvents();
            return !site->mainViewer();
        },
        "the closed site's viewers to go"));
}

// A copy on an FTP site allowed one connection is refused; the alert's
// default button opens that site's preferences, Cancel leaves the panel shut.
TEST_F(ConnPrefsOpenSites, TheTwoConnectionRefusalOpensTheSitesPreferences) {
    REQUIRE_VSFTPD();
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    launch();
    ASSERT_TRUE(controller);
    auto site = std::dynamic_pointer_cast<TYRemoteFileSystemRep>(logInPublic(server->Port()));
    ASSERT_TRUE(site);
    site->maxConnections(1);
    auto home = site->homeDirectoryRep();
    ASSERT_TRUE(home);
    const std::string refusal =
        "Copy or move operations require at least 2 simultaneous connections to the remote FTP host. The number "
        "of simultaneous connections is set using the Connection Preferences";
    auto panelShown = [&] { return controller->connPrefsPanel() && controller->connPrefsPanel()->isVisible(); };
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer ? "Show Connection Preferences" : "Cancel");
        AlertScript script;
        script.expect("Protocol Error", refusal, answer);
        EXPECT_EQ(site->fileOp(TYOpCode::Copy, home, home, ""), 0);
        ASSERT_EQ(script.shapes().size(), 1u);
        EXPECT_EQ(script.shapes()[0].buttons, (std::vector<std::string>{"Show Connection Preferences", "Cancel"}));
        EXPECT_EQ(panelShown(), answer == 1);
    }
    EXPECT_EQ(controller->currentPrefManager(),
              std::static_pointer_cast<TYConnPrefManager>(TYFTPConnPrefManager::connPrefManager()));
    EXPECT_EQ(controller->currentPrefManager()->currentFsRep(), std::static_pointer_cast<TYFileSystemRep>(site));
    EXPECT_EQ(infoText(), "FTP Site Preferences for 127.0.0.1 - anonymous");
}

}   // namespace
}   // namespace launchtest
