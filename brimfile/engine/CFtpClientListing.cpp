// Reading a remote folder with LIST and turning its lines into entries. The
// format (UNIX, DOS, VMS or MACOS) of a listing is the first one whose
// parser takes one of its lines, tried first as the SYST text names it and
// then as the line's first character suggests; a later line that this
// format does not fit is tried with the others before it is dropped. Every
// parser checks each field it reads, so a line it does not know gives no
// entry rather than a wrong one. Each parser keeps its place in the line in
// its own call.
#include "brimfile/engine/CFtpClient.h"

#include "platform/core/CalendarDate.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

namespace brimfile {

namespace {

// One word of a line: where it begins and ends.
struct Word {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The line without its line end (LF, CR LF or CR): a CR or LF anywhere
// else is part of the line (of a name; List holds a NUL byte as LF).
std::string_view LineText(const char* line) {
    std::string_view text(line ? line : "");
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The words of a line, separated by spaces and tabs.
std::vector<Word> SplitWords(std::string_view text) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i == text.size()) return words;
        Word word;
        word.begin = i;
        while (i < text.size() && !IsBlank(text[i])) ++i;
        word.end = i;
        words.push_back(word);
    }
}

// The words of one line.
class Words {
public:
    explicit Words(const char* line) : fText(LineText(line)), fWords(SplitWords(fText)) {}

    std::size_t Count() const { return fWords.size(); }
    std::string_view operator[](std::size_t i) const { return Text(fWords[i].begin, fWords[i].end); }
    const Word& At(std::size_t i) const { return fWords[i]; }
    std::string_view Text(std::size_t begin, std::size_t end) const { return fText.substr(begin, end - begin); }
    // The line from a place to its end.
    std::string From(std::size_t begin) const { return std::string(fText.substr(begin)); }
    char CharAt(std::size_t i) const { return i < fText.size() ? fText[i] : '\0'; }

private:
    std::string_view fText;
    std::vector<Word> fWords;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view word) { return !word.empty() && std::all_of(word.begin(), word.end(), IsDigit); }

bool StartsWithLetter(std::string_view word) {
    return !word.empty() && std::isalpha(static_cast<unsigned char>(word[0]));
}

bool SameText(std::string_view a, const char* b) {
    return a.size() == std::strlen(b) && ::strncasecmp(a.data(), b, a.size()) == 0;
}

// Decimal digits only, within 64 bits.
bool WholeNumber(std::string_view word, std::uint64_t& out) {
    if (!AllDigits(word)) return false;
    std::uint64_t value = 0;
    for (char c : word) {
        auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

// A number of minDigits to maxDigits digits from low to high.
bool SmallNumber(std::string_view word, std::size_t minDigits, std::size_t maxDigits, int low, int high, int& out) {
    if (word.size() < minDigits || word.size() > maxDigits || !AllDigits(word)) return false;
    int value = 0;
    for (char c : word) value = value * 10 + (c - '0');
    if (value < low || value > high) return false;
    out = value;
    return true;
}

bool Multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
    if (b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b) return false;
    out = a * b;
    return true;
}

// Four-digit years of listings.
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2099;

int DaysInMonth(int month) {
    static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};   // February may have its leap day
    return kDays[month - 1];
}

int MonthNumber(std::string_view word) {
    return word.size() == 3 ? CFtpClient::MonthStringToNumber(std::string(word).c_str()) : 0;
}

// A month name and a day of that month.
bool MonthAndDay(std::string_view monthWord, std::string_view dayWord, FTIME_T& time) {
    int month = MonthNumber(monthWord);
    int day = 0;
    if (month == 0 || !SmallNumber(dayWord, 1, 2, 1, DaysInMonth(month), day)) return false;
    time.month = month;
    time.day = day;
    return true;
}

// "HH:MM" or "H:MM" (24:00 is the end of the day), or a four-digit year.
bool YearOrTimeWord(std::string_view word) {
    int value = 0, hour = 0, minute = 0;
    std::size_t colon = word.find(':');
    if (colon == std::string_view::npos) return SmallNumber(word, 4, 4, kFirstYear, kLastYear, value);
    return SmallNumber(word.substr(0, colon), 1, 2, 0, 24, hour) &&
           SmallNumber(word.substr(colon + 1), 2, 2, 0, 59, minute) && (hour < 24 || minute == 0);
}

// "YYYY-MM-DD" (separator '-') or "YYYY/MM/DD" (separator '/').
bool YearMonthDay(std::string_view word, char separator, FTIME_T& time) {
    int year = 0, month = 0, day = 0;
    if (word.size() != 10 || word[4] != separator || word[7] != separator ||
        !SmallNumber(word.substr(0, 4), 4, 4, kFirstYear, kLastYear, year) ||
        !SmallNumber(word.substr(5, 2), 2, 2, 1, 12, month) ||
        !SmallNumber(word.substr(8, 2), 2, 2, 1, DaysInMonth(month), day))
        return false;
    time.year = year;
    time.month = month;
    time.day = day;
    time.hour = time.minute = time.second = 0;
    return true;
}

// A time of day: "HH:MM" or "HH:MM:SS", perhaps with a fraction of a second
// ("10:22:33.45"). Seconds run to lastSecond: 60 where a listing may show a
// leap second, 59 in VMS listings.
bool ClockWord(std::string_view word, int lastSecond, FTIME_T& time) {
    std::size_t colon = word.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view rest = word.substr(colon + 1);
    std::string_view seconds;
    std::size_t second = rest.find(':');
    if (second != std::string_view::npos) {
        seconds = rest.substr(second + 1);
        rest = rest.substr(0, second);
        std::size_t dot = seconds.find('.');
        if (dot != std::string_view::npos) {
            if (!AllDigits(seconds.substr(dot + 1))) return false;
            seconds = seconds.substr(0, dot);
        }
    }
    int hour = 0, minute = 0, sec = 0;
    if (!SmallNumber(word.substr(0, colon), 1, 2, 0, 23, hour) || !SmallNumber(rest, 2, 2, 0, 59, minute) ||
        (second != std::string_view::npos && !SmallNumber(seconds, 2, 2, 0, lastSecond, sec)))
        return false;
    time.hour = hour;
    time.minute = minute;
    time.second = sec;
    return true;
}

// A zone written as "+0200" or "-0500": its seconds east of Greenwich.
bool ZoneWord(std::string_view word, int& offset) {
    int hours = 0, minutes = 0;
    if (word.size() != 5 || (word[0] != '+' && word[0] != '-') || !SmallNumber(word.substr(1, 2), 2, 2, 0, 23, hours) ||
        !SmallNumber(word.substr(3, 2), 2, 2, 0, 59, minutes))
        return false;
    offset = (word[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    return true;
}

// A time of the given zone as local time.
void ToLocalTime(FTIME_T& time, int offset) {
    std::tm tm{};
    tm.tm_year = time.year - 1900;
    tm.tm_mon = time.month - 1;
    tm.tm_mday = time.day;
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    std::time_t t = ::timegm(&tm) - offset;
    std::tm local{};
    if (!::localtime_r(&t, &local)) return;
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec;
}

// The permission text of ls: the type, read, write and execute flags of
// owner, group and others (with the set-id, sticky and locking letters) and
// an optional mark of further attributes.
bool PermissionText(std::string_view word) {
    if (word.size() == 11 && (word[10] == '+' || word[10] == '@' || word[10] == '.')) word = word.substr(0, 10);
    if (word.size() != 10 || std::string_view("-dlbcpsD").find(word[0]) == std::string_view::npos) return false;
    static const std::string_view kExecute[3] = {"x-sS", "x-sSlL", "x-tT"};
    for (std::size_t k = 0; k < 3; ++k) {
        char read = word[1 + 3 * k], write = word[2 + 3 * k], execute = word[3 + 3 * k];
        if ((read != 'r' && read != '-') || (write != 'w' && write != '-') ||
            kExecute[k].find(execute) == std::string_view::npos)
            return false;
    }
    return true;
}

// A device's size column: "13," before the minor number, or "13,2".
bool MajorNumber(std::string_view word) {
    return word.size() > 1 && word.back() == ',' && AllDigits(word.substr(0, word.size() - 1));
}

bool DeviceNumbers(std::string_view word) {
    std::size_t comma = word.find(',');
    return comma != std::string_view::npos && AllDigits(word.substr(0, comma)) && AllDigits(word.substr(comma + 1));
}

// A DOS size: digits, perhaps grouped by thousands separators ("9,730").
bool DOSSize(std::string_view word, std::uint64_t& out) {
    std::size_t comma = word.find(',');
    if (comma == std::string_view::npos) return WholeNumber(word, out);
    // One to three digits, then groups of three.
    if (comma == 0 || comma > 3) return false;
    std::string digits(word.substr(0, comma));
    while (comma != std::string_view::npos) {
        std::size_t next = word.find(',', comma + 1);
        std::size_t end = next == std::string_view::npos ? word.size() : next;
        std::string_view group = word.substr(comma + 1, end - comma - 1);
        if (group.size() != 3) return false;
        digits += group;
        comma = next;
    }
    return WholeNumber(digits, out);
}

// A VMS size: a count of 512-byte blocks, or bytes with a unit ("2KB").
bool VMSCount(std::string_view word, std::uint64_t& bytes) {
    std::size_t digits = 0;
    while (digits < word.size() && IsDigit(word[digits])) ++digits;
    std::uint64_t count = 0;
    if (!WholeNumber(word.substr(0, digits), count)) return false;
    std::string_view unit = word.substr(digits);
    std::uint64_t factor = 0;
    if (unit.empty())
        factor = 512;
    else if (SameText(unit, "B"))
        factor = 1;
    else if (SameText(unit, "K") || SameText(unit, "KB"))
        factor = 1024;
    else if (SameText(unit, "M") || SameText(unit, "MB"))
        factor = 1024 * 1024;
    else if (SameText(unit, "G") || SameText(unit, "GB"))
        factor = 1024 * 1024 * 1024;
    else
        return false;
    return Multiply(count, factor, bytes);
}

// The used size, alone or with the allocated one after a "/".
bool VMSSize(std::string_view word, std::uint64_t& bytes) {
    std::size_t slash = word.find('/');
    std::uint64_t allocated = 0;
    if (slash != std::string_view::npos && !VMSCount(word.substr(slash + 1), allocated)) return false;
    return VMSCount(word.substr(0, slash), bytes);
}

// A VMS entry name: NAME.TYPE;VERSION, perhaps behind its device and folder.
bool VMSName(std::string_view word) {
    if (word.find('/') != std::string_view::npos) return false;
    std::size_t bracket = word.rfind(']');
    if (bracket != std::string_view::npos) word = word.substr(bracket + 1);
    std::size_t semicolon = word.find(';');
    return semicolon != std::string_view::npos && semicolon > 0 && AllDigits(word.substr(semicolon + 1));
}

// "12-MAR-2003".
bool VMSDate(std::string_view word, FTIME_T& time) {
    std::size_t first = word.find('-');
    std::size_t second = first == std::string_view::npos ? first : word.find('-', first + 1);
    if (second == std::string_view::npos) return false;
    int year = 0;
    if (!MonthAndDay(word.substr(first + 1, second - first - 1), word.substr(0, first), time) ||
        !SmallNumber(word.substr(second + 1), 4, 4, kFirstYear, kLastYear, year))
        return false;
    time.year = year;
    return true;
}

// "01-05-03" or "01-05-2003": month, day and year; or "2003-01-05".
bool DOSDate(std::string_view word, FTIME_T& time) {
    if (YearMonthDay(word, '-', time)) return true;
    std::size_t first = word.find('-');
    std::size_t second = first == std::string_view::npos ? first : word.find('-', first + 1);
    if (second == std::string_view::npos) return false;
    int month = 0, day = 0, year = 0;
    std::string_view yearText = word.substr(second + 1);
    if (!SmallNumber(word.substr(0, first), 1, 2, 1, 12, month) ||
        !SmallNumber(word.substr(first + 1, second - first - 1), 1, 2, 1, DaysInMonth(month), day))
        return false;
    if (SmallNumber(yearText, 2, 2, 0, 99, year))
        year = year <= 70 ? year + 100 : year;   // 00 to 70: 2000 to 2070
    else if (!SmallNumber(yearText, 4, 4, kFirstYear, kLastYear, year))
        return false;
    time.month = month;
    time.day = day;
    time.year = year;
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The format the first character of the line suggests.
EServerType FirstCharacterFormat(const char* line) {
    const char* p = line ? line : "";
    while (*p == ' ') ++p;
    auto c = static_cast<unsigned char>(*p);
    if (std::isdigit(c)) return kServerDOS;
    if (c == '-' || std::islower(c)) return kServerUNIX;   // or MACOS: see UnixOrMacOS
    if (std::isupper(c)) return kServerVMS;
    return kServerUnknown;
}

constexpr std::string_view kLinkArrow = " -> ";

// The date that begins at word m of a long listing line: how many words it
// takes (0: none there). The forms: "Mar  2 12:00", "Mar  2  2014",
// "2 Mar 12:00", "2005-04-08 11:22" (with seconds and a zone, or alone),
// "2005/04/08", "04-08 11:22", "09-26 2000" and "3 29 03:26". columns: the
// date is set in a column of fixed width ("Mar  2 12:00", "2005-04-08 11:22",
// "04-08 11:22").
std::size_t UnixDateAt(const Words& words, std::size_t m, FTIME_T& time, bool& columns) {
    const std::size_t n = words.Count();
    columns = false;
    if (m >= n) return 0;
    const auto width = [&](std::size_t count) { return words.At(m + count - 1).end - words.At(m).begin; };
    const auto yearOrTime = [&](std::string_view word) {
        if (!YearOrTimeWord(word)) return false;
        std::string text(word);
        CFtpClient::ConvertYearOrTime(text.c_str(), time);
        return true;
    };
    if (m + 2 < n) {
        if (MonthNumber(words[m]) != 0) {
            if (!MonthAndDay(words[m], words[m + 1], time) || !yearOrTime(words[m + 2])) return 0;
            columns = width(3) == 12;
            return 3;
        }
        if (MonthNumber(words[m + 1]) != 0) {
            if (!MonthAndDay(words[m + 1], words[m], time) || !yearOrTime(words[m + 2])) return 0;
            columns = width(3) == 12;
            return 3;
        }
    }
    if (YearMonthDay(words[m], '-', time) || YearMonthDay(words[m], '/', time)) {
        const bool iso = words[m][4] == '-';
        if (m + 1 < n && ClockWord(words[m + 1], 60, time)) {
            int offset = 0;
            if (iso && m + 2 < n && ZoneWord(words[m + 2], offset)) {
                ToLocalTime(time, offset);
                columns = true;
                return 3;
            }
            columns = iso && width(2) == 16;
            return 2;
        }
        return 1;
    }
    // "04-08 11:22", "09-26 2000"
    std::string_view first = words[m];
    int month = 0, day = 0;
    if (m + 1 < n && first.size() == 5 && first[2] == '-' && SmallNumber(first.substr(0, 2), 2, 2, 1, 12, month) &&
        SmallNumber(first.substr(3), 2, 2, 1, DaysInMonth(month), day)) {
        if (!yearOrTime(words[m + 1])) return 0;
        time.month = month;
        time.day = day;
        columns = words[m + 1].find(':') != std::string_view::npos && width(2) == 11;
        return 2;
    }
    // "3 29 03:26": month and day as numbers
    if (m + 2 < n && SmallNumber(first, 1, 2, 1, 12, month) &&
        SmallNumber(words[m + 1], 1, 2, 1, DaysInMonth(month), day) && yearOrTime(words[m + 2])) {
        time.month = month;
        time.day = day;
        return 3;
    }
    return 0;
}

}   // namespace

// --- word helpers ------------------------------------------------------------

int CFtpClient::MonthStringToNumber(const char* word) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!word) return 0;
    for (int i = 0; i < 12; ++i)
        if (::strcasecmp(word, kMonths[i]) == 0) return i + 1;
    return 0;
}

bool CFtpClient::OnlyDigits(const char* word) { return word && AllDigits(word); }

void CFtpClient::ConvertYearOrTime(const char* word, FTIME_T& time) {
    time.second = 0;
    const char* colon = word ? std::strchr(word, ':') : nullptr;
    if (!colon) {
        std::string_view text(word ? word : "");
        int year = 0;
        if (SmallNumber(text, 4, 4, kFirstYear, 9999, year))
            time.year = year;   // a full year
        else
            time.year = text.size() > 2 ? std::atoi(word + 2) : 0;
        time.hour = 0;
        time.minute = 0;
        return;
    }
    int year = platform::CalendarDate::now().year();
    time.year = year >= 2000 ? year - 2000 : year - 1900;
    const char* hourStart = colon - word > 2 ? colon - 2 : word;
    time.hour = std::atoi(std::string(hourStart, static_cast<std::size_t>(colon - hourStart)).c_str());
    time.minute = std::atoi(colon + 1);
}

YString CFtpClient::ConvertPercent(const char* name) {
    std::string out;
    for (const char* p = name ? name : ""; *p; ++p) {
        if (*p == '%' && p[1] && p[2]) {
            int high = HexValue(p[1]);
            int low = HexValue(p[2]);
            // A NUL byte would cut the name: "%00" stays as it is.
            if (high >= 0 && low >= 0 && (high | low) != 0) {
                out += static_cast<char>(high * 16 + low);
                p += 2;
                continue;
            }
        }
        out += *p;
    }
    return YString(out.c_str());
}

bool CFtpClient::AddEntry(CFileInfoList& list, FileInfoRef entry) {
    if (!list.Add(std::move(entry))) {
        fError = FtpMemErr;
        return false;
    }
    return true;
}

// --- format detection --------------------------------------------------------

EServerType CFtpClient::SystemFormat() const {
    const char* system = fSystemText.c_str();
    if (std::strstr(system, "UNIX")) return kServerUNIX;
    if (std::strstr(system, "MACOS")) return kServerMACOS;
    if (std::strstr(system, "VMS")) return kServerVMS;
    if (std::strstr(system, "Windows_NT")) return kServerDOS;
    return kServerUnknown;
}

EServerType CFtpClient::UnixOrMacOS(const char* line) const {
    if (std::strstr(fSystemText.c_str(), "UNIX")) return kServerUNIX;
    if (std::strstr(fSystemText.c_str(), "MACOS")) return kServerMACOS;
    Words words(line);
    if (words.Count() >= 2 && StartsWithLetter(words[1])) return kServerMACOS;
    if (words.Count() >= 3 && StartsWithLetter(words[2])) return kServerUNIX;
    if (words.Count() >= 4) {
        std::uint64_t resource = 0, data = 0, total = 0;
        if (words[3] == words[2] && WholeNumber(words[3], total) && total != 0) return kServerMACOS;
        // A file with a resource fork: the two forks' sizes and their sum.
        if (WholeNumber(words[1], resource) && WholeNumber(words[2], data) && WholeNumber(words[3], total) &&
            resource != 0 && total >= resource && total - resource == data)
            return kServerMACOS;
        return kServerUNIX;
    }
    return kServerUnknown;
}

bool CFtpClient::DecodeLine(const char* line, CFileInfoList& list) {
    if (fError == FtpListLineErr) {
        // The line before was a VMS name alone: this one may hold its fields.
        LineFit fit = FitVMS(line, list, true);
        if (fit != LineFit::kNoFit) {
            if ((fit == LineFit::kEntry || fit == LineFit::kSkipped) && fServerType == kServerUnknown)
                fServerType = kServerVMS;
            return FitAnswer(fit);
        }
        fPendingVMSName = "";   // the name is dropped; this line stands alone
    }

    // The listing's format first, then the one the SYST text names, the one
    // the first character suggests, and the rest.
    std::array<EServerType, 7> order{};
    std::size_t count = 0;
    auto consider = [&](EServerType type) {
        if (type != kServerUnknown && std::find(order.begin(), order.begin() + count, type) == order.begin() + count)
            order[count++] = type;
    };
    consider(fServerType.load());
    consider(SystemFormat());
    EServerType guess = FirstCharacterFormat(line);
    consider(guess == kServerUNIX ? UnixOrMacOS(line) : guess);
    for (EServerType type : {kServerUNIX, kServerMACOS, kServerDOS, kServerVMS}) consider(type);

    for (std::size_t i = 0; i < count; ++i) {
        fError = FtpNoErr;
        LineFit fit = FitLine(order[i], line, list);
        if (fit == LineFit::kNoFit) continue;
        if (fServerType == kServerUnknown && fit != LineFit::kNameAlone && fit != LineFit::kNoMemory)
            fServerType = order[i];
        return FitAnswer(fit);
    }
    fError = FtpListErr;
    return false;
}

CFtpClient::LineFit CFtpClient::FitLine(EServerType type, const char* line, CFileInfoList& list) {
    switch (type) {
    case kServerUNIX: return FitUnix(line, list);
    case kServerDOS: return FitDOS(line, list);
    case kServerVMS: return FitVMS(line, list, false);
    case kServerMACOS: return FitMacOS(line, list);
    default: return LineFit::kNoFit;
    }
}

bool CFtpClient::FitAnswer(LineFit fit) {
    switch (fit) {
    case LineFit::kEntry:
    case LineFit::kSkipped:
        if (fError == FtpListErr || fError == FtpListLineErr) fError = FtpNoErr;
        return true;
    case LineFit::kNameAlone: fError = FtpListLineErr; return false;
    case LineFit::kNoMemory: fError = FtpMemErr; return false;
    case LineFit::kDotName:
    case LineFit::kNoFit: break;
    }
    fError = FtpListErr;
    return false;
}

// --- the four parsers --------------------------------------------------------

bool CFtpClient::UnixListing(const char* line, CFileInfoList& list) { return FitAnswer(FitUnix(line, list)); }

bool CFtpClient::DOSListing(const char* line, CFileInfoList& list) { return FitAnswer(FitDOS(line, list)); }

bool CFtpClient::VMSListing(const char* line, CFileInfoList& list) {
    return FitAnswer(FitVMS(line, list, fError == FtpListLineErr));
}

bool CFtpClient::MacOSListing(const char* line, CFileInfoList& list) { return FitAnswer(FitMacOS(line, list)); }

CFtpClient::LineFit CFtpClient::FitUnix(const char* line, CFileInfoList& list) {
    Words words(line);
    // Permission text, link count, size, month, day, year or time, name.
    if (words.Count() < 5 || !PermissionText(words[0]) || !AllDigits(words[1])) return LineFit::kNoFit;
    const char type = words[0][0];
    const bool device = type == 'b' || type == 'c';

    // The date is the first one that has a size before it and a name after
    // it. Owner and group are what lies between the link count and the
    // size, blanks and all.
    FTIME_T time;
    std::size_t month = 0, dateWords = 0, ownersEnd = 0;
    bool columns = false;
    std::uint64_t size = 0;
    for (std::size_t m = 3; month == 0 && m + 1 < words.Count(); ++m) {
        dateWords = UnixDateAt(words, m, time, columns);
        if (dateWords == 0 || m + dateWords >= words.Count()) continue;
        if (WholeNumber(words[m - 1], size)) {
            ownersEnd = m - 1;
            // A device shows its major and minor numbers instead of a size.
            if (device && m - 2 >= 2 && MajorNumber(words[m - 2])) ownersEnd = m - 2;
        } else if (device && DeviceNumbers(words[m - 1])) {
            ownersEnd = m - 1;
        } else {
            continue;
        }
        month = m;
    }
    if (month == 0) return LineFit::kNoFit;
    if (device) size = 0;

    std::string owner, group;   // no group column: an empty group
    bool hasOwner = ownersEnd > 2;
    if (ownersEnd == 3) {
        owner = words[2];
    } else if (ownersEnd > 3) {
        // Blanks in owner or group: the widest gap parts them (ls pads the
        // owner column), the first one when all are alike.
        std::size_t split = 2;
        for (std::size_t i = 2; i + 1 < ownersEnd; ++i)
            if (words.At(i + 1).begin - words.At(i).end > words.At(split + 1).begin - words.At(split).end) split = i;
        owner = words.Text(words.At(2).begin, words.At(split).end);
        group = words.Text(words.At(split + 1).begin, words.At(ownersEnd - 1).end);
    }

    // ls sets its dates in columns of fixed width and one blank before the
    // name; there, further blanks belong to the name.
    const Word& last = words.At(month + dateWords - 1);
    columns = columns && words.CharAt(last.end) == ' ';
    std::string name = words.From(columns ? last.end + 1 : words.At(month + dateWords).begin);

    std::uint32_t attributes = type == 'd' ? std::uint32_t{kAttrFolder} : 0;
    std::string target;
    if (type == 'l') {
        attributes = kAttrLink;
        std::size_t arrow = name.find(kLinkArrow);
        if (arrow != std::string::npos) {
            target = name.substr(arrow + kLinkArrow.size());
            name.resize(arrow);
            target.erase(0, target.find_first_not_of(' '));
            if (name.empty()) return LineFit::kNoFit;
        }
        if (!fShowAlias) return LineFit::kSkipped;
    }
    if (type == 's') return LineFit::kSkipped;
    // No name of this folder holds a "/" (such a line names a path).
    if (name.find('/') != std::string::npos) return LineFit::kSkipped;
    if (!AcceptListedName(name, time)) return LineFit::kDotName;
    if (name[0] == '.' && !fShowPer) return LineFit::kSkipped;
    if (attributes & kAttrFolder) size = 0;
    auto entry =
        std::make_shared<FileInfoClass>(name.c_str(), size, attributes, time, hasOwner ? owner.c_str() : nullptr,
                                        group.c_str(), std::string(words[0]).c_str());
    const FileInfoClass* made = entry.get();
    if (!AddEntry(list, std::move(entry))) return LineFit::kNoMemory;
    if (type == 'l') fLinkTargets[made] = target;
    return LineFit::kEntry;
}

CFtpClient::LineFit CFtpClient::FitMacOS(const char* line, CFileInfoList& list) {
    Words words(line);
    if (words.Count() < 2 || !PermissionText(words[0])) return LineFit::kNoFit;
    // A folder's word ("folder"), or the sizes of the two forks.
    std::size_t at = 2;
    if (!StartsWithLetter(words[1])) {
        if (words.Count() < 3 || !AllDigits(words[1]) || !AllDigits(words[2])) return LineFit::kNoFit;
        at = 3;
    }
    // Size, month, day, year or time, name.
    FTIME_T time;
    std::uint64_t size = 0;
    if (words.Count() < at + 5 || !WholeNumber(words[at], size) || !MonthAndDay(words[at + 1], words[at + 2], time) ||
        !YearOrTimeWord(words[at + 3]))
        return LineFit::kNoFit;
    std::string yearOrTime(words[at + 3]);
    ConvertYearOrTime(yearOrTime.c_str(), time);

    std::uint32_t attributes = 0;
    const char type = words[0][0];
    if (type == 'l') {
        if (!fShowAlias) return LineFit::kSkipped;
        attributes = kAttrLink;
    } else if (type == 'd') {
        attributes = kAttrFolder;
    }
    std::string name = words.From(words.At(at + 4).begin);
    if (name.find('/') != std::string::npos) return LineFit::kSkipped;
    if (!AcceptListedName(name, time)) return LineFit::kDotName;
    if (name[0] == '.' && !fShowPer) return LineFit::kSkipped;
    YString shown = fConvPercent ? ConvertPercent(name.c_str()) : YString(name.c_str());
    if (attributes & kAttrFolder) size = 0;
    if (!AddEntry(list, std::make_shared<FileInfoClass>(shown.c_str(), size, attributes, time, nullptr, nullptr,
                                                        std::string(words[0]).c_str())))
        return LineFit::kNoMemory;
    return LineFit::kEntry;
}

CFtpClient::LineFit CFtpClient::FitDOS(const char* line, CFileInfoList& list) {
    Words words(line);
    // Date, time, "<DIR>" or size, name.
    FTIME_T time;
    if (words.Count() < 4 || !DOSDate(words[0], time)) return LineFit::kNoFit;
    std::string_view clock = words[1];
    std::size_t colon = clock.find(':');
    if (colon == std::string_view::npos || clock.size() < colon + 3) return LineFit::kNoFit;
    std::string_view suffix = clock.substr(colon + 3);
    std::size_t next = 2;
    if (suffix.empty() && (SameText(words[2], "AM") || SameText(words[2], "PM"))) suffix = words[next++];
    int hour = 0, minute = 0;
    if (!SmallNumber(clock.substr(colon + 1, 2), 2, 2, 0, 59, minute)) return LineFit::kNoFit;
    if (suffix.empty()) {
        if (!SmallNumber(clock.substr(0, colon), 1, 2, 0, 23, hour))   // a 24-hour clock
            return LineFit::kNoFit;
    } else {
        bool pm = SameText(suffix, "PM");
        if ((!pm && !SameText(suffix, "AM")) || !SmallNumber(clock.substr(0, colon), 1, 2, 0, 12, hour))
            return LineFit::kNoFit;
        if (pm && hour >= 1 && hour <= 11)
            hour += 12;
        else if (!pm && hour == 12)
            hour = 0;
    }
    time.hour = hour;
    time.minute = minute;
    time.second = 0;

    if (words.Count() < next + 2) return LineFit::kNoFit;
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    if (words[next] == "<DIR>")
        attributes = kAttrFolder;
    else if (!DOSSize(words[next], size))
        return LineFit::kNoFit;

    std::string name = words.From(words.At(next + 1).begin);
    if (name.find('/') != std::string::npos) return LineFit::kSkipped;
    if (!AcceptListedName(name, time)) return LineFit::kDotName;
    if (!AddEntry(list, std::make_shared<FileInfoClass>(name.c_str(), size, attributes, time)))
        return LineFit::kNoMemory;
    return LineFit::kEntry;
}

CFtpClient::LineFit CFtpClient::FitVMS(const char* line, CFileInfoList& list, bool continuing) {
    Words words(line);
    std::string name;
    std::size_t at = 0;
    if (continuing) {
        // The name stood alone on the line before; this one holds the rest.
        if (words.Count() == 0) return LineFit::kNameAlone;
        name = fPendingVMSName.c_str();
    } else {
        // NAME.TYPE;VERSION (perhaps behind its device and folder).
        if (words.Count() == 0 || !VMSName(words[0])) return LineFit::kNoFit;
        name = words[0];
        fPendingVMSName = name.c_str();
        if (words.Count() == 1) return LineFit::kNameAlone;   // its fields follow on the next line
        at = 1;
    }
    // The columns the listing shows, in their order: the size (used blocks,
    // perhaps with the allocated ones), date and time, owner, protection.
    FTIME_T time;
    bool hasSize = false, hasDate = false;
    std::uint64_t size = 0;
    std::string owner;
    for (std::size_t i = at; i < words.Count(); ++i) {
        std::string_view word = words[i];
        if (!hasSize && !hasDate && owner.empty() && VMSSize(word, size)) {
            hasSize = true;
        } else if (!hasDate && owner.empty() && VMSDate(word, time)) {
            hasDate = true;
            time.hour = time.minute = time.second = 0;
            if (i + 1 < words.Count() && ClockWord(words[i + 1], 59, time)) ++i;
        } else if (word[0] == '[' && owner.empty()) {
            // "[GROUP,OWNER]", blanks and all.
            std::size_t last = i;
            while (last < words.Count() && words[last].find(']') == std::string_view::npos) ++last;
            if (last == words.Count()) return LineFit::kNoFit;
            owner = words.Text(words.At(i).begin, words.At(last).end);
            i = last;
        } else if (word[0] == '(') {
            // The protection: the last column.
            std::size_t last = i;
            while (last < words.Count() && words[last].find(')') == std::string_view::npos) ++last;
            if (last + 1 != words.Count()) return LineFit::kNoFit;
            i = last;
        } else {
            return LineFit::kNoFit;
        }
    }
    if (!hasSize) return LineFit::kNoFit;

    // "NAME.DIR;1" is a folder: the text after the first "." up to the version.
    std::uint32_t attributes = 0;
    std::size_t dot = name.find('.');
    if (dot != std::string::npos) {
        std::string type = name.substr(dot + 1);
        std::size_t semicolon = type.find(';');
        if (semicolon != std::string::npos) type.resize(semicolon);
        if (::strcasecmp(type.c_str(), "DIR") == 0) attributes = kAttrFolder;
    }
    if (attributes) size = 0;
    const char* ownerText = owner.empty() ? nullptr : owner.c_str();
    FileInfoRef entry = hasDate ? std::make_shared<FileInfoClass>(name.c_str(), size, attributes, time, ownerText)
                                : std::make_shared<FileInfoClass>(name.c_str(), size, attributes,
                                                                  static_cast<const UTCDateTime*>(nullptr), ownerText);
    if (!AddEntry(list, std::move(entry))) return LineFit::kNoMemory;
    return LineFit::kEntry;
}

bool CFtpClient::AcceptListedName(const std::string& name, const FTIME_T& time) {
    if (name == "..") fDirTime = time;
    if (name.empty() || name == "." || name == "..") {
        fError = FtpListErr;
        return false;
    }
    return true;
}

// --- reading a listing -------------------------------------------------------

bool CFtpClient::List(CFileInfoList* target) {
    CFileInfoList& list = target ? *target : fFileList;
    list.RemoveAll();
    fLinkTargets.clear();
    fDirTime.year = -1;

    bool pwdOk = Pwd();
    if (!pwdOk) {
        fCurrentDir = "";
        // Only a lost connection or a request to give up ends the listing here.
        if (fError != FtpReplyErr) return false;
        fError = FtpNoErr;
    }
    if (!pwdOk || !IsRootDir(fCurrentDir.c_str()))
        list.Add(std::make_shared<FileInfoClass>("..", 0, kAttrFolder, static_cast<const UTCDateTime*>(nullptr)));
    // The folder the limits' texts name.
    fListedFolder = pwdOk ? fCurrentDir : YString();
    const int entryLimit = list.Count() + fListingEntryLimit;

    if (!PrepareDataConnection("LIST", nullptr)) {
        CloseDataSocket();
        return false;
    }
    fServerType = kServerUnknown;

    auto decode = [&](const char* line) -> bool {
        // A Mac Roman server's names are read into UTF-8 first.
        std::string text;
        if (fMacRomanNames) {
            text = ServerText(line);
            line = text.c_str();
        }
        if (DecodeLine(line, list)) return true;
        if (fError == FtpListErr) {
            // A line no parser understands is dropped; the listing keeps its
            // format, and the next line is tried with every format again.
            fError = FtpNoErr;
            return true;
        }
        return fError == FtpListLineErr;
    };

    static_assert(kMaxListingLine <= kDataSize, "a listing line fits the data buffer");
    int kept = 0;
    long n = 0;
    bool failed = false;
    // A listing past a limit: what was read before is kept, the rest is not read.
    BrimfileError cut = FtpNoErr;
    std::uint64_t received = 0;
    while (!failed && cut == FtpNoErr && (n = GetData(kept)) > 0 && !UserStop()) {
        received += static_cast<std::uint64_t>(n);
        int total = kept + static_cast<int>(n);
        int start = 0;
        // A line ends at LF; a CR before the LF belongs to the line end, a
        // CR elsewhere to the line (a name may hold one). A NUL byte would
        // end the line's text early and make a name of its start, another
        // file than the one listed: it is held as LF, which no line holds
        // otherwise and which is never sent (a command holding a line break
        // is refused).
        // The bytes kept from the last block hold no line end: only the new
        // ones are looked at.
        for (int i = kept; i < total && !failed && cut == FtpNoErr; ++i) {
            char c = fDataBuffer[i];
            if (c == '\0') {
                fDataBuffer[i] = '\n';
                continue;
            }
            if (c != '\n') continue;
            int end = i > start && fDataBuffer[i - 1] == '\r' ? i - 1 : i;
            if (end > start) {
                if (list.Count() >= entryLimit) {
                    cut = FtpListTooLongErr;
                    break;
                }
                fDataBuffer[end] = '\0';
                failed = !decode(fDataBuffer + start);
            }
            start = i + 1;
        }
        if (failed || cut != FtpNoErr) break;
        kept = total - start;
        if (kept > 0 && start > 0) std::memmove(fDataBuffer, fDataBuffer + start, static_cast<std::size_t>(kept));
        if (kept >= kMaxListingLine)
            cut = FtpListLongLineErr;
        else if (received > fListingByteLimit)
            cut = FtpListTooLongErr;
    }
    if (failed) {
        CloseDataSocket();
        return false;
    }
    if (cut != FtpNoErr && !UserStop()) {
        // The transfer is aborted; the limit is the command's error unless
        // the connection went meanwhile.
        fError = cut;
        FinishDataTransferCommand();
        if (!ConnectionLost() && !UserStop()) fError = cut;
        fLinkTargets.clear();
        return false;
    }
    // A last line without its line end still counts when the data ended normally.
    if (n == 0 && kept > 0 && !UserStop()) {
        fDataBuffer[kept] = '\0';
        if (!decode(fDataBuffer)) {
            CloseDataSocket();
            return false;
        }
    }
    if (fError == FtpListLineErr) fError = FtpNoErr;

    if (fDirTime.year != -1) {
        FileInfoRef first;
        int index = 0;
        if (list.Get(first, index) && first->name == "..") list.SetUpDirTime(fDirTime);
    }
    bool finished = FinishDataTransferCommand() && n >= 0;
    // Whatever format the last line had: the link lines of the listing.
    if (finished && fShowAlias && !fLinkTargets.empty()) CheckLinks(list);
    if (finished && fKeptLinkTargets) fKeptLinkTargets->swap(fLinkTargets);
    fLinkTargets.clear();
    return finished;
}

bool CFtpClient::ListWith(CFileInfoList& target, bool showAlias) {
    bool showPer = fShowPer;
    bool alias = fShowAlias;
    fShowPer = true;
    fShowAlias = showAlias;
    bool ok = List(&target);
    fShowPer = showPer;
    fShowAlias = alias;
    return ok;
}

bool CFtpClient::ListForWalk(CFileInfoList& target, LinkTargets& targets) {
    targets.clear();
    fKeptLinkTargets = &targets;
    bool ok = ListWith(target, fShowAlias);
    fKeptLinkTargets = nullptr;
    return ok;
}

void CFtpClient::CheckLinks(CFileInfoList& list) {
    BrimfileError kept = fError;
    YString remembered;
    if (!Pwd(&remembered)) remembered = "";
    FileInfoRef entry;
    for (int index = 0; list.Get(entry, index);) {
        auto link = fLinkTargets.find(entry.get());
        if (!(entry->attributes & kAttrLink) || link == fLinkTargets.end()) continue;
        // A line without a target, or no time left to look: not examined.
        if (link->second.empty() || UserStopRequest()) {
            entry->attributes |= kAttrLinkUnchecked;
            continue;
        }
        if (Cwd(link->second.c_str())) {
            GoBack(remembered);
            entry->attributes |= kAttrFolder;
        }
    }
    if (!remembered.IsEmpty()) Cwd(remembered.c_str());
    fError = kept;
}

}   // namespace brimfile
