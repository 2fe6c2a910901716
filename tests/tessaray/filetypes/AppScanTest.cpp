/*
 * Runs the application scan directly on the test thread over fixture files written to a scratch
 * folder, and compares the tables it builds. Bundles and desktop entries fill suffixDict, keyed by
 * file extension; classic applications with a resource fork fill typeDict, keyed by four-character
 * type. The helpers write the fixtures and flatten table entries into "name|path" strings, so that
 * a whole list is compared at once, order included. The walk goes on only while the global
 * _appListStatusFlag is set, so the fixture raises it before each test and clears it afterwards.
 */
#include "tessaray/filetypes/TYAppScan.h"
#include "platform/workspace/FinderInfo.h"
#include "platform/workspace/ResourceFork.h"
#include "support/ResourceForkBuilder.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::Dictionary;
using platform::Value;
using tessaray::TYAppScan;
using testsupport::Bytes;

// Creates the parent folders first, so a fixture deep inside a bundle needs one call. Binary mode
// keeps the bytes of forks and companions unchanged.
void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}
void writeBytes(const std::string& path, const Bytes& bytes) {
    // Built from the iterator range, not from a C string, so zero bytes inside the fork are kept.
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// The body becomes the value of CFBundleDocumentTypes, so the caller decides whether that is a
// single dictionary or an array of them.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "<key>CFBundleDocumentTypes</key>\n" +
           body + "\n</dict>\n</plist>\n";
}

// "name|icon-or-empty" for each application listed under the key, in order.
std::vector<std::string> listed(const Dictionary& table, const std::string& key, const std::string& root) {
    std::vector<std::string> out;
    auto it = table.find(key);
    // An unknown key gives an empty list, which lets a row with no applications stand for "this
    // extension must not appear".
    if (it == table.end()) return out;
    for (const auto& app : it->second[tessaray::kTYIconEntryAppList].asArray()) {
        std::string icon = app[tessaray::kTYIconEntryIconPath].stringValue();
        // Only icons below root are shortened: "/Single.app/Contents/Resources/SglDoc.tiff" loses
        // the folder in front, while "/icons/viewer-icon.png" from the icon callback stays whole.
        if (icon.rfind(root, 0) == 0) icon = icon.substr(root.size());
        out.push_back(app[tessaray::kTYIconEntryAppName].stringValue() + "|" + icon);
    }
    return out;
}

// Gives "name|path below root" for each application listed under a type, in order. Root is cut off
// by its length without a comparison, so it must be a leading part of every listed path.
std::vector<std::string> typePaths(const Dictionary& table, const std::string& type, const std::string& root) {
    std::vector<std::string> out;
    auto it = table.find(type);
    if (it == table.end()) return out;
    for (const auto& app : it->second[tessaray::kTYIconEntryAppList].asArray())
        out.push_back(app[tessaray::kTYIconEntryAppName].stringValue() + "|" +
                      app[tessaray::kTYIconEntryAppPath].stringValue().substr(root.size()));
    return out;
}

// A classic application file: its type in the AppleDouble companion's
// Finder information and a resource fork declaring the document types.
void writeCarbonApp(const std::string& path, const Bytes& fork) {
    writeFile(path, "code");
    // Type and creator go into the companion together with the fork; the file itself holds only
    // placeholder text, so whatever the scan learns about it comes from the companion.
    writeBytes(platform::appleDoublePath(path), testsupport::buildAppleDouble(std::pair{"APPL", "Edtr"}, fork));
}

// A fork whose two BNDL resources lead to four FREF resources. Each pair is a local id and a
// resource id, so {1, 129} points at FREF 129. Following them gives TEXT, APPL, TEXT and ttro, of
// which the scan should keep TEXT and ttro. The ICN# list also names id 128, which must not be
// mistaken for a document type.
Bytes editorFork() {
    using testsupport::bndlResource;
    using testsupport::frefResource;
    return testsupport::buildResourceFork({
        {"BNDL", 128, bndlResource("Edtr", {{"ICN#", {{0, 128}}}, {"FREF", {{0, 128}, {1, 129}, {2, 130}}}})},
        {"BNDL", 129, bndlResource("Edtr", {{"FREF", {{0, 131}}}})},
        {"FREF", 128, frefResource("TEXT")},
        {"FREF", 129, frefResource("APPL")},   // the application itself: not a document type
        {"FREF", 130, frefResource("TEXT")},   // once only
        {"FREF", 131, frefResource("ttro")},
    });
}

// Fixture with three empty folders to scan and the status flag raised, as no runner does that
// here.
class AppScan : public testsupport::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        first = dir + "/first";
        second = dir + "/second";
        apps = dir + "/applications";
        // At 0 the walk would stop early and the tables would lack entries. A scan that runs to
        // its end leaves the flag alone: the damaged fork cases run one scan after another without
        // raising it again.
        tessaray::_appListStatusFlag = 1;
        fs::create_directories(first);
        fs::create_directories(second);
        fs::create_directories(apps);
    }
    void TearDown() override {
        tessaray::_appListStatusFlag = 0;
        ScratchFolder::TearDown();
    }

    std::string first, second, apps;
};

// One scan over fixture applications of every kind, checked as a table.
TEST_F(AppScan, BuildsTheTablesFromBundlesDesktopEntriesAndCarbonFiles) {
    // A single dictionary with a single extension string; an icon name
    // without extension found as ".tiff" (no ".icns" there).
    writeFile(first + "/Single.app/Contents/Info.plist",
              plist("<dict><key>CFBundleTypeExtensions</key><string>SGL</string>"
                    "<key>CFBundleTypeIconFile</key><string>SglDoc</string></dict>"));
    // The property list says "SglDoc", so finding this file means the scan tried extensions
    // itself. The extension "SGL" is expected under the lower-case key "sgl".
    writeFile(first + "/Single.app/Contents/Resources/SglDoc.tiff", "i");
    // Only "Info-macos.plist"; an icon list whose first name has an
    // extension and parentheses; a name with an extension that is missing is
    // not tried with others.
    writeFile(first + "/Tools/Macos.app/Contents/Info-macos.plist",
              plist("<array><dict><key>CFBundleTypeExtensions</key><array><string>mac</string><string>sgl</string>"
                    "</array><key>CFBundleTypeIconFile</key><array><string>(Mac)Doc.icns</string><string>x</string>"
                    "</array></dict><dict><key>CFBundleTypeExtensions</key><array><string>txt</string></array>"
                    "<key>CFBundleTypeIconFile</key><string>Txt.png</string></dict>"
                    "<dict><key>CFBundleTypeExtensions</key><string>*</string></dict></array>"));
    // The listed name is "(Mac)Doc.icns": the parentheses are dropped before the file is looked
    // up, which gives "MacDoc.icns".
    writeFile(first + "/Tools/Macos.app/Contents/Resources/MacDoc.icns", "i");
    // A decoy: the declared "Txt.png" does not exist, and adding ".icns" to it would find this
    // file. The row for "txt" therefore expects Macos with an empty icon.
    writeFile(first + "/Tools/Macos.app/Contents/Resources/Txt.png.icns", "i");
    // Bundles inside a bundle's Contents are not looked at.
    writeFile(first + "/Tools/Macos.app/Contents/Helpers/Inner.app/Contents/Info.plist",
              plist("<dict><key>CFBundleTypeExtensions</key><string>inner</string></dict>"));
    // The same name in a later folder: only the first copy; an unreadable
    // property list still takes its name.
    writeFile(first + "/Dup.app/Contents/Info.plist",
              plist("<dict><key>CFBundleTypeExtensions</key><string>dup</string></dict>"));
    // Declares another extension than the first copy, so a "dup2" key would show that the second
    // copy was read.
    writeFile(second + "/Dup.app/Contents/Info.plist",
              plist("<dict><key>CFBundleTypeExtensions</key><string>dup2</string></dict>"));
    writeFile(first + "/Broken.app/Contents/Info.plist", "not a property list");
    // A sound copy that must still be passed over: the broken one, met first, has already taken
    // the name, so "brk" stays out of the table.
    writeFile(second + "/Broken.app/Contents/Info.plist",
              plist("<dict><key>CFBundleTypeExtensions</key><string>brk</string></dict>"));
    // A link to a bundle is not followed.
    writeFile(dir + "/elsewhere/Linked.app/Contents/Info.plist",
              plist("<dict><key>CFBundleTypeExtensions</key><string>lnk</string></dict>"));
    fs::create_directory_symlink(dir + "/elsewhere/Linked.app", second + "/Linked.app");
    // Desktop entries: one per MimeType, a Hidden one, a link entry.
    writeFile(apps + "/viewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\nIcon=viewer-icon\n"
              "MimeType=image/png;text/plain;\n");
    writeFile(apps + "/gone.desktop",
              "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\nHidden=true\nMimeType=image/png;\n");
    writeFile(apps + "/site.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org/\n");
    // A Hidden entry hides an entry of the same id in a later folder.
    writeFile(first + "/gone.desktop",
              "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\nHidden=true\nMimeType=text/x-csrc;\n");
    // Sound and not hidden itself; without the hidden entry in the first folder its type
    // text/x-csrc would fill the key "c".
    writeFile(second + "/gone.desktop",
              "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\nMimeType=text/x-csrc;\n");
    // Classic applications: two of the same file name list once per type.
    writeCarbonApp(first + "/Editor", editorFork());
    // The same file name and the same types as in the first folder, so each type must list one
    // Editor, the one met first.
    writeCarbonApp(second + "/Editor", editorFork());

    std::vector<std::string> statusPaths;
    std::vector<std::pair<std::string, std::string>> iconQuestions;
    TYAppScan scan(
        {}, [&](const std::string& p) { statusPaths.push_back(p); },
        [&](const std::string& type, const std::string& icon) {
            iconQuestions.emplace_back(type, icon);
            // Answers for image/png alone, so the "txt" and "asc" entries that come from
            // text/plain are listed with an empty icon.
            return type == "image/png" ? "/icons/" + icon + ".png" : std::string();
        });
    // The scan reports an unreadable property list on standard output. Capturing it proves that
    // there is exactly one message: the missing folder in the path prints nothing, and the second
    // Broken.app is not even opened.
    testing::internal::CaptureStdout();
    scan.suffixMappings({first, dir + "/missing", second, apps});
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Could not open |" + first + "/Broken.app/Contents/Info.plist|\n");

    const auto& s = scan.tables().suffixDict;
    const std::string r = first;
    struct Row {
        const char* key;
        std::vector<std::string> apps;
    };
    // The order inside a row is the order of the walk: Single.app comes before Tools/Macos.app
    // under "sgl", and the applications folder, last in the path, puts viewer after Macos under
    // "txt".
    const std::vector<Row> rows = {
        {"sgl",
         {"Single|/Single.app/Contents/Resources/SglDoc.tiff",
          "Macos|/Tools/Macos.app/Contents/Resources/MacDoc.icns"}},
        {"mac", {"Macos|/Tools/Macos.app/Contents/Resources/MacDoc.icns"}},
        {"txt", {"Macos|", "viewer|"}},
        {"*", {"Macos|"}},
        {"png", {"viewer|/icons/viewer-icon.png"}},
        {"asc", {"viewer|"}},
        {"dup", {"Dup|"}},
        {"dup2", {}},
        {"brk", {}},
        {"inner", {}},
        {"lnk", {}},
        {"c", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(listed(s, row.key, r), row.apps);
    }
    ASSERT_TRUE(s.count(tessaray::kTYOmniOpenDicts));
    // The application that declares "*" is listed a second time under this key, which lies in the
    // same table as the extensions. Its value is the list itself, without the dictionary around it
    // that an extension has.
    ASSERT_EQ(s.at(tessaray::kTYOmniOpenDicts).count(), 1u);
    EXPECT_EQ(s.at(tessaray::kTYOmniOpenDicts).at(0)[tessaray::kTYIconEntryAppName].asString(), "Macos");
    // For a desktop entry the application path is the entry file, not the program on its Exec
    // line.
    EXPECT_EQ(s.at("png")[tessaray::kTYIconEntryAppList].at(0)[tessaray::kTYIconEntryAppPath].asString(),
              apps + "/viewer.desktop");
    // One question per MIME type, in the order of the MimeType line, although text/plain fills
    // both "txt" and "asc". The hidden entries ask nothing.
    EXPECT_EQ(iconQuestions, (std::vector<std::pair<std::string, std::string>>{{"image/png", "viewer-icon"},
                                                                               {"text/plain", "viewer-icon"}}));

    const auto& t = scan.tables().typeDict;
    EXPECT_EQ(typePaths(t, "TEXT", dir), (std::vector<std::string>{"Editor|/first/Editor"}));
    EXPECT_EQ(typePaths(t, "ttro", dir), (std::vector<std::string>{"Editor|/first/Editor"}));
    EXPECT_FALSE(t.count("APPL"));
    // TEXT and ttro only, so nothing else from the forks, such as the ICN# list, became a type.
    EXPECT_EQ(t.size(), 2u);

    // Every folder walked is reported, the bundles' own folders too.
    EXPECT_NE(std::find(statusPaths.begin(), statusPaths.end(), first + "/Tools/Macos.app"), statusPaths.end());
    // The linked bundle is not only missing from the table, its folder is not entered at all.
    EXPECT_EQ(std::find(statusPaths.begin(), statusPaths.end(), second + "/Linked.app"), statusPaths.end());
}

TEST_F(AppScan, SkippedFoldersAndTheTypeInTheFileItself) {
    writeFile(first + "/Dup.app/Contents/Info.plist",
              plist("<dict><key>CFBundleTypeExtensions</key><string>one</string></dict>"));
    writeFile(second + "/Dup.app/Contents/Info.plist",
              plist("<dict><key>CFBundleTypeExtensions</key><string>two</string></dict>"));
    // The type from the file's own Finder information, the fork from the
    // companion (which carries no Finder information here).
    const std::string app = second + "/Player";
    writeFile(app, "code");
    // Without Finder information in the companion, the type APPL can only come from the file's own
    // attribute, written next. The test thus needs both sources to work together.
    writeBytes(platform::appleDoublePath(app), testsupport::buildAppleDouble(std::nullopt, editorFork()));
    platform::FinderInfo info{};
    platform::setFinderInfoType(info, platform::fourCharCode("APPL"));
    const int written = platform::writeFinderInfo(app, info);
    // Some file systems refuse user attributes; this part cannot be tested there, so the test is
    // skipped instead of failing.
    if (written == ENOTSUP || written == EOPNOTSUPP) GTEST_SKIP() << "no user extended attributes on " << dir;
    ASSERT_EQ(written, 0);

    // The first folder is given as one to skip and is also in the search path below: skipping
    // wins. Its Dup.app does not take the name either, so the copy in the second folder is listed.
    TYAppScan scan({first});
    scan.suffixMappings({first, second});
    EXPECT_EQ(listed(scan.tables().suffixDict, "two", dir), (std::vector<std::string>{"Dup|"}));
    EXPECT_FALSE(scan.tables().suffixDict.count("one"));
    EXPECT_EQ(typePaths(scan.tables().typeDict, "TEXT", dir), (std::vector<std::string>{"Player|/second/Player"}));
}

// A damaged fork adds nothing and the scan goes on with the next file.
TEST_F(AppScan, DamagedForksAddNothing) {
    using testsupport::bndlResource;
    using testsupport::frefResource;
    using testsupport::put16;
    using testsupport::put32;
    // One way to damage a fork. The types are those the file App must still add; the sound
    // neighbour Zed is counted separately.
    struct Case {
        const char* name;
        std::function<Bytes()> fork;
        std::vector<std::string> types;   // what the file still adds
    };
    // Builds a sound fork, then lets the damage overwrite single fields. In the layout, dataAt[i]
    // is where resource i, in list order, starts with its four-byte length, so its content begins
    // at dataAt[i] + 4.
    const auto forkWith = [](std::vector<testsupport::TestResource> resources,
                             std::function<void(Bytes&, const testsupport::ForkLayout&)> damage = {}) {
        testsupport::ForkLayout layout;
        Bytes fork = testsupport::buildResourceFork(resources, &layout);
        if (damage) damage(fork, layout);
        return fork;
    };
    const std::vector<Case> cases = {
        {"stored counts of 0 hold one entry",
         [&] {
             // The format stores counts less one, so a single type with a single pair is written
             // as 0 and 0. Reading 0 as "none" would lose TEXT here.
             return forkWith(
                 {{"BNDL", 128, bndlResource("Edtr", {{"FREF", {{0, 128}}}})}, {"FREF", 128, frefResource("TEXT")}});
         },
         {"TEXT"}},
        {"BNDL type count past its end",
         [&] {
             // Offset 6 in the BNDL, after the four-byte signature and the two-byte id, holds the
             // type count less one. 0x0100 claims 257 types where the data holds one.
             return forkWith(
                 {{"BNDL", 128, bndlResource("Edtr", {{"FREF", {{0, 128}}}})}, {"FREF", 128, frefResource("TEXT")}},
                 [](Bytes& b, const auto& l) { put16(b, l.dataAt[0] + 4 + 6, 0x0100); });
         },
         {}},
        {"FREF pair count past its end",
         [&] {
             // The first type starts at offset 8, and its pair count follows the four-byte name.
             // 0x7FFF claims 32768 pairs where there is one.
             return forkWith(
                 {{"BNDL", 128, bndlResource("Edtr", {{"FREF", {{0, 128}}}})}, {"FREF", 128, frefResource("TEXT")}},
                 [](Bytes& b, const auto& l) { put16(b, l.dataAt[0] + 4 + 8 + 4, 0x7FFF); });
         },
         {}},
        {"BNDL shorter than its header",
         [&] {
             // Two bytes end inside the signature, before any count can be read.
             return forkWith({{"BNDL", 128, Bytes{'E', 'd'}}, {"FREF", 128, frefResource("TEXT")}});
         },
         {}},
        {"FREF shorter than a type",
         [&] {
             // The BNDL is sound and leads to this FREF, but two of the four type bytes are
             // missing; no shortened type "TE" may appear.
             return forkWith(
                 {{"BNDL", 128, bndlResource("Edtr", {{"FREF", {{0, 128}}}})}, {"FREF", 128, Bytes{'T', 'E'}}});
         },
         {}},
        {"FREF data outside the data area",
         [&] {
             // Index 1 is the FREF, and the damaged field is its length: 0x00FFFFFF claims almost
             // 16 MB, far more than the fork holds.
             return forkWith(
                 {{"BNDL", 128, bndlResource("Edtr", {{"FREF", {{0, 128}}}})}, {"FREF", 128, frefResource("TEXT")}},
                 [](Bytes& b, const auto& l) { put32(b, l.dataAt[1], 0x00FFFFFF); });
         },
         {}},
        {"map past the fork",
         [&] {
             // Bytes 12 to 15 of the fork header are the length of the map, here set to 256 MB.
             // Without a usable map no resource can be found.
             return forkWith(
                 {{"BNDL", 128, bndlResource("Edtr", {{"FREF", {{0, 128}}}})}, {"FREF", 128, frefResource("TEXT")}},
                 [](Bytes& b, const auto&) { put32(b, 12, 0x10000000); });
         },
         {}},
        {"one damaged BNDL, one sound",
         [&] {
             // Only the first BNDL is damaged. FREF 128 is sound, but just that BNDL leads to it,
             // so TEXT is lost while BNDL 129 still yields PICT.
             return forkWith({{"BNDL", 128, bndlResource("Edtr", {{"FREF", {{0, 128}}}})},
                              {"BNDL", 129, bndlResource("Edtr", {{"FREF", {{0, 129}}}})},
                              {"FREF", 128, frefResource("TEXT")},
                              {"FREF", 129, frefResource("PICT")}},
                             [](Bytes& b, const auto& l) { put16(b, l.dataAt[0] + 4 + 6, 0x0100); });
         },
         {"PICT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the files of the case before, so that each case sees only its own App and Zed.
        fs::remove_all(first);
        // "Zed" comes after the damaged "App" in the walk: the scan goes on.
        writeCarbonApp(first + "/App", c.fork());
        // The signature "Zzzz" differs from the creator "Edtr" in the companion; the type is
        // expected all the same, so the two need not match.
        writeCarbonApp(first + "/Zed", forkWith({{"BNDL", 128, bndlResource("Zzzz", {{"FREF", {{0, 1}}}})},
                                                 {"FREF", 1, frefResource("ZDOC")}}));
        // A new scan for each case: tables and names already taken would otherwise carry over, and
        // App would be passed over from the second case on.
        TYAppScan scan;
        scan.suffixMappings({first});
        const auto& t = scan.tables().typeDict;
        for (const auto& type : c.types) EXPECT_EQ(typePaths(t, type, first), (std::vector<std::string>{"App|/App"}));
        // The one extra type is ZDOC from Zed. In the cases that expect no types from App, this
        // count is what catches one added by mistake.
        EXPECT_EQ(t.size(), c.types.size() + 1);
        EXPECT_EQ(typePaths(t, "ZDOC", first), (std::vector<std::string>{"Zed|/Zed"}));
    }

    // A damaged AppleDouble header: neither type nor fork.
    fs::remove_all(first);
    Bytes companion = testsupport::buildAppleDouble(std::pair{"APPL", "Edtr"}, editorFork());
    // The header takes 26 bytes and each entry 12: id, offset and length. 26 + 12 + 8 is thus the
    // length of the second entry. Added to an offset of 16 or more, 0xFFFFFFF0 wraps around in 32
    // bits, so a check on the plain sum would let it pass.
    put32(companion, 26 + 12 + 8, 0xFFFFFFF0u);
    writeFile(first + "/App", "code");
    writeBytes(first + "/._App", companion);
    TYAppScan scan;
    scan.suffixMappings({first});
    EXPECT_TRUE(scan.tables().typeDict.empty());
}

TEST(AppSearchFolders, CommasColonsAndLinesSeparateFolders) {
    // Seven separators make eight pieces, but the doubled semicolon encloses an empty one that is
    // dropped, and the rest keep their order.
    EXPECT_EQ(tessaray::appSearchFolders("/a;/b:/c,/d\n/e;;/f"),
              (std::vector<std::string>{"/a", "/b", "/c", "/d", "/e", "/f"}));
    EXPECT_EQ(tessaray::appSearchFolders("/only/one"), (std::vector<std::string>{"/only/one"}));
}

TEST_F(AppScan, StoppingKeepsWhatWasFound) {
    writeFile(first + "/A.app/Contents/Info.plist",
              plist("<dict><key>CFBundleTypeExtensions</key><string>aaa</string></dict>"));
    writeFile(first + "/B.app/Contents/Info.plist",
              plist("<dict><key>CFBundleTypeExtensions</key><string>bbb</string></dict>"));
    writeFile(second + "/C.app/Contents/Info.plist",
              plist("<dict><key>CFBundleTypeExtensions</key><string>ccc</string></dict>"));
    // The stop comes while the walk reports B.app: B's own entry is still
    // taken, nothing after it.
    TYAppScan scan({}, [&](const std::string& path) {
        // The callback runs inside suffixMappings on this same thread, so the flag falls at a
        // known point: after A.app, during B.app and before the second folder.
        if (path == first + "/B.app") tessaray::_appListStatusFlag = 0;
    });
    scan.suffixMappings({first, second});
    EXPECT_TRUE(scan.tables().suffixDict.count("aaa"));
    EXPECT_TRUE(scan.tables().suffixDict.count("bbb"));
    EXPECT_FALSE(scan.tables().suffixDict.count("ccc"));
    // The scan must not raise the flag again by itself, or a stop would be lost.
    EXPECT_EQ(tessaray::_appListStatusFlag, 0);
}

}   // namespace
