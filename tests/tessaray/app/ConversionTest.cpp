// Conversion of old site documents: each file's three passes (a table of
// documents before and after), and the walk over the support folder with
// its mark, subfolders and the quarantine of damaged files.
#include "tessaray/app/TYDocConversion.h"
#include "platform/core/PropertyList.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

using platform::Value;
namespace fs = std::filesystem;

// The body holds only key and value elements; the header and the one top-level dictionary are
// added here. The same body gives the same text each time, so a test can keep the string and later
// compare an untouched file with it byte for byte.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           body + "\n</dict>\n</plist>\n";
}

// The parent folders are made first because an ofstream creates a file but not its folder. The
// walk test relies on this for its subfolders and for the quarantine folder. An existing file is
// replaced.
void writeText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A file that cannot be opened reads as the empty string, so a missing file shows up as a failed
// comparison with the expected text.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An unreadable file gives a default Value instead of dereferencing an empty result, so the
// comparison with the expected dictionary fails and the test goes on to report it.
Value readPlist(const std::string& path) {
    auto value = platform::PropertyList::read(path);
    return value ? *value : Value();
}

// Adds the mark that a conversion leaves, with the version that the calls here pass in. The
// expected documents can then be written without it.
Value withMark(Value document) {
    document.set("TYConvertedWith", "3.0.8");
    return document;
}

// An old viewer entry: its paths as records, one shelf cell.
const char* const kOldViewer =
    "<dict><key>ViewerPath</key><dict><key>RepFullPath</key><string>/home/u/docs</string></dict>"
    "<key>ViewerRoot</key><dict><key>RepFullPath</key><string>/</string></dict>"
    "<key>ViewerShelf</key><dict><key>3</key><dict><key>ViewerShelfPath</key>"
    "<dict><key>RepFullPath</key><string>/home/u</string><key>RepType</key><integer>2</integer></dict>"
    "</dict></dict><key>ViewerType</key><integer>1</integer></dict>";
// A viewer entry whose path record lacks its full path.
const char* const kBrokenViewer = "<dict><key>ViewerPath</key><dict><key>RepType</key><integer>2</integer></dict>"
                                  "<key>ViewerRoot</key><dict><key>RepFullPath</key><string>/</string></dict></dict>";
// A viewer whose shelf cell has no type.
const char* const kUntypedShelfViewer =
    "<dict><key>ViewerPath</key><dict><key>RepFullPath</key><string>/a</string></dict>"
    "<key>ViewerRoot</key><dict><key>RepFullPath</key><string>/</string></dict>"
    "<key>ViewerShelf</key><dict><key>1</key><dict><key>ViewerShelfPath</key>"
    "<dict><key>RepFullPath</key><string>/b</string></dict></dict></dict></dict>";
// A viewer entry in the current form.
const char* const kCurrentViewer =
    "<dict><key>TYViewerPath</key><string>/srv</string><key>TYViewerRoot</key><string>/</string></dict>";

class ConversionTest : public testsupport::ScratchFolder {};

TEST_F(ConversionTest, DocumentsBeforeAndAfter) {
    // What kOldViewer must become. Each path record shrinks to its RepFullPath string, the RepType
    // 2 of the shelf's record moves to TYViewerShelfIsDir as "2", and the integer ViewerType 1
    // becomes the string "1".
    const Value flattenedViewer = Value::dictionary(
        {{"TYViewerPath", "/home/u/docs"},
         {"TYViewerRoot", "/"},
         {"TYViewerShelf", Value::dictionary({{"3", Value::dictionary({{"TYViewerShelfPath", "/home/u"},
                                                                       {"TYViewerShelfIsDir", "2"}})}})},
         {"TYViewerType", "1"}});
    // Already in the current form, so it must come through as it is. The viewer case puts in five
    // entries and expects two, this one and the flattened one: the broken entry stands both first
    // and last, and the one with the untyped shelf cell goes too.
    const Value currentViewer = Value::dictionary({{"TYViewerPath", "/srv"}, {"TYViewerRoot", "/"}});
    // "before" is only the body for plist(), and "after" leaves out the mark, which the loop adds.
    struct Case {
        const char* name;
        std::string before;
        Value after;
    } cases[] = {
        {"integer elements become strings, old key elements are renamed",
         "<key>Username</key><string>bob</string><key>FTPPort</key><integer>21</integer>"
         "<key>RemoteHostName</key><string>ftp.test</string><key>FSRepProtocolName</key><string>FTP</string>",
         Value::dictionary({{"TYRemoteUsername", "bob"},
                            {"TYRemoteHostPort", "21"},
                            {"TYRemoteHostName", "ftp.test"},
                            {"TYFSRepProtocolName", "FTP"}})},
        {"only whole key elements change: current keys and values that read like old keys stay",
         "<key>TYRemoteUsername</key><string>Username</string><key>MyUsername</key><string>x</string>",
         Value::dictionary({{"TYRemoteUsername", "Username"}, {"MyUsername", "x"}})},
        {"the seven old keys go, passwords of the current form stay for the log-in",
         "<key>remotePassword</key><string>secret</string><key>SavesPassword</key><true/>"
         "<key>ROOTPath</key><string>/</string><key>LinkFlag</key><integer>1</integer>"
         "<key>ChaseLinks</key><string>YES</string><key>InvalidatesAllFiles</key><string>NO</string>"
         "<key>MemorySave</key><string>NO</string><key>TYSSHProxyPass</key><string>enc</string>"
         "<key>TYRemotePassword</key><string>p</string>",
         Value::dictionary({{"TYSSHProxyPass", "enc"}, {"TYRemotePassword", "p"}})},
        {"viewer entries are flattened; broken ones go, with every entry equal to them",
         std::string("<key>ViewerDisplayList</key><array>") + kBrokenViewer + kOldViewer + kUntypedShelfViewer +
             kCurrentViewer + kBrokenViewer + "</array>",
         Value::dictionary({{"TYViewerDisplayList", Value::array({flattenedViewer, currentViewer})}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/site.tyd";
        // All cases use the same path. Writing truncates the file, so nothing of the case before,
        // its mark included, reaches this one.
        writeText(path, plist(c.before));
        ASSERT_NO_THROW(tessaray::convertSiteDocumentFile(path, "3.0.8"));
        // Whole dictionaries are compared, so an old key left behind fails as surely as a missing
        // new one. The file's text is printed to show which it was.
        EXPECT_EQ(readPlist(path), withMark(c.after)) << readText(path);
        // Looks at the raw text, so the check that integers became strings does not depend on how
        // Value compares the two.
        EXPECT_EQ(readText(path).find("<integer>"), std::string::npos);
    }
}

// Uses the call for a single file, because the walk would stop at the mark and never reach the
// document a second time.
TEST_F(ConversionTest, ConvertingTwiceChangesNothingMore) {
    const std::string path = dir + "/site.tyd";
    writeText(path, plist(std::string("<key>ViewerDisplayList</key><array>") + kOldViewer + "</array>"));
    tessaray::convertSiteDocumentFile(path, "3.0.8");
    // Has to be read between the two runs: it is the state that the second run must reproduce,
    // mark included.
    const Value once = readPlist(path);
    tessaray::convertSiteDocumentFile(path, "3.0.8");
    EXPECT_EQ(readPlist(path), once);
}

// Three different failures end in the same exception type: XML that breaks off, a well-formed list
// with an array at the top, and a file that was never written.
TEST_F(ConversionTest, UnreadableOrNonDictionaryFilesRaise) {
    writeText(dir + "/broken.tyd", "<plist><dict><key>x</key>");
    writeText(dir + "/array.tyd", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>");
    EXPECT_THROW(tessaray::convertSiteDocumentFile(dir + "/broken.tyd", "3.0.8"), tessaray::TYConversionError);
    EXPECT_THROW(tessaray::convertSiteDocumentFile(dir + "/array.tyd", "3.0.8"), tessaray::TYConversionError);
    EXPECT_THROW(tessaray::convertSiteDocumentFile(dir + "/missing.tyd", "3.0.8"), tessaray::TYConversionError);
}

// Only a.tyd carries a mark. b.tyd is plainly old and has none, so leaving it alone shows that one
// document's mark decides for the whole folder.
TEST_F(ConversionTest, FirstDocumentsMarkStopsTheWholeRun) {
    const std::string old = plist("<key>Username</key><string>bob</string>");
    writeText(dir + "/a.tyd", plist("<key>TYConvertedWith</key><string>3.0.8</string>"));
    writeText(dir + "/b.tyd", old);
    const auto outcome = tessaray::convertSiteDocuments(dir, "3.0.8");
    EXPECT_TRUE(outcome.alreadyConverted);
    // Compares the bytes, so even rewriting the file with equal content would fail.
    EXPECT_EQ(readText(dir + "/b.tyd"), old);

    // A mark at the cut itself is old: everything is converted.
    writeText(dir + "/a.tyd", plist("<key>TYConvertedWith</key><string>3.0.4.9</string>"));
    EXPECT_FALSE(tessaray::convertSiteDocuments(dir, "3.0.8").alreadyConverted);
    // b.tyd still holds its old text at this point, since the first call left it alone. The
    // renamed key therefore comes from the second call.
    EXPECT_EQ(readPlist(dir + "/b.tyd")["TYRemoteUsername"], Value("bob"));
}

TEST_F(ConversionTest, WalkConvertsSubfoldersAndQuarantinesDamagedFiles) {
    // One key to be renamed and one to be dropped, so a converted file holds just TYRemoteUsername
    // and the mark.
    const std::string old = plist("<key>Username</key><string>bob</string><key>remotePassword</key><string>s</string>");
    // Converted although it has no .tyd ending, while notes.txt with the same content is left as
    // it is.
    writeText(dir + "/Local File Viewer", old);
    writeText(dir + "/host.tyd", old);
    writeText(dir + "/sub/deeper/other.tyd", old);
    writeText(dir + "/notes.txt", old);
    writeText(dir + "/bad.tyd", "not a property list <<<");
    // A file of that name was quarantined by an earlier start: it stays.
    const std::string quarantine = dir + "/" + tessaray::kConversionFailedFolder;
    writeText(quarantine + "/bad.tyd", "the earlier one");
    // A valid old document that would be converted if the walk entered the quarantine folder. Its
    // unchanged text further down proves that the walk passes the folder by.
    writeText(quarantine + "/old.tyd", old);

    const auto outcome = tessaray::convertSiteDocuments(dir, "3.0.8");
    EXPECT_FALSE(outcome.alreadyConverted);
    // Vectors compare in order, so the sequence is checked as well as the names. Paths are
    // relative to the folder given, as "sub/deeper/other.tyd" shows.
    EXPECT_EQ(outcome.converted, (std::vector<std::string>{"Local File Viewer", "host.tyd", "sub/deeper/other.tyd"}));
    EXPECT_EQ(outcome.failed, (std::vector<std::string>{"bad.tyd"}));
    for (const char* name : {"/Local File Viewer", "/host.tyd", "/sub/deeper/other.tyd"}) {
        EXPECT_EQ(readPlist(dir + name), withMark(Value::dictionary({{"TYRemoteUsername", "bob"}}))) << name;
    }
    EXPECT_EQ(readText(dir + "/notes.txt"), old);
    EXPECT_FALSE(fs::exists(dir + "/bad.tyd"));
    EXPECT_EQ(readText(quarantine + "/bad.tyd"), "the earlier one");
    // The name was taken, so the number goes after the whole file name, ending included: "bad.tyd"
    // becomes "bad.tyd 2". The content is moved unchanged.
    EXPECT_EQ(readText(quarantine + "/bad.tyd 2"), "not a property list <<<");
    EXPECT_EQ(readText(quarantine + "/old.tyd"), old);
    struct stat info;
    ASSERT_EQ(::stat(quarantine.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission and special bits. writeText had
    // already made this folder with ordinary permissions, so the conversion has to narrow an
    // existing folder too, not just create new ones privately.
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    // The next start finds the mark and leaves everything, the quarantine too.
    const auto again = tessaray::convertSiteDocuments(dir, "3.0.8");
    // The mark found now is the one that the first run wrote into the converted documents.
    EXPECT_TRUE(again.alreadyConverted);
    EXPECT_EQ(readText(quarantine + "/old.tyd"), old);
}

}   // namespace

// ---- at start-up ---------------------------------------------------------------------------

#include "tessaray/app/LaunchFixture.h"

namespace launchtest {
namespace {

// The same conversion, reached through a whole launch. A good document stands beside the damaged
// one, to show that a failure stops neither the other conversions nor the start.
TEST_F(LaunchFixture, DamagedSiteDocumentIsQuarantinedAndNamedInOneAlertAtStartUp) {
    const std::string support = supportFolder();
    // The folder and its files must exist before launch(), because the conversion runs during
    // start-up.
    fs::create_directories(support);
    // The closing tags are missing, so it cannot be parsed. The old key inside must survive the
    // move, as a quarantined file keeps its text.
    writeFile(support + "/damaged.tyd", "<plist><dict><key>remotePassword</key><string>s</string>");
    writeFile(support + "/host.tyd", plist("<key>Username</key><string>bob</string>"));
    const std::string quarantine = support + "/Conversion Failed";
    {
        // The block ends the script with this launch, so the second start gets one of its own. The
        // expected message names the file in the form that an array's description gives.
        platform::ui::AlertScript script;
        script.expect("Alert",
                      "Site Preference File Conversion Failed on\n" +
                          platform::Value(platform::Array{platform::Value("damaged.tyd")}).description() +
                          "\nThese file(s) have been moved to " + quarantine,
                      1);
        launch();
        EXPECT_EQ(script.remaining(), 0);
    }
    EXPECT_EQ(readFile(quarantine + "/damaged.tyd"), "<plist><dict><key>remotePassword</key><string>s</string>");
    EXPECT_EQ(modeOf(quarantine), 0700u);
    auto converted = platform::PropertyList::read(support + "/host.tyd");
    ASSERT_TRUE(converted);
    EXPECT_EQ((*converted)["TYRemoteUsername"], platform::Value("bob"));
    // The alert only informs: the program has neither terminated nor set an exit status.
    EXPECT_EQ(terminated, 0);
    EXPECT_FALSE(exitStatus);

    // The next start: no alert, the quarantine left as it is.
    closeEverything();
    // Clears what the first start left in the process so that launch() can run again. The files on
    // disk stay, and the second start has to find the mark in them.
    resetGlobals();
    {
        platform::ui::AlertScript script;
        launch();
    }
    EXPECT_EQ(readFile(quarantine + "/damaged.tyd"), "<plist><dict><key>remotePassword</key><string>s</string>");
    EXPECT_EQ(fs::directory_iterator(quarantine)->path().filename(), "damaged.tyd");
}

}   // namespace
}   // namespace launchtest
