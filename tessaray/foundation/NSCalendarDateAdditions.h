// Extension methods on calendar dates: conversion from and to Unix times,
// the start of a day, yesterday and now, and month arithmetic.
#pragma once

#include "platform/core/CalendarDate.h"

namespace tessaray {

// The moment `seconds` after 1970-01-01 00:00:00 GMT, broken down in GMT.
platform::CalendarDate dateWithUnixTime(long long seconds);
platform::CalendarDate initWithUnixTime(long long seconds);
// The date's own year, month, day, hour, minute and second read as local
// time (daylight saving as the local zone has it), as seconds since 1970.
long long unixTime(const platform::CalendarDate& date);
// 00:00:00 of the same year, month and day in the local time zone.
platform::CalendarDate beginningOfDay(const platform::CalendarDate& date);
// Now minus 86400 seconds, and now, in the local time zone.
platform::CalendarDate initToYesterday();
platform::CalendarDate initToNow();
// The date plus months (and days), carrying over like the calendar does.
platform::CalendarDate dateByAddingMonths(const platform::CalendarDate& date, int months);
platform::CalendarDate dateByAddingMonths(const platform::CalendarDate& date, int months, int days);

}   // namespace tessaray
