// Session set-up in real shells run by the rexec fixture: the prompt is
// recognised behind banners and job-control noise, a terminal that echoes is
// rejected, a connection that closes or is cancelled ends the set-up.
#include "ShellTestSupport.h"

#include <algorithm>
#include <thread>

namespace {

using namespace shelltest;

// Tests start their own server and build the site from the same options, so the two agree on the
// login unless a test makes them differ on purpose. Sessions are opened over that site, and
// testPath then serves as a quick check that commands and answers are still in step.
class ShellSetup : public ShellSiteFixture {
protected:
    // Runs the template "test" on the path: "0\n" when it exists.
    static std::string testPath(const Ref<TYRexecFileSystemRep>& site, const Ref<TYRemoteFileHandle>& session,
                                const std::string& path) {
        platform::Value reply;
        const int result = CommandParser::runWithConnection(site, session, &reply, 0, "test",
                                                            {bourneString(path), bourneString(path)});
        // "(failed)" equals neither "0\n" nor "1\n", so a command that breaks down fails a test
        // whichever answer it expected.
        return result == kCommandOK && reply.isString() ? reply.asString() : "(failed)";
    }
};

TEST_F(ShellSetup, EveryShellIsSetUpAndRunsCommands) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    for (const std::string& shell : TestShells()) {
        SCOPED_TRACE(shell);
        RexecTestServer::Options options;
        options.shell = shell;   // the login shell starts the same shell interactively
        auto server = startServer(options);
        ASSERT_TRUE(server);
        auto site = shellSite(server->Port(), options);
        std::string error;
        auto session = openSession(site, &error);
        ASSERT_TRUE(session) << error << "\n" << server->Log();
        EXPECT_EQ(error, "");
        // 0 stands for a terminal that doesn't echo; the test with a pty expects 1 here.
        EXPECT_EQ(site->commandEcho(), 0);

        platform::Value reply;
        EXPECT_EQ(CommandParser::runWithConnection(site, session, &reply, 0, "alivetest", {TYPlainText("s")}),
                  kCommandOK);
        EXPECT_EQ(reply.asString(), "alive.s\n");
        // testHandle answers 1 for a live session and 2 once the session was shut down, as checked
        // at the end of the loop.
        EXPECT_EQ(site->testHandle(session), 1);
        EXPECT_EQ(testPath(site, session, "/"), "0\n");
        EXPECT_EQ(testPath(site, session, "/no/such/path"), "1\n");

        // A long here-document is read line by line without continuation
        // prompts (PS2 is empty), and the session stays in step.
        std::string lines;
        for (int i = 0; i < 2000; ++i) lines += "line " + std::to_string(i) + " `x` $(y) \\z\n";
        // The quotes around the delimiter keep the shell from expanding the body. Unquoted, `x`
        // and $(y) on each of the 2000 lines would be run as commands.
        const std::string command = "wc -l <<'DDDendDDD'\n" + lines + "DDDendDDD\n";
        ASSERT_EQ(session->writeBytes(command.data(), static_cast<unsigned>(command.size())),
                  static_cast<int>(command.size()));
        std::string text, readError;
        // The command was written straight to the session, so its output has to be read up to the
        // prompt here. Anything left over would be taken for the answer to the next command.
        ASSERT_EQ(CommandParser::readTillPrompt(session, "]-]-]", platform::TextEncoding::UTF8, &text, &readError),
                  kCommandOK)
            << readError;
        // The count is searched for and not compared, as some versions of wc pad it with blanks.
        // Without a newline in the text, find_first_of gives npos and substr takes the whole text.
        EXPECT_EQ(text.substr(0, text.find_first_of("\n")).find("2000") != std::string::npos, true) << text;
        EXPECT_EQ(text.find("> "), std::string::npos) << text;
        // If the here-document had left output behind, this answer would be something other than
        // "0\n".
        EXPECT_EQ(testPath(site, session, "/"), "0\n");

        // The end of a session: "exit" ends the remote shell.
        session->fsRep(site);
        // The session was just given its site, so the null fsRep below shows that the shutdown
        // cleared it and not that it was never set.
        session->shutdownConnection();
        EXPECT_FALSE(session->isValidHandle());
        EXPECT_EQ(session->fsRep(), nullptr);
        EXPECT_EQ(site->testHandle(session), 2);
    }
}

// A refresh closes the site's idle sessions, so that new ones start afresh,
// but a session a worker is using finishes its command and closes only when
// given back: a listing under way is not cut off into "Failed to load".
TEST_F(ShellSetup, ARefreshLetsASessionAtWorkFinish) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    RexecTestServer::Options options;
    options.shell = "/bin/sh";
    auto server = startServer(options);
    ASSERT_TRUE(server);
    auto site = shellSite(server->Port(), options);
    std::string error;
    auto busy = std::dynamic_pointer_cast<TYRemoteFileHandle>(site->getFileHandle(&error, site));
    ASSERT_TRUE(busy) << error;
    auto idle = std::dynamic_pointer_cast<TYRemoteFileHandle>(site->getFileHandle(&error, site));
    ASSERT_TRUE(idle) << error;
    // Released only after both handles were taken: the site then has one idle session and one in
    // use, and the two can't be the same session.
    idle->releaseHandle();

    site->updateViewers();
    EXPECT_FALSE(idle->isValidObject());
    ASSERT_TRUE(busy->isValidObject());
    EXPECT_EQ(testPath(site, busy, "/"), "0\n");
    // After the refresh, giving the session back closes it instead of leaving it idle for the next
    // caller.
    busy->releaseHandle();
    EXPECT_FALSE(busy->isValidObject());

    auto next = std::dynamic_pointer_cast<TYRemoteFileHandle>(site->getFileHandle(&error, site));
    ASSERT_TRUE(next) << error;
    // busy and idle still own their objects, so a new session can't reuse either address and
    // comparing the pointers is meaningful.
    EXPECT_NE(next, busy);
    EXPECT_NE(next, idle);
    EXPECT_EQ(testPath(site, next, "/"), "0\n");
    next->releaseHandle();
}

TEST_F(ShellSetup, BannerBeforeTheShellIsPassedOver) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    RexecTestServer::Options options;
    options.shell = "/bin/sh";
    // The line "$ " looks like a shell prompt, but comes before the shell has started. Taking it
    // for the real one would put the later answers out of step.
    options.banner = "Welcome to the test host\nLast login: never\n\n$ \n";
    auto server = startServer(options);
    ASSERT_TRUE(server);
    auto site = shellSite(server->Port(), options);
    std::string error;
    auto session = openSession(site, &error);
    ASSERT_TRUE(session) << error;
    EXPECT_EQ(testPath(site, session, "/"), "0\n");
}

TEST_F(ShellSetup, ATerminalThatEchoesIsRejected) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    RexecTestServer::Options options;
    options.shell = "/bin/sh";
    options.pty = true;
    auto server = startServer(options);
    ASSERT_TRUE(server);
    auto site = shellSite(server->Port(), options);
    std::string error;
    EXPECT_FALSE(openSession(site, &error));
    EXPECT_EQ(site->commandEcho(), 1);
    // rfind with position 0 can match only at the very start, so this tests for a prefix; the text
    // after the newline is left open.
    EXPECT_EQ(error.rfind("Login to 127.0.0.1 as tester failed:\n", 0), 0u) << error;
}

TEST_F(ShellSetup, AConnectionClosingDuringSetUpFails) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    // Closed after the banner, after the first prompt, and in the probes' answers.
    for (int closeAfter : {8, 60, 75}) {
        SCOPED_TRACE(closeAfter);
        RexecTestServer::Options options;
        options.shell = "/bin/sh";
        options.banner = "banner line one\nbanner line two\n";
        options.closeAfter = closeAfter;
        auto server = startServer(options);
        ASSERT_TRUE(server);
        auto site = shellSite(server->Port(), options);
        std::string error;
        EXPECT_FALSE(openSession(site, &error));
        EXPECT_EQ(error.rfind("Login to 127.0.0.1 as tester failed:\n", 0), 0u) << error;
        // A lost connection must not be recorded as a terminal that echoes.
        EXPECT_EQ(site->commandEcho(), 0);
    }
}

TEST_F(ShellSetup, CancelDuringTheFirstReadEndsTheSetUp) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    RexecTestServer::Options options;
    options.shell = "/bin/sh";
    options.delayShell = 3600;   // the host stays silent after the status byte
    auto server = startServer(options);
    ASSERT_TRUE(server);
    auto site = shellSite(server->Port(), options);
    auto owner = platform::make<TestOwner>();

    // Polled by this thread while the opener runs, hence atomic. session and error are plain
    // variables, so they are read only after the join.
    std::atomic<bool> done{false};
    std::string error;
    Ref<TYRemoteFileHandle> session;
    std::thread opener([&] {
        session = openSession(site, &error, owner);
        done = true;
    });
    // Once the status byte went out the client waits for the shell's first output.
    const bool sent = testsupport::waitUntil([&] { return server->StatusSent(); }, "the status byte");
    owner->deallocateHandle();
    const bool ended = testsupport::waitUntil([&] { return done.load(); }, "the set-up to end after the cancel");
    // Should the cancel have no effect, shutting down the socket wakes the blocked read, so that
    // the join doesn't wait for the silent host.
    if (!ended) ::shutdown(owner->fd.load(), SHUT_RDWR);
    opener.join();
    ASSERT_TRUE(sent);
    EXPECT_FALSE(session);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(owner->fd.load(), -1) << "the descriptor is unregistered before it is closed";
}

TEST_F(ShellSetup, NoTraceOrLogShowsThePassword) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    std::vector<std::string> traces;
    // The sink refers to the local traces, so the previous one is put back before the lines are
    // examined.
    auto previous = setTraceSink([&](const std::string& line) { traces.push_back(line); });
    platform::setLogLevel(9);
    RexecTestServer::Options options;
    options.shell = "/bin/sh";
    auto server = startServer(options);
    ASSERT_TRUE(server);
    auto site = shellSite(server->Port(), options);
    std::string error;
    auto session = openSession(site, &error);
    // EXPECT and not ASSERT, since an early return would skip putting back the log level and the
    // sink below.
    EXPECT_TRUE(session) << error << ::testing::PrintToString(traces);
    // Only the site gets this copy. The server keeps the first password, so the login is refused
    // and the error path is searched for passwords too.
    RexecTestServer::Options wrong = options;
    wrong.password = "another-s3cret";
    std::string refused;
    EXPECT_FALSE(openSession(shellSite(server->Port(), wrong), &refused));
    platform::setLogLevel(0);
    setTraceSink(previous);

    // With nothing traced, the search below could pass without having proved anything.
    EXPECT_FALSE(traces.empty()) << "the session was traced";
    std::vector<std::string> everything = traces;
    everything.insert(everything.end(), logLines.begin(), logLines.end());
    everything.push_back(error);
    everything.push_back(refused);
    for (const auto& line : everything) {
        EXPECT_EQ(line.find(options.password), std::string::npos) << line;
        EXPECT_EQ(line.find(wrong.password), std::string::npos) << line;
    }
}

TEST_F(ShellSetup, SessionsOpenInParallel) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    RexecTestServer::Options options;
    options.shell = ShellPath("bash");
    auto server = startServer(options);
    ASSERT_TRUE(server);
    auto site = shellSite(server->Port(), options);
    constexpr int kCount = 6;
    // Sized before the threads start: each worker writes only its own element and the vector never
    // reallocates, so no lock is needed.
    std::vector<Ref<TYRemoteFileHandle>> opened(kCount);
    std::vector<std::string> errors(kCount);
    std::vector<std::thread> workers;
    for (int i = 0; i < kCount; ++i)
        workers.emplace_back([&, i] { opened[i] = openSession(site, &errors[i], platform::make<TestOwner>()); });
    // All workers are joined before the first ASSERT, which could otherwise return while threads
    // still use these locals.
    for (auto& worker : workers) worker.join();
    for (int i = 0; i < kCount; ++i) {
        ASSERT_TRUE(opened[i]) << errors[i];
        EXPECT_EQ(testPath(site, opened[i], "/"), "0\n");
    }
    // Six sessions make six requests: none shared a connection and none needed a second try.
    EXPECT_EQ(server->Requests().size(), static_cast<std::size_t>(kCount));
}

TEST_F(ShellSetup, ExecNewShellStartsAnotherShellInTheSession) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    RexecTestServer::Options options;
    options.shell = "/bin/sh";
    auto server = startServer(options);
    ASSERT_TRUE(server);
    auto site = shellSite(server->Port(), options);
    std::string error;
    auto session = openSession(site, &error);
    ASSERT_TRUE(session) << error;
    // execNewShell is given no session, so the site's current handle has to be set first; it is
    // cleared again at the end.
    site->handle(session);

    ASSERT_EQ(site->execNewShell(ShellPath("bash"), &error), 1) << error;
    platform::Value reply;
    ASSERT_EQ(CommandParser::runWithConnection(site, session, &reply, 0, "alivetest", {TYPlainText("s")}), kCommandOK);
    // ${BASH_VERSION:+bash} expands to "bash" only where that variable is set and not empty, which
    // shows that the new shell is answering. The length 27 counts the newline.
    ASSERT_EQ(session->writeBytes("echo ${BASH_VERSION:+bash}\n", 27), 27);
    std::string text;
    ASSERT_EQ(CommandParser::readTillPrompt(session, "]-]-]", platform::TextEncoding::UTF8, &text, &error), kCommandOK);
    // The text read includes the prompt that ended it. An exact match also shows that the command
    // line wasn't echoed.
    EXPECT_EQ(text, "bash\n]-]-]");
    site->handle(nullptr);
}

}   // namespace
