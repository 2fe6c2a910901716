/*
 * Checks the helpers for truth values and file extensions, and what an internal error does when no
 * presenter is set. Where a log line is expected, the test swaps in a sink that fills a local
 * vector, and puts the old sink back before it reads the lines.
 */
#include "tessaray/framework/ZNUtil.h"
#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessaray;

using namespace platform;

namespace {
class ZNUtilTest : public ::testing::Test {};
}   // namespace

TEST_F(ZNUtilTest, TruthValueReadsTheFirstCharacter) {
    // The first character alone decides: Tuesday counts as true by its T, while " yes" below is
    // false because of the leading space.
    for (const char* yes : {"YES", "yes", "true", "1", "always", "Y", "Tuesday"}) EXPECT_EQ(truthValue(yes), 1) << yes;
    for (const char* no : {"NO", "0", "false", "", "never", " yes"}) EXPECT_EQ(truthValue(no), 0) << no;
    EXPECT_EQ(truthValue(Value()), 0);
    EXPECT_EQ(truthValue(Value(1)), 1);
}

TEST_F(ZNUtilTest, ExtensionsAreCheckedExactlyAndAppendedOnce) {
    EXPECT_EQ(insertExt(std::string("a/b.starter"), "starter"), "a/b.starter");
    EXPECT_EQ(insertExt(std::string("a/b"), "starter"), "a/b.starter");
    // Case matters, so STARTER is not taken for the extension and a second one is appended.
    EXPECT_EQ(insertExt(std::string("a/b.STARTER"), "starter"), "a/b.STARTER.starter");
    EXPECT_EQ(extCheck(std::string("x.starter"), std::string("starter")), 1);
    EXPECT_EQ(extCheck(std::string("x.Starter"), std::string("starter")), 0);
    EXPECT_EQ(extCheck(std::nullopt, std::string("starter")), 0);
    EXPECT_EQ(extCheck(std::string("x.starter"), std::nullopt), 0);

    std::vector<std::string> lines;
    auto old = setLogSink([&](const std::string& l) { lines.push_back(l); });
    EXPECT_EQ(insertExt(std::nullopt, "starter"), std::nullopt);
    setLogSink(old);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("bad path in insertExt"), std::string::npos);
}

TEST_F(ZNUtilTest, InternalErrorWithoutWindowsIsLoggedAndAnswersTheDefault) {
    setInternalErrorPresenter(nullptr);
    std::vector<std::string> lines;
    auto old = setLogSink([&](const std::string& l) { lines.push_back(l); });
    // The message holds % and %@, which must come out untouched instead of being read as format
    // directives.
    EXPECT_EQ(internalError("50% of %@ failed"), 1);
    setLogSink(old);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("50% of %@ failed"), std::string::npos);
}
