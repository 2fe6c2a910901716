/*
 * Turns the text of a long listing into entries of a folder's tree, one line at a time.
 * parseListingLine checks the mode and link count, then tries up to three ways of splitting the
 * columns from the owner on, and the first acceptable Reading fills a TYListingEntry. Dates go
 * through TYListingDateMaker, which holds the current year and the conversions already made, so
 * one maker should serve a whole listing. addListingEntry then updates the folder or puts a child
 * rep into the new dictionary. A caller that meets a rejected line can ask isBrokenListingLine
 * whether it continues the entry before it, and joinListingLine adds it on before that entry is
 * put into the tree.
 */
#include "tessaray/remote/shell/TYListingParser.h"

#include "tessaray/foundation/NSArrayAdditions.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "platform/core/Log.h"
#include "tessaray/remote/shell/TYRexecFileRep.h"
#include "tessaray/remote/shell/TYRexecFileSystemRep.h"
#include "tessaray/remote/shell/TYShellTrace.h"

#include <cctype>
#include <cstring>

namespace tessaray {

namespace {

constexpr std::size_t kModeLength = 10;
constexpr std::size_t kDateLength = 12;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// The cast matters: isxdigit is undefined for a negative char, which a byte of 0x80 or more can
// be.
bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The month must be 1 to 12, as it indexes the table directly; make tests the month before it
// calls this.
int daysIn(int month) {
    static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};   // February may have its leap day
    return kDays[month - 1];
}

// A number of minDigits to maxDigits digits within [low, high].
bool smallNumber(std::string_view word, std::size_t minDigits, std::size_t maxDigits, int low, int high, int* out) {
    // The length limit comes before the arithmetic, so value cannot overflow with the short limits
    // used here (four digits at most). On failure *out keeps its old value.
    if (word.size() < minDigits || word.size() > maxDigits) return false;
    int value = 0;
    for (char c : word) {
        if (!isDigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return false;
    *out = value;
    return true;
}

// The part of the line under reading: [begin, end) of the text.
struct Line {
    // The text is the whole listing and positions are offsets into it, not into the line. Reading
    // at or past end gives a NUL character, which is neither digit nor blank, so the scanning
    // loops stop at the line end without a test of their own.
    std::string_view text;
    std::size_t begin;
    std::size_t end;
    TYListingDateMaker* dates;

    char at(std::size_t i) const { return i < end ? text[i] : '\0'; }
    std::size_t skipBlanks(std::size_t i) const {
        while (i < end && isBlank(text[i])) ++i;
        return i;
    }
    std::size_t tokenEnd(std::size_t i) const {
        while (i < end && !isBlank(text[i])) ++i;
        return i;
    }
    std::string slice(std::size_t from, std::size_t to) const {
        return std::string(text.substr(from, to > from ? to - from : 0));
    }
};

// One way of reading the columns from the owner on.
struct Reading {
    bool sizeOk = false;
    std::string owner, group, sizeText;
    std::size_t groupStart = 0;
    std::size_t dateStart = 0;
    bool hasDateText = false;
    std::string dateText;
    std::optional<platform::CalendarDate> date;
    double size = 0;
};

// The size column at i: the token up to the next blank; a number when it
// begins with a digit after an optional "-". Answers where the token ends.
std::size_t readSize(const Line& line, std::size_t i, Reading& r) {
    // The whole token becomes the size text, but the number stops at the first character that is
    // no digit: "12K" gives the text "12K" and the value 12. A leading "-" is stepped over and
    // does not make the value negative. A double takes sizes beyond the range of an int.
    const std::size_t end = line.tokenEnd(i);
    r.sizeText = line.slice(i, end);
    std::size_t p = i;
    if (line.at(p) == '-') ++p;
    r.sizeOk = p < end && isDigit(line.at(p));
    double value = 0;
    for (; p < end && isDigit(line.at(p)); ++p) value = value * 10 + (line.at(p) - '0');
    r.size = r.sizeOk ? value : 0;
    return end;
}

// A device number at i: [-]major("," | blank)[blanks](minor | 0xhex), then a
// blank or the line end. Answers where it ends.
std::size_t readDevice(const Line& line, std::size_t i, Reading& r) {
    // For "8, 1" the major is "8", the comma and the blank are passed, the minor is "1", and the
    // size text becomes "8, 1". An early return leaves sizeOk false, which tells the caller that
    // the columns do not fit.
    std::size_t p = i;
    r.sizeOk = false;
    r.size = 0;
    if (line.at(p) == '-') ++p;
    const std::size_t major = p;
    while (isDigit(line.at(p))) ++p;
    if (p == major || (line.at(p) != ',' && !isBlank(line.at(p)))) return p;
    ++p;
    p = line.skipBlanks(p);
    if (line.at(p) == '0' && (line.at(p + 1) == 'x' || line.at(p + 1) == 'X')) {
        p += 2;
        const std::size_t hex = p;
        while (isHexDigit(line.at(p))) ++p;
        if (p == hex) return p;
    } else {
        const std::size_t minor = p;
        while (isDigit(line.at(p))) ++p;
        if (p == minor) return p;
    }
    if (p < line.end && !isBlank(line.at(p))) return p;
    r.sizeOk = true;
    r.sizeText = line.slice(i, p);
    return p;
}

// The date: 12 characters from the first non-blank at or after i.
void readDate(const Line& line, std::size_t i, Reading& r) {
    r.dateStart = line.skipBlanks(i);
    // With fewer than 12 characters left there is no date text at all, and parseListingLine
    // rejects such a reading. Twelve characters that are no date still count as date text.
    r.hasDateText = r.dateStart + kDateLength <= line.end;
    r.dateText.clear();
    r.date.reset();
    if (!r.hasDateText) return;
    r.dateText = line.slice(r.dateStart, r.dateStart + kDateLength);
    r.date = line.dates->unixDate(r.dateText);
}

// Size (or device number) from i, then the date.
void readSizeAndDate(const Line& line, std::size_t i, bool device, Reading& r) {
    const std::size_t end = device ? readDevice(line, i, r) : readSize(line, i, r);
    // An ordinary file's date is read even after a bad size, because parseListingLine uses it to
    // tell two cases apart: no date suggests a missing group column, a good date with a bad size
    // suggests an owner that holds a blank or ran into the group.
    if (!r.sizeOk && device) return;
    readDate(line, end, r);
}

// Owner and group as separate columns.
Reading readNormal(const Line& line, std::size_t ownerStart, bool device) {
    Reading r;
    std::size_t p = line.tokenEnd(ownerStart);
    r.owner = line.slice(ownerStart, p);
    p = line.skipBlanks(p);
    r.groupStart = p;
    const std::size_t groupEnd = line.tokenEnd(p);
    r.group = line.slice(p, groupEnd);
    readSizeAndDate(line, line.skipBlanks(groupEnd), device, r);
    return r;
}

// No group column: what stood where the group was is the size.
Reading readWithoutGroup(const Line& line, std::size_t ownerStart, bool device) {
    // In "alice 512 Jan  5 12:30 a" the normal reading takes "512" as the group and "Jan" as the
    // size. Here "512" is the size and the date starts at "Jan"; the group stays empty.
    Reading r;
    std::size_t p = line.tokenEnd(ownerStart);
    r.owner = line.slice(ownerStart, p);
    r.groupStart = line.skipBlanks(p);
    readSizeAndDate(line, r.groupStart, device, r);
    return r;
}

// The owner is the first `width` characters of its column (trailing blanks
// dropped); the group begins right after them.
Reading readFixedWidth(const Line& line, std::size_t ownerStart, std::size_t width, bool device) {
    Reading r;
    // A line too short for the column gives an empty reading, whose sizeOk is false, so the caller
    // does not accept it.
    if (ownerStart + width >= line.end) return r;
    std::size_t ownerEnd = ownerStart + width;
    std::size_t trimmed = ownerEnd;
    while (trimmed > ownerStart && isBlank(line.at(trimmed - 1))) --trimmed;
    r.owner = line.slice(ownerStart, trimmed);
    // With width 8, "longuserstaff 512" gives the owner "longuser" and the group "staff". Skipping
    // blanks also covers an owner that fits its column and is followed by padding.
    std::size_t p = line.skipBlanks(ownerEnd);
    r.groupStart = p;
    const std::size_t groupEnd = line.tokenEnd(p);
    r.group = line.slice(p, groupEnd);
    readSizeAndDate(line, line.skipBlanks(groupEnd), device, r);
    return r;
}

// Drops a trailing "/" or "*" (not escaped by a backslash) of the text when
// the span from the name's start to its end is longer than one character.
void dropTypeMarker(std::string& field, std::size_t spanFromNameStart) {
    // "bin/" becomes "bin", while a name that is just "*" has a span of 1 and stays. One marker at
    // most is removed, so "a**" becomes "a*".
    if (spanFromNameStart <= 1 || field.empty()) return;
    const char last = field.back();
    if (last != '/' && last != '*') return;
    if (field.size() >= 2 && field[field.size() - 2] == '\\') return;
    field.pop_back();
}

}   // namespace

int tyMonthOfName(std::string_view word) {
    if (word.size() != 3) return 0;
    static const char kMonths[] = "janfebmaraprmayjunjulaugsepoctnovdec";
    char lowered[3];
    for (int i = 0; i < 3; ++i) lowered[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
    // The comparison moves in steps of three letters, so a match across two months, such as "anf",
    // is not found.
    for (int m = 0; m < 12; ++m)
        if (std::memcmp(kMonths + 3 * m, lowered, 3) == 0) return m + 1;
    return 0;
}

TYListingDateMaker::TYListingDateMaker() : zone_(platform::TimeZone::local()) {
    const platform::Date now = listingDateNow();
    year_ = platform::CalendarDate(now, zone_).year();
    // The limit is fixed when the maker is built, 172800 seconds ahead of that moment, so one
    // listing is judged by one clock even if reading it takes a while.
    cutoff_ = now.unixTime() + 2 * 86400.0;
}

// Builds a date in the local zone from the cheapest source that fits: the last result, the start
// of a month without a clock change, the start of such a day, or a full conversion. The year is a
// parameter because parts.year may be 0 and date tries more than one year.
std::optional<platform::CalendarDate> TYListingDateMaker::make(int year, const TYListedDate& d) {
    // The month test has to stand before daysIn, which would otherwise read outside its table.
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysIn(d.month)) return std::nullopt;
    // February 29 of a year without one.
    if (d.month == 2 && d.day == 29 && !(year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))) return std::nullopt;
    // A date with its own zone is converted and returned before the caches, which hold local times
    // and do not compare zones.
    if (d.hasZone)
        return platform::CalendarDate::fromComponents(year, d.month, d.day, d.hour, d.minute, d.second,
                                                      platform::TimeZone::fixed(d.zoneOffset))
            .inTimeZone(zone_);
    if (lastDate_ && year == lastYear_ && d.month == lastParts_.month && d.day == lastParts_.day &&
        d.hour == lastParts_.hour && d.minute == lastParts_.minute && d.second == lastParts_.second)
        return lastDate_;
    // Months stay below 16, so two months cannot share a key: March 2024 gives 2024 * 16 + 3 =
    // 32387.
    const int monthKey = year * 16 + d.month;
    auto month = months_.find(monthKey);
    if (month == months_.end()) {
        const int nextYear = d.month == 12 ? year + 1 : year;
        const int nextMonth = d.month == 12 ? 1 : d.month + 1;
        // The wall time is expressed as if it were GMT, which gives the month's nominal length
        // free of clock changes; the zone then maps both ends to real moments.
        const double wall =
            platform::CalendarDate::fromComponents(year, d.month, 1, 0, 0, 0, platform::TimeZone::gmt()).unixTime();
        const double nextWall =
            platform::CalendarDate::fromComponents(nextYear, nextMonth, 1, 0, 0, 0, platform::TimeZone::gmt())
                .unixTime();
        Month made;
        made.start = zone_.unixTimeForWallTime(wall);
        const double next = zone_.unixTimeForWallTime(nextWall);
        // A plain month has its nominal length in real seconds and the same offset in its first
        // and last second. A 31-day month is 2678400 seconds; if the clock goes forward an hour it
        // lasts 2674800, and its days must be looked at singly.
        made.plain =
            next - made.start == nextWall - wall && zone_.secondsFromGMT(platform::Date::fromUnixTime(made.start)) ==
                                                        zone_.secondsFromGMT(platform::Date::fromUnixTime(next - 1));
        month = months_.emplace(monthKey, made).first;
    }
    if (month->second.plain) {
        // In a plain month, day 5 at 12:30 is the month's start plus 4 * 86400 + 45000 = 390600
        // seconds.
        lastDate_ = platform::CalendarDate(platform::Date::fromUnixTime(month->second.start + (d.day - 1) * 86400.0 +
                                                                        d.hour * 3600.0 + d.minute * 60.0 + d.second),
                                           zone_);
        lastYear_ = year;
        lastParts_ = d;
        return lastDate_;
    }
    // Days stay below 32, so the day fits under the month key without collisions: 5 March 2024
    // gives 32387 * 32 + 5 = 1036389.
    const int key = monthKey * 32 + d.day;
    auto found = days_.find(key);
    if (found == days_.end()) {
        const double wall =
            platform::CalendarDate::fromComponents(year, d.month, d.day, 0, 0, 0, platform::TimeZone::gmt()).unixTime();
        Day day;
        day.start = zone_.unixTimeForWallTime(wall);
        const double next = zone_.unixTimeForWallTime(wall + 86400.0);
        day.plain = next - day.start == 86400.0 && zone_.secondsFromGMT(platform::Date::fromUnixTime(day.start)) ==
                                                       zone_.secondsFromGMT(platform::Date::fromUnixTime(next - 1));
        found = days_.emplace(key, day).first;
    }
    // On a day with a clock change, start plus time of day would be off by the change for the
    // hours after it, so such a day gets the full conversion for its times.
    if (found->second.plain)
        lastDate_ = platform::CalendarDate(
            platform::Date::fromUnixTime(found->second.start + d.hour * 3600.0 + d.minute * 60.0 + d.second), zone_);
    else
        lastDate_ = platform::CalendarDate::fromComponents(year, d.month, d.day, d.hour, d.minute, d.second, zone_);
    lastYear_ = year;
    lastParts_ = d;
    return lastDate_;
}

// Reads the common forms by hand and leaves the rest to getDateFromUnixString. That includes text
// whose words look right but whose day does not exist, since date then gives none.
std::optional<platform::CalendarDate> TYListingDateMaker::unixDate(std::string_view text) {
    // Three words in the 12 characters: a month name, a day, a time or a year.
    std::string_view words[4];
    int n = 0;
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && isBlank(text[i])) ++i;
        if (i == text.size()) break;
        std::size_t end = i;
        while (end < text.size() && !isBlank(text[end])) ++end;
        if (n == 4) return getDateFromUnixString(std::string(text).c_str());
        words[n++] = text.substr(i, end - i);
        i = end;
    }
    TYListedDate d;
    d.month = n == 3 ? tyMonthOfName(words[0]) : 0;
    const std::string_view clock = n == 3 ? words[2] : std::string_view();
    // The colon decides between the two forms. "Jan  5 12:30" gives hour 12 and minute 30 and
    // leaves the year 0, so date chooses it; "Jan  5  2021" gives the year 2021 at midnight.
    const std::size_t colon = clock.find(':');
    const bool read =
        d.month && smallNumber(words[1], 1, 2, 1, 31, &d.day) &&
        (colon == std::string_view::npos ? smallNumber(clock, 4, 4, 1000, 9999, &d.year)
                                         : smallNumber(clock.substr(0, colon), 1, 2, 0, 23, &d.hour) &&
                                               smallNumber(clock.substr(colon + 1), 2, 2, 0, 59, &d.minute));
    if (read)
        if (auto made = date(d)) return made;
    // Anything else as the platform's date reader sees it.
    const std::string copy(text);
    // A C string ends at its first NUL, so text holding one would be read only in part; it gives
    // no date instead.
    return copy.find('\0') == std::string::npos ? getDateFromUnixString(copy.c_str()) : std::nullopt;
}

std::optional<platform::CalendarDate> TYListingDateMaker::date(const TYListedDate& d) {
    if (!d) return std::nullopt;
    if (d.year) return make(d.year, d);
    // A recent file: this year, or the year before for a date ahead.
    auto date = make(year_, d);
    // February 29 may be missing this year but present last year: read in 2025, it becomes
    // February 29, 2024.
    if (!date) return make(year_ - 1, d);
    // On January 3, 2025, "Dec 30" first becomes December 30, 2025, which is past the limit, and
    // so becomes December 30, 2024. If the year before lacks that day, the date ahead stands.
    if (date->unixTime() > cutoff_)
        if (auto earlier = make(year_ - 1, d)) date = earlier;
    return date;
}

TYFileType TYListingEntry::fileType() const {
    switch (typeLetter) {
    case 'd':
    case 'D': return TYFileType::Folder;
    case 'b':
    case 'c':
    case 'p':
    case 's': return TYFileType::Device;
    // The answer depends on the link text, so it is right only once the name and target have been
    // split, and joined where the line was broken.
    case 'l': return linkTarget == "." ? TYFileType::DotLink : TYFileType::UnknownLink;
    default: return isExecutablePerms(permissions) ? TYFileType::ExecutableFile : TYFileType::PlainFile;
    }
}

// Rejects by returning without an entry, but with next already set, so the caller can go on after
// a bad line. Columns are located from left to right, and the name's place follows from where the
// accepted reading found its date.
TYListingLine parseListingLine(std::string_view text, std::size_t start, int ownerWidth, bool typeMarkers,
                               TYListingDateMaker* dates) {
    std::optional<TYListingDateMaker> own;
    // The optional lives until the function returns, so the pointer stays valid. A maker made here
    // starts with empty caches and looks up the current time and zone again, which is why a long
    // listing should pass its own.
    if (!dates) dates = &own.emplace();
    TYListingLine out;
    if (start > text.size()) start = text.size();
    std::size_t eol = text.find('\n', start);
    out.next = eol == std::string_view::npos ? text.size() : eol + 1;
    if (eol == std::string_view::npos) eol = text.size();
    const Line line{text, start, eol, dates};
    if (eol - start <= kModeLength) return out;

    // Mode and its mark.
    TYListingEntry e;
    e.mode = line.slice(start, start + kModeLength);
    // permsFromString gets a C string, so a NUL inside the ten characters would hide the ones
    // after it.
    if (e.mode.find('\0') != std::string::npos) return out;
    e.permissions = permsFromString(e.mode.c_str(), 1);
    if (e.permissions < 0) return out;
    e.typeLetter = e.mode[0];
    const char mark = line.at(start + kModeLength);
    if (!isBlank(mark) && mark != '+' && mark != '.') return out;
    e.isDevice = e.typeLetter == 'b' || e.typeLetter == 'c';

    // Link count.
    std::size_t p = line.skipBlanks(start + kModeLength + 1);
    const std::size_t countStart = p;
    while (isDigit(line.at(p))) ++p;
    if (p == countStart || !isBlank(line.at(p))) return out;
    e.linkCount = line.slice(countStart, p);
    // The owner column is taken to begin one character after the link count, so blanks that pad
    // the owner on the left count towards its width.
    const std::size_t afterCountBlank = p + 1;
    const std::size_t ownerStart = line.skipBlanks(p);
    if (ownerStart >= eol) return out;

    // Owner, group, size and date, with the retries.
    const std::size_t width = ownerWidth > 0 ? static_cast<std::size_t>(ownerWidth) : 0;
    Reading chosen;
    bool accepted = false;
    bool normal = false;
    const Reading first = readNormal(line, ownerStart, e.isDevice);
    if (first.sizeOk && first.date) {
        chosen = first;
        accepted = normal = true;
    }
    // An owner wider than its column ran into the group.
    if (!accepted && !first.sizeOk && !e.isDevice && width > 0 && first.owner.size() > width) {
        Reading fixed = readFixedWidth(line, ownerStart, width, e.isDevice);
        if (fixed.sizeOk && fixed.date) {
            chosen = fixed;
            accepted = true;
        }
    }
    if (!accepted) {
        // No date where one belongs: the listing has no group column. That
        // reading stands, date or not.
        Reading second = first;
        bool withoutGroup = false;
        if (!first.date) {
            second = readWithoutGroup(line, ownerStart, e.isDevice);
            withoutGroup = true;
        }
        // This accepts on the size alone, so an entry can have date text but no date. When the
        // first reading had a date but no size, second is still that reading, and the cut at the
        // width is the last resort.
        if (second.sizeOk) {
            chosen = second;
            accepted = true;
            normal = !withoutGroup;
        } else if (!e.isDevice && width > 0) {
            Reading fixed = readFixedWidth(line, ownerStart, width, e.isDevice);
            if (fixed.sizeOk) {
                chosen = fixed;
                accepted = true;
            }
        }
    }
    if (!accepted || !chosen.hasDateText) return out;

    e.owner = std::move(chosen.owner);
    e.group = std::move(chosen.group);
    e.sizeText = std::move(chosen.sizeText);
    e.size = e.isDevice ? 0 : chosen.size;
    e.dateText = std::move(chosen.dateText);
    e.date = std::move(chosen.date);
    // For "1 alice    staff" the width is 9: five letters and four blanks. Only the normal reading
    // measures it, as the cut reading took its width from the caller.
    if (normal && !e.group.empty()) e.ownerColumnWidth = static_cast<int>(chosen.groupStart - afterCountBlank);

    // Name and link target.
    const std::size_t nameStart = chosen.dateStart + kDateLength + 1;
    // Exactly one separator is skipped after the date, so further blanks belong to the name. A
    // line with nothing after it is rejected.
    if (nameStart >= eol) return out;
    std::string_view rest = text.substr(nameStart, eol - nameStart);
    std::size_t lastFieldEnd = rest.size();
    if (e.typeLetter == 'l') {
        // "a -> b -> c" gives the name "a" and the target "b -> c".
        const std::size_t arrow = rest.find(" -> ");
        if (arrow != std::string_view::npos) {
            e.name = std::string(rest.substr(0, arrow));
            e.linkTarget = std::string(rest.substr(arrow + 4));
            if (typeMarkers) dropTypeMarker(e.linkTarget, lastFieldEnd);
        } else {
            // A link without an arrow is still accepted: its name may hold a line feed, and
            // joinListingLine then finds the arrow on a later line.
            e.name = std::string(rest);
            if (typeMarkers) dropTypeMarker(e.name, lastFieldEnd);
        }
    } else {
        e.name = std::string(rest);
        if (typeMarkers) dropTypeMarker(e.name, lastFieldEnd);
    }
    out.entry = std::move(e);
    return out;
}

bool isListableName(std::string_view name) {
    // The explicit length 2 keeps the NUL in the set of characters searched for; without it the
    // set would end after "/".
    return !name.empty() && name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

void joinListingLine(TYListingEntry& entry, std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    // The target is tested first because once an arrow has been found, later lines belong to the
    // link text, even if they hold " -> " themselves.
    if (!entry.linkTarget.empty()) {
        entry.linkTarget += '\n';
        entry.linkTarget += line;
        return;
    }
    entry.name += '\n';
    // A link so far named "a", joined with "b -> c", gets the name "a", a line feed and "b", and
    // the target "c". For other types an arrow is part of the name.
    const std::size_t arrow = entry.typeLetter == 'l' ? line.find(" -> ") : std::string_view::npos;
    if (arrow == std::string_view::npos) {
        entry.name += line;
        return;
    }
    entry.name += line.substr(0, arrow);
    entry.linkTarget = std::string(line.substr(arrow + 4));
}

std::optional<std::string> listingText(std::string_view bytes, platform::StringEncoding encoding) {
    // Empty bytes give none, the same answer as undecodable ones, so callers that need to tell
    // them apart must test for empty first.
    if (bytes.empty()) return std::nullopt;
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return std::string(bytes);
    if (encoding == 0) encoding = platform::TextEncoding::UTF8;
    if (encoding == platform::TextEncoding::UTF8) {
        if (platform::TextEncoding::isValidUTF8(bytes)) return std::string(bytes);
        return std::nullopt;
    }
    if (auto text = platform::TextEncoding::decode(bytes, encoding)) return text;
    if (platform::TextEncoding::isValidUTF8(bytes)) return std::string(bytes);
    return std::nullopt;
}

bool isBrokenListingLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) return true;
    // This test has to come before the length test: "total 0" has seven characters and would
    // otherwise pass for the rest of a name.
    if (line.substr(0, 5) == "total") return false;
    if (line.size() < kModeLength) return true;
    const std::string mode(line.substr(0, kModeLength));
    return mode.find('\0') != std::string::npos || permsFromString(mode.c_str(), 1) < 0;
}

void addListingEntry(TYListingEntry& e, const platform::Ref<TYFileSystemRep>& site, TYFileRep::FileDict& newDict,
                     const TYFileRep::FileDict& oldDict, const platform::Ref<TYRexecFileRep>& folder, bool isRoot,
                     StringArray& owners, platform::StringEncoding encoding) {
    if (debuglevel() > 1)
        TYTrace(1, "|" + e.mode + "||" + e.linkCount + "||" + e.owner + "||" + e.group + "||" + e.sizeText + "||" +
                       e.dateText + "||" + e.name + "||" + e.linkTarget + "|\n");

    // A name that is no name of this folder (one holding "/" or a NUL byte)
    // makes nothing.
    if (!isListableName(e.name) || e.linkTarget.find('\0') != std::string::npos) return;
    if (e.name == "..") return;

    TYFileType type = e.fileType();
    // A name that is not text in the site's encoding keeps its bytes: they
    // are what the host knows it by (views show them escaped).
    std::string name = listingText(e.name, encoding).value_or(e.name);
    std::optional<std::string> linkTarget;
    if (!e.linkTarget.empty()) linkTarget = listingText(e.linkTarget, encoding);
    // Owners and groups are C strings of the host: UTF-8, else byte by byte.
    const std::optional<std::string> owner = getStringFromCharBuffer(e.owner.c_str(), platform::TextEncoding::UTF8);
    const std::optional<std::string> group = getStringFromCharBuffer(e.group.c_str(), platform::TextEncoding::UTF8);
    // A folder gets the size -1 and the status NotLoaded, whatever size the host printed for it.
    const double size = type == TYFileType::Folder ? -1.0 : (e.isDevice ? 0.0 : e.size);
    const TYRepStatus status = type == TYFileType::Folder ? TYRepStatus::NotLoaded : TYRepStatus::Valid;

    // The listed folder is updated in place and does not go into newDict. A null folder, or the
    // root, is left as it is.
    if (name == ".") {
        if (!isRoot && folder)
            folder->resetValuesWithFSRep(site, std::nullopt, 1, type, size, status, owner, group, e.permissions, 0,
                                         e.date, linkTarget, nullptr);
    } else {
        platform::Ref<TYRexecFileRep> rep;
        // Reusing the old rep keeps the same object for a name across listings. An old child that
        // is not a TYRexecFileRep fails the cast and is replaced by a new one.
        if (auto it = oldDict.find(name); it != oldDict.end())
            rep = std::dynamic_pointer_cast<TYRexecFileRep>(it->second);
        if (!rep) {
            // A new entry of the site's own rep class, made under the folder.
            TYFileRepClass repClass;
            if (auto* shellSite = dynamic_cast<TYRexecFileSystemRep*>(site.get()))
                repClass = type == TYFileType::Folder ? shellSite->directoryRepClass() : shellSite->fileRepClass();
            else if (site)
                repClass = site->folderRepClass();
            // Without a site there is no rep class to call, and a class may also make a rep of
            // another type; in both cases the line below falls back to a plain TYRexecFileRep.
            platform::Ref<TYFileRep> made = repClass ? repClass(type, name, site) : nullptr;
            rep = std::dynamic_pointer_cast<TYRexecFileRep>(made);
            if (!rep) rep = TYFileRep::newWithType<TYRexecFileRep>(type, name, site);
        }
        rep->resetValuesWithFSRep(site, name, 0, type, size, status, owner, group, e.permissions, 0, e.date, linkTarget,
                                  folder);
        // If a name occurs twice in a listing, the later line takes the place of the earlier one.
        newDict[name] = rep;
    }
    // This is reached for "." too, even at the root, so the folder's own owner is collected along
    // with those of its children.
    if (owner && !owner->empty()) tyAddObjectIfAbsent(owners, *owner);
}

std::optional<std::size_t> tokenizeLine(std::string_view text, std::size_t start,
                                        const platform::Ref<TYFileSystemRep>& site, TYFileRep::FileDict& newDict,
                                        const TYFileRep::FileDict& oldDict, const platform::Ref<TYRexecFileRep>& folder,
                                        bool isRoot, int ownerWidth, StringArray& owners,
                                        platform::StringEncoding encoding, bool typeMarkers) {
    // No date maker is passed, so each call builds its own.
    TYListingLine line = parseListingLine(text, start, ownerWidth, typeMarkers);
    if (!line.entry) return std::nullopt;
    addListingEntry(*line.entry, site, newDict, oldDict, folder, isRoot, owners, encoding);
    return line.next;
}

}   // namespace tessaray
