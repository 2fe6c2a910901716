// The time a transfer still takes: from the last few seconds' rate, with the
// files still to come counted as well as the bytes.
#include "ftpclient/engine/CTransferEstimate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace brimfile {

namespace {

struct Reading {
    double time;
    std::uint64_t bytes;
    std::uint64_t files;
};

TEST(TransferEstimate, TimeLeftFromTheRecentRateOfBytesAndFiles) {
    constexpr std::uint64_t MB = 1 << 20;
    struct Case {
        const char* what;
        std::uint64_t totalBytes, totalFiles;
        std::vector<Reading> readings;   // from a start at time 0
        double pauseAfter;               // seconds waited for the user after the readings
        Reading last;
        double low, high;   // the seconds left expected
    } cases[] = {
        {"many empty files: the files to come count",
         0,
         20000,
         {{1, 0, 100}, {2, 0, 200}, {3, 0, 300}},
         0,
         {4, 0, 400},
         195,
         197},
        {"one big file at a steady rate",
         100 * MB,
         1,
         {{1, 10 * MB, 0}, {2, 20 * MB, 0}},
         0,
         {3, 30 * MB, 0},
         6.9,
         7.1},
        {"a slow minute, then fast: the recent rate counts",
         1000 * MB,
         1,
         {{30, 30000, 0}, {60, 60000, 0}, {61, 60000 + 10 * MB, 0}, {62, 60000 + 20 * MB, 0}, {64, 60000 + 40 * MB, 0}},
         0,
         {66, 60000 + 60 * MB, 0},
         93,
         95},
        {"small files and bytes: the longer of the two",
         10 * MB,
         100,
         {{1, MB, 1}, {2, 2 * MB, 2}},
         0,
         {3, 3 * MB, 15},
         16.9,
         17.1},
        {"a question waited for does not slow the rate",
         20 * MB,
         1,
         {{1, MB, 0}, {2, 2 * MB, 0}},
         100,
         {103, 3 * MB, 0},
         16.9,
         17.1},
        {"nothing left", 5 * MB, 2, {{1, 4 * MB, 1}}, 0, {2, 5 * MB, 2}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTransferEstimate e;
        e.Start(0, c.totalBytes, c.totalFiles);
        for (const Reading& r : c.readings) e.Update(r.time, r.bytes, r.files);
        e.Pause(c.pauseAfter);
        e.Update(c.last.time, c.last.bytes, c.last.files);
        EXPECT_GE(e.SecondsLeft(), c.low);
        EXPECT_LE(e.SecondsLeft(), c.high);
    }
}

TEST(TransferEstimate, RateOfTheLastSecondsAndAStall) {
    CTransferEstimate e;
    e.Start(0, 1000000, 1);
    // 1000 bytes a second for a minute, then 100,000 a second.
    std::uint64_t done = 0;
    for (int t = 1; t <= 60; ++t) e.Update(t, done += 1000, 0);
    for (int t = 61; t <= 66; ++t) e.Update(t, done += 100000, 0);
    EXPECT_NEAR(e.BytesPerSecond(), 100000, 1);
    // Readings many times a second keep the same rate.
    for (int i = 1; i <= 1000; ++i) e.Update(66 + i / 1000.0, done + static_cast<std::uint64_t>(i) * 100, 0);
    EXPECT_NEAR(e.BytesPerSecond(), 100000, 2000);
    // Nothing moved for longer than the recent span: the end is unknown.
    e.Update(80, done + 100000, 0);
    e.Update(90, done + 100000, 0);
    EXPECT_DOUBLE_EQ(e.BytesPerSecond(), 0);
    EXPECT_GE(e.SecondsLeft(), 0xFFFF);
}

}   // namespace

}   // namespace brimfile
