// How long a transfer still takes. A transfer spends its time in two ways:
// a cost per file (the commands and the data connection of each file), and
// its bytes over the bandwidth while data flows. Both are measured apart:
// the time data flows is counted between DataBegins and DataEnds, the rest
// is the files' cost, shared by the files begun. The time left is the
// files not yet begun times that cost, plus the bytes left over the
// bandwidth of the last few seconds of flowing data. So a tree of small
// files says little about the bandwidth of a big file to come and nothing
// is read from it: each part of the estimate comes from its own measure.
#pragma once

#include <cstdint>
#include <deque>

namespace brimfile {

class CTransferEstimate {
public:
    // The span of the recent bandwidth and rate, in seconds.
    static constexpr double kRecentSeconds = 5.0;

    // A new transfer of so many bytes and files, starting at `now`.
    void Start(double now, std::uint64_t totalBytes, std::uint64_t totalFiles);
    // A file's data starts to flow at `now` (its commands are done), and
    // stops flowing.
    void DataBegins(double now);
    void DataEnds(double now);
    // What the transfer has done by `now`.
    void Update(double now, std::uint64_t doneBytes, std::uint64_t doneFiles);
    // Time spent waiting for the user: it does not count as transfer time.
    void Pause(double seconds);

    // Bytes per second over the recent span, all time counted (what the
    // user sees the transfer move).
    double BytesPerSecond() const;
    // Seconds still needed: 0 when nothing is left, infinity while nothing
    // tells yet (bytes are left and no data has flowed).
    double SecondsLeft() const;

private:
    struct Sample {
        double time;
        std::uint64_t bytes;
        std::uint64_t files;
        double dataSeconds;   // data flowing time up to this sample
    };
    // Data flowing time up to `now`, the open interval counted.
    double DataSecondsAt(double now) const;
    // The span the rate is taken over: at least one second.
    double Span() const;

    std::deque<Sample> fSamples;   // oldest first; the first one at or before the recent span
    std::uint64_t fTotalBytes = 0;
    std::uint64_t fTotalFiles = 0;
    double fStart = 0;
    double fDataSeconds = 0;    // closed intervals of flowing data
    double fDataSince = -1;     // start of the open interval; < 0: none
    std::uint64_t fBegun = 0;   // files whose data began
};

}   // namespace brimfile
