/*
 * Builds the short date-and-time pattern. A non-empty user default wins; otherwise the locale's
 * date and time patterns are each reduced to plain directives, the seconds are cut from the time,
 * and the two are joined with a space.
 */
#include "platform/core/DateFormat.h"

#include "platform/core/UserDefaults.h"

#include <langinfo.h>
#include <locale.h>

namespace platform {

const char* const ShortTimeDateFormatString = "NSShortTimeDateFormatString";

namespace {

// The locale's pattern in CalendarDate's terms: flags and alternative forms
// dropped (%-d, %Ey, %Od), composite directives spelt out.
std::string plainPattern(const std::string& pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Ordinary characters, and a lone % at the very end, are copied as they are.
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        std::size_t j = i + 1;
        while (j < pattern.size() && (pattern[j] == '-' || pattern[j] == '_' || pattern[j] == '0' ||
                                      pattern[j] == '^' || pattern[j] == '#' || pattern[j] == 'E' || pattern[j] == 'O'))
            ++j;
        // The pattern ended within its flags, so there is no directive to write.
        if (j >= pattern.size()) break;
        const char c = pattern[j];
        switch (c) {
        case 'T': out += "%H:%M:%S"; break;
        case 'r': out += "%I:%M:%S %p"; break;
        case 'R': out += "%H:%M"; break;
        case 'D': out += "%m/%d/%y"; break;
        default:
            out += '%';
            out += c;
            break;
        }
        // The loop's own increment then steps past the directive letter.
        i = j;
    }
    return out;
}

// The time without its seconds ("%H:%M:%S" -> "%H:%M").
std::string withoutSeconds(std::string pattern) {
    // The forms with a separator go first: removing "%S" alone from "%H:%M:%S" would leave
    // "%H:%M:". From "%I:%M:%S %p" this leaves "%I:%M %p".
    for (const char* s : {":%S", ".%S", "%S"}) {
        const std::string needle = s;
        for (auto at = pattern.find(needle); at != std::string::npos; at = pattern.find(needle))
            pattern.erase(at, needle.size());
    }
    return pattern;
}

}   // namespace

std::string shortTimeDateFormatForLocale(const std::string& locale) {
    locale_t loc = newlocale(LC_TIME_MASK, locale.c_str(), static_cast<locale_t>(nullptr));
    // An unknown locale falls back to "C"; the fixed pattern below serves only when even that
    // fails.
    if (!loc) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    if (!loc) return "%m/%d/%y %H:%M";
    std::string date = plainPattern(nl_langinfo_l(D_FMT, loc));
    std::string time = withoutSeconds(plainPattern(nl_langinfo_l(T_FMT, loc)));
    // The texts from nl_langinfo_l belong to the locale, so it is freed only after both have been
    // turned into strings of our own.
    freelocale(loc);
    if (date.empty()) date = "%m/%d/%y";
    if (time.empty()) time = "%H:%M";
    return date + " " + time;
}

std::string shortTimeDateFormatString() {
    const std::string user = UserDefaults::standard().string(ShortTimeDateFormatString);
    return user.empty() ? shortTimeDateFormatForLocale("") : user;
}

}   // namespace platform
