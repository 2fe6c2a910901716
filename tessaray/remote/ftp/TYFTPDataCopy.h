// The byte-copy loops of binary FTP transfers: the data connection into a
// local file (downloads) and a local file into the data connection
// (uploads). A download does not pass the bytes through a buffer of ours:
// it splices them from the socket into a pipe and from the pipe into the
// file in pieces of at most kFilePiece bytes; where the kernel refuses that
// for a descriptor (a file opened for appending, a device, a socket that
// takes no splice) the same loop falls back to plain receives and writes.
// An upload reads the file in blocks of 128 KiB and sends them (measured
// against a local server, sendfile was no faster: the receiving end bounds
// an upload). An upload's progress counts what the peer has acknowledged,
// not what the socket took: its send buffer may hold megabytes, so an upload
// ends only once they have left, its progress following them meanwhile.
//
// Every wait is a poll of at most `wakeUp` seconds (a download's socket is
// non-blocking for the copy, and as it was after; sends never block): between
// waits the loop asks `stopped` and ends an idle time-out, so a Stop or a
// silent peer ends the copy within one wake-up.
#pragma once

#include "platform/core/Clock.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tessaray {

// How a copy ended.
enum class TYDataCopyEnd {
    Done,            // the peer closed the data connection (download) or the file ended (upload)
    Stopped,         // `stopped` answered true
    TimedOut,        // no byte moved for `idleTimeout` seconds
    ReceiveFailed,   // the data connection failed while receiving
    SendFailed,      // the data connection failed while sending
    ReadFailed,      // the local file could not be read
    WriteFailed,     // the local file could not be written (a full disk, ...)
    Surplus,         // more than `limit` bytes arrived; none of the excess piece was written
};

struct TYDataCopyResult {
    TYDataCopyEnd end = TYDataCopyEnd::Done;
    double bytes = 0;   // bytes written into the file, or sent to the peer
    int error = 0;      // errno of a failure, else 0
};

// An upload's count of what it handed to the data connection and what of
// that its progress has been told: progress follows what the peer has
// acknowledged, so the socket's unsent bytes are told only once they have
// left (or, by the caller, once the server's final reply says the file is
// whole: the rest is handed - told).
struct TYSendTally {
    double handed = 0;
    double told = 0;
};

struct TYDataCopyOptions {
    // Asked after every piece and at every wake-up; true ends the copy.
    std::function<bool()> stopped;
    // Told the size of every piece that went through: for a download what was
    // written, for an upload what has left the machine.
    std::function<void(double)> progress;
    // Uploads: the count kept across the blocks of one data connection; none
    // keeps one for each call.
    TYSendTally* tally = nullptr;
    // Seconds without a byte moving after which the copy ends; 0 for none.
    double idleTimeout = 0;
    // The longest single wait, in seconds.
    double wakeUp = 0.5;
    // Downloads: the most bytes that may arrive (-1: no limit). A piece that
    // goes beyond it ends the copy with Surplus and is not written.
    long long limit = -1;
    // Where the idle time-out reads the time.
    const platform::Clock* clock = &platform::SystemClock::shared();
};

// The largest piece written into a file at once: larger writes make the file
// system take large blocks of free memory for its pages at a time, which is
// slow where memory has to be faulted in from a virtual machine's host.
constexpr std::size_t kFilePiece = 128 * 1024;
// The most taken from the socket at once.
constexpr std::size_t kSocketPiece = 1024 * 1024;

// Copies everything that arrives on socketFD into fileFD at its current
// position, until the peer closes the connection.
TYDataCopyResult tyReceiveIntoFile(int socketFD, int fileFD, const TYDataCopyOptions& options);
// Sends fileFD from its current position to its end on socketFD, and ends
// once the peer has acknowledged every byte.
TYDataCopyResult tySendFromFile(int fileFD, int socketFD, const TYDataCopyOptions& options);
// Sends the bytes on socketFD (a block of a converted upload); it ends once
// the socket took them.
TYDataCopyResult tySendBytes(int socketFD, const char* bytes, std::size_t count, const TYDataCopyOptions& options);
// After the last block: ends once the peer has acknowledged every byte the
// socket holds (or cannot say), telling progress as they leave.
TYDataCopyResult tyWaitUntilSent(int socketFD, const TYDataCopyOptions& options);

// Whether a file's content is text that a text-mode transfer may convert.
// A file sent in text mode because of its name (the "by kind" transfer
// type) is converted only when its content passes; otherwise it moves in
// binary. The rule:
// - no control byte other than BEL, BS, TAB, LF, VT, FF, CR and ESC
//   (so no NUL, and none of 0x01-0x06, 0x0E-0x1A, 0x1C-0x1F);
// - in the site's text encoding: for UTF-8 (or an unset encoding) the
//   bytes must be valid UTF-8 (a sequence split between blocks is joined,
//   one cut at the end of the file is not text); a UTF-16 or UTF-32 site
//   never has convertible text, since converting its line ends byte by
//   byte would break it; single-byte and other multi-byte encodings
//   accept every other byte.
// The content is fed in blocks as it is read or received; once a block
// fails, the content stays "not text".
class TYTextContentCheck {
public:
    explicit TYTextContentCheck(std::uint32_t siteEncoding);
    // Feeds the next bytes; false once the content is known not to be text.
    bool feed(const char* bytes, std::size_t count);
    // The end of the content: false when it is not text (a cut sequence).
    bool finish();
    bool isText() const { return text_; }
    // Reads the whole file (from its start, on its own descriptor offset
    // untouched) and answers whether it is text; false when it cannot be read.
    static bool fileIsText(int fd, std::uint32_t siteEncoding);

private:
    bool text_ = true;
    bool utf8_ = false;
    int pending_ = 0;               // continuation bytes still expected
    unsigned char lowest_ = 0x80;   // bounds of the next continuation byte
    unsigned char highest_ = 0xBF;
};

}   // namespace tessaray
