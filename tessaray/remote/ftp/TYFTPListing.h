// The reader of FTP listing lines. Servers answer LIST in many layouts; the
// site knows which one its server uses (TYFTPStyle) and every line is cut
// into fields by the rules of that style, in place in the listing's bytes
// (the fields are views into the line), without copying the line.
//
// The work is in two steps:
// - ftpCutLine: the fields of one line (texts, numbers, the date's parts,
//   the kind of entry), nothing else touched: no reps, no dates made, no
//   names converted;
// - tokenizeFTPLine: ftpCutLine, then the line becomes an entry of the listed
//   folder, reusing the entry of the previous listing when the name is
//   already known.
//
// Long listings ("ls -l" and its relatives) are read by finding the date:
// the first place where a date stands after a number (the size, or a
// device's numbers) and before a name. Owner and group are what lies
// between the link count and the size; the name is the rest of the line
// after the date. Dates are read in the forms servers print: "Mar  2 12:00",
// "Mar  2  2014", "Mar 2 2014", "2 Mar 12:00", "2005-04-08 11:22" (with
// seconds and a zone or without a time), "04-08 11:22", "09-26 2000",
// "3 29 03:26", "1999/10/12", times from "0:23" to "24:00".
//
// A line that does not read is dropped and the listing goes on; only a
// listing whose last line has no line feed ends before that line. A name
// holding "/", a CR or a zero byte is never an entry of the listed folder (a
// server could list "../../x" or "a/b", and a name with a CR is not the name
// the line shows): its line is skipped. "." is the listed folder itself,
// ".." is skipped.
#pragma once

#include "tessaray/model/TYFileRep.h"
#include "platform/core/CalendarDate.h"
#include "platform/core/TextEncoding.h"
#include "tessaray/remote/shell/TYListingParser.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessaray {

class TYFileSystemRep;
class TYFTPFileRep;

// The bounds on one folder's listing, which a server may make as long as it
// likes. A listing with a longer line than kFTPMaxListingLineBytes, or more
// bytes than kFTPMaxListingBytes, is not read: the load fails with an error
// that names the folder. A folder gets at most kFTPMaxListingEntries
// entries: the rest of its listing is left out, and the user is told.
// At most kFTPMaxListingLines lines are read (room for entries that take
// two lines, and for lines that are no entries).
constexpr std::size_t kFTPMaxListingEntries = 1000000;
constexpr std::size_t kFTPMaxListingLineBytes = 64 * 1024;
constexpr std::size_t kFTPMaxListingBytes = 256 * 1024 * 1024;
constexpr std::size_t kFTPMaxListingLines = 2 * kFTPMaxListingEntries + 1024;

struct TYFTPListingLimits {
    std::size_t entries = kFTPMaxListingEntries;
    std::size_t lineBytes = kFTPMaxListingLineBytes;
    std::size_t bytes = kFTPMaxListingBytes;
    std::size_t lines = kFTPMaxListingLines;
};
// The limits in force: the constants above. Tests make them smaller, before
// any listing is read.
TYFTPListingLimits& ftpListingLimits();

// The fields of one cut line. Texts are views into the line; a field the
// line does not have is empty (permText: the style has no such column).
struct TYFTPLineFields {
    enum Outcome {
        Entry,   // the fields describe an entry
        Skip,    // the line describes nothing, or cannot be read; go on with the next one
        End,     // the listing ends here (no line feed)
    };
    Outcome outcome = Skip;
    std::string_view permText;   // the permission column (the line start)
    std::string_view name;
    std::string_view owner;
    std::string_view group;
    std::string_view dateText;   // the date as the line shows it
    TYListedDate date;
    std::string_view linkTo;
    TYFileType type = TYFileType::Unset;
    double size = -1;          // -1: unknown
    std::uint64_t bytes = 0;   // the size exactly (when size is not -1)
    TYRepStatus status = TYRepStatus::Valid;
    int permissions = 0;
    // Long listings only: where the owner column begins (just after the
    // link count) and where the field after the owner begins. The width
    // between them is the site's owner column width.
    const char* ownerColumnStart = nullptr;
    const char* afterOwner = nullptr;
};

// Cuts the line that starts at `line` (the listing ends at `end`); nothing
// of the line is changed. Answers the line feed that ends the line (a VMS
// name whose fields follow on the next line ends with that line), or null
// when there is none (then outcome is End).
char* ftpCutLine(char* line, char* end, int ownerWidth, int style, TYFTPLineFields* fields);

// Whether a line that gave no entry is the rest of the line before it: a
// name holding a line feed splits its line in two, and the first part is
// not the name. Long listings: the line does not begin with a mode (nor
// with "total"); DOS: it does not begin with a digit.
bool ftpIsBrokenLine(std::string_view line, int style);

// Reads the line at `line` into the folder's tree (see the file comment):
// a folder named in the listing reuses its old entry (status kept) or is the
// site's folder for the joined path (status -1); any other entry reuses its
// old entry or is a new TYFTPFileRep. Old entries are those of oldChildren,
// or, when that is null, the folder's children as they are. A non-empty owner is added to owners
// once. Answers the line feed that ends the line, or null when the listing
// ends. isSubthread has no effect here.
char* tokenizeFTPLine(char* line, char* end, const platform::Ref<TYFileSystemRep>& site, const std::string& path,
                      TYFileRep::FileDict& newChildren, const TYFileRep::FileDict* oldChildren,
                      const platform::Ref<TYFTPFileRep>& folder, int isRoot, int ownerWidth, int style, int isSubthread,
                      StringArray* owners, platform::StringEncoding encoding);

// The walk of one listing into the new children of the listed folder: each
// line is cut (ftpCutLine) and becomes an entry as tokenizeFTPLine makes it.
// On long listings and DOS ones a line read as an entry waits for the next
// line: when that is the rest of it (ftpIsBrokenLine: a name holding a line
// feed), neither makes an entry. finish() puts in the entry still waiting.
//
// Into new children that start empty, the entries of a listing in no order
// of names are gathered from the first name out of order on, and go into
// newChildren in name order by finish() (or, when the reading stops on an
// exception, when the reader goes): such a listing costs no search of the
// children's tree per entry. A listing in name order goes in as it is read.
class TYFTPListingReader {
public:
    TYFTPListingReader(const platform::Ref<TYFileSystemRep>& site, const std::string& path,
                       TYFileRep::FileDict& newChildren, const TYFileRep::FileDict* oldChildren,
                       const platform::Ref<TYFTPFileRep>& folder, int isRoot, int ownerWidth, int style,
                       StringArray* owners, platform::StringEncoding encoding);
    ~TYFTPListingReader();
    TYFTPListingReader(const TYFTPListingReader&) = delete;
    TYFTPListingReader& operator=(const TYFTPListingReader&) = delete;
    // Reads the line at `line` (the listing ends at `end`): answers the line
    // feed that ends it, or null when the listing ends there.
    char* read(char* line, char* end);
    void finish();
    // Whether an entry was left out: the folder had as many entries as a
    // listing may give (ftpListingLimits().entries) and the listing named
    // another one. Nothing more needs reading then.
    bool leftOut() const { return leftOut_; }

private:
    void applyPending();
    void apply(const TYFTPLineFields& f);
    // The entry of that name the listing gave so far; null when none.
    platform::Ref<TYFileRep> listed(const std::string& name) const;
    // How many names the listing gave so far.
    std::size_t listedCount() const;
    // The index of the gathered entry of that name in gathered_; npos when none.
    std::size_t gatheredIndex(std::string_view name) const;
    // Puts the gathered entries into newChildren, in name order.
    void publish();
    // The rep of a folder named in the listing that the folder had no
    // child of that exact name for.
    platform::Ref<TYFTPFileRep> newFolder(const std::string& name);
    // Stores the entry under its name.
    void store(std::string name, const platform::Ref<TYFTPFileRep>& entry);

    platform::Ref<TYFileSystemRep> site_;
    const std::string& path_;
    TYFileRep::FileDict& newChildren_;
    const TYFileRep::FileDict* oldChildren_;
    platform::Ref<TYFTPFileRep> folder_;
    int isRoot_;
    int ownerWidth_;
    int style_;
    StringArray* owners_;
    platform::StringEncoding encoding_;
    TYListingDateMaker dates_;
    std::string separator_;
    bool waits_ = false;   // lines wait for the next one
    std::size_t maxEntries_;
    bool leftOut_ = false;
    bool hasPending_ = false;
    TYFTPLineFields pending_;
    std::string homePath_;
    bool caseSensitive_ = true;
    // The old children by their lower-cased names, made when first needed
    // (sites that ignore letter case).
    std::optional<std::unordered_map<std::string, platform::Ref<TYFileRep>>> lowered_;
    // The entries gathered for newChildren (see the class comment), one per
    // name, the last entry listed under it; their names by hash (open
    // addressing: index + 1 into gathered_, 0 when free). mayGather_: the new
    // children started empty; gathers_: the listing is being gathered.
    bool mayGather_ = false;
    bool gathers_ = false;
    std::vector<std::pair<std::string, platform::Ref<TYFileRep>>> gathered_;
    std::vector<std::uint32_t> slots_;
    bool gatheredInOrder_ = true;
};

// The bits of one VMS protection field ("RWED"): R 4, W 2, E 1.
int _vmsPermValue(std::string_view field);

}   // namespace tessaray
