// The time a transfer still takes: the files to come times the measured
// cost of a file, plus the bytes to come over the measured bandwidth.
#include "brimfile/engine/CTransferEstimate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace brimfile {

namespace {

constexpr std::uint64_t KB = 1024;
constexpr std::uint64_t MB = 1024 * KB;

TEST(TransferEstimate, TimeLeftFromTheCostOfAFileAndTheBandwidth) {
    {
        SCOPED_TRACE("many empty files: the files to come at the cost of those done");
        CTransferEstimate e;
        e.Start(0, 0, 20000);
        for (int i = 1; i <= 400; ++i) e.Update(i * 0.01, 0, static_cast<std::uint64_t>(i));
        EXPECT_NEAR(e.SecondsLeft(), 196, 0.5);
    }
    {
        SCOPED_TRACE("one big file at a steady rate");
        CTransferEstimate e;
        e.Start(0, 100 * MB, 1);
        e.DataBegins(0);
        for (int t = 1; t <= 3; ++t) e.Update(t, static_cast<std::uint64_t>(t) * 10 * MB, 0);
        EXPECT_NEAR(e.SecondsLeft(), 7, 0.01);
        EXPECT_NEAR(e.BytesPerSecond(), 10 * MB, 1);
    }
    {
        SCOPED_TRACE("a question waited for costs neither the files nor the bytes");
        CTransferEstimate e;
        e.Start(0, 20 * MB, 2);
        e.DataBegins(1);
        e.Update(2, 1 * MB, 0);
        e.Update(3, 2 * MB, 0);
        e.Pause(100);
        e.Update(104, 3 * MB, 0);
        // 17 MB at 1 MB/s, and the second file at the one second the first took to begin.
        EXPECT_NEAR(e.SecondsLeft(), 18, 0.01);
    }
    {
        SCOPED_TRACE("nothing left");
        CTransferEstimate e;
        e.Start(0, 5 * MB, 2);
        e.DataBegins(0);
        e.Update(1, 4 * MB, 1);
        e.DataEnds(1);
        e.Update(2, 5 * MB, 2);
        EXPECT_EQ(e.SecondsLeft(), 0);
    }
    {
        SCOPED_TRACE("bytes to come and no data flowed yet: not known");
        CTransferEstimate e;
        e.Start(0, 5 * MB, 1);
        e.Update(3, 0, 0);
        EXPECT_TRUE(std::isinf(e.SecondsLeft()));
    }
}

// A transfer as the engine reports it: each file costs its commands, most of
// them before its data flows (type, size, passive address, connection and
// the retrieve command: four fifths of the cost) and the rest after it (the
// final reply and the modification time); its bytes flow at the link's
// bandwidth, reported every tenth of a second of flow and at its end.
struct Link {
    double perFile;     // seconds of commands per file
    double bandwidth;   // bytes per second while data flows
    double swing;       // the bandwidth varies by up to this share, step to step
};

struct Report {
    double time;
    double estimate;
};

std::vector<Report> Record(const std::vector<std::uint64_t>& files, const Link& link, double& end) {
    std::uint64_t total = 0;
    for (std::uint64_t size : files) total += size;
    CTransferEstimate e;
    e.Start(0, total, files.size());
    std::vector<Report> reports;
    double t = 0;
    std::uint64_t done = 0, finished = 0;
    std::uint32_t seed = 12345;
    auto rate = [&] {
        seed = seed * 1103515245u + 12345u;
        const double unit = static_cast<double>((seed >> 8) & 0xFFFF) / 65535.0;   // 0 to 1
        return link.bandwidth * (1 + link.swing * (2 * unit - 1));
    };
    for (std::uint64_t size : files) {
        t += link.perFile * 4 / 5;
        e.DataBegins(t);
        std::uint64_t left = size;
        do {
            const double r = rate();
            const auto step = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(r / 10));
            t += static_cast<double>(step) / r;
            done += step;
            left -= step;
            e.Update(t, done, finished);
            reports.push_back({t, e.SecondsLeft()});
        } while (left > 0);
        e.DataEnds(t);
        t += link.perFile / 5;
        e.Update(t, done, ++finished);
        reports.push_back({t, e.SecondsLeft()});
    }
    end = t;
    return reports;
}

TEST(TransferEstimate, SmallFilesAndABigOneInEitherOrderAfterTheFirstFiveSeconds) {
    const std::vector<std::uint64_t> small(500, 4 * KB);
    std::vector<std::uint64_t> smallThenBig = small, bigThenSmall{200 * MB};
    smallThenBig.push_back(200 * MB);
    bigThenSmall.insert(bigThenSmall.end(), small.begin(), small.end());
    std::vector<std::uint64_t> mixed;
    for (int i = 0; i < 300; ++i) mixed.push_back(i % 50 == 49 ? 20 * MB : (i % 7 + 1) * 3 * KB);
    struct Row {
        const char* what;
        const std::vector<std::uint64_t>& files;
        Link link;
    } rows[] = {
        {"500 small files, then a 200 MB file", smallThenBig, {0.03, 20.0 * MB, 0}},
        {"a 200 MB file, then 500 small files", bigThenSmall, {0.03, 20.0 * MB, 0}},
        {"small files first on a swinging link", smallThenBig, {0.02, 40.0 * MB, 0.2}},
        {"the big file first on a swinging link", bigThenSmall, {0.02, 40.0 * MB, 0.2}},
        {"big files among small ones", mixed, {0.05, 10.0 * MB, 0.1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        double end = 0;
        const std::vector<Report> reports = Record(row.files, row.link, end);
        ASSERT_GT(end, 15.0) << "the transfer is long enough to judge";
        int judged = 0;
        for (const Report& r : reports) {
            if (r.time < 5.0) continue;
            const double truth = end - r.time;
            // Within a fifth, or half a second in the last moments.
            const double allowed = std::max(0.2 * truth, 0.5);
            ASSERT_NEAR(r.estimate, truth, allowed) << "at " << r.time << " s of " << end << " s";
            ++judged;
        }
        EXPECT_GT(judged, 100);
    }
}

TEST(TransferEstimate, RateOfTheLastSecondsAndAStall) {
    CTransferEstimate e;
    e.Start(0, 1000000, 1);
    e.DataBegins(0);
    // 1000 bytes a second for a minute, then 100,000 a second.
    std::uint64_t done = 0;
    for (int t = 1; t <= 60; ++t) e.Update(t, done += 1000, 0);
    for (int t = 61; t <= 66; ++t) e.Update(t, done += 100000, 0);
    EXPECT_NEAR(e.BytesPerSecond(), 100000, 1);
    // The time left follows the recent bandwidth, not the slow minute.
    EXPECT_NEAR(e.SecondsLeft(), static_cast<double>(1000000 - done) / 100000, 0.01);
    // Readings many times a second keep the same rate.
    for (int i = 1; i <= 1000; ++i) e.Update(66 + i / 1000.0, done + static_cast<std::uint64_t>(i) * 100, 0);
    EXPECT_NEAR(e.BytesPerSecond(), 100000, 2000);
    // Nothing moved for longer than the recent span: the rate is nil and
    // the time left grows.
    e.Update(80, done + 100000, 0);
    e.Update(90, done + 100000, 0);
    EXPECT_DOUBLE_EQ(e.BytesPerSecond(), 0);
}

}   // namespace

}   // namespace brimfile
