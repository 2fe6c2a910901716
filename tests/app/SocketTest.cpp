// Requests of other processes through the socket of a running instance:
// each request answered on the main thread, and a real second process
// (`tessaray URL`) handing a URL over, downloaded with curl from a loopback
// http.server. (Clients of other users: the listener's own test.)
#include "app/TYRemoteMethods.h"
#include "app/UrlTestSupport.h"
#include "platform/workspace/RequestListener.h"

#include <atomic>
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
    EXPECT_EQ(requestForArgument("file:///etc/passwd", "/w"), "open-file /w/file:/etc/passwd");
    EXPECT_EQ(requestForArgument("site.tyd", "/w/x"), "open-file /w/x/site.tyd");
    EXPECT_EQ(requestForArgument("-o/x", "/w"), "open-file /w/-o/x");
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

    // A refused URL: the second process says why and ends with status 1.
    platform::Process refused(
        {.program = program, .arguments = {"ftp://"}, .error = platform::Process::Stream::pipe()});
    ASSERT_TRUE(refused.start());
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            clock->advance(0);
            return refused.tryWait(status);
        },
        "the refused process to end"));
    EXPECT_EQ(status.exitCode, 1);
}

}   // namespace
}   // namespace launchtest
