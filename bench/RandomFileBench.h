// What the transfer benchmarks share: the median and spread of their rounds
// and the file of random bytes they move (the same bytes every run).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Half the range, in per cent of the median.
inline double spread(const std::vector<double>& v) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return 50.0 * (*hi - *lo) / median(v);
}

// Writes bytes random bytes (a fixed seed) to path, mode 0600; false when
// the file cannot be made or written.
inline bool makeRandomFile(const std::string& path, std::size_t bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block((1 << 20) / 8);
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes;) {
        for (auto& w : block) w = random();
        const std::size_t n = std::min(block.size() * 8, bytes - done);
        ok = ::write(fd, block.data(), n) == static_cast<ssize_t>(n);
        done += n;
    }
    ::close(fd);
    return ok;
}

}   // namespace bench
