/*
 * Orders file entries, reads the dates of file listings, formats times and sizes, converts text to
 * and from site encodings, translates permissions between letters, bits and change clauses, and
 * reads or writes Finder codes of local files. Most functions work on their arguments alone. The
 * shared state is the sort direction, a replaceable clock and a date cutoff under a mutex; the
 * date parser creates the cutoff when there is none, and resetStaticDates renews it. Finder calls
 * turn errno values into OSErr codes, for which errorMessageForOSErr has the texts.
 */
#include "tessaray/foundation/TYFunctions.h"

#include "tessaray/foundation/NSCalendarDateAdditions.h"
#include "tessaray/foundation/NSStringAdditions.h"
#include "platform/core/Bundle.h"
#include "platform/core/ErrorText.h"
#include "platform/core/FileManager.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/ProcessInfo.h"
#include "platform/workspace/FinderInfo.h"
#include "platform/workspace/MimeTypes.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace tessaray {

// Only the sign counts: compareItem reverses its order for a negative value, and zero sorts like a
// positive one.
int _globalSortFlip = 1;

namespace {

// The English text is the lookup key. Several callers pass the result on as a format, so a
// translation has to keep the same placeholders in the same order.
std::string localized(const std::string& english) { return platform::mainBundle().localizedString(english, "", ""); }

}   // namespace

// ---- Sorting -----------------------------------------------------------------

int compareItem(const TYSortFields& a, const TYSortFields& b, TYSortKey sortKey) {
    // Read once, so that the main key and the name tie-break of one comparison run in the same
    // direction.
    const bool reversed = _globalSortFlip < 0;
    const auto directed = [reversed](int r) { return reversed ? -r : r; };
    // Names with a leading dot go after all others, so ".profile" follows "zeta"; a reversed sort
    // puts them first. Names that differ only in letter case compare as equal.
    const auto byName = [&]() {
        const bool aDot = !a.name.empty() && a.name[0] == '.';
        const bool bDot = !b.name.empty() && b.name[0] == '.';
        if (aDot != bDot) return directed(aDot ? 1 : -1);
        return directed(caseInsensitiveCompare(std::string(a.name), std::string(b.name)));
    };
    switch (sortKey) {
    case TYSortByName: return byName();
    case TYSortByModificationDate: {
        // The second date compared with the first: newer entries first. A
        // missing date counts as older than any date.
        int r = 0;
        if (a.modifyDate && b.modifyDate)
            r = *b.modifyDate < *a.modifyDate ? -1 : (*a.modifyDate < *b.modifyDate ? 1 : 0);
        else if (a.modifyDate)
            r = -1;
        else if (b.modifyDate)
            r = 1;
        // byName applies the direction itself. Passing its result through directed again would
        // negate it twice and undo the reversal.
        return r == 0 ? byName() : directed(r);
    }
    case TYSortBySize: {
        // Two negative sizes count as equal whatever their values, so -1 and -2 sort by name. One
        // negative size alone falls through to the comparison below and, as larger sizes come
        // first, lands after an entry of size 0.
        if (a.fSize < 0 && b.fSize < 0) return byName();
        if (a.fSize == b.fSize) return byName();
        return directed(a.fSize > b.fSize ? -1 : 1);
    }
    case TYSortByOwner:
    case TYSortByGroup: {
        const auto& x = sortKey == TYSortByOwner ? a.owner : a.group;
        const auto& y = sortKey == TYSortByOwner ? b.owner : b.group;
        const int r = caseInsensitiveCompare(std::string(x), std::string(y));
        return r == 0 ? byName() : directed(r);
    }
    // A key not handled above makes all entries equal.
    default: return 0;
    }
}

// ---- Listing dates -------------------------------------------------------------

namespace {

// Null means the real clock. It is atomic because it is read without taking the mutex.
std::atomic<TYNowFunction> gNow{nullptr};
// Guards gCurDate and gLastUpdate, which are written together; gLastUpdate has a meaning only
// while gCurDate is set.
std::mutex gCutoffMutex;
std::optional<platform::CalendarDate> gCurDate;
unsigned long gLastUpdate = 0;

platform::Date listingNow() {
    // Loaded once into a local, so that a switch back to null between the test and the call cannot
    // lead to calling a null pointer.
    const TYNowFunction f = gNow.load();
    return f ? f() : platform::Date::now();
}

}   // namespace

platform::Date listingDateNow() { return listingNow(); }

void setListingDateNow(TYNowFunction now) {
    // The clock is stored before the cutoff is cleared, so a recomputation that starts after the
    // clearing already uses the new clock.
    gNow.store(now);
    // The cutoff is computed again with the new clock.
    std::lock_guard<std::mutex> lock(gCutoffMutex);
    gCurDate.reset();
    gLastUpdate = 0;
}

void resetStaticDates() {
    // The clock function runs before the mutex is taken, so it may itself call curDate without a
    // deadlock.
    const platform::Date now = listingNow();
    const auto nowSeconds = static_cast<unsigned long>(now.unixTime());
    std::lock_guard<std::mutex> lock(gCutoffMutex);
    // A cutoff is kept for up to 3600 seconds. The subtraction is unsigned: when the clock has
    // been set back, say from 1000 to 900, the difference wraps to a huge number and the cutoff is
    // computed anew.
    if (gCurDate && nowSeconds - gLastUpdate <= 3600) return;
    gCurDate = platform::CalendarDate(now.addingSeconds(2 * 86400.0), platform::TimeZone::local());
    gLastUpdate = nowSeconds;
}

// Hands out a copy made under the lock. It is empty until resetStaticDates has run, and again
// after setListingDateNow.
std::optional<platform::CalendarDate> curDate() {
    std::lock_guard<std::mutex> lock(gCutoffMutex);
    return gCurDate;
}

std::optional<platform::CalendarDate> getDateFromUnixString(const char* text) {
    if (!text) return std::nullopt;
    const platform::TimeZone zone = platform::TimeZone::local();
    // A colon tells the two listing forms apart: "Mar 05 14:30" carries a time but no year, "Mar
    // 05  2021" a year but no time.
    if (std::strchr(text, ':')) {
        // Month, day and time of this year; one year earlier when that lies
        // beyond the cutoff (two days ahead of its computation).
        const int year = platform::CalendarDate(listingNow(), zone).year();
        auto date = platform::CalendarDate::parse(text, "%b %d %H:%M", zone, year);
        if (!date) {
            // February 29 of the year before, seen in a year without one.
            return platform::CalendarDate::parse(text, "%b %d %H:%M", zone, year - 1);
        }
        // An existing cutoff is used whatever its age; renewing an old one is left to
        // resetStaticDates. The mutex is not held between these calls, since each of them locks it
        // and std::mutex cannot be locked twice by one thread.
        std::optional<platform::CalendarDate> cutoff = curDate();
        if (!cutoff) {
            resetStaticDates();
            cutoff = curDate();
        }
        // On January 10, 2024 the cutoff is January 12. "Dec 28 09:15" is first read as December
        // 2024, lies beyond it and becomes December 28, 2023, while "Jan 11 08:00" stays in 2024,
        // so a server clock slightly ahead does not push a fresh file back a year.
        if (cutoff && cutoff->date() < date->date()) {
            auto earlier = platform::CalendarDate::parse(text, "%b %d %H:%M", zone, year - 1);
            // February 29 has no date the year before: keep the given one.
            if (earlier) date = earlier;
        }
        return date;
    }
    return platform::CalendarDate::parse(text, "%b %d  %Y", zone);
}

// ---- Texts -------------------------------------------------------------------------

std::string timeString(unsigned int seconds) {
    // The bounds below are inclusive: 60 gives "60 seconds" and 3600 gives "60 minutes, 0
    // seconds". 3725 gives 1 hour, 2 minutes and 5 seconds. Zero gives an empty text.
    if (seconds == 0) return "";
    if (seconds <= 60) return platform::format(localized("%d seconds"), seconds);
    if (seconds <= 3600) return platform::format(localized("%d minutes, %d seconds"), seconds / 60, seconds % 60);
    const unsigned hours = seconds / 3600;
    const unsigned rest = seconds % 3600;
    unsigned minutes = 0, secs = rest;
    if (rest > 60) {
        minutes = rest / 60;
        secs = rest % 60;
    }
    return platform::format(localized("%d hours, %d minutes, %d seconds"), hours, minutes, secs);
}

std::string stringForSize(double bytes) {
    // Each unit starts late: 10240 is still shown in bytes, 10241 becomes "10.0KB" and 102401
    // becomes "0.10MB". A non-negative count that reaches the last line is at most 10240 and so
    // fits an int.
    if (bytes > 102400.0) return platform::format(localized("%.2fMB"), bytes / 1048576.0);
    if (bytes > 10240.0) return platform::format(localized("%.1fKB"), bytes / 1024.0);
    return platform::format(localized("%i bytes"), static_cast<int>(bytes));
}

std::optional<std::string> getStringFromData(const platform::Data& data, platform::StringEncoding encoding) {
    // Empty data gives no string, not an empty one.
    if (data.empty()) return std::nullopt;
    return platform::TextEncoding::decode(data, encoding);
}

std::optional<std::string> getStringFromCharBuffer(const char* text, platform::StringEncoding encoding) {
    if (!text || !*text) return std::nullopt;
    const std::string_view bytes(text);
    // Valid UTF-8 needs no conversion, and bytes that are all below 128 are taken as ASCII
    // whatever the encoding asked for. Only the rest is decoded.
    if (encoding == platform::TextEncoding::UTF8 && platform::TextEncoding::isValidUTF8(bytes))
        return std::string(bytes);
    if (!isUpperAscii(std::string(bytes))) return std::string(bytes);
    const platform::Data data(bytes.begin(), bytes.end());
    // The default C string encoding is the second try, used when the requested one cannot decode
    // the bytes. If both fail, there is no result.
    if (auto s = getStringFromData(data, encoding)) return s;
    return getStringFromData(data, platform::TextEncoding::defaultCStringEncoding());
}

// Converts runs of well-formed UTF-8 to the encoding and copies stray bytes unchanged between
// them. For "a", the byte FF and "b" it converts "a", appends FF and converts "b". When not lossy,
// one run that cannot be converted makes the whole call fail.
std::optional<platform::Data> siteBytes(std::string_view text, platform::StringEncoding encoding, bool lossy) {
    platform::Data out;
    out.reserve(text.size());
    std::size_t runStart = 0;
    // Converts the text from runStart up to end. It does not move runStart; the loop does that
    // after the stray byte. An empty run counts as success.
    const auto flush = [&](std::size_t end) -> bool {
        if (end <= runStart) return true;
        const std::string_view run = text.substr(runStart, end - runStart);
        if (lossy) {
            const platform::Data converted = platform::TextEncoding::encodeLossy(run, encoding);
            out.insert(out.end(), converted.begin(), converted.end());
            return true;
        }
        const std::optional<platform::Data> converted = platform::TextEncoding::encode(run, encoding);
        if (!converted) return false;
        out.insert(out.end(), converted->begin(), converted->end());
        return true;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The length that the lead byte promises. Continuation bytes (80 to BF), C0, C1 and
        // everything above F4 cannot start a character and give 0.
        const std::size_t length = lead < 0x80                    ? 1
                                   : lead >= 0xC2 && lead <= 0xDF ? 2
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 0;
        // The lead byte alone proves nothing, so the whole sequence is checked. A character cut
        // off at the end of the text fails the length test, and its bytes are copied one by one.
        if (length == 1 ||
            (length > 1 && i + length <= text.size() && platform::TextEncoding::isValidUTF8(text.substr(i, length)))) {
            i += length;
            continue;
        }
        // A byte of no UTF-8 character: as it is.
        if (!flush(i)) return std::nullopt;
        // Appended after the flush, which keeps the output in the order of the text; runStart then
        // skips this byte so that the next run does not contain it.
        out.push_back(static_cast<std::uint8_t>(lead));
        runStart = ++i;
    }
    if (!flush(text.size())) return std::nullopt;
    return out;
}

// Finds the groups through the direct children of parent and sends SIGKILL, which a process cannot
// catch, to each whole group. Returns 0 when the process table cannot be read or a signal failed,
// else 1, also when no child matched.
int killProcessGroupWithTerm(pid_t parent) {
    int error = 0;
    const auto table = platform::processTable(&error);
    if (!table) {
        std::fprintf(stderr, "sysctl: %s\n", platform::errorText(error).c_str());
        return 0;
    }
    const pid_t ownGroup = platform::currentProcessGroup();
    int result = 1;
    // Groups 0 and 1 are skipped as well: to POSIX kill, a target of 0 or -1 means the caller's
    // own group or every process it may signal.
    for (const auto& process : *table) {
        // Never the caller's own group: that would kill this program.
        if (process.parent != parent || process.group <= 1 || process.group == ownGroup) continue;
        // A failure is reported and remembered, but the loop goes on so that the remaining groups
        // still get their signal.
        if (const int e = platform::signalProcessGroup(process.group, SIGKILL); e != 0) {
            std::fprintf(stderr, "kill: %s\n", platform::errorText(e).c_str());
            result = 0;
        } else if (platform::logEnabled(2)) {
            platform::logLine(2, platform::format("Killed process group %d\n", process.group));
        }
    }
    return result;
}

// Picks the converter by the kind of value. All three return their argument, so the result equals
// the input for every kind.
platform::Value convertValue(const platform::Value& value) {
    if (value.isDictionary()) return convertDict(value);
    if (value.isArray()) return convertArray(value);
    if (value.isString()) return convertString(value);
    return value;
}

platform::Value convertDict(const platform::Value& dict) {
    // Every member converts to itself, so the dictionary is answered as it is.
    return dict;
}

platform::Value convertArray(const platform::Value& array) { return array; }

platform::Value convertString(const platform::Value& string) { return string; }

// Weighs the first four components and ignores later ones: "2.5.1" gives 2000 + 500 + 10 = 2510.
// Numbers compare like their versions as long as the components after the first stay below ten.
// Letters after the digits are dropped, so "1.3b2" gives 1300.
int versionNumberFromString(const std::string& version) {
    if (version.empty()) return 0;
    static const int kWeights[] = {1000, 100, 10, 1};
    int total = 0;
    std::size_t i = 0;
    for (const auto& component : pathComponentsWithSeparator(version, '.')) {
        if (i < 4) total += intValue(component) * kWeights[i];
        ++i;
    }
    return total;
}

// ---- Permissions and escaping --------------------------------------------------

int permsFromString(const char* text, int typeLetter) {
    if (!text || !*text) return -1;
    const char* p = text;
    // A nonzero typeLetter says that the text begins with a file type letter, which must be a
    // known one and adds nothing to the mode.
    if (typeLetter) {
        if (!std::strchr("-BCDbcdlmnps", *p)) return -1;
        ++p;
    }
    // The letters allowed at each of the nine places. kBits is 0 at the three execute places
    // because the switch below handles them.
    static const char* const kAllowed[9] = {"-r", "-w", "-xsS", "-r", "-w", "-xslLS", "-r", "-w", "-xtT"};
    static const int kBits[9] = {0400, 0200, 0, 040, 020, 0, 04, 02, 0};
    int mode = 0;
    for (int i = 0; i < 9; ++i) {
        const char c = p[i];
        // The end of the text is tested first because strchr also finds the terminating NUL and
        // would accept it. Fewer than nine characters thus give -1; anything after the ninth is
        // not looked at.
        if (c == '\0' || !std::strchr(kAllowed[i], c)) return -1;
        if (c == '-') continue;
        switch (i) {
        // A small s or t stands for the special bit together with execute, a capital one for the
        // special bit alone; l and L in the group place read like S. "rwsr-xr-x" gives 04755.
        case 2: mode |= c == 'S' ? 04000 : (c == 's' ? 04100 : 0100); break;
        case 5: mode |= (c == 'S' || c == 'l' || c == 'L') ? 02000 : (c == 's' ? 02010 : 010); break;
        case 8: mode |= c == 'T' ? 01000 : (c == 't' ? 01001 : 01); break;
        default: mode |= kBits[i];
        }
    }
    return mode;
}

bool isExecutablePerms(int mode) { return (mode & 0111) != 0; }

// The reverse of permsFromString, without a type letter: 04755 gives "rwsr-xr-x" and 01666 gives
// "rw-rw-rwT". The failure value -1 gives an empty text.
std::string permissionString(int mode) {
    if (mode < 0) return "";
    const auto group = [mode](int r, int w, int x, int special, const char* both, const char* onlySpecial) {
        std::string s;
        s += (mode & r) ? "r" : "-";
        s += (mode & w) ? "w" : "-";
        const bool hx = mode & x, hs = mode & special;
        s += hx && hs ? both : (hx ? "x" : (hs ? onlySpecial : "-"));
        return s;
    };
    return platform::format("%s%s%s", group(0400, 0200, 0100, 04000, "s", "S"), group(040, 020, 010, 02000, "s", "S"),
                            group(04, 02, 01, 01000, "t", "T"));
}

// A set mask bit keeps the bit of current, a clear one takes it from newMode. With current 0664,
// newMode 0700 and mask 0022 the result is 0700 | 0020 = 0720.
int getChangedPermissions(int current, int newMode, int mask) {
    if (mask == 0) return newMode;
    return (newMode & ~mask & 07777) | (current & mask & 07777);
}

// Writes the change as a chmod mode, with masked bits named in no clause. For newMode 0755 and
// mask 0022 the owner is unmasked and gets "u=rwx"; group and others share "go+rx", and their
// special bits are cleared: "u=rwx,go+rx,g-s,o-t".
std::string getPermChangeString(int newMode, int mask) {
    // Without a mask a plain octal number says it all: "644", or "4755" with a special bit.
    if (mask == 0) return platform::format("%03o", newMode & 07777);
    const int on = newMode & ~mask & 07777;
    const int off = ~newMode & ~mask & 07777;

    // One of owner, group and others. isFree means that none of its bits is masked, so "=" may set
    // it as a whole. done marks a class already written in an earlier "=" clause; onUsed and
    // offUsed mark its "+" or "-" letters as already written.
    struct Class {
        int bits;
        int r, w, x, special;
        char specialLetter;
        bool isFree;
        std::string onLetters, offLetters;
        bool onUsed = false, offUsed = false, done = false;
    };
    const auto letters = [](const Class& c, int set) {
        std::string s;
        if (set & c.r) s += 'r';
        if (set & c.w) s += 'w';
        if (set & c.x) s += 'x';
        if (set & c.special) s += c.specialLetter;
        return s;
    };
    Class u{04700, 0400, 0200, 0100, 04000, 's', false, {}, {}};
    Class g{02070, 040, 020, 010, 02000, 's', false, {}, {}};
    Class o{01007, 04, 02, 01, 01000, 't', false, {}, {}};
    for (Class* c : {&u, &g, &o}) {
        c->isFree = (mask & c->bits) == 0;
        c->onLetters = letters(*c, on);
        c->offLetters = letters(*c, off);
    }

    std::vector<std::string> clauses;
    // Owner.
    if (u.isFree) {
        std::string who = "u";
        // A class may join only when it is free too, because "=" would also overwrite its masked
        // bits. Equal letters suffice as a test: s stands for the proper special bit in both owner
        // and group, and t occurs only in others.
        if (g.isFree && g.onLetters == u.onLetters) {
            who += 'g';
            g.done = true;
        }
        if (o.isFree && o.onLetters == u.onLetters) {
            who += 'o';
            o.done = true;
        }
        clauses.push_back(who + "=" + u.onLetters);
    } else {
        // A partly masked class gets separate "+" and "-" clauses, and only for letters it has.
        // The member pointers let one function serve both. When all three classes match, "ug"
        // turns into "a": newMode 0444 with mask 0111 starts with "a+r".
        const auto clause = [&](const std::string& mine, std::string Class::*field, bool Class::*used, char op) {
            if (mine.empty()) return;
            std::string who = "u";
            if (!g.isFree && g.*field == mine) {
                who += 'g';
                g.*used = true;
            }
            if (!o.isFree && o.*field == mine) {
                who = who == "ug" ? "a" : who + "o";
                o.*used = true;
            }
            clauses.push_back(who + op + mine);
        };
        clause(u.onLetters, &Class::onLetters, &Class::onUsed, '+');
        clause(u.offLetters, &Class::offLetters, &Class::offUsed, '-');
    }
    // Group.
    if (!g.done) {
        if (g.isFree) {
            std::string who = "g";
            if (o.isFree && o.onLetters == g.onLetters) {
                who += 'o';
                o.done = true;
            }
            clauses.push_back(who + "=" + g.onLetters);
        } else {
            // Letters that already went out together with the owner's are skipped; the rest may
            // still be shared with others.
            const auto clause = [&](const std::string& mine, bool used, std::string Class::*field,
                                    bool Class::*otherUsed, char op) {
                if (mine.empty() || used) return;
                std::string who = "g";
                if (!o.isFree && !(o.*otherUsed) && o.*field == mine) {
                    who += 'o';
                    o.*otherUsed = true;
                }
                clauses.push_back(who + op + mine);
            };
            clause(g.onLetters, g.onUsed, &Class::onLetters, &Class::onUsed, '+');
            clause(g.offLetters, g.offUsed, &Class::offLetters, &Class::offUsed, '-');
        }
    }
    // Others.
    if (!o.done) {
        if (o.isFree) {
            clauses.push_back("o=" + o.onLetters);
        } else {
            if (!o.onLetters.empty() && !o.onUsed) clauses.push_back("o+" + o.onLetters);
            if (!o.offLetters.empty() && !o.offUsed) clauses.push_back("o-" + o.offLetters);
        }
    }
    // A mask that covers all bits leaves no clause and gives an empty text.
    std::string result;
    for (const auto& c : clauses) {
        if (!result.empty()) result += ',';
        result += c;
    }
    return result;
}

int needs_escape(int c, int highBitOnly) {
    // Where char is signed, a high byte arrives as a negative int; the cast restores its value
    // from 0 to 255.
    const auto b = static_cast<unsigned char>(c);
    // A backslash is never escaped itself, so text that is already escaped passes through without
    // its backslashes being doubled.
    if (b == '\\') return 0;
    if (b & 0x80) return 1;
    if (highBitOnly) return 0;
    return (b == ' ' || b < 0x20 || b == 0x7F) ? 1 : 0;
}

// Looks at each byte alone, without regard to a backslash before it. A result of 1 therefore does
// not mean that new_escaped_string would add anything.
int check_for_escaped_chars(const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (needs_escape(bytes[i], 0)) return 1;
    return 0;
}

// Allocates nothing: the caller provides destination, with room for 2 * length + 1 bytes, the
// worst case plus the NUL. It must not overlap source, since the output can run ahead of the
// input. A byte right after a backslash gets no second one. The returned count leaves out the NUL.
std::size_t new_escaped_string(const char* source, char* destination, std::size_t length, int highBitOnly) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (needs_escape(source[i], highBitOnly) && !(i > 0 && source[i - 1] == '\\')) destination[n++] = '\\';
        destination[n++] = source[i];
    }
    destination[n] = '\0';
    return n;
}

// ---- HFS metadata of local files ------------------------------------------------

namespace {

// errorMessageForOSErr has a text for each of the error values here. A code added to this list
// needs a case there too, or it is logged as unknown.
constexpr OSErr kNoErr = 0;
constexpr OSErr kIoErr = -36;
constexpr OSErr kBadNameErr = -37;
constexpr OSErr kFileNotFoundErr = -43;
constexpr OSErr kVolumeLockedErr = -46;
constexpr OSErr kDirNotFoundErr = -120;
constexpr OSErr kAccessDeniedErr = -5000;
constexpr OSErr kObjectTypeErr = -5025;

OSErr osErrFromErrno(int e) {
    switch (e) {
    case 0: return kNoErr;
    case ENOENT: return kFileNotFoundErr;
    case ENOTDIR: return kDirNotFoundErr;
    case EACCES:
    case EPERM: return kAccessDeniedErr;
    case EROFS: return kVolumeLockedErr;
    case ENAMETOOLONG: return kBadNameErr;
    case EISDIR: return kObjectTypeErr;
    // Every other errno becomes the general I/O error, so the exact cause is lost to the caller.
    default: return kIoErr;
    }
}

// The Finder information of a file (not a folder), links followed. Reading
// it also tells whether the file is there.
OSErr fileFinderInfo(const std::string& bytes, platform::FinderInfo& info) {
    // Read into a local first, so that info stays unchanged when an error is returned, including
    // the one for a folder.
    platform::FinderInfo read{};
    if (const int e = platform::readFinderInfo(bytes, read, true); e != 0) return osErrFromErrno(e);
    bool isDirectory = false;
    if (platform::FileManager::exists(bytes, &isDirectory) && isDirectory) return kObjectTypeErr;
    info = read;
    return kNoErr;
}

OSErr setCode(const std::string& path, OSType code, bool creator) {
    if (path.empty()) return kNoErr;
    const std::string bytes = localString(path);
    platform::FinderInfo info{};
    // The whole record is read before one code in it is changed, because it is written back as a
    // whole; the other code and the flags would be lost otherwise. An empty path does nothing and
    // counts as success.
    if (const OSErr err = fileFinderInfo(bytes, info); err != kNoErr) return err;
    if (creator)
        platform::setFinderInfoCreator(info, code);
    else
        platform::setFinderInfoType(info, code);
    return osErrFromErrno(platform::writeFinderInfo(bytes, info));
}

std::optional<std::string> codeForPath(const std::string& path, bool creator) {
    if (path.empty()) return std::nullopt;
    platform::FinderInfo info{};
    if (fileFinderInfo(localString(path), info) != kNoErr) return std::nullopt;
    const OSType code = creator ? platform::finderInfoCreator(info) : platform::finderInfoType(info);
    // Zero means that no code is set, so it is answered like an unreadable file: with no text.
    if (code == 0) return std::nullopt;
    return osTypeToFourCharCode(code);
}

}   // namespace

int getHFSDatesForPath(const std::string& path, std::optional<platform::CalendarDate>* creationDate,
                       std::optional<platform::CalendarDate>* /*backupDate*/) {
    if (path.empty()) return 0;
    const std::string bytes = localString(path);
    std::string error;
    // A missing birth time is not an error: the call returns 0 and leaves creationDate as it was,
    // so the caller must test the value itself. An empty path does the same.
    const auto attributes = platform::FileManager::attributes(bytes, false, &error);
    if (!attributes) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return -1;
    }
    // Linux keeps no backup dates; the creation date only where the file
    // system records birth times.
    if (creationDate && attributes->hasCreationDate)
        *creationDate = dateWithUnixTime(static_cast<long long>(attributes->creationDate.unixTime()));
    return 0;
}

std::optional<std::string> errorMessageForOSErr(int code) {
    switch (code) {
    case 0: return std::nullopt;
    case -35: return "No such volume";
    case -36: return "error";
    case -37: return "Bad filename";
    case -43: return "File not found";
    case -44: return "Hardware volume lock";
    case -45: return "File is locked";
    case -46: return "Software volume lock";
    case -120: return "Directory not found or incomplete pathname";
    case -5000: return "User does not have the correct access";
    case -5025: return "Object was a directory";
    // An unknown code gives no text, just like 0; only the log line tells them apart.
    default: platform::logLine(0, platform::format("UNKNOWN ERROR %d\n", code)); return std::nullopt;
    }
}

std::string osTypeToFourCharCode(OSType code) {
    // The highest byte comes first: 0x54455854 gives "TEXT". Bytes above 127 are read as Mac Roman
    // characters and may take several bytes each in the resulting UTF-8.
    const unsigned char bytes[4] = {static_cast<unsigned char>(code >> 24), static_cast<unsigned char>(code >> 16),
                                    static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
    return platform::TextEncoding::decode(bytes, 4, platform::TextEncoding::MacOSRoman).value_or("");
}

OSType stringToOSType(const std::string& text) {
    const auto bytes = platform::TextEncoding::encode(text, platform::TextEncoding::MacOSRoman);
    if (!bytes) return 0;
    OSType code = 0;
    // Short texts are filled with zero bytes at the end, so "abc" gives 0x61626300; bytes after
    // the fourth are ignored. A text that Mac Roman cannot express gives 0.
    for (std::size_t i = 0; i < 4; ++i) code = (code << 8) | (i < bytes->size() ? (*bytes)[i] : 0);
    return code;
}

OSErr setTypeStringForPath(const std::string& type, const std::string& path) {
    // A text that converts to 0 is written as well, and typeCodeForPath then finds no type.
    return setTypeCodeForPath(stringToOSType(type), path);
}

OSErr setTypeCodeForPath(OSType type, const std::string& path) { return setCode(path, type, false); }

OSErr setCreatorStringForPath(const std::string& creator, const std::string& path) {
    return setCreatorCodeForPath(stringToOSType(creator), path);
}

OSErr setCreatorCodeForPath(OSType creator, const std::string& path) { return setCode(path, creator, true); }

OSErr hfsInfoForPath(const std::string& path, std::string* kind, std::string* type, std::string* creator,
                     std::string* /*aliasTarget*/) {
    if (path.empty()) return kNoErr;
    const std::string bytes = localString(path);
    platform::FinderInfo probe{};
    // This first reading stops the call before any output is set when the file cannot be reached.
    // It accepts folders, unlike fileFinderInfo below.
    if (const int e = platform::readFinderInfo(bytes, probe, true); e != 0) return osErrFromErrno(e);
    // Linux has no Finder aliases, so the alias target is never set.
    if (kind) {
        const std::string k = platform::kindStringForPath(bytes);
        if (k.empty())
            platform::logLine(0, platform::format("Could not get kind string for %s\n", bytes));
        else
            *kind = k;
    }
    platform::FinderInfo info{};
    // For a folder the call ends here with an error, but kind has been filled in by then. A code
    // of zero leaves the caller's string as it was, and each output pointer may be null.
    if (const OSErr err = fileFinderInfo(bytes, info); err != kNoErr) return err;
    if (const OSType t = platform::finderInfoType(info); t != 0 && type) *type = osTypeToFourCharCode(t);
    if (const OSType c = platform::finderInfoCreator(info); c != 0 && creator) *creator = osTypeToFourCharCode(c);
    return kNoErr;
}

std::optional<std::string> typeCodeForPath(const std::string& path) { return codeForPath(path, false); }

std::optional<std::string> creatorCodeForPath(const std::string& path) { return codeForPath(path, true); }

// Has three results, so compare with 1: the -1 for an empty path or a failed reading would also
// count as true. The information is read directly because fileFinderInfo refuses folders.
int hasBundleBit(const std::string& path) {
    if (path.empty()) return -1;
    platform::FinderInfo info{};
    if (platform::readFinderInfo(localString(path), info, true) != 0) return -1;
    return (platform::finderInfoFlags(info) & platform::kFinderFlagHasBundle) ? 1 : 0;
}

}   // namespace tessaray
