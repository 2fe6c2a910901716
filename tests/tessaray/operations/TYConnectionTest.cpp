/*
 * Exercises the object behind an operations-panel row: its meters, its error text, the connections
 * it borrows, cancelling, and a run under the worker-thread runner. The tests drive it through a
 * probe subclass that exposes the counters, while a fake site lends handles on socket pairs from a
 * real pool. Meters and texts are shared between threads, so wherever a worker runs the tests take
 * the global thread lock to read them and to cancel. Time is virtual: an average needs a clock
 * advance between starting a file and adding bytes, and work queued for the main loop is delivered
 * by such an advance. Pauses go to a recording sleeper, and gates hold a worker still so that a
 * cancel lands at a chosen point.
 */
#include "tessaray/operations/TYConnection.h"
#include "platform/core/Contract.h"

#include "OperationsTestSupport.h"
#include "SiteTestSupport.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/core/FileManager.h"
#include "platform/core/Sleeper.h"
#include "platform/core/TextEncoding.h"
#include "platform/core/UserDefaults.h"
#include "support/TempPath.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <utility>

using namespace tessaray;

using namespace opstest;
using platform::box;
using platform::make;

namespace {

// An operation object whose counters the test can read as a whole.
class ProbeConnection : public TYConnection {
public:
    // The member order is the order of the braced list in snapshot(). Many neighbours share a
    // type, so swapping two of them there or here still compiles and silently mixes up the values.
    struct Snapshot {
        double fileSize, totalSize, fileBytes, totalBytes;
        int filePercent, totalPercent, fileAvg, totalAvg, fileETA, totalETA;
        std::uint32_t fileStart, totalStart, lastReport;
        std::string message, teta, feta, fileName;
    };
    // Copies everything under one hold of the thread lock, so the values belong together even if a
    // worker is reporting at the time. Reading the members one by one could pair new bytes with an
    // old percentage.
    Snapshot snapshot() const {
        std::lock_guard guard(tyGlobals().threadLock);
        return {_fileTransferSize,
                _totalTransferSize,
                _fileBytesTransferred,
                _totalBytesTransferred,
                _fileTransferPercent,
                _totalTransferPercent,
                _fileTransferAvg,
                _totalTransferAvg,
                _fileETA,
                _totalETA,
                _fileTransferStart,
                _totalTransferStart,
                _lastReportTime,
                _stringArg,
                _tetaString,
                _fetaString,
                _curFileName};
    }
    // The progress message as the row reads it: through the handed-out
    // pointer, under the thread lock.
    std::string rowMessage() {
        // The address is fetched first and the text read only under the lock. The returned copy is
        // made before the guard is released, so the caller never holds a reference into text that
        // a worker may be changing.
        std::string* message = nullptr;
        addresses(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &message,
                  nullptr, nullptr, nullptr);
        std::lock_guard guard(tyGlobals().threadLock);
        return *message;
    }

    // What the link lookup below answers. It stays null unless a test sets it, and null makes a
    // link target load end with Failed.
    RepRef linkTarget;
    RepRef loadLinkTargetFor(const RepRef&) override { return linkTarget; }
};

class TYConnectionTest : public RunLoopFixture {
protected:
    // Made while the fixture is constructed, which is before SetUp puts the virtual clock in
    // place. Start times are therefore checked only after a later call such as setCurrentFile.
    Ref<ProbeConnection> op = make<ProbeConnection>();
};

// --- progress ---------------------------------------------------------------------------

struct RateCase {
    // One row of the table below: sizes and bytes go in, the elapsed seconds are virtual, and the
    // last four members are the expected meters. The file and total averages and times must agree,
    // because the single file starts together with the total.
    const char* name;
    double totalSize;
    double fileSize;
    double seconds;
    double bytes;
    int filePercent;
    int totalPercent;
    // Whole bytes per second, with the fraction cut off: 250 bytes in 5 s give 50, and 1 byte in
    // 100 s gives 0.
    int average;
    // Seconds: the bytes still missing divided by the rate, plus 1. With 750 bytes left at 50 per
    // second that is 15 + 1 = 16. Zero or less means that no time text is shown.
    int timeLeft;
};

// What follows a download reads the stored choice as the preferences show
// it: nothing stored (or 0, the registered value) shows the local viewer.
TEST(TYConnectionDownloadTest, PostActionOfADownloadFollowsThePreferences) {
    // The standard defaults are shared by the whole process, so the stored choice is remembered
    // here and put back at the end. Otherwise later tests would see the last value of the loop.
    auto& defaults = platform::UserDefaults::standard();
    const platform::Dictionary domain = defaults.persistentDomain();
    // This iterator points into the local copy of the domain, not into the defaults, so the set
    // and remove calls below leave it valid.
    const auto saved = domain.find("TYURLADownloadAction");
    // Pairs of stored value and expected action. Both 0 and -1 fall back to 1, the local viewer,
    // while 1, 2 and 3 are answered as they stand.
    const std::vector<std::pair<std::int64_t, int>> cases{{0, 1}, {-1, 1}, {1, 1}, {2, 2}, {3, 3}};
    for (const auto& [stored, expected] : cases) {
        defaults.set("TYURLADownloadAction", platform::Value(stored));
        EXPECT_EQ(TYConnection::downloadPostAction(), expected) << stored;
    }
    // With the key gone the answer must be 1 again. If nothing was stored before the test, this
    // also leaves the defaults as they were found.
    defaults.remove("TYURLADownloadAction");
    EXPECT_EQ(TYConnection::downloadPostAction(), 1);
    if (saved != domain.end()) defaults.set("TYURLADownloadAction", saved->second);
}

TEST_F(TYConnectionTest, RatesPercentsAndTimeLeftOfOneFile) {
    // Three rows are easy to misread. With the size unknown, (-1 - 500) / 100 is cut to -5, and
    // plus 1 gives -4. With hours left, 999999000 / 100 + 1 is 9999991. In the last row the
    // average shows 0, yet the time left is worked out from the fractional rate of 0.01 and held
    // at INT_MAX, because 1e17 seconds do not fit an int.
    const RateCase cases[] = {
        {"a quarter after 5 s", 1000, 1000, 5, 250, 25, 25, 50, 16},
        {"no whole second yet", 1000, 1000, 0.5, 250, 25, 25, 0, 0},
        {"nothing done yet", 1000, 1000, 5, 0, 0, 0, 0, 0},
        {"an empty file", 0, 0, 3, 0, 100, 100, 0, 0},
        {"a size not known", -1, -1, 5, 500, -1, 0, 100, -4},
        {"more bytes than the size", 100, 100, 2, 150, 100, 100, 75, 1},
        {"hours left", 1e9, 1e9, 10, 1000, 0, 0, 100, 9999991},
        {"a rate too slow for an int", 1e15, 1e15, 100, 1, 0, 0, 0, INT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each row, so that no bytes, start time or average carries over from
        // the row before.
        auto probe = make<ProbeConnection>();
        probe->setTotalTransferSize(c.totalSize);
        probe->setCurrentFile("data.bin", c.fileSize);
        // The advance has to come after setCurrentFile, which takes the start time, and before the
        // bytes are added, which works out the rate. Half a second counts as no whole second, so
        // average and time left stay 0 in that row.
        clock->advance(c.seconds);
        probe->addToBytesTransferred(c.bytes);
        const auto s = probe->snapshot();
        EXPECT_EQ(s.filePercent, c.filePercent);
        EXPECT_EQ(s.totalPercent, c.totalPercent);
        EXPECT_EQ(s.fileAvg, c.average);
        EXPECT_EQ(s.totalAvg, c.average);
        EXPECT_EQ(s.fileETA, c.timeLeft);
        EXPECT_EQ(s.totalETA, c.timeLeft);
        // The cast to unsigned is reached only for a positive time. The -4 of the unknown size
        // must give an empty text and not a huge number of seconds.
        const std::string text = c.timeLeft > 0 ? timeString(static_cast<unsigned>(c.timeLeft)) : "";
        EXPECT_EQ(s.teta, text);
        EXPECT_EQ(s.feta, text);
        EXPECT_EQ(s.fileName, "data.bin");
    }
    // The loop compares the object's texts with this same helper, so one literal value is pinned
    // here to fix what the helper itself writes.
    EXPECT_EQ(timeString(16), "16 seconds");
}

// Two files of 1000 and 2000 bytes share a total of 3000. The file meters start again with the
// second file, while the total keeps its bytes and its start time.
TEST_F(TYConnectionTest, TheTotalSpansFilesFromTheFirstFilesStart) {
    op->setTotalTransferSize(3000);
    op->setCurrentFile("a", 1000);
    const auto start = op->snapshot().totalStart;
    // The virtual clock begins at 1000 and has not been advanced yet.
    EXPECT_EQ(start, 1000u);
    clock->advance(2);
    op->addToBytesTransferred(1000);
    op->fileTransferFinished();
    op->setCurrentFile("b", 2000);
    clock->advance(2);
    op->addToBytesTransferred(500);

    // After 4 s in all, the second file has 500 of 2000 bytes in 2 s, which is 25 percent at 250
    // per second. The total has 1500 of 3000 in 4 s, which is 50 percent at 375 per second.
    const auto s = op->snapshot();
    EXPECT_EQ(s.totalStart, start);
    EXPECT_EQ(s.fileStart, start + 2);
    EXPECT_EQ(s.lastReport, start + 4);
    EXPECT_EQ(s.filePercent, 25);
    EXPECT_EQ(s.totalPercent, 50);
    EXPECT_EQ(s.fileAvg, 250);
    EXPECT_EQ(s.totalAvg, 375);
    EXPECT_EQ(s.fileETA, 7);    // 1500 / 250 + 1
    EXPECT_EQ(s.totalETA, 5);   // 1500 / 375 + 1
    EXPECT_EQ(s.fileBytes, 500);
    EXPECT_EQ(s.totalBytes, 1500);

    // A new total starts the counts and averages again.
    op->setTotalTransferSize(10);
    const auto t = op->snapshot();
    EXPECT_EQ(t.totalSize, 10);
    EXPECT_EQ(t.fileBytes, 0);
    EXPECT_EQ(t.totalBytes, 0);
    EXPECT_EQ(t.fileAvg, 0);
    EXPECT_EQ(t.totalAvg, 0);
}

// Runs twice: once with a measured percentage and once with 101 reported, the value that marks
// progress as not measurable. Finishing must raise the first to 100 and leave the second alone.
TEST_F(TYConnectionTest, FinishingCompletesTheCountsButKeepsAnUnmeasurablePercent) {
    for (int indeterminate : {0, 1}) {
        SCOPED_TRACE(indeterminate);
        auto probe = make<ProbeConnection>();
        probe->setTotalTransferSize(800);
        probe->setCurrentFile("x", 400);
        clock->advance(1);
        probe->addToBytesTransferred(100);
        // Leaving out the text changes only the percentage, and it sets the file's and the total's
        // alike. That is why both are expected to be 101 further down.
        if (indeterminate) probe->reportProgress(101, std::nullopt);
        probe->fileTransferFinished();
        auto s = probe->snapshot();
        // Only 100 bytes were added. Finishing the file fills the count up to its announced 400.
        EXPECT_EQ(s.fileBytes, 400);
        EXPECT_EQ(s.filePercent, indeterminate ? 101 : 100);
        EXPECT_EQ(s.fileETA, 0);
        EXPECT_EQ(s.fileAvg, 0);
        EXPECT_EQ(s.feta, "");
        // The file's time text is cleared, but the total's stays, because 400 of the 800 bytes are
        // still to come.
        EXPECT_NE(s.teta, "");

        probe->reportProgress("Transferring x");
        probe->totalTransferFinished();
        s = probe->snapshot();
        // The total is filled up to 800 although one file of 400 was all that ran. Finishing takes
        // the announced size and does not add up the files.
        EXPECT_EQ(s.totalBytes, 800);
        EXPECT_EQ(s.totalPercent, indeterminate ? 101 : 100);
        EXPECT_EQ(s.totalETA, 0);
        EXPECT_EQ(s.totalAvg, 0);
        EXPECT_EQ(s.teta, "");
        EXPECT_EQ(s.fileName, "");
        EXPECT_EQ(s.message, "");
    }
}

// A row fetches these addresses once and keeps reading through them, so a report has to change the
// existing strings and numbers. Replacing the storage would leave the row with stale pointers.
TEST_F(TYConnectionTest, ReportsChangeTheSharedTextsInPlace) {
    double* fileSize = nullptr;
    double* totalSize = nullptr;
    int* filePercent = nullptr;
    int* totalPercent = nullptr;
    std::uint32_t* start = nullptr;
    std::string* message = nullptr;
    std::string* name = nullptr;
    op->addresses(&fileSize, &totalSize, nullptr, nullptr, &filePercent, &totalPercent, nullptr, nullptr, nullptr,
                  &start, &message, nullptr, nullptr, &name);
    ASSERT_NE(message, nullptr);
    // Before any report, -1 stands for a percentage or size that is not known.
    EXPECT_EQ(*filePercent, -1);
    EXPECT_EQ(*fileSize, -1.0);
    EXPECT_EQ(*totalSize, -1.0);

    op->reportProgress("Connecting...");
    op->reportProgress(40, std::nullopt);
    EXPECT_EQ(*message, "Connecting...");
    EXPECT_EQ(*filePercent, 40);
    EXPECT_EQ(*totalPercent, 40);
    // A percentage of -1 means no change, so only the text moves and the 40 stays. It is the
    // counterpart of the call above, where leaving out the text keeps the message.
    op->reportProgress(-1, std::string("Remote test..."));
    EXPECT_EQ(*message, "Remote test...");
    EXPECT_EQ(*filePercent, 40);
    op->setCurrentFile("report.txt", 10);
    EXPECT_EQ(*name, "report.txt");
    EXPECT_EQ(*start, 1000u);

    // The refresh asked for by a new file runs on the main thread.
    EXPECT_EQ(panel->refreshes.load(), 0);
    // Advancing by 0 moves no time but runs what is already queued on the main loop. The zero
    // count just before shows that setCurrentFile asked for the refresh and did not make it
    // itself.
    clock->advance(0);
    EXPECT_EQ(panel->refreshes.load(), 1);
}

// --- error text ---------------------------------------------------------------------------

TEST_F(TYConnectionTest, AppendErrorStringKeepsOnlyWhatPrecedesTheLastLineBreak) {
    // The expected answer is 1 when the text is passed over and 2 when it is taken. Taken text
    // loses everything from its last line break on, which drops a trailing prompt, and gets a line
    // break in front.
    struct Case {
        const char* name;
        std::string text;
        int answer;
        std::string added;
    };
    // The rows with a zero byte give the length explicitly, since a plain literal would end at
    // that byte. Text stops at the first zero byte, so "ab", zero, "cd" keeps only "ab". When the
    // zero byte comes first the answer is 2 although nothing is added, so 2 alone does not prove
    // that the error text grew.
    const Case cases[] = {
        {"empty", "", 1, ""},
        {"one character", "x", 1, ""},
        {"one two-byte character", "\xC3\xA9", 1, ""},
        {"bare success", "0\n", 1, ""},
        {"bare failure with more", "1\nsomething\n", 1, ""},
        {"a zero byte first", std::string("\0oops\n", 6), 2, ""},
        {"no line break", "Permission denied", 1, ""},
        {"a reply and the prompt", "rm: /x: Permission denied\nuser@host$ ", 2, "\nrm: /x: Permission denied"},
        {"two lines and the prompt", "a\nb\n$ ", 2, "\na\nb"},
        {"ends with a line break", "line\n", 2, "\nline"},
        {"a zero byte inside", std::string("ab\0cd\n", 6), 2, "\nab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto probe = make<ProbeConnection>();
        EXPECT_EQ(probe->appendErrorStringWithString(c.text), c.answer);
        EXPECT_EQ(probe->errorString(), c.added);
    }

    // Repeated calls append. Each piece brings its own leading line break, so the texts end up on
    // separate lines without a separator from the caller.
    op->appendErrorStringWithString("first\n>");
    op->appendErrorStringWithString("second\n>");
    EXPECT_EQ(op->errorString(), "\nfirst\nsecond");
}

TEST_F(TYConnectionTest, ErrorTextsGoThroughTheSitesEncoding) {
    auto site = FakeRemoteSite::create(1);
    site->characterEncoding(platform::TextEncoding::ISOLatin1);
    op->connectionObject(site);
    EXPECT_EQ(op->appendErrorStringWithString("Fichier non trouv\xC3\xA9\n$ "), 2);
    EXPECT_EQ(op->errorString(), "\nFichier non trouv\xC3\xA9");

    // Raw bytes are decoded with the site's encoding: 0xE9 is one Latin-1 letter and comes out as
    // the two UTF-8 bytes C3 A9. A null object is answered with 1 and adds nothing, and a boxed
    // string is accepted as well as boxed data.
    const platform::Data latin1 = {'c', 'a', 'f', 0xE9, '\n', '>'};
    EXPECT_EQ(op->appendErrorStringWithData(box(latin1)), 2);
    EXPECT_EQ(op->appendErrorStringWithData(nullptr), 1);
    EXPECT_EQ(op->appendErrorStringWithData(box("x\ny")), 2);
    EXPECT_EQ(op->errorString(), "\nFichier non trouv\xC3\xA9\ncaf\xC3\xA9\nx");

    // What the encoding cannot hold is replaced, not dropped.
    auto ascii = make<ProbeConnection>();
    site->characterEncoding(platform::TextEncoding::ASCII);
    ascii->connectionObject(site);
    // The replacement is per character and not per byte, so each two-byte letter becomes a single
    // question mark.
    EXPECT_EQ(ascii->appendErrorStringWithString("caf\xC3\xA9 ferm\xC3\xA9\n"), 2);
    EXPECT_EQ(ascii->errorString(), "\ncaf? ferm?");
}

// --- connections ------------------------------------------------------------------------------

TEST_F(TYConnectionTest, AFullPoolShowsTheLimitAndTriesAgainEveryTwoSeconds) {
    auto site = FakeRemoteSite::create(1);
    site->remoteHostName("files.example.org");
    auto other = make<Object>();
    std::string none;
    // Another owner takes the only connection, so the operation under test finds the pool full
    // until this handle is released.
    auto busy = site->getFileHandle(&none, other);
    ASSERT_NE(busy, nullptr);
    op->connectionObject(site);

    // Text left from earlier work does not make a full pool a failure.
    op->errorString("\nCannot read /x");
    std::vector<std::string> seen;
    // The callback runs in place of each pause. It notes what the row would show and frees the
    // connection during the third one, so the try after that succeeds and exactly three pauses of
    // 2 seconds are recorded.
    platform::RecordingSleeper sleeper([&](double) {
        seen.push_back(op->rowMessage());
        if (seen.size() == 3) busy->releaseHandle();   // the other operation ends
    });
    // Declared after the sleeper so that it is destroyed first. The sleeper is then still alive
    // for as long as it is installed.
    platform::ScopedSleeper scoped(sleeper);

    EXPECT_EQ(op->allocateHandle(), TYRetCode::Done);
    EXPECT_EQ(op->targetHandle(), busy) << "the freed connection is lent again";
    EXPECT_EQ(sleeper.pauses(), (std::vector<double>{2.0, 2.0, 2.0}));
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& text : seen) EXPECT_EQ(text, "Waiting for connection, (max connections:1) ");
    EXPECT_EQ(op->rowMessage(), "Connecting to files.example.org ");
    // No descriptor is left registered once the connection is in hand, so a later cancel has no
    // bare descriptor to act on.
    EXPECT_EQ(op->currentDescriptor(), -1);

    // A valid connection in hand is answered at once.
    EXPECT_EQ(op->allocateHandle(), TYRetCode::Done);
    // Still three pauses: the second call went neither to the waiting loop nor to the sleeper.
    EXPECT_EQ(sleeper.pauses().size(), 3u);

    op->releaseHandle();
    EXPECT_EQ(op->targetHandle(), nullptr);
    // A handle's status is 0 while it rests in its pool and 1 while it is lent.
    EXPECT_EQ(busy->objectStatus(), 0) << "given back to its pool";
}

// Both connections are lent, so the worker has to wait. It is held inside its first pause while
// the main thread cancels, and must notice that when the pause ends instead of pausing again.
TEST_F(TYConnectionTest, ACancelDuringTheWaitForASlotEndsWithFour) {
    auto site = FakeRemoteSite::create(2);
    auto other = make<Object>();
    std::string none;
    auto first = site->getFileHandle(&none, other);
    auto second = site->getFileHandle(&none, other);
    ASSERT_NE(second, nullptr);
    op->connectionObject(site);

    Gate sleeping{"the worker to wait for a connection"};
    Gate cancelled{"the test to cancel"};
    platform::RecordingSleeper sleeper([&](double) {
        sleeping.open();
        cancelled.wait();
    });
    platform::ScopedSleeper scoped(sleeper);

    TYRetCode result = TYRetCode::NoResult;
    std::thread worker([&] { result = op->allocateHandle(); });
    sleeping.wait();
    // This takes the thread lock while the worker sits in its pause. It would hang if the worker
    // kept the lock while waiting, and the panel would hang with it.
    EXPECT_EQ(op->rowMessage(), "Waiting for connection, (max connections:2) ");
    {
        // As the row's kill does it.
        std::lock_guard guard(tyGlobals().threadLock);
        // The first call stops the operation and the second passes the cancel on to the site,
        // which counts it.
        op->deallocateHandle();
        op->opCancelled(nullptr);
    }
    cancelled.open();
    worker.join();

    EXPECT_EQ(result, TYRetCode::Cancelled);
    EXPECT_EQ(op->connStatus(), TYConnStatus::Stopped);
    EXPECT_EQ(*op->statusAddress(), 0);
    // One pause means that the status was looked at right after waking, before another wait.
    EXPECT_EQ(sleeper.pauses().size(), 1u);
    EXPECT_EQ(site->cancels.load(), 1);
    const auto s = op->snapshot();
    // The cancel puts the meters back to not known, so the row does not go on showing old
    // progress.
    EXPECT_EQ(s.filePercent, -1);
    EXPECT_EQ(s.fileSize, -1.0);
    EXPECT_EQ(s.totalSize, -1.0);
    // Once cancelled, it never asks again.
    EXPECT_EQ(op->allocateHandle(), TYRetCode::Cancelled);
}

// The cancel arrives while the pool is still creating the connection, when there is no handle yet
// to shut down. The log-in then succeeds, and the finished connection must not be lost to the
// pool.
TEST_F(TYConnectionTest, ACancelWhileTheSiteLogsInEndsWithFourAndTheConnectionGoesBack) {
    auto site = FakeRemoteSite::create(1);
    Gate login{"the test to let the log-in go on"};
    site->loginGate = &login;
    op->connectionObject(site);

    TYRetCode result = TYRetCode::NoResult;
    std::thread worker([&] { result = op->allocateHandle(); });
    // Waiting for this flag puts the cancel inside the log-in. Without it the cancel could come
    // before the worker has asked for a connection, which is a different path.
    waitUntil([&] { return site->loggingIn.load(); }, "the site to start logging in");
    {
        std::lock_guard guard(tyGlobals().threadLock);
        op->deallocateHandle();
    }
    login.open();
    worker.join();

    EXPECT_EQ(result, TYRetCode::Cancelled);
    // Although the answer is Cancelled, the new handle is kept in the operation. Whoever called
    // allocateHandle still has to call releaseHandle, or the pool's only slot stays taken.
    auto handle = op->targetHandle();
    ASSERT_NE(handle, nullptr);
    op->releaseHandle();
    EXPECT_EQ(handle->objectStatus(), 0);
    // The handle arrived after the cancel and was not shut down, so the pool can lend it again.
    EXPECT_TRUE(handle->isValidObject());
}

TEST_F(TYConnectionTest, ALogInFailureWithATextEndsWithSix) {
    auto site = FakeRemoteSite::create(1);
    site->failText = "Login incorrect.";
    op->connectionObject(site);
    // The site's text is appended to what was there. Only the newly added part makes this a
    // failure: in the full pool test, earlier text alone does not.
    op->errorString("earlier text;");
    platform::RecordingSleeper sleeper;
    platform::ScopedSleeper scoped(sleeper);

    EXPECT_EQ(op->allocateHandle(), TYRetCode::ErrorText);
    EXPECT_EQ(op->errorString(), "earlier text;Login incorrect.");
    EXPECT_EQ(op->targetHandle(), nullptr);
    // A log-in that fails with a text is final, so there is no pause and no second try.
    EXPECT_TRUE(sleeper.pauses().empty());
    // No host name was set on this site, so the message is the general one without a name.
    EXPECT_EQ(op->rowMessage(), "Connecting...");

    // Link target load hands the text back with 6.
    Ref<Object> returned;
    EXPECT_EQ(op->runCommand(TYOpCode::LoadLinkTarget, &returned), TYRetCode::ErrorText);
    // The error text is read after the command has run, so the comparison holds whatever the
    // second failed log-in added to it.
    EXPECT_EQ(platform::unbox(returned).asString(), op->errorString());
}

TEST_F(TYConnectionTest, AConnectionThatFailsTheLiveProbeIsClosedAndReplaced) {
    auto site = FakeRemoteSite::create(1);
    int answers = 0;
    // The first probe answers 0, a dead connection, and later ones answer 1. The site therefore
    // makes two handles, and the operation must end up with the second.
    site->accept = [&] { return ++answers == 1 ? 0 : 1; };
    op->connectionObject(site);
    platform::RecordingSleeper sleeper;
    platform::ScopedSleeper scoped(sleeper);

    EXPECT_EQ(op->allocateHandle(), TYRetCode::Done);
    ASSERT_EQ(site->handles.size(), 2u);
    EXPECT_FALSE(site->handles[0]->isValidObject());
    EXPECT_EQ(op->targetHandle(), site->handles[1]);
    // The pool may hold one connection, so the dead one has to leave it before the replacement
    // fits. No pause is recorded, which shows that this is not treated as a full pool.
    EXPECT_EQ(site->pool->objectCount(), 1);
    EXPECT_TRUE(sleeper.pauses().empty());
}

TEST_F(TYConnectionTest, AClosingSiteLendsNothingAndTakesNothingBack) {
    auto site = FakeRemoteSite::create(1);
    op->connectionObject(site);
    EXPECT_EQ(op->allocateHandle(), TYRetCode::Done);
    auto handle = op->targetHandle();

    // The site closes while its connection is still lent. Releasing must then cut the handle's tie
    // to the pool and leave its status at 1, so that it is not offered to anyone again.
    site->hasTerminated(1);
    op->releaseHandle();
    EXPECT_EQ(handle->parentRevolvingObject(), nullptr) << "detached from the pool";
    EXPECT_EQ(handle->objectStatus(), 1) << "not given back";

    auto late = make<ProbeConnection>();
    late->connectionObject(site);
    // A closing site lends nothing and gives no error text. The operation ends as cancelled and
    // does not wait for a slot that will not come.
    EXPECT_EQ(late->allocateHandle(), TYRetCode::Cancelled);
    auto orphan = make<ProbeConnection>();
    EXPECT_EQ(orphan->allocateHandle(), TYRetCode::Cancelled) << "no site";
}

TEST_F(TYConnectionTest, DestroyingATransferBetweenTwoSitesGivesBothConnectionsBack) {
    auto source = FakeRemoteSite::create(1);
    auto target = FakeRemoteSite::create(1);
    // The counts are taken after the sites are set up, so references held by that setup are part
    // of the baseline. Equal counts at the end show that the transfer kept neither site alive.
    const long sourceUses = source.use_count();
    const long targetUses = target.use_count();
    Ref<ZNFileHandle> srcHandle;
    Ref<ZNFileHandle> dstHandle;
    {
        auto transfer = make<ProbeConnection>();
        transfer->op(TYOpCode::RemoteToRemotePrepare);
        transfer->srcConnectionObject(source);
        transfer->connectionObject(target);
        std::string none;
        // The transfer is named as owner of the source connection, which is fetched by hand here.
        // allocateHandle fetches only the target's.
        transfer->srcHandle(source->getFileHandle(&none, transfer));
        EXPECT_EQ(transfer->allocateHandle(), TYRetCode::Done);
        srcHandle = transfer->srcHandle();
        dstHandle = transfer->targetHandle();
        ASSERT_NE(srcHandle, nullptr);
        ASSERT_NE(dstHandle, nullptr);
        EXPECT_GT(source.use_count(), sourceUses);
    }
    // Leaving the block dropped the last reference to the transfer, and its destruction returned
    // both handles without an explicit release. The two references held outside the block exist
    // only to check that.
    EXPECT_EQ(srcHandle->objectStatus(), 0);
    EXPECT_EQ(dstHandle->objectStatus(), 0);
    EXPECT_EQ(source->pool->lastUsedObject(), srcHandle);
    EXPECT_EQ(target->pool->lastUsedObject(), dstHandle);
    EXPECT_EQ(source.use_count(), sourceUses);
    EXPECT_EQ(target.use_count(), targetUses);
}

// --- cancelling -----------------------------------------------------------------------------------

TEST_F(TYConnectionTest, ACancelShutsTheWorkersConnectionsDownAndLeavesClosingToIt) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    int handlePair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, handlePair), 0);
    auto handle = ZNFileHandle::newWithReadFD(handlePair[0], handlePair[0]);
    op->targetHandle(handle);

    Gate registered{"the worker to register its descriptor"};
    // The starting values are ones that a proper run replaces. recv cannot return -2, and the
    // engaged optional turns empty only if the handle read ran and failed.
    ssize_t rawRead = -2;
    bool stillOpen = false;
    std::optional<platform::Data> handleRead = platform::Data{};
    std::thread worker([&] {
        // The connect code registers the descriptor it is working on...
        op->registerDescriptor(pair[0]);
        registered.open();
        char byte;
        // The gate opens just before this call, so the cancel may come before or during it. Both
        // orders give 0, because a read on a socket that has been shut down reports the end of the
        // stream.
        rawRead = ::recv(pair[0], &byte, 1, 0);
        stillOpen = ::fcntl(pair[0], F_GETFD) != -1;
        // ...and unregisters it before closing it itself.
        op->registerDescriptor(-1);
        ::close(pair[0]);
        handleRead = handle->readDataOfLength(4);
    });
    registered.wait();
    {
        std::lock_guard guard(tyGlobals().threadLock);
        op->deallocateHandle();
    }
    // The far ends are closed only after the join. Closing them earlier would also end the read
    // with 0 and hide whether the cancel did it.
    worker.join();
    ::close(pair[1]);
    ::close(handlePair[1]);

    EXPECT_EQ(rawRead, 0) << "the blocked call woke up";
    EXPECT_TRUE(stillOpen) << "the cancel did not close the worker's descriptor";
    EXPECT_FALSE(handleRead.has_value());
    EXPECT_FALSE(handle->isValidObject());
    EXPECT_EQ(op->currentDescriptor(), -1);
    EXPECT_EQ(op->connStatus(), TYConnStatus::Stopped);
}

TEST_F(TYConnectionTest, TheHardStopStopsAndClosesTheConnection) {
    auto site = FakeRemoteSite::create(1);
    op->connectionObject(site);
    ASSERT_EQ(op->allocateHandle(), TYRetCode::Done);
    auto handle = op->targetHandle();
    // Unlike the ordinary cancel, this closes the handle itself, so it suits only a moment when no
    // worker is using the connection.
    op->reallyDeallocateHandle();
    EXPECT_EQ(op->connStatus(), TYConnStatus::Stopped);
    EXPECT_FALSE(handle->isValidObject());
    const auto s = op->snapshot();
    EXPECT_EQ(s.filePercent, -1) << "the hard stop leaves the meters alone";
}

// Runs real writes and reads side by side under the thread lock, so that a thread checker can see
// any access made without it. The worker stops by itself once it sees that the status is no longer
// Running.
TEST_F(TYConnectionTest, ProgressWrittenByAWorkerIsReadAndCancelledFromTheMainThread) {
    std::thread worker([&] {
        op->setTotalTransferSize(1e12);
        for (int file = 0; op->connStatus() == TYConnStatus::Running; ++file) {
            op->setCurrentFile("file" + std::to_string(file), 4096);
            // Four blocks of 1024 make up the announced 4096. The status is tested before each
            // block as well, so a cancel takes effect in the middle of a file.
            for (int i = 0; i < 4 && op->connStatus() == TYConnStatus::Running; ++i) op->addToBytesTransferred(1024);
            op->reportProgress(-1, std::string("pass ") + std::to_string(file));
            op->fileTransferFinished();
        }
    });
    double* totalBytes = nullptr;
    int* percent = nullptr;
    std::string* name = nullptr;
    std::string* message = nullptr;
    op->addresses(nullptr, nullptr, nullptr, &totalBytes, &percent, nullptr, nullptr, nullptr, nullptr, nullptr,
                  &message, nullptr, nullptr, &name);
    waitUntil(
        [&] {
            std::lock_guard guard(tyGlobals().threadLock);
            // 3 * 4096 is 12288 bytes, so about three files have passed and the readings below
            // include changes from one file to the next.
            return *totalBytes >= 3 * 4096;
        },
        "three blocks to be copied");
    double lastBytes = 0;
    for (int i = 0; i < 2000; ++i) {
        // The lock is taken anew in each round, which gives the worker room to write between
        // readings. The total must never go down, even as files change.
        std::lock_guard guard(tyGlobals().threadLock);
        EXPECT_GE(*totalBytes, lastBytes);
        lastBytes = *totalBytes;
        EXPECT_LE(*percent, 100);
        // Copying the texts touches every character, which is what a row does when it draws them
        // and what would clash with an unlocked write.
        std::string copy = *name + *message;
        (void)copy;
    }
    {
        std::lock_guard guard(tyGlobals().threadLock);
        op->deallocateHandle();
    }
    worker.join();
    clock->advance(0);   // the refreshes the worker asked for
    EXPECT_GT(panel->refreshes.load(), 0);
}

// --- creation and the rest -------------------------------------------------------------------------

class FamilyConnection : public ProbeConnection {};

// The factory is given the wanted class as a template argument. It sets the key and the site and
// hands the object to the panel row with that key, which is how the row can later cancel it.
TEST_F(TYConnectionTest, NewConnectionForKeyMakesTheClassAskedForAndGivesItToTheRow) {
    auto site = FakeRemoteSite::create(1);
    auto rep = make<RecordingRep>();
    auto row = panel->addRow("7_1700000000", rep);
    Ref<FamilyConnection> made = TYConnection::newConnectionForKey<FamilyConnection>("7_1700000000", site);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->connectionKey(), "7_1700000000");
    EXPECT_EQ(made->connectionObject(), site);
    // The cast brings both sides to the pointer type the row stores. They must be the same object
    // and not an equal copy.
    EXPECT_EQ(row->opObject(), std::static_pointer_cast<OpObjectProtocol>(made));
    EXPECT_EQ(made->connStatus(), TYConnStatus::Running);
    EXPECT_EQ(made->transactionDisplayType(), 4);
    EXPECT_EQ(made->needsCloseOnCancel(), 1);
    EXPECT_EQ(made->errorString(), "");

    // Without a row the object is made all the same.
    auto loose = TYConnection::newConnectionForKey("no-such-key", site);
    EXPECT_EQ(loose->connectionKey(), "no-such-key");

    // The row's kill reaches the site through the object.
    made->opCancelled(row);
    EXPECT_EQ(site->cancels.load(), 1);
    EXPECT_EQ(site->lastCancelSender.lock(), row);
}

// Stands for a selection of several items, which is what makes an operation count as more than a
// single file.
class SelectionRep : public TYFileRep {
public:
    bool isMultiple() const override { return true; }
};

TEST_F(TYConnectionTest, LocalTargetsAndSingleItems) {
    // Every code a row may carry, and some out of range.
    for (int number = -1; number <= 60; ++number) {
        // The range runs past both ends of the usual codes on purpose: a number without a name
        // must be answered as not local, like a remote target.
        const auto code = static_cast<TYOpCode>(number);
        op->op(code);
        const bool local = code == TYOpCode::Unstarted24 || code == TYOpCode::Unstarted27 ||
                           code == TYOpCode::RemoteToLocalPrepare || code == TYOpCode::RemoteToLocal ||
                           code == TYOpCode::OpenDocumentPrepare || code == TYOpCode::OpenDocument ||
                           code == TYOpCode::RemoteToLocal2Prepare || code == TYOpCode::RemoteToLocal2;
        EXPECT_EQ(op->isLocalTarget(), local ? 1 : 0) << code;
    }
    // With no source set, the operation counts as a single file.
    EXPECT_EQ(op->isSingleFileOp(), 1);
    op->srcRep(make<TYFileRep>());
    EXPECT_EQ(op->isSingleFileOp(), 1);
    op->srcRep(make<SelectionRep>());
    EXPECT_EQ(op->isSingleFileOp(), 0);
}

TEST_F(TYConnectionTest, LinkTargetLoadAndOtherCommands) {
    auto site = FakeRemoteSite::create(1);
    op->connectionObject(site);
    Ref<Object> returned;
    // The plain object has no folder listing of its own, so this command fails. Run as a thread
    // body for a copy it answers Done at once.
    EXPECT_EQ(op->runCommand(TYOpCode::ListFolder, &returned), TYRetCode::Failed);
    EXPECT_EQ(op->executeThreadCommand("k", TYOpCode::Copy, nullptr, &returned), TYRetCode::Done);

    // Not a link of unknown kind: nothing to load.
    auto file = TYFileRep::newWithType(TYFileType::PlainFile, "plain", site);
    op->srcRep(file);
    // A plain file is no unresolved link, so the load ends as Done without looking for a target,
    // even though linkTarget is still null.
    EXPECT_EQ(op->runCommand(TYOpCode::LoadLinkTarget, &returned), TYRetCode::Done);

    auto link = TYFileRep::newWithType(TYFileType::UnknownLink, "link", site);
    link->linkTo("/somewhere");
    op->srcRep(link);
    ASSERT_TRUE(link->isUnknownLink());
    EXPECT_EQ(op->runCommand(TYOpCode::LoadLinkTarget, &returned), TYRetCode::Failed) << "no target found";

    auto folder = TYFileRep::newWithType(TYFileType::Folder, "somewhere", site);
    folder->repStatus(TYRepStatus::Valid);
    op->linkTarget = folder;
    // Once a target is found, its type and its valid status are carried over to the link, which
    // then acts as the folder it points to.
    EXPECT_EQ(op->runCommand(TYOpCode::LoadLinkTarget, &returned), TYRetCode::Done);
    EXPECT_EQ(link->fileType(), TYFileType::Folder);
    EXPECT_EQ(link->repStatus(), TYRepStatus::Valid);
}

// A rep standing for a local folder at a fixed path.
class PathRep : public TYFileRep {
public:
    // Fixes the path that the size walk starts from, so the test can point it at a temporary
    // folder or at one that does not exist.
    explicit PathRep(std::string path) : path_(std::move(path)) {}
    std::string fullPath() const override { return path_; }

private:
    std::string path_;
};

TEST_F(TYConnectionTest, LocalFolderSizeSumsTheTreeUnlessCancelled) {
    std::string pattern = testsupport::TempPath("tyops-XXXXXX");
    // mkdtemp writes the final name over the X characters, so it needs a string it may change. The
    // name is read only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string root = pattern;
    ASSERT_TRUE(platform::FileManager::createDirectory(root + "/sub"));
    // The temporary stream is closed at the end of the statement, so the 10 bytes are in the file
    // before any size is read.
    std::ofstream(root + "/a.txt") << std::string(10, 'a');
    std::ofstream(root + "/sub/b.txt") << std::string(20, 'b');
    ASSERT_TRUE(platform::FileManager::createSymbolicLink(root + "/link", "/etc"));
    double expected = 0;
    // The expected sum counts the two folders' own sizes and the link itself along with the 10 and
    // 20 bytes of the files. Nothing below /etc is listed, so a walk that followed the link would
    // miss it.
    for (const char* entry : {"", "/sub", "/a.txt", "/sub/b.txt", "/link"})
        expected += static_cast<double>(platform::FileManager::attributes(root + entry, false)->size);

    auto rep = make<PathRep>(root);
    // -1 marks the size as not known, so the checks below can tell a size that was written from
    // one that was left alone.
    rep->fSize(-1);
    op->getLocalSizeFor(rep);
    EXPECT_EQ(rep->fSize(), expected);
    EXPECT_EQ(op->errorString(), "");

    auto cancelled = make<ProbeConnection>();
    cancelled->connStatus(TYConnStatus::Stopped);
    rep->fSize(-1);
    cancelled->getLocalSizeFor(rep);
    // A stopped operation must not store a partial sum, because the rep would show it as the real
    // size.
    EXPECT_EQ(rep->fSize(), -1);

    auto missing = make<PathRep>(root + "/none");
    missing->fSize(-1);
    op->getLocalSizeFor(missing);
    // A path that is not there also leaves the size unknown. Storing 0 would make it look like an
    // empty folder.
    EXPECT_EQ(missing->fSize(), -1);
    platform::FileManager::remove(root);
}

// --- with the runner --------------------------------------------------------------------------

// An operation whose body waits for a connection and then reports.
class WaitingOperation : public ProbeConnection {
public:
    TYRetCode executeThreadCommand(const std::string&, TYOpCode, const Ref<Object>&,
                                   Ref<Object>* returnObject) override {
        // The release below runs whatever the code is, because a cancel during log-in can leave a
        // connection in hand although the answer is Cancelled.
        const TYRetCode code = allocateHandle();
        *returnObject = box(errorString());
        releaseHandle();
        return code;
    }
};

// The whole path of a kill: the runner starts the body on a worker, the row stops it during its
// wait for a slot, and the main loop delivers the completion to the rep exactly once.
TEST_F(TYConnectionTest, AnOperationCancelledWhileWaitingCompletesWithFourOnTheMainLoop) {
    auto site = FakeRemoteSite::create(1);
    auto other = make<Object>();
    std::string none;
    auto busy = site->getFileHandle(&none, other);
    auto rep = make<RecordingRep>();
    auto row = panel->addRow("k-wait", rep);

    Gate sleeping{"the worker to wait for a connection"};
    Gate resume{"the test to let the worker go on"};
    platform::RecordingSleeper sleeper([&](double) {
        sleeping.open();
        resume.wait();
    });
    platform::ScopedSleeper scoped(sleeper);

    auto operation = TYConnection::newConnectionForKey<WaitingOperation>("k-wait", site);
    // The key ties the three parts together: the row found in the panel, the runner's record, and
    // the completion that the rep receives.
    TYThreadArgument::newThreadForOp(TYOpCode::Copy, operation, nullptr, "k-wait");
    sleeping.wait();
    {
        // The row's kill.
        std::lock_guard guard(tyGlobals().threadLock);
        auto object = row->opObject();
        object->deallocateHandle();
        object->opCancelled(row);
    }
    resume.open();
    // The record can still be found by its key even if the body has already returned, since it is
    // not freed until the main loop delivers the result, and the clock has not moved yet.
    auto record = recordFor("k-wait");
    waitFinished(record);
    // Gives the runner's poll on the main loop its turn, which hands the finished result to the
    // rep.
    clock->advance(0.1);

    const auto done = rep->completions();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].code, TYRetCode::Cancelled);
    EXPECT_EQ(busy->objectStatus(), 1) << "the other operation's connection is untouched";
}

using TYConnectionDeathTest = TYConnectionTest;

// Cancelling and the runner's poll are main-thread calls; a debug build stops
// when another thread makes them.
TEST_F(TYConnectionDeathTest, MainThreadOnlyCallsRefuseOtherThreads) {
    // Without the checks built in, the calls would simply run and no process would die, so the
    // test is skipped and not failed.
    if (!platform::contract::checked()) GTEST_SKIP() << "thread checks are built into debug and sanitizer builds only";
    // This style runs the test again from the start in a new process for each death check, which
    // avoids forking a process that may already have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each name has to match the start of the message that the check prints, since it is joined
    // with the fixed ending to form the expected pattern.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"TYConnection::deallocateHandle", [&] { op->deallocateHandle(); }},
        {"TYConnection::reallyDeallocateHandle", [&] { op->reallyDeallocateHandle(); }},
        {"TYThreadArgument::loopCheck", [] { TYThreadArgument::sharedInstance()->loopCheck(); }},
    };
    // Each call is made from a thread started inside the dying process, so the test's own process
    // and its shared state are left as they were.
    for (const auto& [call, run] : calls)
        EXPECT_DEATH(std::thread(run).join(), std::string(call) + ": main thread only") << call;
}

}   // namespace
