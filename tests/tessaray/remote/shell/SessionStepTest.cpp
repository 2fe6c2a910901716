// A shell session stays in step with its commands whatever the data: a
// reply ends at the prompt at the start of a line, a session that did not
// reach it is closed rather than lent again, and the pool's probe wants a
// reply that only this probe can get. Run against real shells of the rexec
// fixture, with the real uuencode and uudecode.
#include "TransferTestSupport.h"

#include "tessaray/remote/shell/TYTemplateRun.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>

namespace {

using namespace shelltest;
using Op = TYOpCode;

// Three bytes that encode to "]-]-": every full data line of a file made of
// them is the prompt over and over.
const std::string kPromptGroup = "\xf4\xdf\x4d";

std::string Repeat(const std::string& part, std::size_t times) {
    std::string out;
    out.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += part;
    return out;
}

// A generous bound for a wait that a stop or a time-out of a second ends.
constexpr std::chrono::seconds kEndLimit{15};

std::string Fixture(const std::string& name) { return std::string(TY_FIXTURES_DIR) + "/rexec/" + name; }

class ShellSessionStep : public TransferFixture {
protected:
    void TearDown() override {
        platform::UserDefaults::standard().remove("TYNetworkTimeout");
        TransferFixture::TearDown();
    }

    // Downloads the remote file into the folder with an operation of its
    // own; the result, the error text and the session it used.
    struct Result {
        TYRetCode code = TYRetCode::NoResult;
        std::string error;
        Ref<ZNFileHandle> session;
    };
    Result download(const std::string& name, const std::string& into) {
        std::filesystem::create_directories(into);
        std::filesystem::remove(into + "/" + name);
        auto down = transferOperation(Op::RemoteToLocal, into, site);
        Result r;
        if (down->cdToDir(remote, down->targetHandle()) != TYRetCode::Done) {
            r.error = "cd failed: " + down->errorString();
            return r;
        }
        r.code = down->transferRemoteToLocal(fileRep(remote, name, site), Op::RemoteToLocal);
        r.error = down->errorString();
        r.session = down->targetHandle();
        if (r.code == TYRetCode::Done) expectInStep(site, r.session);
        down->releaseHandle();
        return r;
    }
    Result upload(const std::string& name) {
        auto up = transferOperation(Op::LocalToRemote, remote, site);
        Result r;
        r.code = up->transferLocalToRemote(fileRep(local, name, site), Op::LocalToRemote, -1, 0);
        r.error = up->errorString();
        r.session = up->targetHandle();
        if (r.session && r.session->isValidObject()) expectInStep(site, r.session);
        up->releaseHandle();
        return r;
    }
    // The site's next session answers in step, and a plain file still
    // crosses whole both ways.
    void expectSiteInStep() {
        auto next = operation();
        ASSERT_EQ(next->allocateHandle(), TYRetCode::Done) << next->errorString();
        expectInStep(site, next->targetHandle());
        next->releaseHandle();
        const std::string plain = RandomBytes(70000, 99);
        write(remote + "/plain.bin", plain);
        const Result r = download("plain.bin", scratch + "/after");
        EXPECT_EQ(r.code, TYRetCode::Done) << r.error;
        EXPECT_TRUE(read(scratch + "/after/plain.bin") == plain) << "the following download differs";
    }
};

// File data may hold the prompt anywhere: inside a line, at the end of a
// read, on every line. It crosses whole both ways and never ends a reply.
TEST_F(ShellSessionStep, DataThatLooksLikeThePromptCrossesWholeAndLeavesTheSessionInStep) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SharutilsAvailable(),
                      "sharutils or gzip is not installed; scripts/install-deps test installs them");
    start();
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"six.bin", Repeat(kPromptGroup, 2)},   // the line "&]-]-]-]-"
        {"lines.bin", Repeat(kPromptGroup, 120000)},
        {"tail.bin", RandomBytes(100001, 7) + Repeat(kPromptGroup, 40)},
    };
    for (const bool compress : {false, true}) {
        useCompression(site, compress);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (compress ? " compressed" : ""));
            write(remote + "/" + c.name, c.bytes);
            const Result down = download(c.name, scratch + "/down");
            EXPECT_EQ(down.code, TYRetCode::Done) << down.error;
            EXPECT_EQ(down.error, "");
            EXPECT_TRUE(read(scratch + "/down/" + c.name) == c.bytes) << "the downloaded file differs";

            std::filesystem::remove(remote + "/" + c.name);
            write(local + "/" + c.name, c.bytes);
            const Result up = upload(c.name);
            EXPECT_EQ(up.code, TYRetCode::Done) << up.error;
            EXPECT_TRUE(read(remote + "/" + c.name) == c.bytes) << "the uploaded file differs";
            expectSiteInStep();
        }
    }
}

// A download that ends in an error leaves its session out of step: it is
// closed, never lent again, and the site's next session answers in step.
TEST_F(ShellSessionStep, ASessionLeftInTheMiddleOfAStreamIsClosedNotPooled) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SharutilsAvailable(),
                      "sharutils or gzip is not installed; scripts/install-deps test installs them");
    start();
    useCompression(site, false);
    write(remote + "/big.bin", RandomBytes(2000000, 31));

    // The local disk fills: the write fails while the host still sends.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Result full = download("big.bin", scratch + "/down");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(full.code, TYRetCode::Failed);
    EXPECT_NE(full.error.find("Failed to write data"), std::string::npos) << full.error;
    ASSERT_TRUE(full.session);
    EXPECT_FALSE(full.session->isValidObject()) << "the session out of step went back to the pool";
    EXPECT_FALSE(exists(scratch + "/down/big.bin"));
    expectSiteInStep();
}

// The pool's probe takes only its own fresh answer: a session that still
// holds an earlier reply fails it and is replaced.
TEST_F(ShellSessionStep, TheProbeRefusesASessionThatHoldsAnEarlierReply) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    start();
    auto first = operation();
    ASSERT_EQ(first->allocateHandle(), TYRetCode::Done) << first->errorString();
    const Ref<ZNFileHandle> stale = first->targetHandle();
    // A reply nobody reads, as a command cut short would leave.
    const std::string line = "echo alive;echo leftover\n";
    ASSERT_EQ(stale->writeBytes(line.data(), static_cast<unsigned>(line.size())), static_cast<int>(line.size()));
    first->releaseHandle();

    auto next = operation();
    ASSERT_EQ(next->allocateHandle(), TYRetCode::Done) << next->errorString();
    EXPECT_NE(next->targetHandle(), stale);
    EXPECT_FALSE(stale->isValidObject());
    expectInStep(site, next->targetHandle());
    next->releaseHandle();
}

// A reply costs memory in proportion to its size, up to a limit; past it
// the command fails with a clear error and the session goes.
TEST_F(ShellSessionStep, AReplyPastTheLimitFailsAndClosesTheSession) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    start();
    auto object = operation();
    ASSERT_EQ(object->allocateHandle(), TYRetCode::Done) << object->errorString();
    auto session = std::dynamic_pointer_cast<TYRemoteFileHandle>(object->targetHandle());
    const std::size_t limit = CommandParser::replyLimit();
    CommandParser::replyLimit(200000);
    platform::Value reply;
    const int result = CommandParser::runWithConnection(site, session, &reply, 0, "custom_string",
                                                        {TYPlainText("head -c 3000000 /dev/zero | tr '\\0' x")});
    CommandParser::replyLimit(limit);
    EXPECT_EQ(result, kCommandFailed);
    EXPECT_NE(reply.stringValue().find("The reply is longer than 200000 bytes"), std::string::npos)
        << reply.stringValue().substr(0, 200);
    EXPECT_FALSE(session->isValidObject());
    object->releaseHandle();
    expectSiteInStep();
}

// The prompt's characters inside a name are part of the reply: the error
// text is whole, and the session stays in step.
TEST_F(ShellSessionStep, APromptInsideANameIsPartOfTheReply) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    start();
    const std::string odd = remote + "/a]-]-]b";
    auto object = transferOperation(Op::LocalToRemote, remote, site);
    const auto session = object->targetHandle();

    // A folder that is not there.
    EXPECT_EQ(object->cdToDir(odd, session), TYRetCode::Failed);
    EXPECT_NE(object->errorString().find("a]-]-]b"), std::string::npos) << object->errorString();
    expectInStep(site, session);

    struct Case {
        const char* command;
        CommandParser::Arguments arguments;
        int result;
        const char* says;   // a part of the reply
    };
    const std::vector<Case> cases = {
        {"newfile", {bourneString(odd + "/x")}, kCommandFailed, "a]-]-]b/x"},
        {"newfolder", {bourneString(odd + "/y/z")}, kCommandFailed, "a]-]-]b/y"},
        {"test", {bourneString(odd), bourneString(odd)}, kCommandOK, "1"},
        {"custom_string", {TYPlainText("echo 'x]-]-]'")}, kCommandOK, "x]-]-]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        platform::Value reply;
        EXPECT_EQ(CommandParser::runWithConnection(site, std::dynamic_pointer_cast<TYRemoteFileHandle>(session), &reply,
                                                   0, c.command, c.arguments),
                  c.result);
        const TYTemplateRun ran{c.result, reply};
        EXPECT_NE(ran.text().find(c.says), std::string::npos) << ran.text();
        expectInStep(site, session);
    }

    // An upload into the folder: it is there, and the file arrives.
    std::filesystem::create_directories(odd);
    write(local + "/f.bin", RandomBytes(5000, 41));
    auto up = transferOperation(Op::LocalToRemote, odd, site);
    EXPECT_EQ(up->transferLocalToRemote(fileRep(local, "f.bin", site), Op::LocalToRemote, -1, 0), TYRetCode::Done)
        << up->errorString();
    EXPECT_TRUE(read(odd + "/f.bin") == read(local + "/f.bin"));
    expectInStep(site, up->targetHandle());
    up->releaseHandle();
    object->releaseHandle();
}

// A host that cannot write the whole file: the upload fails with the host's
// words, nothing short takes the real name, and an earlier file stays.
TEST_F(ShellSessionStep, AnUploadTheHostCouldNotWriteFailsAndLeavesTheEarlierFile) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SharutilsAvailable(),
                      "sharutils or gzip is not installed; scripts/install-deps test installs them");
    start();
    struct Case {
        const char* what;
        const char* name;
        bool compress;
        const char* mode;   // of fault_uudecode.sh
        long count;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"disk full", "data.bin", false, "full", 20, "File too large"},
        {"disk full, a compressed name", "data.gz", true, "full", 20, "File too large"},
        {"decoder says nothing, file short", "data.bin", false, "short", 5000, "holds 5000 of 100000 bytes"},
    };
    const std::string earlier = "the earlier file\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        useCompression(site, c.compress);
        site->uudecodePath(Fixture("fault_uudecode.sh") + " " + c.mode + " " + std::to_string(c.count));
        write(local + "/" + c.name, RandomBytes(100000, 51));
        write(remote + "/" + c.name, earlier);
        const Result up = upload(c.name);
        EXPECT_EQ(up.code, TYRetCode::Failed);
        EXPECT_NE(up.error.find(c.says), std::string::npos) << up.error;
        EXPECT_EQ(read(remote + "/" + c.name), earlier);
        EXPECT_TRUE(scratchFiles(remote).empty());
        EXPECT_TRUE(scratchFiles(scratch + "/tmp").empty());
    }
    site->uudecodePath("uudecode");
    expectSiteInStep();
}

// A file named "-" is a file: no command takes it for the session's input.
TEST_F(ShellSessionStep, AFileNamedDashCrossesBothWays) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SharutilsAvailable(),
                      "sharutils or gzip is not installed; scripts/install-deps test installs them");
    start();
    // A command that reads the session would wait for ever: the time-out ends it.
    platform::UserDefaults::standard().set("TYNetworkTimeout", platform::Value(5.0));
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        useCompression(site, compress);
        site->modifyDateIndex(1);
        const std::string bytes = RandomBytes(20000, compress ? 61 : 62);
        write(remote + "/-", bytes);
        const Result down = download("-", scratch + "/down");
        EXPECT_EQ(down.code, TYRetCode::Done) << down.error;
        EXPECT_TRUE(read(scratch + "/down/-") == bytes) << "the downloaded file differs";

        std::filesystem::remove(remote + "/-");
        write(local + "/-", bytes);
        const Result up = upload("-");
        EXPECT_EQ(up.code, TYRetCode::Done) << up.error;
        EXPECT_TRUE(read(remote + "/-") == bytes) << "the uploaded file differs";
    }
}

// The pool tests an idle session before it lends it. A host that stopped
// answering (its shell stopped) holds that test only until the taker's stop,
// or until the network time-out.
TEST_F(ShellSessionStep, TheProbeOfAnIdleSessionEndsWithStopOrTheTimeOut) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    start();
    site->maxConnections(4);
    std::atomic<int> probes{0};
    std::function<void(const std::string&)> before;
    before = setTraceSink([&](const std::string& line) {
        if (line.rfind("COMMAND[", 0) == 0 && line.find("|echo alive.") != std::string::npos) ++probes;
        if (before) before(line);
    });
    struct Restore {
        std::function<void(const std::string&)> sink;
        ~Restore() { setTraceSink(sink); }
    } restore{before};

    for (const bool byStop : {true, false}) {
        SCOPED_TRACE(byStop ? "stop" : "time-out");
        platform::UserDefaults::standard().set("TYNetworkTimeout", platform::Value(byStop ? 600.0 : 1.0));
        // Two idle sessions; the one given back first is tested on lending.
        auto a = operation();
        auto b = operation();
        ASSERT_EQ(a->allocateHandle(), TYRetCode::Done) << a->errorString();
        ASSERT_EQ(b->allocateHandle(), TYRetCode::Done) << b->errorString();
        const Ref<ZNFileHandle> idle = a->targetHandle();
        platform::Value pid;
        ASSERT_EQ(CommandParser::runWithConnection(site, std::dynamic_pointer_cast<TYRemoteFileHandle>(idle), &pid, 0,
                                                   "custom_string", {TYPlainText("echo $$")}),
                  kCommandOK);
        const pid_t shell = static_cast<pid_t>(std::stol(pid.stringValue()));
        a->releaseHandle();
        b->releaseHandle();
        auto holder = operation();   // takes the one given back last
        ASSERT_EQ(holder->allocateHandle(), TYRetCode::Done);
        ASSERT_NE(holder->targetHandle(), idle);
        ASSERT_EQ(::kill(shell, SIGSTOP), 0);

        auto taker = operation();
        const int sent = probes.load();
        std::atomic<bool> done{false};
        TYRetCode result = TYRetCode::NoResult;
        std::thread worker([&] {
            result = taker->allocateHandle();
            done = true;
        });
        std::chrono::steady_clock::time_point stopAt{};
        if (byStop) {
            EXPECT_TRUE(testsupport::waitFor([&] { return probes.load() > sent; }, "the probe"));
            stopAt = std::chrono::steady_clock::now();
            taker->deallocateHandle();
        }
        const bool ended =
            static_cast<bool>(testsupport::waitFor([&] { return done.load(); }, "the lending to end", kEndLimit));
        // What a benchmark reads (bench/stop_latency.sh); the limit above is only a hang guard.
        if (byStop && ended)
            std::printf("Shell pool check of an idle session, stop: %lld ms\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now() - stopAt)
                                                   .count()));
        if (!ended) idle->closeFile();
        worker.join();
        ::kill(shell, SIGCONT);
        EXPECT_TRUE(ended);
        EXPECT_FALSE(idle->isValidObject()) << "the silent session stays in the pool";
        if (byStop) {
            EXPECT_EQ(result, TYRetCode::Cancelled);
        } else {
            // Replaced by a new session that answers.
            EXPECT_EQ(result, TYRetCode::Done) << taker->errorString();
            EXPECT_NE(taker->targetHandle(), idle);
            expectInStep(site, taker->targetHandle());
        }
        taker->releaseHandle();
        holder->releaseHandle();
    }
}

// After a stop, the clean-up removes the scratch files on another session.
// A host whose rm hangs holds it only until a second stop, or until the
// network time-out.
TEST_F(ShellSessionStep, TheCleanUpAfterAStopEndsWithASecondStopOrTheTimeOut) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(SharutilsAvailable(),
                      "sharutils or gzip is not installed; scripts/install-deps test installs them");
    // The shells find an rm that hangs on the transfer's scratch names.
    const std::string tools = scratch + "/tools";
    std::filesystem::create_directories(tools);
    write(tools + "/rm", "#!/bin/sh\ncase \"$*\" in *TY__*) exec sleep 60;; esac\nexec /bin/rm \"$@\"\n");
    ::chmod((tools + "/rm").c_str(), 0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (tools + ":" + path).c_str(), 1);
    start();
    ::setenv("PATH", path.c_str(), 1);
    useCompression(site, false);
    const std::string big = local + "/stream";
    {
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 2000000000), 0);
        ::close(fd);
    }
    for (const bool bySecondStop : {true, false}) {
        SCOPED_TRACE(bySecondStop ? "second stop" : "time-out");
        platform::UserDefaults::standard().set("TYNetworkTimeout", platform::Value(bySecondStop ? 600.0 : 1.0));
        auto up = transferOperation(Op::LocalToRemote, remote, site);
        {
            std::lock_guard guard(commandLock);
            commands.clear();
        }
        std::atomic<bool> done{false};
        std::thread transfer([&] {
            up->transferLocalToRemote(fileRep(local, "stream", site), Op::LocalToRemote, -1, 0);
            done = true;
        });
        EXPECT_TRUE(testsupport::waitFor([&] { return fileBytes(up) > 0; }, "data to flow"));
        up->deallocateHandle();
        std::chrono::steady_clock::time_point stopAt{};
        if (bySecondStop) {
            EXPECT_TRUE(testsupport::waitFor(
                [&] {
                    std::lock_guard guard(commandLock);
                    return std::any_of(commands.begin(), commands.end(),
                                       [](const std::string& l) { return l.find("|rm -rf ") != std::string::npos; });
                },
                "the clean-up"));
            stopAt = std::chrono::steady_clock::now();
            up->deallocateHandle();
        }
        const bool ended =
            static_cast<bool>(testsupport::waitFor([&] { return done.load(); }, "the transfer to end", kEndLimit));
        if (bySecondStop && ended)
            std::printf("Shell clean-up after a stop, second stop: %lld ms\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now() - stopAt)
                                                   .count()));
        if (!ended) {
            for (auto& session : sessions) session->closeFile();
            site->unload();
        }
        transfer.join();
        EXPECT_TRUE(ended);
        up->releaseHandle();
    }
}

}   // namespace
