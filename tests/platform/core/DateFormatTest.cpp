/*
 * Checks how the short date and time pattern is chosen: a user default with text in it wins,
 * otherwise the locale's pattern is used. The first test works on the shared standard defaults, so
 * it removes its key before and after; the second passes locale names directly and formats a fixed
 * GMT date with the result.
 */
#include "CoreDataTestSupport.h"

#include "platform/core/CalendarDate.h"
#include "platform/core/DateFormat.h"
#include "platform/core/UserDefaults.h"

#include <gtest/gtest.h>

using namespace platform;
using coretest::ScopedEnv;

TEST(DateFormatTest, TheUsersFormatWinsOverTheLocalesAndAnEmptyOneCountsAsUnset) {
    ScopedEnv time{"LC_TIME", "C"};
    // POSIX treats an empty LC_ALL as unset, so LC_TIME decides here whatever the caller's
    // environment holds.
    ScopedEnv all{"LC_ALL", ""};
    auto& defaults = UserDefaults::standard();
    defaults.remove(ShortTimeDateFormatString);
    EXPECT_EQ(shortTimeDateFormatString(), "%m/%d/%y %H:%M");
    defaults.set(ShortTimeDateFormatString, Value("%d.%m.%Y %H:%M"));
    EXPECT_EQ(shortTimeDateFormatString(), "%d.%m.%Y %H:%M");
    defaults.set(ShortTimeDateFormatString, Value(""));
    EXPECT_EQ(shortTimeDateFormatString(), "%m/%d/%y %H:%M");
    defaults.remove(ShortTimeDateFormatString);
}

TEST(DateFormatTest, TheLocalesFormatIsItsDateAndItsTimeWithoutSeconds) {
    // A locale that is not installed gives the C locale's; the result reads
    // with the calendar's own patterns.
    for (const char* locale : {"C", "POSIX", "xx_NOT.Installed"}) {
        SCOPED_TRACE(locale);
        const std::string format = shortTimeDateFormatForLocale(locale);
        EXPECT_EQ(format, "%m/%d/%y %H:%M");
        const auto date = CalendarDate::fromComponents(2026, 3, 4, 17, 5, 9, TimeZone::gmt());
        EXPECT_EQ(date.format(format), "03/04/26 17:05");
    }
}
