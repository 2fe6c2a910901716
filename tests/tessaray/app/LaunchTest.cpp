// The launch: refusals of damaged bundles and unusable private folders, the
// computed defaults, the support folder on a first and a later start, and a
// whole start under the offscreen platform with the local viewer and the
// login panel saved as pictures.
#include "LaunchFixture.h"

#include "tessaray/model/TYDisplayManagerBase.h"
#include "tessaray/model/TYLocalFileSystemRep.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/TextField.h"

#include <cstdlib>
#include <pwd.h>

#include <functional>
#include <regex>

namespace launchtest {
namespace {

using platform::Value;

// --- refusals ----------------------------------------------------------------------------

struct Refusal {
    // Becomes the last part of the test's name through the generator at the end of the table, so
    // it must be unique and made of letters, digits and underscores.
    const char* name;
    // Takes the fixture as an argument because the table is built before a fixture exists; the
    // folder names are known only after SetUp.
    std::function<void(LaunchFixture&)> damage;   // what is wrong before the start
    const char* title;
    // A function for the same reason: some messages name a folder below the temporary root.
    std::function<std::string(LaunchFixture&)> message;
    bool exits;   // status 1 instead of terminate
    // Has a default so that only the row that needs it gives a value.
    bool rootOnly = false;
};

// GoogleTest finds this function by the argument's type and uses it to show the parameter. Without
// it a failure would print the raw bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

// Uses WithParamInterface instead of TestWithParam, because LaunchFixture already derives from
// testing::Test and a second copy of that base would make the class ambiguous.
class LaunchRefusals : public LaunchFixture, public ::testing::WithParamInterface<Refusal> {};

TEST_P(LaunchRefusals, ShowTheAlertAndEndTheProgram) {
    const Refusal& r = GetParam();
    // Stands before the damage, so a run without root never tries the chown.
    if (r.rootOnly && ::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
    // SetUp has already copied the resources and made the runtime folder, and nothing has read
    // them yet. The damage therefore hits the copies, not the source tree.
    r.damage(*this);
    platform::ui::AlertScript script;
    script.expect(r.title, r.message(*this), 1);
    // The fixture's terminate and exit only record the call and return, so the launch comes back
    // here even after a refusal.
    launch();
    ASSERT_TRUE(controller);
    if (r.exits) {
        // exitStatus is empty until exit is called, and an empty optional is unequal to 1, so this
        // line also fails when the program was not ended at all. The two branches together demand
        // exactly one way of ending.
        EXPECT_EQ(exitStatus, 1);
        EXPECT_EQ(terminated, 0);
    } else {
        EXPECT_EQ(terminated, 1);
        EXPECT_FALSE(exitStatus);
    }
    // Nothing of a started program: no viewer, no login panel.
    EXPECT_FALSE(controller->localSite());
    // A panel that was never made and one that is made but hidden both pass.
    EXPECT_FALSE(controller->loginPanel() && controller->loginPanel()->isVisible());
}

// Must stay the path that privateTemporaryFolder() answers while XDG_RUNTIME_DIR is set; otherwise
// the damage would be done to a folder the launch does not look at.
std::string privateFolder(LaunchFixture& f) { return f.runtime + "/Tessaray"; }

// The last argument names each test after its row, so a failure reads as PrivateFolderIsALink
// instead of a bare index.
INSTANTIATE_TEST_SUITE_P(
    Launch, LaunchRefusals,
    ::testing::Values(
        Refusal{"NoGlobalDefaults", [](LaunchFixture& f) { fs::remove(f.resources + "/tessaray/GlobalDefaults.xml"); },
                "Alert", [](LaunchFixture&) { return std::string("Cannot find GlobalDefaults.xml, exiting..."); },
                false},
        Refusal{"NoDefaultTemplate",
                [](LaunchFixture& f) {
                    // The file still parses and still has its Linux entry, but the entry is empty.
                    // The start must therefore look at the content; finding the file is not
                    // enough.
                    writeFile(
                        f.resources + "/tessaray/CommandTemplate.xml",
                        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Linux</key><dict/></dict></plist>");
                },
                "Alert",
                [](LaunchFixture&) {
                    return std::string(
                        "Some files in the Resource directory appear to be corrupted. Please download Tessaray again!");
                },
                false},
        Refusal{"EmptyProtocolMap",
                [](LaunchFixture& f) {
                    // The map is present and well formed but has no entries, and it is reported
                    // with the words for a file that cannot be found.
                    writeFile(f.resources + "/tessaray/ProtocolClassMappings.xml",
                              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>");
                },
                "Alert",
                [](LaunchFixture&) {
                    return std::string(
                        "Cannot find the file ProtocolClassMappings.xml in the application wrapper, exiting...");
                },
                false},
        Refusal{"PrivateFolderIsALink",
                [](LaunchFixture& f) {
                    // The target is a real folder of the same user, so a test that follows links
                    // would accept it. The refusal shows that the link itself is examined.
                    fs::create_directories(f.root + "/elsewhere");
                    fs::create_directory_symlink(f.root + "/elsewhere", privateFolder(f));
                },
                "File System Error",
                [](LaunchFixture& f) { return "Cannot create " + privateFolder(f) + ", exiting..."; }, true},
        Refusal{"PrivateFolderIsAFile", [](LaunchFixture& f) { writeFile(privateFolder(f), "x"); }, "File System Error",
                [](LaunchFixture& f) { return "Cannot create " + privateFolder(f) + ", exiting..."; }, true},
        Refusal{"PrivateFolderOfAnotherUser",
                [](LaunchFixture& f) {
                    // The row runs as root, who could write into the folder whoever owns it. Only
                    // a look at the owner can bring the refusal.
                    fs::create_directory(privateFolder(f));
                    struct passwd* nobody = ::getpwnam("nobody");
                    // An ASSERT in a lambda ends just the lambda. The launch would still run,
                    // without the intended damage.
                    ASSERT_NE(nobody, nullptr);
                    ASSERT_EQ(::chown(privateFolder(f).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
                },
                "File System Error",
                [](LaunchFixture& f) { return "Cannot create " + privateFolder(f) + ", exiting..."; }, true, true}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// --- the private temporary folder --------------------------------------------------------

TEST_F(LaunchFixture, PrivateFolderIsMadeOrRepairedAndFollowsTheXdgFolders) {
    // A folder of ours with a wide mode is accepted and narrowed.
    const std::string ours = runtime + "/Tessaray";
    // The mode is then set by chmod because create_directory leaves it to the umask; the case
    // needs 0755 for certain.
    fs::create_directory(ours);
    ::chmod(ours.c_str(), 0755);
    EXPECT_EQ(privateTemporaryFolder(), ours);
    EXPECT_TRUE(makePrivateFolder(ours));
    EXPECT_EQ(modeOf(ours), 0700u);
    // Without a runtime folder the cache folder serves; its parents are made.
    unsetenv("XDG_RUNTIME_DIR");
    // home/.cache is what SetUp put into XDG_CACHE_HOME. XDG_RUNTIME_DIR stays unset for the rest
    // of this test and is set again by the next SetUp.
    EXPECT_EQ(privateTemporaryFolder(), home + "/.cache/Tessaray");
    EXPECT_TRUE(makePrivateFolder(privateTemporaryFolder()));
    EXPECT_EQ(modeOf(home + "/.cache/Tessaray"), 0700u);
    // A link to a folder of ours is refused all the same.
    fs::create_directory_symlink(ours, root + "/link");
    // The link's target was accepted a few lines above, so the link is the only thing left to
    // refuse.
    EXPECT_FALSE(makePrivateFolder(root + "/link"));
}

// --- computed defaults --------------------------------------------------------------------

TEST_F(LaunchFixture, ComputedDefaultsAddTheApplicationFoldersAndTheDesktop) {
    // The search path: the file's folders, then the applications folders of
    // the XDG data folders, each once; never the home folder.
    const char* savedDirs = std::getenv("XDG_DATA_DIRS");
    // Copied at once, because the setenv below may make the pointer from getenv invalid.
    // Afterwards savedDirs is used only to tell whether the variable was set.
    const std::string dirs = savedDirs ? savedDirs : "";
    // This folder is never made, yet its applications folder is expected in the result: the search
    // path takes folders without asking whether they exist.
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_DATA_DIRS", "/opt/share:/usr/share", 1);
    const auto withEntry = TYAppController::computedDefaults(
        {{"TYAppSearchPath", Value(platform::Array{Value("/usr/share/applications"), Value("/srv/apps")})}});
    // Traced: the file gives /usr/share/applications and /srv/apps. The XDG folders offer
    // home/data, /opt/share and /usr/share in that order, each with /applications added. The last
    // is already in the list and is left out, so four entries remain and the file's own keep their
    // place in front.
    EXPECT_EQ(withEntry.at("TYAppSearchPath"),
              Value(platform::Array{Value("/usr/share/applications"), Value("/srv/apps"),
                                    Value(home + "/data/applications"), Value("/opt/share/applications")}));
    // Without an entry in the file the three XDG folders stand alone, the user's data folder
    // first, then XDG_DATA_DIRS in its own order.
    const auto without = TYAppController::computedDefaults({});
    EXPECT_EQ(without.at("TYAppSearchPath"),
              Value(platform::Array{Value(home + "/data/applications"), Value("/opt/share/applications"),
                                    Value("/usr/share/applications")}));
    // A variable that was unset is unset again instead of becoming an empty one, because the
    // environment is shared with later tests in the process.
    if (savedDirs)
        setenv("XDG_DATA_DIRS", dirs.c_str(), 1);
    else
        unsetenv("XDG_DATA_DIRS");
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    EXPECT_EQ(without.at("TYUsesThreads"), Value("YES"));
    EXPECT_EQ(without.at("TYSeenIntlOpenWarning"), Value("NO"));
    EXPECT_EQ(without.at("TYFMFix1"), Value("YES"));
    const std::string login = without.at("TYSocksUserId").asString();
    EXPECT_FALSE(login.empty());
    // rfind with position 0 matches at the start only, so this asks for the login name followed by
    // @. What follows depends on the machine and is left open.
    EXPECT_EQ(without.at("TYAnonymousPasswd").asString().rfind(login + "@", 0), 0u);
    // No user-dirs.dirs exists yet, so the plain Downloads folder in the home is the answer,
    // although it has not been made.
    EXPECT_EQ(without.at("TYDownloadDirectory"), Value(home + "/Downloads"));
    // The downloads folder the user named.
    fs::create_directories(home + "/.config");
    // The file holds more than the wanted entry: a comment and the desktop's line must be passed
    // over, and $HOME must be replaced by the home folder.
    writeFile(home + "/.config/user-dirs.dirs",
              "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOWNLOAD_DIR=\"$HOME/Telechargements\"\n");
    // Computed a second time in the same process, so the earlier answer, home/Downloads, must not
    // be kept.
    EXPECT_EQ(TYAppController::computedDefaults({}).at("TYDownloadDirectory"), Value(home + "/Telechargements"));
}

// Every user default the program reads has a registered value: the file's,
// or one computed at start-up. The keys are those its parts are made to
// read, and every key the sources read through the user defaults.
TEST_F(LaunchFixture, EveryUserDefaultTheProgramReadsHasARegisteredValue) {
    auto file = platform::PropertyList::read(resources + "/tessaray/GlobalDefaults.xml");
    ASSERT_TRUE(file && file->isDictionary());
    // Registers the defaults without making a controller; the values are read back from the
    // registration, not from the file.
    TYAppController::initializeClass();
    const platform::Dictionary registered = platform::UserDefaults::standard().registeredDefaults();
    // This list covers keys the source search below cannot see, such as one handed to a getter in
    // a variable. Being a set, it takes a key found again in the sources without harm.
    std::set<std::string> keys = {"TYAlwaysEnableArchiveMenus",
                                  "TYAnonymousPasswd",
                                  "TYAppSearchPath",
                                  "TYAutoOpen",
                                  "TYBeepAfterFileOp",
                                  "TYBrowserColumnWidth",
                                  "TYCompressedExtensions",
                                  "TYDefaultDecompressApp",
                                  "TYDefaultFTPFirewallPort",
                                  "TYDefaultFTPLineEnding",
                                  "TYDefaultFTPTransferStyle",
                                  "TYDefaultHTTPProxyPort",
                                  "TYDefaultOpenApp",
                                  "TYDefaultRemoteEncoding",
                                  "TYDefaultSocksPort",
                                  "TYDefaultSortTag",
                                  "TYDefaultToolbarID",
                                  "TYDefaultViewerStyle",
                                  "TYDeleteArchivesAfterExpanding",
                                  "TYDestroyEquiv",
                                  "TYDirectorySortType",
                                  "TYDisplayLoginAtStartup",
                                  "TYDownloadAgent",
                                  "TYDownloadDecode",
                                  "TYDownloadDirectory",
                                  "TYDownloadRename",
                                  "TYDownloadURL",
                                  "TYExcludedMounts",
                                  "TYFTPProxyServer",
                                  "TYFTPUseAFlag",
                                  "TYFileNamesToIgnore",
                                  "TYFont",
                                  "TYFontSize",
                                  "TYHTTPProxyServer",
                                  "TYHelpURL",
                                  "TYIgnoreDotCom",
                                  "TYImageSize",
                                  "TYKnownBinaryExtensions",
                                  "TYLinkFont",
                                  "TYLocalFindApplication",
                                  "TYLocalSCPClientPath",
                                  "TYLocalSFTPClientPath",
                                  "TYLocalSSHClientPath",
                                  "TYLoggingLevel",
                                  "TYMaxConnections",
                                  "TYMaxPersistentConnections",
                                  "TYNameResolution",
                                  "TYNeedsShelfDisplay",
                                  "TYNeedsToolbarDisplay",
                                  "TYNoScanLocalDirs",
                                  "TYNoSocksDomains",
                                  "TYNoSocksOnLocalNetwork",
                                  "TYNumVisibleCols",
                                  "TYOverwriteWarning",
                                  "TYPBoardPathSeparatorString",
                                  "TYPersistentConnTimeout",
                                  "TYReleaseNotesURL",
                                  "TYReturnOpensFiles",
                                  "TYSavesPasswords",
                                  "TYScansLocalMountPoints",
                                  "TYSeenIntlOpenWarning",
                                  "TYSelfOpenCompressedExtensions",
                                  "TYShelfCellWidth",
                                  "TYShowHiddenFiles",
                                  "TYShowLocalBrowser",
                                  "TYShowProgressBar",
                                  "TYSocksProxyServer",
                                  "TYSocksUserId",
                                  "TYSubmissionGuidelinesURL",
                                  "TYSuccessSoundPath",
                                  "TYSuggestionURL",
                                  "TYURLADownloadAction",
                                  "TYURLOpenViewer",
                                  "TYURLShowProgress",
                                  "TYUseFirewallToolkit",
                                  "TYUseHTTPProxy",
                                  "TYUseHighTCPPort",
                                  "TYUseSocksProxy",
                                  "TYUsesThreads",
                                  "TY_DIR_IMAGE_NAME"};
    // What the sources read: the defaults object's getters and the helpers
    // that read a default by its key.
    const std::regex read(
        R"re((?:UserDefaults::standard\(\)|standardUserDefaults\(\)|\bdefaults\(\)|\bdefaults)\s*\.\s*)re"
        R"re((?:boolean|integer|string|array|real|object|dictionary)\(\s*"(TY\w+)"|)re"
        R"re((?:stringArrayDefault|defaultString)\("(TY\w+)")re");
    // Counts reads, not different keys: a default read in three places adds three.
    std::size_t fromSources = 0;
    // These are folders of the real source tree, not of the temporary copy. The iterator throws if
    // one of them is missing, so a renamed folder has to be renamed here too.
    for (const char* folder : {"app", "model", "operations", "remote", "views", "filetypes", "foundation", "framework"})
        for (const auto& entry : fs::recursive_directory_iterator(std::string(TY_SOURCE_DIR) + "/tessaray/" + folder)) {
            // Headers are not searched; a default that only a header reads must be in the list
            // above.
            if (entry.path().extension() != ".cpp") continue;
            std::ifstream in(entry.path());
            // Works line by line, so a call broken between the getter and its key is not found and
            // needs its key in the list.
            for (std::string line; std::getline(in, line);) {
                // A plain text search first, as the regular expression is much slower. It lets
                // through only lines where a key follows directly on an opening bracket.
                if (line.find("(\"TY") == std::string::npos) continue;
                // Goes on after each match, because one line can hold several reads.
                for (std::sregex_iterator it(line.begin(), line.end(), read), end; it != end; ++it) {
                    // The pattern has two alternatives with a group each, and a match fills just
                    // one of them: defaults.integer("TYFontSize") fills group 1,
                    // defaultString("TYFont") fills group 2.
                    keys.insert((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
                    ++fromSources;
                }
            }
        }
    // Guards against an empty success: if the getters were renamed the pattern would find nothing,
    // and the loop below would check only the list.
    EXPECT_GT(fromSources, 100u) << "the sources' reads were found";
    // EXPECT instead of ASSERT, so one run names each missing key.
    for (const auto& key : keys) EXPECT_TRUE(registered.count(key)) << key << " has no registered value";

    const auto& dict = file->asDictionary();
    // These three look at the file's own entries, which computed defaults cannot cover up.
    EXPECT_EQ(dict.at("TYDownloadAgent").asString(), "/usr/bin/curl");
    EXPECT_GT(dict.at("TYMaxConnections").integerValue(), 0);
    EXPECT_GT(dict.at("TYMaxPersistentConnections").integerValue(), 0);
    // A new site's idle sessions are kept some minutes, not closed at once.
    EXPECT_GT(platform::UserDefaults::standard().integer("TYPersistentConnTimeout"), 0);
    EXPECT_EQ(platform::UserDefaults::standard().string("TYAutoOpen"), "NO");
}

// --- first and later start ----------------------------------------------------------------

TEST_F(LaunchFixture, FirstStartMakesThePrivateSupportFolderLaterStartsOnlyResetItsMode) {
    // With the local viewer and the login panel switched off, the start is reduced to its folders
    // and tables.
    setUserDefault("TYShowLocalBrowser", Value("NO"));
    setUserDefault("TYDisplayLoginAtStartup", Value("NO"));
    launch();
    ASSERT_TRUE(controller);
    EXPECT_EQ(terminated, 0);
    const std::string folder = supportFolder();
    // The temporary home starts out empty, so this folder and its mode come from the start itself.
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(readFile(folder + "/AppDefaults_OSX.xml"), readFile(resources + "/tessaray/AppDefaults_OSX.xml"));
    EXPECT_EQ(controller->defaultsPath(), folder + "/AppDefaults_OSX.xml");
    EXPECT_EQ(modeOf(runtime + "/Tessaray"), 0700u);
    // The global path must agree with the folder made above; resetGlobals() clears it, so each
    // start has to set it anew.
    EXPECT_EQ(_localTempDir, runtime + "/Tessaray");
    // The sites are closed first and the globals emptied afterwards, the order TearDown uses too.
    // Together the two calls make the next launch() a later start of the same user, as the home
    // folder stays.
    closeEverything();
    resetGlobals();

    // The user's own tables, and a mode widened meanwhile.
    const std::string own =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>TYSuffixMappings</key><dict><key>txt</key>"
        "<dict/></dict><key>TYTypeMappings</key><dict><key>TEXT</key><dict/></dict></dict></plist>";
    // Differs from the template, so a second copying would show in the text compared below.
    writeFile(folder + "/AppDefaults_OSX.xml", own);
    ::chmod(folder.c_str(), 0755);
    launch();
    ASSERT_TRUE(controller);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(readFile(folder + "/AppDefaults_OSX.xml"), own) << "the template is copied on the first start only";
    // resetGlobals() emptied both tables, so these entries can only come from the file read by the
    // second start.
    EXPECT_TRUE(suffixDict.count("txt"));
    EXPECT_TRUE(typeDict.count("TEXT"));
}

TEST_F(LaunchFixture, SupportFolderThatCannotBeMadeIsReportedAndAnsweredEmpty) {
    // No launch here: documentDirectory() is asked directly, so the alerts below belong to it
    // alone.
    makeController();
    ASSERT_TRUE(controller);
    // A plain file in the middle of the path stops the making of folders even for root, which a
    // folder without write permission would not.
    writeFile(root + "/plain", "x");
    setenv("XDG_DATA_HOME", (root + "/plain/share").c_str(), 1);
    platform::ui::AlertScript script;
    // The message names the level that failed: here the data folder itself, in the second case the
    // Tessaray folder below it.
    script.expect("Alert", "Cannot create " + root + "/plain/share, cannot save documents", 1);
    EXPECT_EQ(controller->documentDirectory(), "");
    // A plain file where the folder belongs.
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    // The parents exist this time, so only the last step can fail.
    fs::create_directories(home + "/.local/share");
    writeFile(supportFolder(), "x");
    script.expect("Alert", "Cannot create " + supportFolder() + ", cannot save documents", 1);
    EXPECT_EQ(controller->documentDirectory(), "");
}

TEST_F(LaunchFixture, DamagedApplicationDefaultsGiveEmptyTablesSilently) {
    setUserDefault("TYShowLocalBrowser", Value("NO"));
    setUserDefault("TYDisplayLoginAtStartup", Value("NO"));
    // The test makes the folder and the file before the start, so the start finds a later-start
    // state and has to read this file rather than a fresh copy of the template.
    fs::create_directories(supportFolder());
    // Cut off inside a key, so the XML cannot be parsed at all.
    writeFile(supportFolder() + "/AppDefaults_OSX.xml", "<plist><dict><key>broken");
    launch();
    ASSERT_TRUE(controller);
    EXPECT_TRUE(tyGlobals().appDefaults.empty());
    EXPECT_TRUE(suffixDict.empty());
}

TEST_F(LaunchFixture, SortTagZeroIsStoredAsOneAndOtherTagsStay) {
    struct Case {
        int stored;
        std::string after;
    };
    // A negative tag is treated like zero: 0 and -2 both become 1, while 3 passes through
    // unchanged.
    for (const Case& c : {Case{0, "1"}, Case{-2, "1"}, Case{3, "3"}}) {
        SCOPED_TRACE(c.stored);
        setUserDefault("TYShowLocalBrowser", Value("NO"));
        setUserDefault("TYDisplayLoginAtStartup", Value("NO"));
        // The defaults domain lasts for the whole test, so each row must overwrite what the row
        // before it left.
        setUserDefault("TYDefaultSortTag", Value(static_cast<std::int64_t>(c.stored)));
        launch();
        ASSERT_TRUE(controller);
        // What the next start reads from the saved file.
        auto saved = platform::PropertyList::read(platform::UserDefaults::standard().path());
        ASSERT_TRUE(saved && saved->isDictionary());
        // Compared as text, so the row does not depend on whether the tag was saved as a number or
        // a string.
        EXPECT_EQ(saved->asDictionary().at("TYDefaultSortTag").stringValue(), c.after);
        closeEverything();
        resetGlobals();
    }
}

TEST_F(LaunchFixture, InitGlobalsRunsOnceWhenAnOpenRequestCameFirst) {
    setUserDefault("TYShowLocalBrowser", Value("NO"));
    setUserDefault("TYDisplayLoginAtStartup", Value("NO"));
    makeController();
    ASSERT_TRUE(controller);
    // An open request before launch sets the globals up early.
    ASSERT_EQ(controller->initGlobals(), 1);
    // Kept to compare the object itself later; a second run of the set-up would put another panel
    // in its place.
    auto panel = tyGlobals().processPanelManager;
    ASSERT_TRUE(panel);
    // The two calls are made by hand because launch() would make a new controller and lose the
    // early set-up.
    controller->applicationWillFinishLaunching();
    controller->applicationDidFinishLaunching();
    EXPECT_EQ(tyGlobals().processPanelManager, panel) << "one operations panel";
    EXPECT_EQ(std::dynamic_pointer_cast<TYAppController>(tyGlobals().appDelegate), controller);
    // The test runs on the thread that did the launch, so that thread must have been recorded as
    // the main one.
    EXPECT_EQ(mainTYThread, std::this_thread::get_id());
    EXPECT_TRUE(tyGlobals().workspace) << "the desktop's workspace";
}

TEST_F(LaunchFixture, FolderHandedOverBeforeLaunchOpensInAViewerOnceLaunchHasRun) {
    // The controller is not yet the application's delegate: the request
    // waits for launch instead of being dropped.
    setUserDefault("TYDisplayLoginAtStartup", Value("NO"));
    // The blank in the name shows that the path is taken whole, and the title expected below is
    // its last part.
    const std::string folder = home + "/Photos 2024";
    fs::create_directories(folder);
    writeFile(folder + "/beach.txt", "sand");
    makeController();
    ASSERT_TRUE(controller);
    // Asks for a visible window, so one that was made but not yet shown does not count.
    const auto titled = [](const std::string& title) {
        for (const auto& w : platform::ui::Application::shared().windows())
            if (w->isVisible() && w->title() == title) return true;
        return false;
    };
    // The request is answered with true although nothing opens yet; the folder is remembered until
    // the launch.
    EXPECT_TRUE(controller->applicationOpenFile(folder));
    // Gives deferred calls their chance to run. Without it the next check could pass merely
    // because nothing had been delivered yet.
    settle();
    EXPECT_FALSE(titled("Photos 2024")) << "no viewer before launch";
    controller->applicationWillFinishLaunching();
    controller->applicationDidFinishLaunching();
    settle();
    EXPECT_TRUE(titled("Photos 2024")) << "a viewer of the folder handed over";
    // The temporary home folder is itself called home. TYShowLocalBrowser is not switched off in
    // this test, so the local viewer appears besides the requested one.
    EXPECT_TRUE(titled("home")) << "and the local viewer of every start";
}

// --- fonts ----------------------------------------------------------------------------------

TEST_F(LaunchFixture, BrowserAndLinkFontsFromTheSettings) {
    struct Case {
        // The first three fields are settings, the rest is what the controller must answer. NSFont
        // counts only together with a usable size and a known family.
        const char* nsFont;
        int nsFontSize;
        const char* linkFont;
        std::string family;
        double size;
        std::string linkFamily;   // "" when any oblique face serves
    };
    // Every row is run with TYFont at DejaVu Sans and TYFontSize at 14, so an expected 14 marks
    // the second choice and 11 the first.
    const Case cases[] = {
        // The first choice, and the link font at its size.
        {"DejaVu Serif", 11, "DejaVu Sans-Oblique", "DejaVu Serif", 11, "DejaVu Sans"},
        // No size: the second choice (TYFont at TYFontSize), and the link
        // font falls back to an oblique face at the browser font's size.
        {"DejaVu Serif", 0, "DejaVu Serif", "DejaVu Sans", 14, ""},
        // Unknown families: the second choice, and the fallback link font.
        {"No Such Family", 11, "Also Missing", "DejaVu Sans", 14, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nsFont + std::string(" ") + std::to_string(c.nsFontSize));
        setUserDefault("NSFont", Value(c.nsFont));
        setUserDefault("NSFontSize", Value(c.nsFontSize));
        setUserDefault("TYFont", Value("DejaVu Sans"));
        setUserDefault("TYFontSize", Value(14));
        setUserDefault("TYLinkFont", Value(c.linkFont));
        // Made anew for each row after the settings are stored, since initGlobals() below is
        // expected to work out the fonts from them.
        makeController();
        ASSERT_TRUE(controller);
        ASSERT_EQ(controller->initGlobals(), 1);
        EXPECT_EQ(controller->font().familyName(), c.family);
        EXPECT_EQ(controller->font().pointSize(), c.size);
        // The fallback face depends on the fonts the machine has, so a row with an empty family
        // asks only for the slant and the size.
        if (!c.linkFamily.empty()) {
            EXPECT_EQ(controller->italicFont().familyName(), c.linkFamily);
        }
        // The link font follows the size of the browser font that was really chosen: in the third
        // row 14, not the 11 that was asked for.
        EXPECT_EQ(controller->italicFont().pointSize(), c.size);
        EXPECT_TRUE(controller->italicFont().isItalic());
        closeEverything();
        resetGlobals();
    }
}

// --- colours and the site classes ---------------------------------------------------------

TEST_F(LaunchFixture, ColourGlobalsFollowTheSystemColours) {
    makeController();
    ASSERT_TRUE(controller);
    ASSERT_EQ(controller->initGlobals(), 1);
    EXPECT_EQ(viewerGlobals().bckgdColor, platform::ui::Color::controlColor());
    // A change of the system's colours reaches the globals.
    viewerGlobals().bckgdColor = platform::ui::Color::red();
    platform::NotificationCenter::defaultCenter().post(platform::ui::SystemColorsDidChangeNotification);
    // No loop turn lies between the post and this check, so the globals must be renewed while the
    // notification is being posted.
    EXPECT_EQ(viewerGlobals().bckgdColor, platform::ui::Color::controlColor());
    EXPECT_EQ(viewerGlobals().selectedMainCellBckgdColor, platform::ui::Color::selectedControlColor());
}

TEST_F(LaunchFixture, ProtocolsFindTheirSiteClassesByName) {
    makeController();
    ASSERT_TRUE(controller);
    ASSERT_EQ(controller->initGlobals(), 1);
    // Any site class serves to see that the name is looked up.
    platform::ClassRegistry::shared().registerClass<TYLocalFileSystemRep>("TYRexecFileSystemRep");
    // The answer is a factory, not an object: calling unix() makes the site.
    auto unix = controller->classObjectForProtocol("UNIX");
    ASSERT_TRUE(unix);
    EXPECT_TRUE(std::dynamic_pointer_cast<TYLocalFileSystemRep>(unix()));
    EXPECT_TRUE(controller->classObjectForProtocol("UNIX")) << "cached";
    platform::ui::AlertScript script;
    script.expect("Alert", "Cannot find class object for SSH", 1);   // named, but no such class here
    // Shows the same message for a protocol that cannot be found as for one whose class is absent;
    // the two expectations are used up in the order of the calls below.
    script.expect("Alert", "Cannot find class object for GOPHER", 1);
    EXPECT_FALSE(controller->classObjectForProtocol("SSH"));
    EXPECT_FALSE(controller->classObjectForProtocol("GOPHER"));
    // The registry belongs to the process and TearDown does not clear it, so the borrowed name
    // must be given back here or later tests would find it.
    platform::ClassRegistry::shared().unregisterClass("TYRexecFileSystemRep");
}

// --- a whole start ---------------------------------------------------------------------------

TEST_F(LaunchFixture, StartShowsTheLocalViewerAndTheLoginPanel) {
    // A folder and a file give the viewer something to draw.
    fs::create_directories(home + "/Documents");
    writeFile(home + "/notes.txt", "hello");
    launch();
    ASSERT_TRUE(controller);
    EXPECT_EQ(terminated, 0);
    auto site = controller->localSite();
    ASSERT_TRUE(site);
    // Asking for the local viewer again must answer the site of the start and not make another.
    EXPECT_EQ(controller->getLocalViewer(0), site) << "made once";
    auto viewer = site->mainViewer();
    ASSERT_TRUE(viewer);
    auto viewerWindow = viewer->window();
    ASSERT_TRUE(viewerWindow);
    EXPECT_TRUE(viewerWindow->isVisible());
    auto login = controller->loginPanel();
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->isVisible());
    EXPECT_EQ(controller->remoteHostText()->stringValue(), "");
    EXPECT_FALSE(controller->repeatButton()->superview()) << "the check box waits outside any window";
    EXPECT_FALSE(controller->infoPanel() && controller->infoPanel()->isVisible());

    // With TY_SCREENSHOT_DIR set the pictures outlive the test. Otherwise they go below root,
    // which TearDown removes.
    const char* keep = std::getenv("TY_SCREENSHOT_DIR");
    const std::string shots = keep ? std::string(keep) : root + "/shots";
    fs::create_directories(shots);
    // Both pairs must have the same type, or the list in braces could not be looped over.
    for (const auto& [window, name] : {std::pair{viewerWindow, "local-viewer"}, std::pair{login, "login-panel"}}) {
        // Lets waiting layout and paint events run first, so the snapshot shows the finished
        // window.
        platform::ui::Application::shared().processEvents();
        auto image = window->snapshot();
        ASSERT_TRUE(image) << name;
        const std::string path = shots + "/" + name + ".png";
        ASSERT_TRUE(image->writePNG(path)) << path;
        EXPECT_GT(fs::file_size(path), 1000u) << name;
        // A blank window also gives a valid picture, so writing it successfully is not enough;
        // more than four colours show that something was drawn.
        EXPECT_GT(distinctColours(*image), 4u) << name << " is blank";
    }

    // Asked with 0 the site is answered and its windows left alone; with 1
    // its window comes up again.
    viewerWindow->orderOut();
    EXPECT_EQ(controller->getLocalViewer(0), site);
    EXPECT_FALSE(viewerWindow->isVisible());
    EXPECT_EQ(controller->getLocalViewer(1), site);
    EXPECT_TRUE(viewerWindow->isVisible());
}

}   // namespace
}   // namespace launchtest
