// Uuencoded text, the form in which file data and listings cross a shell
// session.
//
// A data line is one length character, four characters for every three
// bytes (an incomplete last group is padded), and a line feed; a full line
// carries 45 bytes. A 6-bit value v is sent as v + 32, except 0, which is
// sent as the grave accent "`" (never a blank, which some links strip from
// line ends). The receiver maps every character c to (c - 32) & 63, so the
// grave accent and the blank both read as 0. The data ends with a
// zero-length line ("`" or a blank, then a line feed), followed by "end".
//
// The decoder works in place and never reads outside the bytes it is given,
// whatever a line's length character claims: a line that is shorter than
// its length character says gives only the bytes its characters carry.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tessaray {

// Bytes of data on a full line.
inline constexpr int kUULineBytes = 45;
// Bytes of a full line on the wire: length character, 60 characters, line feed.
inline constexpr int kUULineSize = 62;
// Size of the carry area of a streaming decode.
inline constexpr int kUUCarrySize = 32768;

// The states of a streaming decode between two buffers.
inline constexpr int kUUStateLineStart = 1;   // at a line start (a partial line may wait in the carry)
inline constexpr int kUUStateSkipping = 2;    // skipping the rest of a line up to its line feed

// What decode answers.
inline constexpr int kUUDecodeEnd = 1;     // the zero-length line was reached (or the operation stopped)
inline constexpr int kUUDecodeMore = -1;   // the buffer ended first

// The character that carries a 6-bit value.
inline constexpr std::uint8_t uuChar(unsigned value) {
    value &= 63;
    return value ? static_cast<std::uint8_t>(value + 32) : static_cast<std::uint8_t>('`');
}

// The value a received character carries.
inline constexpr unsigned uuValue(std::uint8_t c) { return (static_cast<unsigned>(c) - 32u) & 63u; }

// Encodes count bytes (1 to 63; 45 for a full line) as one data line with its
// line feed into out, which must hold uuEncodedLineSize(count) bytes. Answers
// the number of bytes written.
int uuEncodeLine(const std::uint8_t* bytes, int count, std::uint8_t* out);

// The size of the line uuEncodeLine writes for count bytes.
inline constexpr int uuEncodedLineSize(int count) { return 1 + 4 * ((count + 2) / 3) + 1; }

// Decodes the data lines at the start of buffer (length bytes) in place: the
// decoded bytes are written over the start of the buffer and *decodedEnd
// points just past them.
//
// Whole-buffer mode (carry null): one complete reply in memory, decoded up to
// its zero-length line or the end of the bytes, whichever comes first. A NUL
// is stored after the decoded bytes when the zero-length line was reached.
// state and carryLength may be null.
//
// Streaming mode (carry an area of kUUCarrySize bytes): the stream arrives in
// buffers, and the caller puts the carried bytes (*carryLength of them) in
// front of the next buffer. *state starts at kUUStateLineStart for a new
// stream. A line that is cut by the buffer end is carried whole; a line whose
// data is complete but whose line feed has not arrived leaves the decoder
// skipping (kUUStateSkipping) into the next buffer. At the zero-length line
// written as the grave accent, what follows "`\nend\n" in the buffer is
// carried (its last kUUCarrySize bytes when longer) so that the caller can
// look for the end of the remote command in it.
//
// status: when given and 0 (the operation was cancelled), the decoder stops
// and answers kUUDecodeEnd.
//
// Answers kUUDecodeEnd when the zero-length line was reached, kUUDecodeMore
// when the buffer ended first.
int decode(std::uint8_t* buffer, std::ptrdiff_t length, int* state, std::uint8_t* carry, int* carryLength,
           std::uint8_t** decodedEnd, const std::atomic<int>* status);

}   // namespace tessaray
