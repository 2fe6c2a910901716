// A moment in time (seconds since 1970-01-01 00:00 UTC, with fractions).
// Calendar dates with a time zone are in CalendarDate.h.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class Date {
public:
    Date() = default;
    static Date now();
    static Date fromUnixTime(double seconds) {
        Date d;
        d.t_ = seconds;
        return d;
    }
    // Seconds from the 2001-01-01 reference date, as property lists store them.
    static Date fromReferenceTime(double seconds) { return fromUnixTime(seconds + kReferenceOffset); }
    static Date distantPast() { return fromUnixTime(-62135769600.0); }
    static Date distantFuture() { return fromUnixTime(64092211200.0); }

    double unixTime() const { return t_; }
    double referenceTime() const { return t_ - kReferenceOffset; }
    double timeIntervalSince(const Date& other) const { return t_ - other.t_; }
    Date addingSeconds(double s) const { return fromUnixTime(t_ + s); }

    // ISO 8601 in UTC: "2001-01-01T00:00:00Z".
    std::string isoString() const;
    // Parses the ISO form above (fractions and offsets accepted); false when malformed.
    static bool parseIso(const std::string& text, Date& out);

    auto operator<=>(const Date&) const = default;
    bool operator==(const Date&) const = default;

    static constexpr double kReferenceOffset = 978307200.0;

private:
    double t_ = 0;
};

}   // namespace platform
