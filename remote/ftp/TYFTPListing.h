// The reader of FTP listing lines. Servers answer LIST in many layouts; the
// site knows which one its server uses (TYFTPStyle) and every line is cut
// into fields by the rules of that style, in place in the listing's bytes
// (the fields are views into the line), without copying the line.
//
// The work is in two steps:
// - ftpCutLine: the fields of one line (texts, numbers, the kind of entry),
//   nothing else touched: no reps, no dates parsed, no names converted;
// - tokenizeFTPLine: ftpCutLine, then the line becomes an entry of the listed
//   folder, reusing the entry of the previous listing when the name is
//   already known.
//
// A line stops at its line feed; a listing whose last line has no line feed
// ends before that line. A name holding "/" or a zero byte is never an
// entry of the listed folder (a server could list "../../x" or "a/b"): its
// line is skipped. "." is the listed folder itself, ".." is skipped.
#pragma once

#include "model/TYFileRep.h"
#include "platform/core/CalendarDate.h"
#include "platform/core/TextEncoding.h"

#include <optional>
#include <string>
#include <string_view>

namespace tessaray {

class TYFileSystemRep;
class TYFTPFileRep;

// The fields of one cut line. Texts are views into the line; a field the
// line does not have is empty (permText: the style has no such column).
struct TYFTPLineFields {
    enum Outcome {
        Entry,   // the fields describe an entry
        Skip,    // the line describes nothing; go on with the next one
        End,     // the listing ends here (no line feed, or a line the style cannot read)
    };
    Outcome outcome = Skip;
    std::string_view permText;        // the permission column (the line start)
    std::string_view name;
    std::string_view owner;
    std::string_view group;
    std::string_view dateText;
    // How dateText is read: null for the 12-character Unix column, else a
    // pattern of the calendar-date parser.
    const char* dateFormat = nullptr;
    std::string_view linkTo;
    TYFileType type = TYFileType::Unset;
    double size = -1;                 // -1: unknown
    TYRepStatus status = TYRepStatus::Valid;
    int permissions = 0;
    // Unix lines only: where the owner column begins (just after the link
    // count) and where the field after the owner begins. The width between
    // them is the site's owner column width.
    const char* ownerColumnStart = nullptr;
    const char* afterOwner = nullptr;
};

// Cuts the line that starts at `line` (the listing ends at `end`). Only
// NetWare lines are changed (lower-cased in place). Answers the line feed
// that ends the line, or null when there is none (then outcome is End).
char* ftpCutLine(char* line, char* end, int ownerWidth, int style, TYFTPLineFields* fields);

// Reads the line at `line` into the folder's tree (see the file comment):
// a folder named in the listing reuses its old entry (status kept) or is the
// site's folder for the joined path (status -1); any other entry reuses its
// old entry or is a new TYFTPFileRep. A non-empty owner is added to owners
// once. Answers the line feed that ends the line, or null when the listing
// ends. isSubthread has no effect here.
char* tokenizeFTPLine(char* line, char* end, const platform::Ref<TYFileSystemRep>& site, const std::string& path,
                      TYFileRep::FileDict& newChildren, const TYFileRep::FileDict* oldChildren,
                      const platform::Ref<TYFTPFileRep>& folder, int isRoot, int ownerWidth, int style,
                      int isSubthread, StringArray* owners, platform::StringEncoding encoding);

// The bits of one VMS protection field ("RWED"): R 4, W 2, E 1.
int _vmsPermValue(std::string_view field);

// The date of a date text in the style's form (see TYFTPLineFields); a date
// before 1970 gets 100 years more. None, logged, when the text does not parse.
std::optional<platform::CalendarDate> ftpDateFromText(std::string_view text, const char* format);

} // namespace tessaray
