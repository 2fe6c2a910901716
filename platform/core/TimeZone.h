// Time zones for calendar dates: the system's local zone, fixed offsets from
// GMT, and the zones of the time-zone database by name.
#pragma once

#include "platform/core/Date.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

class TimeZone {
public:
    // The local zone (the TZ variable, else the system's setting).
    TimeZone();
    // Copies share the zone; there is no moved-from empty state.
    TimeZone(const TimeZone&) = default;
    TimeZone& operator=(const TimeZone&) = default;
    static TimeZone local();
    // GMT: zero seconds from GMT.
    static TimeZone gmt();
    // A fixed offset, e.g. 3600 for one hour east of Greenwich.
    static TimeZone fixed(int secondsFromGMT);
    // "GMT", "UTC", "Z", "GMT+0200", "UTC-05:00", or a name of the system's
    // time-zone database such as "Europe/Paris"; nullopt when unknown.
    static std::optional<TimeZone> named(const std::string& name);

    // "Local", "GMT", "GMT+0100", or the database name.
    const std::string& name() const;
    bool isLocal() const;
    int secondsFromGMT(const Date& at) const;
    // "CET", "EST"; for fixed offsets "GMT" or "GMT+0100".
    std::string abbreviation(const Date& at) const;

    // The moment at which clocks in this zone show `wallSeconds` (seconds
    // since 1970-01-01 00:00 of the wall clock). A wall time that occurs
    // twice takes the first; one skipped by a change takes the offset from
    // before the change.
    double unixTimeForWallTime(double wallSeconds) const;

    bool operator==(const TimeZone& other) const;

private:
    struct Impl;
    explicit TimeZone(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    static std::shared_ptr<const Impl> loadZoneFile(const std::string& name);
    std::shared_ptr<const Impl> impl_;
};

}   // namespace platform
