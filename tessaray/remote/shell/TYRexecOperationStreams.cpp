// The uuencoded data streams of a shell session: the upload writer, which
// encodes a local file into the remote decoder's standard input, and the
// download decoder, which turns the remote encoder's output into a local
// file. Neither holds a file in memory: both work through fixed areas.

#include "tessaray/remote/shell/TYRexecOperation.h"
#include "tessaray/remote/shell/CommandParser.h"
#include "tessaray/remote/shell/TYUUCode.h"

#include "platform/core/Bundle.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace tessaray {

namespace {

// Size of the encoder's input and output areas.
constexpr int kEncodeAreaSize = 32768;
// The encoder writes its output once it exceeds three memory pages.
constexpr int kEncodeWriteBatch = 3 * 4096;
// The reads of the decoder: while it looks for the header, while it decodes.
constexpr int kHeaderReadSize = 32767;
constexpr int kDecodeReadSize = 65535;

// What ends an upload stream after its data: the remote decoder's "end"
// line, then the line at which the remote side stops reading.
constexpr std::string_view kUploadEndLines = "end\nDDDendDDD\n";
// The zero-length line.
constexpr std::string_view kZeroLengthLine = "`\n";

// The position of needle in the bytes, or npos.
std::size_t find(const platform::Data& bytes, std::size_t from, std::string_view needle) {
    if (needle.empty() || bytes.size() < needle.size() || from > bytes.size() - needle.size()) {
        return std::string_view::npos;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return text.find(needle, from);
}

// Writes every byte to the descriptor; false when a write fails.
bool writeAll(int fd, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

}   // namespace

// --- upload ------------------------------------------------------------------

void TYRexecOperation::encode(const platform::Ref<ZNFileHandle>& localFile) {
    _encoding.store(1);
    const platform::Ref<ZNFileHandle> target = targetHandle();
    encodeStream(localFile, target);
    // The end lines only follow a stream that was sent whole: without them
    // the remote decoder never completes a file from a stream cut short.
    if (connStatus() == TYConnStatus::Running && target) {
        const platform::Data endLines(kUploadEndLines.begin(), kUploadEndLines.end());
        target->writeData(endLines);
    }
    if (platform::logEnabled(4)) {
        platform::log(4, className(), "encode:", "Write finished\n");
    }
    _encoding.store(0);
}

void TYRexecOperation::encodeStream(const platform::Ref<ZNFileHandle>& localFile,
                                    const platform::Ref<ZNFileHandle>& target) {
    if (connStatus() != TYConnStatus::Running) {
        return;
    }
    // Stops the operation and closes the session: the transfer thread, which
    // waits for the remote decoder's reply on it, wakes up, and the remote
    // decoder gets no end line, so no short file is put in place.
    auto fail = [&](const std::string& key, int error) {
        std::string text = platform::localizedString(key);
        const std::size_t at = text.find("%@");
        const std::string reason = error ? std::strerror(error) : std::string();
        if (at != std::string::npos) {
            text.replace(at, 2, reason);
        }
        addToErrorString(text);
        connStatus(TYConnStatus::Stopped);
        if (target) {
            target->closeFile();
        }
    };
    if (!target) {
        fail("Failed to write data:\n%@", ENOTCONN);
        return;
    }

    const auto input = std::make_unique<std::uint8_t[]>(kEncodeAreaSize);
    const auto output = std::make_unique<std::uint8_t[]>(kEncodeAreaSize);
    int held = 0;
    int pending = 0;
    bool endOfFile = false;

    // Writes the pending output (and the zero-length line after it when asked).
    auto flush = [&](bool withZeroLine) {
        if (withZeroLine) {
            std::memcpy(output.get() + pending, kZeroLengthLine.data(), kZeroLengthLine.size());
            pending += static_cast<int>(kZeroLengthLine.size());
        }
        if (pending == 0) {
            return true;
        }
        if (target->writeBytes(output.get(), static_cast<unsigned>(pending)) <= 0) {
            const int error = errno;
            if (connStatus() == TYConnStatus::Running) {
                fail("Failed to write data:\n%@", error);
            }
            return false;
        }
        pending = 0;
        return true;
    };

    if (!localFile) {
        fail("Failed to read data:\n%@", EBADF);
        return;
    }
    const ZNFileHandle::Lease lease = localFile->leaseReadFD();
    const int fd = lease.fd();
    for (;;) {
        // Fill the input area until a full line is held or the file ends.
        while (held < kUULineBytes && !endOfFile) {
            if (connStatus() != TYConnStatus::Running) {
                return;
            }
            const ssize_t got =
                fd < 0 ? -1 : ::read(fd, input.get() + held, static_cast<std::size_t>(kEncodeAreaSize - held));
            if (got < 0) {
                if (fd >= 0 && errno == EINTR) {
                    continue;
                }
                // Only the end of the file completes a stream: a failed read
                // ends it without its end lines.
                fail("Failed to read data:\n%@", fd < 0 ? EBADF : errno);
                return;
            }
            if (got == 0) {
                endOfFile = true;
                break;
            }
            addToBytesTransferred(static_cast<double>(got));
            held += static_cast<int>(got);
        }
        if (connStatus() != TYConnStatus::Running) {
            return;
        }
        if (held == 0) {
            flush(true);
            return;
        }

        int at = 0;
        while (held - at >= kUULineBytes || (endOfFile && at < held)) {
            if (connStatus() != TYConnStatus::Running) {
                return;
            }
            const int count = std::min(kUULineBytes, held - at);
            pending += uuEncodeLine(input.get() + at, count, output.get() + pending);
            at += count;
            if (pending > kEncodeWriteBatch) {
                if (connStatus() != TYConnStatus::Running || !flush(false)) {
                    return;
                }
            }
        }
        if (endOfFile) {
            if (connStatus() == TYConnStatus::Running) {
                flush(true);
            }
            return;
        }
        // Fewer than a full line left: keep it for the next read.
        held -= at;
        std::memmove(input.get(), input.get() + at, static_cast<std::size_t>(held));
    }
}

// --- download ----------------------------------------------------------------

std::optional<std::string> TYRexecOperation::decodeStream(const platform::Ref<ZNFileHandle>& session, int target,
                                                          const std::optional<std::string>& endSequence) {
    const std::string decodeError = platform::localizedString("Decode Error");
    if (connStatus() != TYConnStatus::Running) {
        return std::nullopt;
    }
    if (!session) {
        return decodeError;
    }
    const std::string prompt = endSequence.value_or(std::string());
    // A session left anywhere but at its prompt would answer the next
    // command with the rest of this stream: it is closed unless the stream
    // was read to its end.
    bool inStep = false;
    struct CloseUnlessInStep {
        const platform::Ref<ZNFileHandle>& session;
        const bool& inStep;
        ~CloseUnlessInStep() {
            if (!inStep) {
                session->closeFile();
            }
        }
    } closeUnlessInStep{session, inStep};
    // Whether the bytes begin with the prompt: 1 yes, 0 no, -1 too few to tell.
    const auto startsWithPrompt = [&](const std::uint8_t* bytes, std::size_t count) {
        if (prompt.empty()) {
            return 0;
        }
        const std::size_t n = std::min(count, prompt.size());
        if (std::memcmp(bytes, prompt.data(), n) != 0) {
            return 0;
        }
        return n == prompt.size() ? 1 : -1;
    };

    // The receive buffer: the carried bytes followed by one read.
    platform::Data buffer;
    buffer.reserve(static_cast<std::size_t>(kUUCarrySize + kDecodeReadSize));

    // Finding the header: the line that begins with "begin". The lines
    // before it (the host's words) are skipped; the prompt at the start of
    // a line before it means the remote command ended without data.
    constexpr std::string_view header = "begin";
    for (;;) {
        if (connStatus() != TYConnStatus::Running) {
            return std::nullopt;
        }
        if (session->appendData(&buffer, kHeaderReadSize) <= 0) {
            return decodeError;
        }
        bool found = false;
        std::size_t lineStart = 0;
        for (;;) {
            const std::size_t lineFeed = find(buffer, lineStart, "\n");
            if (lineFeed == std::string_view::npos) {
                break;
            }
            const std::string_view line(reinterpret_cast<const char*>(buffer.data()) + lineStart, lineFeed - lineStart);
            lineStart = lineFeed + 1;
            if (line.substr(0, header.size()) == header) {
                found = true;
                break;
            }
        }
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(lineStart));
        if (found) {
            break;
        }
        // What is left is the start of a line.
        if (startsWithPrompt(buffer.data(), buffer.size()) == 1) {
            inStep = true;
            return decodeError;
        }
        if (buffer.size() > static_cast<std::size_t>(kHeaderReadSize)) {
            // A line too long to be anything but noise: only its tail is
            // kept, and it cannot begin a line.
            buffer.erase(buffer.begin(), buffer.end() - 1);
            buffer[0] = 'x';
        }
    }

    // Decoding, up to the zero-length line. The prompt cannot end the data:
    // where it would stand at the start of a data line, the remote command
    // ended in the middle of its data.
    const auto carry = std::make_unique<std::uint8_t[]>(kUUCarrySize);
    int carryLength = 0;
    int state = kUUStateLineStart;
    const std::atomic<int>* status = statusAddress();
    for (;;) {
        std::uint8_t* decodedEnd = buffer.data();
        const int result = decode(buffer.data(), static_cast<std::ptrdiff_t>(buffer.size()), &state, carry.get(),
                                  &carryLength, &decodedEnd, status);
        if (connStatus() != TYConnStatus::Running) {
            return std::nullopt;
        }
        const std::size_t count = static_cast<std::size_t>(decodedEnd - buffer.data());
        if (count > 0) {
            if (!writeAll(target, buffer.data(), count)) {
                return platform::localizedString("Failed to write data, operation failed");
            }
            addToBytesTransferred(static_cast<double>(count));
        }
        if (result == kUUDecodeEnd) {
            break;
        }
        if (state == kUUStateLineStart && carryLength > 0 &&
            startsWithPrompt(carry.get(), static_cast<std::size_t>(carryLength)) == 1) {
            inStep = true;
            return decodeError;
        }
        buffer.assign(carry.get(), carry.get() + carryLength);
        carryLength = 0;
        if (session->appendData(&buffer, kDecodeReadSize) <= 0) {
            return decodeError;
        }
    }

    // After the data: its end line, then the prompt at the start of a line.
    if (prompt.empty()) {
        return std::nullopt;
    }
    TYReplyEnd end(prompt);
    buffer.assign(carry.get(), carry.get() + carryLength);
    for (;;) {
        if (end.find(std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size())) !=
            std::string_view::npos) {
            inStep = true;
            return std::nullopt;
        }
        if (connStatus() != TYConnStatus::Running) {
            return std::nullopt;
        }
        if (buffer.size() > static_cast<std::size_t>(kDecodeReadSize)) {
            // Far more than an end line: not a stream this decoder knows.
            return decodeError;
        }
        if (session->appendData(&buffer, kHeaderReadSize) <= 0) {
            // The data is whole; only the prompt is missing, and the
            // session that ended goes.
            return std::nullopt;
        }
    }
}

}   // namespace tessaray
