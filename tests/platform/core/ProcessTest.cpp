/*
 * Runs real command-line programs to check how child processes are started, fed, read and ended.
 * Process::run does the whole round in one call and returns a result, while a Process object is
 * started, used through its pipes and waited for step by step. A program that could not be started
 * is kept apart from one that ran and failed. Each test has a scratch folder that is deleted
 * afterwards, and changes to the test process itself, such as signal actions and extra
 * descriptors, are undone before the results are judged.
 */
#include "platform/core/Process.h"
#include "support/TempPath.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// mkdtemp writes the final name into its argument, so the folder's path is taken from there only
// after the call succeeded.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = testsupport::TempPath("ty-process-XXXXXX");
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

// Gives an empty string when the current folder cannot be read.
std::string cwd() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
}

TEST_F(ProcessTest, ArgumentsReachTheProgramUnchanged) {
    const std::vector<std::string> names = {"-rf", "a b", "$(x)", "*", "line\nbreak", "`id`;rm x", "'\"\\", "", "~"};
    // printf repeats its format until the arguments are used up, so one "<%s>" line appears for
    // each name. The brackets make an empty argument visible and show that none was split or
    // joined.
    std::vector<std::string> args = {"<%s>\n"};
    args.insert(args.end(), names.begin(), names.end());
    auto r = Process::run(
        {.program = "printf", .arguments = args, .workingDirectory = dir, .output = Process::Stream::pipe()});
    ASSERT_TRUE(r.started) << r.errorText;
    EXPECT_TRUE(r.status.success());
    std::string want;
    for (auto& n : names) want += "<" + n + ">\n";
    EXPECT_EQ(r.output, want);
    EXPECT_TRUE(fs::is_empty(dir));   // no glob, no command substitution happened
}

TEST_F(ProcessTest, WorkingFolderIsTheChildsOnly) {
    const std::string before = cwd();
    auto r = Process::run(
        {.program = "/bin/pwd", .arguments = {"-P"}, .workingDirectory = dir, .output = Process::Stream::pipe()});
    ASSERT_TRUE(r.started) << r.errorText;
    // pwd -P prints the path without links, so the expected path has to be resolved in the same
    // way, in case the temporary folder is reached through a link.
    EXPECT_EQ(r.output, fs::canonical(dir).string() + "\n");
    EXPECT_EQ(cwd(), before);

    // A relative program path is taken in the parent's folder, ln's link in the child's.
    auto ln =
        Process::run({.program = "ln", .arguments = {"-s", "a file", "./linkto_a file"}, .workingDirectory = dir});
    ASSERT_TRUE(ln.started);
    EXPECT_TRUE(ln.status.success());
    EXPECT_EQ(fs::read_symlink(dir + "/linkto_a file"), "a file");
}

TEST_F(ProcessTest, StartFailuresAreReported) {
    Process missing({.program = "/nonexistent/tool"});
    EXPECT_FALSE(missing.start());
    EXPECT_NE(missing.errorText().find("/nonexistent/tool"), std::string::npos);
    // Each of these must fail before any program runs: a name not found on the search path, a
    // missing working folder, a missing input file and an empty name. Reporting them as an exit
    // status would make them look like a program's own failure.
    EXPECT_FALSE(Process::run({.program = "no-such-program-here"}).started);
    EXPECT_FALSE(Process::run({.program = "true", .workingDirectory = dir + "/missing"}).started);
    EXPECT_FALSE(Process::run({.program = "cat", .input = Process::Stream::file(dir + "/missing")}).started);
    EXPECT_FALSE(Process::run({.program = ""}).started);
}

TEST_F(ProcessTest, ExitStatusAndSeparateErrorStream) {
    auto r = Process::run({.program = "ls",
                           .arguments = {dir + "/missing"},
                           .output = Process::Stream::pipe(),
                           .error = Process::Stream::pipe()});
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.status.exited);
    // The exact code is left to ls; only a value other than zero is relied on.
    EXPECT_NE(r.status.exitCode, 0);
    EXPECT_FALSE(r.status.success());
    EXPECT_TRUE(r.output.empty());
    EXPECT_NE(r.error.find("missing"), std::string::npos);

    auto joined = Process::run({.program = "ls",
                                .arguments = {dir, dir + "/missing"},
                                .output = Process::Stream::pipe(),
                                .error = Process::Stream::toOutput()});
    EXPECT_NE(joined.output.find("missing"), std::string::npos);
    // With the error stream sent to the output, nothing is collected separately.
    EXPECT_TRUE(joined.error.empty());
}

TEST_F(ProcessTest, InputPipeAndLargeOutputDoNotDeadlock) {
    // About 2.3 MB, far more than a pipe holds. cat blocks as soon as its output pipe is full, so
    // input and output must be served in turn; writing everything first would hang both sides.
    std::string input;
    for (int i = 0; i < 200000; ++i) input += "line " + std::to_string(i) + "\n";
    auto r = Process::run({.program = "cat",
                           .input = Process::Stream::pipe(),
                           .output = Process::Stream::pipe(),
                           .error = Process::Stream::pipe()},
                          input);
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.status.success());
    EXPECT_EQ(r.output, input);

    // Writing into a program that stops reading gives an error, not SIGPIPE.
    Process head({.program = "head",
                  .arguments = {"-c", "1"},
                  .input = Process::Stream::pipe(),
                  .output = Process::Stream::null()});
    ASSERT_TRUE(head.start());
    EXPECT_TRUE(head.write("x"));
    // One byte is all head needs, so it exits. After the wait the reading end of the pipe is
    // closed, which makes the next write certain to fail.
    EXPECT_TRUE(head.wait().success());
    EXPECT_FALSE(head.write(input));
}

TEST_F(ProcessTest, ReadingLinesAndEnvironmentAdditions) {
    Process p({.program = "printenv",
               .arguments = {"TY_FIRST", "TY_SECOND", "HOME"},
               .environment = {{"TY_FIRST", "one two"}, {"TY_SECOND", "$(x)"}, {"HOME", "/elsewhere"}},
               .output = Process::Stream::pipe()});
    ASSERT_TRUE(p.start());
    std::vector<std::string> lines;
    std::string line;
    while (p.readLine(line)) lines.push_back(line);
    // printenv prints in the order of its arguments. The value "$(x)" arrives as text because no
    // shell is involved, and the given HOME replaces the inherited one in the child only.
    EXPECT_EQ(lines, (std::vector<std::string>{"one two", "$(x)", "/elsewhere"}));
    EXPECT_TRUE(p.wait().success());
    EXPECT_NE(std::getenv("HOME"), std::string("/elsewhere"));

    // A last line without a line feed is still a line.
    Process q({.program = "printf", .arguments = {"a\nb"}, .output = Process::Stream::pipe()});
    ASSERT_TRUE(q.start());
    std::vector<std::string> got;
    while (q.readLine(line)) got.push_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b"}));
    q.wait();
}

TEST_F(ProcessTest, KillAndWait) {
    Process p({.program = "sleep", .arguments = {"600"}});
    ASSERT_TRUE(p.start());
    Process::Status s;
    // Returns at once while the child is still running; ten minutes of sleep leave no chance of a
    // natural end.
    EXPECT_FALSE(p.tryWait(s));
    EXPECT_TRUE(p.kill(SIGKILL));
    s = p.wait();
    EXPECT_TRUE(s.signaled);
    EXPECT_EQ(s.signal, SIGKILL);
    EXPECT_FALSE(s.exited);
    EXPECT_FALSE(p.kill(SIGKILL));   // reaped: the id may belong to another process now
    Process::Status again;
    // The status from the first wait is kept, so it can be asked for again although the system has
    // forgotten the child.
    EXPECT_TRUE(p.tryWait(again));
    EXPECT_TRUE(again.signaled);

    // A kill from another thread while the owner waits.
    Process q({.program = "sleep", .arguments = {"600"}});
    ASSERT_TRUE(q.start());
    // Whether the signal is sent before or during the wait, the wait has to return with SIGTERM.
    // The thread is joined before the checks because it refers to q.
    std::thread killer([&] { q.kill(SIGTERM); });
    Process::Status t = q.wait();
    killer.join();
    EXPECT_TRUE(t.signaled);
    EXPECT_EQ(t.signal, SIGTERM);
}

TEST_F(ProcessTest, SignalsAreResetInTheChild) {
    // The programs ignore SIGPIPE; their children get the default action back.
    auto old = signal(SIGPIPE, SIG_IGN);
    // Ignored signals stay ignored across exec, unlike handlers, so the child needs an explicit
    // reset. A second signal shows that this is not done for SIGPIPE alone.
    auto oldWinch = signal(SIGWINCH, SIG_IGN);
    auto r = Process::run(
        {.program = "grep", .arguments = {"SigIgn", "/proc/self/status"}, .output = Process::Stream::pipe()});
    // The old actions are put back before the first assertion, which could leave the test early.
    signal(SIGPIPE, old);
    signal(SIGWINCH, oldWinch);
    ASSERT_TRUE(r.started);
    auto at = r.output.find("SigIgn:");
    ASSERT_NE(at, std::string::npos);
    // Skips the seven characters of "SigIgn:" and reads the hexadecimal mask after the tab. Signal
    // n is bit n - 1, so an ignored SIGPIPE, 13, would show as 0x1000, and the mask below covers
    // signals 1 to 31.
    unsigned long long ignored = std::strtoull(r.output.c_str() + at + 7, nullptr, 16);
    // No standard signal stays ignored (the C library keeps its own real-time ones).
    EXPECT_EQ(ignored & 0x7fffffffULL, 0u) << r.output;
}

TEST_F(ProcessTest, OnlyTheStandardStreamsAreInherited) {
    int leaked = open("/dev/null", O_RDONLY);   // not close-on-exec
    ASSERT_GE(leaked, 0);
    // dup2 never sets close-on-exec on the copy, so 77 would reach the child unless it is closed
    // on purpose. The gap below it also catches a start that closes only the first few
    // descriptors.
    ASSERT_EQ(dup2(leaked, 77), 77);
    auto r = Process::run({.program = "ls", .arguments = {"/proc/self/fd"}, .output = Process::Stream::pipe()});
    close(77);
    close(leaked);
    ASSERT_TRUE(r.started);
    // ls sees 0, 1, 2 and the descriptor it opened for the listing itself.
    EXPECT_EQ(r.output, "0\n1\n2\n3\n");
}

TEST_F(ProcessTest, StreamsToDescriptorsAndFiles) {
    // A socket pair as all three streams, like the download agent.
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    Process p({.program = "sh",
               .arguments = {"-c", "echo out; echo err >&2"},
               .input = Process::Stream::descriptor(sv[1]),
               .output = Process::Stream::descriptor(sv[1]),
               .error = Process::Stream::descriptor(sv[1])});
    ASSERT_TRUE(p.start());
    // Were it left open, the read loop below would never see the end of the stream, because this
    // process would still hold the writing side.
    close(sv[1]);   // the caller closes its copy; the child's stay open
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = read(sv[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
    close(sv[0]);
    EXPECT_EQ(got, "out\nerr\n");
    EXPECT_TRUE(p.wait().success());

    // Two programs joined by a pipe, the last one writing to a file.
    const std::string outFile = dir + "/result.txt";
    Process first({.program = "printf", .arguments = {"%s\n", "compress me"}, .output = Process::Stream::pipe()});
    ASSERT_TRUE(first.start());
    // The second program reads straight from the first one's output, so the data does not pass
    // through this process.
    Process second({.program = "tr",
                    .arguments = {"a-z", "A-Z"},
                    .input = Process::Stream::descriptor(first.outputDescriptor()),
                    .output = Process::Stream::file(outFile)});
    ASSERT_TRUE(second.start());
    // Only now may the parent let go of the reading end, since the second program has its own
    // copy. Kept open, it would hide an early end of the reader from the first program.
    first.closeOutput();
    EXPECT_TRUE(first.wait().success());
    EXPECT_TRUE(second.wait().success());
    std::ifstream in(outFile);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "COMPRESS ME\n");

    // The second argument of file() asks for appending, so the earlier line has to stay in front
    // of the new one.
    auto appended =
        Process::run({.program = "echo", .arguments = {"more"}, .output = Process::Stream::file(outFile, true)});
    EXPECT_TRUE(appended.status.success());
    std::ifstream again(outFile);
    std::string all((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "COMPRESS ME\nmore\n");
}

}   // namespace
