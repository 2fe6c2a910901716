// The site object: its starting values, the folder look-up and creation by
// path, viewers, users and groups, unload and the close loop.
#include "ModelTestDoubles.h"

#include "platform/core/UserDefaults.h"

#include <unistd.h>

#include <stdexcept>

using namespace tessaray;

using namespace modeltest;
using platform::Ref;

namespace {

// Drives a site object through fixture doubles and reads the effects back from what they record:
// operationClass counts the reps it makes, panel holds rows and closing sites, and app lists the
// sites handed over to be freed. Folders grow from the root as directoryForPath is called, and
// operations started on them add rows to the panel. Closing, by closeConnection or by removing the
// last viewer, marks the site terminated, waits until its own rows are gone, unloads it and hands
// it to app two seconds later. Time moves only when a test advances the fixture clock, so expected
// delays are exact and a test must advance past a deadline to see its effect.
class SiteTest : public ModelFixture {};

TEST_F(SiteTest, StartingValuesAndClassAnswers) {
    // Registered before the site is made, so the encoding of 30 expected further down comes from
    // user defaults.
    platform::standardUserDefaults().registerDefaults({{"TYDefaultRemoteEncoding", platform::Value(30)}});
    auto site = platform::make<TYFileSystemRep>();
    ASSERT_TRUE(site->init());
    EXPECT_EQ(site->separatorString(), "/");
    EXPECT_EQ(site->separatorChar(), '/');
    EXPECT_EQ(site->localArchiverPath(), "/bin/tar");
    // Asks the real file system, not a double: access returns 0 only when this process may execute
    // the path, so the test needs a host with tar in that place.
    EXPECT_EQ(::access(site->localArchiverPath().c_str(), X_OK), 0) << "the archiver is there to run";
    EXPECT_EQ(site->localArchiveFlags(), "cpf");
    EXPECT_EQ(site->localArchiveCopyLinkFlags(), "chpf");
    EXPECT_EQ(site->localUnarchiveFlags(), "xpf");
    EXPECT_EQ(site->localCompressPath(), "/usr/bin/gzip");
    EXPECT_EQ(site->localUncompressPath(), "/usr/bin/gunzip");
    EXPECT_EQ(site->localUnzipPath(), "/usr/bin/unzip");
    EXPECT_EQ(site->localCatPath(), "");
    EXPECT_EQ(site->characterEncoding(), 30u);
    EXPECT_EQ(site->blockSize(), 1024u);
    EXPECT_EQ(site->dirBlockSize(), 1024u);
    EXPECT_EQ(site->monitoresDocs(), 1);
    EXPECT_EQ(site->loadStatus(), 1);
    EXPECT_EQ(site->osType(), 3);
    EXPECT_EQ(site->transactionDisplayType(), 4);
    EXPECT_EQ(site->storedVersion(), 0u);
    EXPECT_EQ(site->remoteHostPort(), 0);
    EXPECT_EQ(site->hasTerminated(), 0);
    ASSERT_TRUE(site->displayList().has_value());
    EXPECT_TRUE(site->displayList()->empty());
    EXPECT_EQ(site->rootRep(), nullptr);
    EXPECT_EQ(site->homeDirectoryRep(), nullptr);

    EXPECT_EQ(site->transferStyle(), 1);
    EXPECT_EQ(site->protocolName(), "");
    EXPECT_EQ(site->defaultProtocolPort(), 0);
    EXPECT_EQ(site->protocolClass(), nullptr);
    EXPECT_EQ(site->multipleRepClass(), "TYMultipleRep");
    EXPECT_EQ(site->preferenceManagerClass(), "TYConnPrefManager");
    EXPECT_EQ(site->prefManager(), nullptr);
    EXPECT_EQ(site->hasLoadedPrefManager(), 0);
    EXPECT_EQ(site->isLocal(), 0);
    EXPECT_EQ(site->nibName(), "");
    EXPECT_EQ(site->window(), nullptr);
    EXPECT_TRUE(site->shouldReleaseIfClosed());
    EXPECT_EQ(site->canMoveToTrash(), 0);
    // Each of the eight answers adds 1, so a single capability turned off gives 7. The sum does
    // not tell which one changed.
    EXPECT_EQ(site->hasPermissions() + site->hasAvailableSpace() + site->canCompress() + site->canDuplicate() +
                  site->hasSymbolicLinks() + site->canSetGroups() + site->canSetOwner() +
                  site->canTransferRemoteToRemote(),
              8);

    // Some description must exist before a host is known. Once the host name is set it replaces
    // that text entirely, and the user name shows up only in the document path.
    EXPECT_NE(site->description(), "");
    site->remoteHostName("host.example");
    site->remoteUserName("me");
    EXPECT_EQ(site->description(), "host.example");
    EXPECT_EQ(site->documentFilePath(), "/support/host.example@me@.tyd");
}

TEST_F(SiteTest, ProtocolClassIsFoundByName) {
    auto site = platform::make<TYFileSystemRep>();
    ASSERT_TRUE(site->init());
    // The factory hands out the fixture's own operationClass instead of a new object, which lets
    // the test check by identity that the name led to this very class.
    platform::ClassRegistry::shared().registerClass("TYTestOperation",
                                                    [this] { return Ref<platform::Object>(operationClass); });
    site->protocolClassName("TYTestOperation");
    // The registry deals in plain Objects while the site answers with a TYOperationClass, so the
    // expected side is cast. The comparison is of pointers, not contents.
    EXPECT_EQ(site->protocolClass(),
              std::dynamic_pointer_cast<TYOperationClass>(Ref<platform::Object>(operationClass)));
    auto rep = site->directoryForPath("/x");
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(rep->fsRep(), site);
    // The registry is shared by the whole process and the factory captures this fixture, so the
    // entry must go before the fixture is destroyed.
    platform::ClassRegistry::shared().unregisterClass("TYTestOperation");
    site->unload();
}

TEST_F(SiteTest, DirectoryForPathMakesTheChainFromTheRoot) {
    auto site = makeSite();
    // The underscore form only searches. It returns null for a path it cannot find, where
    // directoryForPath would create the folders.
    EXPECT_EQ(site->_directoryForPath("/"), nullptr);   // no root yet

    auto b = site->directoryForPath("/a/b");
    ASSERT_NE(b, nullptr);
    auto root = site->rootRep();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->filename(), "/");
    // One rep for each step of the path: "/", "a" and "b" make three.
    EXPECT_EQ(operationClass->made, 3);
    auto a = root->fileWithCSName("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->parent(), root);
    EXPECT_EQ(a->fileWithCSName("b"), b);
    EXPECT_EQ(b->parent(), a);
    EXPECT_EQ(b->fileType(), TYFileType::Folder);
    EXPECT_EQ(b->repStatus(), TYRepStatus::NotLoaded);
    EXPECT_EQ(b->fsRep(), site);
    EXPECT_EQ(b->fullPath(), "/a/b");

    // Asking again must return the same objects. Were any step rebuilt, the pointers would differ
    // and the count below would rise above 3.
    EXPECT_EQ(site->directoryForPath("/a/b"), b);
    EXPECT_EQ(site->directoryForPath("/a"), a);
    EXPECT_EQ(site->directoryForPath("/"), root);
    EXPECT_EQ(operationClass->made, 3);
    EXPECT_EQ(site->_directoryForPath("/a/c"), nullptr);

    // repForPath: a new path gives a new folder; an existing file is found.
    auto f = add(a, "f", TYFileType::PlainFile, site);
    EXPECT_EQ(site->repForPath("/a/f"), f);
    // Nothing in a bare path tells whether a new name is a file or a folder, so repForPath creates
    // a folder, placed under the existing parent.
    auto c = site->repForPath("/a/c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->parent(), a);
    EXPECT_EQ(c->fileType(), TYFileType::Folder);
    site->unload();
}

TEST_F(SiteTest, DirectoryForPathHomeShortcutAndFailures) {
    auto site = makeSite();
    // The root is made first, so that the later look-ups add no root of their own to the count of
    // made reps.
    site->directoryForPath("/");
    auto home = TYFileRep::newWithType(TYFileType::Folder, "me", site);   // not in the tree: no walk can find it
    site->homePath("/home/me");
    // The setter also changes the rep it is given: home was created as a Folder and is a
    // HomeFolder afterwards.
    site->homeDirectoryRep(home);
    EXPECT_EQ(home->fileType(), TYFileType::HomeFolder);
    // Taken after home exists. An unchanged count, together with home being outside the tree,
    // shows that the answer came from matching homePath and not from walking or creating.
    const int made = operationClass->made;
    EXPECT_EQ(site->directoryForPath("/home/me"), home);
    EXPECT_EQ(operationClass->made, made);

    EXPECT_EQ(site->directoryForPath(""), nullptr);
    EXPECT_TRUE(logged("Empty Path, cannot return Directory Rep"));
    EXPECT_EQ(site->repForPath(""), nullptr);

    // From here the double refuses to make reps. The root already exists, so it is the creation of
    // "new" that fails, and the caller gets null plus a log line.
    operationClass->failing = true;
    EXPECT_EQ(site->directoryForPath("/new"), nullptr);
    EXPECT_TRUE(logged("FATAL error, could not allocate directory object!!"));
    site->unload();
}

TEST_F(SiteTest, DirectoryLookupFollowsTheVolumeCaseRule) {
    auto site = makeSite();
    auto root = site->directoryForPath("/");
    auto docs = site->directoryForPath("/Docs");
    // Without any volume information names compare without case.
    EXPECT_EQ(site->_directoryForPath("/docs"), docs);
    // The rule depends on the volume information held by the root. Attaching an info whose type is
    // not yet set already switches the look-up from ignoring case to respecting it.
    auto info = TYFSInfo::newWithSourceRep(root);
    root->fsInfo(info);
    EXPECT_EQ(site->_directoryForPath("/docs"), nullptr);   // unknown volume type: with case
    info->fileSystemType(TYFileSystemType::HFS);
    EXPECT_EQ(site->_directoryForPath("/docs"), docs);
    // The creating look-up must follow the same rule. If it compared with case here, it would add
    // a second folder beside "Docs" instead of returning it.
    EXPECT_EQ(site->directoryForPath("/DOCS"), docs);
    site->unload();
}

TEST_F(SiteTest, ViewersAndFanOuts) {
    auto site = makeSite();
    auto root = site->directoryForPath("/");
    auto child = site->directoryForPath("/c");
    auto v1 = platform::make<FakeViewer>("");
    auto v2 = platform::make<FakeViewer>("v2");
    // Null is ignored and the second add of v2 has no effect, so four calls leave two viewers. The
    // main viewer is the one added first.
    site->addViewer(nullptr);
    site->addViewer(v1);
    site->addViewer(v2);
    site->addViewer(v2);
    EXPECT_EQ(site->displayList()->size(), 2u);
    EXPECT_EQ(site->mainViewer(), v1);
    EXPECT_EQ(site->viewerWithID(""), nullptr);
    EXPECT_EQ(site->viewerWithID("v2"), v2);
    EXPECT_EQ(site->viewerWithID("v3"), nullptr);
    EXPECT_FALSE(site->isVisible());

    EXPECT_TRUE(site->repsToCheckModified().empty());
    v1->shown = {root, child};
    v2->shown = {child};
    // The lists are merged in viewer order without repeats: root and child from v1, then child
    // from v2, which is already present.
    EXPECT_EQ(site->repsToCheckModified(), (std::vector<Ref<TYFileRep>>{root, child}));

    // Neither null nor the root has a parent to select, so no viewer is called. With child the
    // call goes to both viewers.
    site->selectParentOf(nullptr);
    site->selectParentOf(root);
    EXPECT_EQ(v1->count("selectParentOf"), 0);
    site->selectParentOf(child);
    EXPECT_EQ(v1->count("selectParentOf"), 1);
    EXPECT_EQ(v2->count("selectParentOf"), 1);

    // Everything is set to Valid first, so that the fall back to NotLoaded after updateViewers is
    // visible and cannot be a leftover starting value.
    root->repStatus(TYRepStatus::Valid);
    child->repStatus(TYRepStatus::Valid);
    auto info = TYFSInfo::newWithSourceRep(root);
    info->repStatus(TYRepStatus::Valid);
    site->addFSInfo(info);
    // Adding the same info twice keeps one entry, which is why the single removeFSInfo at the end
    // empties the list.
    site->addFSInfo(info);
    EXPECT_EQ(site->fsInfoObjects().size(), 1u);
    site->updateViewers();
    EXPECT_EQ(root->repStatus(), TYRepStatus::NotLoaded);
    EXPECT_EQ(child->repStatus(), TYRepStatus::NotLoaded);
    EXPECT_EQ(info->repStatus(), TYRepStatus::NotLoaded);
    EXPECT_EQ(v1->count("updateViewer"), 1);

    site->percentOfProgress(40, "k");
    EXPECT_EQ(v2->percents, (std::vector<std::pair<int, std::string>>{{40, "k"}}));

    // After termination the marked fan-outs stop; the others go on.
    site->hasTerminated(1);
    EXPECT_EQ(v1->terminated, 1);
    site->displayWindows();
    site->updateViewers();
    site->resetDisplays();
    site->updateDisplays();
    site->pathDeleted("/c");
    site->displayAvailSpace();
    site->operationStarted();
    site->removeProgressBar();
    for (const auto& v : {v1, v2}) {
        EXPECT_EQ(v->count("displayWindow"), 0);
        // The 1 is left from the call made before termination; the second updateViewers must not
        // raise it.
        EXPECT_EQ(v->count("updateViewer"), 1);
        EXPECT_EQ(v->count("resetDisplays"), 0);
        EXPECT_EQ(v->count("updateDisplays"), 0);
        EXPECT_TRUE(v->deletedPaths.empty());
        EXPECT_EQ(v->count("displayAvailSpace"), 1);
        EXPECT_EQ(v->count("operationStarted"), 1);
        EXPECT_EQ(v->count("removeProgressBar"), 1);
    }
    site->removeFSInfo(info);
    EXPECT_TRUE(site->fsInfoObjects().empty());
    site->unload();
}

TEST_F(SiteTest, UsersAndGroups) {
    auto site = makeSite();
    // Repeats are dropped both within one array and against names from earlier calls, and the
    // order of first appearance is kept: a, b, then c.
    site->addOwnersFromArray({"a", "b", "a"});
    site->addOwnersFromArray({"b", "c"});
    EXPECT_EQ(site->ownerNames(), (StringArray{"a", "b", "c"}));

    site->groups(platform::Array{platform::Value(1), platform::Value(2), platform::Value(3)});
    site->groupNameFor[1] = "staff";
    site->groupNameFor[3] = "wheel";
    // Id 2 has no name at this point and is left out instead of leaving a gap.
    EXPECT_EQ(site->namedGroups(), (StringArray{"staff", "wheel"}));
    site->groupNameFor[2] = "late";
    EXPECT_EQ(site->namedGroups(), (StringArray{"staff", "wheel"}));
    // Three ids were looked up once each by the first call. The second call answers from the
    // stored result, which is also why the name "late" does not appear.
    EXPECT_EQ(site->groupLookups, 3);
    EXPECT_FALSE(site->verifyGroupByName("staff"));   // the entries are ids, not names
    site->groups(platform::Array{platform::Value("staff")});
    EXPECT_TRUE(site->verifyGroupByName("staff"));

    // While the close loop waits for a row, names are no longer taken.
    auto dir = site->directoryForPath("/d");
    // The open row holds up the unload, which keeps the site in the state between termination and
    // unload. The returned key is needed later to finish this same operation.
    const std::string key = dir->startOperation(TYOpCode::ListFolder, nullptr, nullptr, 1, 0);
    site->closeConnection();
    ASSERT_TRUE(site->displayList().has_value());
    site->addOwnersFromArray({"d"});
    EXPECT_EQ(site->ownerNames(), (StringArray{"a", "b", "c"}));
    dir->operationFinished(key, nullptr, TYRetCode::Done);
    // The row is already finished, so the check after 2 seconds unloads the site and the hand-over
    // follows at 4; 4.1 passes both.
    clock->advance(4.1);
    EXPECT_FALSE(site->displayList().has_value());
}

TEST_F(SiteTest, TheSiteAsItsOwnRowsOperationObject) {
    auto site = makeSite();
    double* totalSize = nullptr;
    double* fileSize = nullptr;
    int* totalPercent = nullptr;
    int* filePercent = nullptr;
    std::string* message = nullptr;
    std::string* fileName = nullptr;
    // The caller passes the address of a pointer for each value it wants and null for the rest.
    // The site supplies totals and a message but has no values for a single file, so those
    // pointers stay null.
    site->addresses(&fileSize, &totalSize, nullptr, nullptr, &filePercent, &totalPercent, nullptr, nullptr, nullptr,
                    nullptr, &message, nullptr, nullptr, &fileName);
    EXPECT_NE(totalSize, nullptr);
    EXPECT_NE(totalPercent, nullptr);
    EXPECT_NE(message, nullptr);
    EXPECT_EQ(fileSize, nullptr);
    EXPECT_EQ(filePercent, nullptr);
    EXPECT_EQ(fileName, nullptr);
    EXPECT_EQ(*totalSize, 0);
    EXPECT_EQ(site->op(), TYOpCode::None);
    ASSERT_EQ(site->statusAddress()->load(), 1);
    // statusAddress and loadStatus expose the same state: after this call both read 0 where the
    // status was 1 before.
    site->deallocateHandle();
    EXPECT_EQ(site->statusAddress()->load(), 0);
    EXPECT_EQ(site->loadStatus(), 0);
    // Cancelling needs no argument object and still ends in the finished hook, exactly once.
    site->opCancelled(nullptr);
    EXPECT_EQ(site->finishedHook, 1);
}

// ---- closing ------------------------------------------------------------------------------

TEST_F(SiteTest, RemovingTheLastViewerClosesEvenWithNil) {
    auto site = makeSite();
    // The site has no viewers at all. Removing null leaves the list empty, and an empty list is
    // what starts the close.
    site->removeViewer(nullptr);
    EXPECT_EQ(site->hasTerminated(), 1);
    EXPECT_EQ(site->saveStateCount, 1);
    ASSERT_EQ(panel->closingSites.size(), 1u);
    EXPECT_EQ(panel->closingSites[0], site);
    EXPECT_EQ(services->closedSites.size(), 1u);
    EXPECT_FALSE(site->displayList().has_value());   // no rows: unloaded at once
    // Stops just short of the two-second delay; the next step of 0.2 crosses it.
    clock->advance(1.9);
    EXPECT_TRUE(app->freedDocs.empty());
    clock->advance(0.2);
    ASSERT_EQ(app->freedDocs.size(), 1u);
    EXPECT_EQ(app->freedDocs[0], site);
}

TEST_F(SiteTest, CloseLoopWaitsForTheSitesRows) {
    platform::setLogLevel(3);
    auto site = makeSite();
    auto dir = site->directoryForPath("/d");
    auto viewer = platform::make<FakeViewer>("v");
    auto stays = platform::make<FakeViewer>("w");
    site->addViewer(viewer);
    site->addViewer(stays);
    // A second site with a row on the same panel shows that the rows are counted per site: the
    // panel holds three, but numOps gives 2 and the close must not wait for the third.
    auto other = makeSite();
    auto elsewhere = other->directoryForPath("/x");
    std::string k1 = dir->startOperation(TYOpCode::ListFolder, nullptr, nullptr, 1, 0);
    std::string k2 = site->rootRep()->startOperation(TYOpCode::Size, nullptr, nullptr, 1, 0);
    elsewhere->startOperation(TYOpCode::ListFolder, nullptr, nullptr, 1, 0);
    EXPECT_EQ(site->numOps(), 2);

    const double start = clock->now();
    site->removeViewer(viewer);
    // One viewer is still there, so the site stays open.
    EXPECT_EQ(site->hasTerminated(), 0);
    site->removeViewer(stays);
    EXPECT_TRUE(logged("Waiting to Close...."));
    // The counter goes up each time the loop finds rows still open: once right at the close and
    // again at the check 2 seconds later.
    EXPECT_EQ(site->closeCounter(), 1);
    EXPECT_TRUE(site->displayList().has_value());
    EXPECT_EQ(site->hasTerminated(), 1);
    clock->advance(2.0);
    EXPECT_EQ(site->closeCounter(), 2);
    // Completions after termination only remove their rows.
    dir->operationFinished(k1, nullptr, TYRetCode::Done);
    site->rootRep()->operationFinished(k2, nullptr, TYRetCode::Done);
    EXPECT_EQ(site->numOps(), 0);
    EXPECT_EQ(panel->rows.size(), 1u);   // the other site's row stays
    // Finishing the last row does not unload the site by itself. That happens at the next check of
    // the loop.
    EXPECT_TRUE(site->displayList().has_value());
    clock->advance(2.0);
    // This check finds no rows, so it unloads without counting, and the counter stays at 2.
    EXPECT_EQ(site->closeCounter(), 2);
    EXPECT_FALSE(site->displayList().has_value());
    EXPECT_EQ(site->rootRep(), nullptr);
    EXPECT_TRUE(app->freedDocs.empty());
    clock->advance(2.0);
    ASSERT_EQ(app->freedDocs.size(), 1u);
    // Two waits of 2 seconds for the rows, then 2 more between unload and hand-over, make 6.
    EXPECT_DOUBLE_EQ(app->freedAt[0] - start, 6.0);
    other->unload();
}

TEST_F(SiteTest, UnloadRunsOnceAndKeepsGroups) {
    auto site = makeSite();
    site->directoryForPath("/a/b");
    auto viewer = platform::make<FakeViewer>("v");
    site->addViewer(viewer);
    site->remoteHostName("h");
    site->homePath("/a");
    site->homeDirectoryRep(site->directoryForPath("/a"));
    site->groups(platform::Array{platform::Value(1)});
    site->groupNameFor[1] = "staff";
    // Called for its side effect: it resolves the group names before the unload, which must leave
    // them in place.
    site->namedGroups();
    site->connectionDict(platform::Dictionary{{"TYRemoteHostName", platform::Value("h")}});
    site->promptSequence("$ ");

    site->unload();
    EXPECT_EQ(viewer->count("unload"), 1);
    EXPECT_FALSE(site->displayList().has_value());
    EXPECT_EQ(site->rootRep(), nullptr);
    EXPECT_EQ(site->homeDirectoryRep(), nullptr);
    EXPECT_EQ(site->remoteHostName(), "");
    EXPECT_EQ(site->homePath(), "");
    EXPECT_EQ(site->separatorString(), "");
    EXPECT_FALSE(site->connectionDict().has_value());
    EXPECT_EQ(site->groups().size(), 1u);
    EXPECT_EQ(site->namedGroups(), StringArray{"staff"});
    EXPECT_EQ(site->promptSequence(), "$ ");

    // A probe for the second unload: the first one cleared this field, so a repeated run would
    // clear it again. The viewer count alone could not show this, as the viewer list is already
    // gone.
    site->remoteHostName("again");
    site->unload();   // the second does nothing
    EXPECT_EQ(viewer->count("unload"), 1);
    EXPECT_EQ(site->remoteHostName(), "again");
}

// Counts the call before throwing, so a test can tell a pane that failed from one that was never
// asked.
class FailingPane : public platform::Object, public TYConnPrefManagerBase {
public:
    int calls = 0;
    void connectionAboutToClose(const Ref<TYFileSystemRep>&) override {
        ++calls;
        throw std::runtime_error("pane");
    }
};

class SiteWithPane : public TestSite {
public:
    Ref<FailingPane> pane = platform::make<FailingPane>();
    // Answering 1 makes the closing site go on to notify its pane.
    int hasLoadedPrefManager() const override { return 1; }
    Ref<TYConnPrefManagerBase> prefManager() const override { return pane; }
};

TEST_F(SiteTest, AFailingPreferencePaneDoesNotStopTheClose) {
    auto site = platform::make<SiteWithPane>();
    ASSERT_TRUE(site->init());
    // The exception must not leave this call. With no rows open the unload has to happen within it
    // as well, and the hand-over follows as usual.
    site->closeConnection();
    EXPECT_EQ(site->pane->calls, 1);
    EXPECT_FALSE(site->displayList().has_value());
    clock->advance(2.1);
    EXPECT_EQ(app->freedDocs.size(), 1u);
}

// The panes live above the model: a site reaches the shared pane of its kind
// through the lookup they install, and a closing site tells that pane only
// when the pane shows it.
class RecordingPane : public platform::Object, public TYConnPrefManagerBase {
public:
    const TYFileSystemRep* shown = nullptr;
    // Plain addresses, kept for comparison only, so that recording a site does not extend its
    // life.
    std::vector<const TYFileSystemRep*> told;
    void connectionAboutToClose(const Ref<TYFileSystemRep>& site) override { told.push_back(site.get()); }
};

TEST_F(SiteTest, AClosingSiteTellsThePaneThatShowsIt) {
    // The lookup is global. This guard stores the current one when it is constructed, so it must
    // stand before the new lookup is installed, and its destructor restores it even if the test
    // leaves early.
    struct Restore {
        TYConnPrefManagerBase::Lookup saved = TYConnPrefManagerBase::lookup();
        ~Restore() { TYConnPrefManagerBase::lookup(saved); }
    } restore;
    auto pane = platform::make<RecordingPane>();
    TYConnPrefManagerBase::Lookup lookup;
    lookup.prefManager = [pane](const TYFileSystemRep&) -> Ref<TYConnPrefManagerBase> { return pane; };
    // Compares addresses, so the pane counts as loaded only for the one site it shows, although
    // both sites would get the same pane from prefManager.
    lookup.hasLoadedPrefManager = [pane](const TYFileSystemRep& site) { return pane->shown == &site ? 1 : 0; };
    TYConnPrefManagerBase::lookup(lookup);

    auto shown = makeSite();
    auto other = makeSite();
    pane->shown = shown.get();
    EXPECT_EQ(shown->prefManager(), pane);
    EXPECT_EQ(shown->hasLoadedPrefManager(), 1);
    EXPECT_EQ(other->hasLoadedPrefManager(), 0);
    // The other site closes first, while the pane shows a different one, so the list of told sites
    // must still be empty.
    other->closeConnection();
    EXPECT_TRUE(pane->told.empty()) << "a pane that shows another site is not told";
    shown->closeConnection();
    EXPECT_EQ(pane->told, std::vector<const TYFileSystemRep*>{shown.get()});
}

// ---- ownership -----------------------------------------------------------------------------

// A site with a tree of a few thousand reps, viewers showing some of them and
// volume information on a few folders: once it has closed and its last
// references are gone, nothing of it is left. (The sanitizer build checks the
// same with LeakSanitizer over the whole program.)
TEST_F(SiteTest, ClosedSiteLeavesNothingBehind) {
    // Weak pointers watch the objects without owning them; strong ones here would keep alive the
    // very things being checked.
    std::vector<std::weak_ptr<TYFileRep>> reps;
    std::weak_ptr<TYFileSystemRep> weakSite;
    std::weak_ptr<FakeViewer> weakViewer;
    {
        // The inner scope ends the test's own strong references before the checks that follow it.
        auto site = makeSite();
        weakSite = site;
        auto viewer = platform::make<FakeViewer>("v");
        weakViewer = viewer;
        site->addViewer(viewer);
        for (int d = 0; d < 40; ++d) {
            auto dir = site->directoryForPath("/top/d" + std::to_string(d) + "/sub");
            dir->repStatus(TYRepStatus::Valid);
            // Folders 0, 10, 20 and 30 get volume information that is tied to the site, the folder
            // and the site's list, so the close has several links to undo.
            if (d % 10 == 0) {
                auto info = TYFSInfo::newWithSourceRep(dir);
                info->fsRep(site);
                dir->fsInfo(info);
                site->addFSInfo(info);
            }
            for (int f = 0; f < 60; ++f) {
                auto rep = add(dir, "f" + std::to_string(f), TYFileType::PlainFile, site);
                rep->fileOwner("u" + std::to_string(f % 3));
                rep->linkTo(f % 7 ? "" : "../sub/f0");
                reps.push_back(rep);
                // Files 0, 20 and 40 of each folder are shown, 120 in all, so the viewer holds
                // references to reps too.
                if (f % 20 == 0) viewer->shown.push_back(rep);
            }
            reps.push_back(dir);
            reps.push_back(dir->parent());
        }
        site->homePath("/top/d1");
        site->homeDirectoryRep(site->directoryForPath("/top/d1"));
        site->validateParentsOfHome();
        reps.push_back(site->rootRep());
        // 40 folders with 60 files, the folder itself and its parent give 2480, and the root makes
        // 2481. This guards against a test that passes because it built almost nothing.
        EXPECT_GT(reps.size(), 2000u);
        site->removeViewer(viewer);   // the last viewer: the site closes
        clock->advance(2.1);          // the freeDoc request and the released viewer list
        EXPECT_EQ(app->freedDocs.size(), 1u);
        // The doubles keep strong references to the sites they record, so these lists must be
        // emptied or the site would outlive the scope.
        app->freedDocs.clear();
        panel->closingSites.clear();
        services->closedSites.clear();
    }
    EXPECT_TRUE(weakSite.expired());
    EXPECT_TRUE(weakViewer.expired());
    std::size_t alive = 0;
    // Counts the survivors first, so a failure reports one number instead of thousands of
    // messages.
    for (const auto& w : reps) alive += w.expired() ? 0 : 1;
    EXPECT_EQ(alive, 0u);
}

}   // namespace
