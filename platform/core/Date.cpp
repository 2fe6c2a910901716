/*
 * Reads the wall clock and converts moments to and from ISO 8601 text, working in UTC through
 * gmtime_r and timegm so that the local time zone plays no part.
 */
#include "platform/core/Date.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace platform {

Date Date::now() {
    using namespace std::chrono;
    auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return fromUnixTime(double(us) / 1e6);
}

std::string Date::isoString() const {
    // Floor, not truncation: -0.5 must give second -1, which is 23:59:59 on 1969-12-31.
    std::time_t secs = static_cast<std::time_t>(std::floor(t_));
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

bool Date::parseIso(const std::string& text, Date& out) {
    int y, mo, d, h = 0, mi = 0;
    double s = 0;
    int n = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%n", &y, &mo, &d, &h, &mi, &s, &n) < 6) {
        n = 0;
        // A date alone means midnight UTC. Whatever follows the date is left in rest, so a
        // half-written time such as "T10" is refused below.
        if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &n) < 3) return false;
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 24 || mi > 59 || s >= 61) return false;
    std::string rest = text.substr(size_t(n));
    int offset = 0;
    if (!rest.empty() && rest != "Z") {
        int oh = 0, om = 0;
        char sign = rest[0];
        if ((sign != '+' && sign != '-') || std::sscanf(rest.c_str() + 1, "%2d:%2d", &oh, &om) < 1) return false;
        offset = (oh * 3600 + om * 60) * (sign == '-' ? -1 : 1);
    }
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    double whole = std::floor(s);
    tm.tm_sec = int(whole);
    // The offset is subtracted to reach UTC: 12:00:00+02:00 has offset 7200 and becomes 10:00:00.
    out = fromUnixTime(double(timegm(&tm)) + (s - whole) - offset);
    return true;
}

}   // namespace platform
