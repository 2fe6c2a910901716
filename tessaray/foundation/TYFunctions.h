// Shared free functions of Tessaray: the sort function behind every file
// list, listing dates, size and duration texts, decoding of raw names,
// version numbers, permission texts and escaping, and the HFS metadata of
// local files (type and creator codes, kind texts, creation dates).
#pragma once

#include "tessaray/foundation/TYSortKey.h"
#include "platform/core/CalendarDate.h"
#include "platform/core/Date.h"
#include "platform/core/TextEncoding.h"
#include "platform/core/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <type_traits>

namespace tessaray {

// ---- Sorting -----------------------------------------------------------------

// Sort direction of the viewers: negative reverses every order of
// compareItem; zero or positive is the normal order. Main thread.
extern int _globalSortFlip;

// What compareItem looks at in a rep.
struct TYSortFields {
    std::string_view name;
    std::optional<platform::Date> modifyDate;   // none: older than any date
    double fSize = -1;                          // negative: unknown
    std::string_view owner;
    std::string_view group;
};

// Ordering of two reps for a sorted list: -1 when a comes first, 1 when b
// does, 0 when equal. Names compare without regard to case, names starting
// with "." after the others; newer and larger entries come first; equal keys
// fall back to the names; the order is reversed while _globalSortFlip is
// negative; an unknown key answers 0.
int compareItem(const TYSortFields& a, const TYSortFields& b, TYSortKey sortKey);

namespace tyfunctions_detail {
inline std::optional<platform::Date> sortDate(const std::optional<platform::Date>& d) { return d; }
inline std::optional<platform::Date> sortDate(const platform::Date& d) { return d; }
inline std::optional<platform::Date> sortDate(const platform::CalendarDate& d) { return d.date(); }
inline std::optional<platform::Date> sortDate(const std::optional<platform::CalendarDate>& d) {
    if (!d) return std::nullopt;
    return d->date();
}
template <class P>
requires requires(const P& p) {
    *p;
    static_cast<bool>(p);
}
std::optional<platform::Date> sortDate(const P& p) {
    if (!p) return std::nullopt;
    return sortDate(*p);
}
}   // namespace tyfunctions_detail

// compareItem of two reps (or references to reps) that answer filename(),
// modifyDate(), fSize(), fileOwner() and fileGroup().
template <class Rep>
requires requires(const Rep& r) { r.filename(); }
int compareItem(const Rep& a, const Rep& b, TYSortKey sortKey) {
    // Only the fields the key needs are fetched.
    const auto fields = [sortKey](const Rep& r, const std::string& name, const std::string& owner,
                                  const std::string& group) {
        TYSortFields f;
        f.name = name;
        if (sortKey == TYSortByModificationDate) f.modifyDate = tyfunctions_detail::sortDate(r.modifyDate());
        if (sortKey == TYSortBySize) f.fSize = r.fSize();
        f.owner = owner;
        f.group = group;
        return f;
    };
    const std::string an = a.filename(), bn = b.filename();
    const std::string ao = sortKey == TYSortByOwner ? std::string(a.fileOwner()) : std::string();
    const std::string bo = sortKey == TYSortByOwner ? std::string(b.fileOwner()) : std::string();
    const std::string ag = sortKey == TYSortByGroup ? std::string(a.fileGroup()) : std::string();
    const std::string bg = sortKey == TYSortByGroup ? std::string(b.fileGroup()) : std::string();
    return compareItem(fields(a, an, ao, ag), fields(b, bn, bo, bg), sortKey);
}
template <class Rep>
requires requires(const Rep& r) { r->filename(); }
int compareItem(const Rep& a, const Rep& b, TYSortKey sortKey) { return compareItem(*a, *b, sortKey); }

// The reverse of the objects' own order (b compared with a): -1, 0 or 1.
template <class T> int inverseCompareItem(const T& a, const T& b, void* /*context*/ = nullptr) {
    if (b < a) return -1;
    if (a < b) return 1;
    return 0;
}

// ---- Listing dates -------------------------------------------------------------

// Where the listing-date rules read "now" (the system time unless replaced;
// tests put in a fixed moment). nullptr restores the system time.
using TYNowFunction = platform::Date (*)();
void setListingDateNow(TYNowFunction now);
// "Now" as the listing-date rules read it.
platform::Date listingDateNow();

// Refreshes the year cutoff of getDateFromUnixString (now plus two days)
// when more than an hour has passed since it was last computed.
void resetStaticDates();
// The year cutoff as last computed (none before the first resetStaticDates).
std::optional<platform::CalendarDate> curDate();

// The date of a listing's date column in the local time zone: "Mmm dd hh:mm"
// in the current year (one year earlier when that is after the cutoff), or
// "Mmm dd  yyyy" at midnight. None when the text has neither form.
std::optional<platform::CalendarDate> getDateFromUnixString(const char* text);

// ---- Texts -------------------------------------------------------------------------

// Remaining-time text: "" for 0, "%d seconds" up to 60, "%d minutes, %d
// seconds" up to 3600, else "%d hours, %d minutes, %d seconds" (localized).
std::string timeString(unsigned int seconds);
// Size text: "%.2fMB" above 102400 bytes, "%.1fKB" above 10240, else
// "%i bytes" (localized).
std::string stringForSize(double bytes);

// The bytes decoded in the encoding; none for empty data or bytes not valid in it.
std::optional<std::string> getStringFromData(const platform::Data& data, platform::StringEncoding encoding);
// A raw name or message decoded: UTF-8 when asked for and valid, plain ASCII
// as it is, else the encoding, else the default C-string encoding. None for
// a null or empty text.
std::optional<std::string> getStringFromCharBuffer(const char* text, platform::StringEncoding encoding);
// The bytes of a command for a site in the encoding: its UTF-8 text
// converted (lossy: what the encoding lacks becomes "?"; strict: nothing
// then), while bytes that are no UTF-8 text pass unchanged: they come from
// names the site listed that were not valid in its encoding, and go back
// as the site wrote them.
std::optional<platform::Data> siteBytes(std::string_view text, platform::StringEncoding encoding, bool lossy);

// Kills (SIGKILL) the process group of every child of the process whose
// group id is above 1, never the caller's own group. 1 when every kill
// succeeded, else 0.
int killProcessGroupWithTerm(pid_t parent);

// Property-list pass-through: answer the value itself.
platform::Value convertValue(const platform::Value& value);
platform::Value convertDict(const platform::Value& dict);
platform::Value convertArray(const platform::Value& array);
platform::Value convertString(const platform::Value& string);

// "3.0.8" -> 3080: components weighted 1000, 100, 10, 1 (further ones 0).
int versionNumberFromString(const std::string& version);

// ---- Permissions and escaping --------------------------------------------------

// Mode bits of a listing's mode column ("rwxr-xr-x"; with typeLetter set a
// type letter comes first, "drwxr-xr-x"); -1 when the text is not one.
int permsFromString(const char* text, int typeLetter);
// Whether any execute bit is set.
bool isExecutablePerms(int mode);
// Nine letters "rwsr-xr-x" of the mode; "" for a negative mode.
std::string permissionString(int mode);
// The mode a file of mode current gets when newMode is applied to the bits
// outside mask (the mixed bits of a selection keep their current value).
int getChangedPermissions(int current, int newMode, int mask);
// The chmod argument that applies newMode outside mask: octal ("644") with a
// zero mask, else symbolic clauses ("u=rwx,go+rx,g-s,o-t").
std::string getPermChangeString(int newMode, int mask);

// 1 when the byte must get a backslash: never a backslash; with highBitOnly
// the bytes above 127 only; else those, white space and control characters.
int needs_escape(int c, int highBitOnly);
// 1 when any of the bytes needs escaping.
int check_for_escaped_chars(const char* bytes, std::size_t length);
// Copies source to destination with a backslash in front of every byte that
// needs one (unless a backslash precedes it already), NUL-terminates it and
// answers its length. The destination holds 2 * length + 1 bytes.
std::size_t new_escaped_string(const char* source, char* destination, std::size_t length, int highBitOnly);

// ---- HFS metadata of local files ------------------------------------------------
// Result codes are File Manager codes: 0 success, negative errors (see
// errorMessageForOSErr).

using OSErr = std::int16_t;
using OSType = std::uint32_t;

// The creation (birth) date of the path itself, links not followed, when the
// file system records one; a backup date is never known here. 0 on success
// (also for an empty path), -1 on failure.
int getHFSDatesForPath(const std::string& path, std::optional<platform::CalendarDate>* creationDate,
                       std::optional<platform::CalendarDate>* backupDate);
// The text of a File Manager result code; none for 0 and unknown codes.
std::optional<std::string> errorMessageForOSErr(int code);
// Four-character text of a code ("APPL"), bytes read as Mac OS Roman.
std::string osTypeToFourCharCode(OSType code);
// Code of a four-character text (Mac OS Roman); shorter texts leave the low
// bytes 0; 0 when the text cannot be encoded.
OSType stringToOSType(const std::string& text);
OSErr setTypeStringForPath(const std::string& type, const std::string& path);
OSErr setTypeCodeForPath(OSType type, const std::string& path);
OSErr setCreatorStringForPath(const std::string& creator, const std::string& path);
OSErr setCreatorCodeForPath(OSType creator, const std::string& path);
// Kind, type and creator texts of a path (outputs may be null; each is left
// untouched when there is nothing to give). There are no aliases here, so
// aliasTarget is never set. Folders answer -5025 after their kind.
OSErr hfsInfoForPath(const std::string& path, std::string* kind, std::string* type, std::string* creator,
                     std::string* aliasTarget);
std::optional<std::string> typeCodeForPath(const std::string& path);
std::optional<std::string> creatorCodeForPath(const std::string& path);
// 1 when the Finder flags have the has-bundle bit, 0 when not (or the file
// has no Finder information), -1 on error.
int hasBundleBit(const std::string& path);

}   // namespace tessaray
