#include "tessaray/remote/ftp/TYFTPListing.h"

#include "tessaray/foundation/NSArrayAdditions.h"
#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "platform/core/Log.h"
#include "tessaray/remote/ftp/TYFTPFileRep.h"
#include "tessaray/remote/ftp/TYFTPFileSystemRep.h"
#include "tessaray/remote/shell/TYListingParser.h"
#include "tessaray/remote/shell/TYShellTrace.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <functional>
#include <limits>

namespace tessaray {

namespace {

using Fields = TYFTPLineFields;
using ListedDate = TYListedDate;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The line under reading: [begin, end), end before any CR of the line end.
struct Cursor {
    char* begin;
    char* end;

    char* skipBlanks(char* p) const {
        while (p < end && isBlank(*p)) ++p;
        return p;
    }
    char* wordEnd(char* p) const {
        while (p < end && !isBlank(*p)) ++p;
        return p;
    }
    char* digitsEnd(char* p) const {
        while (p < end && isDigit(*p)) ++p;
        return p;
    }
    // The text up to the first CR, LF or zero byte from p.
    char* textEnd(char* p) const {
        while (p < end && *p != '\r' && *p != '\n' && *p != '\0') ++p;
        return p;
    }
    static std::string_view view(const char* from, const char* to) {
        return to > from ? std::string_view(from, static_cast<std::size_t>(to - from)) : std::string_view();
    }
};

// The line feed of the line at `line`, and the end of its text (before the
// CRs and LFs that end it).
char* lineFeed(char* line, char* end) {
    if (line >= end) return nullptr;
    return static_cast<char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
}

char* textEndBefore(char* line, char* lf) {
    char* e = lf;
    while (e > line && (e[-1] == '\r' || e[-1] == '\n')) --e;
    return e;
}

// Mode bits of a permission column (a type letter and nine letters); -1 when
// it is not one.
int permissionBits(std::string_view text) {
    if (text.size() < 10) return -1;
    char buffer[11];
    std::memcpy(buffer, text.data(), 10);
    buffer[10] = '\0';
    return permsFromString(buffer, 1);
}

// ---- numbers and dates ---------------------------------------------------------------

bool allDigits(std::string_view word) {
    if (word.empty()) return false;
    for (char c : word)
        if (!isDigit(c)) return false;
    return true;
}

// The number a word of decimal digits writes, when it fits 64 bits.
bool wholeNumber(std::string_view word, std::uint64_t* out) {
    if (!allDigits(word)) return false;
    std::uint64_t value = 0;
    for (char c : word) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    *out = value;
    return true;
}

// A number of minDigits to maxDigits digits within [low, high].
bool smallNumber(std::string_view word, std::size_t minDigits, std::size_t maxDigits, int low, int high, int* out) {
    if (word.size() < minDigits || word.size() > maxDigits || !allDigits(word)) return false;
    int value = 0;
    for (char c : word) value = value * 10 + (c - '0');
    if (value < low || value > high) return false;
    *out = value;
    return true;
}

bool multiply(std::uint64_t a, std::uint64_t b, std::uint64_t* out) {
    if (b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b) return false;
    *out = a * b;
    return true;
}

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2099;

int daysIn(int month) {
    static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};   // February may have its leap day
    return kDays[month - 1];
}

bool dayOf(std::string_view word, int month, int* day) { return smallNumber(word, 1, 2, 1, daysIn(month), day); }

// A two-digit year: 70 to 99 are the 1900s, 00 to 69 the 2000s.
int fullYear(int twoDigits) { return twoDigits < 70 ? 2000 + twoDigits : 1900 + twoDigits; }

// "H:MM" or "HH:MM" from 0:00 to 23:59, or 24:00 (the end of the day); with
// seconds allowed also ":SS" and a fraction after a ".".
bool timeOf(std::string_view word, bool seconds, ListedDate* d) {
    const std::size_t colon = word.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view rest = word.substr(colon + 1);
    std::string_view secondText;
    if (seconds) {
        const std::size_t second = rest.find(':');
        if (second != std::string_view::npos) {
            secondText = rest.substr(second + 1);
            rest = rest.substr(0, second);
            const std::size_t dot = secondText.find('.');
            if (dot != std::string_view::npos) {
                if (!allDigits(secondText.substr(dot + 1))) return false;
                secondText = secondText.substr(0, dot);
            }
            if (secondText.empty()) return false;
        }
    }
    int hour = 0, minute = 0, sec = 0;
    if (!smallNumber(word.substr(0, colon), 1, 2, 0, 24, &hour) || !smallNumber(rest, 2, 2, 0, 59, &minute))
        return false;
    if (!secondText.empty() && !smallNumber(secondText, 2, 2, 0, 60, &sec)) return false;
    if (hour == 24 && (minute != 0 || sec != 0)) return false;
    d->hour = hour;
    d->minute = minute;
    d->second = sec;
    return true;
}

// A four-digit year or a time of day (the year is then not given).
bool yearOrTime(std::string_view word, ListedDate* d) {
    int year = 0;
    if (smallNumber(word, 4, 4, kFirstYear, kLastYear, &year)) {
        d->year = year;
        d->hour = d->minute = d->second = 0;
        return true;
    }
    d->year = 0;
    return timeOf(word, false, d);
}

// "YYYY-MM-DD" (separator '-') or "YYYY/MM/DD" (separator '/').
bool yearMonthDay(std::string_view word, char separator, ListedDate* d) {
    if (word.size() != 10 || word[4] != separator || word[7] != separator) return false;
    int year = 0, month = 0, day = 0;
    if (!smallNumber(word.substr(0, 4), 4, 4, kFirstYear, kLastYear, &year) ||
        !smallNumber(word.substr(5, 2), 2, 2, 1, 12, &month) || !dayOf(word.substr(8, 2), month, &day))
        return false;
    d->year = year;
    d->month = month;
    d->day = day;
    return true;
}

// "MM-DD".
bool monthDay(std::string_view word, ListedDate* d) {
    if (word.size() != 5 || word[2] != '-') return false;
    int month = 0, day = 0;
    if (!smallNumber(word.substr(0, 2), 2, 2, 1, 12, &month) || !dayOf(word.substr(3, 2), month, &day)) return false;
    d->month = month;
    d->day = day;
    return true;
}

// A zone written as "+0200" or "-0500".
bool zoneWord(std::string_view word, ListedDate* d) {
    int hours = 0, minutes = 0;
    if (word.size() != 5 || (word[0] != '+' && word[0] != '-') ||
        !smallNumber(word.substr(1, 2), 2, 2, 0, 23, &hours) || !smallNumber(word.substr(3, 2), 2, 2, 0, 59, &minutes))
        return false;
    d->hasZone = true;
    d->zoneOffset = (word[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    return true;
}

// ---- words of a line --------------------------------------------------------------------

struct Word {
    char* b;
    char* e;
    std::string_view view() const { return Cursor::view(b, e); }
};

// Enough words for a long listing's columns, owners and groups with blanks
// and the date; a date further on is not looked for.
constexpr int kMaxWords = 40;

int wordsFrom(const Cursor& c, char* p, Word* out, int max) {
    int n = 0;
    while (n < max) {
        p = c.skipBlanks(p);
        if (p >= c.end) break;
        char* e = c.wordEnd(p);
        out[n++] = Word{p, e};
        p = e;
    }
    return n;
}

// The date that begins at word m: how many words it takes (0: no date
// there). *column tells that the date is set in a column of fixed width
// ("Mar  2 12:00", "2005-04-08 11:22", "04-08 11:22"), so that the name
// begins one blank after it, blanks of the name kept.
int dateAt(const Word* w, int n, int m, ListedDate* d, bool* column) {
    if (m >= n) return 0;
    *d = ListedDate{};
    *column = false;
    const std::string_view first = w[m].view();
    const auto width = [&](int words) { return w[m + words - 1].e - w[m].b; };
    if (m + 2 < n) {
        // "Mar  2 12:00", "Mar  2  2014", "Mar 2 2014"
        if (const int month = tyMonthOfName(first)) {
            if (dayOf(w[m + 1].view(), month, &d->day) && yearOrTime(w[m + 2].view(), d)) {
                d->month = month;
                *column = width(3) == 12;
                return 3;
            }
            return 0;
        }
        // "2 Mar 12:00"
        if (const int month = tyMonthOfName(w[m + 1].view())) {
            if (dayOf(first, month, &d->day) && yearOrTime(w[m + 2].view(), d)) {
                d->month = month;
                *column = width(3) == 12;
                return 3;
            }
            return 0;
        }
    }
    // "2005-04-08 11:22", "2005-04-08 11:22:33.123456789 +0200", "2005-04-08"
    if (yearMonthDay(first, '-', d) || yearMonthDay(first, '/', d)) {
        const bool iso = first[4] == '-';
        if (m + 1 < n && timeOf(w[m + 1].view(), true, d)) {
            if (iso && m + 2 < n && zoneWord(w[m + 2].view(), d)) {
                *column = true;
                return 3;
            }
            *column = iso && width(2) == 16;
            return 2;
        }
        return 1;
    }
    // "04-08 11:22", "09-26 2000"
    if (m + 1 < n && monthDay(first, d)) {
        if (!yearOrTime(w[m + 1].view(), d)) return 0;
        *column = d->year == 0 && width(2) == 11;
        return 2;
    }
    // "3 29 03:26": month and day as numbers
    if (m + 2 < n) {
        int month = 0;
        if (smallNumber(first, 1, 2, 1, 12, &month) && dayOf(w[m + 1].view(), month, &d->day) &&
            yearOrTime(w[m + 2].view(), d)) {
            d->month = month;
            return 3;
        }
    }
    *d = ListedDate{};
    return 0;
}

// The name after a date that ends at `dateEnd`: one blank after a date set
// in its column (further blanks belong to the name), else after the blanks.
// Null when no name follows.
char* nameStart(const Cursor& c, char* dateEnd, bool column) {
    if (dateEnd >= c.end || !isBlank(*dateEnd)) return nullptr;
    char* start = column ? dateEnd + 1 : c.skipBlanks(dateEnd);
    if (c.skipBlanks(start) >= c.end) return nullptr;
    return start;
}

// A size column: digits (an exact count), or "-" and digits (a size the
// server could not print: unknown).
bool sizeWord(std::string_view word, Fields* f) {
    std::uint64_t bytes = 0;
    if (!word.empty() && word[0] == '-') {
        if (!allDigits(word.substr(1))) return false;
        f->size = -1;
        f->bytes = 0;
        return true;
    }
    if (!wholeNumber(word, &bytes)) return false;
    f->bytes = bytes;
    f->size = static_cast<double>(bytes);
    return true;
}

bool hexMinor(std::string_view word) {
    if (word.size() < 3 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X')) return false;
    for (char c : word.substr(2))
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool minorWord(std::string_view word) { return allDigits(word) || hexMinor(word); }

bool majorWord(std::string_view word) {
    if (!word.empty() && word[0] == '-') word.remove_prefix(1);
    return allDigits(word);
}

// Where a device's numbers begin when they end at word m - 1 (-1: they do
// not): "3,4", "3, 4", "3, 0x1f", "3 4" (with owners enough before them),
// or one number (a device listed with a size).
int deviceNumbersStart(const Word* w, int first, int m, int ownersNeeded) {
    const int last = m - 1;
    if (last < first) return -1;
    const std::string_view word = w[last].view();
    const std::size_t comma = word.find(',');
    if (comma != std::string_view::npos)
        return majorWord(word.substr(0, comma)) && minorWord(word.substr(comma + 1)) ? last : -1;
    if (!minorWord(word)) return -1;
    if (last - 1 >= first) {
        const std::string_view before = w[last - 1].view();
        if (!before.empty() && before.back() == ',')
            return majorWord(before.substr(0, before.size() - 1)) ? last - 1 : -1;
        if (majorWord(before) && last - 1 - first >= ownersNeeded) return last - 1;
    }
    return allDigits(word) ? last : -1;
}

// Splits the owner and group words [from, to) (see readOwnerAndGroup).
void splitOwners(const Word* w, int from, int to, int style, const char* columnEnd, Fields* f) {
    const int count = to - from;
    f->owner = f->group = {};
    if (count <= 0) return;
    if (style == TYFTPStyle::FTPStyleUnixNoGroup) {
        f->owner = Cursor::view(w[from].b, w[to - 1].e);
        f->afterOwner = w[to - 1].e;
        return;
    }
    if (count == 1) {
        // An owner as wide as its column may run into the group.
        if (columnEnd && w[from].b < columnEnd && columnEnd < w[from].e) {
            f->owner = Cursor::view(w[from].b, columnEnd);
            f->group = Cursor::view(columnEnd, w[from].e);
            f->afterOwner = columnEnd;
        } else {
            f->owner = w[from].view();
            f->afterOwner = w[from].e;
        }
        return;
    }
    // The gap the owner column ends in; else the widest gap (the first of
    // equal ones), as the owner column is padded.
    int split = -1;
    if (columnEnd)
        for (int i = from; i + 1 < to; ++i)
            if (w[i].e <= columnEnd && columnEnd <= w[i + 1].b) {
                split = i;
                break;
            }
    if (split < 0) {
        split = from;
        for (int i = from + 1; i + 1 < to; ++i)
            if (w[i + 1].b - w[i].e > w[split + 1].b - w[split].e) split = i;
    }
    f->owner = Cursor::view(w[from].b, w[split].e);
    f->group = Cursor::view(w[split + 1].b, w[to - 1].e);
    f->afterOwner = w[split + 1].b;
}

// The kind of entry from the permission column's type letter.
void typeFromPermissions(Fields* f) {
    if (f->permText.empty()) return;
    switch (f->permText[0]) {
    case 'd':
    case 'D': f->type = TYFileType::Folder; break;
    case 'b':
    case 'c': f->type = TYFileType::Device; break;
    case 'l': f->type = f->linkTo == "." ? TYFileType::DotLink : TYFileType::UnknownLink; break;
    default: f->type = (f->permissions & 0111) ? TYFileType::ExecutableFile : TYFileType::PlainFile;
    }
}

// The name (and a link's target) from `start` to the line end.
void readName(const Cursor& c, char* start, Fields* f) {
    std::string_view name = Cursor::view(start, c.end);
    if (!f->permText.empty() && f->permText[0] == 'l') {
        const std::size_t arrow = name.find(" -> ");
        if (arrow != std::string_view::npos) {
            f->linkTo = name.substr(arrow + 4);
            name = name.substr(0, arrow);
            // The "-F" marker of a link.
            if (name.size() > 1 && name.back() == '@') name.remove_suffix(1);
        }
    }
    f->name = name;
}

// The date at p (its words must begin there), then the name: for the
// styles whose columns before the date are known.
void readDateAndName(const Cursor& c, char* p, Fields* f) {
    Word w[4];
    const int n = wordsFrom(c, p, w, 4);
    bool column = false;
    const int k = dateAt(w, n, 0, &f->date, &column);
    char* start = k ? nameStart(c, w[k - 1].e, column) : nullptr;
    if (!start) {
        f->outcome = Fields::Skip;
        return;
    }
    f->dateText = Cursor::view(w[0].b, w[k - 1].e);
    readName(c, start, f);
    typeFromPermissions(f);
    f->outcome = Fields::Entry;
}

// ---- long listings (styles 2, 3, 6, 9, 12, 14, 15 and unknown) ----

void cutUnix(const Cursor& c, int style, int ownerWidth, Fields* f) {
    char* s = c.begin;
    const std::size_t length = static_cast<std::size_t>(c.end - s);
    if (length < 11) return;   // Skip
    const bool executable = s[0] == '-' && std::memchr(s, 'x', 10) != nullptr;
    Cursor line = c;
    // The type markers of "-F" listings end the name.
    if (line.end[-1] == '/' || (executable && line.end[-1] == '*')) --line.end;

    const int bits = permissionBits(Cursor::view(s, line.end));
    if (bits < 0) return;   // Skip
    f->permissions = bits;

    char* p;
    int ownersNeeded = style == TYFTPStyle::FTPStyleUnixNoGroup ? 1 : 2;
    if (style == TYFTPStyle::FTPStyleMacNoOwner) {
        // No link count, owner or group: words of the server's own.
        f->permText = Cursor::view(s, s + 10);
        p = s + 10;
        ownersNeeded = 0;
    } else {
        // The permission column normally ends at the tenth character.
        char* permEnd = s + 10;
        if (permEnd < line.end && !isBlank(*permEnd)) {
            if (isBlank(s[9])) permEnd = s + 9;
        }
        f->permText = Cursor::view(s, permEnd);
        // A link count running into the column, an access-list '+' or a
        // security-context '.' after it are cut off with it.
        if (permEnd < line.end && (isBlank(*permEnd) || *permEnd == '+' || *permEnd == '.' || *permEnd == '@'))
            ++permEnd;
        p = line.skipBlanks(permEnd);
        char* countEnd = line.digitsEnd(p);
        if (countEnd < line.end && !isBlank(*countEnd)) return;   // no link count: Skip
        f->ownerColumnStart = countEnd;
        p = countEnd;
    }

    Word w[kMaxWords];
    const int n = wordsFrom(line, p, w, kMaxWords);
    const bool device = s[0] == 'b' || s[0] == 'c';
    const char* columnEnd = ownerWidth > 0 && f->ownerColumnStart ? f->ownerColumnStart + ownerWidth : nullptr;
    for (int m = 1; m < n; ++m) {
        bool column = false;
        const int k = dateAt(w, n, m, &f->date, &column);
        if (!k) continue;
        char* start = nameStart(line, w[m + k - 1].e, column);
        if (!start) continue;
        int sizeStart;
        if (device) {
            sizeStart = deviceNumbersStart(w, 0, m, ownersNeeded);
            if (sizeStart < 0) continue;
            f->size = 0;
            f->bytes = 0;
        } else {
            if (!sizeWord(w[m - 1].view(), f)) continue;
            sizeStart = m - 1;
        }
        if (style == TYFTPStyle::FTPStyleMacNoOwner) {
            f->owner = "-";
            f->group = "-";
        } else {
            splitOwners(w, 0, sizeStart, style, columnEnd, f);
            if (!f->afterOwner) f->afterOwner = w[sizeStart].b;
        }
        f->dateText = Cursor::view(w[m].b, w[m + k - 1].e);
        readName(line, start, f);
        typeFromPermissions(f);
        f->outcome = Fields::Entry;
        return;
    }
    *f = Fields{};   // no date with a size before it and a name after it: Skip
}

// ---- the other styles ----

// "d [RWCEAFMS] owner  512 Jan 01 12:00 Name"
void cutNetWare(const Cursor& c, Fields* f) {
    if (c.begin >= c.end) return;
    auto* bracket = static_cast<char*>(std::memchr(c.begin, ']', static_cast<std::size_t>(c.end - c.begin)));
    if (!bracket) return;
    f->type = c.begin[0] == 'd' || c.begin[0] == 'D' ? TYFileType::Folder : TYFileType::PlainFile;
    char* p = c.skipBlanks(bracket + 1);
    char* ownerEnd = c.wordEnd(p);
    f->owner = Cursor::view(p, ownerEnd);
    p = c.skipBlanks(ownerEnd);
    char* sizeEnd = c.wordEnd(p);
    if (!sizeWord(Cursor::view(p, sizeEnd), f)) return;
    const TYFileType type = f->type;
    readDateAndName(c, sizeEnd, f);
    f->type = type;
}

// "-------r--   326  1391972  1392298 Nov 22  1995 Name" (resource, data,
// total), "drwxrwxr-x   folder   2 May 10  1996 Name"
void cutNetPresenz(const Cursor& c, Fields* f) {
    char* p = c.wordEnd(c.begin);
    f->permText = Cursor::view(c.begin, p);
    const int bits = permissionBits(f->permText);
    if (bits < 0) return;
    f->permissions = bits;
    p = c.skipBlanks(p);
    char* word = c.wordEnd(p);
    if (Cursor::view(p, word) == "folder") {
        p = c.skipBlanks(word);
        char* countEnd = c.wordEnd(p);
        if (!allDigits(Cursor::view(p, countEnd))) return;
        p = countEnd;
    } else {
        // The resource fork, the data fork and their sum.
        std::uint64_t forks[2] = {0, 0};
        for (std::uint64_t& fork : forks) {
            if (!wholeNumber(Cursor::view(p, word), &fork)) return;
            p = c.skipBlanks(word);
            word = c.wordEnd(p);
        }
        if (!sizeWord(Cursor::view(p, word), f) || f->bytes < forks[0] || f->bytes - forks[0] != forks[1]) return;
        p = word;
    }
    readDateAndName(c, p, f);
}

// "-rwxrwxrwx       1536 TEXT ttxt Jan  1 12:00 Name"
void cutWebSTAR(const Cursor& c, Fields* f) {
    if (c.end - c.begin < 11) return;
    f->permText = Cursor::view(c.begin, c.wordEnd(c.begin));
    const int bits = permissionBits(f->permText);
    if (bits < 0) return;
    f->permissions = bits;
    char* p = c.skipBlanks(c.begin + 10);
    char* sizeEnd = c.wordEnd(p);
    if (!sizeWord(Cursor::view(p, sizeEnd), f)) return;
    p = c.wordEnd(c.skipBlanks(sizeEnd));
    p = c.wordEnd(c.skipBlanks(p));
    readDateAndName(c, p, f);
}

// One name per line (styles 10 and 7).
void cutNameOnly(const Cursor& c, int style, Fields* f) {
    char* nameEnd = c.textEnd(c.begin);
    std::string_view name = Cursor::view(c.begin, nameEnd);
    f->size = -1;
    f->permissions = 0666;
    if (style == TYFTPStyle::FTPStyleNameOnly) {
        f->type = TYFileType::UnknownTypeFile;
        f->status = TYRepStatus::NotLoaded;
    } else if (!name.empty() && name.back() == '/') {
        name.remove_suffix(1);
        f->type = TYFileType::Folder;
    } else {
        f->type = TYFileType::PlainFile;
    }
    f->name = name;
    f->outcome = Fields::Entry;
}

// "mm/dd/yy" and "hh:mm:ss".
bool fixedColumnsDate(std::string_view date, std::string_view time, ListedDate* d) {
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (date.size() != 8 || date[2] != '/' || date[5] != '/' || time.size() != 8 || time[2] != ':' || time[5] != ':')
        return false;
    if (!smallNumber(date.substr(0, 2), 2, 2, 1, 12, &month) || !dayOf(date.substr(3, 2), month, &day) ||
        !smallNumber(date.substr(6, 2), 2, 2, 0, 99, &year) || !smallNumber(time.substr(0, 2), 2, 2, 0, 23, &hour) ||
        !smallNumber(time.substr(3, 2), 2, 2, 0, 59, &minute) || !smallNumber(time.substr(6, 2), 2, 2, 0, 59, &second))
        return false;
    *d = ListedDate{fullYear(year), month, day, hour, minute, second};
    return true;
}

// NAME     EXT   ...  blocks  mm/dd/yy  hh:mm:ss
void cutFixedColumns(const Cursor& c, Fields* f, std::string* nameBuffer) {
    if (c.end - c.begin < 20) return;
    const auto column = [&](char* from, char* to) {
        char* q = from;
        while (q < to && !isBlank(*q)) ++q;
        return Cursor::view(from, q);
    };
    const std::string_view base = column(c.begin, c.begin + 9);
    const std::string_view extension = column(c.begin + 9, c.begin + 18);
    if (base.empty()) return;
    char* p = c.skipBlanks(c.begin + 19);
    p = c.wordEnd(p);
    p = c.wordEnd(c.skipBlanks(p));
    p = c.skipBlanks(p);
    char* countEnd = c.wordEnd(p);
    std::uint64_t blocks = 0;
    if (!wholeNumber(Cursor::view(p, countEnd), &blocks) || !multiply(blocks, 512, &f->bytes)) return;
    f->size = static_cast<double>(f->bytes);
    char* dateStart = c.skipBlanks(countEnd);
    char* dateEnd = c.wordEnd(dateStart);
    char* timeStart = c.skipBlanks(dateEnd);
    char* timeEnd = c.wordEnd(timeStart);
    if (!fixedColumnsDate(Cursor::view(dateStart, dateEnd), Cursor::view(timeStart, timeEnd), &f->date)) return;
    f->dateText = Cursor::view(dateStart, timeEnd);
    nameBuffer->assign(base);
    nameBuffer->push_back('.');
    nameBuffer->append(extension);
    f->name = *nameBuffer;
    f->type = TYFileType::PlainFile;
    f->status = TYRepStatus::Valid;
    f->permissions = 0666;
    if (debuglevel() > 1)
        TYTrace(1, "|" + *nameBuffer + "||" + std::to_string(f->bytes) + "||" + std::string(f->dateText) + "|\n");
    f->outcome = Fields::Entry;
}

// "01-02-03", "01-02-2003" (month, day, year) or "2003-01-02".
bool dosDate(std::string_view word, ListedDate* d) {
    if (yearMonthDay(word, '-', d)) return true;
    const std::size_t first = word.find('-');
    const std::size_t second = first == std::string_view::npos ? first : word.find('-', first + 1);
    if (second == std::string_view::npos) return false;
    int month = 0, day = 0, year = 0;
    const std::string_view yearText = word.substr(second + 1);
    if (!smallNumber(word.substr(0, first), 1, 2, 1, 12, &month) ||
        !dayOf(word.substr(first + 1, second - first - 1), month, &day))
        return false;
    if (smallNumber(yearText, 2, 2, 0, 99, &year))
        year = fullYear(year);
    else if (!smallNumber(yearText, 4, 4, kFirstYear, kLastYear, &year))
        return false;
    d->year = year;
    d->month = month;
    d->day = day;
    return true;
}

// A DOS size: digits, perhaps grouped by thousands ("9,730").
bool dosSize(std::string_view word, Fields* f) {
    const std::size_t comma = word.find(',');
    if (comma == std::string_view::npos) return sizeWord(word, f);
    if (comma == 0 || comma > 3) return false;
    std::string digits(word.substr(0, comma));
    // Every ',' stands before three digits, then the next ',' or the end.
    for (std::size_t i = comma; i < word.size(); i += 4) {
        if (word[i] != ',' || i + 4 > word.size()) return false;
        digits.append(word.substr(i + 1, 3));
    }
    if (!wholeNumber(digits, &f->bytes)) return false;
    f->size = static_cast<double>(f->bytes);
    return true;
}

// "01-02-03  04:05PM  <DIR>  Name", "2003-01-02  16:05  9,730 Name"
void cutDOS(const Cursor& c, Fields* f) {
    Word w[5];
    const int n = wordsFrom(c, c.begin, w, 5);
    if (n < 4 || !dosDate(w[0].view(), &f->date)) return;
    // The time, with AM or PM stuck to it or as a word of its own.
    std::string_view clock = w[1].view();
    int next = 2;
    std::string_view suffix;
    if (clock.size() > 2) {
        const std::string_view tail = clock.substr(clock.size() - 2);
        if ((tail[0] == 'A' || tail[0] == 'P' || tail[0] == 'a' || tail[0] == 'p') &&
            (tail[1] == 'M' || tail[1] == 'm')) {
            suffix = tail;
            clock.remove_suffix(2);
        }
    }
    if (suffix.empty() && n > 4) {
        const std::string_view word = w[2].view();
        if (word.size() == 2 && (word[1] == 'M' || word[1] == 'm') &&
            (word[0] == 'A' || word[0] == 'P' || word[0] == 'a' || word[0] == 'p')) {
            suffix = word;
            next = 3;
        }
    }
    ListedDate time;
    if (!timeOf(clock, false, &time) || time.hour == 24) return;
    if (!suffix.empty()) {
        if (time.hour < 1 || time.hour > 12) return;
        const bool pm = suffix[0] == 'P' || suffix[0] == 'p';
        if (pm && time.hour < 12)
            time.hour += 12;
        else if (!pm && time.hour == 12)
            time.hour = 0;
    }
    f->date.hour = time.hour;
    f->date.minute = time.minute;
    if (next + 1 >= n) return;
    const std::string_view marker = w[next].view();
    if (marker == "<DIR>") {
        f->type = TYFileType::Folder;
    } else {
        if (!dosSize(marker, f)) return;
        f->type = TYFileType::PlainFile;
    }
    char* start = w[next + 1].b;
    std::string_view name = Cursor::view(start, c.textEnd(start));
    if (!name.empty() && name.back() == '/') name.remove_suffix(1);
    if (name.empty()) return;
    f->name = name;
    f->dateText = Cursor::view(w[0].b, w[next - 1].e);
    f->permissions = 0666;
    if (debuglevel() > 1)
        TYTrace(1, "|" + (f->type == TYFileType::Folder ? std::string("DIR") : std::string(marker)) + "||" +
                       std::string(f->dateText) + "||" + std::string(name) + "|\n");
    f->outcome = Fields::Entry;
}

std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A VMS size: 512-byte blocks, or bytes with a unit ("2KB").
bool vmsCount(std::string_view word, std::uint64_t* bytes) {
    std::size_t digits = 0;
    while (digits < word.size() && isDigit(word[digits])) ++digits;
    std::uint64_t count = 0;
    if (!wholeNumber(word.substr(0, digits), &count)) return false;
    std::string unit(word.substr(digits));
    for (char& ch : unit) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::uint64_t factor = 0;
    if (unit.empty())
        factor = 512;
    else if (unit == "B")
        factor = 1;
    else if (unit == "K" || unit == "KB")
        factor = 1024;
    else if (unit == "M" || unit == "MB")
        factor = 1024 * 1024;
    else if (unit == "G" || unit == "GB")
        factor = 1024 * 1024 * 1024;
    else
        return false;
    return multiply(count, factor, bytes);
}

// The used size, alone or with the allocated one after a "/".
bool vmsSize(std::string_view word, std::uint64_t* bytes) {
    const std::size_t slash = word.find('/');
    std::uint64_t allocated = 0;
    if (slash != std::string_view::npos && !vmsCount(word.substr(slash + 1), &allocated)) return false;
    return vmsCount(word.substr(0, slash), bytes);
}

// "12-MAR-2003".
bool vmsDate(std::string_view word, ListedDate* d) {
    const std::size_t first = word.find('-');
    const std::size_t second = first == std::string_view::npos ? first : word.find('-', first + 1);
    if (second == std::string_view::npos) return false;
    const int month = tyMonthOfName(word.substr(first + 1, second - first - 1));
    int day = 0, year = 0;
    if (!month || !dayOf(word.substr(0, first), month, &day) ||
        !smallNumber(word.substr(second + 1), 4, 4, kFirstYear, kLastYear, &year))
        return false;
    d->year = year;
    d->month = month;
    d->day = day;
    return true;
}

// A VMS entry name: NAME.TYPE;VERSION, perhaps behind its device and folder.
bool vmsName(std::string_view word, std::string_view* name) {
    const std::size_t bracket = word.rfind(']');
    if (bracket != std::string_view::npos) word = word.substr(bracket + 1);
    const std::size_t semicolon = word.find(';');
    if (semicolon == std::string_view::npos || semicolon == 0 || !allDigits(word.substr(semicolon + 1))) return false;
    *name = word.substr(0, semicolon);
    return true;
}

// The fields after a VMS name: size, date, time, [group,owner] and
// (system,owner,group,world) protections, all but the size optional.
bool vmsFields(const Cursor& c, char* p, Fields* f) {
    Word w[6];
    const int n = wordsFrom(c, p, w, 6);
    if (n < 1 || !vmsSize(w[0].view(), &f->bytes)) return false;
    f->size = static_cast<double>(f->bytes);
    // Some servers list the size alone.
    if (n == 1) {
        f->permissions = 0;
        return true;
    }
    if (!vmsDate(w[1].view(), &f->date)) return false;
    int at = 2;
    if (at < n && timeOf(w[at].view(), true, &f->date)) ++at;
    f->dateText = Cursor::view(w[1].b, w[at - 1].e);
    char* q = at < n ? w[at].b : c.end;
    int bits = 0;
    if (q < c.end && *q == '[') {
        auto* close = static_cast<char*>(std::memchr(q, ']', static_cast<std::size_t>(c.end - q)));
        if (!close) return false;
        const std::string_view people = Cursor::view(q + 1, close);
        const std::size_t comma = people.find(',');
        if (comma == std::string_view::npos) {
            f->owner = trimmedBlanks(people);
        } else {
            f->group = trimmedBlanks(people.substr(0, comma));
            f->owner = trimmedBlanks(people.substr(comma + 1));
        }
        q = c.skipBlanks(close + 1);
    }
    if (q < c.end && *q == '(') {
        auto* close = static_cast<char*>(std::memchr(q, ')', static_cast<std::size_t>(c.end - q)));
        if (!close) return false;
        std::string_view protection = Cursor::view(q + 1, close);
        std::string_view parts[4];
        for (int i = 0; i < 4; ++i) {
            const std::size_t comma = protection.find(',');
            parts[i] = protection.substr(0, comma);
            protection = comma == std::string_view::npos ? std::string_view() : protection.substr(comma + 1);
        }
        bits = (_vmsPermValue(parts[1]) << 6) | (_vmsPermValue(parts[2]) << 3) | _vmsPermValue(parts[3]);
        q = c.skipBlanks(close + 1);
    }
    // Words the fields do not account for (a time out of range, text after
    // the protections): not an entry.
    if (q < c.end) return false;
    f->permissions = bits;
    return true;
}

// NAME.EXT;version  blocks  dd-Mmm-yyyy hh:mm[:ss]  [group,owner]  (s,o,g,w)
// A long name may stand alone, its fields on the next line (`next`, the
// text of that line, or null): *usedNext tells that they were read there.
void cutVMS(const Cursor& c, const Cursor* next, Fields* f, bool* usedNext) {
    *usedNext = false;
    char* nameEnd = c.wordEnd(c.begin);
    std::string_view name;
    if (!vmsName(Cursor::view(c.begin, nameEnd), &name)) return;
    if (c.skipBlanks(nameEnd) >= c.end) {
        if (!next || next->begin >= next->end || !isBlank(*next->begin) || !vmsFields(*next, next->begin, f)) {
            *f = Fields{};
            return;
        }
        *usedNext = true;
    } else if (!vmsFields(c, nameEnd, f)) {
        *f = Fields{};
        return;
    }
    // A folder is listed as NAME.DIR; it is entered by its name.
    f->type = TYFileType::PlainFile;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".DIR") {
        name.remove_suffix(4);
        f->type = TYFileType::Folder;
        f->size = -1;
        f->bytes = 0;
    }
    f->name = name;
    f->outcome = Fields::Entry;
}

bool isLongListingStyle(int style) {
    switch (style) {
    case TYFTPStyle::FTPStyleDOS:
    case TYFTPStyle::FTPStyleFixedColumns:
    case TYFTPStyle::FTPStyleVMSDir:
    case TYFTPStyle::FTPStyleGenericMac:
    case TYFTPStyle::FTPStyleNetPresenz:
    case TYFTPStyle::FTPStyleNameOnly:
    case TYFTPStyle::FTPStyleWebSTAR:
    case TYFTPStyle::FTPStyleNetWare: return false;
    default: return true;
    }
}

}   // namespace

int _vmsPermValue(std::string_view field) {
    int bits = 0;
    for (char letter : field) {
        if (letter == 'R')
            bits |= 4;
        else if (letter == 'W')
            bits |= 2;
        else if (letter == 'E')
            bits |= 1;
    }
    return bits;
}

// ---- lines -----------------------------------------------------------------------------------

char* ftpCutLine(char* line, char* end, int ownerWidth, int style, TYFTPLineFields* fields) {
    Fields& f = *fields;
    f = Fields{};
    char* lf = lineFeed(line, end);
    if (!lf) {
        f.outcome = Fields::End;
        return nullptr;
    }
    const Cursor c{line, textEndBefore(line, lf)};
    switch (style) {
    case TYFTPStyle::FTPStyleNetWare: cutNetWare(c, &f); break;
    case TYFTPStyle::FTPStyleNetPresenz: cutNetPresenz(c, &f); break;
    case TYFTPStyle::FTPStyleNameOnly:
    case TYFTPStyle::FTPStyleGenericMac: cutNameOnly(c, style, &f); break;
    case TYFTPStyle::FTPStyleDOS: cutDOS(c, &f); break;
    case TYFTPStyle::FTPStyleVMSDir: {
        char* nextLf = lineFeed(lf + 1, end);
        const Cursor next{lf + 1, nextLf ? textEndBefore(lf + 1, nextLf) : lf + 1};
        bool usedNext = false;
        cutVMS(c, nextLf ? &next : nullptr, &f, &usedNext);
        if (usedNext) return nextLf;
        break;
    }
    case TYFTPStyle::FTPStyleWebSTAR: cutWebSTAR(c, &f); break;
    case TYFTPStyle::FTPStyleFixedColumns: {
        // The joined name lives in a buffer of the caller's thread.
        thread_local std::string name;
        cutFixedColumns(c, &f, &name);
        break;
    }
    default: cutUnix(c, style, ownerWidth, &f); break;
    }
    return lf;
}

bool ftpIsBrokenLine(std::string_view line, int style) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (style == TYFTPStyle::FTPStyleDOS) return line.empty() || !isDigit(line[0]);
    if (!isLongListingStyle(style)) return false;
    if (line.empty()) return true;
    if (line.substr(0, 5) == "total") return false;
    return permissionBits(line) < 0;
}

namespace {

bool isASCII(std::string_view text) {
    for (char ch : text)
        if (static_cast<unsigned char>(ch) >= 0x80) return false;
    return true;
}

// An owner or group name: UTF-8 when valid, else byte by byte.
std::optional<std::string> personName(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (isASCII(text)) return std::string(text);
    return getStringFromCharBuffer(std::string(text).c_str(), platform::TextEncoding::UTF8);
}

}   // namespace

TYFTPListingLimits& ftpListingLimits() {
    static TYFTPListingLimits limits;
    return limits;
}

TYFTPListingReader::TYFTPListingReader(const platform::Ref<TYFileSystemRep>& site, const std::string& path,
                                       TYFileRep::FileDict& newChildren, const TYFileRep::FileDict* oldChildren,
                                       const platform::Ref<TYFTPFileRep>& folder, int isRoot, int ownerWidth, int style,
                                       StringArray* owners, platform::StringEncoding encoding)
    : site_(site), path_(path), newChildren_(newChildren), oldChildren_(oldChildren), folder_(folder), isRoot_(isRoot),
      ownerWidth_(ownerWidth), style_(style), owners_(owners), encoding_(encoding),
      separator_(site ? site->separatorString() : std::string("/")),
      waits_(isLongListingStyle(style) || style == TYFTPStyle::FTPStyleDOS), maxEntries_(ftpListingLimits().entries),
      homePath_(site ? site->homePath() : std::string()), caseSensitive_(folder ? folder->isCaseSensitive() : true),
      mayGather_(newChildren.empty()) {}

TYFTPListingReader::~TYFTPListingReader() {
    // A reading stopped by an exception keeps the entries it made.
    try {
        publish();
    } catch (...) {}
}

char* TYFTPListingReader::read(char* line, char* end) {
    // A CR or NUL before the line's end is part of no name the server could
    // be asked for again: the line is skipped, never read with the byte
    // dropped (which would name another file).
    if (char* lf = static_cast<char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)))) {
        char* textEnd = lf;
        while (textEnd > line && textEnd[-1] == '\r') --textEnd;
        const std::size_t length = static_cast<std::size_t>(textEnd - line);
        if (std::memchr(line, '\r', length) || std::memchr(line, '\0', length)) {
            applyPending();
            return lf;
        }
    }
    TYFTPLineFields f;
    char* next = ftpCutLine(line, end, ownerWidth_, style_, &f);
    if (!next) return nullptr;
    if (f.outcome == TYFTPLineFields::Entry) {
        if (debuglevel() > 1)
            TYTrace(1, "|" + std::string(f.permText) + "||" + std::string(f.owner) + "||" + std::string(f.group) +
                           "||" + std::to_string(f.bytes) + "||" + std::string(f.dateText) + "||" +
                           std::string(f.name) + "||" + std::string(f.linkTo) + "||" +
                           std::to_string(static_cast<int>(f.type)) + "|\n");
        if (!waits_) {
            apply(f);
            return next;
        }
        applyPending();
        pending_ = f;
        hasPending_ = true;
        return next;
    }
    // The rest of a line cut by a line feed in its name: the part before
    // was no name of this folder either.
    if (hasPending_ && ftpIsBrokenLine(std::string_view(line, static_cast<std::size_t>(next - line)), style_))
        hasPending_ = false;
    else
        applyPending();
    return next;
}

void TYFTPListingReader::finish() {
    applyPending();
    publish();
}

void TYFTPListingReader::applyPending() {
    if (!hasPending_) return;
    hasPending_ = false;
    apply(pending_);
}

void TYFTPListingReader::apply(const TYFTPLineFields& f) {
    // A name that is no name of this folder makes nothing.
    const std::string_view rawName = f.name;
    if (rawName.empty() || rawName.find_first_of(std::string_view("/\r\n\0", 4)) != std::string_view::npos) return;
    if (rawName == "..") return;

    TYFileType type = f.type;
    const std::optional<std::string> owner = personName(f.owner);
    const std::optional<std::string> group = personName(f.group);
    TYFileRep::Date date;
    if (f.date) date = dates_.date(f.date);
    std::optional<std::string> linkTo;
    if (!f.linkTo.empty() && f.linkTo.find('\0') == std::string_view::npos) linkTo = listingText(f.linkTo, encoding_);
    int permissions = f.permissions;
    if (style_ == TYFTPStyle::FTPStyleUnixDefaultPerms && permissions == 0) permissions = 0666;

    if (rawName == ".") {
        // The listed folder itself.
        if (isRoot_) {
            if (auto root = site_ ? site_->rootRep() : nullptr) {
                if (auto ftpRoot = std::dynamic_pointer_cast<TYFTPFileRep>(root))
                    ftpRoot->resetValuesWithFSRep(site_, std::nullopt, 1, TYFileType::Folder, -1, root->repStatus(),
                                                  owner, group, permissions, 0, date, std::nullopt, nullptr);
            }
        } else if (folder_) {
            // The line tells the folder's owner, mode and date; what kind of
            // item it is the site knows already (it was listed as a folder).
            folder_->resetValuesWithFSRep(site_, std::nullopt, 1, folder_->fileType(), -1, folder_->repStatus(), owner,
                                          group, permissions, 0, date, std::nullopt, nullptr);
        }
        if (owners_ && owner) tyAddObjectIfAbsent(*owners_, *owner);
        return;
    }

    // A name that is not text in the site's encoding keeps its bytes: they
    // are what the server knows it by (views show them escaped).
    std::string name = listingText(rawName, encoding_).value_or(std::string(rawName));
    // A folder that has all the entries it may have takes no new one.
    if (listedCount() >= maxEntries_ && !listed(name)) {
        leftOut_ = true;
        return;
    }

    platform::Ref<TYFTPFileRep> entry;
    TYRepStatus status = f.status;
    double size = f.size;
    if (oldChildren_) {
        if (auto it = oldChildren_->find(name); it != oldChildren_->end())
            entry = std::dynamic_pointer_cast<TYFTPFileRep>(it->second);
    } else if (folder_) {
        entry = std::dynamic_pointer_cast<TYFTPFileRep>(folder_->fileWithCSName(name));
    }
    if (type == TYFileType::Folder) {
        if (entry) {
            status = entry->repStatus();
        } else {
            entry = newFolder(name);
            status = TYRepStatus::NotLoaded;
        }
        size = -1;
    } else {
        if (!entry) entry = TYFileRep::newWithType<TYFTPFileRep>(type, name, site_);
        if (style_ != TYFTPStyle::FTPStyleNameOnly) status = TYRepStatus::Valid;
        if (size < 0 && style_ != TYFTPStyle::FTPStyleNameOnly && style_ != TYFTPStyle::FTPStyleGenericMac) size = 0;
    }

    if (owners_ && owner) tyAddObjectIfAbsent(*owners_, *owner);
    entry->resetValuesWithFSRep(site_, name, 0, type, size, status, owner, group, permissions, 0, date, linkTo,
                                folder_);
    entry->listedBytes(size >= 0 && f.size >= 0 ? std::optional<std::uint64_t>(f.bytes) : std::nullopt);
    store(std::move(name), entry);
}

namespace {

std::size_t nameHash(std::string_view name) { return std::hash<std::string_view>()(name); }

// The first 8 bytes of a name as a number that orders as the bytes do
// (shorter names padded with zero bytes, which no name holds).
std::uint64_t namePrefix(const std::string& name) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) key = key << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    return key;
}

}   // namespace

std::size_t TYFTPListingReader::gatheredIndex(std::string_view name) const {
    if (slots_.empty()) return std::string::npos;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = nameHash(name) & mask;; at = (at + 1) & mask) {
        const std::uint32_t slot = slots_[at];
        if (slot == 0) return std::string::npos;
        if (gathered_[slot - 1].first == name) return slot - 1;
    }
}

platform::Ref<TYFileRep> TYFTPListingReader::listed(const std::string& name) const {
    if (!gathers_) {
        auto it = newChildren_.find(name);
        return it == newChildren_.end() ? nullptr : it->second;
    }
    const std::size_t index = gatheredIndex(name);
    return index == std::string::npos ? nullptr : gathered_[index].second;
}

std::size_t TYFTPListingReader::listedCount() const { return gathers_ ? gathered_.size() : newChildren_.size(); }

void TYFTPListingReader::store(std::string name, const platform::Ref<TYFTPFileRep>& entry) {
    if (!gathers_) {
        // Listings come sorted by name, mostly: then the entry goes at the end.
        if (newChildren_.empty() || newChildren_.rbegin()->first < name) {
            newChildren_.emplace_hint(newChildren_.end(), std::move(name), entry);
            return;
        }
        if (!mayGather_) {
            newChildren_[name] = entry;
            return;
        }
        // The first name out of order: from here on the entries are
        // gathered, the ones already read first.
        gathers_ = true;
        gathered_.reserve(newChildren_.size() * 2);
        for (auto& [listedName, listedEntry] : newChildren_) gathered_.emplace_back(listedName, std::move(listedEntry));
        newChildren_.clear();
        slots_.assign(std::max<std::size_t>(1024, std::bit_ceil(gathered_.size() * 4)), 0);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = 0; i < gathered_.size(); ++i) {
            std::size_t at = nameHash(gathered_[i].first) & mask;
            while (slots_[at] != 0) at = (at + 1) & mask;
            slots_[at] = static_cast<std::uint32_t>(i + 1);
        }
    }
    // A name listed again keeps its place and takes the later entry.
    if (const std::size_t index = gatheredIndex(name); index != std::string::npos) {
        gathered_[index].second = entry;
        return;
    }
    if ((gathered_.size() + 1) * 2 > slots_.size()) {
        std::vector<std::uint32_t> grown(std::max<std::size_t>(1024, slots_.size() * 2), 0);
        const std::size_t mask = grown.size() - 1;
        for (std::size_t i = 0; i < gathered_.size(); ++i) {
            std::size_t at = nameHash(gathered_[i].first) & mask;
            while (grown[at] != 0) at = (at + 1) & mask;
            grown[at] = static_cast<std::uint32_t>(i + 1);
        }
        slots_.swap(grown);
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = nameHash(name) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    if (!gathered_.empty() && !(gathered_.back().first < name)) gatheredInOrder_ = false;
    gathered_.emplace_back(std::move(name), entry);
    slots_[at] = static_cast<std::uint32_t>(gathered_.size());
}

void TYFTPListingReader::publish() {
    if (!gathers_) return;
    gathers_ = false;
    mayGather_ = false;
    slots_.clear();
    slots_.shrink_to_fit();
    if (gatheredInOrder_) {
        for (auto& [name, entry] : gathered_)
            newChildren_.emplace_hint(newChildren_.end(), std::move(name), std::move(entry));
    } else {
        // Sorted by the names' first bytes, and by the whole names where
        // those are the same.
        std::vector<std::pair<std::uint64_t, std::uint32_t>> order;
        order.reserve(gathered_.size());
        for (std::size_t i = 0; i < gathered_.size(); ++i)
            order.emplace_back(namePrefix(gathered_[i].first), static_cast<std::uint32_t>(i));
        std::sort(order.begin(), order.end(), [this](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first < b.first;
            return gathered_[a.second].first < gathered_[b.second].first;
        });
        for (const auto& [prefix, index] : order) {
            auto& [name, entry] = gathered_[index];
            newChildren_.emplace_hint(newChildren_.end(), std::move(name), std::move(entry));
        }
    }
    gathered_.clear();
    gathered_.shrink_to_fit();
}

platform::Ref<TYFTPFileRep> TYFTPListingReader::newFolder(const std::string& name) {
    std::string joined;
    if (path_.empty())
        joined = name;
    else if (path_.size() >= separator_.size() &&
             path_.compare(path_.size() - separator_.size(), separator_.size(), separator_) == 0)
        joined = path_ + name;
    else
        joined = path_ + separator_ + name;
    // The home folder is the site's own rep; a folder the site reaches by
    // another name (letter case, a name listed twice) is the one it knows.
    if (!site_ || !folder_ || joined == homePath_)
        if (auto known = site_ ? std::dynamic_pointer_cast<TYFTPFileRep>(site_->directoryForPath(joined)) : nullptr)
            return known;
    if (auto known = std::dynamic_pointer_cast<TYFTPFileRep>(listed(name))) return known;
    if (!caseSensitive_ && (oldChildren_ || folder_)) {
        if (!lowered_) {
            lowered_.emplace();
            if (oldChildren_)
                for (const auto& [key, child] : *oldChildren_) lowered_->emplace(lowercaseString(key), child);
            else
                for (const auto& child : folder_->fileArray())
                    lowered_->emplace(lowercaseString(child->filename()), child);
        }
        if (auto it = lowered_->find(lowercaseString(name)); it != lowered_->end())
            if (auto known = std::dynamic_pointer_cast<TYFTPFileRep>(it->second)) return known;
    }
    // A new folder of the site's own class, in the folder's children at once
    // (where the site looks for it while the listing is read).
    TYFileRepClass repClass = site_ ? site_->folderRepClass() : TYFileRepClass();
    auto made = std::dynamic_pointer_cast<TYFTPFileRep>(repClass ? repClass(TYFileType::Folder, name, site_) : nullptr);
    if (!made) made = TYFileRep::newWithType<TYFTPFileRep>(TYFileType::Folder, name, site_);
    if (folder_) folder_->addFileRep(made);
    return made;
}

char* tokenizeFTPLine(char* line, char* end, const platform::Ref<TYFileSystemRep>& site, const std::string& path,
                      TYFileRep::FileDict& newChildren, const TYFileRep::FileDict* oldChildren,
                      const platform::Ref<TYFTPFileRep>& folder, int isRoot, int ownerWidth, int style,
                      int /*isSubthread*/, StringArray* owners, platform::StringEncoding encoding) {
    TYFTPListingReader reader(site, path, newChildren, oldChildren, folder, isRoot, ownerWidth, style, owners,
                              encoding);
    char* next = reader.read(line, end);
    reader.finish();
    return next;
}

}   // namespace tessaray
