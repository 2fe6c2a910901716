// The reader of long listing lines ("ls -l" format) of shell sites.
//
// One line:  mode  links  owner  group  size  date  name [-> target]
//  - mode: a type letter and nine permission letters, then a blank, "+" (an
//    access list) or "." (a security context), then blanks;
//  - size: decimal digits after an optional "-"; for "b" and "c" a device
//    number: major, "," or a blank, minor in decimal or "0x" hexadecimal;
//  - date: the 12 characters from the first non-blank after the size
//    ("Mmm dd hh:mm" or "Mmm dd  yyyy"); the name starts one character after
//    them and runs to the line end, blanks included; a link's name ends at
//    the first " -> ".
// Listings without a group column are read by a second try that takes the
// group as the size; an owner that runs into the group (or holds a blank) is
// cut at the owner column's width. A line that still has no number for its
// size is no listing line (the walk drops it and reads on).
//
// Names and link texts are kept as the bytes the host printed: a name is
// never rewritten into another name, and a link text is never interpreted.
#pragma once

#include "tessaray/model/TYFileRep.h"
#include "platform/core/CalendarDate.h"
#include "platform/core/TextEncoding.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessaray {

class TYFileSystemRep;
class TYRexecFileRep;

// The date of a listing line as its parts.
struct TYListedDate {
    int year = 0;    // 0: not given (a recent file: this year, or last year for a date ahead)
    int month = 0;   // 1-12; 0: no date
    int day = 0;
    int hour = 0;   // 24 (with minute 0): the end of the day
    int minute = 0;
    int second = 0;
    bool hasZone = false;   // the date names its zone: zoneOffset seconds east of Greenwich
    int zoneOffset = 0;
    explicit operator bool() const { return month != 0; }
};

// "Jan" to "Dec" in any letter case: 1 to 12; 0 for any other word.
int tyMonthOfName(std::string_view word);

// Makes the dates of one listing: a date without a year is of this year, or
// of the year before when it lies more than two days ahead (the rule of
// getDateFromUnixString). None for a day the calendar does not have.
class TYListingDateMaker {
public:
    TYListingDateMaker();
    std::optional<platform::CalendarDate> date(const TYListedDate& parts);
    // The 12 characters of a long listing's date column ("Mmm dd hh:mm" or
    // "Mmm dd  yyyy"), as getDateFromUnixString reads them.
    std::optional<platform::CalendarDate> unixDate(std::string_view text);

private:
    std::optional<platform::CalendarDate> make(int year, const TYListedDate& parts);

    platform::TimeZone zone_;
    int year_ = 0;
    double cutoff_ = 0;   // seconds since 1970
    // The days made so far: when the clock does not change on a day, its
    // times are its start plus the time of day (the system's conversion of
    // a local time reads the zone's file again each time).
    struct Day {
        double start = 0;
        bool plain = false;
    };
    std::unordered_map<int, Day> days_;
    // The months made so far: a month in which the clock does not change
    // has each day's start one day after the day before (its first day's
    // start is the month's), so that a listing of many days asks the
    // system's conversion once a month instead of twice a day.
    struct Month {
        double start = 0;
        bool plain = false;
    };
    std::unordered_map<int, Month> months_;
    // The last date made, for the lines of one moment.
    int lastYear_ = 0;
    TYListedDate lastParts_;
    std::optional<platform::CalendarDate> lastDate_;
};

// One parsed line, its texts as raw bytes.
struct TYListingEntry {
    char typeLetter = 0;
    std::string mode;   // the ten mode characters
    std::string linkCount;
    std::string owner;
    std::string group;                            // empty when the listing has no group column
    std::string sizeText;                         // the size column (the device number of a device)
    std::string dateText;                         // the 12 date characters
    std::optional<platform::CalendarDate> date;   // none when they are not a date
    std::string name;                             // the ls -F marker dropped when asked for
    std::string linkTarget;                       // links only; empty when none
    int permissions = 0;                          // mode bits
    double size = 0;                              // 0 for devices
    bool isDevice = false;
    // Characters from the start of the owner column up to the first
    // character of the group column, in the line as printed; -1 when the
    // line was read without a group column or with the owner cut to a width.
    int ownerColumnWidth = -1;

    // The kind of entry from the type letter: folder 1, device or special
    // file -8, link -1 (-9 when its text is "."), else 107 with an execute
    // bit and 100 without.
    TYFileType fileType() const;
};

// The outcome of reading one line.
struct TYListingLine {
    std::optional<TYListingEntry> entry;   // none: the line is not a listing line
    std::size_t next = 0;                  // where the next line begins (after its line feed)
};

// Reads the line that starts at `start` in text. ownerWidth is the site's
// owner column width (0 or less: not known); typeMarkers drops a trailing
// "/" or "*" of the last field (listings made with ls -F).
// Dates are made with `dates` (one for the whole listing), or a maker of
// the call's own.
TYListingLine parseListingLine(std::string_view text, std::size_t start, int ownerWidth, bool typeMarkers,
                               TYListingDateMaker* dates = nullptr);

// Whether a name read from a listing can stand for an entry of the listed
// folder: not empty, no "/" and no NUL byte (such a line is no entry at
// all). A name may hold CR and LF: it is listed, and the commands that would
// name it are refused.
bool isListableName(std::string_view name);

// Joins a line that is the rest of the entry's line (isBrokenListingLine) to
// it: to the link text when the entry has one, else to the name after a line
// feed; a link whose name goes on gets its text from the first " -> " of the
// line.
void joinListingLine(TYListingEntry& entry, std::string_view line);

// A raw name or link text in the site's encoding (UTF-8 for 0): ASCII as it
// is, else the encoding, else UTF-8; none when it is in neither.
std::optional<std::string> listingText(std::string_view bytes, platform::StringEncoding encoding);

// Whether a line that is no listing line is the rest of the line before it:
// a name holding a line feed splits its line. Such a line is empty or does not begin with a mode (a
// "total" line is no such rest).
bool isBrokenListingLine(std::string_view line);

// Puts a read entry into the folder's tree: "." updates the folder (not the
// site's root), ".." and unlistable names are skipped, any other entry
// reuses the old child of that name or gets a new rep, is updated and goes
// into newDict. A non-empty owner goes into owners once.
void addListingEntry(TYListingEntry& entry, const platform::Ref<TYFileSystemRep>& site, TYFileRep::FileDict& newDict,
                     const TYFileRep::FileDict& oldDict, const platform::Ref<TYRexecFileRep>& folder, bool isRoot,
                     StringArray& owners, platform::StringEncoding encoding);

// Reads the line at `start` into the folder's tree (addListingEntry).
// Answers where the next line begins, or none when the line is rejected.
std::optional<std::size_t> tokenizeLine(std::string_view text, std::size_t start,
                                        const platform::Ref<TYFileSystemRep>& site, TYFileRep::FileDict& newDict,
                                        const TYFileRep::FileDict& oldDict, const platform::Ref<TYRexecFileRep>& folder,
                                        bool isRoot, int ownerWidth, StringArray& owners,
                                        platform::StringEncoding encoding, bool typeMarkers);

}   // namespace tessaray
