// Quitting: every remote site is closed (saving its document), the local
// site saves its state, the toolbar choice and the application defaults are
// written; and the controller's viewer look-ups and Disconnect question.
#include "tessaray/app/LaunchFixture.h"
#include "tessaray/foundation/NSUserDefaultsAdditions.h"
#include "tessaray/model/TYSiteDocument.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYProcessCell.h"
#include "tessaray/views/TYProcessPanelManager.h"

#include <thread>

namespace launchtest {
namespace {

// A remote site that saves a small document of its own.
class RemoteSiteDouble : public TYFileSystemRep {
public:
    int saves = 0;
    std::string protocolName() const override { return "FTP"; }
    TYFileRepClass folderRepClass() const override { return TYFileRep::repClass<TYFileRep>(); }
    // Counts the call and writes host and user to the path the site works out for itself, so a
    // test can check both how often a site was saved and under which file name.
    void saveState(const Ref<platform::Object>&) override {
        ++saves;
        writeSiteDocument({{"TYRemoteHostName", remoteHostName()}, {"TYRemoteUsername", remoteUserName()}},
                          documentFilePath());
    }
};

class QuitFixture : public LaunchFixture {
protected:
    // Has the controller create the site, so that it is among those the controller closes on
    // quitting. Answers null when no RemoteSiteDouble comes back, which callers must check. Host
    // and user are set before any save, because the document's name is built from them.
    Ref<RemoteSiteDouble> openRemoteSite(const std::string& host, const std::string& user) {
        auto site = std::dynamic_pointer_cast<RemoteSiteDouble>(
            controller->createDocumentObjectOfClass(documentClassOf<RemoteSiteDouble>()));
        if (!site) return nullptr;
        site->remoteHostName(host);
        site->remoteUserName(user);
        return site;
    }
};

TEST_F(QuitFixture, QuittingSavesBothRemoteSitesTheLocalOneAndTheApplicationDefaults) {
    setUserDefault("TYShowLocalBrowser", "YES");
    setUserDefault("TYDisplayLoginAtStartup", "NO");
    launch();
    ASSERT_TRUE(controller->localSite());
    auto first = openRemoteSite("ftp.one.test", "ann");
    auto second = openRemoteSite("ftp.two.test", "");
    ASSERT_TRUE(first && second);
    // An entry put in the live table; after quitting it must be found under TYSuffixMappings in
    // the application defaults file.
    suffixDict["quit-test"] = platform::Value("an entry");
    controller->defaultToolbarID("toolbar-7");
    const std::string local = supportFolder() + "/Local File Viewer";
    std::error_code ec;
    // Removed so that finding the file later proves that quitting wrote it. The error_code form
    // does not throw if the file cannot be removed.
    fs::remove(local, ec);

    // No running operation has been added, so the answer is yes without a question. The saves, the
    // closing of the remote sites and the writing of the defaults are all expected to be done when
    // this returns.
    EXPECT_TRUE(controller->applicationShouldTerminate());
    // Exactly one save each: a site written both on closing and again by the quit would show 2.
    EXPECT_EQ(first->saves, 1);
    EXPECT_EQ(second->saves, 1);
    EXPECT_TRUE(first->hasTerminated());
    EXPECT_TRUE(second->hasTerminated());
    auto doc = platform::PropertyList::read(supportFolder() + "/ftp.one.test@ann@FTP.tyd");
    ASSERT_TRUE(doc);
    EXPECT_EQ((*doc)["TYRemoteUsername"], platform::Value("ann"));
    // The second site has no user, so its name is the host alone. The protocol is left out along
    // with the user: "ftp.two.test.tyd", not "ftp.two.test@@FTP.tyd".
    EXPECT_TRUE(fs::exists(supportFolder() + "/ftp.two.test.tyd"));
    EXPECT_TRUE(fs::exists(local));
    EXPECT_FALSE(controller->localSite()->hasTerminated()) << "the local site is saved, not closed";
    auto defaults = platform::PropertyList::read(supportFolder() + "/AppDefaults_OSX.xml");
    ASSERT_TRUE(defaults);
    EXPECT_EQ((*defaults)["TYSuffixMappings"]["quit-test"], platform::Value("an entry"));
    platform::UserDefaults::standard().synchronize();
    EXPECT_EQ(platform::UserDefaults::standard().string("TYDefaultToolbarID"), "toolbar-7");
}

// Adds four operations to the panel, two that read and two that change something, and quits twice:
// first answering Cancel, then Quit.
TEST_F(QuitFixture, RunningOperationsAreNamedAndGoOnOrStopAsTheUserChooses) {
    setUserDefault("TYShowLocalBrowser", "YES");
    launch();
    auto site = controller->localSite();
    ASSERT_TRUE(site && site->rootRep());
    auto panel = std::dynamic_pointer_cast<TYProcessPanelManager>(tyGlobals().processPanelManager);
    ASSERT_TRUE(panel);
    std::vector<Ref<TYProcessCell>> rows;
    // Loads and look-ups only read: not asked about.
    for (TYOpCode op : {TYOpCode::ListFolder, TYOpCode::Size})
        ASSERT_FALSE(panel->addOp(op, site->rootRep(), site->rootRep(), nullptr, 1, 1).empty());
    for (TYOpCode op : {TYOpCode::Rename, TYOpCode::SetPermissions}) {
        const std::string key = panel->addOp(op, site->rootRep(), site->rootRep(), nullptr, 1, 1);
        ASSERT_FALSE(key.empty());
        // The row is kept by reference, so cancelled() can still be asked after the quit, whatever
        // the panel does with its own list.
        rows.push_back(panel->processCellForKey(key));
        ASSERT_TRUE(rows.back());
    }
    // Built from the two changing rows in the order they were added, one title to a line. The
    // comparison is with the whole text, so a ListFolder or Size row named in it would fail the
    // test.
    const std::string question = "These operations are still running:\n" + rows[0]->makeTitleString(0) + "\n" +
                                 rows[1]->makeTitleString(0) +
                                 "\n\nQuitting stops them; a file not yet transferred whole is left under its "
                                 "partial name.";
    // Cancel: nothing stops, nothing is closed.
    {
        platform::ui::AlertScript script;
        // The last argument is the button the script presses: 1 stands for Cancel here and 0 for
        // Quit in the second round.
        script.expect("Quit", question, 1);
        EXPECT_FALSE(controller->applicationShouldTerminate());
        EXPECT_EQ(script.remaining(), 0);
    }
    for (const auto& row : rows) EXPECT_FALSE(row->cancelled());
    // Two reading and two changing operations: cancelling the quit has taken none of them off the
    // panel.
    EXPECT_EQ(panel->processCells().size(), 4u);
    // Quit: both stopped, then the usual quit.
    {
        platform::ui::AlertScript script;
        // The same question is expected again, since after the cancelled quit both operations are
        // still running.
        script.expect("Quit", question, 0);
        EXPECT_TRUE(controller->applicationShouldTerminate());
        EXPECT_EQ(script.remaining(), 0);
    }
    for (const auto& row : rows) EXPECT_TRUE(row->cancelled());
}

TEST_F(QuitFixture, DocumentPathsAndViewerLookUps) {
    launch();
    EXPECT_EQ(controller->docNameForHost("h", "u", "FTP"), "h@u@FTP.tyd");
    // With an empty user the protocol does not appear either, so "UNIX" leaves no trace in the
    // name.
    EXPECT_EQ(controller->docNameForHost("h", "", "UNIX"), "h.tyd");
    EXPECT_EQ(controller->docPathForHost("h", "", "FTP"), supportFolder() + "/h.tyd");
    // Records a place for this document name. The look-up for host "h", user "u" and "FTP" forms
    // the same name and must then answer the recorded path, not the one in the support folder.
    controller->docPathForName("h@u@FTP.tyd", "/elsewhere/h@u@FTP.tyd");
    EXPECT_EQ(controller->docPathForHost("h", "u", "FTP"), "/elsewhere/h@u@FTP.tyd");
    EXPECT_EQ(controller->viewerWithID(""), nullptr);
    EXPECT_EQ(controller->viewerWithID("no such viewer"), nullptr);
}

// The refusal is seen by its message on standard output: the call from the worker prints it, the
// same call from the test's own thread prints nothing.
TEST_F(QuitFixture, UpdatesFromAWorkerAreRefused) {
    launch();
    testing::internal::CaptureStdout();
    std::thread worker([&] { controller->updateDisplays(); });
    // Joined before the output is read, so the message is complete, and before the lambda's
    // captured references can go out of scope.
    worker.join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR! Update from subthread!!\n");
    testing::internal::CaptureStdout();
    controller->updateDisplays();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The local viewer as the current viewer: its recent folders lead the Go
// menu, it is found by its id, and Disconnect closes it without a question.
TEST_F(QuitFixture, CurrentViewerAndDisconnectOfTheLocalSite) {
    setUserDefault("TYShowLocalBrowser", "YES");
    launch();
    auto site = controller->localSite();
    ASSERT_TRUE(site);
    auto viewer = std::dynamic_pointer_cast<TYDisplayManager>(site->mainViewer());
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(controller->goMenu());
    // Making the viewer current is what the look-ups below rest on, and it also tells
    // closeConnection() at the end which site to close.
    controller->setCurrentDoc(viewer);
    EXPECT_EQ(controller->currentDisplayManager(), viewer);
    EXPECT_EQ(controller->currentDisplayID(), viewer->displayID());
    EXPECT_EQ(controller->viewerWithID(viewer->displayID()), viewer);
    EXPECT_EQ(controller->currentViewerWindow(), viewer->window());
    ASSERT_TRUE(viewer->recentFoldersMenu());
    EXPECT_EQ(controller->goMenu()->itemAtIndex(0), viewer->recentFoldersMenu());
    // Made current again: still one such item.
    controller->setCurrentDoc(platform::Ref<TYDisplayManager>());
    controller->setCurrentDoc(viewer);
    int recent = 0;
    // The comparison adds 1 for each item with that title and 0 for the others.
    for (const auto& item : controller->goMenu()->items()) recent += item->title() == "Recent Folders";
    EXPECT_EQ(recent, 1);

    // No alert is expected by this script, so a question on closing the local site would fail the
    // test.
    platform::ui::AlertScript noQuestion;
    controller->closeConnection(nullptr);
    EXPECT_TRUE(site->hasTerminated());
}

// Closing the local disk's viewer (Disconnect, or Close of its window) when
// it is the last window brings up the login panel, whose menus lead on; with
// another site's viewer still on screen nothing more comes up.
TEST_F(QuitFixture, ASitesLastWindowGoingLeavesTheLoginPanel) {
    setUserDefault("TYShowLocalBrowser", "YES");
    launch();
    auto login = controller->loginPanel();
    ASSERT_TRUE(login);
    struct Case {
        const char* how;
        bool otherViewer;
        bool loginShown;
    } cases[] = {{"Disconnect", false, true}, {"Close", false, true}, {"Disconnect", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.otherViewer ? " beside another viewer" : ""));
        // Fetched anew in each round, because the round before ended with the local site closed
        // and localSite() null.
        auto site = controller->getLocalViewer(1);
        ASSERT_TRUE(site);
        auto viewer = std::dynamic_pointer_cast<TYDisplayManager>(site->mainViewer());
        ASSERT_TRUE(viewer && viewer->window());
        Ref<RemoteSiteDouble> remote;
        if (c.otherViewer) {
            remote = openRemoteSite("ftp.other.test", "ann");
            ASSERT_TRUE(remote);
            auto root = remote->directoryForPath("/");
            ASSERT_TRUE(root);
            root->repStatus(TYRepStatus::Valid);   // listed: nothing to read
            auto other =
                TYDisplayManager::getNewViewerRootedAt(nullptr, remote, nullptr, 2, TYViewerStyleColumns, root);
            ASSERT_TRUE(other && other->window());
            other->window()->orderFront();
        }
        // Hidden and checked before the close, so that a visible panel afterwards can only have
        // been brought up by the close itself.
        login->orderOut();
        settle();
        ASSERT_FALSE(login->isVisible());
        if (std::string(c.how) == "Disconnect") {
            // Disconnect is given no viewer and works on the current one, so it is set first. The
            // Close case goes through the window itself and needs no current viewer.
            controller->setCurrentDoc(viewer);
            controller->closeConnection(nullptr);
        } else {
            viewer->window()->performClose();
        }
        settle();
        EXPECT_TRUE(site->hasTerminated());
        EXPECT_EQ(controller->localSite(), nullptr);
        // Visible in the first two rounds, where the last window went; still hidden in the third,
        // where the remote viewer stays on screen.
        EXPECT_EQ(login->isVisible(), c.loginShown);
        // The remote viewer's windows are taken off the screen and its site is ended by hand. Left
        // open, that window would keep the closing below from being that of the last viewer.
        if (remote) {
            if (auto list = remote->displayList())
                for (const auto& v : *list)
                    if (auto w = v->window()) w->orderOut();
            remote->hasTerminated(1);
            remote->unload();
        }
    }
    // Another site's last viewer going (its site closed), with no local disk
    // open, does the same.
    ASSERT_EQ(controller->localSite(), nullptr);
    auto remote = openRemoteSite("ftp.last.test", "ann");
    ASSERT_TRUE(remote);
    auto root = remote->directoryForPath("/");
    ASSERT_TRUE(root);
    root->repStatus(TYRepStatus::Valid);
    auto other = TYDisplayManager::getNewViewerRootedAt(nullptr, remote, nullptr, 2, TYViewerStyleColumns, root);
    ASSERT_TRUE(other && other->window());
    other->window()->orderFront();
    login->orderOut();
    settle();
    // The same ending reached from a remote site: the local disk was closed in the loop, so this
    // viewer's window is the last one.
    remote->closeConnection();   // what Disconnect does once the user agrees
    settle();
    EXPECT_TRUE(login->isVisible());
    remote->unload();
}

}   // namespace
}   // namespace launchtest
