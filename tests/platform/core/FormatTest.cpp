/*
 * Checks the printf-like formatter and the log built beside it. Arguments carry their own type, so
 * a directive converts what it is given instead of trusting the caller, and text that comes in as
 * an argument is never searched for directives. The format tests compare finished strings; the log
 * tests put in a sink that collects lines and restore the previous one afterwards.
 */
#include "platform/core/Format.h"
#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

using namespace platform;

namespace {

// Gives %@ a description to print, with a space and slashes that must pass through unchanged.
struct Rep : Object {
    std::string description() const override { return "/Users/me/a b"; }
};

TEST(Format, DirectivesFillFromTypedArguments) {
    auto rep = make<Rep>();
    // An empty reference and a null character pointer both have to print as (null) instead of
    // being read.
    Ref<Rep> none;
    const char* nullText = nullptr;
    // Some expected values follow from the conversion. %hhd keeps the low 8 bits, so 300 gives 300
    // - 256 = 44, and %hu gives 70000 - 65536 = 4464. 2.25 is exact in binary, so one decimal
    // rounds to the even 2.2. %d cuts 2.9 to 2, and reads the string "12" as a number. Width and
    // precision of %@ count characters, not bytes: é takes two bytes but still gets four spaces to
    // fill five places.
    struct Case {
        std::string got, want;
    } cases[] = {
        {format("%@:%s - %@", std::string("TYFileRep"), "loadRep:", std::string("done")), "TYFileRep:loadRep: - done"},
        {format("%d_%d", 12, 1700000000), "12_1700000000"},
        {format("%@ exists", rep), "/Users/me/a b exists"},
        {format("[%@][%s]", none, nullText), "[(null)][(null)]"},
        {format("%i %ld %lld %qd", -1, -2L, -3LL, INT64_MIN), "-1 -2 -3 -9223372036854775808"},
        {format("%u %lu %llu", 4000000000u, ULONG_MAX, 5ULL), "4000000000 18446744073709551615 5"},
        {format("%u|%lu", -1, -1), "4294967295|18446744073709551615"},
        {format("%hhd %hu", 300, 70000), "44 4464"},
        {format("%x %X %#x %08x %o %03o %03o", 255, 255, 255, 0xbeef, 8, 0644, 04755),
         "ff FF 0xff 0000beef 10 644 4755"},
        {format("%f %.1f %.2f %5.1f|%-6.2f|", 1.5, 2.25, 0.005, 3.14159, 2.0), "1.500000 2.2 0.01   3.1|2.00  |"},
        {format("%e %g", 12345.678, 0.0001), "1.234568e+04 0.0001"},
        {format("%5d|%-5d|%05d|%+d|% d", 42, 42, 42, 42, 42), "   42|42   |00042|+42| 42"},
        {format("%10s|%-10s|%.3s", "abc", "abc", "abcdef"), "       abc|abc       |abc"},
        {format("%*d|%-*d|%.*s|", 4, 7, 4, 7, 2, "xyz"), "   7|7   |xy|"},
        {format("%c%c%s", 'O', 'K', "!"), "OK!"},
        {format("100%% %@", "sure"), "100% sure"},
        {format("%2$@ %1$@", "world", "hello"), "hello world"},
        {format("%f and %d", 3, 2.9), "3.000000 and 2"},
        {format("%d files", std::string("12")), "12 files"},
        {format("%@ %@", 5, 2.5), "5 2.5"},
        {format("%@", Value(Value::array({"a", "b"}))), Value::array({"a", "b"}).description()},
        {format("%@|%s", Value("text"), Value(7)), "text|7"},
        {format("%d %@", 1), "1 "},        // a missing argument writes nothing
        {format("%y %k%", 1), "%y %k%"},   // unknown directives and a lone % stay
        {format("%5@|%-5@|%.2@", "é", "ab", "éèà"), "    é|ab   |éè"},
        {format("%s", std::string_view("view")), "view"},
        {format("no directives"), "no directives"},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, ArgumentTextIsNeverReadAsAFormat) {
    // File names and server texts holding directives stay literal.
    EXPECT_EQ(format("%@", std::string("%s%n")), "%s%n");
    // The literal passed as an argument holds directives of its own; a second formatting pass
    // would ask for arguments that do not exist.
    EXPECT_EQ(format("Could not parse date:%s", "%d%d%d%n%s"), "Could not parse date:%d%d%d%n%s");
    EXPECT_EQ(format("%@ - %@", "%@", "%%"), "%@ - %%");
    // %n writes nothing and consumes its argument.
    EXPECT_EQ(format("a%nb%d", 5, 6), "ab6");
}

TEST(Format, CharacterDirectiveWritesOneByte) {
    // Telnet sequences reach the wire unchanged.
    std::string iac = format("%c%c%c", 255, 252, 1);
    ASSERT_EQ(iac.size(), 3u);
    EXPECT_EQ(static_cast<unsigned char>(iac[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(iac[1]), 0xFC);
    EXPECT_EQ(static_cast<unsigned char>(iac[2]), 0x01);
    // A zero byte is data here and must not end the text. The expected string is built by length
    // because a plain literal would stop at the zero.
    std::string withNul = format("%c", 0);
    EXPECT_EQ(withNul, std::string(1, '\0'));
    // Unlike %c, %C takes a character code and writes it as UTF-8, so 0xE9 becomes two bytes.
    EXPECT_EQ(format("%C", 0xE9), "\xC3\xA9");
    EXPECT_EQ(format("%@%c%@", "dir", '/', "file"), "dir/file");
}

TEST(Format, LongOutputAndArgumentLists) {
    std::string big(5000, 'x');
    EXPECT_EQ(format("<%@>", big).size(), 5002u);
    // One digit, the point and 3000 decimals make 3002 characters, so the result must not be cut
    // to a fixed buffer.
    EXPECT_EQ(format("%.3000f", 1.0).size(), 3002u);
    std::vector<FormatArg> args{"Save changes to %@", 3};
    EXPECT_EQ(formatList("%@ (%d)", args), "Save changes to %@ (3)");
}

TEST(Log, LinesAreWrittenWhenTheLevelAllows) {
    std::vector<std::string> lines;
    // Sink and level are shared by the whole process, so both are saved and put back. The sink
    // refers to the local vector and must not stay installed after the test.
    auto previous = setLogSink([&](const std::string& line) { lines.push_back(line); });
    int oldLevel = logLevel();

    // Messages up to and including level 3 pass, so the entry at 4 is dropped.
    setLogLevel(3);
    log(4, "TYThreadArgument", "loopCheck", "");   // entry traces at 4: not now
    log(3, "TYLocalConnection", "executeFileOp:", "/tmp/a does not exist!");
    log(0, "TYFileRep", "addChild:", "Trying to add file without a name!");
    logLine(2, "Killed process group 12");
    EXPECT_FALSE(logEnabled(4));
    EXPECT_TRUE(logEnabled(3));
    // A level of -1 silences even messages at 0.
    setLogLevel(-1);
    log(0, "X", "y", "silenced");

    setLogLevel(oldLevel);
    setLogSink(previous);
    // log joins its parts as class:method - message, while logLine writes its text without a
    // prefix.
    EXPECT_EQ(lines, (std::vector<std::string>{"TYLocalConnection:executeFileOp: - /tmp/a does not exist!",
                                               "TYFileRep:addChild: - Trying to add file without a name!",
                                               "Killed process group 12"}));
}

TEST(Log, MessageTextStaysLiteral) {
    std::vector<std::string> lines;
    auto previous = setLogSink([&](const std::string& line) { lines.push_back(line); });
    log(0, "%@", "%s", "%n%s%d");
    setLogSink(previous);
    EXPECT_EQ(lines, std::vector<std::string>{"%@:%s - %n%s%d"});
}

}   // namespace
