// A site's log-in run through the worker runner with the real operations
// panel: the row shows the site's own progress while the worker logs in,
// and the outcome opens the site or sends the user back to the log-in panel.
#include "tessaray/model/ModelTestDoubles.h"
#include "tessaray/views/PanelFixture.h"
#include "tessaray/operations/TYThreadArgument.h"
#include "platform/core/Bundle.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/Application.h"
#include "platform/ui/Box.h"
#include "platform/ui/Panel.h"
#include "platform/ui/TextField.h"
#include "support/WaitUntil.h"
#include "tessaray/views/TYProcessCell.h"
#include "tessaray/views/TYProcessMatrix.h"
#include "tessaray/views/TYProcessPanelManager.h"

#include <gtest/gtest.h>

namespace {

using namespace tessaray;
using namespace modeltest;
using platform::Ref;
using Op = codes::TYOpCode;
using Ret = codes::TYRetCode;

// A site whose log-in reports progress, then waits for the test.
class GatedLoginSite : public TestSite {
public:
    // Holds the worker inside loadHomeDirectory, so that a test can look at the panel or cancel
    // while the log-in is surely still running.
    testsupport::Gate gate;
    // Atomic because the worker sets it while the test's thread polls it in startLogin.
    std::atomic<bool> waiting{false};
    bool succeeds = true;
    int loadHomeDirectory(std::string* /*error*/) override {
        // Reported before waiting is set: once startLogin has seen the flag, the message is
        // already there for updateProgress to show.
        reportProgress(-1, std::string("Logging in"));
        waiting = true;
        gate.wait();
        // Looked at only after the gate, because the cancel comes from the main thread while the
        // worker waits. A check before the gate would miss it.
        if (loadStatus() == 0) return static_cast<int>(TYRetCode::Cancelled);
        if (!succeeds) return static_cast<int>(TYRetCode::Failed);
        auto root = TYFileRep::newWithType(TYFileType::Folder, "", selfAs<TYFileSystemRep>());
        rootRep(root);
        auto home = TYFileRep::newWithType(TYFileType::Folder, "me", selfAs<TYFileSystemRep>());
        // The two are linked in both directions, child list and parent, before the home folder is
        // handed to the site.
        root->addFileRep(home);
        home->parent(root);
        homeDirectoryRep(home);
        return static_cast<int>(TYRetCode::Done);
    }
};

class FirstViewerClass : public platform::Object, public TYDisplayManagerClass {
public:
    int made = 0;
    Ref<TYDisplayManagerBase> duplicateViewer(const Ref<TYDisplayManagerBase>&) override { return nullptr; }
    Ref<TYDisplayManagerBase> getNewViewerRootedAt(const Ref<TYFileRep>&, const Ref<TYFileSystemRep>& site,
                                                   const Ref<TYDisplayManagerBase>&, int, int,
                                                   const Ref<TYFileRep>&) override {
        // The count tells a test whether the outcome of the log-in opened a viewer. The new viewer
        // is also added to the site, as the site's own viewer.
        ++made;
        auto viewer = platform::make<FakeViewer>("first");
        site->addViewer(viewer);
        return viewer;
    }
};

// Kept at file level because the registered factory captures nothing and reads this variable each
// time it is called. SetUp fills it anew for each test and TearDown lets it go.
Ref<FirstViewerClass> viewerClass;

class SiteLoginTest : public PanelFixture {
protected:
    Ref<GatedLoginSite> site;

    void SetUp() override {
        PanelFixture::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so the failure has
        // to be asked for here before going on.
        if (HasFatalFailure()) return;
        // The log-in must run on a real worker: run inline, loadHomeDirectory would block at the
        // gate on the very thread that is to open it.
        TYThreadArgument::usesThreads(true);
        viewerClass = platform::make<FirstViewerClass>();
        platform::ClassRegistry::shared().registerClass("TYDisplayManager",
                                                        [] { return Ref<platform::Object>(viewerClass); });
        site = platform::make<GatedLoginSite>();
        ASSERT_TRUE(site->init());
        site->remoteHostName("ftp.example");
        // Set, though empty, so that the test of a successful log-in can see it being cleared.
        site->connectionDict(platform::Dictionary{});
    }
    void TearDown() override {
        // The gate opens first: a test that failed half-way may have left the worker waiting
        // there, and deliverAll would then wait for a thread that cannot end.
        site->gate.open();
        deliverAll();
        site->unload();
        PanelFixture::TearDown();
        viewerClass.reset();
    }
    static bool allFree() {
        for (const auto& r : TYThreadArgument::objects())
            if (r->threadStatus() != TYThreadArgument::Free) return false;
        return true;
    }
    // Lets the main loop poll until every record has delivered.
    void deliverAll() {
        // Two stages on two clocks. The worker ends in real time, so its record is polled until it
        // is no longer running; the result is then delivered by timers of the main loop, which
        // move only with the virtual clock, at most 20 * 0.2 = 4 seconds of it.
        testsupport::waitUntil(
            [&] {
                for (const auto& r : TYThreadArgument::objects())
                    if (r->threadStatus() == TYThreadArgument::Running) return false;
                return true;
            },
            "the log-in worker to end");
        for (int i = 0; i < 20 && !allFree(); ++i) clock->advance(0.2);
        EXPECT_TRUE(allFree());
    }
    std::string startLogin() {
        // The row is added first because its key is what ties the worker's record to it. On return
        // the worker stands at the gate, with its progress reported.
        auto key = manager->addOp(Op::InitSite, nullptr, site, nullptr, 1, 1);
        EXPECT_FALSE(key.empty());
        TYThreadArgument::newThreadForOp(Op::InitSite, site, nullptr, key);
        testsupport::waitUntil([&] { return site->waiting.load(); }, "the worker to log in");
        return key;
    }
};

TEST_F(SiteLoginTest, RowShowsTheLogInAndTheSiteOpens) {
    const std::string key = startLogin();
    EXPECT_TRUE(manager->isVisible()) << "a site's initialisation brings the panel forward";
    auto cell = manager->processCellForKey(key);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->opObject(), std::dynamic_pointer_cast<OpObjectProtocol>(site));
    EXPECT_EQ(cell->stringValue(), "Connecting to ftp.example");
    // Called directly, since the virtual clock has not moved and no timer has brought the message
    // over.
    manager->updateProgress();
    EXPECT_GT(manager->mesgBox()->frame().origin.y, 0);
    EXPECT_EQ(manager->field("mesgOnlyText")->stringValue(), "Logging in");
    // Opened before deliverAll, which waits for the worker to end.
    site->gate.open();
    deliverAll();
    EXPECT_FALSE(manager->processCellWithKey(key));
    EXPECT_FALSE(manager->isVisible()) << "the end of the initialisation orders the panel out";
    EXPECT_EQ(viewerClass->made, 1);
    EXPECT_FALSE(site->connectionDict());
    EXPECT_EQ(site->saveStateCount, 1);
}

TEST_F(SiteLoginTest, CancelledLogInWithoutHomeGoesBackToTheLogInPanel) {
    const std::string key = startLogin();
    auto cell = manager->processCellForKey(key);
    // The kill button acts on the selected row, so the row is selected first.
    manager->processMatrix()->selectCell(cell);
    manager->killButtonHit(nullptr);
    // Cancelling sets the load status to 0, the value the worker reads once it is past the gate,
    // and it then returns Cancelled.
    EXPECT_EQ(site->loadStatus(), 0);
    EXPECT_TRUE(cell->cancelled());
    // The row outlives the cancel while the worker is still blocked, and goes only when its result
    // is delivered.
    EXPECT_EQ(manager->processCellWithKey(key), cell);
    site->gate.open();
    deliverAll();
    EXPECT_FALSE(manager->processCellWithKey(key));
    EXPECT_EQ(viewerClass->made, 0);
    EXPECT_EQ(app->reRunLogins.size(), 1u);
    EXPECT_TRUE(site->hasTerminated());
    clock->advance(11);   // the delayed hard stop finds nothing to stop
}

}   // namespace
