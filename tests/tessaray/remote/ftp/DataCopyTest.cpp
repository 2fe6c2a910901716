// The byte-copy loops of binary FTP transfers on real loopback connections:
// every byte arrives in order whatever the size, a resumed file grows at its
// end, a surplus is not written, a full disk and a vanished peer fail, and a
// Stop or a silent peer ends a wait.
#include "tessaray/remote/ftp/TYFTPDataCopy.h"

#include "platform/core/TextEncoding.h"
#include "platform/core/VirtualClock.h"
#include "platform/net/SendQueue.h"
#include "platform/net/Socket.h"
#include "support/TempPath.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace tessaray;
using platform::net::Address;
using platform::net::Family;
using platform::net::Socket;

// A connected TCP pair on loopback: ours and the peer's end.
struct Connection {
    Socket ours, peer;
};

Connection connectOnLoopback(int peerReceiveBuffer = 0) {
    Connection c;
    Socket listener = Socket::listening(Address::loopback(Family::IPv4), 1);
    EXPECT_TRUE(listener.isValid());
    // The accepted socket takes the listener's receive buffer.
    if (peerReceiveBuffer > 0) listener.setReceiveBufferSize(peerReceiveBuffer);
    c.ours = Socket::stream(Family::IPv4);
    EXPECT_TRUE(c.ours.connect(listener.localAddress(), 10).ok());
    EXPECT_TRUE(listener.accept(c.peer, 10).ok());
    return c;
}

// Bytes of every value in an order that shows a lost or repeated piece.
std::string pattern(std::size_t size, unsigned seed = 1) {
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool isBlocking(int fd) { return !(::fcntl(fd, F_GETFL) & O_NONBLOCK); }

// Runs the copy on its own thread; a copy that does not end within the
// deadline fails the test (the connection is shut down to free it).
template <typename Copy> TYDataCopyResult withDeadline(Connection& c, Copy copy) {
    auto running = std::async(std::launch::async, copy);
    if (running.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the copy did not end";
        c.ours.shutdown();
        c.peer.shutdown();
    }
    return running.get();
}

class DataCopyTest : public ::testing::Test {
protected:
    std::string folder;

    void SetUp() override {
        std::string name = testsupport::TempPath("ty-ftp-copy-XXXXXX");
        ASSERT_TRUE(::mkdtemp(name.data()));
        folder = name;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string path(const std::string& name) const { return folder + "/" + name; }
};

TEST_F(DataCopyTest, DownloadsEveryByteInOrder) {
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, kFilePiece - 1, kFilePiece + 1, 3 * kSocketPiece + 12345}) {
        SCOPED_TRACE(size);
        Connection c = connectOnLoopback();
        const std::string sent = pattern(size, static_cast<unsigned>(size));
        std::thread server([&] {
            c.peer.sendAll(sent);
            c.peer.close();
        });
        const int fd = ::open(path("down").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        double reported = 0;
        TYDataCopyOptions options;
        options.progress = [&](double n) { reported += n; };
        const TYDataCopyResult result = tyReceiveIntoFile(c.ours.fd(), fd, options);
        server.join();
        ::close(fd);
        EXPECT_EQ(result.end, TYDataCopyEnd::Done);
        EXPECT_EQ(result.bytes, static_cast<double>(size));
        EXPECT_EQ(reported, static_cast<double>(size));
        EXPECT_TRUE(readFile(path("down")) == sent);
        // The socket is handed back as it came.
        EXPECT_TRUE(isBlocking(c.ours.fd()));
    }
}

TEST_F(DataCopyTest, DownloadsIntoResumedFilesAndRefusedTargets) {
    const std::string head = "0123456789";
    const std::string tail = pattern(kSocketPiece + 7);
    auto download = [&](int fd, const std::string& sent, double limit) {
        Connection c = connectOnLoopback();
        std::thread server([&] {
            c.peer.sendAll(sent);
            c.peer.close();
        });
        TYDataCopyOptions options;
        options.limit = limit;
        const TYDataCopyResult result = tyReceiveIntoFile(c.ours.fd(), fd, options);
        // A copy that ended early leaves the peer sending: closing ends that.
        c.ours.close();
        server.join();
        return result;
    };
    // A file opened for appending takes no splice; one positioned at its end does.
    for (const bool append : {true, false}) {
        SCOPED_TRACE(append ? "appending" : "positioned at the end");
        std::ofstream(path("resumed"), std::ios::binary) << head;
        const int fd = ::open(path("resumed").c_str(), O_WRONLY | (append ? O_APPEND : 0));
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::lseek(fd, 0, SEEK_END), static_cast<off_t>(head.size()));
        const TYDataCopyResult result = download(fd, tail, static_cast<double>(tail.size()));
        ::close(fd);
        EXPECT_EQ(result.end, TYDataCopyEnd::Done);
        EXPECT_TRUE(readFile(path("resumed")) == head + tail);
    }
    // More than the limit: the piece beyond it is not written.
    {
        const int fd = ::open(path("surplus").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const TYDataCopyResult result = download(fd, pattern(4 * kSocketPiece), 1000);
        ::close(fd);
        EXPECT_EQ(result.end, TYDataCopyEnd::Surplus);
        EXPECT_LE(std::filesystem::file_size(path("surplus")), 1000u);
        EXPECT_EQ(static_cast<double>(std::filesystem::file_size(path("surplus"))), result.bytes);
    }
    // A full disk.
    {
        const int full = ::open("/dev/full", O_WRONLY);
        ASSERT_GE(full, 0);
        const TYDataCopyResult result = download(full, tail, -1);
        ::close(full);
        EXPECT_EQ(result.end, TYDataCopyEnd::WriteFailed);
        EXPECT_EQ(result.error, ENOSPC);
    }
}

TEST_F(DataCopyTest, UploadsFromTheFilesPosition) {
    struct Case {
        std::size_t size;
        off_t from;
    };
    for (const Case& k : {Case{0, 0}, Case{1, 0}, Case{kFilePiece + 3, 0}, Case{3 * kSocketPiece + 5, 1000}}) {
        SCOPED_TRACE(k.size);
        const std::string contents = pattern(k.size, 7);
        std::ofstream(path("up"), std::ios::binary) << contents;
        Connection c = connectOnLoopback();
        std::string arrived;
        std::thread server([&] {
            char block[65536];
            for (;;) {
                const auto r = c.peer.receive(block, sizeof block);
                if (!r.ok()) break;
                arrived.append(block, r.count);
            }
        });
        const int fd = ::open(path("up").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::lseek(fd, k.from, SEEK_SET), k.from);
        double reported = 0;
        TYSendTally tally;
        TYDataCopyOptions options;
        options.progress = [&](double n) { reported += n; };
        options.tally = &tally;
        const TYDataCopyResult result = tySendFromFile(fd, c.ours.fd(), options);
        ::close(fd);
        EXPECT_TRUE(isBlocking(c.ours.fd()));
        c.ours.close();
        server.join();
        EXPECT_EQ(result.end, TYDataCopyEnd::Done);
        EXPECT_EQ(result.bytes, static_cast<double>(k.size - static_cast<std::size_t>(k.from)));
        // Progress is told what left the socket; the tally keeps the rest.
        EXPECT_EQ(tally.handed, result.bytes);
        EXPECT_EQ(reported, tally.told);
        EXPECT_LE(reported, result.bytes);
        EXPECT_TRUE(arrived == contents.substr(static_cast<std::size_t>(k.from)));
    }
    // A source that is no regular file (a pipe), and a block of a converted upload.
    {
        const std::string contents = pattern(200000, 9);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::thread writer([&] {
            std::size_t done = 0;
            while (done < contents.size()) {
                const ssize_t n = ::write(ends[1], contents.data() + done, contents.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            ::close(ends[1]);
        });
        Connection c = connectOnLoopback();
        std::string arrived;
        std::thread server([&] {
            char block[65536];
            for (;;) {
                const auto r = c.peer.receive(block, sizeof block);
                if (!r.ok()) break;
                arrived.append(block, r.count);
            }
        });
        const TYDataCopyResult piped = tySendFromFile(ends[0], c.ours.fd(), {});
        writer.join();
        ::close(ends[0]);
        const TYDataCopyResult block = tySendBytes(c.ours.fd(), "end", 3, {});
        c.ours.close();
        server.join();
        EXPECT_EQ(piped.end, TYDataCopyEnd::Done);
        EXPECT_EQ(block.end, TYDataCopyEnd::Done);
        EXPECT_TRUE(arrived == contents + "end");
    }
}

// A file the socket's buffers hold whole is handed at once; the peer takes
// it only once it waits there. The upload ends when the peer has every
// byte, and by then its progress was told all of them: a file is not shown
// as sent while it still waits to leave the machine.
TEST_F(DataCopyTest, AnUploadEndsOnceThePeerHasEveryByte) {
    const std::string contents = pattern(256 * 1024, 11);
    std::ofstream(path("up"), std::ios::binary) << contents;
    Connection c = connectOnLoopback(16384);
    ASSERT_TRUE(c.ours.setSendBufferSize(1 << 20).ok());
    std::string arrived;
    std::atomic<bool> ended{false};
    const int ours = c.ours.fd();
    std::thread peer([&] {
        // Most of the file waits in our socket before the peer reads.
        testsupport::waitUntil([&] { return ended || platform::net::unsentBytes(ours) >= 128 * 1024; },
                               "the file to wait in the socket");
        char block[65536];
        for (;;) {
            const auto r = c.peer.receive(block, sizeof block);
            if (!r.ok()) break;
            arrived.append(block, r.count);
        }
    });
    const int fd = ::open(path("up").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    double reported = 0;
    TYSendTally tally;
    TYDataCopyOptions options;
    options.progress = [&](double n) { reported += n; };
    options.tally = &tally;
    const TYDataCopyResult result = withDeadline(c, [&] { return tySendFromFile(fd, ours, options); });
    ended = true;
    ::close(fd);
    EXPECT_EQ(result.end, TYDataCopyEnd::Done);
    EXPECT_EQ(platform::net::unsentBytes(c.ours.fd()), 0);
    EXPECT_EQ(reported, static_cast<double>(contents.size()));
    EXPECT_EQ(tally.told, tally.handed);
    c.ours.close();
    peer.join();
    EXPECT_TRUE(arrived == contents);
}

TEST_F(DataCopyTest, VanishedPeerFailsTheUploadWithoutASignal) {
    // The test process keeps the default SIGPIPE action: a raised signal
    // would end it.
    const std::string contents = pattern(8 * kSocketPiece, 3);
    std::ofstream(path("up"), std::ios::binary) << contents;
    for (const bool wholeFile : {true, false}) {
        SCOPED_TRACE(wholeFile ? "file" : "block");
        Connection c = connectOnLoopback();
        c.peer.close();
        const int fd = ::open(path("up").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        TYDataCopyResult result;
        for (int i = 0; i < 20 && result.end == TYDataCopyEnd::Done; ++i) {
            ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
            result = wholeFile ? tySendFromFile(fd, c.ours.fd(), {})
                               : tySendBytes(c.ours.fd(), contents.data(), contents.size(), {});
        }
        ::close(fd);
        EXPECT_EQ(result.end, TYDataCopyEnd::SendFailed);
        EXPECT_TRUE(result.error == EPIPE || result.error == ECONNRESET) << result.error;
    }
}

TEST_F(DataCopyTest, StopAndIdleTimeOutEndEveryWait) {
    enum class Ends { Stop, TimeOut };
    enum class Kind { Download, Upload, Block };
    const std::string big = pattern(16 * kSocketPiece, 5);
    std::ofstream(path("big"), std::ios::binary) << big;
    for (const Kind kind : {Kind::Download, Kind::Upload, Kind::Block}) {
        for (const Ends how : {Ends::Stop, Ends::TimeOut}) {
            SCOPED_TRACE(static_cast<int>(kind) * 10 + static_cast<int>(how));
            // The peer sends a little and then nothing, or reads nothing.
            Connection c = connectOnLoopback(4096);
            c.ours.setSendBufferSize(4096);
            if (kind == Kind::Download) {
                ASSERT_TRUE(c.peer.sendAll(std::string("abc")).ok());
            }
            // Every wake-up asks `stopped`: it ends the copy after a few
            // wake-ups, or moves the clock on until the time-out is due.
            auto clock = std::make_shared<platform::VirtualClock>();
            int asked = 0;
            TYDataCopyOptions options;
            options.wakeUp = 0.005;
            options.clock = clock.get();
            options.idleTimeout = how == Ends::TimeOut ? 30 : 0;
            options.stopped = [&] {
                ++asked;
                if (how == Ends::TimeOut) clock->advance(1);
                return how == Ends::Stop && asked > 50;
            };
            const int out = ::open(path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int in = ::open(path("big").c_str(), O_RDONLY);
            const TYDataCopyResult result = withDeadline(c, [&] {
                switch (kind) {
                case Kind::Download: return tyReceiveIntoFile(c.ours.fd(), out, options);
                case Kind::Upload: return tySendFromFile(in, c.ours.fd(), options);
                case Kind::Block: return tySendBytes(c.ours.fd(), big.data(), big.size(), options);
                }
                return TYDataCopyResult{};
            });
            ::close(out);
            ::close(in);
            EXPECT_EQ(result.end, how == Ends::Stop ? TYDataCopyEnd::Stopped : TYDataCopyEnd::TimedOut);
            if (kind == Kind::Download) {
                EXPECT_EQ(result.bytes, 3);
                EXPECT_EQ(readFile(path("out")), "abc");
            } else {
                EXPECT_GT(result.bytes, 0);
                EXPECT_LT(result.bytes, static_cast<double>(big.size()));
            }
            // The time-out counts from the last byte that moved.
            if (how == Ends::TimeOut) {
                EXPECT_GE(asked, 30);
            }
        }
    }
}

// Which content a text-mode transfer chosen by the name may convert, fed
// whole and split at every byte (a sequence may straddle two blocks).
TEST(TextContentCheck, ControlBytesAndTheSiteEncoding) {
    using platform::TextEncoding;
    struct Case {
        const char* what;
        std::string bytes;
        platform::StringEncoding encoding;
        bool text;
    } cases[] = {
        {"empty", "", 0, true},
        {"lines, tabs, form feed, escape", "a\tb\r\nc\fd\x1b[0m\n", 0, true},
        {"a NUL", std::string("ab\0c", 4), 0, false},
        {"SOH", "bplist00\x01", TextEncoding::MacOSRoman, false},
        {"Ctrl-Z", "end\x1a", TextEncoding::ISOLatin1, false},
        {"UTF-8 two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", TextEncoding::UTF8, true},
        {"a Latin-1 byte on a UTF-8 site", "caf\xe9\n", 0, false},
        {"a Latin-1 byte on a Latin-1 site", "caf\xe9\n", TextEncoding::ISOLatin1, true},
        {"an overlong form", "\xc0\xaf", TextEncoding::UTF8, false},
        {"a surrogate", "\xed\xa0\x80", TextEncoding::UTF8, false},
        {"above U+10FFFF", "\xf4\x90\x80\x80", TextEncoding::UTF8, false},
        {"a sequence cut at the end", "ab\xe2\x82", TextEncoding::UTF8, false},
        {"a UTF-16 site", "plain", TextEncoding::UTF16LittleEndian, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
            TYTextContentCheck check(c.encoding);
            check.feed(c.bytes.data(), split);
            check.feed(c.bytes.data() + split, c.bytes.size() - split);
            EXPECT_EQ(check.finish(), c.text) << "split at " << split;
        }
    }
    // A whole file, from its start whatever its offset.
    const std::string path = (std::filesystem::temp_directory_path() / "ty-text-check").string();
    for (const bool text : {true, false}) {
        std::string contents(300000, 'x');
        if (!text) contents[250000] = '\0';
        std::ofstream(path, std::ios::binary) << contents;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::lseek(fd, 200000, SEEK_SET), 200000);
        EXPECT_EQ(TYTextContentCheck::fileIsText(fd, 0), text);
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 200000);
        ::close(fd);
    }
    std::filesystem::remove(path);
}

}   // namespace
