#include "brimfile/engine/CTransferEstimate.h"

#include <algorithm>
#include <limits>

namespace brimfile {

namespace {

// Readings closer together than this replace each other, so that the kept
// samples stay few however often a transfer reports.
constexpr double kSampleStep = 0.25;
// Flowing data of the recent span gives the bandwidth once it lasted this
// long; before, all the data that flowed since the start gives it.
constexpr double kRecentDataSeconds = 0.5;

}   // namespace

void CTransferEstimate::Start(double now, std::uint64_t totalBytes, std::uint64_t totalFiles) {
    fSamples.clear();
    fSamples.push_back(Sample{now, 0, 0, 0});
    fTotalBytes = totalBytes;
    fTotalFiles = totalFiles;
    fStart = now;
    fDataSeconds = 0;
    fDataSince = -1;
    fBegun = 0;
}

void CTransferEstimate::DataBegins(double now) {
    if (fDataSince < 0) fDataSince = now;
    ++fBegun;
}

void CTransferEstimate::DataEnds(double now) {
    if (fDataSince < 0) return;
    fDataSeconds += std::max(0.0, now - fDataSince);
    fDataSince = -1;
}

double CTransferEstimate::DataSecondsAt(double now) const {
    return fDataSeconds + (fDataSince >= 0 ? std::max(0.0, now - fDataSince) : 0.0);
}

void CTransferEstimate::Update(double now, std::uint64_t doneBytes, std::uint64_t doneFiles) {
    if (fSamples.empty()) Start(now, fTotalBytes, fTotalFiles);
    // A transfer that finds more than it counted (a listing that changed)
    // has at least what it did.
    fTotalBytes = std::max(fTotalBytes, doneBytes);
    fTotalFiles = std::max(fTotalFiles, doneFiles);
    const Sample reading{now, doneBytes, doneFiles, DataSecondsAt(now)};
    if (fSamples.size() >= 2 && now - fSamples[fSamples.size() - 2].time < kSampleStep)
        fSamples.back() = reading;
    else
        fSamples.push_back(reading);
    // Keep one sample at or before the start of the recent span as its base.
    while (fSamples.size() >= 2 && fSamples[1].time <= now - kRecentSeconds) fSamples.pop_front();
}

void CTransferEstimate::Pause(double seconds) {
    if (seconds <= 0) return;
    for (Sample& s : fSamples) s.time += seconds;
    fStart += seconds;
    if (fDataSince >= 0) fDataSince += seconds;
}

double CTransferEstimate::Span() const {
    if (fSamples.empty()) return 1.0;
    // Less than one whole second counts as one.
    return std::max(1.0, fSamples.back().time - fSamples.front().time);
}

double CTransferEstimate::BytesPerSecond() const {
    if (fSamples.empty()) return 0;
    const std::uint64_t moved = fSamples.back().bytes - std::min(fSamples.back().bytes, fSamples.front().bytes);
    return static_cast<double>(moved) / Span();
}

double CTransferEstimate::SecondsLeft() const {
    if (fSamples.empty()) return 0;
    const Sample& last = fSamples.back();
    const Sample& base = fSamples.front();
    // Files begun or done with (a skipped file never begins): their cost is spent.
    const std::uint64_t started = std::max(last.files, fBegun);
    const std::uint64_t bytesLeft = fTotalBytes > last.bytes ? fTotalBytes - last.bytes : 0;
    const std::uint64_t filesLeft = fTotalFiles > started ? fTotalFiles - started : 0;
    if (bytesLeft == 0 && filesLeft == 0) return 0;

    // The cost of a file: the time no data flowed, shared by the files
    // begun (before the first one began, the time so far is its cost).
    const double overhead = std::max(0.0, (last.time - fStart) - last.dataSeconds);
    const double perFile = overhead / static_cast<double>(std::max<std::uint64_t>(started, 1));

    // The bandwidth: bytes over the time data flowed, recently when data
    // flowed long enough in the recent span.
    double bandwidth = 0;
    const double recentData = last.dataSeconds - base.dataSeconds;
    if (recentData >= kRecentDataSeconds)
        bandwidth = static_cast<double>(last.bytes - std::min(last.bytes, base.bytes)) / recentData;
    else if (last.dataSeconds > 0)
        bandwidth = static_cast<double>(last.bytes) / last.dataSeconds;
    double byBytes = 0;
    if (bytesLeft > 0)
        byBytes = bandwidth > 0 ? static_cast<double>(bytesLeft) / bandwidth : std::numeric_limits<double>::infinity();
    return static_cast<double>(filesLeft) * perFile + byBytes;
}

}   // namespace brimfile
