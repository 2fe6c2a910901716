#include "CoreDataTestSupport.h"

#include "platform/core/FileManager.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using coretest::readFile;
using coretest::ScopedEnv;
using coretest::TempDir;
using coretest::writeFile;

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    TempDir config;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.path()};
};

}   // namespace

TEST_F(UserDefaultsTest, PersistentValuesWinOverRegisteredOnes) {
    UserDefaults d("org.test.lookup");
    d.registerDefaults({{"TYUsesThreads", "YES"}, {"TYNumVisibleCols", 3}, {"TYShelfCellWidth", "64"}});
    d.set("TYNumVisibleCols", 5);
    EXPECT_EQ(d.integer("TYNumVisibleCols"), 5);
    EXPECT_TRUE(d.boolean("TYUsesThreads"));
    EXPECT_EQ(d.integer("TYShelfCellWidth"), 64);
    d.remove("TYNumVisibleCols");
    EXPECT_EQ(d.integer("TYNumVisibleCols"), 3);
    d.set("TYUsesThreads", Value());   // null removes
    EXPECT_TRUE(d.boolean("TYUsesThreads"));
}

TEST_F(UserDefaultsTest, TypedGetters) {
    UserDefaults d("org.test.typed");
    d.registerDefaults({
        {"yesText", "YES"},
        {"noText", "NO"},
        {"number", 42},
        {"numberText", "17"},
        {"real", 2.5},
        {"list", Value::array({"a"})},
        {"dict", Value::dictionary({{"k", "v"}})},
    });
    EXPECT_TRUE(d.boolean("yesText"));
    EXPECT_FALSE(d.boolean("noText"));
    EXPECT_TRUE(d.boolean("number"));
    EXPECT_FALSE(d.boolean("missing"));
    EXPECT_EQ(d.string("number"), "42");
    EXPECT_EQ(d.integer("numberText"), 17);
    EXPECT_DOUBLE_EQ(d.real("real"), 2.5);
    EXPECT_EQ(d.string("list"), "");
    EXPECT_EQ(d.integer("dict"), 0);
    EXPECT_EQ(d.array("list"), (Array{"a"}));
    EXPECT_TRUE(d.array("dict").empty());
    EXPECT_EQ(d.dictionary("dict").at("k"), Value("v"));
    EXPECT_TRUE(d.object("missing").isNull());
    EXPECT_FALSE(d.hasKey("missing"));
    EXPECT_TRUE(d.hasKey("list"));
}

TEST_F(UserDefaultsTest, PersistsAcrossInstancesAndNeverSavesRegistrations) {
    {
        UserDefaults first("org.test.persist");
        first.registerDefaults({{"registered", "only in memory"}});
        first.set("TYDefaultRemoteEncoding", 30);
        first.set("Prefs", Value::dictionary({{"FontName", "Monaco"}, {"WheelScroll", -3}}));
        std::string error;
        ASSERT_TRUE(first.synchronize(&error)) << error;
    }
    std::string path = config / "org.test.persist.plist";
    EXPECT_EQ(readFile(path).rfind("<?xml", 0), 0u);
    EXPECT_EQ(readFile(path).find("registered"), std::string::npos);

    UserDefaults second("org.test.persist");
    EXPECT_EQ(second.path(), path);
    EXPECT_EQ(second.integer("TYDefaultRemoteEncoding"), 30);
    EXPECT_EQ(second.dictionary("Prefs").at("WheelScroll").intValue(), -3);
    EXPECT_TRUE(second.object("registered").isNull());
}

TEST_F(UserDefaultsTest, SynchronizeRereadsWhenNothingChanged) {
    UserDefaults a("org.test.reread");
    UserDefaults b("org.test.reread");
    a.set("k", "from a");
    ASSERT_TRUE(a.synchronize());
    EXPECT_TRUE(b.object("k").isNull());
    ASSERT_TRUE(b.synchronize());   // nothing changed in b: it reads the file
    EXPECT_EQ(b.string("k"), "from a");

    b.set("k", "from b");
    ASSERT_TRUE(b.synchronize());
    ASSERT_TRUE(a.synchronize());
    EXPECT_EQ(a.string("k"), "from b");
}

TEST_F(UserDefaultsTest, WholeDomain) {
    UserDefaults d("org.test.domain");
    EXPECT_FALSE(d.hasPersistentDomain());
    d.set("old", 1);
    d.setPersistentDomain({{"new", "x"}, {"skipped", Value()}});
    EXPECT_EQ(d.persistentDomain(), (Dictionary{{"new", "x"}}));
    ASSERT_TRUE(d.synchronize());
    EXPECT_TRUE(FileManager::exists(d.path()));

    d.removePersistentDomain();
    EXPECT_FALSE(d.hasPersistentDomain());
    ASSERT_TRUE(d.synchronize());
    EXPECT_FALSE(FileManager::exists(d.path()));
}

TEST_F(UserDefaultsTest, CreatesTheConfigFolderAndReportsAFailedWrite) {
    TempDir base;
    std::string folder = base / "missing/config";
    UserDefaults d("org.test.fail", folder);
    d.set("k", "v");
    ASSERT_TRUE(d.synchronize());
    EXPECT_TRUE(FileManager::exists(folder + "/org.test.fail.plist"));

    writeFile(base / "blocker", "a file where the folder should be");
    UserDefaults blocked("org.test.fail", base / "blocker");
    blocked.set("k", "v");
    std::string error;
    EXPECT_FALSE(blocked.synchronize(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(blocked.string("k"), "v");   // still changed, for a later try
}

TEST_F(UserDefaultsTest, StandardDefaultsUseTheIdentifier) {
    // The standard object of an identifier lives as long as the process, with
    // the folder of its first use: a repeated run takes a new identifier.
    static int run = 0;
    const std::string identifier = "org.test.standard" + std::to_string(++run);
    UserDefaults::setStandardIdentifier(identifier);
    UserDefaults& d = UserDefaults::standard();
    EXPECT_EQ(&d, &standardUserDefaults());
    EXPECT_EQ(d.identifier(), identifier);
    EXPECT_EQ(d.path(), config / (identifier + ".plist"));
}

TEST_F(UserDefaultsTest, WorkersReadWhileTheMainThreadWrites) {
    UserDefaults d("org.test.threads");
    d.registerDefaults({{"TYUsesThreads", true}});
    std::vector<std::thread> readers;
    std::atomic<int> seen{0};
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                if (d.boolean("TYUsesThreads") && d.integer("counter") >= 0) ++seen;
        });
    }
    for (int i = 0; i < 2000; ++i) d.set("counter", i);
    for (auto& r : readers) r.join();
    EXPECT_EQ(seen.load(), 4 * 2000);
    EXPECT_EQ(d.integer("counter"), 1999);
}
