#include "remote/ftp/TYFTPListing.h"

#include "foundation/NSArrayAdditions.h"
#include "foundation/TYFunctions.h"
#include "model/TYFileSystemRep.h"
#include "platform/core/Log.h"
#include "remote/ftp/TYFTPFileRep.h"
#include "remote/ftp/TYFTPFileSystemRep.h"
#include "remote/shell/TYListingParser.h"
#include "remote/shell/TYShellTrace.h"

#include <cctype>
#include <cstring>

namespace tessaray {

namespace {

using Fields = TYFTPLineFields;

constexpr std::size_t kUnixDateLength = 12;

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

double numberOf(std::string_view digits) {
    double value = 0;
    for (char c : digits) {
        if (!isDigit(c)) break;
        value = value * 10 + (c - '0');
    }
    return value;
}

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

// ---- the tail: date, name and link target, kind from the permission column ----

void readTail(const Cursor& c, char* p, int style, Fields* f) {
    p = c.skipBlanks(p);
    if (c.end - p <= static_cast<std::ptrdiff_t>(kUnixDateLength)) {
        f->outcome = Fields::Skip;
        return;
    }
    f->dateText = Cursor::view(p, p + kUnixDateLength);
    f->dateFormat = nullptr;
    char* nameStart = p + kUnixDateLength + 1;
    char* nameEnd = c.end;
    if (style == TYFTPStyle::FTPStyleVMSDir)
        if (auto* semicolon = static_cast<char*>(std::memchr(nameStart, ';', static_cast<std::size_t>(nameEnd - nameStart))))
            nameEnd = semicolon;
    std::string_view name = Cursor::view(nameStart, nameEnd);
    const bool isLinkLine = !f->permText.empty() && f->permText[0] == 'l';
    if (isLinkLine) {
        const std::size_t arrow = name.find(" -> ");
        if (arrow != std::string_view::npos) {
            f->linkTo = name.substr(arrow + 4);
            name = name.substr(0, arrow);
            // The "-F" marker of a link.
            if (!name.empty() && name.back() == '@') name.remove_suffix(1);
        }
    }
    f->name = name;

    if (!f->permText.empty()) {
        switch (f->permText[0]) {
        case 'd': case 'D': f->type = TYFileType::Folder; break;
        case 'b': case 'c': f->type = TYFileType::Device; break;
        case 'l': f->type = f->linkTo == "." ? TYFileType::DotLink : TYFileType::UnknownLink; break;
        default: f->type = (f->permissions & 0111) ? TYFileType::ExecutableFile : TYFileType::PlainFile;
        }
    }
    f->outcome = Fields::Entry;
}

// ---- Unix long listings (styles 2, 3, 6, 9, 12, 14, 15 and unknown) ----

// Owner and group from the owner column on; fixed width cuts the owner at
// the site's owner column width. Answers where the size column begins, or
// null when the columns are not there.
char* readOwnerAndGroup(const Cursor& c, char* columnStart, int style, bool fixedWidth, int ownerWidth, Fields* f) {
    char* p;
    if (fixedWidth) {
        if (ownerWidth <= 0 || c.end - columnStart <= ownerWidth) return nullptr;
        char* ownerFrom = c.skipBlanks(columnStart);
        char* ownerTo = columnStart + ownerWidth;
        if (ownerFrom > ownerTo) ownerFrom = ownerTo;
        char* trimmed = ownerTo;
        while (trimmed > ownerFrom && isBlank(trimmed[-1])) --trimmed;
        f->owner = Cursor::view(ownerFrom, trimmed);
        p = c.skipBlanks(ownerTo);
    } else {
        char* ownerFrom = c.skipBlanks(columnStart);
        char* ownerTo = c.wordEnd(ownerFrom);
        f->owner = Cursor::view(ownerFrom, ownerTo);
        p = c.skipBlanks(ownerTo);
    }
    f->afterOwner = p;
    if (style != TYFTPStyle::FTPStyleUnixNoGroup) {
        char* groupTo = c.wordEnd(p);
        f->group = Cursor::view(p, groupTo);
        p = groupTo;
    } else {
        f->group = {};
    }
    return p;
}

// A device number at p: [-]major("," | blank)[blanks](minor | 0x hex).
// Answers where it ends, or null when it is no device number.
char* readDeviceNumber(const Cursor& c, char* p) {
    p = c.skipBlanks(p);
    if (p < c.end && *p == '-') ++p;
    char* majorEnd = c.digitsEnd(p);
    if (majorEnd == p || majorEnd >= c.end || (*majorEnd != ',' && !isBlank(*majorEnd))) return nullptr;
    p = c.skipBlanks(majorEnd + 1);
    if (c.end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        char* hex = p + 2;
        char* q = hex;
        while (q < c.end && std::isxdigit(static_cast<unsigned char>(*q))) ++q;
        return q == hex ? nullptr : q;
    }
    char* minorEnd = c.digitsEnd(p);
    return minorEnd == p ? nullptr : minorEnd;
}

void cutUnix(const Cursor& c, int style, int ownerWidth, Fields* f) {
    char* s = c.begin;
    const std::size_t length = static_cast<std::size_t>(c.end - s);
    if (length < 2) {
        f->outcome = Fields::Skip;
        return;
    }
    const bool executable = s[0] == '-' && std::memchr(s, 'x', std::min<std::size_t>(10, length)) != nullptr;
    Cursor line = c;
    // The type markers of "-F" listings end the name.
    if (line.end[-1] == '/' || (executable && line.end[-1] == '*')) --line.end;

    f->permissions = permissionBits(Cursor::view(s, line.end));
    if (f->permissions < 0) {
        f->permissions = 0;
        f->outcome = Fields::Skip;
        return;
    }
    char* p;
    if (style == TYFTPStyle::FTPStyleMacNoOwner) {
        f->permText = Cursor::view(s, s + 10);
        f->owner = "-";
        f->group = "-";
        p = line.skipBlanks(s + 10);
        p = line.wordEnd(p);
        if (s[0] != 'd') p = line.wordEnd(line.skipBlanks(p));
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
        if (line.skipBlanks(countEnd) >= line.end) {
            f->outcome = Fields::End;
            return;
        }
        f->ownerColumnStart = countEnd;
        p = readOwnerAndGroup(line, countEnd, style, false, ownerWidth, f);
        if (!p) {
            f->outcome = Fields::Skip;
            return;
        }
    }

    if (s[0] == 'b' || s[0] == 'c') {
        p = readDeviceNumber(line, p);
        if (!p) {
            f->outcome = Fields::End;
            return;
        }
        f->size = 0;
    } else {
        bool fixedWidth = false;
        for (;;) {
            char* q = line.skipBlanks(p);
            if (q < line.end && *q == '-') ++q;
            if (q < line.end && isDigit(*q)) {
                char* digitsEnd = line.digitsEnd(q);
                f->size = numberOf(Cursor::view(q, digitsEnd));
                p = digitsEnd;
                break;
            }
            // No number where the size belongs: the owner ran into the group
            // (or holds a blank); read the columns by the owner's width.
            if (fixedWidth || style == TYFTPStyle::FTPStyleMacNoOwner || !f->ownerColumnStart) {
                f->outcome = Fields::Skip;
                return;
            }
            fixedWidth = true;
            p = readOwnerAndGroup(line, const_cast<char*>(f->ownerColumnStart), style, true, ownerWidth, f);
            if (!p) {
                f->outcome = Fields::Skip;
                return;
            }
        }
    }
    readTail(line, p, style, f);
}

// ---- the other styles ----

void cutNetWare(const Cursor& c, Fields* f) {
    for (char* q = c.begin; q < c.end; ++q) *q = static_cast<char>(std::tolower(static_cast<unsigned char>(*q)));
    f->type = c.begin < c.end && c.begin[0] == 'd' ? TYFileType::Folder : TYFileType::PlainFile;
    auto* bracket = static_cast<char*>(std::memchr(c.begin, ']', static_cast<std::size_t>(c.end - c.begin)));
    if (!bracket) {
        f->outcome = Fields::Skip;
        return;
    }
    char* p = c.skipBlanks(bracket + 1);
    char* ownerEnd = c.wordEnd(p);
    f->owner = Cursor::view(p, ownerEnd);
    p = c.skipBlanks(ownerEnd);
    char* sizeEnd = c.digitsEnd(p);
    if (sizeEnd > p) f->size = numberOf(Cursor::view(p, sizeEnd));
    readTail(c, sizeEnd, TYFTPStyle::FTPStyleNetWare, f);
}

void cutNetPresenz(const Cursor& c, Fields* f) {
    char* p = c.wordEnd(c.begin);
    f->permText = Cursor::view(c.begin, p);
    const int bits = permissionBits(f->permText);
    f->permissions = bits < 0 ? 0 : bits;
    p = c.skipBlanks(p);
    char* word = c.wordEnd(p);
    if (Cursor::view(p, word) == "folder") {
        f->type = TYFileType::Folder;
        p = c.digitsEnd(c.skipBlanks(word));
    } else {
        f->type = TYFileType::PlainFile;
        p = c.skipBlanks(c.digitsEnd(p));
        p = c.skipBlanks(c.digitsEnd(p));
        char* sizeEnd = c.digitsEnd(p);
        if (sizeEnd > p) f->size = numberOf(Cursor::view(p, sizeEnd));
        p = sizeEnd;
    }
    readTail(c, p, TYFTPStyle::FTPStyleNetPresenz, f);
}

void cutWebSTAR(const Cursor& c, Fields* f) {
    if (c.end - c.begin < 11) {
        f->outcome = Fields::Skip;
        return;
    }
    f->permText = Cursor::view(c.begin, c.wordEnd(c.begin));
    const int bits = permissionBits(f->permText);
    f->permissions = bits < 0 ? 0 : bits;
    char* p = c.skipBlanks(c.begin + 10);
    char* sizeEnd = c.digitsEnd(p);
    if (sizeEnd > p) f->size = numberOf(Cursor::view(p, sizeEnd));
    p = c.wordEnd(c.skipBlanks(sizeEnd));
    p = c.wordEnd(c.skipBlanks(p));
    readTail(c, p, TYFTPStyle::FTPStyleWebSTAR, f);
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

// NAME     EXT   ...  blocks  mm/dd/yy  hh:mm:ss
void cutFixedColumns(const Cursor& c, Fields* f, std::string* nameBuffer) {
    if (c.end - c.begin < 20) {
        f->outcome = Fields::Skip;
        return;
    }
    const auto column = [&](char* from, char* to) {
        char* q = from;
        while (q < to && !isBlank(*q)) ++q;
        return Cursor::view(from, q);
    };
    const std::string_view base = column(c.begin, c.begin + 9);
    const std::string_view extension = column(c.begin + 9, c.begin + 18);
    nameBuffer->assign(base);
    nameBuffer->push_back('.');
    nameBuffer->append(extension);
    f->name = *nameBuffer;
    char* p = c.skipBlanks(c.begin + 19);
    p = c.wordEnd(p);
    p = c.wordEnd(c.skipBlanks(p));
    p = c.skipBlanks(p);
    char* countEnd = c.digitsEnd(p);
    if (countEnd > p) f->size = numberOf(Cursor::view(p, countEnd)) * 512;
    p = c.skipBlanks(c.wordEnd(p));
    char* dateEnd = c.wordEnd(c.skipBlanks(c.wordEnd(p)));
    f->dateText = Cursor::view(p, dateEnd);
    f->dateFormat = "%m/%d/%y  %H:%M:%S";
    f->type = TYFileType::PlainFile;
    f->status = TYRepStatus::Valid;
    f->permissions = 0666;
    if (debuglevel() > 1)
        TYTrace(1, "|" + *nameBuffer + "||" + std::to_string(static_cast<long long>(f->size)) + "||" +
                       std::string(f->dateText) + "|\n");
    f->outcome = Fields::Entry;
}

void cutDOS(const Cursor& c, Fields* f) {
    char* p = c.skipBlanks(c.begin);
    char* dateEnd = c.wordEnd(c.skipBlanks(c.wordEnd(p)));
    f->dateText = Cursor::view(p, dateEnd);
    f->dateFormat = "%m-%d-%y  %I:%M%p";
    p = c.skipBlanks(dateEnd);
    char* word = c.wordEnd(p);
    if (Cursor::view(p, word) == "<DIR>") {
        f->type = TYFileType::Folder;
    } else {
        f->type = TYFileType::PlainFile;
        f->size = numberOf(Cursor::view(p, word));
    }
    p = c.skipBlanks(word);
    std::string_view name = Cursor::view(p, c.textEnd(p));
    if (!name.empty() && name.back() == '/') name.remove_suffix(1);
    f->name = name;
    f->permissions = 0666;
    if (debuglevel() > 1)
        TYTrace(1, "|" + (f->type == TYFileType::Folder ? std::string("DIR") : std::string(Cursor::view(p, word))) +
                       "||" + std::string(f->dateText) + "||" + std::string(name) + "|\n");
    f->outcome = Fields::Entry;
}

// NAME.EXT;version  blocks  dd-Mmm-yyyy hh:mm  [group,owner]  (s,o,g,w)
void cutVMS(const Cursor& c, Fields* f) {
    auto* semicolon = static_cast<char*>(std::memchr(c.begin, ';', static_cast<std::size_t>(c.end - c.begin)));
    if (!semicolon) {
        f->outcome = Fields::End;
        return;
    }
    std::string_view name = Cursor::view(c.begin, semicolon);
    // A folder is listed as NAME.DIR; it is entered by its name.
    f->type = TYFileType::PlainFile;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".DIR") {
        name.remove_suffix(4);
        f->type = TYFileType::Folder;
    }
    f->name = name;
    char* p = c.skipBlanks(c.digitsEnd(semicolon + 1));
    char* blocksEnd = c.digitsEnd(p);
    if (blocksEnd > p && f->type != TYFileType::Folder) f->size = numberOf(Cursor::view(p, blocksEnd)) * 512;
    p = c.skipBlanks(c.wordEnd(p));
    char* dateEnd = c.wordEnd(c.skipBlanks(c.wordEnd(p)));
    f->dateText = Cursor::view(p, dateEnd);
    f->dateFormat = "%d-%b-%Y  %H:%M";
    p = c.skipBlanks(dateEnd);
    int bits = 0;
    if (p < c.end && *p == '[') {
        auto* close = static_cast<char*>(std::memchr(p, ']', static_cast<std::size_t>(c.end - p)));
        if (close) {
            const std::string_view people = Cursor::view(p + 1, close);
            const std::size_t comma = people.find(',');
            if (comma == std::string_view::npos) {
                f->owner = people;
            } else {
                f->group = people.substr(0, comma);
                f->owner = people.substr(comma + 1);
            }
            p = c.skipBlanks(close + 1);
        }
    }
    if (p < c.end && *p == '(') {
        auto* close = static_cast<char*>(std::memchr(p, ')', static_cast<std::size_t>(c.end - p)));
        if (close) {
            std::string_view protection = Cursor::view(p + 1, close);
            std::string_view parts[4];
            for (int i = 0; i < 4; ++i) {
                const std::size_t comma = protection.find(',');
                parts[i] = protection.substr(0, comma);
                protection = comma == std::string_view::npos ? std::string_view() : protection.substr(comma + 1);
            }
            bits = (_vmsPermValue(parts[1]) << 6) | (_vmsPermValue(parts[2]) << 3) | _vmsPermValue(parts[3]);
        }
    }
    f->permissions = bits;
    f->outcome = Fields::Entry;
}

} // namespace

int _vmsPermValue(std::string_view field) {
    int bits = 0;
    for (char letter : field) {
        if (letter == 'R') bits |= 4;
        else if (letter == 'W') bits |= 2;
        else if (letter == 'E') bits |= 1;
    }
    return bits;
}

std::optional<platform::CalendarDate> ftpDateFromText(std::string_view text, const char* format) {
    std::optional<platform::CalendarDate> date;
    if (!format) {
        char buffer[kUnixDateLength + 1];
        const std::size_t n = std::min(text.size(), kUnixDateLength);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
        if (std::memchr(buffer, '\0', n) == nullptr) date = getDateFromUnixString(buffer);
    } else {
        date = platform::CalendarDate::parse(text, format);
    }
    if (!date) {
        platform::logLine(2, "Could not parse date:" + std::string(text));
        return std::nullopt;
    }
    if (date->year() < 1970) date = date->adding(100, 0, 0);
    return date;
}

char* ftpCutLine(char* line, char* end, int ownerWidth, int style, TYFTPLineFields* fields) {
    Fields& f = *fields;
    f = Fields{};
    char* lf = lineFeed(line, end);
    if (!lf) {
        f.outcome = Fields::End;
        return nullptr;
    }
    const Cursor c{line, textEndBefore(line, lf)};
    std::string scratch;
    switch (style) {
    case TYFTPStyle::FTPStyleNetWare: cutNetWare(c, &f); break;
    case TYFTPStyle::FTPStyleNetPresenz: cutNetPresenz(c, &f); break;
    case TYFTPStyle::FTPStyleNameOnly:
    case TYFTPStyle::FTPStyleGenericMac: cutNameOnly(c, style, &f); break;
    case TYFTPStyle::FTPStyleDOS: cutDOS(c, &f); break;
    case TYFTPStyle::FTPStyleVMSDir: cutVMS(c, &f); break;
    case TYFTPStyle::FTPStyleWebSTAR: cutWebSTAR(c, &f); break;
    case TYFTPStyle::FTPStyleFixedColumns: {
        // The joined name lives in a buffer of the caller's thread.
        thread_local std::string name;
        cutFixedColumns(c, &f, &name);
        break;
    }
    default: cutUnix(c, style, ownerWidth, &f); break;
    }
    if (f.outcome == Fields::End) return nullptr;
    return lf;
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

} // namespace

char* tokenizeFTPLine(char* line, char* end, const platform::Ref<TYFileSystemRep>& site, const std::string& path,
                      TYFileRep::FileDict& newChildren, const TYFileRep::FileDict* oldChildren,
                      const platform::Ref<TYFTPFileRep>& folder, int isRoot, int ownerWidth, int style,
                      int /*isSubthread*/, StringArray* owners, platform::StringEncoding encoding) {
    // A CR or NUL before the line's end is part of no name the server could
    // be asked for again: the line is skipped, never read with the byte
    // dropped (which would name another file).
    if (char* lf = static_cast<char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)))) {
        char* textEnd = lf;
        while (textEnd > line && textEnd[-1] == '\r') --textEnd;
        const std::size_t length = static_cast<std::size_t>(textEnd - line);
        if (std::memchr(line, '\r', length) || std::memchr(line, '\0', length)) return lf;
    }
    TYFTPLineFields f;
    char* next = ftpCutLine(line, end, ownerWidth, style, &f);
    if (!next) return nullptr;
    if (f.outcome != TYFTPLineFields::Entry) return next;

    if (debuglevel() > 1 && f.dateFormat == nullptr)
        TYTrace(1, "|" + std::string(f.permText) + "||" + std::string(f.owner) + "||" + std::string(f.group) +
                       "||" + std::to_string(static_cast<long long>(f.size)) + "||" + std::string(f.dateText) +
                       "||" + std::string(f.name) + "||" + std::string(f.linkTo) + "||" +
                       std::to_string(static_cast<int>(f.type)) + "|\n");

    const std::string rawName(f.name);
    // A name that is no name of this folder, or none that could be sent
    // back as it is, makes nothing.
    if (rawName.empty() || rawName.find_first_of(std::string("/\r\n\0", 4)) != std::string::npos) return next;
    if (rawName == "..") return next;

    TYFileType type = f.type;
    const std::optional<std::string> owner = personName(f.owner);
    const std::optional<std::string> group = personName(f.group);
    TYFileRep::Date date;
    if (!f.dateText.empty()) date = ftpDateFromText(f.dateText, f.dateFormat);
    std::optional<std::string> linkTo;
    if (!f.linkTo.empty() && f.linkTo.find('\0') == std::string_view::npos) linkTo = listingText(f.linkTo, encoding);
    int permissions = f.permissions;
    if (style == TYFTPStyle::FTPStyleUnixDefaultPerms && permissions == 0) permissions = 0666;

    if (rawName == ".") {
        // The listed folder itself.
        if (isRoot) {
            if (auto root = site ? site->rootRep() : nullptr) {
                if (auto ftpRoot = std::dynamic_pointer_cast<TYFTPFileRep>(root))
                    ftpRoot->resetValuesWithFSRep(site, std::nullopt, 1, TYFileType::Folder, -1, root->repStatus(),
                                                  owner, group, permissions, 0, date, std::nullopt, nullptr);
            }
        } else if (folder) {
            folder->resetValuesWithFSRep(site, std::nullopt, 1, type, -1, folder->repStatus(), owner, group,
                                         permissions, 0, date, std::nullopt, nullptr);
        }
        if (owners && owner) tyAddObjectIfAbsent(*owners, *owner);
        return next;
    }

    // A name that is not text in the site's encoding keeps its bytes: they
    // are what the server knows it by (views show them escaped).
    std::string name = listingText(rawName, encoding).value_or(rawName);

    platform::Ref<TYFTPFileRep> entry;
    TYRepStatus status = f.status;
    double size = f.size;
    if (oldChildren)
        if (auto it = oldChildren->find(name); it != oldChildren->end())
            entry = std::dynamic_pointer_cast<TYFTPFileRep>(it->second);
    if (type == TYFileType::Folder) {
        if (entry) {
            status = entry->repStatus();
        } else {
            const std::string separator = site ? site->separatorString() : std::string("/");
            std::string joined;
            if (path.empty()) joined = name;
            else if (path.size() >= separator.size() &&
                     path.compare(path.size() - separator.size(), separator.size(), separator) == 0)
                joined = path + name;
            else joined = path + separator + name;
            if (site) entry = std::dynamic_pointer_cast<TYFTPFileRep>(site->directoryForPath(joined));
            if (!entry) entry = TYFileRep::newWithType<TYFTPFileRep>(type, name, site);
            status = TYRepStatus::NotLoaded;
        }
        size = -1;
    } else {
        if (!entry) entry = TYFileRep::newWithType<TYFTPFileRep>(type, name, site);
        if (style != TYFTPStyle::FTPStyleNameOnly) status = TYRepStatus::Valid;
        if (size < 0 && style != TYFTPStyle::FTPStyleNameOnly && style != TYFTPStyle::FTPStyleGenericMac) size = 0;
    }

    if (owners && owner) tyAddObjectIfAbsent(*owners, *owner);
    entry->resetValuesWithFSRep(site, name, 0, type, size, status, owner, group, permissions, 0, date, linkTo,
                                folder);
    newChildren[name] = entry;
    return next;
}

} // namespace tessaray
