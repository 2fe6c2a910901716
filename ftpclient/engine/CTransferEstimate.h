// How long a transfer still takes, judged by what it did over the last few
// seconds: the bytes and the files it finished then. A tree of many small
// files costs time per file more than per byte, a big file its bytes; the
// estimate is the longer of the two. Early samples, or a slow start, stop
// counting once they are older than the recent span.
#pragma once

#include <cstdint>
#include <deque>

namespace brimfile {

class CTransferEstimate {
public:
    // The span of the recent rate, in seconds.
    static constexpr double kRecentSeconds = 5.0;

    // A new transfer of so many bytes and files, starting at `now`.
    void Start(double now, std::uint64_t totalBytes, std::uint64_t totalFiles);
    // What the transfer has done by `now`.
    void Update(double now, std::uint64_t doneBytes, std::uint64_t doneFiles);
    // Time spent waiting for the user: it does not count as transfer time.
    void Pause(double seconds);

    // Bytes per second over the recent span.
    double BytesPerSecond() const;
    // Seconds still needed: 0 when nothing is left.
    double SecondsLeft() const;

private:
    struct Sample {
        double time;
        std::uint64_t bytes;
        std::uint64_t files;
    };
    // The span the rates are taken over: at least one second.
    double Span() const;

    std::deque<Sample> fSamples;   // oldest first; the first one at or before the recent span
    std::uint64_t fTotalBytes = 0;
    std::uint64_t fTotalFiles = 0;
};

}   // namespace brimfile
