// The byte-copy loops of binary FTP transfers: the data connection into a
// local file (downloads) and a local file into the data connection
// (uploads). A download does not pass the bytes through a buffer of ours:
// it splices them from the socket into a pipe and from the pipe into the
// file in pieces of at most kFilePiece bytes; where the kernel refuses that
// for a descriptor (a file opened for appending, a device, a socket that
// takes no splice) the same loop falls back to plain receives and writes.
// An upload reads the file in blocks of 128 KiB and sends them (measured
// against a local server, sendfile was no faster: the receiving end bounds
// an upload).
//
// Every wait is a poll of at most `wakeUp` seconds (a download's socket is
// non-blocking for the copy, and as it was after; sends never block): between
// waits the loop asks `stopped` and ends an idle time-out, so a Stop or a
// silent peer ends the copy within one wake-up.
#pragma once

#include "platform/core/Clock.h"

#include <cstddef>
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

struct TYDataCopyOptions {
    // Asked after every piece and at every wake-up; true ends the copy.
    std::function<bool()> stopped;
    // Told the size of every piece that went through.
    std::function<void(double)> progress;
    // Seconds without a byte moving after which the copy ends; 0 for none.
    double idleTimeout = 0;
    // The longest single wait, in seconds.
    double wakeUp = 0.5;
    // Downloads: the most bytes that may arrive (-1: no limit). A piece that
    // goes beyond it ends the copy with Surplus and is not written.
    double limit = -1;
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
// Sends fileFD from its current position to its end on socketFD.
TYDataCopyResult tySendFromFile(int fileFD, int socketFD, const TYDataCopyOptions& options);
// Sends the bytes on socketFD (a block of a converted upload).
TYDataCopyResult tySendBytes(int socketFD, const char* bytes, std::size_t count, const TYDataCopyOptions& options);

} // namespace tessaray
