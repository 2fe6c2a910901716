/*
 * Checks how a bundle finds its resource folder, the files in it and the texts of its string
 * tables. The fixture builds a small folder named "prog" in a temporary directory, with tables in
 * three forms: UTF-16 text, plain text and a property list. Some tests open that folder directly,
 * while the lookup tests reach it through TY_RESOURCES_DIR, which names the parent of the
 * program's folder.
 */
#include "CoreDataTestSupport.h"

#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"
#include "platform/core/PropertyList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace platform;
using coretest::ScopedEnv;
using coretest::TempDir;
using coretest::writeFile;

namespace {

// Writes the byte-order mark FF FE and then each character followed by a zero byte, so "A" becomes
// 41 00. This holds for ASCII only.
std::string utf16le(const std::string& ascii) {
    std::string out("\xFF\xFE", 2);
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = root / "prog";
        ASSERT_TRUE(FileManager::createDirectory(folder + "/English.lproj", 0755, true));
        ASSERT_TRUE(FileManager::createDirectory(folder + "/HTMLDocs", 0755, true));
        // The default table in UTF-16 with a byte-order mark, the old text form with comments.
        writeFile(
            folder + "/Localizable.strings",
            utf16le("/* Alerts */\n\"Alert\" = \"Attention\";\n// more\n\"%@ does not exist!\" = \"%@ is gone!\";\n"));
        writeFile(folder + "/English.lproj/Errors.strings", "\"FtpListErr\" = \"Listing line not understood\";\n");
        PropertyList::write(Value::dictionary({{"StatFIND", "Finding…"}}), folder + "/Status.strings");
        PropertyList::write(
            Value::dictionary({{"CFBundleIdentifier", "org.test.prog"}, {"CFBundleShortVersionString", "1.2"}}),
            folder + "/Info.plist");
        writeFile(folder + "/GlobalDefaults.xml", "<plist/>");
        // Empty files are enough here, since the tests ask only for their paths.
        writeFile(folder + "/English.lproj/main.ui", "");
        writeFile(folder + "/HTMLDocs/index.html", "");
        writeFile(folder + "/HTMLDocs/other.html", "");
    }

    TempDir root;
    std::string folder;
};

}   // namespace

TEST_F(BundleTest, FindsTheResourceFolderByTheEnvironment) {
    ScopedEnv env("TY_RESOURCES_DIR", root.path());
    EXPECT_EQ(Bundle::findResourceFolder("prog"), folder);
    Bundle::setUpMain("prog");
    EXPECT_EQ(Bundle::main().resourcePath(), folder);
    EXPECT_EQ(&mainBundle(), &Bundle::main());
    EXPECT_EQ(mainBundle().identifier(), "org.test.prog");
    EXPECT_EQ(localizedString("Alert"), "Attention");
    EXPECT_EQ(Bundle::findResourceFolder("absent"), "");
}

TEST_F(BundleTest, FallsBackToTheSourceTree) {
    ScopedEnv env("TY_RESOURCES_DIR", root / "nothing-here");
    EXPECT_EQ(Bundle::findResourceFolder("tessaray"), std::string(TY_SOURCE_DIR) + "/resources/tessaray");
}

TEST_F(BundleTest, NamedResources) {
    Bundle b(folder, "prog");
    EXPECT_EQ(b.pathForResource("GlobalDefaults", "xml"), folder + "/GlobalDefaults.xml");
    // The caller names no language folder, yet the file is found in English.lproj.
    EXPECT_EQ(b.pathForResource("main", "ui"), folder + "/English.lproj/main.ui");
    EXPECT_EQ(b.pathForResource("index", "html", "HTMLDocs"), folder + "/HTMLDocs/index.html");
    // With an empty type the name is taken whole, extension included. The next line shows that a
    // folder can be found this way too.
    EXPECT_EQ(b.pathForResource("GlobalDefaults.xml", ""), folder + "/GlobalDefaults.xml");
    EXPECT_EQ(b.pathForResource("HTMLDocs", ""), folder + "/HTMLDocs");
    EXPECT_EQ(b.pathForResource("MenuConfig", "xml"), "");
    EXPECT_EQ(b.pathsForResources("html", "HTMLDocs"),
              (std::vector<std::string>{folder + "/HTMLDocs/index.html", folder + "/HTMLDocs/other.html"}));
    EXPECT_EQ(b.objectForInfoDictionaryKey("CFBundleShortVersionString"), Value("1.2"));
    EXPECT_TRUE(b.objectForInfoDictionaryKey("CFBundleGetCopyrightString").isNull());

    // A bundle without a folder still answers: paths come back empty and a text comes back as its
    // own key.
    Bundle empty("");
    EXPECT_EQ(empty.pathForResource("GlobalDefaults", "xml"), "");
    EXPECT_EQ(empty.localizedString("Alert"), "Alert");
}

TEST_F(BundleTest, StringTables) {
    Bundle b(folder, "prog");
    EXPECT_EQ(b.localizedString("Alert"), "Attention");
    EXPECT_EQ(b.localizedString("%@ does not exist!"), "%@ is gone!");
    EXPECT_EQ(b.localizedString("Not in the table"), "Not in the table");
    EXPECT_EQ(b.localizedString("Not in the table", "fallback"), "fallback");
    EXPECT_EQ(b.localizedString("FtpListErr", "", "Errors"), "Listing line not understood");
    EXPECT_EQ(b.localizedString("StatFIND", "", "Status"), "Finding…");
    EXPECT_EQ(b.localizedString("Alert", "", "Missing"), "Alert");
    // Only the two entries of the default table count. Errors and Status were looked up by now but
    // are not merged into it.
    EXPECT_EQ(b.stringTable().size(), 2u);

    // Workers look texts up too.
    std::vector<std::thread> threads;
    // The workers only count hits, and the main thread compares after joining them: 4 threads ×
    // 500 lookups = 2000.
    std::atomic<int> right{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                if (b.localizedString("Alert") == "Attention") ++right;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(right.load(), 2000);
}
