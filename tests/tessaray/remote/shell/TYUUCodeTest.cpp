// The uuencoded streams of shell sessions: the line coder and the in-place
// decoder, the operation's upload encoder and download decoder, checked
// against each other, against the system's uuencode and uudecode, and
// against hostile input (run under AddressSanitizer by CI).

#include "tessaray/framework/ZNFileHandle.h"
#include "platform/core/Process.h"
#include "tessaray/remote/shell/TYRexecOperation.h"
#include "tessaray/remote/shell/TYUUCode.h"
#include "support/RealPeer.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tessaray;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kPrompt = "]-]-]";
constexpr const char* kNoSharutils =
    "sharutils (uuencode, uudecode) is not installed; scripts/install-deps test installs it";

Bytes randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

bool sharutilsAvailable() {
    for (const char* tool : {"uuencode", "uudecode"}) {
        auto result = platform::Process::run({.program = tool,
                                              .arguments = {"--version"},
                                              .output = platform::Process::Stream::null(),
                                              .error = platform::Process::Stream::null()});
        if (!result.started || !result.status.success()) {
            return false;
        }
    }
    return true;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

// The whole stream the upload writer sends for a local file: encode() of a
// new operation, its session writing into a file.
struct Upload {
    std::string stream;
    std::string errorString;
    int connStatus = 0;
    bool sessionOpen = false;
};

Upload uploadFromDescriptor(int localFD, const std::string& outputPath) {
    auto op = platform::make<TYRexecOperation>();
    const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(out, 0);
    auto session = ZNFileHandle::newWithReadFD(out, out);
    op->targetHandle(session);
    auto local = ZNFileHandle::newWithReadFD(localFD, localFD);
    op->encode(local);
    Upload upload;
    upload.errorString = op->errorString();
    upload.connStatus = op->connStatus();
    upload.sessionOpen = session->isValidObject() != 0;
    EXPECT_EQ(op->isEncoding(), 0);
    session->closeFile();
    upload.stream = readFile(outputPath);
    return upload;
}

Upload uploadFile(const std::string& path, const std::string& outputPath) {
    const int in = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(in, 0) << path;
    return uploadFromDescriptor(in, outputPath);
}

// Decodes a whole reply in memory (a heap area of exactly its size).
struct WholeResult {
    int result;
    std::string decoded;
};

WholeResult decodeWhole(const std::string& reply) {
    // Exactly the reply's size, so that AddressSanitizer sees any byte past it.
    auto area = std::make_unique<std::uint8_t[]>(reply.size());
    std::memcpy(area.get(), reply.data(), reply.size());
    std::uint8_t* decodedEnd = nullptr;
    const int result =
        decode(area.get(), static_cast<std::ptrdiff_t>(reply.size()), nullptr, nullptr, nullptr, &decodedEnd, nullptr);
    EXPECT_GE(decodedEnd, area.get());
    EXPECT_LE(decodedEnd, area.get() + reply.size());
    return {result, std::string(area.get(), decodedEnd)};
}

// Feeds a stream to the streaming decoder in pieces, as the download does:
// each piece follows the carried bytes in a buffer of exactly that size.
struct StreamResult {
    int result = kUUDecodeMore;
    std::string decoded;
    std::string carried;   // what the decoder carried after its end
};

StreamResult decodePieces(const std::vector<std::string>& pieces) {
    StreamResult r;
    std::vector<std::uint8_t> carry(kUUCarrySize);
    int carryLength = 0;
    int state = kUUStateLineStart;
    std::atomic<int> status{1};
    for (const auto& piece : pieces) {
        const std::size_t size = static_cast<std::size_t>(carryLength) + piece.size();
        auto buffer = std::make_unique<std::uint8_t[]>(size);
        std::memcpy(buffer.get(), carry.data(), static_cast<std::size_t>(carryLength));
        std::memcpy(buffer.get() + carryLength, piece.data(), piece.size());
        std::uint8_t* decodedEnd = nullptr;
        r.result = decode(buffer.get(), static_cast<std::ptrdiff_t>(size), &state, carry.data(), &carryLength,
                          &decodedEnd, &status);
        EXPECT_GE(carryLength, 0);
        EXPECT_LE(carryLength, kUUCarrySize);
        EXPECT_LE(decodedEnd, buffer.get() + size);
        r.decoded.append(buffer.get(), decodedEnd);
        if (r.result == kUUDecodeEnd) {
            r.carried.assign(carry.data(), carry.data() + carryLength);
            break;
        }
    }
    return r;
}

// A session whose peer sends records: each record arrives as one read (a
// sequenced-packet socket keeps their bounds), so the tests decide exactly
// how the stream is cut. The peer keeps the connection open after its last
// record, as a shell does after its prompt, until the test ends (or closes
// at once when asked).
class PeerSession {
public:
    PeerSession(std::vector<std::string> records, bool closeAfterLast = false) {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
        session = ZNFileHandle::newWithReadFD(fds[0], fds[0]);
        peer_ = fds[1];
        writer_ = std::thread([this, records = std::move(records), closeAfterLast] {
            for (const auto& r : records) {
                if (!r.empty() && ::send(peer_, r.data(), r.size(), MSG_NOSIGNAL) < 0) {
                    break;
                }
            }
            if (!closeAfterLast) {
                std::unique_lock lock(mutex_);
                if (!released_.wait_for(lock, std::chrono::seconds(60), [this] { return release_; })) {
                    gaveUp_ = true;
                }
            }
            ::close(peer_);
        });
    }
    ~PeerSession() {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
        session->closeFile();   // wakes a writer blocked on a full socket
        writer_.join();
        EXPECT_FALSE(gaveUp_) << "the session's peer waited 60 s for the test to end";
    }

    platform::Ref<ZNFileHandle> session;

private:
    int peer_ = -1;
    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    bool gaveUp_ = false;
};

// Cuts a text into records of at most size bytes.
std::vector<std::string> records(const std::string& all, std::size_t size) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < all.size(); at += size) {
        out.push_back(all.substr(at, size));
    }
    return out;
}

class UUStreamTest : public testsupport::ScratchFolder {
protected:
    std::string path(const std::string& name) const { return dir + "/" + name; }

    // decodeStream of a new operation on a session fed with the records.
    struct Download {
        std::optional<std::string> error;
        std::string bytes;
    };
    Download download(const std::vector<std::string>& recs, const std::optional<std::string>& endText = kPrompt,
                      bool closeAfterLast = false) {
        auto op = platform::make<TYRexecOperation>();
        PeerSession peer(recs, closeAfterLast);
        const std::string target = path("downloaded");
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        Download d;
        d.error = op->decodeStream(peer.session, fd, endText);
        ::close(fd);
        d.bytes = readFile(target);
        return d;
    }
};

// --- the encoder -------------------------------------------------------------

TEST_F(UUStreamTest, UploadStreamHasFullLinesAShortLastLineAndTheEndLines) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> lineLengths;   // wire bytes of each data line
        char lastLengthChar;
    };
    const Case cases[] = {
        {0, {}, 0}, {1, {6}, '!'}, {44, {1 + 60 + 1}, 'L'}, {45, {62}, 'M'}, {46, {62, 6}, '!'}, {90, {62, 62}, 'M'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        writeFile(path("in"), text(randomBytes(c.size, 7)));
        const Upload up = uploadFile(path("in"), path("out"));
        EXPECT_EQ(up.connStatus, TYConnStatus::Running);
        EXPECT_EQ(up.errorString, "");
        const std::string tail = "`\nend\nDDDendDDD\n";
        ASSERT_GE(up.stream.size(), tail.size());
        EXPECT_EQ(up.stream.substr(up.stream.size() - tail.size()), tail);
        std::size_t at = 0;
        for (std::size_t length : c.lineLengths) {
            const std::size_t lineFeed = up.stream.find('\n', at);
            EXPECT_EQ(lineFeed - at + 1, length);
            at = lineFeed + 1;
        }
        EXPECT_EQ(up.stream.size() - at, tail.size());
        if (c.lastLengthChar) {
            const std::size_t last = up.stream.rfind('\n', up.stream.size() - tail.size() - 2);
            EXPECT_EQ(up.stream[last == std::string::npos ? 0 : last + 1], c.lastLengthChar);
        }
    }
}

TEST_F(UUStreamTest, ZeroIsSentAsTheGraveAccentAndBothGraveAndBlankDecodeAsZero) {
    writeFile(path("in"), std::string(45, '\0') + "Cat");
    const Upload up = uploadFile(path("in"), path("out"));
    EXPECT_EQ(up.stream, "M" + std::string(60, '`') + "\n#0V%T\n`\nend\nDDDendDDD\n");

    // Blanks where the encoder puts grave accents, and a blank zero-length line.
    const std::string withBlanks = "M" + std::string(60, ' ') + "\n#0V%T\n \nend\n";
    for (const std::string& reply : {up.stream, withBlanks}) {
        const WholeResult whole = decodeWhole(reply);
        EXPECT_EQ(whole.result, kUUDecodeEnd);
        EXPECT_EQ(whole.decoded, std::string(45, '\0') + "Cat");
        const StreamResult streamed = decodePieces({reply});
        EXPECT_EQ(streamed.result, kUUDecodeEnd);
        EXPECT_EQ(streamed.decoded, std::string(45, '\0') + "Cat");
    }
}

TEST_F(UUStreamTest, FailedLocalReadEndsTheStreamWithoutItsEndLinesAndStopsTheOperation) {
    // A folder opens but cannot be read.
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    const Upload up = uploadFromDescriptor(folder, path("out"));
    EXPECT_EQ(up.stream.find("end"), std::string::npos) << up.stream;
    EXPECT_EQ(up.stream.find('`'), std::string::npos) << up.stream;
    EXPECT_EQ(up.connStatus, TYConnStatus::Stopped);
    EXPECT_NE(up.errorString.find("Failed to read data:\n"), std::string::npos) << up.errorString;
    // The session is closed, so that whoever waits for the remote reply wakes.
    EXPECT_FALSE(up.sessionOpen);
}

TEST_F(UUStreamTest, FailedSessionWriteStopsTheOperationWithItsReason) {
    writeFile(path("in"), text(randomBytes(100000, 3)));
    auto op = platform::make<TYRexecOperation>();
    writeFile(path("readonly"), "");
    const int readOnly = ::open(path("readonly").c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    op->targetHandle(ZNFileHandle::newWithReadFD(readOnly, readOnly));
    const int in = ::open(path("in").c_str(), O_RDONLY);
    op->encode(ZNFileHandle::newWithReadFD(in, in));
    EXPECT_EQ(op->connStatus(), TYConnStatus::Stopped);
    EXPECT_EQ(op->errorString().rfind("Failed to write data:\n", 0), 0u) << op->errorString();
    EXPECT_GT(op->errorString().size(), std::string("Failed to write data:\n").size());
}

TEST_F(UUStreamTest, CancelledOperationSendsNothing) {
    writeFile(path("in"), "data");
    auto op = platform::make<TYRexecOperation>();
    const int out = ::open(path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    op->targetHandle(ZNFileHandle::newWithReadFD(out, out));
    op->connStatus(TYConnStatus::Stopped);
    const int in = ::open(path("in").c_str(), O_RDONLY);
    op->encode(ZNFileHandle::newWithReadFD(in, in));
    EXPECT_EQ(readFile(path("out")), "");
    EXPECT_EQ(op->isEncoding(), 0);
}

// --- the decoder ---------------------------------------------------------------

TEST(UUDecode, StreamCutAtEveryByteDecodesAsTheWholeStream) {
    // Three data lines (one short), the end and the prompt.
    Bytes data = randomBytes(100, 11);
    data[5] = 0;
    std::string lines;
    std::uint8_t line[kUULineSize];
    for (std::size_t at = 0; at < data.size(); at += kUULineBytes) {
        const int count = static_cast<int>(std::min<std::size_t>(kUULineBytes, data.size() - at));
        lines.append(line, line + uuEncodeLine(data.data() + at, count, line));
    }
    const std::string stream = lines + "`\nend\n" + kPrompt;
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        const StreamResult r = decodePieces({stream.substr(0, cut), stream.substr(cut)});
        EXPECT_EQ(r.result, kUUDecodeEnd);
        EXPECT_EQ(r.decoded, text(data));
        if (cut <= lines.size()) {
            // The carry after the end holds what followed "end": the prompt.
            EXPECT_EQ(r.carried, kPrompt);
        }
    }
    // Every line cut into single bytes.
    std::vector<std::string> bytes;
    for (char c : stream) {
        bytes.emplace_back(1, c);
    }
    EXPECT_EQ(decodePieces(bytes).decoded, text(data));
}

TEST(UUDecode, HostileRepliesStayInsideTheirBytes) {
    struct Case {
        const char* name;
        std::string reply;
        int result;
        std::string decoded;
    };
    const std::string cat = "#0V%T";   // "Cat"
    const Case cases[] = {
        {"empty", "", kUUDecodeMore, ""},
        {"length character alone", "M", kUUDecodeMore, ""},
        {"length character and line feed", "M\n", kUUDecodeMore, ""},
        {"63 claimed, one group, no line feed", "_" + cat.substr(1), kUUDecodeMore, "Cat"},
        {"line without its line feed", cat, kUUDecodeMore, "Cat"},
        {"45 claimed, one group given", "M" + cat.substr(1) + "\n`\n", kUUDecodeEnd, "Cat"},
        {"short line does not eat the next one", "M0V%T0V\n" + cat + "\n`\n", kUUDecodeEnd,
         "CatC"
         "Cat"},
        {"empty lines", "\n\n" + cat + "\n\n`\n", kUUDecodeEnd, "Cat"},
        {"carriage returns", cat + "\r\n`\r\n", kUUDecodeEnd, "Cat"},
        {"only the zero-length line", "`", kUUDecodeEnd, ""},
        {"blank zero-length line", " \nend\n", kUUDecodeEnd, ""},
        {"two characters for one byte", "!0V\n`\n", kUUDecodeEnd, "C"},
        {"one character for one byte", "!0\n`\n", kUUDecodeEnd, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WholeResult whole = decodeWhole(c.reply);
        EXPECT_EQ(whole.result, c.result);
        EXPECT_EQ(whole.decoded, c.decoded);
    }

    // Random replies of the characters that matter, whole and streamed in
    // random pieces: every access stays in bounds (AddressSanitizer) and the
    // decoded bytes never outgrow what was read.
    std::mt19937 generator(5);
    const std::string alphabet = "`` \n\n\r!#MLZ_~0V%T$(\\\xff";
    for (int round = 0; round < 3000; ++round) {
        std::string reply(generator() % 300, ' ');
        for (char& c : reply) {
            c = alphabet[generator() % alphabet.size()];
        }
        const WholeResult whole = decodeWhole(reply);
        EXPECT_LE(whole.decoded.size(), reply.size());
        std::vector<std::string> pieces;
        for (std::size_t at = 0; at < reply.size();) {
            const std::size_t n = 1 + generator() % 90;
            pieces.push_back(reply.substr(at, n));
            at += n;
        }
        const StreamResult streamed = decodePieces(pieces);
        EXPECT_LE(streamed.decoded.size(), reply.size());
    }
}

TEST(UUDecode, TailAfterTheEndNeverOverfillsTheCarry) {
    const std::string tail(kUUCarrySize + 5000, 'x');
    const std::string stream = "#0V%T\n`\nend\n" + tail.substr(0, tail.size() - 5) + kPrompt;
    const StreamResult r = decodePieces({stream});
    EXPECT_EQ(r.result, kUUDecodeEnd);
    EXPECT_EQ(r.decoded, "Cat");
    ASSERT_EQ(r.carried.size(), static_cast<std::size_t>(kUUCarrySize));
    // The latest bytes are kept: they hold the prompt.
    EXPECT_EQ(r.carried.substr(r.carried.size() - 5), kPrompt);
}

TEST(UUDecode, CancelledOperationStopsTheDecoder) {
    std::string reply = "#0V%T\n#0V%T\n`\n";
    std::vector<std::uint8_t> buffer(reply.begin(), reply.end());
    std::vector<std::uint8_t> carry(kUUCarrySize);
    int carryLength = 0, state = kUUStateLineStart;
    std::uint8_t* decodedEnd = nullptr;
    std::atomic<int> status{0};
    EXPECT_EQ(decode(buffer.data(), static_cast<std::ptrdiff_t>(buffer.size()), &state, carry.data(), &carryLength,
                     &decodedEnd, &status),
              kUUDecodeEnd);
    EXPECT_EQ(decodedEnd, buffer.data());
}

// --- the download decoder on a session ------------------------------------------

TEST_F(UUStreamTest, DownloadCutAtEveryByteArrivesWhole) {
    const Bytes data = randomBytes(100, 13);
    std::string lines;
    std::uint8_t line[kUULineSize];
    for (std::size_t at = 0; at < data.size(); at += kUULineBytes) {
        const int count = static_cast<int>(std::min<std::size_t>(kUULineBytes, data.size() - at));
        lines.append(line, line + uuEncodeLine(data.data() + at, count, line));
    }
    // Text before the header (a banner, the shell's noise), the header, the
    // data, the end and the prompt.
    const std::string stream = "Last login: never\nbegin 644 f-o_++_o-f\n" + lines + "`\nend\n" + kPrompt;
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Download d = download({stream.substr(0, cut), stream.substr(cut)});
        EXPECT_EQ(d.error, std::nullopt);
        EXPECT_EQ(d.bytes, text(data));
    }
}

TEST_F(UUStreamTest, DownloadEndsAtThePromptInTheSameReadOrALaterOne) {
    const std::string stream = "begin 644 x\n#0V%T\n`\nend\n";
    // With the last data line, in a read of its own, cut in two.
    const std::vector<std::vector<std::string>> cuts = {
        {stream + kPrompt},
        {stream, kPrompt},
        {stream + "]-]", "-]"},
        {"begin 644 x\n#0V%T\n", "`\nend\n]-]-]"},
    };
    for (const auto& recs : cuts) {
        const Download d = download(recs);
        EXPECT_EQ(d.error, std::nullopt);
        EXPECT_EQ(d.bytes, "Cat");
    }
    // Without an end text the zero-length line ends the stream.
    const Download d = download({stream}, std::nullopt);
    EXPECT_EQ(d.error, std::nullopt);
    EXPECT_EQ(d.bytes, "Cat");
}

TEST_F(UUStreamTest, DownloadFailures) {
    struct Case {
        const char* name;
        std::vector<std::string> records;
        bool closeAfterLast;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        // The remote command failed before its encoder started.
        {"prompt before any header", {"cat: x: No such file or directory\n]-]-]"}, false, "Decode Error"},
        {"prompt, then later a header", {"]-]-]", "begin 644 x\n#0V%T\n`\nend\n]-]-]"}, false, "Decode Error"},
        {"closed before any header", {"no such command\n"}, true, "Decode Error"},
        {"closed in the middle of the data", {"begin 644 x\n#0V%T\n#0V"}, true, "Decode Error"},
        {"prompt in the middle of the data", {"begin 644 x\n#0V%T\n", "]-]-]"}, false, "Decode Error"},
        // All data in, only the prompt missing: the file is whole.
        {"closed after the data", {"begin 644 x\n#0V%T\n`\nend\n"}, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(download(c.records, kPrompt, c.closeAfterLast).error, c.error);
    }
}

TEST_F(UUStreamTest, DownloadIntoAnUnwritableFileFails) {
    auto op = platform::make<TYRexecOperation>();
    PeerSession peer({"begin 644 x\n#0V%T\n`\nend\n]-]-]"});
    writeFile(path("readonly"), "");
    const int fd = ::open(path("readonly").c_str(), O_RDONLY);
    EXPECT_EQ(op->decodeStream(peer.session, fd, std::string(kPrompt)), "Failed to write data, operation failed");
    ::close(fd);
}

TEST_F(UUStreamTest, CancelledDownloadReadsNothing) {
    auto op = platform::make<TYRexecOperation>();
    op->connStatus(TYConnStatus::Stopped);
    PeerSession peer({"begin 644 x\n#0V%T\n`\nend\n]-]-]"});
    EXPECT_EQ(op->decodeStream(peer.session, -1, std::string(kPrompt)), std::nullopt);
}

// --- against the system's uuencode and uudecode -----------------------------------

TEST_F(UUStreamTest, RoundTripsWithSharutilsBothWays) {
    REQUIRE_REAL_PEER(sharutilsAvailable(), kNoSharutils);
    for (std::size_t size : {0u, 1u, 44u, 45u, 46u, 1u << 20}) {
        SCOPED_TRACE(size);
        const std::string data = text(randomBytes(size, static_cast<unsigned>(size) + 1));
        writeFile(path("in"), data);

        // Ours to uudecode: the begin line, then what the writer sends.
        const Upload up = uploadFile(path("in"), path("ours.uu"));
        writeFile(path("ours.uu"), "begin 600 remote-name\n" + up.stream);
        auto decoded =
            platform::Process::run({.program = "uudecode", .arguments = {"-o", path("theirs.out"), path("ours.uu")}});
        ASSERT_TRUE(decoded.status.success()) << decoded.error;
        EXPECT_TRUE(readFile(path("theirs.out")) == data);

        // uuencode's lines are ours, byte for byte.
        auto encoded = platform::Process::run({.program = "uuencode",
                                               .arguments = {path("in"), "f-o_++_o-f"},
                                               .output = platform::Process::Stream::pipe(),
                                               .error = platform::Process::Stream::pipe()});
        ASSERT_TRUE(encoded.status.success()) << encoded.error;
        const std::size_t body = encoded.output.find('\n') + 1;
        const std::string ourLines = up.stream.substr(0, up.stream.size() - std::string("DDDendDDD\n").size());
        EXPECT_TRUE(encoded.output.substr(body) == ourLines);

        // uuencode's stream, as a shell prints it, through the download.
        const Download d = download(records("\n" + encoded.output + kPrompt, 4000));
        EXPECT_EQ(d.error, std::nullopt);
        EXPECT_TRUE(d.bytes == data);
    }
}

}   // namespace
