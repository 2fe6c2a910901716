#include "tessaray/remote/shell/TYUUCode.h"

#include <cstring>

namespace tessaray {

int uuEncodeLine(const std::uint8_t* bytes, int count, std::uint8_t* out) {
    std::uint8_t* o = out;
    *o++ = uuChar(static_cast<unsigned>(count));
    int i = 0;
    for (; i + 3 <= count; i += 3) {
        const unsigned b0 = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
        o[0] = uuChar(b0 >> 2);
        o[1] = uuChar(((b0 & 3) << 4) | (b1 >> 4));
        o[2] = uuChar(((b1 & 15) << 2) | (b2 >> 6));
        o[3] = uuChar(b2 & 63);
        o += 4;
    }
    if (i < count) {
        // The last group is padded with zero bytes; the receiver ignores what
        // lies beyond the line's count.
        const unsigned b0 = bytes[i];
        const unsigned b1 = i + 1 < count ? bytes[i + 1] : 0;
        o[0] = uuChar(b0 >> 2);
        o[1] = uuChar(((b0 & 3) << 4) | (b1 >> 4));
        o[2] = uuChar((b1 & 15) << 2);
        o[3] = uuChar(0);
        o += 4;
    }
    *o++ = '\n';
    return static_cast<int>(o - out);
}

namespace {

// The characters a line of n bytes needs after its length character: four
// for every full group, two for one byte more, three for two.
inline std::ptrdiff_t charactersNeeded(unsigned n) {
    static constexpr std::ptrdiff_t extra[3] = {0, 2, 3};
    return 4 * static_cast<std::ptrdiff_t>(n / 3) + extra[n % 3];
}

// Decodes up to n bytes from the available characters at p. A line whose
// characters run out early gives only the bytes they carry. out never passes
// p (three bytes are written for every four characters read, and a group is
// read before its bytes are written), so decoding in place is safe.
inline std::uint8_t* decodeLine(const std::uint8_t* p, std::ptrdiff_t available, unsigned n, std::uint8_t* out) {
    while (n >= 3 && available >= 4) {
        const unsigned c0 = uuValue(p[0]), c1 = uuValue(p[1]), c2 = uuValue(p[2]), c3 = uuValue(p[3]);
        out[0] = static_cast<std::uint8_t>(c0 << 2 | c1 >> 4);
        out[1] = static_cast<std::uint8_t>(c1 << 4 | c2 >> 2);
        out[2] = static_cast<std::uint8_t>(c2 << 6 | c3);
        out += 3;
        p += 4;
        available -= 4;
        n -= 3;
    }
    // A last group of one or two bytes, or the bytes of a group cut short:
    // the k-th byte of a group needs k + 2 characters.
    if (n > 0 && available >= 2) {
        const unsigned c0 = uuValue(p[0]), c1 = uuValue(p[1]);
        const unsigned c2 = available >= 3 ? uuValue(p[2]) : 0;
        const unsigned c3 = available >= 4 ? uuValue(p[3]) : 0;
        const std::uint8_t group[3] = {static_cast<std::uint8_t>(c0 << 2 | c1 >> 4),
                                       static_cast<std::uint8_t>(c1 << 4 | c2 >> 2),
                                       static_cast<std::uint8_t>(c2 << 6 | c3)};
        std::ptrdiff_t k = available - 1;
        if (k > 3) {
            k = 3;
        }
        if (k > static_cast<std::ptrdiff_t>(n)) {
            k = n;
        }
        for (std::ptrdiff_t i = 0; i < k; ++i) {
            *out++ = group[i];
        }
    }
    return out;
}

}   // namespace

int decode(std::uint8_t* buffer, std::ptrdiff_t length, int* state, std::uint8_t* carry, int* carryLength,
           std::uint8_t** decodedEnd, const std::atomic<int>* status) {
    const bool streaming = carry != nullptr;
    if (length < 0 || buffer == nullptr) {
        length = 0;
    }
    std::uint8_t* const end = buffer + length;
    std::uint8_t* in = buffer;
    std::uint8_t* out = buffer;

    auto setCarry = [&](const std::uint8_t* from, std::ptrdiff_t count) {
        if (!streaming) {
            return;
        }
        if (count > kUUCarrySize) {
            // Never more than the carry holds: the latest bytes are the ones
            // that may hold the end of the remote command.
            from += count - kUUCarrySize;
            count = kUUCarrySize;
        }
        if (count > 0) {
            std::memmove(carry, from, static_cast<std::size_t>(count));
        }
        if (carryLength) {
            *carryLength = static_cast<int>(count);
        }
    };
    auto setState = [&](int s) {
        if (streaming && state) {
            *state = s;
        }
    };
    auto stop = [&](int result) {
        if (decodedEnd) {
            *decodedEnd = out;
        }
        return result;
    };

    bool skipping = streaming && state && *state == kUUStateSkipping;
    for (;;) {
        if (!skipping) {
            if (status && status->load() == 0) {
                return stop(kUUDecodeEnd);
            }
            if (in >= end) {
                setCarry(in, 0);
                setState(kUUStateLineStart);
                return stop(kUUDecodeMore);
            }
            const std::uint8_t lengthChar = *in;
            if (lengthChar == '\n') {
                // An empty line carries nothing (its line feed is not a
                // length character).
                ++in;
                continue;
            }
            const unsigned n = uuValue(lengthChar);
            if (n == 0) {
                // The end of the data. out <= in < end, so the NUL stays inside.
                const std::ptrdiff_t left = end - in;
                *out = 0;
                setState(kUUStateLineStart);
                if (lengthChar == '`' && left > 6) {
                    setCarry(in + 6, left - 6);
                } else {
                    setCarry(in, 0);
                }
                return stop(kUUDecodeEnd);
            }
            std::uint8_t* const chars = in + 1;
            const auto* lineFeed =
                static_cast<const std::uint8_t*>(std::memchr(chars, '\n', static_cast<std::size_t>(end - chars)));
            const std::uint8_t* lineEnd = lineFeed ? lineFeed : end;
            const std::ptrdiff_t needed = charactersNeeded(n);
            if (streaming && !lineFeed && end - in <= needed) {
                // Cut by the buffer end: the whole partial line waits for the
                // rest (at most 85 bytes, far below the carry's size).
                setCarry(in, end - in);
                setState(kUUStateLineStart);
                return stop(kUUDecodeMore);
            }
            std::ptrdiff_t available = lineEnd - chars;
            if (available > needed) {
                available = needed;
            }
            out = decodeLine(chars, available, n, out);
            in = chars + available;
        }
        skipping = false;
        // Skip to the line feed.
        auto* lineFeed = static_cast<std::uint8_t*>(std::memchr(in, '\n', static_cast<std::size_t>(end - in)));
        if (!lineFeed) {
            setCarry(in, 0);
            setState(kUUStateSkipping);
            return stop(kUUDecodeMore);
        }
        in = lineFeed + 1;
    }
}

}   // namespace tessaray
