/*
 * Builds calendar dates from Unix times in GMT, reads a date's clock fields back as local time,
 * and does day and month arithmetic. The two conversions are therefore not inverse: in a zone two
 * hours ahead of GMT, 7200 becomes 02:00:00, which unixTime reads as 02:00:00 local and answers as
 * 0.
 */
#include "tessaray/foundation/NSCalendarDateAdditions.h"

namespace tessaray {

platform::CalendarDate dateWithUnixTime(long long seconds) { return initWithUnixTime(seconds); }

platform::CalendarDate initWithUnixTime(long long seconds) {
    return platform::CalendarDate(platform::Date::fromUnixTime(static_cast<double>(seconds)),
                                  platform::TimeZone::gmt());
}

long long unixTime(const platform::CalendarDate& date) {
    const auto local = platform::CalendarDate::fromComponents(
        date.year(), date.month(), date.day(), date.hour(), date.minute(), date.second(), platform::TimeZone::local());
    return static_cast<long long>(local.unixTime());
}

platform::CalendarDate beginningOfDay(const platform::CalendarDate& date) {
    return platform::CalendarDate::fromComponents(date.year(), date.month(), date.day(), 0, 0, 0,
                                                  platform::TimeZone::local());
}

platform::CalendarDate initToYesterday() {
    // A fixed number of seconds, not a calendar day: across a daylight saving change the clock
    // time differs from now's by the shift.
    return platform::CalendarDate(platform::Date::now().addingSeconds(-86400.0), platform::TimeZone::local());
}

platform::CalendarDate initToNow() { return platform::CalendarDate::now(platform::TimeZone::local()); }

platform::CalendarDate dateByAddingMonths(const platform::CalendarDate& date, int months) {
    return date.adding(0, months, 0);
}

platform::CalendarDate dateByAddingMonths(const platform::CalendarDate& date, int months, int days) {
    return date.adding(0, months, days);
}

}   // namespace tessaray
