// Requests of other processes through the socket of a running instance:
// each request answered on the main thread, and a real second process
// (`tessaray URL`) handing a URL over, downloaded with curl from a loopback
// http.server. (Clients of other users: the listener's own test.)
#include "tessaray/app/TYRemoteMethods.h"
#include "tessaray/app/UrlTestSupport.h"
#include "platform/workspace/RequestListener.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

namespace launchtest {
namespace {

class SocketFixture : public UrlFixture {
protected:
    void TearDown() override {
        stopRequestServices();
        UrlFixture::TearDown();
    }

    // Sends the requests from another thread while the main loop runs.
    std::vector<std::string> ask(const std::vector<std::string>& requests) {
        std::optional<std::vector<std::string>> answers;
        std::string error;
        std::atomic<bool> done{false};
        std::thread client([&] {
            answers = platform::sendRequests(requestSocketPath(), requests, &error);
            done = true;
        });
        testsupport::waitUntil(
            [&] {
                clock->advance(0);
                return done.load();
            },
            "the answers");
        client.join();
        EXPECT_TRUE(answers) << error;
        return answers.value_or(std::vector<std::string>{});
    }
};

TEST_F(SocketFixture, EachRequestIsAnsweredByTheRunningInstance) {
    launch();
    std::string error;
    ASSERT_TRUE(startRequestServices(&error)) << error;
    EXPECT_EQ(requestSocketPath(), runtime + "/Tessaray/requests");
    EXPECT_EQ(modeOf(requestSocketPath()), 0600u);
    EXPECT_EQ(modeOf(runtime + "/Tessaray"), 0700u);

    const std::vector<std::pair<std::string, std::string>> table = {
        {"version", "3.0.8 August 2002"},
        {"get-url", "6 No URL provided!"},
        {"get-url ", "6 No URL provided!"},
        {"get-url -o/x", "6 Cannot download -o/x: only http, https and ftp URLs with a host can be downloaded"},
        {"open-file " + root + "/nothing.tyd", "0"},
        {"close-document 1 " + root + "/not-open.tyd", "0"},
        {"close-document 2 " + root + "/x", "6 Unknown request"},
        {"quit", "6 Unknown request"},
    };
    std::vector<std::string> requests;
    for (const auto& [request, answer] : table) requests.push_back(request);
    // A file that is no site document is said to be damaged.
    platform::ui::AlertScript script;
    script.expect("Alert", root + "/nothing.tyd is damaged, cannot open", 1);
    const auto answers = ask(requests);
    ASSERT_EQ(answers.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(answers[i], table[i].second) << table[i].first;
    settle();
    EXPECT_TRUE(agentCalls().empty());

    // A socket left by an instance that is gone is replaced; a live one is not.
    stopRequestServices();
    EXPECT_FALSE(fs::exists(requestSocketPath()));
    ASSERT_TRUE(startRequestServices(&error)) << error;
    EXPECT_FALSE(startRequestServices(&error));
    EXPECT_EQ(ask({"version"}), std::vector<std::string>{"3.0.8 August 2002"});
}

TEST_F(SocketFixture, ArgumentsBecomeRequestsForTheRunningInstance) {
    EXPECT_EQ(requestForArgument("http://h/a%40b", "/w"), "get-url http://h/a%40b");
    // An ftp URL is a site to log in to.
    EXPECT_EQ(requestForArgument("FTP://h/x", "/w"), "open-site FTP://h/x");
    EXPECT_EQ(requestForArgument("ftp://u@h:2121/pub/", "/w"), "open-site ftp://u@h:2121/pub/");
    EXPECT_EQ(requestForArgument("https://h", "/w"), "get-url https://h");
    EXPECT_EQ(requestForArgument("site.tyd", "/w/x"), "open-file /w/x/site.tyd");
    EXPECT_EQ(requestForArgument("/abs/../s.tyd", "/w"), "open-file /s.tyd");
}

// The program itself, run as a second process with a URL, hands it over and
// ends; the running instance downloads it.
TEST_F(SocketFixture, ASecondProcessHandsItsUrlToTheRunningInstance) {
    const std::string program = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tessaray";
    ASSERT_TRUE(fs::exists(program)) << program;
    writeFile(served + "/report.txt", "downloaded through the socket");
    ASSERT_TRUE(startServer());
    launch();
    std::string error;
    ASSERT_TRUE(startRequestServices(&error)) << error;

    const std::string url = "http://" + server->base() + "/report.txt";
    platform::Process second({.program = program, .arguments = {url}});
    ASSERT_TRUE(second.start()) << second.errorText();
    platform::Process::Status status{};
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            clock->advance(0);
            return second.tryWait(status);
        },
        "the second process to end"));
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.exitCode, 0);
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            clock->advance(0.2);
            return readFile(downloads + "/report.txt") == "downloaded through the socket";
        },
        "the download"));
    EXPECT_EQ(agentCalls(), std::vector<std::string>{url});

    // A file the running instance cannot open: the second process says so
    // and ends with status 1.
    platform::ui::AlertScript script;
    script.expect("Alert", root + "/nothing.tyd is damaged, cannot open", 1);
    platform::Process refused(
        {.program = program, .arguments = {root + "/nothing.tyd"}, .error = platform::Process::Stream::null()});
    ASSERT_TRUE(refused.start());
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            clock->advance(0);
            return refused.tryWait(status);
        },
        "the refused process to end"));
    EXPECT_EQ(status.exitCode, 1);
}

// Reads all of a pipe until its end.
std::string readAll(int descriptor) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(descriptor, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// The command line read first: options, addresses, file URLs, and passwords
// overwritten in the process's own arguments.
TEST(CommandLine, OptionsAndAddressesAreCheckedBeforeAnythingRuns) {
    struct Case {
        std::vector<std::string> given;
        std::optional<int> status;
        std::vector<std::string> arguments;
        std::string errors;   // the whole text, or "" when none
        std::string output;   // the beginning of the text
    } cases[] = {
        {{"ftp://u:p@h/", "site.tyd", "http://h/f"}, std::nullopt, {"ftp://u:p@h/", "site.tyd", "http://h/f"}, "", ""},
        {{"ftp://u:p@h:65536/"}, 2, {}, "tessaray: ftp://u:***@h:65536/: invalid address: port out of range\n", ""},
        {{"ftp://u:p@h:-1/", "ftp://u:p@h:18446744073709551616/"},
         2,
         {},
         "tessaray: ftp://u:***@h:-1/: invalid address: port out of range\n"
         "tessaray: ftp://u:***@h:18446744073709551616/: invalid address: port out of range\n",
         ""},
        {{"ok.tyd", "ftp://u:p@[::1/"}, 2, {}, "tessaray: ftp://u:***@[::1/: invalid address: unclosed [\n", ""},
        {{"ftp://"}, 2, {}, "tessaray: ftp://: invalid address: no host name\n", ""},
        {{"sftp://u:p@h/"},
         2,
         {},
         "tessaray: sftp://u:***@h/: invalid address: only ftp, http, https and file URLs can be opened\n",
         ""},
        {{"file://otherhost/etc/x"},
         2,
         {},
         "tessaray: file://otherhost/etc/x: invalid address: a file on another host\n",
         ""},
        {{"a\nb"}, 2, {}, "tessaray: a\nb: an argument cannot hold a line break\n", ""},
        // What a desktop launcher passes for a local file.
        {{"file:///home/me/My%20Site.tyd", "file://localhost/x"}, std::nullopt, {"/home/me/My Site.tyd", "/x"}, "", ""},
        {{"--help", "ftp://u:p@h/"}, 0, {}, "", "Usage: tessaray [OPTION]... [URL|FILE]..."},
        {{"x", "-h"}, 0, {}, "", "Usage: tessaray"},
        {{"--version"}, 0, {}, "", "Tessaray 3.0.8\n"},
        {{"-V"}, 0, {}, "", "Tessaray 3.0.8\n"},
        {{"--frobnicate", "--help"},
         2,
         {},
         "tessaray: unknown option --frobnicate\nTry 'tessaray --help' for more information.\n",
         ""},
        {{"-o/x"}, 2, {}, "tessaray: unknown option -o/x\nTry 'tessaray --help' for more information.\n", ""},
        {{"--", "-o/x", "--help", "-"}, std::nullopt, {"-o/x", "--help", "-"}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.given));
        std::vector<std::string> storage = {"tessaray"};
        storage.insert(storage.end(), c.given.begin(), c.given.end());
        std::vector<char*> argv;
        for (auto& text : storage) argv.push_back(text.data());
        argv.push_back(nullptr);
        const CommandLine line = readCommandLine(static_cast<int>(storage.size()), argv.data());
        EXPECT_EQ(line.exitStatus, c.status);
        EXPECT_EQ(line.arguments, c.arguments);
        EXPECT_EQ(line.errors, c.errors);
        EXPECT_TRUE(c.output.empty() ? line.output.empty() : line.output.starts_with(c.output)) << line.output;
        // Every password is overwritten in place, whatever else happens.
        for (std::size_t i = 1; i < storage.size(); ++i) {
            const std::string& was = c.given[i - 1];
            const std::string now = argv[i];
            EXPECT_EQ(now.size(), was.size()) << now;
            EXPECT_EQ(now.find(":p@"), std::string::npos) << now;
            if (was.find(":p@") == std::string::npos) {
                EXPECT_EQ(now, was);
            }
        }
    }
    // The password's bytes become "*", the rest stays.
    std::string url = "ftp://me:s3cret@h/";
    std::string name = "tessaray";
    char* argv[] = {name.data(), url.data(), nullptr};
    readCommandLine(2, argv);
    EXPECT_EQ(url, "ftp://me:******@h/");
}

// A second process given what is no valid address or an unknown option says
// why without the password and ends at once with status 2: the running
// instance is never asked (an alert there would fail the test).
TEST_F(SocketFixture, ASecondProcessRefusesInvalidAddressesItself) {
    const std::string program = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tessaray";
    launch();
    std::string error;
    ASSERT_TRUE(startRequestServices(&error)) << error;
    const std::pair<std::string, std::string> cases[] = {
        {"ftp://u:s3cret@h:65536/", "invalid address: port out of range"},
        {"ftp://u:s3cret@h:-1/", "invalid address: port out of range"},
        {"ftp://u:s3cret@h:99999999999999999999/", "invalid address: port out of range"},
        {"ftp://u:s3cret@[::1/", "invalid address: unclosed ["},
        {"--frobnicate", "unknown option --frobnicate"},
    };
    for (const auto& [argument, why] : cases) {
        SCOPED_TRACE(argument);
        platform::Process second({.program = program,
                                  .arguments = {argument},
                                  .output = platform::Process::Stream::null(),
                                  .error = platform::Process::Stream::pipe()});
        ASSERT_TRUE(second.start()) << second.errorText();
        platform::Process::Status status{};
        ASSERT_TRUE(testsupport::waitFor(
            [&] {
                clock->advance(0);
                return second.tryWait(status);
            },
            "the second process to end"));
        const std::string errors = readAll(second.errorDescriptor());
        EXPECT_TRUE(status.exited);
        EXPECT_EQ(status.exitCode, 2);
        EXPECT_NE(errors.find(why), std::string::npos) << errors;
        EXPECT_EQ(errors.find("s3cret"), std::string::npos) << errors;
    }
    settle();
    // --help and --version answer on the standard output with status 0.
    for (const auto& [option, start] : {std::pair<std::string, std::string>{"--help", "Usage: tessaray"},
                                        std::pair<std::string, std::string>{"--version", "Tessaray 3.0.8"}}) {
        platform::Process asked({.program = program,
                                 .arguments = {option},
                                 .output = platform::Process::Stream::pipe(),
                                 .error = platform::Process::Stream::null()});
        ASSERT_TRUE(asked.start()) << asked.errorText();
        platform::Process::Status status{};
        ASSERT_TRUE(testsupport::waitFor(
            [&] {
                clock->advance(0);
                return asked.tryWait(status);
            },
            "the process to end"));
        const std::string output = readAll(asked.outputDescriptor());
        EXPECT_EQ(status.exitCode, 0) << option;
        EXPECT_TRUE(output.starts_with(start)) << output;
    }
}

// The first process, the one that stays: the password of its ftp URL is
// gone from its command line (what every local user can read) while it runs.
TEST_F(SocketFixture, TheRunningProgramsCommandLineShowsNoPassword) {
    const std::string program = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tessaray";
    platform::Process first({.program = program,
                             .arguments = {"ftp://me:s3cret@127.0.0.1:1/pub"},
                             .environment = {{"QT_QPA_PLATFORM", "offscreen"}},
                             .output = platform::Process::Stream::null(),
                             .error = platform::Process::Stream::null()});
    ASSERT_TRUE(first.start()) << first.errorText();
    // It listens for requests once it has read its arguments.
    platform::Process::Status status{};
    bool ended = false;
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            ended = ended || first.tryWait(status);
            return ended || platform::requestListenerAnswers(requestSocketPath());
        },
        "the program to listen"));
    ASSERT_FALSE(ended) << "the program ended with " << status.exitCode;
    const std::string commandLine = readFile("/proc/" + std::to_string(first.pid()) + "/cmdline");
    first.kill(SIGTERM);
    first.wait();
    EXPECT_NE(commandLine.find("ftp://me:"), std::string::npos) << commandLine;
    EXPECT_EQ(commandLine.find("s3cret"), std::string::npos) << commandLine;
}

}   // namespace
}   // namespace launchtest
