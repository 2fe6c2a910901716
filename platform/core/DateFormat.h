// The user's date formats: the short date-and-time format taken from the
// user defaults ("NSShortTimeDateFormatString"), else made from the time
// locale of the environment. The formats use CalendarDate's patterns.
#pragma once

#include <string>

namespace platform {

extern const char* const ShortTimeDateFormatString;   // "NSShortTimeDateFormatString"

// The user default when it holds a non-empty text, else the locale's.
std::string shortTimeDateFormatString();
// The short date-and-time format of a locale ("" for the environment's):
// the locale's date followed by its time without seconds. A locale that is
// not installed gives the "C" locale's, "%m/%d/%y %H:%M".
std::string shortTimeDateFormatForLocale(const std::string& locale);

}   // namespace platform
