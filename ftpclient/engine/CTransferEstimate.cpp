#include "ftpclient/engine/CTransferEstimate.h"

#include <algorithm>
#include <limits>

namespace brimfile {

namespace {

// Readings closer together than this replace each other, so that the kept
// samples stay few however often a transfer reports.
constexpr double kSampleStep = 0.25;

}   // namespace

void CTransferEstimate::Start(double now, std::uint64_t totalBytes, std::uint64_t totalFiles) {
    fSamples.clear();
    fSamples.push_back(Sample{now, 0, 0});
    fTotalBytes = totalBytes;
    fTotalFiles = totalFiles;
}

void CTransferEstimate::Update(double now, std::uint64_t doneBytes, std::uint64_t doneFiles) {
    if (fSamples.empty()) fSamples.push_back(Sample{now, 0, 0});
    // A transfer that finds more than it counted (a listing that changed)
    // has at least what it did.
    fTotalBytes = std::max(fTotalBytes, doneBytes);
    fTotalFiles = std::max(fTotalFiles, doneFiles);
    const Sample reading{now, doneBytes, doneFiles};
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
    const double span = Span();
    const std::uint64_t bytesLeft = fTotalBytes > last.bytes ? fTotalBytes - last.bytes : 0;
    const std::uint64_t filesLeft = fTotalFiles > last.files ? fTotalFiles - last.files : 0;
    if (bytesLeft == 0 && filesLeft == 0) return 0;
    const double byteRate = static_cast<double>(last.bytes - std::min(last.bytes, base.bytes)) / span;
    const double fileRate = static_cast<double>(last.files - std::min(last.files, base.files)) / span;
    constexpr double kUnknown = std::numeric_limits<double>::infinity();
    double byBytes = 0;
    if (bytesLeft > 0) byBytes = byteRate > 0 ? static_cast<double>(bytesLeft) / byteRate : kUnknown;
    // Files count once some finished within the span; the file in progress
    // is still to come, so a lone big file is judged by its bytes.
    double byFiles = 0;
    if (filesLeft > 0 && fileRate > 0)
        byFiles = static_cast<double>(filesLeft) / fileRate;
    else if (filesLeft > 0 && bytesLeft == 0)
        byFiles = kUnknown;
    return std::max(byBytes, byFiles);
}

}   // namespace brimfile
