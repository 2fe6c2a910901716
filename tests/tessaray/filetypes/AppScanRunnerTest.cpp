// The scan's worker: one scan at a time, tables handed over only after the
// thread has ended, the status flag shared. Runs under ThreadSanitizer.
#include "tessaray/filetypes/TYAppScanRunner.h"
#include "support/ScratchFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using tessaray::TYAppScanRunner;

// Fixture with two scratch folders, a and b, each holding one desktop entry for image/png. Both
// entries end up under the key "png", so the length and order of that one list tell how far a scan
// came.
class AppScanRunner : public testsupport::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        for (const char* name : {"a", "b"}) {
            fs::create_directories(dir + "/" + name);
            std::ofstream(dir + "/" + name + "/" + name + ".desktop")
                << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << name << "\nMimeType=image/png;\n";
        }
    }
    void TearDown() override {
        // The flag is global: a value left over from a failed test would reach the next one.
        tessaray::_appListStatusFlag = 0;
        ScratchFolder::TearDown();
    }
};

TEST_F(AppScanRunner, OneScanAtATimeAndTheTablesAfterItsEnd) {
    // The two gates hold the worker inside its first icon question, so the checks between asked
    // and release meet a scan that is certainly running.
    testsupport::Gate asked("the scan to ask for an icon"), release("the test to let the scan go on");
    std::atomic<int> ended{0};
    std::atomic<bool> statusOffMainThread{true};
    const auto mainThread = std::this_thread::get_id();
    TYAppScanRunner runner;
    ASSERT_TRUE(runner.startScan(
        dir + "/a;" + dir + "/b", {},
        [&](const std::string&) {
            // Only noted here, on whatever thread calls back, and checked by the test thread once
            // the worker has ended; hence the atomics.
            if (std::this_thread::get_id() == mainThread) statusOffMainThread = false;
        },
        [&](const std::string&, const std::string&) {
            asked.open();
            release.wait();
            return std::string();
        },
        [&] { ++ended; }));
    ASSERT_TRUE(asked.wait());
    EXPECT_TRUE(runner.isRunning());
    EXPECT_EQ(tessaray::_appListStatusFlag, 1);
    // A second press while the scan runs starts nothing.
    EXPECT_FALSE(runner.startScan(dir + "/b", {}));
    // No tables while the worker still fills them; the same call succeeds after wait().
    EXPECT_FALSE(runner.takeTables());
    release.open();
    runner.wait();
    EXPECT_FALSE(runner.isRunning());
    // The end callback has already run when wait() returns, exactly once, and the refused second
    // start has not added to it.
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(tessaray::_appListStatusFlag, 0);
    EXPECT_TRUE(statusOffMainThread);
    auto tables = runner.takeTables();
    ASSERT_TRUE(tables);
    const auto& png = tables->suffixDict.at("png")[tessaray::kTYIconEntryAppList];
    ASSERT_EQ(png.count(), 2u);
    EXPECT_EQ(png.at(0)[tessaray::kTYIconEntryAppName].asString(), "a");
    EXPECT_EQ(png.at(1)[tessaray::kTYIconEntryAppName].asString(), "b");
    EXPECT_FALSE(runner.takeTables());   // taken once

    // A finished scan does not stand in the way of the next one.
    ASSERT_TRUE(runner.startScan(dir + "/b", {}));
    runner.wait();
    tables = runner.takeTables();
    ASSERT_TRUE(tables);
    EXPECT_EQ(tables->suffixDict.at("png")[tessaray::kTYIconEntryAppList].count(), 1u);
}

// Folder a's entry is held at its icon question while the flag is cleared. The entry is completed
// with the icon path returned afterwards, and folder b is not reached.
TEST_F(AppScanRunner, AStopFromAnotherThreadEndsTheWalkWithWhatWasFound) {
    testsupport::Gate asked("the scan to ask for an icon"), release("the test to let the scan go on");
    TYAppScanRunner runner;
    ASSERT_TRUE(runner.startScan(dir + "/a\n" + dir + "/b", {}, {}, [&](const std::string&, const std::string&) {
        asked.open();
        release.wait();
        return std::string("/icon.png");
    }));
    ASSERT_TRUE(asked.wait());
    // Cleared before the release, so the worker already sees 0 when it goes on; the other order
    // would let it reach folder b.
    tessaray::_appListStatusFlag = 0;   // the stop button
    release.open();
    runner.wait();
    auto tables = runner.takeTables();
    ASSERT_TRUE(tables);
    const auto& png = tables->suffixDict.at("png")[tessaray::kTYIconEntryAppList];
    ASSERT_EQ(png.count(), 1u);
    EXPECT_EQ(png.at(0)[tessaray::kTYIconEntryIconPath].asString(), "/icon.png");
}

}   // namespace
