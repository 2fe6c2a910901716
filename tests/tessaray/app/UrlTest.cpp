// URLs from outside: the texts accepted and refused at the entry, URLs asked
// for before launch fetched once each after it, and the text handed to the
// download tool unchanged.
#include "tessaray/app/UrlTestSupport.h"
#include "platform/ui/Pasteboard.h"

#include <algorithm>

namespace launchtest {
namespace {

const char* const kRefusal = "Cannot download %@: only http, https and ftp URLs with a host can be downloaded";

TEST_F(UrlFixture, TextsRefusedAtTheEntryStartNothing) {
    makeController();
    struct Case {
        std::string text;
        std::string reason;
    } cases[] = {
        {"", "No URL provided!"},
        {"-o/x", platform::format(kRefusal, "-o/x")},
        {"--output=/tmp/x http://h/a", platform::format(kRefusal, "--output=/tmp/x http://h/a")},
        {"file:///etc/passwd", platform::format(kRefusal, "file:///etc/passwd")},
        {"gopher://h/a", platform::format(kRefusal, "gopher://h/a")},
        {"http:///no-host", platform::format(kRefusal, "http:///no-host")},
        {"http://h/a\nb", platform::format(kRefusal, "http://h/a\nb")},
        {"http://me:s3cret@/x", platform::format(kRefusal, "http://me:***@/x")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string reason;
        EXPECT_EQ(controller->getURL(c.text, &reason), 6);
        EXPECT_EQ(reason, c.reason);
    }
    // The Services entry takes the pasteboard's plain string only.
    auto& pasteboard = platform::ui::Pasteboard::withName("url-test");
    pasteboard.declareTypes({platform::ui::FilenamesPboardType});
    pasteboard.setPropertyList(platform::Value(platform::Array{platform::Value("-o/x")}),
                               platform::ui::FilenamesPboardType);
    std::string reason;
    EXPECT_EQ(controller->openURL(pasteboard, &reason), 0);
    pasteboard.declareTypes({platform::ui::FilenamesPboardType, platform::ui::StringPboardType});
    pasteboard.setString("-o/x", platform::ui::StringPboardType);
    EXPECT_EQ(controller->openURL(pasteboard, &reason), 6);
    EXPECT_EQ(reason, platform::format(kRefusal, "-o/x"));

    launch();
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_EQ(controller->getURL(c.text, &reason), 6) << c.text;
    }
    settle();
    EXPECT_TRUE(agentCalls().empty());
}

TEST_F(UrlFixture, UrlsBeforeLaunchAreFetchedOnceEachAfterItAndHandedOnUnchanged) {
    writeFile(served + "/one.txt", "first file");
    writeFile(served + "/two%40.txt", "second file");
    ASSERT_TRUE(startServer());
    // The escaped "@" and "/" stay in the user and the file name: they never
    // change the host, and the tool gets the text as it came.
    const std::string one = "http://evil.test%2F@" + server->base() + "/one.txt";
    const std::string two = "http://u%40x:p%2Fq@" + server->base() + "/two%2540.txt";
    makeController();
    EXPECT_EQ(controller->getURL(one, nullptr), 0);
    EXPECT_EQ(controller->getURL(two, nullptr), 0);
    EXPECT_EQ(controller->getURL(one, nullptr), 0);
    EXPECT_TRUE(agentCalls().empty()) << "nothing runs before launch";
    launch();
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            clock->advance(0.2);
            return fs::exists(downloads + "/one.txt") && fs::exists(downloads + "/two%2540.txt") &&
                   agentCalls().size() == 2;
        },
        "both downloads"));
    settle();
    clock->advance(5);
    settle();
    auto calls = agentCalls();
    std::sort(calls.begin(), calls.end());
    // A user with a password reaches the tool on its standard input, never
    // on its command line: the address it is given has no user part.
    auto expected = std::vector<std::string>{one, "http://" + server->base() + "/two%2540.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(readFile(downloads + "/one.txt"), "first file");
    EXPECT_EQ(readFile(downloads + "/two%2540.txt"), "second file");
}

}   // namespace
}   // namespace launchtest
