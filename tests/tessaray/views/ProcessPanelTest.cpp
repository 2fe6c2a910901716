// The operations panel and its rows, with the real panel loaded from its
// interface file under the offscreen platform.
#include "tessaray/model/ModelTestDoubles.h"
#include "tessaray/views/PanelFixture.h"
#include "tessaray/operations/TYConnection.h"
#include "tessaray/operations/TYHandleOwner.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/Application.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"
#include "tessaray/views/TYProcessCell.h"
#include "tessaray/views/TYProcessMatrix.h"
#include "tessaray/views/TYProcessPanelManager.h"
#include "platform/core/Contract.h"
#include "support/WindowDrawn.h"

#include <thread>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

using namespace tessaray;
using namespace modeltest;
using platform::Ref;
using Op = codes::TYOpCode;

// An operation object whose meters the test sets.
class FakeOpObject : public platform::Object, public OpObjectProtocol, public TYHandleOwner {
public:
    // The meters are plain members, and addresses() hands out pointers to them. A test that
    // changes one after the object is attached to a row changes what the row reads the next time,
    // with no call to tell it so.
    double fileSize = 0, totalSize = 0, fileBytes = 0, totalBytes = 0;
    int filePercent = 0, totalPercent = 0, fileAverage = 0, totalAverage = 0;
    std::uint32_t lastReport = 0, start = 0;
    std::string message, totalLeft, fileLeft, fileName;
    // Picks the panel layout for the row. The tests below expect 1 to show the overall and the
    // file box, 2 the file box alone and 4 the message box.
    int displayType = 1;
    std::atomic<int> status{1};
    // Call counters. deallocations counts the ordinary release and hardStops the forced one, so a
    // test can tell a polite cancel from a hard stop.
    int deallocations = 0, cancels = 0, hardStops = 0;
    bool throwOnCancel = false;

    int transactionDisplayType() const override { return displayType; }
    // Counts before it throws, so a failing cancel still shows up in cancels.
    void opCancelled(const Ref<platform::Object>&) override {
        ++cancels;
        if (throwOnCancel) throw std::runtime_error("cancel failed");
    }
    std::atomic<int>* statusAddress() override { return &status; }
    void deallocateHandle() override { ++deallocations; }
    void reallyDeallocateHandle() override { ++hardStops; }
    void registerDescriptor(int) override {}
    TYOpCode op() const override { return Op::Copy; }
    // Each output is optional: a null argument is skipped. The pointers handed out lead into this
    // object and are good only as long as it lives.
    void addresses(double** fs, double** ts, double** fb, double** tb, int** fp, int** tp, int** fa, int** ta,
                   std::uint32_t** lr, std::uint32_t** st, std::string** m, std::string** tl, std::string** fl,
                   std::string** cf) override {
        if (fs) *fs = &fileSize;
        if (ts) *ts = &totalSize;
        if (fb) *fb = &fileBytes;
        if (tb) *tb = &totalBytes;
        if (fp) *fp = &filePercent;
        if (tp) *tp = &totalPercent;
        if (fa) *fa = &fileAverage;
        if (ta) *ta = &totalAverage;
        if (lr) *lr = &lastReport;
        if (st) *st = &start;
        if (m) *m = &message;
        if (tl) *tl = &totalLeft;
        if (fl) *fl = &fileLeft;
        if (cf) *cf = &fileName;
    }
};

// Helpers to make rows, select them and read the panel back. Tests may leave rows behind, running
// or cancelled, because TearDown() ends them.
class ProcessPanelTest : public PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        if (HasFatalFailure()) return;
    }
    // Both lists have to be emptied, since a row cancelled with the kill button is no longer in
    // processCells(). The clock then runs 20 seconds on, past the ten-second wait for a hard stop,
    // so that delay has run out before the base class lets go of the manager.
    void TearDown() override {
        for (const auto& c : manager->processCells()) manager->removeProcessCell(c);
        for (const auto& c : manager->abortedCells()) manager->removeProcessCell(c);
        clock->advance(20);
        PanelFixture::TearDown();
    }

    Ref<TYProcessCell> cellFor(const std::string& key) { return manager->processCellForKey(key); }
    // A row with an operation object attached.
    Ref<TYProcessCell> rowWith(const Ref<FakeOpObject>& object, TYOpCode op = Op::Copy,
                               Ref<platform::Object> target = nullptr, int progress = 1) {
        // Each row gets a folder of its own, t1, t2 and so on. Two rows with the same op and the
        // same reps would be refused as one operation, and addOp() would return an empty key.
        if (!target) target = TYFileRep::newWithType(TYFileType::Folder, "t" + std::to_string(++made), nullptr);
        auto key = manager->addOp(op, nullptr, target, nullptr, 1, progress);
        EXPECT_FALSE(key.empty());
        auto cell = cellFor(key);
        // The object is attached only after addOp(), so for a moment the row is in the list
        // without one.
        cell->opObject(object);
        return cell;
    }
    // Selects the row and then calls the click handler directly, as no mouse event is sent. The
    // kill button and the layouts work on the row chosen this way, so tests call this first.
    void select(const Ref<TYProcessCell>& cell) {
        manager->processMatrix()->selectCell(cell);
        manager->processCellClicked(manager->processMatrix());
    }
    // Whether a box is shown is read from its position: one whose origin is at or below zero
    // counts as put away.
    bool boxShown(const Ref<platform::ui::Box>& box) const { return box->frame().origin.y > 0; }
    std::string text(const char* outlet) const { return manager->field(outlet)->stringValue(); }
    int made = 0;
};

// --- registry ---------------------------------------------------------------------

TEST_F(ProcessPanelTest, SameOperationTwiceIsRefusedUntilTheFirstEnds) {
    // A row can end by removal or by cancelling, and both must free the pair of reps for a new
    // row. The loop goes through the two endings with the same reps, so the second round also
    // needs the first to have left nothing that blocks it.
    auto site = makeSite();
    auto src = add(nullptr, "a", TYFileType::PlainFile, site);
    auto dst = add(nullptr, "d", TYFileType::Folder, site);
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "removed");
        const std::string first = manager->addOp(Op::Copy, src, dst, nullptr, 1, 1);
        ASSERT_FALSE(first.empty());
        // An empty key is the refusal; the row added first stays as it is.
        EXPECT_EQ(manager->addOp(Op::Copy, src, dst, nullptr, 1, 1), "");
        // Another op on the same reps is another operation.
        const std::string other = manager->addOp(Op::Move, src, dst, nullptr, 1, 1);
        EXPECT_FALSE(other.empty());
        manager->removeProcessCellWithKey(other);
        if (cancel) {
            // The kill button acts on the selected row, so the row has to be selected before the
            // hit.
            select(cellFor(first));
            manager->killButtonHit(nullptr);
        } else {
            manager->removeProcessCellWithKey(first);
        }
        const std::string again = manager->addOp(Op::Copy, src, dst, nullptr, 1, 1);
        EXPECT_FALSE(again.empty());
        // The new row must not take over the old key, or a late call with the old key would reach
        // the wrong row.
        EXPECT_NE(again, first);
        manager->removeProcessCellWithKey(again);
        // In the removed round this key's row has already gone, so the call also covers removal by
        // a key that is no longer in use.
        manager->removeProcessCellWithKey(first);
    }
}

// A key such as 3_1700000000 splits at the underscore into the row's number and the seconds. Each
// row is removed before the next is added. If a freed number were handed out again within the same
// second, the key would repeat and the insert into the set would fail.
TEST_F(ProcessPanelTest, KeysAreRowNumberAndSecondsAndNeverRepeat) {
    std::set<std::string> keys;
    std::string previousNumber;
    for (int i = 0; i < 5; ++i) {
        auto key = manager->addOp(Op::Copy, nullptr, platform::make<TestSite>(), nullptr, 0, 0);
        ASSERT_TRUE(keys.insert(key).second) << key;
        auto underscore = key.find('_');
        ASSERT_NE(underscore, std::string::npos);
        // A lower bound that a present-day count of seconds since 1970 passes easily; a small
        // counter in its place would not.
        EXPECT_GT(std::stoll(key.substr(underscore + 1)), 1000000000LL);
        manager->removeProcessCellWithKey(key);   // a freed row's number is not given again
    }
}

// Cancelling gives the operation ten seconds to end by itself. Only a row that is still aborted
// after that is stopped hard; a row removed in the meantime must not be.
TEST_F(ProcessPanelTest, CancelledRowLeavesTheListAndIsHardStoppedOnlyWhileAborted) {
    for (bool finishesFirst : {false, true}) {
        SCOPED_TRACE(finishesFirst ? "operation ends first" : "operation hangs");
        auto object = platform::make<FakeOpObject>();
        auto cell = rowWith(object);
        const std::string key = cell->key();
        select(cell);
        manager->killButtonHit(nullptr);
        // The hit alone releases the handle once and reports the cancel once, with no time passing
        // on the clock.
        EXPECT_EQ(object->deallocations, 1);
        EXPECT_EQ(object->cancels, 1);
        EXPECT_TRUE(cell->cancelled());
        EXPECT_TRUE(manager->processCells().empty());
        // The row has left processCells() but can still be looked up by its key until it is
        // removed.
        EXPECT_EQ(manager->processCellWithKey(key), cell);
        // 9.9 seconds is just short of the limit, and the further 0.2 makes 10.1, just past it.
        // The two steps pin the wait down to that narrow gap.
        clock->advance(9.9);
        EXPECT_EQ(object->hardStops, 0);
        if (finishesFirst) manager->removeProcessCell(cell);
        clock->advance(0.2);
        EXPECT_EQ(object->hardStops, finishesFirst ? 0 : 1);
        // In the round where the operation ends first, this is the second removal of the same row,
        // which must do no harm.
        manager->removeProcessCell(cell);
        EXPECT_FALSE(manager->processCellWithKey(key));
    }
}

// The first row has nothing to tell about the cancel, and the second has an object that throws
// from opCancelled(). In both cases the row must still end up cancelled, and the exception must
// not get out of killProcess().
TEST_F(ProcessPanelTest, CancellingWithoutOperationObjectOrWithAFailingOneStillAborts) {
    auto key = manager->addOp(Op::Copy, nullptr, platform::make<TestSite>(), nullptr, 1, 0);
    auto cell = cellFor(key);
    cell->killProcess(nullptr);
    EXPECT_TRUE(cell->cancelled());
    auto object = platform::make<FakeOpObject>();
    object->throwOnCancel = true;
    auto second = rowWith(object);
    second->killProcess(nullptr);
    EXPECT_TRUE(second->cancelled());
}

// A transfer alone leaves the panel closed, while a site's initialisation opens it. When that row
// ends the panel closes again, unless isHandOpened was set to 1 in between.
TEST_F(ProcessPanelTest, SiteInitialisationOpensThePanelAndItsEndClosesIt) {
    for (int byHand : {0, 1}) {
        SCOPED_TRACE(byHand ? "opened by hand" : "opened by itself");
        auto site = makeSite();
        auto transfer = manager->addOp(Op::Copy, nullptr, add(nullptr, "x", TYFileType::Folder, site), nullptr, 1, 1);
        EXPECT_FALSE(manager->isVisible());
        auto init = manager->addOp(Op::InitSite, nullptr, site, nullptr, 1, 1);
        EXPECT_TRUE(manager->isVisible());
        manager->isHandOpened(byHand);
        manager->removeProcessCellWithKey(init);
        EXPECT_EQ(manager->isVisible(), byHand == 1);
        // The transfer is still running here, so the panel closes because the initialisation ended
        // and not because the list ran empty.
        EXPECT_EQ(manager->processCells().size(), 1u);
        manager->removeProcessCellWithKey(transfer);
        EXPECT_EQ(manager->isVisible(), byHand == 1);
        // In the round opened by hand this is what closes the panel, and it also sets the mark
        // back to 0. The round opened by itself calls it on a panel that is already closed.
        manager->closePanel();
        EXPECT_FALSE(manager->isVisible());
        EXPECT_EQ(manager->isHandOpened(), 0);
    }
}

// The three rows are an initialisation of the site, a listing of a folder in it and a copy out of
// it. The copy ends in the other site and is therefore counted there too.
TEST_F(ProcessPanelTest, CountsRowsOfASite) {
    auto site = makeSite();
    auto other = makeSite();
    auto folder = add(nullptr, "f", TYFileType::Folder, site);
    auto elsewhere = add(nullptr, "g", TYFileType::Folder, other);
    manager->addOp(Op::InitSite, nullptr, site, nullptr, 1, 1);
    manager->addOp(Op::ListFolder, nullptr, folder, nullptr, 0, 0);
    manager->addOp(Op::Copy, folder, elsewhere, nullptr, 1, 1);
    EXPECT_EQ(manager->numberOfProcessCellsForFsRep(site), 2);
    EXPECT_EQ(manager->numberOfProcessCellsForFsRep(other), 1);
    EXPECT_EQ(manager->numberOfProgressCellsForFsRep(site), 2);   // the site's own row has no rep target
    // The list holds all three rows, while both counters above answer 2. The list's size cannot
    // stand in for either of them.
    EXPECT_EQ(manager->processCellsForFsRep(site).size(), 3u);
    EXPECT_EQ(site->numOps(), 2);
}

// Closing a site does not wait the ten seconds that the kill button allows: the hard stop has come
// by the time the call returns.
TEST_F(ProcessPanelTest, ClosingSiteStopsItsRowsHard) {
    auto site = makeSite();
    auto object = platform::make<FakeOpObject>();
    auto cell = rowWith(object, Op::Copy, add(nullptr, "f", TYFileType::Folder, site));
    manager->fsRepWillClose(site);
    EXPECT_EQ(object->hardStops, 1);
    EXPECT_TRUE(cell->cancelled());
    EXPECT_EQ(manager->abortedCells().size(), 1u);
    // Unlike a row cancelled with the kill button, this one still counts in processCells() while
    // it is also aborted.
    EXPECT_EQ(manager->processCells().size(), 1u);
}

// --- meters ------------------------------------------------------------------------

TEST_F(ProcessPanelTest, ProgressDataTable) {
    // The first six numbers go into the meters, and the want fields are what progressData() must
    // make of them.
    struct Case {
        const char* name;
        double totalSize, fileSize, fileBytes;
        int filePercent, totalPercent, fileAverage;
        double wantTotalSize, wantFileSize, wantFileBytes;
        int wantFilePercent, wantTotalPercent;
        bool wantSpeed;
    };
    // A few rows traced: a file percent of 150 becomes 100, and the total percent of 30 is dropped
    // to 0, whereas 101 passes and keeps the 30. With a total size of 1, the file's 800 and 40 are
    // given for the total as well, but a total meter of 70 wins over the 40. With no bytes
    // reported, 25 percent of 1000 gives 250. A total size of 0 blanks everything.
    const Case cases[] = {
        {"unmeasurable passes", 5000, 1000, 10, 101, 30, 0, 5000, 1000, 10, 101, 30, false},
        {"above 101 is 100", 5000, 1000, 10, 150, 30, 0, 5000, 1000, 10, 100, 0, false},
        {"negative is 0 and no size", 5000, 1000, 10, -3, 30, 0, 5000, 0, 10, 0, 0, false},
        {"total of 1 mirrors the file", 1, 800, 10, 40, 0, 0, 800, 800, 10, 40, 40, false},
        {"mirror overridden by total meter", 1, 800, 10, 40, 70, 0, 800, 800, 10, 40, 70, false},
        {"bytes from percent", 5000, 1000, 0, 25, 0, 0, 5000, 1000, 250, 25, 0, false},
        {"speed at 1 B/s is none", 5000, 1000, 10, 20, 0, 1, 5000, 1000, 10, 20, 0, false},
        {"speed above 1 B/s", 5000, 1000, 10, 20, 0, 2048, 5000, 1000, 10, 20, 0, true},
        {"no total: nothing", 0, 1000, 10, 20, 10, 0, 0, 0, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = platform::make<FakeOpObject>();
        object->totalSize = c.totalSize;
        object->fileSize = c.fileSize;
        object->fileBytes = c.fileBytes;
        object->filePercent = c.filePercent;
        object->totalPercent = c.totalPercent;
        object->fileAverage = c.fileAverage;
        object->fileName = "a.txt";
        // The row is made without the manager, since progressData() needs only the operation
        // object.
        auto cell = platform::make<TYProcessCell>();
        cell->opObject(object);
        double ts = 0, fs = 0, tb = 0, fb = 0;
        int tp = 0, fp = 0;
        std::string name, teta, feta, avg;
        cell->progressData(&ts, &fs, &tb, &fb, &tp, &fp, &name, &teta, &feta, &avg);
        EXPECT_EQ(ts, c.wantTotalSize);
        EXPECT_EQ(fs, c.wantFileSize);
        EXPECT_EQ(fb, c.wantFileBytes);
        EXPECT_EQ(fp, c.wantFilePercent);
        EXPECT_EQ(tp, c.wantTotalPercent);
        // No speed is reported as an empty text, so an average of 1 leaves avg empty and 2048
        // fills it.
        EXPECT_EQ(!avg.empty(), c.wantSpeed) << avg;
        if (c.wantSpeed) {
            EXPECT_NE(avg.find("/sec"), std::string::npos);
        }
        // Null outputs are skipped.
        cell->progressData(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    // Without an operation object nothing is written.
    auto bare = platform::make<TYProcessCell>();
    // A start value that no meter would give, so that an untouched output can be told from one set
    // to 0.
    double ts = -1;
    bare->progressData(&ts, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(ts, -1);
}

// --- texts -------------------------------------------------------------------------------

TEST_F(ProcessPanelTest, TitleTable) {
    auto remote = makeSite();
    remote->remoteHostName("h1");
    auto local = platform::make<TestSite>();
    ASSERT_TRUE(local->init());
    local->remoteHostName("mac");
    // The title of an initialisation depends on isLocal(): this site gets the fixed local text
    // instead of its host name.
    struct LocalSite : TestSite {
        int isLocal() const override { return 1; }
    };
    auto localDisk = platform::make<LocalSite>();
    ASSERT_TRUE(localDisk->init());
    // The roots have empty names, so a path built through them starts with a slash: x below the
    // root reads /x, and a below that /x/a.
    auto rroot = add(nullptr, "", TYFileType::Folder, remote);
    remote->rootRep(rroot);
    auto x = add(rroot, "x", TYFileType::Folder, remote);
    auto a = add(x, "a", TYFileType::PlainFile, remote);
    auto lroot = add(nullptr, "", TYFileType::Folder, local);
    local->rootRep(lroot);
    auto users = add(lroot, "Users", TYFileType::Folder, local);
    auto me = add(users, "me", TYFileType::Folder, local);
    auto info = TYFSInfo::newWithSourceRep(x);

    struct Case {
        TYOpCode op;
        Ref<TYGenericRep> src;
        Ref<platform::Object> target;
        int flag;
        std::string want;
    };
    // The name is taken from opName(), so for these rows the table checks how the title is put
    // together and not the wording of the operation.
    const std::string copy = TYGenericRep::opName(Op::Copy);
    // The flag matters for the plain operations: with 0 the copy shows the bare name, h1:a, and
    // with 1 the whole path, h1:/x/a. Transfers show whole paths even with 0. A missing target
    // leaves just the colon, and a download without an operation object ends after the blank.
    const Case cases[] = {
        {Op::VerifySettings, nullptr, remote, 0, "Verifying Settings for h1"},
        {Op::InitSite, nullptr, remote, 0, "Connecting to h1"},
        {Op::InitSite, nullptr, localDisk, 0, "Checking Local File System"},
        {Op::VolumeInfo, nullptr, x, 0, TYGenericRep::opName(Op::VolumeInfo) + " h1"},
        {Op::MountPointInfo, nullptr, info, 0, TYGenericRep::opName(Op::MountPointInfo) + " h1"},
        {Op::RemoteToLocalPrepare, a, me, 0, "Preparing for file transfer"},
        {Op::SaveBackPrepare, a, me, 0, "Preparing for file transfer"},
        {Op::RemoteToLocal, a, me, 0, "h1:/x/a -> mac:/Users/me"},
        {Op::LocalToRemote, me, x, 0, "mac:/Users/me -> h1:/x"},
        {Op::OpenDocument, nullptr, a, 0, "Opening /x/a"},
        {Op::SaveBack, nullptr, a, 0, "Saving back /x/a"},
        {Op::Download, nullptr, me, 0, "Downloading "},
        {Op::Copy, nullptr, a, 0, copy + " h1:a"},
        {Op::Copy, nullptr, a, 1, copy + " h1:/x/a"},
        {Op::Copy, nullptr, nullptr, 1, copy + " :"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.op)) + " " + c.want);
        // A new row for each case, so nothing set by an earlier case can leak into the next title.
        auto cell = platform::make<TYProcessCell>();
        cell->op(c.op);
        cell->srcRep(c.src);
        cell->targetRep(c.target);
        EXPECT_EQ(cell->makeTitleString(c.flag), c.want);
    }
    // A transfer whose source has no site leaves the host out.
    auto loose = TYFileRep::newWithType(TYFileType::PlainFile, "loose", nullptr);
    auto cell = platform::make<TYProcessCell>();
    cell->op(Op::LocalToRemote);
    cell->srcRep(loose);
    cell->targetRep(x);
    // Without a site the source appears by its name alone, with neither host nor colon.
    EXPECT_EQ(cell->makeTitleString(0), "loose -> h1:/x");
    // A download shows the operation object's address.
    auto download = TYConnection::newConnectionForKey("", local);
    download->downloadURL("http://example.invalid/f.gz");
    cell->op(Op::Download);
    cell->opObject(download);
    EXPECT_EQ(cell->makeTitleString(0), "Downloading http://example.invalid/f.gz");
    cell->unload();
}

// A viewer with a real window.
class WindowViewer : public FakeViewer {
public:
    // The window is made but not ordered front, and the test below relies on its being off screen
    // until it asks for it.
    explicit WindowViewer(std::string id)
        : FakeViewer(std::move(id)), win(platform::make<platform::ui::Window>(platform::ui::Rect(0, 0, 100, 100))) {}
    Ref<platform::ui::Window> window() const override { return win; }
    Ref<platform::ui::Window> win;
};

// From last choice to first, the order is the login window, a source viewer's window, a target
// viewer's window and then the viewer named by sourceViewerID(). The windows come up in that order
// and stay up, so each new one has to win over those already on screen.
TEST_F(ProcessPanelTest, MessageWindowOrder) {
    auto source = makeSite();
    auto target = makeSite();
    auto sourceMain = platform::make<WindowViewer>("s1");
    auto sourceOther = platform::make<WindowViewer>("s2");
    auto targetMain = platform::make<WindowViewer>("t1");
    source->addViewer(sourceMain);
    source->addViewer(sourceOther);
    target->addViewer(targetMain);
    app->loginWindow = platform::make<platform::ui::Window>(platform::ui::Rect(0, 0, 100, 100));
    auto cell = platform::make<TYProcessCell>();
    cell->srcRep(add(nullptr, "a", TYFileType::PlainFile, source));
    cell->targetRep(add(nullptr, "d", TYFileType::Folder, target));

    // Nothing on screen: no window.
    EXPECT_FALSE(cell->messageWindow());
    app->loginWindow->orderFront();
    EXPECT_EQ(cell->messageWindow(), app->loginWindow);
    sourceMain->win->orderFront();
    EXPECT_EQ(cell->messageWindow(), sourceMain->win);
    targetMain->win->orderFront();
    EXPECT_EQ(cell->messageWindow(), targetMain->win);
    // The viewer the operation started from wins, even when hidden.
    cell->sourceViewerID("s2");
    // The window of s2 was not ordered front at any point, while three others are on screen.
    EXPECT_EQ(cell->messageWindow(), sourceOther->win);
    // Takes down what this test put on screen; s2 is left out because it was not shown.
    for (const auto& w : {app->loginWindow, sourceMain->win, targetMain->win}) w->orderOut();
    cell->unload();
}

// --- layouts --------------------------------------------------------------------------------

TEST_F(ProcessPanelTest, LayoutsFollowTheSelectedRow) {
    manager->processPanel()->orderFront();
    auto fileOnly = platform::make<FakeOpObject>();
    fileOnly->displayType = 2;
    // The total size must not be 0, even for a layout that shows only the file, because
    // progressData() then reports nothing. The message row further down sets it to 1 for the same
    // need.
    fileOnly->totalSize = 100;
    fileOnly->fileSize = 100;
    fileOnly->filePercent = 30;
    fileOnly->fileName = "one.bin";
    auto overall = platform::make<FakeOpObject>();
    overall->displayType = 1;
    overall->totalSize = 4096;
    overall->totalBytes = 1024;
    overall->totalPercent = 25;
    overall->fileSize = 2048;
    overall->filePercent = 50;
    overall->fileName = "two.bin";
    auto first = rowWith(fileOnly);
    auto second = rowWith(overall);
    select(first);
    EXPECT_TRUE(boxShown(manager->fileBox()));
    EXPECT_FALSE(boxShown(manager->ovBox()));
    select(second);
    EXPECT_TRUE(boxShown(manager->ovBox()));
    EXPECT_TRUE(boxShown(manager->fileBox()));
    // Both boxes hang from the divider line, the overall box 91 below it and the file box 189, so
    // the file box sits 98 under the other.
    EXPECT_EQ(manager->ovBox()->frame().origin.y, manager->dividerLine()->frame().origin.y - 91);
    EXPECT_EQ(manager->fileBox()->frame().origin.y, manager->dividerLine()->frame().origin.y - 189);
    EXPECT_EQ(text("ovPercentText"), "25 percent done...");
    EXPECT_EQ(manager->fileBox()->title(), "two.bin");
    EXPECT_EQ(manager->ovProgressView()->doubleValue(), 25);
    // Going back to the first row checks that the overall box is put away again and does not
    // linger from the row before.
    select(first);
    EXPECT_FALSE(boxShown(manager->ovBox()));
    EXPECT_TRUE(boxShown(manager->fileBox()));

    // A file percent of 101: the message box with a running indeterminate bar.
    fileOnly->filePercent = 101;
    // Changing the meter does not redraw anything by itself; updateProgress() reads the selected
    // row again and may switch its layout.
    manager->updateProgress();
    EXPECT_TRUE(boxShown(manager->mesgProgBox()));
    EXPECT_FALSE(boxShown(manager->fileBox()));
    EXPECT_TRUE(manager->mesgProgProgressView()->isIndeterminate());
    EXPECT_TRUE(manager->mesgProgProgressView()->isAnimating());
    EXPECT_EQ(text("mesgProgText"), "Transferring one.bin");
    fileOnly->filePercent = 40;
    manager->updateProgress();
    // Once the percent can be measured again, the bar has to stop as well as give way to the file
    // box.
    EXPECT_FALSE(manager->mesgProgProgressView()->isAnimating());
    EXPECT_TRUE(boxShown(manager->fileBox()));

    // Message only.
    auto message = platform::make<FakeOpObject>();
    message->displayType = 4;
    message->totalSize = 1;
    message->message = "Listing /x";
    auto third = rowWith(message);
    select(third);
    EXPECT_TRUE(boxShown(manager->mesgBox()));
    EXPECT_EQ(text("mesgOnlyText"), "Listing /x");
}

// The remote site is the source of the download and the target of the upload, and in both cases
// its viewers are the ones told. The local site's viewers get nothing.
TEST_F(ProcessPanelTest, SitesGetThePercentOfTheirTransfers) {
    auto remote = makeSite();
    auto local = makeSite();
    auto remoteViewer = platform::make<FakeViewer>("r");
    auto localViewer = platform::make<FakeViewer>("l");
    remote->addViewer(remoteViewer);
    local->addViewer(localViewer);
    auto a = add(nullptr, "a", TYFileType::PlainFile, remote);
    auto dir = add(nullptr, "d", TYFileType::Folder, local);
    auto down = platform::make<FakeOpObject>();
    down->totalSize = 10;
    down->totalPercent = 60;
    down->filePercent = 10;
    auto up = platform::make<FakeOpObject>();
    up->totalSize = 10;
    up->totalPercent = 70;
    up->filePercent = 10;
    auto keyDown = manager->addOp(Op::RemoteToLocal, a, dir, nullptr, 1, 1);
    cellFor(keyDown)->opObject(down);
    auto keyUp = manager->addOp(Op::LocalToRemote, dir, a, nullptr, 1, 1);
    cellFor(keyUp)->opObject(up);
    // Clears whatever was sent while the rows were being set up, so the counts below belong to a
    // single updateProgress().
    remoteViewer->percents.clear();
    localViewer->percents.clear();
    manager->updateProgress();
    ASSERT_EQ(remoteViewer->percents.size(), 2u);
    EXPECT_TRUE(localViewer->percents.empty());
    // The row added last reports first: 70 from the upload, then 60 from the download.
    EXPECT_EQ(remoteViewer->percents[0], std::make_pair(70, keyUp));
    EXPECT_EQ(remoteViewer->percents[1], std::make_pair(60, keyDown));
}

// The first picture change comes with the call, two more follow at 0.1 second steps, and the
// cancel comes one step after the last, at 0.3 seconds. Until then the operation is not told
// anything.
TEST_F(ProcessPanelTest, KillButtonAnimatesThreeFramesThenCancels) {
    auto object = platform::make<FakeOpObject>();
    auto cell = rowWith(object);
    select(cell);
    EXPECT_TRUE(manager->killButton()->isEnabled());
    // Proves that the pictures really load. Without this, the comparisons below could pass with
    // two missing images being equal.
    for (const char* frame : {"Kill_1", "Kill_2", "Kill_3", "Kill_4"}) {
        auto image = platform::ui::Image::named(frame);
        ASSERT_TRUE(image) << frame;
        EXPECT_EQ(image->pixelsWide(), 24);
    }
    EXPECT_EQ(manager->killButton()->image(), platform::ui::Image::named("Kill_1"));
    manager->killProcess(nullptr);
    // The index counts from 0 and the picture names from 1, so index 1 goes with Kill_2 and index
    // 3 with Kill_4.
    EXPECT_EQ(manager->killIndex(), 1);
    EXPECT_EQ(manager->killButton()->image(), platform::ui::Image::named("Kill_2"));
    EXPECT_EQ(object->cancels, 0);
    clock->advance(0.1);
    EXPECT_EQ(manager->killIndex(), 2);
    clock->advance(0.1);
    EXPECT_EQ(manager->killIndex(), 3);
    EXPECT_EQ(manager->killButton()->image(), platform::ui::Image::named("Kill_4"));
    EXPECT_EQ(object->cancels, 0);
    clock->advance(0.1);
    EXPECT_EQ(object->cancels, 1);
    EXPECT_TRUE(cell->cancelled());
    EXPECT_FALSE(manager->killButton()->isEnabled());
}

TEST_F(ProcessPanelTest, ScreenshotWithTwoRowsAndOverallMeters) {
    manager->processPanel()->orderFront();
    auto overall = platform::make<FakeOpObject>();
    overall->displayType = 1;
    // The meters agree with each other: 1 of 4 MiB is the 25 percent of the total, and 1 of 2 MiB
    // the 50 percent of the file.
    overall->totalSize = 4 << 20;
    overall->totalBytes = 1 << 20;
    overall->totalPercent = 25;
    overall->fileSize = 2 << 20;
    overall->fileBytes = 1 << 20;
    overall->filePercent = 50;
    overall->fileAverage = 300000;
    overall->fileName = "archive.tar.gz";
    overall->totalLeft = "00:12";
    auto other = platform::make<FakeOpObject>();
    other->displayType = 4;
    rowWith(other, Op::ListFolder);
    auto cell = rowWith(overall, Op::Copy);
    select(cell);
    // Lets pending events run before the picture is taken, so that it shows the panel after the
    // selection.
    platform::ui::Application::shared().processEvents();
    auto image = manager->processPanel()->snapshot();
    ASSERT_TRUE(image);
    // The process number in the name keeps test runs going on at the same time from writing over
    // each other's picture.
    const auto path = std::filesystem::temp_directory_path() / ("process-panel-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(image->writePNG(path.string()));
    // There is no reference picture to compare with. The file size and the number of distinct
    // colours only rule out an empty or blank panel.
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    EXPECT_GT(testsupport::distinctColours(*image, 3), 4u);
    // Setting the variable to any value, even an empty one, keeps the picture for a look by eye.
    if (!std::getenv("TY_KEEP_SCREENSHOT")) std::filesystem::remove(path);
}

}   // namespace

namespace {

using ProcessPanelDeathTest = ProcessPanelTest;

// The panel's calls documented as main thread only stop a checked build
// when another thread makes them.
TEST_F(ProcessPanelDeathTest, MainThreadOnlyCallsRefuseOtherThreads) {
    if (!platform::contract::checked()) GTEST_SKIP() << "thread checks are built into debug and sanitizer builds only";
    // In this style the child process runs the test binary afresh up to the death statement
    // instead of carrying on from a fork, which matters in a program that may already have other
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto site = makeSite();
    // The first part of each pair is the name expected in the message. The calls capture the
    // manager and the site by reference, so they may only run while this test does.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"TYProcessPanelManager::addOp", [&] { manager->addOp(Op::Copy, nullptr, site, nullptr, 1, 1); }},
        {"TYProcessPanelManager::removeProcessCell",
         [&] { manager->removeProcessCell(platform::make<TYProcessCell>()); }},
        {"TYProcessPanelManager::updateProgress", [&] { manager->updateProgress(); }},
        {"TYProcessPanelManager::fsRepWillClose", [&] { manager->fsRepWillClose(site); }},
    };
    // The call is made in a child process, so the manager here is untouched. If the check does not
    // fire, the thread ends, join() returns and the expectation fails because nothing died.
    for (const auto& [call, run] : calls)
        EXPECT_DEATH(std::thread(run).join(), std::string(call) + ": main thread only") << call;
}

}   // namespace
