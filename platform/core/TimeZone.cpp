#include "platform/core/TimeZone.h"

#include "platform/core/Civil.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

namespace platform {

namespace {

// A rule of the POSIX TZ form that ends a zone file ("CET-1CEST,M3.5.0,M10.5.0/3").
struct PosixRule {
    std::string stdAbbr, dstAbbr;
    int stdOffset = 0;   // seconds east of GMT
    int dstOffset = 0;
    bool hasDst = false;
    struct When {
        int month = 0, week = 0, day = 0;
        int time = 7200;   // seconds after local midnight
    } start, end;
};

bool parseName(const std::string& s, std::size_t& p, std::string& out) {
    if (p < s.size() && s[p] == '<') {
        std::size_t close = s.find('>', p);
        if (close == std::string::npos) return false;
        out = s.substr(p + 1, close - p - 1);
        p = close + 1;
        return true;
    }
    std::size_t b = p;
    while (p < s.size() && std::isalpha(static_cast<unsigned char>(s[p]))) ++p;
    out = s.substr(b, p - b);
    return out.size() >= 3;
}

// [+-]hh[:mm[:ss]] as seconds.
bool parseHms(const std::string& s, std::size_t& p, int& out) {
    int sign = 1;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) sign = s[p++] == '-' ? -1 : 1;
    int parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (p >= s.size() || s[p] != ':') break;
            ++p;
        }
        std::size_t b = p;
        while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p])))
            parts[i] = parts[i] * 10 + (s[p++] - '0');
        if (p == b) return false;
    }
    out = sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
    return true;
}

bool parseWhen(const std::string& s, std::size_t& p, PosixRule::When& w) {
    if (p >= s.size() || s[p] != 'M') return false;   // only the month-week-day form is used by the database
    ++p;
    int* fields[3] = {&w.month, &w.week, &w.day};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (p >= s.size() || s[p] != '.') return false;
            ++p;
        }
        std::size_t b = p;
        *fields[i] = 0;
        while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p])))
            *fields[i] = *fields[i] * 10 + (s[p++] - '0');
        if (p == b) return false;
    }
    if (w.month < 1 || w.month > 12 || w.week < 1 || w.week > 5 || w.day > 6) return false;
    w.time = 7200;
    if (p < s.size() && s[p] == '/') {
        ++p;
        if (!parseHms(s, p, w.time)) return false;
    }
    return true;
}

std::optional<PosixRule> parsePosixRule(const std::string& s) {
    PosixRule r;
    std::size_t p = 0;
    if (!parseName(s, p, r.stdAbbr)) return std::nullopt;
    int off;
    if (!parseHms(s, p, off)) return std::nullopt;
    r.stdOffset = -off;   // POSIX counts west of Greenwich
    if (p == s.size()) return r;
    if (!parseName(s, p, r.dstAbbr)) return std::nullopt;
    r.hasDst = true;
    r.dstOffset = r.stdOffset + 3600;
    if (p < s.size() && s[p] != ',') {
        if (!parseHms(s, p, off)) return std::nullopt;
        r.dstOffset = -off;
    }
    if (p >= s.size() || s[p] != ',') return std::nullopt;
    ++p;
    if (!parseWhen(s, p, r.start)) return std::nullopt;
    if (p >= s.size() || s[p] != ',') return std::nullopt;
    ++p;
    if (!parseWhen(s, p, r.end)) return std::nullopt;
    if (p != s.size()) return std::nullopt;
    return r;
}

// The day number of a rule's day in a year.
std::int64_t ruleDay(std::int64_t year, const PosixRule::When& w) {
    const std::int64_t first = civil::daysFromCivil(year, w.month, 1);
    int day = 1 + ((w.day - civil::weekday(first)) % 7 + 7) % 7 + (w.week - 1) * 7;
    while (day > civil::daysInMonth(year, w.month)) day -= 7;
    return first + day - 1;
}

struct Offset {
    int seconds;
    bool dst;
    std::string abbr;
};

Offset ruleOffset(const PosixRule& r, std::int64_t t) {
    if (!r.hasDst) return {r.stdOffset, false, r.stdAbbr};
    const std::int64_t year = civil::civilFromDays(civil::floorDiv(t + r.stdOffset, 86400)).year;
    const std::int64_t start = ruleDay(year, r.start) * 86400 + r.start.time - r.stdOffset;
    const std::int64_t end = ruleDay(year, r.end) * 86400 + r.end.time - r.dstOffset;
    bool dst = start < end ? (t >= start && t < end) : !(t >= end && t < start);
    return dst ? Offset{r.dstOffset, true, r.dstAbbr} : Offset{r.stdOffset, false, r.stdAbbr};
}

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::int64_t be64(const unsigned char* p) { return std::int64_t((std::uint64_t(be32(p)) << 32) | be32(p + 4)); }

std::string offsetName(int seconds) {
    if (seconds == 0) return "GMT";
    char buf[16];
    int a = std::abs(seconds);
    std::snprintf(buf, sizeof buf, "GMT%c%02d%02d", seconds < 0 ? '-' : '+', a / 3600, (a / 60) % 60);
    return buf;
}

}   // namespace

struct TimeZone::Impl {
    enum class Kind { Local, Fixed, Table } kind = Kind::Local;
    std::string name;
    int fixedOffset = 0;
    // Table: transitions and their types, from a zone file of the database.
    std::vector<std::int64_t> times;
    std::vector<std::uint8_t> indices;
    std::vector<Offset> types;
    std::optional<PosixRule> footer;

    Offset at(std::int64_t t) const {
        switch (kind) {
        case Kind::Fixed: return {fixedOffset, false, offsetName(fixedOffset)};
        case Kind::Local: {
            std::time_t tt = static_cast<std::time_t>(t);
            std::tm tm{};
            localtime_r(&tt, &tm);
            return {int(tm.tm_gmtoff), tm.tm_isdst > 0, tm.tm_zone ? tm.tm_zone : ""};
        }
        case Kind::Table: break;
        }
        if (times.empty() || t < times.front()) {
            if (times.empty() && footer) return ruleOffset(*footer, t);
            for (auto& type : types)
                if (!type.dst) return type;
            return types.empty() ? Offset{0, false, "GMT"} : types.front();
        }
        if (t >= times.back() && footer) return ruleOffset(*footer, t);
        auto it = std::upper_bound(times.begin(), times.end(), t);
        std::size_t i = std::size_t(it - times.begin()) - 1;
        return types[indices[i]];
    }
};

TimeZone::TimeZone()
    : impl_([] {
          static const auto local = [] {
              auto impl = std::make_shared<Impl>();
              impl->kind = Impl::Kind::Local;
              impl->name = "Local";
              return std::shared_ptr<const Impl>(impl);
          }();
          return local;
      }()) {}

TimeZone TimeZone::local() { return TimeZone(); }

TimeZone TimeZone::gmt() { return fixed(0); }

TimeZone TimeZone::fixed(int secondsFromGMT) {
    auto impl = std::make_shared<Impl>();
    impl->kind = Impl::Kind::Fixed;
    impl->fixedOffset = secondsFromGMT;
    impl->name = offsetName(secondsFromGMT);
    return TimeZone(std::shared_ptr<const Impl>(impl));
}

std::optional<TimeZone> TimeZone::named(const std::string& name) {
    if (name == "GMT" || name == "UTC" || name == "Z" || name == "UT") return gmt();
    for (const char* prefix : {"GMT", "UTC"}) {
        if (name.rfind(prefix, 0) == 0 && name.size() > 3 && (name[3] == '+' || name[3] == '-')) {
            // GMT+2, GMT+0200, GMT+02:00
            std::string rest = name.substr(4);
            std::string digits;
            for (char c : rest)
                if (c != ':') digits += c;
            if (digits.empty() || digits.size() > 4 ||
                !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return std::nullopt;
            int h, m = 0;
            if (digits.size() <= 2) {
                h = std::stoi(digits);
            } else {
                h = std::stoi(digits.substr(0, digits.size() - 2));
                m = std::stoi(digits.substr(digits.size() - 2));
            }
            if (h > 18 || m > 59) return std::nullopt;
            return fixed((name[3] == '-' ? -1 : 1) * (h * 3600 + m * 60));
        }
    }
    auto impl = loadZoneFile(name);
    if (!impl) return std::nullopt;
    return TimeZone(impl);
}

const std::string& TimeZone::name() const { return impl_->name; }

bool TimeZone::isLocal() const { return impl_->kind == Impl::Kind::Local; }

int TimeZone::secondsFromGMT(const Date& at) const {
    return impl_->at(std::int64_t(std::floor(at.unixTime()))).seconds;
}

std::string TimeZone::abbreviation(const Date& at) const {
    return impl_->at(std::int64_t(std::floor(at.unixTime()))).abbr;
}

double TimeZone::unixTimeForWallTime(double wallSeconds) const {
    const double whole = std::floor(wallSeconds);
    const double frac = wallSeconds - whole;
    const std::int64_t wall = std::int64_t(whole);
    if (impl_->kind == Impl::Kind::Local) {
        const std::int64_t days = civil::floorDiv(wall, 86400);
        const std::int64_t secs = wall - days * 86400;
        auto ymd = civil::civilFromDays(days);
        std::tm tm{};
        tm.tm_year = int(ymd.year - 1900);
        tm.tm_mon = ymd.month - 1;
        tm.tm_mday = ymd.day;
        tm.tm_hour = int(secs / 3600);
        tm.tm_min = int((secs / 60) % 60);
        tm.tm_sec = int(secs % 60);
        tm.tm_isdst = -1;
        std::time_t t = std::mktime(&tm);
        // mktime moves a skipped wall time forward by the change; the
        // offset from before the change gives the same moment.
        return double(t) + frac;
    }
    const int before = impl_->at(wall - 86400).seconds;
    const int after = impl_->at(wall + 86400).seconds;
    const std::int64_t t1 = wall - before;
    const std::int64_t t2 = wall - after;
    const bool ok1 = impl_->at(t1).seconds == before;
    const bool ok2 = impl_->at(t2).seconds == after;
    std::int64_t t;
    if (ok1 && ok2)
        t = std::min(t1, t2);
    else if (ok2)
        t = t2;
    else
        t = t1;   // valid with the offset before, or skipped by the change
    return double(t) + frac;
}

bool TimeZone::operator==(const TimeZone& other) const {
    if (impl_ == other.impl_) return true;
    if (impl_->kind != other.impl_->kind) return false;
    if (impl_->kind == Impl::Kind::Fixed) return impl_->fixedOffset == other.impl_->fixedOffset;
    return impl_->name == other.impl_->name;
}

std::shared_ptr<const TimeZone::Impl> TimeZone::loadZoneFile(const std::string& name) {
    // Names are database paths like "America/New_York": no climbing out.
    if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos) return nullptr;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-' || c == '+'))
            return nullptr;
    const char* dir = std::getenv("TZDIR");
    std::string path = std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 44 || std::memcmp(data.data(), "TZif", 4) != 0) return nullptr;

    struct Counts {
        std::uint32_t isut, isstd, leap, time, type, chars;
    };
    auto counts = [&](std::size_t at) {
        const unsigned char* p = data.data() + at + 20;
        return Counts{be32(p), be32(p + 4), be32(p + 8), be32(p + 12), be32(p + 16), be32(p + 20)};
    };
    auto blockSize = [](const Counts& c, int timeSize) {
        return std::size_t(c.time) * timeSize + c.time + std::size_t(c.type) * 6 + c.chars +
               std::size_t(c.leap) * (timeSize + 4) + c.isstd + c.isut;
    };

    const char version = char(data[4]);
    Counts c = counts(0);
    std::size_t at = 44;
    int timeSize = 4;
    if (version >= '2') {
        std::size_t second = 44 + blockSize(c, 4);
        if (second + 44 > data.size() || std::memcmp(data.data() + second, "TZif", 4) != 0) return nullptr;
        c = counts(second);
        at = second + 44;
        timeSize = 8;
    }
    if (at + blockSize(c, timeSize) > data.size() || c.type == 0) return nullptr;

    auto impl = std::make_shared<Impl>();
    impl->kind = Impl::Kind::Table;
    impl->name = name;
    const unsigned char* p = data.data() + at;
    for (std::uint32_t i = 0; i < c.time; ++i, p += timeSize)
        impl->times.push_back(timeSize == 8 ? be64(p) : std::int64_t(std::int32_t(be32(p))));
    for (std::uint32_t i = 0; i < c.time; ++i, ++p) {
        if (*p >= c.type) return nullptr;
        impl->indices.push_back(*p);
    }
    const unsigned char* typeBase = p;
    const char* chars = reinterpret_cast<const char*>(typeBase + std::size_t(c.type) * 6);
    for (std::uint32_t i = 0; i < c.type; ++i, p += 6) {
        Offset o;
        o.seconds = std::int32_t(be32(p));
        o.dst = p[4] != 0;
        std::size_t idx = p[5];
        if (idx < c.chars) o.abbr = std::string(chars + idx, strnlen(chars + idx, c.chars - idx));
        impl->types.push_back(o);
    }
    const std::size_t end = at + blockSize(c, timeSize);
    if (timeSize == 8 && end < data.size() && data[end] == '\n') {
        std::size_t close = end + 1;
        while (close < data.size() && data[close] != '\n') ++close;
        std::string footer(data.begin() + std::ptrdiff_t(end + 1), data.begin() + std::ptrdiff_t(close));
        if (!footer.empty()) impl->footer = parsePosixRule(footer);
    }
    return impl;
}

}   // namespace platform
