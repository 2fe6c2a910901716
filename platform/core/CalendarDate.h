// A moment seen on the calendar of a time zone: year, month, day, hour,
// minute and second, day of week and day of year; made from a Date or from
// components, parsed and formatted with strftime-like patterns.
//
// Patterns (formatting and parsing; names are English, whatever the locale):
//   %Y year, %y year of the century (parsing: 69-99 are 1900s, 00-68 2000s),
//   %m month 01-12, %b %h "Jan", %B "January", %d day 01-31, %e day with a
//   blank instead of the leading zero, %j day of the year 001-366,
//   %H hour 00-23, %I hour 01-12, %p "AM"/"PM", %M minute, %S second,
//   %F milliseconds 000-999, %a "Mon", %A "Monday", %w weekday 0-6 (Sunday 0),
//   %u weekday 1-7 (Monday 1), %Z zone abbreviation, %z "+0100",
//   %D "%m/%d/%y", %T "%H:%M:%S", %R "%H:%M", %x "%m/%d/%y", %X "%H:%M:%S",
//   %c "%a %b %e %H:%M:%S %Y", %n, %t, %%.
// Unknown directives are copied as they are.
#pragma once

#include "platform/core/Date.h"
#include "platform/core/TimeZone.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class CalendarDate {
public:
    // 1970-01-01 00:00:00 GMT.
    CalendarDate();
    explicit CalendarDate(Date date, TimeZone zone = TimeZone::local());
    static CalendarDate now(TimeZone zone = TimeZone::local());
    // From components in the zone. Values out of range carry over like
    // sums: month 13 is January of the next year, day 0 the last day of the
    // month before, minute 60 the next hour.
    static CalendarDate fromComponents(int year, int month, int day, int hour, int minute, double second,
                                       TimeZone zone = TimeZone::local());
    // Reads `text` with `pattern` in the zone. Blanks in the pattern match
    // any run of blanks (or none); numbers may have a leading blank; names
    // are matched without regard to case; the text may end with blanks.
    // Missing parts are: the year `defaultYear` (0: the current year in the
    // zone), month and day 1, times 0. A %z in the text overrides the zone's
    // offset. nullopt when the text does not fit or names a date that does
    // not exist (February 30).
    static std::optional<CalendarDate> parse(std::string_view text, std::string_view pattern,
                                             TimeZone zone = TimeZone::local(), int defaultYear = 0);

    const Date& date() const { return date_; }
    double unixTime() const { return date_.unixTime(); }
    const TimeZone& timeZone() const { return zone_; }
    CalendarDate inTimeZone(TimeZone zone) const { return CalendarDate(date_, std::move(zone)); }

    int year() const { return year_; }
    int month() const { return month_; }   // 1-12
    int day() const { return day_; }       // 1-31
    int hour() const { return hour_; }     // 0-23
    int minute() const { return minute_; }
    int second() const { return second_; }
    int millisecond() const { return millisecond_; }
    int dayOfWeek() const { return dayOfWeek_; }   // 0 = Sunday
    int dayOfYear() const { return dayOfYear_; }   // 1-366
    int secondsFromGMT() const { return offset_; }

    // Calendar arithmetic in this date's zone, carrying over like
    // fromComponents (January 31 plus one month is March 3, or 2).
    CalendarDate adding(int years, int months, int days, int hours = 0, int minutes = 0, double seconds = 0) const;
    // 00:00:00 of the same day in the same zone.
    CalendarDate beginningOfDay() const;

    std::string format(std::string_view pattern) const;
    // "2001-01-01 12:00:00 +0100".
    std::string description() const;

    bool operator==(const CalendarDate& other) const { return date_ == other.date_; }

private:
    void breakDown();

    Date date_;
    TimeZone zone_;
    // The parts in the smallest types that hold them: every entry of a
    // remote listing keeps a date.
    int year_ = 1970, offset_ = 0;
    std::int16_t millisecond_ = 0, dayOfYear_ = 1;
    std::int8_t month_ = 1, day_ = 1, hour_ = 0, minute_ = 0, second_ = 0, dayOfWeek_ = 4;
};

}   // namespace platform
