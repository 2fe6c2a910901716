// Opening reps in applications: the ordered list of applications, the
// warning about international names, remote documents through the document
// monitor, local files and selections through the workspace (end to end
// through the desktop workspace with a test desktop entry).
#include "ModelTestDoubles.h"
#include "tessaray/foundation/NSUserDefaultsAdditions.h"
#include "tessaray/model/TYLocalFileRep.h"
#include "tessaray/model/TYLocalMultipleRep.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/workspace/Workspace.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Sleeper.h"
#include "platform/core/UserDefaults.h"
#include "platform/workspace/DesktopWorkspace.h"
#include "support/RecordingWorkspace.h"
#include "support/WaitUntil.h"
#include "support/TempPath.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace tessaray;
using namespace modeltest;
using platform::Ref;
using platform::Value;
using Op = codes::TYOpCode;
using RepArray = TYFileRep::RepArray;

namespace {

// The name is the same for every entry, because the tests tell applications apart by path alone.
Value entry(const std::string& path) {
    return Value::dictionary({{"TYIconEntryAppPath", Value(path)}, {"TYIconEntryAppName", Value("name")}});
}

// The result has the shape that the suffix and type tables hold for one key. The order of the
// paths matters, since the expected lists keep it.
Value listOf(std::initializer_list<std::string> paths) {
    Value list = Value::array();
    for (const auto& p : paths) list.append(entry(p));
    return Value::dictionary({{"TYIconEntryAppList", list}});
}

// A missing list and an empty one both give an empty vector, so a test that must tell them apart
// has to look at the optional itself.
std::vector<std::string> pathsOf(const std::optional<platform::Array>& apps) {
    std::vector<std::string> out;
    if (apps)
        for (const auto& e : *apps) out.push_back(e.asDictionary().at("TYIconEntryAppPath").asString());
    return out;
}

// A recording workspace that also notes when each file was opened.
class TimedWorkspace : public testsupport::RecordingWorkspace {
public:
    // Holds one time for each openFile call, in call order, so the difference of two neighbours is
    // the pause between two openings.
    std::vector<double> openedAt;
    bool openFile(const std::string& path, const std::string& app) override {
        openedAt.push_back(platform::RunLoop::main().now());
        return RecordingWorkspace::openFile(path, app);
    }
};

// A rep of a site that answers isLocal (the local disk's reps do).
struct LocalSite : TestSite {
    int isLocal() const override { return 1; }
};

class OpeningTest : public ModelFixture {
protected:
    Ref<TestSite> remote;
    // The site is made together with the fixture, but it is ready for use only after SetUp has
    // called init and given it the operation class.
    Ref<LocalSite> local = platform::make<LocalSite>();
    Ref<TYFileRep> remoteDir, localDir;
    // The fixture shares ownership with tyGlobals, so a test can still read the records after it
    // has put another workspace in the global place.
    std::shared_ptr<TimedWorkspace> workspace = std::make_shared<TimedWorkspace>();
    std::string scratch;

    void SetUp() override {
        // Defaults of this process alone: the warning's answer is saved.
        platform::UserDefaults::setStandardIdentifier("test_model-opening-" + std::to_string(::getpid()));
        // The base set-up runs after the identifier is set, so whatever it does with the standard
        // defaults already concerns the store of this process.
        ModelFixture::SetUp();
        remote = makeSite();
        ASSERT_TRUE(local->init());
        local->operationClass = operationClass;
        std::string pattern = testsupport::TempPath("ty-opening-XXXXXX");
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // buffer, and pattern holds the real directory name afterwards.
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        // Assigned only after mkdtemp has succeeded. If that fails, the test body is skipped but
        // TearDown still runs, and its remove_all then gets an empty path.
        scratch = pattern;
        remoteDir = remote->directoryForPath("/docs");
        localDir = local->directoryForPath(scratch);
        // Both folders are marked Valid by hand, because the tests put the entries in themselves
        // through add and localFile.
        for (const auto& r : {remoteDir, localDir}) r->repStatus(TYRepStatus::Valid);
        tyGlobals().workspace = workspace;
        // The tables overlap on purpose of the order test: TextEdit is listed for the suffix and
        // for the type, Default is both the default and one of the general applications. A result
        // that names either twice is wrong.
        services->suffixes = {{"txt", listOf({"/apps/TextEdit", "/apps/Editor"})}};
        services->defaultApp = entry("/apps/Default").asDictionary();
        services->omniApps = {entry("/apps/Any"), entry("/apps/Default")};
        // The empty path at the end must not turn up in a list of applications.
        services->types = {{"TEXT", listOf({"/apps/TypeApp", "/apps/TextEdit", ""})}};
    }
    void TearDown() override {
        tyGlobals().workspace.reset();
        tyGlobals().appDefaults.clear();
        // A saved "YES" silences the warning, so it must not reach the next test that runs in this
        // process.
        removeFromPersistentDefaults("TYSeenIntlOpenWarning");
        platform::UserDefaults::standard().remove("TYSeenIntlOpenWarning");
        platform::UserDefaults::standard().remove("TYSelfOpenCompressedExtensions");
        remote->unload();
        local->unload();
        std::filesystem::remove_all(scratch);
        ModelFixture::TearDown();
        // The path is asked for while the identifier of this process is still set. After the next
        // line it could name a different defaults file, and that one would be deleted.
        std::filesystem::remove(platform::UserDefaults::standard().path());
        platform::UserDefaults::setStandardIdentifier("");
    }
    // Makes only the rep and hooks it into localDir; no file appears on disk. makeFile does the
    // opposite, so a test that needs both has to call both or write the file itself.
    Ref<TYFileRep> localFile(const std::string& name, TYFileType type = TYFileType::PlainFile) {
        // Each branch is converted to Ref<TYFileRep> because the conditional operator needs one
        // common type for the folder rep and the file rep.
        Ref<TYFileRep> rep = type == TYFileType::Folder
                                 ? Ref<TYFileRep>(TYFileRep::newWithType<TYLocalDirRep>(type, name, local))
                                 : Ref<TYFileRep>(TYFileRep::newWithType<TYLocalFileRep>(type, name, local));
        rep->parent(localDir);
        localDir->addFileRep(rep);
        return rep;
    }
    std::string makeFile(const std::string& name, const std::string& text = "", mode_t mode = 0644) {
        const std::string path = scratch + "/" + name;
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the mode is set. chmod ignores the umask, so the file gets exactly the mode asked
        // for.
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }
};

// ---- the list of applications ---------------------------------------------------------------

TEST_F(OpeningTest, ApplicationsInOrderOfPreference) {
    const std::string chosen = makeFile("Chosen");   // an application that exists on disk
    // The lists are built in this order: the system's application, those of the extension, the
    // default one, those of the type, then the general ones; a repeated path keeps its first
    // place. For the typed doc.txt that gives System, then TextEdit and Editor, then Default, then
    // TypeApp (TextEdit is already there and the empty path is dropped), then Any.
    struct Case {
        const char* what;
        bool isLocal;
        std::string name, type;
        std::string systemApp, systemType;
        std::optional<std::string> choice;   // stored for "txt"
        std::vector<std::string> expected;
    } cases[] = {
        {"remote file the system cannot place",
         false,
         "doc.txt",
         "",
         "",
         "",
         std::nullopt,
         {"/apps/TextEdit", "/apps/Editor", "/apps/Default", "/apps/Any"}},
        {"no extension, type or creator",
         false,
         "README",
         "",
         "/apps/System",
         "",
         std::nullopt,
         {"/apps/Default", "/apps/Any"}},
        {"typed local file with its own application",
         true,
         "doc.txt",
         "TEXT",
         "/apps/System",
         "",
         std::nullopt,
         {"/apps/System", "/apps/TextEdit", "/apps/Editor", "/apps/Default", "/apps/TypeApp", "/apps/Any"}},
        {"the system names an application of the list",
         true,
         "doc.txt",
         "",
         "/apps/Editor",
         "",
         std::nullopt,
         {"/apps/Editor", "/apps/TextEdit", "/apps/Default", "/apps/Any"}},
        {"the stored choice is the system's",
         true,
         "doc.txt",
         "",
         chosen,
         "",
         chosen,
         {chosen, "/apps/TextEdit", "/apps/Editor", "/apps/Default", "/apps/Any"}},
        {"a stored choice whose application is gone",
         true,
         "doc.txt",
         "",
         "",
         "",
         scratch + "/Gone",
         {"/apps/TextEdit", "/apps/Editor", "/apps/Default", "/apps/Any"}},
        {"the file itself is an application",
         true,
         "tool.txt",
         "",
         "/apps/Tool",
         platform::ApplicationFileType,
         std::nullopt,
         {"/apps/TextEdit", "/apps/Editor", "/apps/Default", "/apps/Any"}},
        {"the system names the default application",
         false,
         "x.zzz",
         "",
         "/apps/Default",
         "",
         std::nullopt,
         {"/apps/Default", "/apps/Any"}},
        // The desktop's application for the type stands also for the default
        // open application: it still comes before what the scan listed.
        {"the system's application is the default one too",
         false,
         "doc.txt",
         "",
         "/apps/Default",
         "",
         std::nullopt,
         {"/apps/Default", "/apps/TextEdit", "/apps/Editor", "/apps/Any"}},
        {"unknown extension",
         false,
         "x.zzz",
         "",
         "/apps/System",
         "",
         std::nullopt,
         {"/apps/System", "/apps/Default", "/apps/Any"}},
        {"typed file without extension",
         false,
         "Program",
         "ABCD",
         "/apps/System",
         "",
         std::nullopt,
         {"/apps/System", "/apps/Default", "/apps/Any"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        workspace->infoAsked.clear();
        workspace->application = c.systemApp;
        // An empty systemType in a row means that the workspace calls the file a plain one.
        workspace->type = c.systemType.empty() ? platform::PlainFileType : c.systemType;
        // Cleared for each row, so that a stored choice cannot carry over into the rows after it.
        tyGlobals().appDefaults.clear();
        if (c.choice) tyGlobals().appDefaults["TYSuffixDefaults"] = Value::dictionary({{"txt", entry(*c.choice)}});
        auto rep = c.isLocal ? localFile(c.name) : add(remoteDir, c.name, TYFileType::PlainFile, remote);
        rep->typeString(c.type);
        EXPECT_EQ(pathsOf(rep->appsToOpen()), c.expected);
        // The default is the head of the same list. front() needs a list that is not empty, which
        // holds because every row expects at least the default application.
        EXPECT_EQ(rep->defaultAppToOpen(), c.expected.front());
        // The workspace is asked only with a type or an extension: about the
        // local file, or by the name alone for another site's file.
        if (c.type.empty() && c.name.find('.') == std::string::npos) {
            // README has neither type nor extension, which is why its row sets /apps/System and
            // still does not expect it.
            EXPECT_TRUE(workspace->infoAsked.empty());
        } else {
            ASSERT_FALSE(workspace->infoAsked.empty());
            // For a remote file the workspace gets no path, as the file is not on this disk; the
            // name is enough to go by its extension.
            EXPECT_EQ(workspace->infoAsked[0], c.isLocal ? scratch + "/" + c.name : c.name);
        }
        if (c.choice && *c.choice != chosen) {   // a removed application is forgotten
            EXPECT_FALSE(tyGlobals().appDefaults["TYSuffixDefaults"].contains("txt"));
        }
    }
    // Rows with the unknown extension zzz cause no rebuild either: the trigger is an empty table,
    // not a missing key.
    EXPECT_EQ(services->rebuilds, 0);
    // Nothing in the extension table: the tables are built first.
    services->suffixes.clear();
    add(remoteDir, "n.txt", TYFileType::PlainFile, remote)->appsToOpen();
    EXPECT_EQ(services->rebuilds, 1);
    // A rep made without name, type or site gives no list at all, which differs from an empty
    // list.
    EXPECT_FALSE(platform::make<TYFileRep>()->appsToOpen());
}

TEST_F(OpeningTest, ALocalLinkOpensUnderItsTargetsPath) {
    auto target = localFile("t.txt");
    auto link = localFile("l.txt");
    link->linkTo("t.txt");
    EXPECT_EQ(link->localOpenPath(), target->fullPath());
    // A target that is not found in the folder leaves the link's own path as the one to open.
    link->linkTo("missing.txt");
    EXPECT_EQ(link->localOpenPath(), link->fullPath());
}

// ---- remote documents ---------------------------------------------------------------------------

TEST_F(OpeningTest, InternationalNamesAreWarnedAboutOnSitesThatAreNotUTF8) {
    // The two escaped bytes are one accented letter in UTF-8. The second escape ends at the dot,
    // which is no hex digit, so the literal needs no split.
    auto rep = add(remoteDir, "caf\xC3\xA9.txt", TYFileType::PlainFile, remote);
    remote->characterEncoding(5);
    // Cancel, and asked again next time; then Open.
    app->answers = {0};
    // In this alert 1 means Open, 0 means Cancel and -1 means the third button. Cancelling returns
    // 0 and hands nothing to the services.
    EXPECT_EQ(rep->openDocumentInApp(""), 0);
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(app->alerts[0].defaultButton, "Open");
    EXPECT_EQ(app->alerts[0].alternateButton, "Cancel");
    EXPECT_EQ(app->alerts[0].otherButton, "Cancel and don't show this message in the future");
    EXPECT_TRUE(services->openings.empty());
    app->answers = {1};
    EXPECT_EQ(rep->openDocumentInApp(""), services->openAnswer);
    ASSERT_EQ(services->openings.size(), 1u);
    // With no application given, the first one of the rep's list is used, here the head of the
    // "txt" entry.
    EXPECT_EQ(services->openings[0].application, "/apps/TextEdit");
    // Never again once the user says so.
    app->answers = {-1};
    // The third button also cancels this opening; only the calls after it go through without a
    // question.
    EXPECT_EQ(rep->openDocumentInApp("/apps/Mine"), 0);
    EXPECT_EQ(platform::UserDefaults::standard().string("TYSeenIntlOpenWarning"), "YES");
    EXPECT_EQ(rep->openDocumentInApp("/apps/Mine"), services->openAnswer);
    EXPECT_EQ(services->openings.back().application, "/apps/Mine");
    // Three alerts for four calls: Cancel, Open and the third button took one each, and the call
    // after the saved answer added none.
    EXPECT_EQ(app->alerts.size(), 3u);
    // A UTF-8 site never asks.
    removeFromPersistentDefaults("TYSeenIntlOpenWarning");
    platform::UserDefaults::standard().remove("TYSeenIntlOpenWarning");
    remote->characterEncoding(4);
    EXPECT_EQ(rep->openDocumentInApp(""), services->openAnswer);
    EXPECT_EQ(app->alerts.size(), 3u);
}

TEST_F(OpeningTest, RemoteLinksOpenTheirTargetsThroughTheMonitor) {
    remote->characterEncoding(4);
    auto folder = add(remoteDir, "sub", TYFileType::Folder, remote);
    auto doc = add(remoteDir, "d.txt", TYFileType::PlainFile, remote);
    // The link is itself a plain file rep; linkTo alone makes it a link, found by the name of a
    // sibling in the same folder.
    auto toFolder = add(remoteDir, "lf", TYFileType::PlainFile, remote);
    toFolder->linkTo("sub");
    auto dangling = add(remoteDir, "ld", TYFileType::PlainFile, remote);
    dangling->linkTo("nowhere");
    // A folder, reached directly or through a link, gives 2 and opens nothing, so a caller can
    // tell it from a cancelled opening, which gives 0.
    EXPECT_EQ(folder->openDocumentInApp(""), 2);
    EXPECT_EQ(toFolder->openDocumentInApp(""), 2);
    EXPECT_TRUE(services->openings.empty());
    EXPECT_EQ(dangling->openDocumentInApp(""), services->openAnswer);   // handed on as it is
    EXPECT_EQ(doc->openDocumentInApp(""), services->openAnswer);
    ASSERT_EQ(services->openings.size(), 2u);
    EXPECT_EQ(services->openings[0].rep, dangling);
    EXPECT_EQ(services->openings[1].rep, doc);
    // The site's own setting for monitoring documents is passed along with each opening.
    EXPECT_EQ(services->openings[1].monitor, remote->monitoresDocs());
}

// ---- local files -------------------------------------------------------------------------------------

TEST_F(OpeningTest, LocalFilesOpenInTheWorkspace) {
    // The extensions are stored in lower case, while the row below uses "a.GZ": the comparison
    // must ignore case.
    platform::UserDefaults::standard().set("TYSelfOpenCompressedExtensions", Value::array({"gz", "tgz"}));
    workspace->application = "/apps/System";
    struct Case {
        const char* what;
        std::string name, application;
        // The answer does not tell whether something was opened: it is 0 for files that reach the
        // workspace and also for the folder that is refused further down. Of these rows only the
        // started application gives 1.
        int answer;
        std::string opened, openedWith, siteDocument;
        std::optional<Op> started;
    } cases[] = {
        {"its default application", "a.txt", "", 0, "a.txt", "/apps/System", "", std::nullopt},
        {"the given application", "a.txt", "/apps/Other", 0, "a.txt", "/apps/Other", "", std::nullopt},
        {"a site document opens as a site", "home.tyd", "", 0, "", "", "home.tyd", std::nullopt},
        {"a compressed file is expanded here", "a.GZ", "", 0, "", "", "", Op::Decompress},
        {"unless an application is given", "b.gz", "/apps/Expander", 0, "b.gz", "/apps/Expander", "", std::nullopt},
        {"an application is started", "Run.app", "", 1, "Run.app", "", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorders are emptied for each row, so that index 0 below is what this row did and a
        // row that expects nothing can check for empty.
        workspace->opened.clear();
        workspace->openedWith.clear();
        app->openedSiteDocuments.clear();
        local->started.clear();
        auto rep = localFile(c.name);
        EXPECT_EQ(rep->openDocumentInApp(c.application), c.answer);
        if (c.opened.empty()) {
            EXPECT_TRUE(workspace->opened.empty());
        } else {
            ASSERT_EQ(workspace->opened.size(), 1u);
            EXPECT_EQ(workspace->opened[0], scratch + "/" + c.opened);
            // For Run.app this is empty although the workspace would name /apps/System: an
            // application is started by itself, not opened in another one.
            EXPECT_EQ(workspace->openedWith[0], c.openedWith);
        }
        EXPECT_EQ(app->openedSiteDocuments, c.siteDocument.empty()
                                                ? std::vector<std::string>{}
                                                : std::vector<std::string>{scratch + "/" + c.siteDocument});
        if (c.started) {
            ASSERT_EQ(local->started.size(), 1u);
            EXPECT_EQ(local->started[0].op, *c.started);
            EXPECT_EQ(local->started[0].source, rep);
        } else {
            EXPECT_TRUE(local->started.empty());
        }
        // Whatever the row put in the panel is dropped, so the Decompress row leaves nothing
        // behind for the next.
        panel->rows.clear();
    }
    // A folder cannot be opened as a document.
    app->answers = {1};
    auto folder = localFile("dir", TYFileType::Folder);
    EXPECT_EQ(folder->openDocumentInApp(""), 0);
    // A count of one also shows that none of the rows above raised an alert.
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(app->alerts[0].message,
              scratch + "/dir cannot be opened because it is not associated with any application");
}

TEST_F(OpeningTest, ALocalSelectionAsksOnceAndOpensTheOthersWithAPause) {
    // The sleeper moves the test clock forward instead of waiting, so the pause shows up in
    // openedAt while the test takes no real second for it.
    platform::RecordingSleeper sleeper([this](double seconds) { clock->set(clock->now() + seconds); });
    // Declared after the sleeper and therefore destroyed before it, so the scope ends while the
    // sleeper still exists.
    platform::ScopedSleeper scoped(sleeper);
    workspace->application = "/apps/System";
    auto a = localFile("a.txt");
    auto folder = localFile("sub", TYFileType::Folder);
    auto b = localFile("b.txt");
    // The folder stands between the two files, so the test also covers skipping an entry in the
    // middle of the selection.
    auto selection = TYMultipleRep::newWithReps<TYLocalMultipleRep>({a, folder, b}, local);
    // Cancel.
    app->answers = {1};
    // Here 1 is Cancel and 0 is the alternate button, Open Others, unlike the warning about names,
    // where 1 goes on and 0 cancels.
    EXPECT_EQ(selection->openDocumentInApp(""), 0);
    EXPECT_TRUE(workspace->opened.empty());
    // Open Others.
    app->answers = {0};
    EXPECT_EQ(selection->openDocumentInApp(""), 1);
    ASSERT_EQ(app->alerts.size(), 2u);
    EXPECT_EQ(app->alerts[1].message, "Some of the selected documents cannot be opened");
    EXPECT_EQ(app->alerts[1].alternateButton, "Open Others");
    // The files keep the order of the selection, and the folder is left out without ending the
    // run.
    EXPECT_EQ(workspace->opened, (std::vector<std::string>{a->fullPath(), b->fullPath()}));
    ASSERT_EQ(workspace->openedAt.size(), 2u);
    EXPECT_EQ(workspace->openedAt[1] - workspace->openedAt[0], 1.0);
    // Two openings need a single pause: it lies between documents, with none before the first or
    // after the last.
    EXPECT_EQ(sleeper.pauses(), std::vector<double>{1.0});
    // None openable.
    app->answers = {1};
    // With nothing left to open, the alert has its own message and the answer is 0.
    EXPECT_EQ(TYMultipleRep::newWithReps<TYLocalMultipleRep>({folder}, local)->openDocumentInApp(""), 0);
    EXPECT_EQ(app->alerts.back().message, "None of the selected documents can be opened");
}

// ---- end to end through the desktop workspace --------------------------------------------------------------

class DesktopOpeningTest : public OpeningTest {
protected:
    // An empty optional means that the variable was not set before, which is different from one
    // set to an empty text.
    std::map<std::string, std::optional<std::string>> savedEnvironment;

    void setEnvironment(const std::string& name, const std::string& value) {
        // Only the first change of a name saves the old value. A second one would otherwise save
        // the test's own value and restore that.
        if (!savedEnvironment.count(name)) {
            const char* old = std::getenv(name.c_str());
            // The text is copied at once, because the setenv below may make the pointer from
            // getenv invalid.
            savedEnvironment[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void TearDown() override {
        // The variables are restored before the base TearDown deletes the scratch directory that
        // they point into.
        for (const auto& [name, value] : savedEnvironment) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        OpeningTest::TearDown();
    }
};

TEST_F(DesktopOpeningTest, ALocalFileReachesTheApplicationAsOneArgument) {
    const std::string data = scratch + "/data", config = scratch + "/config", files = scratch + "/files";
    for (const auto& d : {data + "/applications", config, files}) std::filesystem::create_directories(d);
    // The script writes its arguments one to a line into a .tmp file and then renames it. The
    // rename happens within one directory, so a test that sees the .out file sees it complete.
    const std::string record = makeFile("record.sh",
                                        "#!/bin/sh\n"
                                        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\n"
                                        "mv \"$0.tmp\" \"$0.out\"\n",
                                        0755);
    std::ofstream(data + "/applications/ty-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << record << " %F\n";
    // The default for text/plain is given by the file name of the entry, which is looked up in the
    // applications folder under XDG_DATA_HOME.
    std::ofstream(config + "/mimeapps.list") << "[Default Applications]\ntext/plain=ty-recorder.desktop\n";
    setEnvironment("XDG_DATA_HOME", data);
    setEnvironment("XDG_CONFIG_HOME", config);
    // Made after both variables are set, so it finds the test's entries whether it reads the
    // environment now or on first use.
    auto desktop = std::make_shared<platform::DesktopWorkspace>();
    tyGlobals().workspace = desktop;
    // With the services' lists empty, the application can come only from the desktop entry.
    services->suffixes.clear();
    services->defaultApp.clear();
    services->omniApps.clear();

    auto filesDir = local->directoryForPath(files);
    filesDir->repStatus(TYRepStatus::Valid);
    // Each name would suffer if it went through a shell: the blank would split it, the quotes
    // would vanish, and the semicolon and $(echo x) would be carried out.
    for (const std::string name : {"with blank.txt", "quote'd \"x\".txt", "-lead.txt", "semi;$(echo x).txt"}) {
        SCOPED_TRACE(name);
        const std::string path = files + "/" + name;
        std::ofstream(path) << "text\n";
        auto rep = TYFileRep::newWithType<TYLocalFileRep>(TYFileType::PlainFile, name, local);
        rep->parent(filesDir);
        filesDir->addFileRep(rep);
        // The application is identified by the path of its desktop entry, not by the program in
        // its Exec line.
        EXPECT_EQ(rep->defaultAppToOpen(), data + "/applications/ty-recorder.desktop");
        // The output of the previous name has to go first, or the wait below would end at once and
        // read the old text. Removing a file that is not there is no error.
        std::filesystem::remove(record + ".out");
        EXPECT_EQ(rep->openDocumentInApp(""), 0);
        // The answer 0 comes back without waiting for the program, so the test has to wait for its
        // output before reading it.
        ASSERT_TRUE(testsupport::waitFor([&] { return std::filesystem::exists(record + ".out"); },
                                         "the test application to write down its arguments"));
        std::ifstream in(record + ".out");
        std::stringstream text;
        text << in.rdbuf();
        // The whole text is compared, so a name split at its blank fails by giving two lines
        // instead of one.
        EXPECT_EQ(text.str(), path + "\n");
    }
}

// A remote text file: the scan listed a program of the terminal first, the
// desktop's default for plain text (in mimeapps.list) is also the default
// open application. The desktop's default opens it.
TEST_F(DesktopOpeningTest, ARemoteFileOpensInTheDesktopsDefaultNotAProgramOfTheTerminal) {
    const std::string data = scratch + "/data", config = scratch + "/config";
    for (const auto& d : {data + "/applications", config}) std::filesystem::create_directories(d);
    const std::string terminal = data + "/applications/ty-terminal-editor.desktop";
    const std::string editor = data + "/applications/ty-editor.desktop";
    std::ofstream(terminal) << "[Desktop Entry]\nType=Application\nName=Terminal Editor\nExec=/bin/true %F\n"
                               "Terminal=true\nMimeType=text/plain;\n";
    std::ofstream(editor) << "[Desktop Entry]\nType=Application\nName=Editor\nExec=/bin/true %F\n"
                             "MimeType=text/plain;\n";
    std::ofstream(config + "/mimeapps.list") << "[Default Applications]\ntext/plain=ty-editor.desktop\n";
    setEnvironment("XDG_DATA_HOME", data);
    setEnvironment("XDG_CONFIG_HOME", config);
    tyGlobals().workspace = std::make_shared<platform::DesktopWorkspace>();
    // The terminal program is listed first on purpose: taken alone, this list would make it the
    // default.
    services->suffixes = {{"txt", listOf({terminal, editor})}};
    services->defaultApp = entry(editor).asDictionary();
    services->omniApps.clear();
    for (const std::string name : {"notes.txt", "README.txt"}) {
        SCOPED_TRACE(name);
        auto rep = add(remoteDir, name, TYFileType::PlainFile, remote);
        EXPECT_EQ(rep->defaultAppToOpen(), editor);
        // The desktop's choice, editor, goes to the front, then the list adds terminal. Its second
        // entry and the default application are editor again and add nothing.
        EXPECT_EQ(pathsOf(rep->appsToOpen()), (std::vector<std::string>{editor, terminal}));
    }
}

}   // namespace
