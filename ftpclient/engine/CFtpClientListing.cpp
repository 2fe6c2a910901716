// Reading a remote folder with LIST and turning its lines into entries. The
// format (UNIX, DOS, VMS or MACOS) is recognised from the first usable line
// of each listing; every parser keeps its place in the line in its own call.
#include "ftpclient/engine/CFtpClient.h"

#include "platform/core/CalendarDate.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace brimfile {

namespace {

// Words of one line, each call with its own delimiters.
class LineWords {
public:
    // Only the pointer is kept, so the text must outlive this object and stay unchanged while
    // words are read. A null line reads as an empty one.
    explicit LineWords(const char* line) : fPos(line ? line : "") {}

    // The next run of characters that are neither delimiters nor a line end.
    bool Next(std::string& out, const char* delimiters = " \t") {
        while (*fPos && IsDelimiter(*fPos, delimiters))
            ++fPos;
        const char* start = fPos;
        // A line end stops the word whatever the delimiters are, so a word never runs on into the
        // next line.
        while (*fPos && !IsDelimiter(*fPos, delimiters) && *fPos != '\r' && *fPos != '\n')
            ++fPos;
        out.assign(start, static_cast<std::size_t>(fPos - start));
        // Just one delimiter is passed, and a line end is never passed here. Further calls at the
        // line end therefore keep giving an empty word and false, unless the caller names CR and
        // LF as delimiters.
        if (*fPos && *fPos != '\r' && *fPos != '\n')
            ++fPos;   // past the delimiter that ended the word
        return !out.empty();
    }

    // The rest of the line after spaces and tabs, up to the line end.
    std::string Rest() {
        // Blanks inside the rest are kept, so a file name such as "my file.txt" comes back whole;
        // only blanks in front of it are lost.
        while (*fPos == ' ' || *fPos == '\t')
            ++fPos;
        const char* end = fPos;
        while (*end && *end != '\r' && *end != '\n')
            ++end;
        return std::string(fPos, static_cast<std::size_t>(end - fPos));
    }

private:
    // strchr also finds the terminating NUL of the delimiters, so callers must test for the end of
    // the line first, or they would step past it.
    static bool IsDelimiter(char c, const char* delimiters) { return std::strchr(delimiters, c) != nullptr; }
    const char* fPos;
};

bool StartsWithLetter(const std::string& word) {
    return !word.empty() && std::isalpha(static_cast<unsigned char>(word[0]));
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// --- word helpers ------------------------------------------------------------

int CFtpClient::MonthStringToNumber(const char* word) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!word)
        return 0;
    // The whole word has to match, in either case: "JAN" gives 1, "December" gives 0. Callers get
    // 0 for an unknown month and no error.
    for (int i = 0; i < 12; ++i)
        if (::strcasecmp(word, kMonths[i]) == 0)
            return i + 1;
    return 0;
}

bool CFtpClient::OnlyDigits(const char* word) {
    if (!word || !*word)
        return false;
    for (; *word; ++word)
        if (!std::isdigit(static_cast<unsigned char>(*word)))
            return false;
    return true;
}

// Takes the column that holds either a year or a time of day. The colon decides: without one it is
// a year and the time becomes 0:00, with one it is a time.
void CFtpClient::ConvertYearOrTime(const char* word, FTIME_T& time) {
    time.second = 0;
    const char* colon = word ? std::strchr(word, ':') : nullptr;
    if (!colon) {
        // "2003" gives 3, a short year (2003).
        time.year = word && std::strlen(word) > 2 ? std::atoi(word + 2) : 0;
        time.hour = 0;
        time.minute = 0;
        return;
    }
    // A line that shows a time carries no year, so the current one is filled in, in the same short
    // form as above: 2024 gives 24, 1999 gives 99.
    int year = platform::CalendarDate::now().year();
    time.year = year >= 2000 ? year - 2000 : year - 1900;
    // At most two characters before the colon count as the hour. "14:05" and "9:05" start at the
    // word itself, a longer prefix is cut off.
    const char* hourStart = colon - word > 2 ? colon - 2 : word;
    time.hour = std::atoi(std::string(hourStart, static_cast<std::size_t>(colon - hourStart)).c_str());
    time.minute = std::atoi(colon + 1);
}

YString CFtpClient::ConvertPercent(const char* name) {
    std::string out;
    for (const char* p = name ? name : ""; *p; ++p) {
        // The tests run from left to right, so a "%" at the very end of the name never reads
        // beyond the NUL.
        if (*p == '%' && p[1] && p[2]) {
            int high = HexValue(p[1]);
            int low = HexValue(p[2]);
            // A NUL byte would cut the name: "%00" stays as it is.
            if (high >= 0 && low >= 0 && (high | low) != 0) {
                // "%41" gives 4 * 16 + 1 = 65, the letter A. The two digits are skipped here and
                // the "%" by the loop. Output is not scanned again, so "%2541" ends up as "%41".
                out += static_cast<char>(high * 16 + low);
                p += 2;
                continue;
            }
        }
        out += *p;
    }
    return YString(out.c_str());
}

// A failed add sets a code other than FtpListErr, which makes List end the listing instead of
// dropping the line.
bool CFtpClient::AddEntry(CFileInfoList& list, FileInfoRef entry) {
    if (!list.Add(std::move(entry))) {
        fError = FtpMemErr;
        return false;
    }
    return true;
}

// --- format detection --------------------------------------------------------

EServerType CFtpClient::UnixOrMacOS(const char* line) const {
    // The system text outranks the look of the line; the words are only examined when it names
    // neither system.
    if (std::strstr(fSystemText.c_str(), "UNIX"))
        return kServerUNIX;
    if (std::strstr(fSystemText.c_str(), "MACOS"))
        return kServerMACOS;
    LineWords words(line);
    std::string w[4];
    int count = 0;
    while (count < 4 && words.Next(w[count]))
        ++count;
    // The position of the first word starting with a letter tells the formats apart: "drwxr-xr-x
    // folder 0 Jan" is MACOS, "-rw-r--r-- 1 owner staff" is UNIX.
    if (count >= 2 && StartsWithLetter(w[1]))
        return kServerMACOS;
    if (count >= 3 && StartsWithLetter(w[2]))
        return kServerUNIX;
    // With numbers only, two equal sizes point to MACOS, as in "-rw-r--r-- 0 512 512". Zeros do
    // not count, so numeric owner and group "0 0" stay UNIX.
    if (count >= 4)
        return w[3] == w[2] && OnlyDigits(w[3].c_str()) && std::atoll(w[3].c_str()) != 0 ? kServerMACOS : kServerUNIX;
    return kServerUnknown;
}

bool CFtpClient::DecodeLine(const char* line, CFileInfoList& list) {
    // Detection runs only while the format is unknown; after that each line goes straight to the
    // same parser until List resets the type.
    if (fServerType == kServerUnknown) {
        LineWords words(line);
        std::string first;
        words.Next(first, " ");
        unsigned char c = first.empty() ? 0 : static_cast<unsigned char>(first[0]);
        // A date starts with a digit, a permission word with "-" or a small letter, a VMS name
        // with a capital. An empty word gives 0, matches none of them and ends as FtpListErr.
        if (std::isdigit(c))
            fServerType = kServerDOS;
        else if (c == '-' || std::islower(c))
            fServerType = UnixOrMacOS(line);
        else if (std::isupper(c))
            fServerType = kServerVMS;
        if (fServerType == kServerUnknown) {
            fError = FtpListErr;
            return false;
        }
    }
    switch (fServerType.load()) {
    case kServerUNIX:
        return UnixListing(line, list);
    case kServerDOS:
        return DOSListing(line, list);
    case kServerVMS:
        return VMSListing(line, list);
    case kServerMACOS:
        return MacOSListing(line, list);
    default:
        fError = FtpListErr;
        return false;
    }
}

// --- the four parsers --------------------------------------------------------

bool CFtpClient::UnixListing(const char* line, CFileInfoList& list) {
    // FtpListErr marks this one line as unusable. List clears it and goes on with the next line.
    auto missing = [this] {
        fError = FtpListErr;
        return false;
    };
    LineWords words(line);
    std::string permission, links, owner, groupCandidate, candidate;
    if (!words.Next(permission))
        return missing();
    std::uint32_t attributes = 0;
    switch (permission[0]) {
    case 'l':
        // Returning true without adding an entry means the line was understood but is left out, so
        // the detected format stays in force.
        if (!fShowAlias)
            return true;
        attributes = kAttrLink;
        break;
    case 's':
        return true;
    case 'd':
        attributes = kAttrFolder;
        break;
    default:
        break;
    }
    if (!words.Next(links) || !words.Next(owner) || !words.Next(groupCandidate))
        return missing();

    std::uint64_t size = std::strtoull(groupCandidate.c_str(), nullptr, 10);
    bool groupDigits = OnlyDigits(groupCandidate.c_str());
    std::string group = groupCandidate;
    // A number here may be a numeric group or already the size. It is examined again below, so no
    // further word is read yet.
    if (groupDigits)
        candidate = groupCandidate;
    else if (!words.Next(candidate))
        return missing();
    // Moves on to the month, keeping the last number before it as the size. "staff 2048 Jan" gives
    // size 2048 in the first pass. "100 2048 Jan" takes 100 first, then 2048, and keeps 100 as the
    // group. "2048 Jan" reaches the month after one number, so that number was the size and the
    // group is cleared.
    for (int exam = 0; exam < 2; ++exam) {
        if (!IsMonthName(candidate.c_str())) {
            size = std::strtoull(candidate.c_str(), nullptr, 10);
            if (!words.Next(candidate))
                return missing();
        } else if (exam == 1 && groupDigits) {
            group.clear();   // no group column
        }
    }

    FTIME_T time;
    time.month = MonthStringToNumber(candidate.c_str());
    std::string day, yearOrTime;
    if (!words.Next(day) || !words.Next(yearOrTime))
        return missing();
    time.day = std::atoi(day.c_str());
    ConvertYearOrTime(yearOrTime.c_str(), time);

    // For a link the rest also holds the arrow and the target, "docs -> /pub/docs"; CheckLinks
    // takes them apart later.
    std::string name = words.Rest();
    if (!AcceptListedName(name, time))
        return false;   // no entry; the next line is detected afresh
    // AcceptListedName has refused empty names, so the first character exists. It has also seen
    // ".." before dot names are filtered out, so that line's time is kept.
    if (name[0] == '.' && !fShowPer)
        return true;
    if (attributes & kAttrFolder)
        size = 0;
    return AddEntry(list, std::make_shared<FileInfoClass>(name.c_str(), size, attributes, time, owner.c_str(),
                                                          group.c_str(), permission.c_str()));
}

bool CFtpClient::MacOSListing(const char* line, CFileInfoList& list) {
    auto missing = [this] {
        fError = FtpListErr;
        return false;
    };
    LineWords words(line);
    std::string permission, second, extra, sizeText, month, day, yearOrTime;
    if (!words.Next(permission))
        return missing();
    std::uint32_t attributes = 0;
    if (permission[0] == 'l') {
        if (!fShowAlias)
            return true;
        attributes = kAttrLink;
    } else if (permission[0] == 'd') {
        attributes = kAttrFolder;
    }
    if (!words.Next(second))
        return missing();
    // A word such as "folder" is followed directly by the size. A number is followed by one more
    // number before the total: in "0 512 512 Jan" the third one becomes the size.
    if (!StartsWithLetter(second) && !words.Next(extra))
        return missing();
    if (!words.Next(sizeText) || !words.Next(month) || !words.Next(day) || !words.Next(yearOrTime))
        return missing();
    FTIME_T time;
    time.month = MonthStringToNumber(month.c_str());
    time.day = std::atoi(day.c_str());
    ConvertYearOrTime(yearOrTime.c_str(), time);

    std::string name = words.Rest();
    if (!AcceptListedName(name, time))
        return false;
    if (name[0] == '.' && !fShowPer)
        return true;
    YString shown = fConvPercent ? ConvertPercent(name.c_str()) : YString(name.c_str());
    std::uint64_t size = (attributes & kAttrFolder) ? 0 : std::strtoull(sizeText.c_str(), nullptr, 10);
    return AddEntry(list, std::make_shared<FileInfoClass>(shown.c_str(), size, attributes, time, nullptr, nullptr,
                                                          permission.c_str()));
}

bool CFtpClient::DOSListing(const char* line, CFileInfoList& list) {
    auto missing = [this] {
        fError = FtpListErr;
        return false;
    };
    LineWords words(line);
    std::string month, day, year, hour, minuteWord, kind;
    // The delimiters change along the line: "01-15-03 02:30PM <DIR> pub" is cut into 01, 15, 03,
    // 02, 30PM and <DIR>, which leaves "pub" for the name.
    if (!words.Next(month, " \t-") || !words.Next(day, " \t-") || !words.Next(year) || !words.Next(hour, " \t:") ||
        !words.Next(minuteWord) || !words.Next(kind))
        return missing();
    FTIME_T time;
    time.month = std::atoi(month.c_str());
    time.day = std::atoi(day.c_str());
    int y = std::atoi(year.c_str());
    // Years up to 70 are moved past 1999 as counted from 1900: 03 becomes 103, while 99 stays 99.
    time.year = y <= 70 ? y + 100 : y;
    time.hour = std::atoi(hour.c_str());
    time.minute = std::atoi(minuteWord.substr(0, 2).c_str());
    std::string suffix = minuteWord.size() > 2 ? minuteWord.substr(2) : std::string();
    // 02:30PM becomes 14:30, and 12:30PM keeps its hour 12. 12:30AM becomes 0:30.
    if (::strcasecmp(suffix.c_str(), "PM") == 0) {
        if (time.hour >= 1 && time.hour <= 11)
            time.hour += 12;
    } else if (time.hour == 12) {
        time.hour = 0;
    }
    time.second = 0;

    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    if (kind == "<DIR>")
        attributes = kAttrFolder;
    else
        size = std::strtoull(kind.c_str(), nullptr, 10);

    std::string name = words.Rest();
    if (!AcceptListedName(name, time))
        return false;
    return AddEntry(list, std::make_shared<FileInfoClass>(name.c_str(), size, attributes, time));
}

bool CFtpClient::VMSListing(const char* line, CFileInfoList& list) {
    auto missing = [this] {
        fError = FtpListErr;
        return false;
    };
    LineWords words(line);
    std::string name;
    // FtpListLineErr in fError is the state carried from one call to the next: it says that
    // fPendingVMSName holds a name still waiting for its columns.
    if (fError == FtpListLineErr) {
        // The name stood alone on the line before; this one holds the rest.
        name = fPendingVMSName.c_str();
        fError = FtpNoErr;
    } else if (!words.Next(name, " \t\r\n")) {
        return missing();
    }
    // Stored before the columns are read, because the return just below leaves the name to the
    // next call. A blank continuation line therefore keeps waiting with the same name.
    fPendingVMSName = name.c_str();

    std::string used, allocated, day, month, year, hour, minute, word, owner;
    // Expects columns like "12/15 5-JAN-2003 10:20:30 [OWNER]". When nothing follows the name,
    // List lets FtpListLineErr stand and keeps the format, so the next line comes straight back
    // here.
    if (!words.Next(used, " \t/")) {
        fError = FtpListLineErr;
        return false;
    }
    if (!words.Next(allocated, " \t/") || !words.Next(day, " \t-") || !words.Next(month, " \t-") ||
        !words.Next(year, " \t-") || !words.Next(hour, " \t:") || !words.Next(minute, " \t:"))
        return missing();
    FTIME_T time;
    time.day = std::atoi(day.c_str());
    time.month = MonthStringToNumber(month.c_str());
    time.year = std::atoi(year.c_str());
    time.hour = std::atoi(hour.c_str());
    time.minute = std::atoi(minute.c_str());
    time.second = 0;
    // Seconds are optional: a word starting with a digit is the seconds and the owner follows,
    // anything else is the owner itself.
    if (words.Next(word, " \t:")) {
        if (std::isdigit(static_cast<unsigned char>(word[0]))) {
            time.second = std::atoi(word.c_str());
            words.Next(owner);
        } else {
            owner = word;
        }
    }

    // "NAME.DIR;1" is a folder: the text after the first "." up to the version.
    std::uint32_t attributes = 0;
    std::size_t dot = name.find('.');
    if (dot != std::string::npos) {
        std::string type = name.substr(dot + 1);
        std::size_t semicolon = type.find(';');
        if (semicolon != std::string::npos)
            type.resize(semicolon);
        if (::strcasecmp(type.c_str(), "DIR") == 0)
            attributes = kAttrFolder;
    }
    // The used size is counted in blocks of 512 bytes: 12 blocks give 6144 bytes.
    std::uint64_t size = attributes ? 0 : std::strtoull(used.c_str(), nullptr, 10) * 512;
    return AddEntry(list, std::make_shared<FileInfoClass>(name.c_str(), size, attributes, time,
                                                          owner.empty() ? nullptr : owner.c_str()));
}

// Refuses names that must not become entries. The time of ".." is saved first, since List adds its
// own ".." entry and gives it this time at the end.
bool CFtpClient::AcceptListedName(const std::string& name, const FTIME_T& time) {
    if (name == "..")
        fDirTime = time;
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
    // -1 means that no ".." line has supplied a time yet.
    fDirTime.year = -1;

    bool pwdOk = Pwd();
    if (!pwdOk) {
        fCurrentDir = "";
        // Only a lost connection or a request to give up ends the listing here.
        if (fError != FtpReplyErr)
            return false;
        fError = FtpNoErr;
    }
    // The way up is also offered when the current folder is unknown, as it may not be the root. It
    // goes in before any listed line, and the time update below looks for it in first place.
    if (!pwdOk || !IsRootDir(fCurrentDir.c_str()))
        list.Add(std::make_shared<FileInfoClass>("..", 0, kAttrFolder, static_cast<const UTCDateTime*>(nullptr)));

    if (!PrepareDataConnection("LIST", nullptr)) {
        CloseDataSocket();
        return false;
    }
    fServerType = kServerUnknown;

    // Returns false only for errors that must end the listing. A VMS name waiting for its second
    // line counts as success and leaves fError set on purpose.
    auto decode = [&](const char* line) -> bool {
        if (DecodeLine(line, list))
            return true;
        if (fError == FtpListErr) {
            // A line no parser understands is dropped; the next one is
            // detected afresh.
            fError = FtpNoErr;
            fServerType = kServerUnknown;
            return true;
        }
        return fError == FtpListLineErr;
    };

    // Counts the bytes of an unfinished line at the front of fDataBuffer; the next block is
    // received right behind them.
    int kept = 0;
    long n = 0;
    bool failed = false;
    while (!failed && (n = GetData(kept)) > 0 && !UserStop()) {
        int total = kept + static_cast<int>(n);
        int start = 0;
        for (int i = 0; i < total && !failed; ++i) {
            char c = fDataBuffer[i];
            if (c != '\r' && c != '\n')
                continue;
            // Empty lines are skipped, so CR LF ends one line and not two, even when the pair is
            // split between two blocks.
            if (i > start) {
                fDataBuffer[i] = '\0';
                failed = !decode(fDataBuffer + start);
            }
            start = i + 1;
        }
        if (failed)
            break;
        // With 100 bytes and the last line end at index 79, start is 80 and the 20 bytes left move
        // to the front. The areas may overlap, hence memmove.
        kept = total - start;
        if (kept > 0 && start > 0)
            std::memmove(fDataBuffer, fDataBuffer + start, static_cast<std::size_t>(kept));
        // A full buffer leaves no room for GetData. The NUL still fits, because the array has one
        // byte more than kDataSize.
        if (kept >= kDataSize) {
            // A line longer than the buffer is taken as it is.
            fDataBuffer[kDataSize] = '\0';
            failed = !decode(fDataBuffer);
            kept = 0;
        }
    }
    if (failed) {
        CloseDataSocket();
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
    // A VMS name whose second line never came is dropped; its marker must not remain as the result
    // of the listing.
    if (fError == FtpListLineErr)
        fError = FtpNoErr;

    if (fDirTime.year != -1) {
        FileInfoRef first;
        int index = 0;
        if (list.Get(first, index) && first->name == "..")
            list.SetUpDirTime(fDirTime);
    }
    // The command is finished first even when reading failed, because it stands on the left of the
    // test.
    if (!FinishDataTransferCommand() || n < 0)
        return false;
    // Done only after the transfer is finished, since CheckLinks sends commands of its own.
    if (fServerType == kServerUNIX && fShowAlias)
        CheckLinks(list);
    return true;
}

// Lists into the caller's list with dot names included. Both display switches are put back whether
// or not the listing succeeds.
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

// Finds out which links lead to folders by trying to change into their targets, then shortens the
// names to the part before the arrow. Failed attempts are expected, so the error code is saved
// here and restored at the end.
void CFtpClient::CheckLinks(CFileInfoList& list) {
    BrimfileError kept = fError;
    fResolveLinks = true;
    YString remembered;
    if (!Pwd(&remembered))
        remembered = "";
    FileInfoRef entry;
    // The loop has no step of its own and relies on Get to advance the index, which is why
    // continue can be used freely.
    for (int index = 0; list.Get(entry, index);) {
        if (!(entry->attributes & kAttrLink))
            continue;
        // After a stop request no more commands are sent, but the loop runs on so that the
        // remaining links are marked as unchecked.
        if (UserStopRequest()) {
            entry->attributes |= kAttrLinkUnchecked;
            continue;
        }
        std::string name = entry->name.c_str();
        std::size_t arrow = name.find('>');
        if (arrow == std::string::npos) {
            entry->attributes |= kAttrLinkUnchecked;
            continue;
        }
        std::size_t at = arrow;
        while (at < name.size() && (name[at] == '>' || name[at] == ' '))
            ++at;
        std::string linkTarget = name.substr(at);
        // Each successful change is undone at once, so that a relative target of the next link is
        // resolved from the listed folder.
        if (!linkTarget.empty() && Cwd(linkTarget.c_str())) {
            GoBack(remembered);
            entry->attributes |= kAttrFolder;
        }
        // "docs -> /pub/docs" is cut at the ">" to "docs -", and the loop then strips it to
        // "docs".
        std::string shown = name.substr(0, arrow);
        while (!shown.empty() && (shown.back() == ' ' || shown.back() == '-' || shown.back() == '>'))
            shown.pop_back();
        entry->name = shown.c_str();
    }
    if (fResolveLinks && !remembered.IsEmpty())
        Cwd(remembered.c_str());
    fError = kept;
}

} // namespace brimfile
