// Proleptic Gregorian calendar arithmetic on day numbers (days since
// 1970-01-01), shared by TimeZone and CalendarDate.
#pragma once

#include <cstdint>

namespace platform::civil {

// C++ division rounds toward zero, so one is taken off when there is a remainder and the signs
// differ: -1 by 400 gives -1, not 0. Eras before year 0 depend on this.
inline std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

inline std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era 4, yoe 369 and doy 306, so doe is 135080 and the result
    // 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

struct Ymd {
    std::int64_t year;
    int month;   // 1..12
    int day;     // 1..31
};

inline Ymd civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    // Months 1 and 2 get back the year that daysFromCivil takes off.
    return {yoe + era * 400 + (m <= 2), m, d};
}

// 0 = Sunday.
inline int weekday(std::int64_t days) { return int(((days % 7) + 11) % 7); }

inline bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1..12, as it indexes the table unchecked.
inline int daysInMonth(std::int64_t y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

}   // namespace platform::civil
