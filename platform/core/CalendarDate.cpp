/*
 * Converts between moments and calendar fields of a time zone, and formats and parses them by
 * pattern. Components go through wallSeconds, which turns them into seconds on the wall clock; the
 * zone turns those into a moment, and the constructor's breakDown derives the fields from that
 * moment again. This round trip is what normalizes carried-over values in fromComponents and
 * adding. parse first collects what the text holds and only then resolves and checks it, because
 * directives may come in any order.
 */
#include "platform/core/CalendarDate.h"

#include "platform/core/Civil.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Seconds of the wall clock for the components, carrying over out-of-range values.
double wallSeconds(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour, std::int64_t minute,
                   double second) {
    // Months are counted from 0 so that floor division carries whole years both ways: month 13
    // gives 12, one year on and January; month 0 gives -1, one year back and month index 11,
    // December.
    std::int64_t m0 = month - 1;
    year += civil::floorDiv(m0, 12);
    m0 -= civil::floorDiv(m0, 12) * 12;
    // Only the first of the month is looked up and the day is added as a plain count, so day 0 is
    // the day before and day 31 of a 30-day month is the first of the next.
    std::int64_t days = civil::daysFromCivil(year, int(m0 + 1), 1) + (day - 1);
    return double(days) * 86400.0 + double(hour) * 3600.0 + double(minute) * 60.0 + second;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}   // namespace

CalendarDate::CalendarDate() : zone_(TimeZone::gmt()) { breakDown(); }

CalendarDate::CalendarDate(Date date, TimeZone zone) : date_(date), zone_(std::move(zone)) { breakDown(); }

CalendarDate CalendarDate::now(TimeZone zone) { return CalendarDate(Date::now(), std::move(zone)); }

// Fills the cached fields from date_ and zone_, so both must be set before it runs; each
// constructor calls it last.
void CalendarDate::breakDown() {
    offset_ = zone_.secondsFromGMT(date_);
    const double wall = date_.unixTime() + offset_;
    // Rounds down, not toward zero, so that moments before 1970 come out right: a wall time of
    // -0.5 gives whole -1 and 500 milliseconds, then day -1 with 86399 seconds left, which is
    // 1969-12-31 23:59:59.500.
    const double whole = std::floor(wall);
    // The small addend lifts a product that falls a hair short of a whole millisecond. It can also
    // push the result to 1000, which the next line cuts to 999 so that no carry into the seconds
    // is needed.
    const int millisecond = int(std::floor((wall - whole) * 1000.0 + 1e-6));
    millisecond_ = static_cast<std::int16_t>(millisecond > 999 ? 999 : millisecond);
    const std::int64_t secs = std::int64_t(whole);
    const std::int64_t days = civil::floorDiv(secs, 86400);
    const std::int64_t rest = secs - days * 86400;
    const auto ymd = civil::civilFromDays(days);
    year_ = int(ymd.year);
    month_ = static_cast<std::int8_t>(ymd.month);
    day_ = static_cast<std::int8_t>(ymd.day);
    hour_ = static_cast<std::int8_t>(rest / 3600);
    minute_ = static_cast<std::int8_t>((rest / 60) % 60);
    second_ = static_cast<std::int8_t>(rest % 60);
    dayOfWeek_ = static_cast<std::int8_t>(civil::weekday(days));
    dayOfYear_ = static_cast<std::int16_t>(days - civil::daysFromCivil(ymd.year, 1, 1) + 1);
}

CalendarDate CalendarDate::fromComponents(int year, int month, int day, int hour, int minute, double second,
                                          TimeZone zone) {
    const double wall = wallSeconds(year, month, day, hour, minute, second);
    // Worked out in its own statement because the zone is moved away in the next one; within a
    // single call the move could come first.
    const Date date = Date::fromUnixTime(zone.unixTimeForWallTime(wall));
    return CalendarDate(date, std::move(zone));
}

CalendarDate CalendarDate::adding(int years, int months, int days, int hours, int minutes, double seconds) const {
    // The sum is made on the wall clock and only then turned into a moment, so adding one day
    // keeps the clock reading across a change of the zone's offset, even if 23 or 25 hours pass.
    // The fields are widened to 64 bits first, so that large arguments do not overflow int.
    const double wall = wallSeconds(std::int64_t(year_) + years, std::int64_t(month_) + months,
                                    std::int64_t(day_) + days, std::int64_t(hour_) + hours,
                                    std::int64_t(minute_) + minutes, second_ + millisecond_ / 1000.0 + seconds);
    return CalendarDate(Date::fromUnixTime(zone_.unixTimeForWallTime(wall)), zone_);
}

CalendarDate CalendarDate::beginningOfDay() const { return fromComponents(year_, month_, day_, 0, 0, 0, zone_); }

std::string CalendarDate::format(std::string_view pattern) const {
    std::string out;
    char buf[64];
    // Appends a number padded to the width with zeros or blanks; width 0 means no padding.
    auto num = [&](int width, long long v, char pad = '0') {
        std::snprintf(buf, sizeof buf, pad == '0' ? "%0*lld" : "%*lld", width, v);
        out += buf;
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // A lone % at the very end has no directive after it and is copied as text.
        if (c != '%' || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        char d = pattern[++i];
        switch (d) {
        case 'Y': num(0, year_); break;
        // The second remainder keeps years before 0 positive: -1 % 100 is -1, which becomes 99.
        case 'y': num(2, ((year_ % 100) + 100) % 100); break;
        case 'm': num(2, month_); break;
        case 'b':
        case 'h': out.append(kMonths[month_ - 1], 3); break;
        case 'B': out += kMonths[month_ - 1]; break;
        case 'd': num(2, day_); break;
        case 'e': num(2, day_, ' '); break;
        case 'j': num(3, dayOfYear_); break;
        case 'H': num(2, hour_); break;
        // Midnight and noon both show as 12: hour 0 gives 12 and hour 13 gives 1.
        case 'I': num(2, hour_ % 12 == 0 ? 12 : hour_ % 12); break;
        case 'p': out += hour_ < 12 ? "AM" : "PM"; break;
        case 'M': num(2, minute_); break;
        case 'S': num(2, second_); break;
        case 'F': num(3, millisecond_); break;
        case 'a': out.append(kDays[dayOfWeek_], 3); break;
        case 'A': out += kDays[dayOfWeek_]; break;
        case 'w': num(0, dayOfWeek_); break;
        case 'u': num(0, dayOfWeek_ == 0 ? 7 : dayOfWeek_); break;
        case 'Z': out += zone_.abbreviation(date_); break;
        case 'z': {
            // The sign is written separately, since dividing a small negative offset would lose
            // it: -1800 seconds has 0 hours and must give "-0030".
            int a = std::abs(offset_);
            std::snprintf(buf, sizeof buf, "%c%02d%02d", offset_ < 0 ? '-' : '+', a / 3600, (a / 60) % 60);
            out += buf;
            break;
        }
        case 'D':
        // Compound directives call format again with their expansion, which holds only simple
        // directives, so the recursion ends after one level.
        case 'x': out += format("%m/%d/%y"); break;
        case 'T':
        case 'X': out += format("%H:%M:%S"); break;
        case 'R': out += format("%H:%M"); break;
        case 'c': out += format("%a %b %e %H:%M:%S %Y"); break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '%': out += '%'; break;
        default:
            out += '%';
            out += d;
            break;
        }
    }
    return out;
}

std::string CalendarDate::description() const { return format("%Y-%m-%d %H:%M:%S %z"); }

std::optional<CalendarDate> CalendarDate::parse(std::string_view text, std::string_view pattern, TimeZone zone,
                                                int defaultYear) {
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0, millis = 0, dayOfYear = 0;
    bool haveYear = false, haveHour12 = false, pm = false, havePm = false, haveOffset = false;
    // -1 marks %C and %y as not seen, since 0 is a valid value for both.
    int century = -1;
    int twoDigitYear = -1;
    int offset = 0;
    std::size_t t = 0;

    auto skipBlanks = [&] {
        while (t < text.size() && std::isspace(static_cast<unsigned char>(text[t]))) ++t;
    };
    // Up to maxDigits digits, after optional blanks.
    auto number = [&](int maxDigits, int& out) {
        while (t < text.size() && text[t] == ' ') ++t;
        std::size_t b = t;
        int v = 0;
        // The digit limit lets fields stand without separators: "20010203" with "%Y%m%d" splits
        // into 2001, 02 and 03. It also keeps v far from overflowing, as no caller asks for more
        // than four digits.
        while (t < text.size() && t - b < std::size_t(maxDigits) && std::isdigit(static_cast<unsigned char>(text[t])))
            v = v * 10 + (text[t++] - '0');
        if (t == b) return false;
        out = v;
        return true;
    };
    // One of the names (full or first three letters); answers its index.
    auto name = [&](const char* const* names, int count, int& out) {
        // Full names are tried before short ones; otherwise "March" would match as "Mar" and leave
        // "ch" to fail against the rest of the pattern.
        for (int full = 1; full >= 0; --full) {
            for (int k = 0; k < count; ++k) {
                std::string_view n = names[k];
                if (!full) n = n.substr(0, 3);
                if (t + n.size() <= text.size() && equalsNoCase(text.substr(t, n.size()), n)) {
                    t += n.size();
                    out = k;
                    return true;
                }
            }
        }
        return false;
    };

    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            skipBlanks();
            continue;
        }
        if (c != '%' || i + 1 >= pattern.size()) {
            if (t >= text.size() || text[t] != c) return std::nullopt;
            ++t;
            continue;
        }
        char d = pattern[++i];
        int v = 0;
        switch (d) {
        case 'Y': {
            bool negative = t < text.size() && text[t] == '-';
            if (negative) ++t;
            if (!number(4, v)) return std::nullopt;
            year = negative ? -v : v;
            haveYear = true;
            break;
        }
        case 'y':
            if (!number(2, v)) return std::nullopt;
            twoDigitYear = v;
            break;
        case 'C':
            if (!number(2, v)) return std::nullopt;
            century = v;
            break;
        case 'm':
            if (!number(2, month)) return std::nullopt;
            break;
        case 'b':
        case 'h':
        case 'B':
            if (!name(kMonths, 12, v)) return std::nullopt;
            month = v + 1;
            break;
        case 'd':
        case 'e':
            if (!number(2, day)) return std::nullopt;
            break;
        case 'j':
            if (!number(3, dayOfYear)) return std::nullopt;
            break;
        case 'H':
            if (!number(2, hour)) return std::nullopt;
            break;
        case 'I':
            if (!number(2, hour)) return std::nullopt;
            haveHour12 = true;
            break;
        case 'p':
            if (t + 2 <= text.size() && equalsNoCase(text.substr(t, 2), "AM"))
                pm = false;
            else if (t + 2 <= text.size() && equalsNoCase(text.substr(t, 2), "PM"))
                pm = true;
            else
                return std::nullopt;
            havePm = true;
            t += 2;
            break;
        case 'M':
            if (!number(2, minute)) return std::nullopt;
            break;
        case 'S':
            if (!number(2, second)) return std::nullopt;
            break;
        case 'F':
            if (!number(3, millis)) return std::nullopt;
            break;
        case 'a':
        case 'A':
            // The weekday must be a known name but is then dropped; the date comes from the other
            // fields alone.
            if (!name(kDays, 7, v)) return std::nullopt;
            break;
        // A zone abbreviation is skipped without changing the zone, and it may be absent; only %z
        // sets an offset.
        case 'Z':
            while (t < text.size() && std::isalpha(static_cast<unsigned char>(text[t]))) ++t;
            break;
        case 'z': {
            if (t < text.size() && (text[t] == 'Z' || text[t] == 'z')) {
                ++t;
                haveOffset = true;
                offset = 0;
                break;
            }
            if (t >= text.size() || (text[t] != '+' && text[t] != '-')) return std::nullopt;
            int sign = text[t++] == '-' ? -1 : 1;
            int hh = 0, mm = 0;
            if (!number(2, hh)) return std::nullopt;
            if (t < text.size() && text[t] == ':') ++t;
            // The minutes are optional, so the result is ignored and mm stays 0 when no digits
            // follow: "+01" gives 3600, while "+0130" and "+01:30" both give 5400.
            number(2, mm);
            haveOffset = true;
            offset = sign * (hh * 3600 + mm * 60);
            break;
        }
        case 'n':
        case 't': skipBlanks(); break;
        case '%':
            if (t >= text.size() || text[t] != '%') return std::nullopt;
            ++t;
            break;
        default: return std::nullopt;   // a directive this reader does not know
        }
    }
    skipBlanks();
    // Text left over after the pattern is used up is a mismatch, not something to ignore.
    if (t != text.size()) return std::nullopt;

    // A four-digit year wins over %y, whatever their order. The century of %C counts only together
    // with %y: 19 and 05 give 1905. Without it, 68 gives 2068 and 69 gives 1969.
    if (!haveYear && twoDigitYear >= 0) {
        year = century >= 0 ? century * 100 + twoDigitYear : (twoDigitYear < 69 ? 2000 : 1900) + twoDigitYear;
        haveYear = true;
    }
    // The zone is copied for now, not moved, because it is still needed below.
    if (!haveYear) year = defaultYear != 0 ? defaultYear : CalendarDate::now(zone).year();
    if (haveHour12) {
        if (hour < 1 || hour > 12) return std::nullopt;
        // Taking the remainder first makes 12 behave as 0: 12 AM becomes 0, 12 PM becomes 12 and 1
        // PM becomes 13. Without %p the hour stays as read.
        if (havePm) hour = hour % 12 + (pm ? 12 : 0);
    } else if (havePm && hour <= 12) {
        // AM or PM beside a 24-hour %H adjusts only hours up to 12; "14 PM" is already unambiguous
        // and stays 14.
        hour = hour % 12 + (pm ? 12 : 0);
    }
    if (dayOfYear > 0) {
        // A day of the year replaces any month and day read. It is passed on as a day of January,
        // and wallSeconds carries it over: day 60 of 2001 is January 60, which is March 1.
        if (dayOfYear > (civil::isLeap(year) ? 366 : 365)) return std::nullopt;
        month = 1;
        day = dayOfYear;
    } else {
        // wallSeconds would silently turn February 30 into a day in March, so dates that do not
        // exist must be refused here.
        if (month < 1 || month > 12 || day < 1 || day > civil::daysInMonth(year, month)) return std::nullopt;
    }
    // Second 60 is let through for leap seconds and carries into the next minute. Negative values
    // need no test, since number reads digits only.
    if (hour > 23 || minute > 59 || second > 60) return std::nullopt;

    const double wall = wallSeconds(year, month, day, hour, minute, second + millis / 1000.0);
    // An offset in the text fixes the moment without asking the zone: 12:00 with +0100 is 11:00
    // GMT. The result keeps that fixed offset as its zone instead of the one passed in.
    if (haveOffset) return CalendarDate(Date::fromUnixTime(wall - offset), TimeZone::fixed(offset));
    const Date date = Date::fromUnixTime(zone.unixTimeForWallTime(wall));
    return CalendarDate(date, std::move(zone));
}

}   // namespace platform
