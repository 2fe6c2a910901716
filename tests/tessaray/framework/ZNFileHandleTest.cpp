/*
 * Exercises a handle that owns a read and a write descriptor, against real kernel sockets and
 * pipes. In most tests handleOn moves one end of a socket pair into a handle, the test drives the
 * other end with raw calls, writeAll or a second handle, and then checks bytes, return values,
 * errno and whether a number is still open. Where a reader has to be blocked first, it publishes
 * its thread id and the test waits until the kernel shows it asleep. A descriptor must have one
 * owner at a time, since a closed number is soon given out again.
 */
#include "tessaray/framework/ZNFileHandle.h"

#include "DescriptorTestSupport.h"
#include "platform/core/TextEncoding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace tessaray;

using platform::Data;
using testsupport::isOpenDescriptor;
using testsupport::SocketPair;

namespace {

Data bytesOf(const std::string& s) { return Data(s.begin(), s.end()); }

// A handle on end a of a socket pair, used both ways; the test keeps end b.
platform::Ref<ZNFileHandle> handleOn(SocketPair& pair) {
    // The same number serves both directions, so the handle must close it once, not once per
    // direction.
    auto handle = ZNFileHandle::newWithReadFD(pair.a, pair.a);
    // The handle owns the number now. Left in place, ~SocketPair would close it a second time and
    // could hit an unrelated descriptor that has since received the number.
    pair.a = -1;
    return handle;
}

// ASSERT_EQ leaves only this helper when it fails: the failure is recorded, but the calling test
// goes on.
void writeAll(int fd, const std::string& s) { ASSERT_EQ(writeBytesToNet(fd, s.data(), int(s.size())), int(s.size())); }

}   // namespace

// --- closing ---------------------------------------------------------------------

TEST(ZNFileHandle, ClosesASharedSocketOnceAndForgetsIt) {
    SocketPair pair;
    // Taken before handleOn, which sets pair.a to -1.
    int fd = pair.a;
    auto handle = handleOn(pair);
    EXPECT_EQ(handle->description(), "ReadFD: " + std::to_string(fd) + ", WriteFD: " + std::to_string(fd));

    handle->closeFile();
    EXPECT_FALSE(isOpenDescriptor(fd));
    EXPECT_EQ(handle->readFD(), -1);
    EXPECT_EQ(handle->writeFD(), -1);
    EXPECT_EQ(handle->isValidObject(), 0);
    char c;
    EXPECT_EQ(::read(pair.b, &c, 1), 0);   // the peer sees the end of the stream

    // The number is free again; a later close or the destructor must not touch it.
    int reused = ::dup(pair.b);
    // dup returns the lowest free number. With a = 5 and b = 6, closing 5 makes dup(6) return 5,
    // so a stale close by the handle would hit this descriptor and show up below.
    ASSERT_EQ(reused, fd);
    handle->closeFile();
    handle->shutdownConnection();
    handle.reset();
    EXPECT_TRUE(isOpenDescriptor(reused));
    ::close(reused);
}

TEST(ZNFileHandle, ClosesBothEndsOfAPipePairAndIsValidWhileEitherIsOpen) {
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    {
        // The handle gets the read end of one pipe and the write end of the other; in[1] and
        // out[0] stay with the test.
        auto handle = ZNFileHandle::newWithReadFD(in[0], out[1]);
        EXPECT_NE(handle->isValidObject(), 0);
        handle->writeFD(-1);   // forgets, does not close
        EXPECT_NE(handle->isValidObject(), 0);
        // Puts the forgotten number back under the handle's ownership; otherwise terminate would
        // leave out[1] open and the last check of this block would fail.
        handle->writeFD(out[1]);
        handle->readFD(-1);
        EXPECT_NE(handle->isValidObject(), 0);
        handle->readFD(in[0]);
        handle->terminate();
        EXPECT_EQ(handle->isValidObject(), 0);
        EXPECT_FALSE(isOpenDescriptor(in[0]));
        EXPECT_FALSE(isOpenDescriptor(out[1]));
    }
    EXPECT_EQ(ZNFileHandle().isValidObject(), 0);
    ::close(in[1]);
    ::close(out[0]);
}

TEST(ZNFileHandle, DestroyingAHandleClosesItsDescriptors) {
    SocketPair pair;
    int fd = pair.a;
    handleOn(pair).reset();
    EXPECT_FALSE(isOpenDescriptor(fd));
}

TEST(ZNFileHandle, BlockedReadIsWokenByAShutdownFromAnotherThread) {
    SocketPair pair;
    auto handle = handleOn(pair);
    std::atomic<pid_t> tid{0};
    // Starts with a value, so the check for no value passes only if the read really stored an
    // empty result.
    std::optional<Data> got = bytesOf("unset");
    std::thread reader([&] {
        tid = testsupport::currentThreadId();
        got = handle->readDataOfLength(16);
    });
    testsupport::waitForThreadId(tid);
    // Without this wait the shutdown could come before the read, and the test would no longer
    // cover waking a blocked thread.
    testsupport::waitUntilSleeping(tid.load());

    // On Linux a plain close does not wake a thread blocked in read; a socket shutdown does, by
    // making that read return 0. The 16 bytes are then incomplete, so the reader gets no value.
    handle->shutdownConnection();
    reader.join();
    EXPECT_FALSE(got.has_value());
    EXPECT_EQ(handle->isValidObject(), 0);
}

TEST(ZNFileHandle, ADescriptorInUseIsShutDownAtOnceButClosedOnlyAfterItsLastUse) {
    SocketPair pair;
    int fd = pair.a;
    auto handle = handleOn(pair);
    {
        // While the lease lives, the number must stay reserved: if it were closed now, another
        // open could receive it and the reader would read from the wrong file. closeFile therefore
        // forgets the number and shuts the socket down, but leaves the close to the end of the
        // lease.
        ZNFileHandle::Lease lease = handle->leaseReadFD();
        ASSERT_EQ(lease.fd(), fd);
        handle->closeFile();   // as from another thread while this one reads
        EXPECT_EQ(handle->readFD(), -1);
        EXPECT_EQ(handle->isValidObject(), 0);
        EXPECT_TRUE(isOpenDescriptor(fd));   // not closed under the reader
        char c;
        EXPECT_EQ(::read(lease.fd(), &c, 1), 0);   // but already shut down
        // A lease taken after the close gets -1, so no new use can start while the old one
        // finishes.
        EXPECT_EQ(handle->leaseWriteFD().fd(), -1);
    }
    // The handle still exists here, so it was the end of the lease that closed the descriptor, not
    // the handle's destructor.
    EXPECT_FALSE(isOpenDescriptor(fd));
}

// --- reading ----------------------------------------------------------------------

TEST(ZNFileHandle, ExactReadCollectsShortReads) {
    SocketPair pair;
    auto handle = handleOn(pair);
    std::atomic<pid_t> tid{0};
    std::optional<Data> got;
    std::thread reader([&] {
        tid = testsupport::currentThreadId();
        got = handle->readDataOfLength(12);
    });
    testsupport::waitForThreadId(tid);
    // Each piece goes out once the reader is blocked again, so it arrives in
    // separate reads.
    for (const char* piece : {"abc", "defgh", "ijkl"}) {
        // The pieces have 3, 5 and 4 bytes, so the number still missing falls from 12 to 9, then
        // 4, then 0. A read that stopped after its first piece would give no 12-byte result.
        testsupport::waitUntilSleeping(tid.load());
        writeAll(pair.b, piece);
    }
    reader.join();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, bytesOf("abcdefghijkl"));
}

TEST(ZNFileHandle, ExactReadEndingEarlyGivesNothingAndLogsTheCount) {
    testsupport::LogCapture log(3);
    SocketPair pair;
    auto handle = handleOn(pair);
    writeAll(pair.b, "1234");
    ::shutdown(pair.b, SHUT_WR);
    // Four bytes are queued and the peer's write side is shut, so the read meets the end of the
    // stream instead of waiting for the other four. The partial bytes are not handed out.
    EXPECT_FALSE(handle->readDataOfLength(8).has_value());
    EXPECT_TRUE(
        log.contains("Could not read 8 bytes from socket " + std::to_string(handle->readFD()) + ", read 4 bytes"));
    // A length of zero gives no value, not an empty one.
    EXPECT_FALSE(handle->readDataOfLength(0).has_value());
    EXPECT_EQ(ReadBytesFromSock(handle->readFD(), nullptr, 0), 0);
}

TEST(ZNFileHandle, SingleReadsAndAppends) {
    testsupport::LogCapture log(3);
    SocketPair pair;
    auto handle = handleOn(pair);

    writeAll(pair.b, "hello");
    Data data = bytesOf("old");
    // Returns what is there instead of waiting for 64 bytes, and replaces the old contents, where
    // appendData keeps them.
    EXPECT_EQ(handle->readWithBufLength(64, &data), 5);
    EXPECT_EQ(data, bytesOf("hello"));
    EXPECT_EQ(handle->readWithBufLength(64, nullptr), -1);
    EXPECT_TRUE(log.contains("readWithBufLength: NULL DATA!"));

    writeAll(pair.b, "12345678");
    Data acc = bytesOf("ab");
    // Takes 3 of the 8 queued bytes; the other 5 stay in the socket for the next call, which
    // brings acc to 2 + 3 + 5 = 10 bytes.
    EXPECT_EQ(handle->appendData(&acc, 3), 3);   // at most n
    EXPECT_EQ(acc, bytesOf("ab123"));
    EXPECT_EQ(handle->appendData(&acc, 100), 5);
    EXPECT_EQ(acc, bytesOf("ab12345678"));
    EXPECT_EQ(handle->appendData(nullptr, 10), -1);
    EXPECT_TRUE(log.contains("Invalid arg, null for NSMutableData!"));

    ::shutdown(pair.b, SHUT_WR);
    EXPECT_EQ(handle->appendData(&acc, 10), 0);   // end of stream: length kept
    EXPECT_EQ(acc, bytesOf("ab12345678"));
    // At the end of the stream the result is 0 and the buffer is emptied; a failure gives -1 and
    // empties it too.
    EXPECT_EQ(handle->readWithBufLength(10, &data), 0);
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(handle->stringWithEncoding(platform::TextEncoding::UTF8).has_value());

    handle->closeFile();
    // Filled again so that the empty check below shows the failed call cleared it.
    data = bytesOf("x");
    EXPECT_EQ(handle->readWithBufLength(10, &data), -1);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(handle->appendData(&acc, 10), -1);
    EXPECT_EQ(acc.size(), 10u);
}

TEST(ZNFileHandle, StringReadTakesAtMost32767BytesAndLeavesTheRest) {
    SocketPair pair;
    auto handle = handleOn(pair);
    // The test writes everything before it reads, on one thread, so writeAll would block for good
    // if the send buffer could not take the 40000 bytes.
    int size = 1 << 20;
    ::setsockopt(pair.b, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    std::string big(40000, 'x');
    // Index 32766 is the last byte of a full 32767-byte read and index 32767 the first one left
    // behind, so the two markers show exactly where the cut falls.
    big[32766] = 'y';
    big[32767] = 'z';
    writeAll(pair.b, big);
    std::string first, rest;
    while (first.empty()) first = handle->stringWithEncoding(platform::TextEncoding::UTF8).value_or("");
    ASSERT_LE(first.size(), 32767u);
    // A local socket may hand over less at once; whatever came, the next reads go on from there.
    while (first.size() + rest.size() < big.size())
        rest += handle->stringWithEncoding(platform::TextEncoding::UTF8).value();
    EXPECT_EQ(first + rest, big);
    if (first.size() == 32767u) {
        EXPECT_EQ(first.back(), 'y');
    }
}

TEST(ZNFileHandle, StringReadDecodesInTheEncodingWithFallbacks) {
    using platform::TextEncoding;
    struct Case {
        std::string bytes;
        platform::StringEncoding encoding;
        std::string text;
    };
    // The split literal is needed because a hex escape takes every hex digit after it: "\x9fe"
    // would be a single escape. Byte 0x8e is é in Mac OS Roman, but in UTF-8 it is a continuation
    // byte with no lead byte, so that row takes the fallback.
    const Case cases[] = {
        {"plain", TextEncoding::MacOSRoman, "plain"},
        {"Gr\xc3\xbc\xc3\x9f"
         "e",
         TextEncoding::UTF8, "Grüße"},
        {"caf\x8e", TextEncoding::MacOSRoman, "café"},
        {"caf\xe9", TextEncoding::ISOLatin1, "café"},
        {"caf\x8e", TextEncoding::UTF8, "café"},                // not UTF-8: the default byte-string encoding
        {std::string("ab\0cd", 5), TextEncoding::UTF8, "ab"},   // a byte string ends at its zero byte
    };
    for (const Case& c : cases) {
        SocketPair pair;
        // A new pair for each case keeps unread bytes of one case out of the next.
        auto handle = handleOn(pair);
        writeAll(pair.b, c.bytes);
        EXPECT_EQ(handle->stringWithEncoding(c.encoding).value_or("(none)"), c.text) << c.bytes;
    }
}

TEST(ZNFileHandle, IdleClockUsesTheRunLoopClock) {
    // Declared before the handle, so the virtual clock is in place when the handle is made and is
    // removed only after the handle is gone.
    testsupport::VirtualMainLoop main;
    SocketPair pair;
    auto handle = handleOn(pair);
    // The limit is in minutes and must be exceeded, not just reached: 0 s is not past 0 minutes,
    // but 1 s is. Likewise below, 60 s is not past 1 minute and 61 s is.
    EXPECT_EQ(handle->hasTimedOut(0), 0);
    main.clock->advance(1.0);
    EXPECT_NE(handle->hasTimedOut(0), 0);
    EXPECT_EQ(handle->hasTimedOut(1), 0);

    // Only a successful readWithBufLength restarts it.
    writeAll(pair.b, "abcd");
    EXPECT_EQ(handle->readDataOfLength(2).value(), bytesOf("ab"));
    EXPECT_NE(handle->hasTimedOut(0), 0);
    Data data;
    EXPECT_EQ(handle->readWithBufLength(10, &data), 2);
    EXPECT_EQ(handle->hasTimedOut(0), 0);
    main.clock->advance(60.0);
    EXPECT_EQ(handle->hasTimedOut(1), 0);
    main.clock->advance(1.0);
    EXPECT_NE(handle->hasTimedOut(1), 0);

    handle->closeFile();
    // A closed handle counts as timed out even for a limit far beyond the time that has passed.
    for (int minutes : {0, 1, 100000}) EXPECT_NE(handle->hasTimedOut(minutes), 0) << minutes;
}

// --- writing ----------------------------------------------------------------------

TEST(ZNFileHandle, WritesEveryByteAndReportsFailureWithoutASignal) {
    SocketPair pair;
    auto handle = handleOn(pair);
    EXPECT_EQ(writeBytesToNet(handle->writeFD(), "x", 0), 0);
    EXPECT_EQ(handle->writeBytes("x", 0), 0);

    // More than the socket buffers hold: the writer must go on after short writes.
    std::string big(4 << 20, '\0');
    // 7 and 256 share no factor, so the pattern repeats only after 256 bytes, and data shifted by
    // anything but a multiple of that compares unequal.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    std::string received;
    // Has to drain the peer while the write runs; on one thread the write would wait forever once
    // the buffers were full.
    std::thread reader([&] {
        char buf[65536];
        ssize_t n;
        while ((n = ::read(pair.b, buf, sizeof buf)) > 0) received.append(buf, size_t(n));
    });
    EXPECT_EQ(handle->writeBytes(big.data(), unsigned(big.size())), int(big.size()));
    ::shutdown(handle->writeFD(), SHUT_WR);
    // The shutdown above gives the reader its end of stream; without it the last read would block
    // and this join would not return.
    reader.join();
    EXPECT_TRUE(received == big);

    // The peer is gone: -1 (EPIPE), and the process lives on.
    ::close(pair.b);
    pair.b = -1;
    EXPECT_EQ(handle->writeBytes("abc", 3), -1);
    EXPECT_EQ(handle->writeData(bytesOf("abc")), -1);
    EXPECT_EQ(handle->writeStringObject("abc"), -1);
    EXPECT_EQ(handle->writeInt(1, 4), -1);
}

TEST(ZNFileHandle, WritingToAPipeWithoutReaderFailsWithoutASignal) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ::close(p[0]);
    // Flags that suppress SIGPIPE for a single send work on sockets only, so a pipe takes a
    // different path from the socket test above.
    auto handle = ZNFileHandle::newWithReadFD(-1, p[1]);
    // Cleared so that EPIPE can only come from the write that follows.
    errno = 0;
    EXPECT_EQ(handle->writeBytes("abc", 3), -1);
    EXPECT_EQ(errno, EPIPE);
    EXPECT_EQ(handle->writeStringObject("abc"), -1);
}

TEST(ZNFileHandle, WritesDataAndTextAsTheyAre) {
    SocketPair pair;
    auto handle = handleOn(pair);
    EXPECT_EQ(handle->writeData(bytesOf("raw")), 3);
    // Success is 0 here, not a byte count as with writeData, so the result tells only success from
    // failure.
    EXPECT_EQ(handle->writeStringObject(""), 0);
    EXPECT_EQ(handle->writeStringObject("Grüße"), 0);
    char buf[64];
    ssize_t n = ::read(pair.b, buf, sizeof buf);
    // The texts follow each other with no length, separator or zero byte between them.
    EXPECT_EQ(std::string(buf, size_t(n)), "rawGrüße");
}

// --- framing ----------------------------------------------------------------------

TEST(ZNFileHandle, IntegersRoundTripMostSignificantByteFirst) {
    SocketPair pair;
    auto handle = handleOn(pair);
    auto peer = ZNFileHandle::newWithReadFD(pair.b, pair.b);
    pair.b = -1;

    EXPECT_EQ(handle->writeInt(0x01020304, 4), 4);
    EXPECT_EQ(peer->readDataOfLength(4).value(), (Data{1, 2, 3, 4}));
    // The values cover the sign and the byte borders: 255 travels as 0, 0, 0, 255 and 256 as 0, 0,
    // 1, 0.
    for (int value : {0, 1, -1, 255, 256, INT_MAX, INT_MIN}) {
        EXPECT_EQ(handle->writeInt(value, 2), 4);   // always 4 bytes
        EXPECT_EQ(peer->readInt(4), value);
    }
    handle->closeFile();
    // The end of the stream gives -1, the same result as a received -1, so the value alone does
    // not tell the two apart.
    EXPECT_EQ(peer->readInt(4), -1);
}

TEST(ZNFileHandle, StringsRoundTripWithTheirLength) {
    SocketPair pair;
    auto handle = handleOn(pair);
    auto peer = ZNFileHandle::newWithReadFD(pair.b, pair.b);
    pair.b = -1;

    for (const std::string& text :
         std::vector<std::string>{"a", "a longer text with spaces", "Grüße 日本", std::string(70000, 'q')}) {
        // Writes on its own thread, so a long text may wait for the peer to read. The result
        // counts the text without its 4-byte length: "a" puts 5 bytes on the wire and returns 1.
        std::thread writer([&] { EXPECT_EQ(handle->writeString(text, 4), int(text.size())); });
        EXPECT_EQ(peer->readString(4).value_or("(none)"), text);
        writer.join();
    }
    // An empty text is refused and sends nothing; a stray length would be read as the start of the
    // next frame below.
    EXPECT_EQ(handle->writeString("", 4), -1);

    // Bytes that are not UTF-8 are read in the default byte-string encoding.
    EXPECT_EQ(handle->writeInt(4, 4), 4);
    // Together with the writeInt above, this builds a frame by hand: the length 4, then four
    // bytes.
    EXPECT_EQ(handle->writeBytes("caf\x8e", 4), 4);
    EXPECT_EQ(peer->readString(4).value_or("(none)"), "café");

    // Nothing is queued and the connection is open, so a length of zero or less must return
    // without reading, or the test would hang.
    EXPECT_FALSE(peer->readStringWithLength(0).has_value());
    EXPECT_FALSE(peer->readStringWithLength(-3).has_value());
    handle->closeFile();
    EXPECT_FALSE(peer->readString(4).has_value());
}

TEST(ZNFileHandle, SmallHelpers) {
    auto object = platform::make<ZNFileHandle>();
    EXPECT_EQ(messageObject(object), object);
    timeval t = timeStruct();
    EXPECT_EQ(t.tv_sec, 0);
    EXPECT_EQ(t.tv_usec, 0);
    EXPECT_EQ(object->description(), "ReadFD: -1, WriteFD: -1");
    object->releaseHandle();   // not pooled: nothing happens
    object->handleStatus(1);
    EXPECT_EQ(object->objectStatus(), 1);
}

// --- the wait policy -----------------------------------------------------------------

// A read or write that waits for a silent peer ends with its policy: by the
// stop flag within a slice of the wait, or by the time-out, which closes the
// handle (a late answer would answer the wrong request). Without a policy
// data that does come is read as always.
TEST(ZNFileHandle, WaitsEndByTheStopFlagOrTheTimeOut) {
    using Clock = std::chrono::steady_clock;
    struct Row {
        const char* name;
        bool stop;    // the flag leaves 1 while the read waits
        bool write;   // a write to a peer that reads nothing (its buffers full)
    } rows[] = {
        {"read, stopped", true, false},
        {"read, timed out", false, false},
        {"write, stopped", true, true},
        {"write, timed out", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SocketPair pair;
        auto handle = handleOn(pair);
        std::atomic<int> run{1};
        // The policy holds a pointer to the flag, so later changes reach a running wait. A limit
        // of 0 sets no time limit, which leaves the flag as the only end for the stop rows; in the
        // other rows the flag stays 1.
        handle->waitPolicy(ZNWaitPolicy{&run, row.stop ? 0 : 0.3});
        std::thread stopper;
        if (row.stop) {
            stopper = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                run = 0;
            });
        }
        const auto start = Clock::now();
        int result;
        if (row.write) {
            // 16 MiB is more than the socket buffers take, so the write must wait after sending a
            // part. The result is still -1, not the partial count.
            const std::string big(16 << 20, 'x');
            result = handle->writeBytes(big.data(), static_cast<unsigned>(big.size()));
        } else {
            platform::Data data;
            result = handle->appendData(&data, 100);
        }
        // Saved at once, because the calls below may change errno.
        const int number = errno;
        const auto took = Clock::now() - start;
        // Destroying a thread that is still joinable ends the program; the time-out rows never
        // start one, hence the test.
        if (stopper.joinable()) stopper.join();
        EXPECT_EQ(result, -1);
        EXPECT_EQ(number, row.stop ? ECANCELED : ETIMEDOUT);
        EXPECT_EQ(handle->waitTimedOut(), !row.stop);
        EXPECT_EQ(handle->isValidObject() != 0, row.stop) << "a time-out closes the handle";
        // Bounds that only guard against a wait that never ends.
        EXPECT_LT(took, std::chrono::seconds(20));
    }

    // Data that arrives in time is read whole.
    SocketPair pair;
    auto handle = handleOn(pair);
    std::atomic<int> run{1};
    // Neither end of the wait is reached here, which shows that a policy leaves an ordinary read
    // unchanged.
    handle->waitPolicy(ZNWaitPolicy{&run, 5});
    writeAll(pair.b, "hello");
    auto data = handle->readDataOfLength(5);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->begin(), data->end()), "hello");
}
