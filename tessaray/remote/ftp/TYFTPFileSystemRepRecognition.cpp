// Recognising an FTP server after log-in: its home folder (PWD), its family
// (SYST) and the LIST command whose output the tokenizer understands; and
// changing folders, one component at a time where the server needs it.
#include "tessaray/remote/ftp/TYFTPListing.h"
#include "tessaray/remote/ftp/TYFTPOperation.h"

#include "tessaray/foundation/TYFunctions.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/TextEncoding.h"
#include "tessaray/remote/shell/TYShellTrace.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>
#include <vector>

namespace tessaray {

namespace {

std::string localized(const char* key) { return platform::localizedString(key); }

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char may hold for bytes above 127.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Set by remoteTest for a Mac server of no known family and compared for equality in
// findListCommand, which tries the Mac styles only for this exact text.
constexpr const char* kGenericMacVendor = "Generic MacOs";

// Whether a line of the listing begins with the word.
bool hasLineStartingWith(std::string_view listing, std::string_view word) {
    // Only positions right after a line feed are compared, so a file called "subtotal" does not
    // count as a "total" line.
    for (std::size_t at = 0; at < listing.size();) {
        // compare stops at the end of the listing, so a last line shorter than the word simply
        // differs.
        if (listing.compare(at, word.size(), word) == 0) return true;
        const std::size_t lf = listing.find('\n', at);
        if (lf == std::string_view::npos) break;
        at = lf + 1;
    }
    return false;
}

// The first lines of the listing (at most `count`, without "total" lines
// and empty ones), each a writable copy ending in a line feed.
std::vector<std::string> firstLines(std::string_view listing, std::size_t count) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < listing.size() && lines.size() < count;) {
        std::size_t lf = listing.find('\n', at);
        // A last line without a line feed ends at the listing's end; the step to lf + 1 then puts
        // the position past the end and closes the loop.
        if (lf == std::string_view::npos) lf = listing.size();
        std::string_view line = listing.substr(at, lf - at);
        at = lf + 1;
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Skipped lines do not use up the count: with count 4, "total 12", an empty line and five
        // entries give the first four entries.
        if (line.empty() || line.substr(0, 5) == "total") continue;
        lines.push_back(std::string(line) + "\n");
    }
    return lines;
}

// The line read with the style (the fields are views into the line); an
// entry when the outcome is one.
bool readsAs(std::string& line, TYFTPStyle style, TYFTPLineFields* fields) {
    // The cutter gets pointers to writable characters, which is why callers keep lines as strings
    // of their own. The fields are valid only while that string lives and is not reallocated.
    ftpCutLine(line.data(), line.data() + line.size(), 100, style, fields);
    return fields->outcome == TYFTPLineFields::Entry;
}

// Empty parts are dropped, so "/a//b/" gives "a" and "b", and a path of separators alone gives an
// empty list.
std::vector<std::string> components(const std::string& path, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == separator) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

}   // namespace

// Works inside the buffer it is given and cuts it: after a hit the text ends at the last quote or
// earlier, so a caller that needs the rest of the reply copies it first. Example: 257 "/home/ann/"
// gives /home/ann and sets isAbsolute to 1. With nothing found, isAbsolute is left untouched, so
// the caller must initialise it.
std::optional<std::string> findDirInBuf(char* buffer, int* isAbsolute) {
    if (!buffer) return std::nullopt;
    char* first = std::strchr(buffer, '"');
    char* last = std::strrchr(buffer, '"');
    // Two different quotes are needed; a single one makes first and last equal and counts as no
    // path.
    if (!first || first == last) return std::nullopt;
    char* dir = first + 1;
    // Judged by the first character after the quote, before the text is shortened.
    if (isAbsolute) *isAbsolute = dir[0] == '/';
    *last = '\0';
    // Trailing slashes go, but never the last remaining character, so the root "/" stays "/".
    std::size_t length = std::strlen(dir);
    while (length > 1 && dir[length - 1] == '/') dir[--length] = '\0';
    // A VMS path keeps only its device: DKA0:[ANN] becomes DKA0.
    if (char* vms = std::strstr(dir, ":[")) *vms = '\0';
    return std::string(dir);
}

// Counts words of the first line only, with runs of blanks and tabs as one gap: "a  b" followed by
// a tab and "c" gives 3. findListCommand passes a pointer into the middle of a listing, where a
// word cut in two still counts as one.
int _columnCount(const char* text) {
    if (!text) return 0;
    int count = 0;
    bool inWord = false;
    for (const char* p = text; *p && *p != '\r' && *p != '\n'; ++p) {
        const bool blank = *p == ' ' || *p == '\t';
        if (!blank && !inWord) ++count;
        inWord = !blank;
    }
    return count;
}

// Asks PWD straight after log-in, while the session still stands in the folder the server chose.
// An absolute answer is tested against the root; other answers mark the site as one needing folder
// steps. An empty result makes remoteTest fall back to "/".
std::optional<std::string> TYFTPOperation::findHomeDir() {
    auto site = ftpSite();
    if (!site) return std::nullopt;
    command("PWD");
    int absolute = 0;
    const std::optional<std::string> first = findDirInBuf(reply_string(), &absolute);
    if (absolute && first && !first->empty()) {
        std::optional<std::string> home = first;
        // Moves to the root and asks again, to tell a real home folder from a log-in that already
        // stands at the top.
        if (command(platform::format("CWD %c", site->separatorChar())) <= TYFTPReplyClass::PositiveCompletion) {
            command("PWD");
            const std::optional<std::string> second = findDirInBuf(reply_string(), nullptr);
            // Log-in "/" and root "/" are the same one-character path, so there is no separate
            // home and the result is emptied. A log-in folder such as "/home/ann" is kept.
            if (second && *second == *first && first->size() == 1) home.reset();
        }
        // The root test moved the session, so it goes back to the log-in folder before the answer
        // is returned.
        command(platform::format("CWD %@", *first));
        return home;
    }
    // Reached when PWD names no path starting with "/", or no quoted path at all. needsDirStepping
    // makes later cdToDir calls walk down one component at a time.
    site->needPWDConfirm(1);
    site->needsDirStepping(1);
    site->homeOnly(1);
    const std::string dir = first.value_or("");
    // The form with a leading slash is sent only if the bare name is refused. When both are
    // refused the name stands as it came; otherwise a new PWD tells what the server calls the
    // folder.
    if (command(platform::format("CWD %@", dir)) > TYFTPReplyClass::PositiveCompletion &&
        command(platform::format("CWD /%@", dir)) > TYFTPReplyClass::PositiveCompletion)
        return dir;
    command("PWD");
    return findDirInBuf(reply_string(), nullptr);
}

// Runs once the log-in is through: home folder, system type, then the initial folder. NetWare and
// Mac servers are settled from the SYST reply and return early; the others reach the initial
// folder step. Failed is answered only for a missing site or OpenVMS, since an unrecognised system
// can still be worked with.
TYRetCode TYFTPOperation::remoteTest() {
    auto site = ftpSite();
    if (!site) return TYRetCode::Failed;
    reportProgress(localized("Finding home directory"));
    std::optional<std::string> home = findHomeDir();
    // Covers a missing home as well as a log-in at the root, which findHomeDir reports the same
    // way.
    if (!home || home->empty()) {
        site->homeOnly(1);
        home = "/";
    }
    site->homePath(*home);

    reportProgress(localized("Finding system type"));
    command("SYST");
    // A server that refuses SYST is no error: its style stays open, and the initial folder step is
    // left out too.
    if (code_ >= 300) return TYRetCode::Done;
    // The lower-case text is a copy, so the word tests ignore case while the reply buffer keeps
    // its first digit for the test below.
    std::string reply = lowered(reply_string());
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
    reportProgress(platform::format(localized("System type: %@"), reply));
    // Turns the reply's first digit into a number: "215 UNIX" gives 2 and is examined.
    if (reply_string()[0] - '0' <= 2) {
        // Must come before the "vms" test, because "openvms" contains "vms" and would be accepted
        // there as a supported server.
        if (contains(reply, "openvms")) {
            errorString(localized("Sorry, Tessaray does not support OpenVMS FTP"));
            return TYRetCode::Failed;
        }
        // Only the vendor is noted and the function goes on; findListCommand uses this name to
        // skip the DOS test and to accept a VMS listing on less evidence.
        if (contains(reply, "vms")) site->serverVendorName("vms");
        if (contains(reply, "netware")) {
            site->serverVendorName("NOVELL");
            site->ftpStyle(TYFTPStyle::FTPStyleNetWare);
            site->hasTotal(1);
            site->dirCommand("LIST");
            site->ownerNameLength(0);
            return TYRetCode::Done;
        }
        if (contains(reply, "macos")) {
            site->characterEncoding(platform::TextEncoding::MacOSRoman);
            struct Family {
                const char* word;
                const char* vendor;
                TYFTPStyle style;
            };
            static const Family families[] = {
                {"webten", "WebTen", TYFTPStyle::FTPStyleWebTen},
                {"webstar", "WebSTAR", TYFTPStyle::FTPStyleWebSTAR},
                {"netpresenz", "NetPresenz", TYFTPStyle::FTPStyleNetPresenz},
                {"zyndo", "Zyndo's Macos", TYFTPStyle::FTPStyleMacNoOwner},
            };
            const Family* found = nullptr;
            // The first matching word wins, so the table's order matters for a reply that names
            // two of them.
            for (const Family& family : families)
                if (contains(reply, family.word)) {
                    found = &family;
                    break;
                }
            // Other Mac servers list in several forms: the first folder load
            // finds which (a name per line only when the lines are nothing else).
            site->serverVendorName(found ? found->vendor : kGenericMacVendor);
            // An unknown Mac server leaves ftpStyle alone here; the vendor name set above is what
            // steers findListCommand later.
            if (found) site->ftpStyle(found->style);
            site->homeOnly(1);
            site->hasTotal(0);
            site->dirCommand("LIST");
            site->ownerNameLength(0);
            return TYRetCode::Done;
        }
    }
    if (auto dict = site->connectionDict()) {
        auto entry = dict->find("TYInitialDirectory");
        // A one-character folder such as "/" is not worth a move and is skipped. The list command
        // is looked for only if the server accepted the folder, and its result does not change the
        // answer: Done follows either way.
        if (entry != dict->end() && entry->second.isString() && entry->second.asString().size() > 1 &&
            cdToDir(entry->second.asString(), ftpTargetHandle(), site->needsDirStepping()) == 1)
            findListCommand();
    }
    return TYRetCode::Done;
}

// Loads a listing with one LIST form after another until a style reads it, then stores style,
// total flag and command in the site together. Answers 1 when settled or when nothing was listed,
// 2 when no style fits, 4 when the site or operation stopped, and otherwise whatever loadDir
// returned. The tests go from distinctive formats to general ones, so moving one can let a loose
// style claim another's listing.
int TYFTPOperation::findListCommand() {
    auto site = ftpSite();
    if (!site || site->hasTerminated()) return 1;
    reportProgress(localized("Finding directory command"));
    // The empty entry stands for plain LIST, the others become its options. The form that succeeds
    // is kept as the site's dirCommand, so the output later parsed has the shape tested here.
    static const char* const options[] = {"", "l", "FClLg", "LIST"};
    bool listedAnything = false;
    for (const char* option : options) {
        const std::string list = *option ? platform::format("LIST -%s", option) : std::string("LIST");
        platform::Data data;
        const int loaded = loadDir(std::nullopt, list, &data);
        if (loaded != 1) return loaded;
        // The load may have taken long; a stop in the meantime must not be judged as a listing
        // without a style.
        if (site->hasTerminated() || connStatus() != TYConnStatus::Running) return 4;
        if (data.size() <= 1) continue;   // only the closing NUL: nothing listed
        listedAnything = true;
        // The closing NUL is left out: 2 bytes of data make a listing of 1 character, which the
        // next line answers with 2 without trying further forms.
        const std::string listing(reinterpret_cast<const char*>(data.data()), data.size() - 1);
        if (listing.size() <= 1) return 2;
        // Always returns 1, so a branch can return its result directly. It does not touch
        // ownerNameLength, which the Unix branch sets itself.
        const auto found = [&](TYFTPStyle style, int total) {
            site->ftpStyle(style);
            site->hasTotal(total);
            site->dirCommand(list);
            return 1;
        };
        // The first lines (at most 2048 bytes of them) as the styles read them.
        std::vector<std::string> lines =
            firstLines(std::string_view(listing).substr(0, std::min<std::size_t>(listing.size(), 2048)), 4);
        // Nothing but "total" or empty lines: the next form is tried, but listedAnything is
        // already set, so if no form does better the answer is 2.
        if (lines.empty()) continue;
        TYFTPLineFields fields;

        int total = 0;
        if (!contains(site->serverVendorName(), "vms")) {
            // Looks through the whole listing, not just the sampled lines, because firstLines has
            // already dropped the "total" lines.
            total = hasLineStartingWith(listing, "total") ? 1 : 0;
            if (!total && readsAs(lines.front(), TYFTPStyle::FTPStyleDOS, &fields))
                return found(TYFTPStyle::FTPStyleDOS, 0);
        }
        // VMS: entries NAME.TYPE;VERSION, a header naming DEVICE:[FOLDER];
        // a server that says it is VMS is known by its first entry alone.
        bool vmsLines = false;
        // Several lines are tried because a VMS listing can open with a header that is no entry;
        // one readable line is enough.
        for (std::string& line : lines)
            if (readsAs(line, TYFTPStyle::FTPStyleVMSDir, &fields)) vmsLines = true;
        const bool vmsServer = contains(site->serverVendorName(), "vms");
        if ((contains(listing, ".DIR;") && contains(listing, "(RW")) ||
            (vmsLines && (vmsServer || contains(listing, ":[")))) {
            site->needPWDConfirm(1);
            found(TYFTPStyle::FTPStyleVMSDir, 0);
            command("PWD");
            // The home is the device the PWD reply names (the quoted text up
            // to its ":["); a reply without quotes gives its text up to the
            // first ':' or '['.
            std::string line = reply_string();
            std::optional<std::string> device = findDirInBuf(reply_string(), nullptr);
            if (!device) {
                // Without either character cut is npos and substr keeps the whole reply.
                const std::size_t cut = line.find_first_of(":[");
                device = line.substr(0, cut);
            }
            site->homePath(*device);
            return 1;
        }
        // A device and folder header whose lines do not read as the VMS style above: this test
        // must follow that branch, or it would claim those listings as well.
        if (contains(listing, ":[")) {
            site->needPWDConfirm(0);
            return found(TYFTPStyle::FTPStyleVMSOther, 0);
        }
        const std::size_t lastSlash = listing.rfind('/');
        // Looks for a date written like 01/31/97: the listing's last slash has another slash three
        // characters before it. Seven columns must also follow offset 18 of the first line. The
        // size test comes first so that the offset stays inside the text.
        if (listing.size() > 18 && _columnCount(listing.c_str() + 18) == 7 && lastSlash != std::string::npos &&
            lastSlash >= 3 && listing[lastSlash - 3] == '/')
            return found(TYFTPStyle::FTPStyleFixedColumns, 0);

        // Mac servers that show the forks' sizes (their own columns, which a
        // long listing without a group would misread).
        const bool mac = site->serverVendorName() == kGenericMacVendor;
        if (mac && readsAs(lines.front(), TYFTPStyle::FTPStyleNetPresenz, &fields))
            return found(TYFTPStyle::FTPStyleNetPresenz, 0);

        // A trial read of the first lines: the first that reads decides.
        for (std::string& line : lines)
            for (TYFTPStyle style : {TYFTPStyle::FTPStyleUnix, TYFTPStyle::FTPStyleUnixNoGroup}) {
                // Reading as an entry is not enough: owner and date must be there too, and a group
                // for the style that has one. The style with a group goes first on each line,
                // because a listing with a group could pass for one without.
                const bool ok = readsAs(line, style, &fields) && !fields.owner.empty() &&
                                (style == TYFTPStyle::FTPStyleUnixNoGroup || !fields.group.empty()) &&
                                TYListingDateMaker().date(fields.date).has_value();
                if (!ok) continue;
                int width = 0;
                // Both pointers lie in the same line, so their distance is the owner column's
                // width: a column starting at 15 with the text after it at 24 gives 9. Without
                // them the width stays 0.
                if (fields.ownerColumnStart && fields.afterOwner && fields.afterOwner > fields.ownerColumnStart)
                    width = static_cast<int>(fields.afterOwner - fields.ownerColumnStart);
                found(style, total);
                site->ownerNameLength(width);
                return 1;
            }
        std::string& first = lines.front();
        if (mac) {
            // Other Mac columns before the size, or a name per line when the
            // lines are no listing lines at all.
            if (readsAs(first, TYFTPStyle::FTPStyleMacNoOwner, &fields))
                return found(TYFTPStyle::FTPStyleMacNoOwner, 0);
            // The line still has its line feed, so "readme" counts 7 and is taken as a bare name.
            // From ten characters up, the first ten decide: if they do not parse as permissions,
            // the line is a name.
            if (first.size() < 11 || permsFromString(std::string(first, 0, 10).c_str(), 1) < 0)
                return found(TYFTPStyle::FTPStyleGenericMac, 0);
        }
    }
    // An empty folder shows no style: it lists as empty, and the next
    // folder load tries again.
    if (!listedAnything) return 1;
    // Something was listed, but no form gave lines that a style could read.
    return 2;
}

// Answers 1 for success and 2 for failure. The direct way is one CWD with the full path; the
// stepping way goes to the root and sends one CWD for each component still missing.
int TYFTPOperation::cdToDir(const std::string& path, const platform::Ref<TYFTPFileHandle>& handle, int needsStep) {
    auto site = ftpSite();
    if (!site) return 2;
    const std::string separator = site->separatorString();
    // Set before the server is asked, so after a refusal it names the folder that was wanted, not
    // the one the session stands in.
    currentFolder_ = path;
    if (!needsStep || path == separator)
        return command(platform::format("CWD %@", path), handle) > TYFTPReplyClass::PositiveCompletion ? 2 : 1;
    const char separatorChar = site->separatorChar();
    command(platform::format("CWD %@", separator), handle);
    command("PWD", handle);
    // The folder the server shows as its root may itself have components. If PWD answers "/users"
    // there, the path "/users/ann" needs only CWD ann; sending "users" again would look for it
    // inside itself.
    const std::string root = findDirInBuf(reply_string(), nullptr).value_or("");
    const std::vector<std::string> rootParts = components(root, separatorChar);
    const std::vector<std::string> parts = components(path, separatorChar);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Compared position by position and without regard to case.
        if (i < rootParts.size() && strcasecmp(parts[i].c_str(), rootParts[i].c_str()) == 0) continue;
        // The first refusal ends the walk, with the session left in the last folder reached.
        if (command(platform::format("CWD %@", parts[i]), handle) > TYFTPReplyClass::PositiveCompletion) return 2;
    }
    return 1;
}

// Adapts the int result to TYRetCode, taking the stepping flag from the site. Without a site the
// flag is 0 and the inner call answers 2, hence Failed.
TYRetCode TYFTPOperation::cdToDir(const std::string& path, const HandleRef& handle) {
    auto site = ftpSite();
    const int result =
        cdToDir(path, std::dynamic_pointer_cast<TYFTPFileHandle>(handle), site ? site->needsDirStepping() : 0);
    return result == 1 ? TYRetCode::Done : TYRetCode::Failed;
}

}   // namespace tessaray
