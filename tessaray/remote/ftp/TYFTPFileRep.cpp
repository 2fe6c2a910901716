/*
 * Turns a server's answer to a listing into the children of a folder node, and updates a node's
 * attributes. A reply enters parseData as a value: text counts as a failure, while bytes go on to
 * the overload that skips the "total" line and any words before it. From there tokenize reads
 * entry after entry into a new dictionary, which replaces the old children at the end. When a link
 * target is loaded, the outcome also decides whether the node becomes a folder or a file. Results
 * are 1 for a listing, 0 for no data or a link to a file, and 2 for words in place of a listing.
 */
#include "tessaray/remote/ftp/TYFTPFileRep.h"

#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYEntryPool.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "tessaray/remote/ftp/TYFTPFileSystemRep.h"
#include "tessaray/remote/ftp/TYFTPListing.h"

#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

namespace tessaray {

namespace {

// substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of being read past its end.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The first line of the bytes in the site's encoding.
std::string firstLineText(std::string_view bytes, const platform::Ref<TYFileSystemRep>& site) {
    std::string_view line = bytes.substr(0, bytes.find('\n'));
    // The listing's closing NUL may be among the bytes; it and whatever follows are cut off, since
    // the text is decoded as a C string below.
    line = line.substr(0, line.find('\0'));
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return "";
    const std::string text(line);
    const platform::StringEncoding encoding = site ? site->characterEncoding() : platform::TextEncoding::UTF8;
    return getStringFromCharBuffer(text.c_str(), encoding ? encoding : platform::TextEncoding::UTF8).value_or("");
}

// Where the first line beginning with "total" begins (npos: none).
std::size_t totalLine(std::string_view listing) {
    // Only line starts are tested, so "total" inside a file name does not count. In
    // "Welcome\ntotal 8\n" the result is 8.
    for (std::size_t at = 0; at < listing.size();) {
        if (startsWith(listing.substr(at), "total")) return at;
        const std::size_t lf = listing.find('\n', at);
        if (lf == std::string_view::npos) break;
        at = lf + 1;
    }
    return std::string_view::npos;
}

// Whether the listing's first line reads as an entry in the site's style (a
// listing without its "total" line).
bool firstLineIsEntry(std::string_view listing, const platform::Ref<TYFTPFileSystemRep>& site) {
    const std::size_t lf = listing.find('\n');
    if (lf == std::string_view::npos) return false;
    // ftpCutLine takes pointers to writable characters, so it gets a copy of the line, line feed
    // included.
    std::string line(listing.substr(0, lf + 1));
    TYFTPLineFields fields;
    ftpCutLine(line.data(), line.data() + line.size(), site->ownerNameLength(), static_cast<int>(site->ftpStyle()),
               &fields);
    return fields.outcome == TYFTPLineFields::Entry;
}

}   // namespace

TYFTPFileRep::TYFTPFileRep() = default;

TYFTPFileRep::~TYFTPFileRep() = default;

void TYFTPFileRep::resetValuesWithFSRep(const platform::Ref<TYFileSystemRep>& site,
                                        const std::optional<std::string>& name, int isSelf, TYFileType type,
                                        double size, TYRepStatus status, const std::optional<std::string>& owner,
                                        const std::optional<std::string>& group, int perms, int upperAscii,
                                        const Date& date, const std::optional<std::string>& linkTo,
                                        const platform::Ref<TYFileRep>& parentRep) {
    if (site) fsRep(site);
    permissions(perms);
    // An absent link, name, owner, group or date leaves the node's value alone, whereas
    // permissions and size are overwritten on every call.
    if (linkTo && *linkTo != this->linkTo()) this->linkTo(*linkTo);
    if (name && *name != filename()) filename(*name);
    if (owner && *owner != fileOwner()) fileOwner(*owner);
    if (group && *group != fileGroup()) fileGroup(*group);
    if (date && date != modifyDate()) modifyDate(date);

    fSize(size);
    const TYFileType current = fileType();
    // A node of one of these kinds keeps it when the new type is merely Folder; a different type
    // still replaces it.
    const bool keepsKind = current == TYFileType::HomeFolder || current == static_cast<TYFileType>(11) ||
                           current == TYFileType::UnmountableVolume || current == static_cast<TYFileType>(15);
    if (!(type == TYFileType::Folder && keepsKind)) fileType(type);
    // The status after the type: the model keeps files (not links) valid.
    if (name) {
        // A node in any other state keeps its status. When a link target is given, NotLoaded is
        // set whatever status the caller passed.
        const TYRepStatus currentStatus = repStatus();
        if (currentStatus == TYRepStatus::Created || currentStatus == TYRepStatus::Valid ||
            currentStatus == TYRepStatus::LoadedWithError || currentStatus == TYRepStatus::NotLoaded ||
            currentStatus == TYRepStatus::Deleted)
            repStatus(linkTo ? TYRepStatus::NotLoaded : status);
    }
    if (!isSelf && filePackage() != TYFilePackageKind::OpenedAsFolder) resetFilePackage();
    // Types above 99 end as Valid, which overrides the status chosen above, even NotLoaded for a
    // link.
    if (static_cast<int>(type) > 99) repStatus(TYRepStatus::Valid);
    if (parentRep && parentRep != parent()) parent(parentRep);
    isUpperAscii(upperAscii);
    updateCurrentVersion(false);
}

int TYFTPFileRep::tokenize(char* start, std::size_t length, const platform::Ref<TYFileSystemRep>& site,
                           const std::string& path, int isRootFlag, int /*isSubthread*/, std::string* error) {
    auto ftpSite = std::dynamic_pointer_cast<TYFTPFileSystemRep>(site);
    const platform::StringEncoding encoding =
        site && site->characterEncoding() ? site->characterEncoding() : platform::TextEncoding::UTF8;
    // Without an FTP site the lines are read in the Unix style with an owner width of 0.
    const int ownerWidth = ftpSite ? ftpSite->ownerNameLength() : 0;
    const int style = ftpSite ? static_cast<int>(ftpSite->ftpStyle()) : TYFTPStyle::FTPStyleUnix;

    // The old children stay in place (and reusable) until the new ones
    // replace them.
    FileDict newDict;
    StringArray owners;
    ownersArray(StringArray{});
    auto me = selfAs<TYFTPFileRep>();
    char* position = start;
    char* const end = start + length;
    // The new entries of a large listing are made in blocks of their own.
    TYEntryPool pool;
    // Declared after the pool, so the scope ends before the pool is destroyed.
    TYEntryPool::Scope poolScope(pool);
    try {
        TYFTPListingReader reader(site, path, newDict, nullptr, me, isRootFlag, ownerWidth, style, &owners, encoding);
        // Every line up to the last line feed; a line that cannot be read is
        // dropped and the walk goes on. Once the folder is full, the rest is
        // left out.
        while (position && position < end && !reader.leftOut()) {
            // At most one separator is skipped per turn. If it was the last byte, read gets an
            // empty range and has to cope with it; a null result from read ends the walk.
            if (*position == '\n' || *position == '\r' || *position == '\0') ++position;
            position = reader.read(position, end);
        }
        reader.finish();
        if (reader.leftOut() && error) {
            const std::string most = std::to_string(ftpListingLimits().entries);
            *error = platform::format(
                platform::localizedString("%@ has more than %@ entries: only the first %@ of its listing are shown"),
                path, most, most);
        }
    } catch (const std::exception& e) {
        // An exception ends the reading early, but what newDict holds by then still becomes the
        // children and the result is still 1.
        platform::log(0, className(), "tokenize:length:fsRep:path:isRoot:isSubthread:error:", e.what());
    }
    fileDict(std::move(newDict));
    if (site) site->addOwnersFromArray(owners);
    ownersArray(StringArray{});
    return 1;
}

int TYFTPFileRep::parseData(char* data, std::size_t length, TYOpCode op, const platform::Ref<TYFileSystemRep>& site,
                            const std::string& path, int isSubthread, std::string* error) {
    // So few bytes cannot hold an entry and count as an empty folder: "\r\n" with its closing NUL
    // is three. Length 0 with a valid pointer ends here too, so only a null pointer reaches the
    // failure branch below.
    if (data && length <= 4) {
        fileDict(FileDict{});
        return 1;
    }
    if (!data || length == 0) {
        // Without data the target is not taken for a folder: an unknown type becomes PlainFile,
        // any other becomes FileLink.
        if (op == TYOpCode::LoadLinkTarget)
            fileType(fileType() == TYFileType::UnknownTypeFile ? TYFileType::PlainFile : TYFileType::FileLink);
        // Alerts belong to the main thread; a worker's caller reports the failure.
        if (!isSubthread)
            if (auto controller = tyGlobals().appDelegate)
                controller->runAlertSheetInWindow(controller->currentViewerWindow(), platform::localizedString("Alert"),
                                                  "", "", "", nullptr, platform::localizedString("Failed to load %@"),
                                                  {fullPath()});
        return 0;
    }

    auto ftpSite = std::dynamic_pointer_cast<TYFTPFileSystemRep>(site);
    char* start = data;
    char* const end = data + length;
    // Gives end when no line feed follows, so a listing of nothing but an unterminated "total 0"
    // leaves tokenize an empty range.
    const auto afterLine = [end](char* from) {
        auto* lf = static_cast<char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
        return lf ? lf + 1 : end;
    };
    if (ftpSite && ftpSite->hasTotal()) {
        const std::string_view all(start, static_cast<std::size_t>(end - start));
        if (op == TYOpCode::LoadLinkTarget && !startsWith(all, "total")) {
            // The link leads to a file.
            fileType(TYFileType::FileLink);
            // Returns 0 like a reply without data, but with error untouched, no alert and the old
            // children still in place.
            return 0;
        }
        // The order matters: a leading "total" line is dropped, a first line that is already an
        // entry is kept, and only then is the text searched for a later "total" line.
        if (startsWith(all, "total")) {
            start = afterLine(start);
        } else if (!firstLineIsEntry(all, ftpSite)) {
            // Words of the server before its "total" line; none at all: no
            // listing, only the server's words.
            const std::size_t found = totalLine(all);
            if (found == std::string_view::npos) {
                const std::string text = firstLineText(all, site);
                if (error) *error = text;
                setFailureStatus(text);
                return 2;
            }
            // In "Welcome\ntotal 8\n" followed by entries, found is 8 and reading starts at offset
            // 16.
            start = afterLine(start + found);
        }
    }
    std::string leftOut;
    const int result =
        tokenize(start, static_cast<std::size_t>(end - start), site, path, isRoot() ? 1 : 0, isSubthread, &leftOut);
    if (op == TYOpCode::LoadLinkTarget && result == 1) fileType(TYFileType::Folder);
    if (!leftOut.empty()) {
        // A listing cut at the limit still returns 1, so a filled error alone does not mean that
        // loading failed.
        if (error) *error = leftOut;
        // Alerts belong to the main thread; a worker's caller reports it.
        if (!isSubthread)
            if (auto controller = tyGlobals().appDelegate)
                controller->runAlertSheetInWindow(controller->currentViewerWindow(), platform::localizedString("Alert"),
                                                  "", "", "", nullptr, "%@", {leftOut});
    }
    return result;
}

int TYFTPFileRep::parseData(const platform::Value& reply, TYOpCode op, const platform::Ref<TYFileSystemRep>& site,
                            const std::string& path, int isSubthread, std::string* error) {
    if (reply.isString()) {
        if (error) *error = reply.asString();
        setFailureStatus(reply.asString());
        return 2;
    }
    // A value that is neither text nor data takes the null path, with its alert on the main
    // thread.
    if (!reply.isData()) return parseData(nullptr, 0, op, site, path, isSubthread, error);
    const platform::Data& bytes = reply.dataValue();
    if (!bytes.empty() && bytes.back() == 0) {
        // A listing as the operation reads it, with its closing NUL: read
        // where it is (the tokenizer never writes into the lines), so that a
        // large listing is not held twice.
        char* text = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
        return parseData(text, bytes.size(), op, site, path, isSubthread, error);
    }
    // The added NUL is left out of the length passed on, unlike above, where it is counted. An
    // empty reply arrives as length 0 with a valid pointer and so becomes an empty folder, not a
    // failure.
    std::vector<char> copy(bytes.begin(), bytes.end());
    copy.push_back('\0');
    return parseData(copy.data(), bytes.size(), op, site, path, isSubthread, error);
}

std::optional<std::uint64_t> TYFTPFileRep::listedBytes() const {
    // The flag and the number are read under one lock, so a reader cannot pair the flag of one
    // update with the number of another.
    std::lock_guard<TYTreeLock> guard(treeLock());
    return hasListedBytes_ ? std::optional<std::uint64_t>(listedBytes_) : std::nullopt;
}

void TYFTPFileRep::listedBytes(std::optional<std::uint64_t> bytes) {
    std::lock_guard<TYTreeLock> guard(treeLock());
    hasListedBytes_ = bytes.has_value();
    // The 0 is only a filler when no size is given; hasListedBytes_ tells it from a listed size of
    // 0.
    listedBytes_ = bytes.value_or(0);
}

// True just for the three Unix styles compared below; a node without an FTP site answers false.
bool TYFTPFileRep::isCaseSensitive() const {
    auto site = std::dynamic_pointer_cast<TYFTPFileSystemRep>(fsRep());
    if (!site) return false;
    const TYFTPStyle style = site->ftpStyle();
    return style == TYFTPStyle::FTPStyleUnix || style == TYFTPStyle::FTPStyleUnixDefaultPerms ||
           style == TYFTPStyle::FTPStyleUnixNoGroup;
}

}   // namespace tessaray
