/*
 * Checks calendar dates against fixed expected texts: formatting and parsing with strftime-like
 * patterns, time zones and arithmetic on components. Most tests build a moment in GMT with utc()
 * and view it in some zone, or go the other way and bring a wall time back to GMT. Explicit zones
 * keep the results independent of the machine, and the one test of the local zone sets TZ itself
 * and puts it back afterwards.
 */
#include "platform/core/CalendarDate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace platform;

namespace {

// ASSERT cannot be used in a function that returns a value, so an unknown zone is reported with
// EXPECT and GMT stands in to let the test go on.
TimeZone zone(const std::string& name) {
    auto z = TimeZone::named(name);
    EXPECT_TRUE(z.has_value()) << name;
    return z.value_or(TimeZone::gmt());
}

Date utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return CalendarDate::fromComponents(y, mo, d, h, mi, s, TimeZone::gmt()).date();
}

TEST(CalendarDate, UnixTimeZeroInGmt) {
    CalendarDate d(Date::fromUnixTime(0), TimeZone::gmt());
    EXPECT_EQ(d.description(), "1970-01-01 00:00:00 +0000");
    EXPECT_EQ(d.dayOfWeek(), 4);   // a Thursday
    EXPECT_EQ(d.dayOfYear(), 1);
    EXPECT_EQ(CalendarDate().date().unixTime(), 0);
    // One second before the epoch must round down to the previous day, not towards zero.
    CalendarDate before(Date::fromUnixTime(-1), TimeZone::gmt());
    EXPECT_EQ(before.description(), "1969-12-31 23:59:59 +0000");
}

TEST(CalendarDate, FormatsWithCalendarPatterns) {
    CalendarDate d(utc(2003, 7, 4, 15, 5, 9), TimeZone::gmt());
    // July 4 is day 185 of 2003, as 181 days come before July. %e pads the day with a blank where
    // %d uses a zero, and an unknown letter such as %q stays in the text as it is.
    struct Case {
        const char* pattern;
        const char* want;
    } cases[] = {
        {"%b %d %Y", "Jul 04 2003"},
        {"%m/%d/%y %I:%M %p", "07/04/03 03:05 PM"},
        {"-t %Y%m%d%H%M.%S", "-t 200307041505.09"},
        {"%Y%m%d%H%M", "200307041505"},
        {"%a %A %B %e %j %w %u", "Fri Friday July  4 185 5 5"},
        {"%H:%M:%S %Z %z", "15:05:09 GMT +0000"},
        {"%x %X|%D %T %R", "07/04/03 15:05:09|07/04/03 15:05:09 15:05"},
        {"%c", "Fri Jul  4 15:05:09 2003"},
        {"100%% %q", "100% %q"},
    };
    for (auto& c : cases) EXPECT_EQ(d.format(c.pattern), c.want) << c.pattern;
    // On the 12-hour clock both hour 0 and hour 12 are written as 12, and only AM or PM tells them
    // apart.
    CalendarDate midnight(utc(2003, 1, 1, 0, 30), TimeZone::gmt());
    EXPECT_EQ(midnight.format("%I:%M %p"), "12:30 AM");
    CalendarDate noon(utc(2003, 1, 1, 12, 0), TimeZone::gmt());
    EXPECT_EQ(noon.format("%I %p"), "12 PM");
}

TEST(CalendarDate, ParsesListingDates) {
    const TimeZone gmt = TimeZone::gmt();
    // Blanks match loosely, so one blank in the text satisfies two in the pattern, and month names
    // ignore case. Two-digit years give 03 as 2003 and 99 as 1999. A zone offset in the text wins
    // over the zone passed in: 15:05:09 +0200 is 13:05:09 in GMT.
    struct Case {
        const char* text;
        const char* pattern;
        const char* want;   // description in GMT
    } cases[] = {
        {"Jan  5 13:45", "%b %d %H:%M", "2004-01-05 13:45:00 +0000"},
        {"Dec 31  1999", "%b %d  %Y", "1999-12-31 00:00:00 +0000"},
        {"Dec 31 1999", "%b %d  %Y", "1999-12-31 00:00:00 +0000"},
        {"05-14-03  09:32PM", "%m-%d-%y  %I:%M%p", "2003-05-14 21:32:00 +0000"},
        {"05-14-03  12:05AM", "%m-%d-%y  %I:%M%p", "2003-05-14 00:05:00 +0000"},
        {"05/14/99  09:32:01", "%m/%d/%y  %H:%M:%S", "1999-05-14 09:32:01 +0000"},
        {"14-MAY-2003  09:32", "%d-%b-%Y  %H:%M", "2003-05-14 09:32:00 +0000"},
        {"20030514093201", "%Y%m%d%H%M%S", "2003-05-14 09:32:01 +0000"},
        {"February 29 2004", "%B %d %Y", "2004-02-29 00:00:00 +0000"},
        {"Fri, 04 Jul 2003 15:05:09 +0200", "%a, %d %b %Y %H:%M:%S %z", "2003-07-04 13:05:09 +0000"},
        {"sep 9 08:00  ", "%b %d %H:%M", "2004-09-09 08:00:00 +0000"},
    };
    for (auto& c : cases) {
        // The last argument is the year for patterns that have none: "Jan  5 13:45" becomes a date
        // in 2004, while a year in the text overrides it.
        auto d = CalendarDate::parse(c.text, c.pattern, gmt, 2004);
        ASSERT_TRUE(d.has_value()) << c.text;
        EXPECT_EQ(d->inTimeZone(gmt).description(), c.want) << c.text;
    }
    // Parsing is strict where fromComponents carries over: February 30 is refused, not turned into
    // March 2. Text left over after the pattern and text that ends too early, as in the row
    // without seconds, are refused too.
    const char* bad[][2] = {
        {"Feb 30  2003", "%b %d  %Y"},
        {"Foo 12  2003", "%b %d  %Y"},
        {"13:45", "%b %d %H:%M"},
        {"Jan 5 25:00", "%b %d %H:%M"},
        {"Jan 5 12:00 extra", "%b %d %H:%M"},
        {"200305140932", "%Y%m%d%H%M%S"},
        {"", "%Y"},
    };
    for (auto& b : bad) EXPECT_FALSE(CalendarDate::parse(b[0], b[1], gmt, 2004).has_value()) << b[0];
    // Without a year in the text or a default, the current year is taken.
    auto noYear = CalendarDate::parse("Mar 3 10:00", "%b %d %H:%M", gmt);
    ASSERT_TRUE(noYear);
    EXPECT_EQ(noYear->year(), CalendarDate::now(gmt).year());
}

TEST(CalendarDate, NamedZonesFollowDaylightSavingTime) {
    const TimeZone paris = zone("Europe/Paris");
    const TimeZone newYork = zone("America/New_York");
    CalendarDate summer(utc(2003, 7, 4, 12), paris);
    EXPECT_EQ(summer.description(), "2003-07-04 14:00:00 +0200");
    EXPECT_EQ(summer.format("%Z"), "CEST");
    CalendarDate winter(utc(2003, 1, 4, 12), paris);
    EXPECT_EQ(winter.description(), "2003-01-04 13:00:00 +0100");
    EXPECT_EQ(CalendarDate(utc(2003, 7, 4, 12), newYork).description(), "2003-07-04 08:00:00 -0400");
    // Beyond the zone file's table the zone's rule still applies.
    EXPECT_EQ(CalendarDate(utc(2100, 7, 1, 12), paris).secondsFromGMT(), 7200);
    // Winter and summer must still differ in 2100: 3600 and 7200 seconds are one and two hours
    // ahead of GMT.
    EXPECT_EQ(CalendarDate(utc(2100, 12, 1, 12), paris).secondsFromGMT(), 3600);
    EXPECT_EQ(CalendarDate(utc(2100, 7, 1, 12), newYork).secondsFromGMT(), -14400);

    // A wall time skipped by the spring change takes the offset from before
    // it; one that occurs twice in autumn takes the first.
    auto skipped = CalendarDate::fromComponents(2003, 3, 30, 2, 30, 0, paris);
    // Clocks in Paris jumped from 2:00 to 3:00 that night, so 2:30 did not exist. With the earlier
    // offset of +0100 it becomes 1:30 GMT, which Paris clocks showed as 3:30.
    EXPECT_EQ(skipped.inTimeZone(TimeZone::gmt()).description(), "2003-03-30 01:30:00 +0000");
    auto twice = CalendarDate::fromComponents(2003, 10, 26, 2, 30, 0, paris);
    // The first 2:30 still has the summer offset +0200 and gives 0:30 GMT. The second one, an hour
    // later, would give 1:30.
    EXPECT_EQ(twice.inTimeZone(TimeZone::gmt()).description(), "2003-10-26 00:30:00 +0000");
    auto parsed = CalendarDate::parse("Jul  4 14:00", "%b %d %H:%M", paris, 2003);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->date(), utc(2003, 7, 4, 12));
}

TEST(CalendarDate, FixedOffsetsAndZoneNames) {
    EXPECT_EQ(zone("GMT").secondsFromGMT(Date()), 0);
    EXPECT_EQ(zone("UTC").name(), "GMT");
    // 5 hours and 30 minutes are 5 × 3600 + 30 × 60 = 19800 seconds. The next lines accept a colon
    // and a bare hour as well.
    EXPECT_EQ(zone("GMT+0530").secondsFromGMT(Date()), 19800);
    EXPECT_EQ(zone("UTC-05:00").secondsFromGMT(Date()), -18000);
    EXPECT_EQ(zone("GMT+2").secondsFromGMT(Date()), 7200);
    EXPECT_EQ(TimeZone::fixed(-3600).abbreviation(Date()), "GMT-0100");
    // Names that are paths, absolute or climbing with "..", must give no zone, just like unknown
    // names, offsets out of range and an empty name.
    for (const char* bad : {"Nowhere/Atlantis", "../../etc/passwd", "/etc/localtime", "GMT+99", "GMT+x", ""})
        EXPECT_FALSE(TimeZone::named(bad).has_value()) << bad;
    CalendarDate d(utc(2003, 7, 4, 23, 30), TimeZone::fixed(3600));
    EXPECT_EQ(d.description(), "2003-07-05 00:30:00 +0100");
    // The weekday follows the zone's own date: 23:30 on Friday in GMT is already Saturday, day 6,
    // one hour further east.
    EXPECT_EQ(d.dayOfWeek(), 6);
}

TEST(CalendarDate, ComponentsCarryOver) {
    const TimeZone gmt = TimeZone::gmt();
    EXPECT_EQ(CalendarDate::fromComponents(2003, 13, 1, 0, 0, 0, gmt).description(), "2004-01-01 00:00:00 +0000");
    // Day 0 is the day before the first, so March 0 of the leap year 2004 is February 29.
    EXPECT_EQ(CalendarDate::fromComponents(2004, 3, 0, 0, 0, 0, gmt).description(), "2004-02-29 00:00:00 +0000");
    EXPECT_EQ(CalendarDate::fromComponents(2003, 1, 1, 0, -1, 0, gmt).description(), "2002-12-31 23:59:00 +0000");
    CalendarDate jan31(utc(2003, 1, 31, 10), gmt);
    // One month after January 31 is February 31, which carries over the 28 days of February 2003
    // to March 3. It is not cut back to the end of February.
    EXPECT_EQ(jan31.adding(0, 1, 0).description(), "2003-03-03 10:00:00 +0000");
    EXPECT_EQ(jan31.adding(0, 0, -1).description(), "2003-01-30 10:00:00 +0000");
    EXPECT_EQ(jan31.adding(1, -1, 0, 0, 0, 30).description(), "2003-12-31 10:00:30 +0000");
    EXPECT_EQ(jan31.beginningOfDay().description(), "2003-01-31 00:00:00 +0000");
    CalendarDate leap(utc(2004, 12, 31), gmt);
    EXPECT_EQ(leap.dayOfYear(), 366);
}

TEST(CalendarDate, LocalZoneFollowsTheTZVariable) {
    const char* old = std::getenv("TZ");
    // The text is copied because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    std::string saved = old ? old : "";
    setenv("TZ", "America/New_York", 1);
    // Makes the C library read TZ again after the change. The same call is needed after restoring
    // it.
    tzset();
    CalendarDate d(utc(2003, 7, 4, 12));   // local by default
    EXPECT_TRUE(d.timeZone().isLocal());
    EXPECT_EQ(d.description(), "2003-07-04 08:00:00 -0400");
    EXPECT_EQ(d.format("%Z"), "EDT");
    auto local = CalendarDate::fromComponents(2003, 1, 2, 3, 4, 5);
    // New York is five hours behind GMT in January, so 3:04:05 there is 8:04:05 in GMT.
    EXPECT_EQ(local.inTimeZone(TimeZone::gmt()).description(), "2003-01-02 08:04:05 +0000");
    EXPECT_EQ(local.beginningOfDay().description(), "2003-01-02 00:00:00 -0500");
    // An unset TZ has to be removed again, as an empty value is not the same as none. The checks
    // above are EXPECTs, so a failing one does not skip this step.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}   // namespace
