// The remote-edit monitor over a site whose entry points record what they
// are asked (downloads as op 44, uploads as op 46), with real files in a
// scratch documents root, the real inotify, the real operations-panel
// registry and the main loop on a virtual clock. Downloads "arrive" by
// writing the copy and posting the rep's arrival notification, as the file
// model does when op 45 ends.
#include "DocumentMonitorFixture.h"

#include "tessaray/model/TYMultipleRep.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/workspace/DesktopWorkspace.h"
#include "platform/workspace/Workspace.h"
#include "support/RecordingWorkspace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace monitortest {
namespace {

using Status = TYMonitorStatus;

// A remote site of the model's doubles with a protocol name.
class EditSite : public modeltest::TestSite {
public:
    std::string protocol = "FTP";
    std::string protocolName() const override { return protocol; }
    int uploads() const { return count("localToRemote"); }
    int downloads() const { return count("remoteToLocal"); }
    int count(const std::string& entry) const {
        return static_cast<int>(
            std::count_if(started.begin(), started.end(), [&](const Started& s) { return s.entry == entry; }));
    }
};

class DocumentMonitor : public modeltest::ModelFixture {
protected:
    MonitorSurroundings env;
    std::shared_ptr<testsupport::RecordingWorkspace> workspace = std::make_shared<testsupport::RecordingWorkspace>();
    std::shared_ptr<platform::Workspace> previousWorkspace;
    Ref<EditSite> site;
    Ref<TYFileRep> home, doc;
    const std::string editor = "/usr/share/applications/ty-editor.desktop";

    void SetUp() override {
        services = std::make_shared<MonitorServices>();
        ModelFixture::SetUp();
        env.setUp(*app);
        previousWorkspace = tyGlobals().workspace;
        tyGlobals().workspace = workspace;
        app->displayID = "viewer-1";
        site = editSite("h", "u");
        home = site->directoryForPath("/home/u");
        ASSERT_TRUE(home);
        doc = add(home, "a.txt", TYFileType::PlainFile, site);
    }
    void TearDown() override {
        env.tearDown(*app);
        tyGlobals().workspace = previousWorkspace;
        ModelFixture::TearDown();
    }

    Ref<EditSite> editSite(const std::string& host, const std::string& user) {
        auto s = platform::make<EditSite>();
        EXPECT_TRUE(s->init());
        s->operationClass = operationClass;
        s->remoteHostName(host);
        s->remoteUserName(user);
        return s;
    }
    static std::string copyOf(const Ref<TYFileRep>& rep) { return TYDocumentMonitor::_localPathForRep(rep); }
    static Ref<TYDocumentMonitor> monitorOf(const Ref<TYFileRep>& rep) { return TYDocumentMonitor::monitorForDoc(rep); }

    // The download of the rep ends: its row goes, the copy is there, the
    // rep's arrival is posted.
    void arrive(const Ref<TYFileRep>& rep, const std::string& text, mode_t mode = 0644) {
        if (rep->isMultiple()) {
            for (const auto& member : rep->selectedArray()) writeFile(copyOf(member), text + member->filename());
        } else {
            writeFile(copyOf(rep), text);
            ::chmod(copyOf(rep).c_str(), mode);
        }
        for (const auto& row : env.rows(TYOpCode::OpenDocumentPrepare, rep))
            rep->TYGenericRep::operationFinished(row->key(), nullptr, TYRetCode::Done);
        platform::NotificationCenter::defaultCenter().post(rep->initNotificationName(), rep);
    }
    // Opened in the editor, arrived and handed to the workspace.
    void openForEditing(const Ref<TYFileRep>& rep, const std::string& text = "one\n") {
        ASSERT_EQ(TYDocumentMonitor::openNewDocument(rep, editor, 1), 1);
        arrive(rep, text);
        clock->advance(0.1);
        auto monitor = monitorOf(rep);
        ASSERT_TRUE(monitor);
        ASSERT_EQ(monitor->monitorStatus(), Status::Monitoring);
    }
    // Saves the copy (optionally with the given modification time) and lets
    // the folder's watch see it, without a polling pass.
    ::testing::AssertionResult save(const Ref<TYFileRep>& rep, const std::string& text,
                                    const struct timespec* mtime = nullptr) {
        // First whatever is due within a second, so that the next thing
        // scheduled is a polling pass more than a second away; the watch's
        // check is due sooner than that.
        auto& loop = platform::RunLoop::main();
        for (int i = 0; i < 100; ++i) {
            const double next = loop.nextDueTime(platform::RunLoop::kDefaultMode);
            if (next > clock->now() + 1.0) break;
            clock->advance(next - clock->now());
        }
        const double nextPass = loop.nextDueTime(platform::RunLoop::kDefaultMode);
        writeFile(copyOf(rep), text);
        if (mtime) {
            const struct timespec times[2] = {*mtime, *mtime};
            ::utimensat(AT_FDCWD, copyOf(rep).c_str(), times, 0);
        }
        auto seen = testsupport::waitFor(
            [&] {
                clock->advance(0);
                return loop.nextDueTime(platform::RunLoop::kDefaultMode) < nextPass;
            },
            "the save of " + rep->filename() + " seen by the folder's watch");
        if (!seen) return seen;
        clock->advance(0.2);   // the coalesced check, then the save back
        return ::testing::AssertionSuccess();
    }
    void endSaveBacks(const Ref<TYFileRep>& rep) {
        for (TYOpCode op : {TYOpCode::SaveBackPrepare, TYOpCode::SaveBack})
            for (const auto& row : env.rows(op, rep))
                rep->TYGenericRep::operationFinished(row->key(), nullptr, TYRetCode::Done);
    }
    int alertsWith(const std::string& text) const {
        return static_cast<int>(std::count_if(app->alerts.begin(), app->alerts.end(), [&](const auto& a) {
            return a.message.find(text) != std::string::npos;
        }));
    }
};

TEST_F(DocumentMonitor, CopiesLiveBelowTheRootUnderTheSiteFolderAndTheRemotePathMadeAbsolute) {
    EXPECT_EQ(copyOf(doc), env.root + "/h@u@FTP/home/u/a.txt");
    auto anonymous = editSite("h", "");
    EXPECT_EQ(copyOf(add(anonymous->directoryForPath("/pub"), "r", TYFileType::PlainFile, anonymous)),
              env.root + "/h/pub/r");

    struct Case {
        const char* remote;
        const char* normalized;
    };
    const Case cases[] = {
        {"/home/u/a.txt", "/home/u/a.txt"},
        {"home/./u//a.txt/", "/home/u/a.txt"},
        {"/../../etc/passwd", "/etc/passwd"},
        {"/home/u/../../../../a", "/a"},
        {"/a/b/c/../../d", "/a/d"},
        {"/a/..b/c..", "/a/..b/c.."},
        {"..", "/"},
        {"", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(TYDocumentMonitor::normalizedRemotePath(c.remote), c.normalized) << c.remote;

    // Names from listings and link texts stay below the site folder.
    auto up = add(home, "..", TYFileType::PlainFile, site);
    EXPECT_EQ(copyOf(up), env.root + "/h@u@FTP/home");
    auto link = add(home, "l", TYFileType::FileLink, site);
    link->linkTo("../../../../etc/shadow");
    EXPECT_EQ(copyOf(link).rfind(env.root + "/h@u@FTP/", 0), 0u) << copyOf(link);
    // A NUL, or a file that names nothing, is no path: nothing is downloaded.
    auto nul = add(home, std::string("a\0b", 3), TYFileType::PlainFile, site);
    EXPECT_EQ(copyOf(nul), "");
    EXPECT_EQ(TYDocumentMonitor::openNewDocument(nul, editor, 1), 2);
    EXPECT_TRUE(logged("Bad Path, cannot open file"));
    EXPECT_EQ(site->downloads(), 0);
    EXPECT_TRUE(TYDocumentMonitor::instances().empty());
}

TEST_F(DocumentMonitor, ALinkOnTheWayUnderTheRootRefusesTheOpeningAndTouchesNothingOutside) {
    // An outside folder holding a file at the place the copy would have.
    const std::string outside = env.dir + "/outside";
    writeFile(outside + "/u/a.txt", "precious");
    std::filesystem::create_directories(env.root + "/h@u@FTP");
    ASSERT_EQ(::symlink(outside.c_str(), (env.root + "/h@u@FTP/home").c_str()), 0);

    app->answers = {1};
    EXPECT_EQ(TYDocumentMonitor::openNewDocument(doc, editor, 1), 2);
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(app->alerts[0].title, "Alert");
    EXPECT_EQ(app->alerts[0].message,
              "Can't open document: failed to create " + env.root + "/h@u@FTP/home/u on local host.");
    EXPECT_EQ(readFile(outside + "/u/a.txt"), "precious");
    EXPECT_EQ(site->downloads(), 0);
    EXPECT_TRUE(env.rows(TYOpCode::OpenDocumentPrepare, doc).empty());

    // The root itself a link: refused too.
    std::filesystem::remove_all(env.dir + "/private");
    std::filesystem::create_directories(env.dir + "/private");
    ASSERT_EQ(::symlink(outside.c_str(), env.root.c_str()), 0);
    app->answers = {1};
    EXPECT_EQ(TYDocumentMonitor::openNewDocument(doc, editor, 1), 2);
    EXPECT_EQ(alertsWith("failed to create"), 2);
    EXPECT_FALSE(std::filesystem::exists(outside + "/h@u@FTP"));
}

TEST_F(DocumentMonitor, AnEditedDocumentIsSavedBackOncePerSaveAndNeverWhileASaveBackRuns) {
    // The download: a row 44 on the rep and the site asked for its folder.
    ASSERT_EQ(TYDocumentMonitor::openNewDocument(doc, editor, 1), 1);
    auto monitor = monitorOf(doc);
    ASSERT_TRUE(monitor);
    EXPECT_EQ(monitor->monitorStatus(), Status::DownloadRequested);
    EXPECT_EQ(monitor->displayID(), "viewer-1");
    ASSERT_EQ(site->downloads(), 1);
    EXPECT_EQ(site->started[0].op, TYOpCode::OpenDocumentPrepare);
    EXPECT_EQ(site->started[0].source, doc);
    ASSERT_TRUE(site->started[0].target);
    EXPECT_EQ(site->started[0].target->fullPath(), env.root + "/h@u@FTP/home/u");
    EXPECT_EQ(env.rows(TYOpCode::OpenDocumentPrepare, doc).size(), 1u);

    // A read-only copy arrives: it becomes 0600 (opened, never run) and is
    // handed to the editor.
    arrive(doc, "one\n", 0444);
    EXPECT_EQ(modeOf(copyOf(doc)), 0600u);
    EXPECT_TRUE(workspace->opened.empty());
    clock->advance(0.1);
    EXPECT_EQ(workspace->opened, std::vector<std::string>{copyOf(doc)});
    EXPECT_EQ(workspace->openedWith, std::vector<std::string>{editor});
    EXPECT_EQ(monitor->monitorStatus(), Status::Monitoring);
    EXPECT_TRUE(TYDocumentMonitor::pollingScheduled());

    // A save: uploaded once (op 46 from the local copy into the folder).
    ASSERT_TRUE(save(doc, "two\n"));
    ASSERT_EQ(site->uploads(), 1);
    const auto& upload = site->started.back();
    EXPECT_EQ(upload.op, TYOpCode::SaveBackPrepare);
    ASSERT_TRUE(upload.source);
    EXPECT_EQ(std::dynamic_pointer_cast<TYFileRep>(upload.source)->fullPath(), copyOf(doc));
    EXPECT_EQ(upload.target, home);
    // Polling passes without a save upload nothing.
    clock->advance(6.1);
    EXPECT_EQ(site->uploads(), 1);

    // Saves while the save back runs, as 46 and as 47: refused with the sheet.
    ASSERT_EQ(env.rows(TYOpCode::SaveBackPrepare, doc).size(), 1u);
    app->answers = {1};
    ASSERT_TRUE(save(doc, "three\n"));
    EXPECT_EQ(site->uploads(), 1);
    env.rows(TYOpCode::SaveBackPrepare, doc)[0]->op(TYOpCode::SaveBack);
    app->answers = {1};
    ASSERT_TRUE(save(doc, "four\n"));
    EXPECT_EQ(site->uploads(), 1);
    EXPECT_EQ(alertsWith("a.txt is already in the process of being saved back.\nPlease wait until this process "
                         "finishes before saving your document again."),
              2);
    EXPECT_EQ(monitor->monitorStatus(), Status::Monitoring);

    // Once it has ended, the next save goes up.
    endSaveBacks(doc);
    ASSERT_TRUE(save(doc, "five\n"));
    EXPECT_EQ(site->uploads(), 2);
}

TEST_F(DocumentMonitor, TwoSavesWithinOneSecondAreBothSavedBack) {
    openForEditing(doc, "0123456789\n");
    struct timespec when {};
    ::clock_gettime(CLOCK_REALTIME, &when);
    when.tv_sec += 100;
    when.tv_nsec = 100;
    ASSERT_TRUE(save(doc, "abcdefghij\n", &when));
    EXPECT_EQ(site->uploads(), 1);
    endSaveBacks(doc);
    // Same second, same size: only the nanoseconds tell.
    when.tv_nsec = 900000000;
    ASSERT_TRUE(save(doc, "ABCDEFGHIJ\n", &when));
    EXPECT_EQ(site->uploads(), 2);
    endSaveBacks(doc);
    // Same time, another size.
    ASSERT_TRUE(save(doc, "ABCDEFGHIJK\n", &when));
    EXPECT_EQ(site->uploads(), 3);
}

TEST_F(DocumentMonitor, ACopyMissingForSixPassesStaysMonitoredAndTheSeventhCheckClosesIt) {
    openForEditing(doc);
    auto monitor = monitorOf(doc);
    const std::string copy = copyOf(doc);
    // An editor that saves by replacing: away for three passes, then back.
    std::filesystem::remove(copy);
    for (int pass = 1; pass <= 3; ++pass) clock->advance(3.0);
    EXPECT_EQ(monitor->closeCount(), 3);
    // Back: the folder's watch sees it (waited for, so that its check cannot
    // come late, after the next removal, and count as a failed one).
    ASSERT_TRUE(save(doc, "replaced\n"));
    EXPECT_EQ(monitor->closeCount(), 0);
    EXPECT_EQ(monitor->monitorStatus(), Status::Monitoring);
    EXPECT_EQ(site->uploads(), 1);
    endSaveBacks(doc);

    std::filesystem::remove(copy);
    for (int pass = 1; pass <= 6; ++pass) {
        clock->advance(3.0);
        EXPECT_EQ(monitor->monitorStatus(), Status::Monitoring) << "pass " << pass;
    }
    clock->advance(3.0);
    EXPECT_EQ(monitor->monitorStatus(), Status::Closed);
    // The next pass lets the monitor go; then polling stops.
    clock->advance(3.0);
    EXPECT_TRUE(TYDocumentMonitor::instances().empty());
    EXPECT_FALSE(TYDocumentMonitor::pollingScheduled());
    EXPECT_EQ(site->uploads(), 1);
}

TEST_F(DocumentMonitor, QuittingTheEditorClosesItsDocumentsAndAHandOverDoesNot) {
    // Real programs: one that runs until the test writes into the pipe
    // beside the file it got, one that ends at once (a single-instance
    // program handing over the file).
    const std::string bin = env.dir + "/bin";
    writeFile(bin + "/slow-editor.sh", "#!/bin/sh\nread line < \"$1.quit\"\n");
    writeFile(bin + "/quick-editor", "#!/bin/sh\nexit 0\n");
    ::chmod((bin + "/slow-editor.sh").c_str(), 0755);
    ::chmod((bin + "/quick-editor").c_str(), 0755);
    auto desktop = std::make_shared<platform::DesktopWorkspace>();
    tyGlobals().workspace = desktop;

    auto b = add(home, "b.txt", TYFileType::PlainFile, site);
    auto c = add(home, "c.txt", TYFileType::PlainFile, site);
    ASSERT_EQ(TYDocumentMonitor::openNewDocument(doc, bin + "/slow-editor.sh", 1), 1);
    ASSERT_EQ(TYDocumentMonitor::openNewDocument(b, bin + "/quick-editor", 1), 1);
    ASSERT_EQ(TYDocumentMonitor::openNewDocument(c, bin + "/slow-editor.sh", 1), 1);
    for (const auto& rep : {doc, c}) ASSERT_EQ(::mkfifo((copyOf(rep) + ".quit").c_str(), 0600), 0);
    arrive(doc, "a");
    arrive(b, "b");
    arrive(c, "c");
    clock->advance(0.1);
    for (const auto& rep : {doc, b, c}) ASSERT_EQ(monitorOf(rep)->monitorStatus(), Status::Monitoring);

    // The hand-over ends at once: nothing closes.
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            clock->advance(0);
            return desktop->runningPrograms() == 2;
        },
        "the quick editor's end"));
    EXPECT_EQ(monitorOf(b)->monitorStatus(), Status::Monitoring);

    // The slow editor quits later: both its documents close, the other stays.
    clock->advance(platform::kHandOverTime);
    for (const auto& rep : {doc, c}) {
        const int fd = ::open((copyOf(rep) + ".quit").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "quit\n", 5), 5);
        ::close(fd);
    }
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            clock->advance(0);
            return desktop->runningPrograms() == 0;
        },
        "the slow editors' ends"));
    EXPECT_EQ(monitorOf(doc)->monitorStatus(), Status::Closed);
    EXPECT_EQ(monitorOf(c)->monitorStatus(), Status::Closed);
    EXPECT_EQ(monitorOf(b)->monitorStatus(), Status::Monitoring);

    // Notifications without a name, or of another program, close nothing.
    for (const platform::Value& info :
         {platform::Value(), platform::Value::dictionary({}),
          platform::Value::dictionary({{platform::ApplicationNameKey, platform::Value("")}}),
          platform::Value::dictionary({{platform::ApplicationNameKey, platform::Value("other.desktop")}})})
        platform::NotificationCenter::defaultCenter().post(platform::DidTerminateApplicationNotification, nullptr,
                                                           info);
    EXPECT_EQ(monitorOf(b)->monitorStatus(), Status::Monitoring);
    tyGlobals().workspace = workspace;
}

TEST_F(DocumentMonitor, ClosingASiteEndsItsDocumentsOnly) {
    auto other = editSite("h2", "u");
    auto otherDoc = add(other->directoryForPath("/x"), "o.txt", TYFileType::PlainFile, other);
    openForEditing(doc);
    openForEditing(otherDoc);
    const std::string copy = copyOf(doc), otherCopy = copyOf(otherDoc);

    TYDocumentMonitor::closeDocumentsForFsRep(site);
    EXPECT_EQ(monitorOf(doc)->monitorStatus(), Status::Closed);
    EXPECT_EQ(monitorOf(otherDoc)->monitorStatus(), Status::Monitoring);
    // The next pass deletes the closed copy and lets its monitor go.
    clock->advance(3.0);
    EXPECT_FALSE(monitorOf(doc));
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_TRUE(std::filesystem::exists(otherCopy));
    EXPECT_EQ(monitorOf(otherDoc)->monitorStatus(), Status::Monitoring);
    // A save of the closed document's copy is nobody's business now.
    writeFile(copy, "late\n");
    clock->advance(3.1);
    EXPECT_EQ(site->uploads(), 0);
}

TEST_F(DocumentMonitor, TheStartUpCleaningRemovesTheRootWithoutFollowingLinks) {
    const std::string outside = env.dir + "/outside";
    writeFile(outside + "/keep.txt", "keep");
    writeFile(env.root + "/h@u@FTP/home/u/a.txt", "old copy");
    writeFile(env.root + "/h2/x/o.txt", "other site");
    ASSERT_EQ(::symlink(outside.c_str(), (env.root + "/h@u@FTP/home/u/link").c_str()), 0);

    // One site's folder, then the whole root.
    EXPECT_EQ(TYDocumentMonitor::cleanTempDirectoryForFSRep(site), "");
    EXPECT_FALSE(std::filesystem::exists(env.root + "/h@u@FTP"));
    EXPECT_TRUE(std::filesystem::exists(env.root + "/h2/x/o.txt"));
    EXPECT_EQ(TYDocumentMonitor::cleanTempDirectoryForFSRep(nullptr), "");
    EXPECT_FALSE(std::filesystem::exists(env.root));
    EXPECT_EQ(readFile(outside + "/keep.txt"), "keep");
    // Nothing there is nothing to do.
    EXPECT_EQ(TYDocumentMonitor::cleanTempDirectoryForFSRep(nullptr), "");

    if (::geteuid() != 0) {
        // A folder that cannot be emptied: the reason names the path.
        writeFile(env.root + "/locked/f", "x");
        ::chmod((env.root + "/locked").c_str(), 0500);
        const std::string reason = TYDocumentMonitor::cleanTempDirectoryForFSRep(nullptr);
        ::chmod((env.root + "/locked").c_str(), 0700);
        EXPECT_NE(reason.find(env.root + "/locked/f\n"), std::string::npos) << reason;
        EXPECT_EQ(TYDocumentMonitor::monitorErrorString(), reason);
    }
}

TEST_F(DocumentMonitor, TwoSelectedFilesBecomeTwoMonitoredDocumentsInOneFolder) {
    auto b = add(home, "b.txt", TYFileType::PlainFile, site);
    auto selection = TYMultipleRep::newWithReps<TYMultipleRep>({doc, b}, site);
    ASSERT_TRUE(selection);
    selection->parent(home);
    std::dynamic_pointer_cast<TYMultipleRep>(selection)->filesToOpen({doc, b});

    ASSERT_EQ(TYDocumentMonitor::openNewDocument(selection, editor, 1), 1);
    ASSERT_EQ(site->downloads(), 1);
    EXPECT_EQ(site->started[0].source, selection);
    ASSERT_TRUE(site->started[0].target);
    EXPECT_EQ(site->started[0].target->fullPath(), env.root + "/h@u@FTP/home/u");
    auto group = monitorOf(selection);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->docPath(), env.root + "/h@u@FTP/home/u");

    arrive(selection, "text of ");
    EXPECT_EQ(group->monitorStatus(), Status::OpenedNotMonitored);
    clock->advance(0.1);
    EXPECT_EQ(workspace->opened, (std::vector<std::string>{copyOf(doc), copyOf(b)}));
    EXPECT_EQ(workspace->openedWith, (std::vector<std::string>{editor, editor}));
    for (const auto& rep : {doc, b}) {
        ASSERT_TRUE(monitorOf(rep));
        EXPECT_EQ(monitorOf(rep)->monitorStatus(), Status::Monitoring);
        EXPECT_EQ(monitorOf(rep)->displayID(), "");
    }
    // The selection's monitor goes with the next pass; each file is its own.
    clock->advance(3.0);
    EXPECT_FALSE(monitorOf(selection));
    ASSERT_TRUE(save(b, "b changed\n"));
    ASSERT_EQ(site->uploads(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<TYFileRep>(site->started.back().source)->fullPath(), copyOf(b));
}

TEST_F(DocumentMonitor, ArrivalOpeningAndUnmonitoredSites) {
    // Only the rep's own arrival counts: another rep's, or another object
    // under its name, is ignored.
    ASSERT_EQ(TYDocumentMonitor::openNewDocument(doc, editor, 1), 1);
    auto other = add(home, "other.txt", TYFileType::PlainFile, site);
    writeFile(copyOf(doc), "one\n");
    platform::NotificationCenter::defaultCenter().post(other->initNotificationName(), other);
    platform::NotificationCenter::defaultCenter().post(doc->initNotificationName(), other);
    clock->advance(0.1);
    EXPECT_TRUE(workspace->opened.empty());

    // The copy missing on arrival: the sheet, and the document is closed.
    std::filesystem::remove(copyOf(doc));
    app->answers = {1};
    platform::NotificationCenter::defaultCenter().post(doc->initNotificationName(), doc);
    EXPECT_EQ(alertsWith("Failed to copy file a.txt to local system, aborting..."), 1);
    EXPECT_EQ(monitorOf(doc)->monitorStatus(), Status::Closed);

    // Opening again reuses the monitor; an old copy goes before the download.
    for (const auto& row : env.rows(TYOpCode::OpenDocumentPrepare, doc))
        doc->TYGenericRep::operationFinished(row->key(), nullptr, TYRetCode::Done);
    auto monitor = monitorOf(doc);
    writeFile(copyOf(doc), "stale\n");
    ASSERT_EQ(TYDocumentMonitor::openNewDocument(doc, editor, 1), 1);
    EXPECT_EQ(monitorOf(doc), monitor);
    EXPECT_FALSE(std::filesystem::exists(copyOf(doc)));

    // The workspace refusing: one more try after 1 s, then the sheet.
    workspace->openAnswer = false;
    arrive(doc, "one\n");
    app->answers = {1};
    clock->advance(0.1);
    EXPECT_EQ(workspace->opened.size(), 2u);
    EXPECT_EQ(env.sleeper.pauses(), std::vector<double>{1.0});
    EXPECT_EQ(alertsWith("The Finder failed to open " + copyOf(doc)), 1);
    EXPECT_EQ(monitor->monitorStatus(), Status::Closed);
    workspace->openAnswer = true;

    // A site that does not monitor: downloaded and opened, never saved
    // back; the next pass lets the monitor go and keeps the copy.
    auto plain = add(home, "plain.txt", TYFileType::PlainFile, site);
    EXPECT_EQ(TYDocumentMonitor::openNewDocument(plain, editor, 0), 2);
    EXPECT_EQ(monitorOf(plain)->monitorStatus(), Status::NotMonitored);
    arrive(plain, "plain\n");
    clock->advance(0.1);
    EXPECT_EQ(workspace->opened.back(), copyOf(plain));
    EXPECT_EQ(monitorOf(plain)->monitorStatus(), Status::OpenedNotMonitored);
    writeFile(copyOf(plain), "edited\n");
    TYDocumentMonitor::sharedMonitor()->monitorLoop();
    EXPECT_FALSE(monitorOf(plain));
    EXPECT_EQ(readFile(copyOf(plain)), "edited\n");
    clock->advance(3.1);
    EXPECT_EQ(site->uploads(), 0);

    // A download the site refuses ends its row as failed; a new monitor is
    // then not monitored.
    auto refused = add(home, "refused.txt", TYFileType::PlainFile, site);
    site->startAnswer = 0;
    app->answers = {1};
    EXPECT_EQ(TYDocumentMonitor::openNewDocument(refused, editor, 1), 2);
    EXPECT_EQ(monitorOf(refused)->monitorStatus(), Status::NotMonitored);
    EXPECT_TRUE(env.rows(TYOpCode::OpenDocumentPrepare, refused).empty());
}

}   // namespace
}   // namespace monitortest
