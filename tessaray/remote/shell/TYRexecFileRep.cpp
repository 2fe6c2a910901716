/*
 * Turns the replies of shell commands into a tree of file nodes. A finished folder or link-target
 * load goes from operationFinished to parseData, which splits off any error text, uudecodes the
 * rest and hands the plain listing to tokenize. That builds a new child dictionary beside the old
 * one and installs it at the end. The node's status, type and children are the state these steps
 * share: parseData, for one, judges success partly by the child count tokenize leaves. A loaded
 * folder that holds links then starts a second operation to resolve them.
 */
#include "tessaray/remote/shell/TYRexecFileRep.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYEntryPool.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ValueObject.h"
#include "tessaray/remote/shell/TYListingParser.h"
#include "tessaray/remote/shell/TYRemoteFileHandle.h"
#include "tessaray/remote/shell/TYRexecFileSystemRep.h"
#include "tessaray/remote/shell/TYUUCode.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

namespace tessaray {

namespace {

std::string localized(const char* key) { return platform::localizedString(key); }

// substr stops at the end of the text, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The bytes as text in the site's encoding (up to a NUL byte).
std::string replyText(std::string_view bytes, const platform::Ref<TYFileSystemRep>& site) {
    const std::size_t nul = bytes.find('\0');
    const std::string cut(bytes.substr(0, nul));
    const platform::StringEncoding encoding = site ? site->characterEncoding() : platform::TextEncoding::UTF8;
    // An encoding of 0 falls back to UTF-8. Bytes that give no string come back as an empty text,
    // so a caller cannot tell them from an empty reply.
    return getStringFromCharBuffer(cut.c_str(), encoding ? encoding : platform::TextEncoding::UTF8).value_or("");
}

std::string_view viewOf(const platform::Data& data) {
    return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
}

// Whether the line (up to its line feed) begins like a listing entry.
bool isEntryLine(std::string_view line) {
    // The mode column takes ten characters, as in "drwxr-xr-x". A NUL among them is ruled out
    // first because permsFromString gets a C string and would see a shorter one.
    if (line.size() < 10) return false;
    const std::string mode(line.substr(0, 10));
    return mode.find('\0') == std::string::npos && permsFromString(mode.c_str(), 1) >= 0;
}

}   // namespace

TYRexecFileRep::TYRexecFileRep() = default;

TYRexecFileRep::~TYRexecFileRep() = default;

// ---- updating from a listing line ---------------------------------------------------

void TYRexecFileRep::resetValuesWithFSRep(const platform::Ref<TYFileSystemRep>& site,
                                          const std::optional<std::string>& name, int isSelf, TYFileType type,
                                          double size, TYRepStatus /*status*/, const std::optional<std::string>& owner,
                                          const std::optional<std::string>& group, int perms, int upperAscii,
                                          const Date& date, const std::optional<std::string>& linkTo,
                                          const platform::Ref<TYFileRep>& parentRep) {
    if (site) fsRep(site);
    if (name) {
        if (*name != filename()) filename(*name);
        // A name seen in a listing exists, so a deleted or failed node becomes loadable again. A
        // valid one keeps its status at this point.
        const TYRepStatus current = repStatus();
        if (current == TYRepStatus::NotLoaded || current == TYRepStatus::LoadedWithError ||
            current == TYRepStatus::Deleted)
            repStatus(TYRepStatus::NotLoaded);
    }
    if (owner && !owner->empty() && *owner != fileOwner()) fileOwner(*owner);
    if (group && !group->empty() && *group != fileGroup()) fileGroup(*group);
    // A listing never clears a known link text.
    if (linkTo && !linkTo->empty() && *linkTo != this->linkTo()) this->linkTo(*linkTo);
    if (date && date != modifyDate()) modifyDate(date);
    fSize(size);

    const TYFileType current = fileType();
    const int currentCode = static_cast<int>(current);
    if (type == TYFileType::Folder || type == TYFileType::FolderLink) {
        // A home folder, a link known to lead elsewhere and a volume keep their kind.
        if (currentCode != 2 && currentCode != 11 && currentCode != 14 && currentCode != 15) fileType(type);
    } else if (type == TYFileType::UnknownLink) {
        // Only a folder that was already loaded is turned into a link here. One in another state
        // keeps its folder type, and its status is set to not loaded further down.
        if (current == TYFileType::Folder || current == TYFileType::HomeFolder) {
            if (repStatus() == TYRepStatus::Valid) {
                // A loaded folder that is now a link: its target is looked up again.
                repStatus(TYRepStatus::NotLoaded);
                fileType(TYFileType::UnknownLink);
                // A listing can be read on a worker, so the lookup is posted to the main run loop
                // from there. The strong reference in the closure keeps the node alive until it
                // runs.
                auto me = selfAs<TYRexecFileRep>();
                if (platform::RunLoop::isMainThread())
                    me->validateRep();
                else
                    platform::RunLoop::main().post([me] { me->validateRep(); });
                // Permissions, parent, upper-ASCII flag and package kind stay as they were on this
                // path; name, owner, group, link text, date and size have already been taken over.
                return;
            }
        } else {
            fileType(type);
        }
    } else {
        fileType(type);
    }

    // Types above 99, such as a plain file (100), have no children to load and are valid at once.
    // An unresolved link has to be looked up first, so it loses even a valid status.
    if (static_cast<int>(type) > 99)
        repStatus(TYRepStatus::Valid);
    else if (type == TYFileType::UnknownLink)
        repStatus(TYRepStatus::NotLoaded);
    permissions(perms);
    if (parentRep && parentRep != parent()) parent(parentRep);
    isUpperAscii(upperAscii);
    // The folder's own "." line must not undo a package that was opened as a folder; a line from
    // the parent's listing does work out the kind again.
    if (!(isSelf && filePackage() == TYFilePackageKind::OpenedAsFolder)) resetFilePackage();
    updateCurrentVersion(false);
    // Files and unresolved links got their status above, so this serves the other kinds: a newly
    // created folder, now seen in a listing, becomes one that can be loaded.
    if (repStatus() == TYRepStatus::Created) repStatus(TYRepStatus::NotLoaded);
}

// ---- reading listings -------------------------------------------------------------------

int TYRexecFileRep::tokenize(std::string_view listing, const platform::Ref<TYFileSystemRep>& site,
                             const std::string& /*path*/, int isRootFlag, std::string* error, int errorDetected) {
    std::size_t eol = listing.find('\n');
    const std::string_view firstLine = listing.substr(0, eol);
    std::size_t position = 0;
    if (startsWith(firstLine, "total")) {
        // When "total 0" has no line feed after it, the position lands at the end, the loop below
        // does not run, and the folder comes out empty instead of failed.
        position = eol == std::string_view::npos ? listing.size() : eol + 1;
    } else if (!isEntryLine(firstLine)) {
        // The caller already holds a reason from the text before the listing, so the odd first
        // line is not taken as the failure text.
        if (errorDetected) {
            fileDict(FileDict{});
            return 2;
        }
        sendErrorWithBuffer(firstLine, error);
        fileDict(FileDict{});
        // The result is 1 although nothing was read: parseData finds the text in *error and no
        // children, and makes the final decision from those.
        return 1;
    }

    auto shellSite = std::dynamic_pointer_cast<TYRexecFileSystemRep>(site);
    const int ownerWidth = shellSite ? shellSite->ownerNameLength() : 0;
    // With F among its flags, ls appends a mark to some names, such as a slash after a folder, so
    // the parser has to be told that the mark may not be part of the name.
    const bool typeMarkers = shellSite && shellSite->lsFlags().find('F') != std::string::npos;
    const platform::StringEncoding encoding = site ? site->characterEncoding() : platform::TextEncoding::UTF8;

    // The old children stay alive (and reusable) until the new ones replace them.
    const FileDict oldDict = fileDict().value_or(FileDict{});
    // Filled aside and installed in one step after the loop, so the node keeps its old children
    // while the lines are being read.
    FileDict newDict;
    StringArray owners;
    ownersArray(StringArray{});
    auto me = selfAs<TYRexecFileRep>();
    // The new entries of a large listing are made in blocks of their own.
    TYEntryPool pool;
    // Declared after the pool, so the scope ends before the pool is destroyed.
    TYEntryPool::Scope poolScope(pool);
    try {
        // A line that is no listing line is dropped and the rest still read.
        // An entry waits for the next lines: those that are the rest of it (a
        // name or a link text holding line feeds) are joined to it, so that
        // the entry keeps the name's exact bytes.
        std::optional<TYListingEntry> pending;
        TYListingDateMaker dates;
        const auto add = [&](TYListingEntry& entry) {
            addListingEntry(entry, site, newDict, oldDict, me, isRootFlag != 0, owners, encoding);
        };
        while (position < listing.size()) {
            TYListingLine line = parseListingLine(listing, position, ownerWidth, typeMarkers, &dates);
            // A parser that does not move forward would keep this loop running forever.
            if (line.next <= position) break;
            const std::string_view text = listing.substr(position, line.next - position);
            position = line.next;
            if (line.entry) {
                // The start of a new entry proves the waiting one complete, so only now is it
                // added.
                if (pending) add(*pending);
                pending = std::move(line.entry);
            } else if (pending) {
                if (isBrokenListingLine(text)) {
                    joinListingLine(*pending, text);
                } else {
                    add(*pending);
                    // Without the reset the same entry would be added again by the next entry or
                    // by the call after the loop. Stray lines that follow are then ignored,
                    // because nothing is waiting.
                    pending.reset();
                }
            }
        }
        // The last entry has no successor to push it out: of three entries the loop adds two and
        // this line the third.
        if (pending) add(*pending);
    } catch (const std::exception& e) {
        // An exception ends the reading but not the update: the entries added so far still become
        // the children, and the result stays 1.
        platform::log(0, className(), "tokenize:fsRep:path:isRoot:error:possibleErrorDetected:", e.what());
    }
    fileDict(std::move(newDict));
    if (site) site->addOwnersFromArray(owners);
    ownersArray(StringArray{});
    return 1;
}

int TYRexecFileRep::parseData(const platform::Value& reply, TYOpCode op, const platform::Ref<TYFileSystemRep>& site,
                              const std::string& path, int isSubthread, std::string* error) {
    // A listing arrives as data; a string in its place is the reason of a failure.
    if (reply.isString()) {
        if (error) *error = reply.asString();
        setFailureStatus(reply.asString());
        return 2;
    }
    const platform::Data& data = reply.dataValue();
    if (data.empty()) {
        // Alerts belong to the main thread; a worker's caller reports the failure.
        if (!isSubthread)
            if (auto controller = tyGlobals().appDelegate)
                controller->runAlertSheetInWindow(controller->currentViewerWindow(), localized("Alert"), "", "", "",
                                                  nullptr, localized("Failed to load %@"), {fullPath()});
        return 2;
    }

    const std::string_view all = viewOf(data);
    std::string errorText;
    std::size_t beginLine = 0;
    if (!startsWith(all, "begin")) {
        // The line feed in the pattern accepts the word only at the start of a line. For "ls:
        // x\nbegin 644 -\n", found is 5, the error text is "ls: x" and beginLine is 6.
        const std::size_t found = all.find("\nbegin ");
        if (found == std::string_view::npos) {
            const std::string text = replyText(all, site);
            if (error) *error = text;
            setFailureStatus(text);
            return 2;
        }
        errorText = replyText(all.substr(0, found), site);
        beginLine = found + 1;
    }
    const std::size_t bodyStart = all.find('\n', beginLine);
    // The reply is const and decoding happens in place, so the lines after the "begin" line are
    // copied. Uuencoding turns three bytes into four characters, so the result fits. The listing
    // is a view from the start of this buffer to decodedEnd, and the buffer must outlive it; an
    // empty body gives an empty listing.
    std::vector<std::uint8_t> body;
    if (bodyStart != std::string_view::npos)
        body.assign(data.begin() + static_cast<std::ptrdiff_t>(bodyStart + 1), data.end());
    std::uint8_t* decodedEnd = body.data();
    if (!body.empty())
        decode(body.data(), static_cast<std::ptrdiff_t>(body.size()), nullptr, nullptr, nullptr, &decodedEnd, nullptr);
    const std::string_view listing(reinterpret_cast<const char*>(body.data()),
                                   static_cast<std::size_t>(decodedEnd - body.data()));

    // A folder's long listing starts with a "total" line, while that of a single file does not.
    // The 2 sends the completion into its failure branch, which also clears the children.
    if (op == TYOpCode::LoadLinkTarget && !startsWith(listing, "total")) {
        // The link leads to something that is not a folder.
        fileType(TYFileType::FileLink);
        return 2;
    }
    std::string tokenizeError;
    // A single character before the listing does not count as error text.
    int result = tokenize(listing, site, path, isRoot() ? 1 : 0, &tokenizeError, errorText.size() > 1 ? 1 : 0);
    if (!tokenizeError.empty()) errorText = tokenizeError;
    if (error) *error = errorText;
    // Error text alone is no failure: if there are children, it is only handed back in *error. An
    // empty folder whose reply came with "ls: x" does fail, unless errorStatusForString maps the
    // text to Created.
    if (childCount() == 0 && errorText.size() >= 2 && errorStatusForString(errorText) != TYRepStatus::Created) {
        setFailureStatus(errorText);
        result = 2;
    }
    return result;
}

void TYRexecFileRep::sendErrorWithBuffer(std::string_view text, std::string* error) {
    // The encoding comes from the node's own site, not from the site given to tokenize.
    const std::string line = replyText(text.substr(0, text.find('\n')), fsRep());
    if (error) *error = line;
    setFailureStatus(line);
}

// ---- completions ------------------------------------------------------------------------

void TYRexecFileRep::operationFinished(const std::string& key, const platform::Ref<platform::Object>& data,
                                       TYRetCode retCode) {
    using enum codes::TYOpCode;
    // Keeps the node alive to the end of this method, even if a step below drops the last other
    // reference.
    auto keep = selfAs<TYRexecFileRep>();
    auto panel = tyGlobals().processPanelManager;
    // Looked up before the base completion ends the operation's row, since the operation code is
    // known only through the cell.
    auto cell = panel && !key.empty() ? panel->processCellWithKey(key) : nullptr;
    const TYOpCode op = cell ? cell->op() : None;
    auto site = fsRep();
    // The node vanished while its operation ran, so the nearest ancestor that still exists is
    // validated, unless the site is closing.
    if (cell && isDeleted() && !(site && site->hasTerminated()))
        if (auto ancestor = undeletedAncestor()) ancestor->validateRep();
    // A rep that has left its site (unloaded when the site closed) takes no
    // late result: a listing would give it children that hold it as it
    // holds them, and that nothing else would ever reach.
    if (!cell || !site || site->hasTerminated() || retCode == TYRetCode::ErrorText) {
        TYFileRep::operationFinished(key, data, retCode);
        return;
    }

    const platform::Value& reply = platform::unbox(data);
    bool resolveLinks = false;
    if (op == Size && retCode == TYRetCode::Done && (reply.isString() || reply.isNumber())) {
        // strtod stops at the first character that is not part of the number, so "120\t/usr" gives
        // 120, and with a block size of 1024 the size becomes 122880 bytes.
        const double blocks = reply.isString() ? std::strtod(reply.asString().c_str(), nullptr) : reply.doubleValue();
        fSize(blocks * (site ? site->dirBlockSize() : 1024));
    }
    bool handled = op == ListFolder || op == LoadLinkTarget;
    if (op == LoadLinkTarget) {
        if (retCode != TYRetCode::Done)
            updateCurrentVersion(false);
        else if (!data || reply.isNull())
            handled = false;
    }
    if (handled && (retCode == TYRetCode::Done || retCode == TYRetCode::Failed || retCode == TYRetCode::Cancelled)) {
        bool failed = retCode == TYRetCode::Failed;
        // A cancelled load is not parsed, so it keeps the children the node already has.
        if (retCode == TYRetCode::Done && (op == LoadLinkTarget || isDirectory())) {
            std::string error;
            failed = parseData(reply, op, site, fullPath(), 0, &error) != 1;
        }
        if (failed) {
            if (op == LoadLinkTarget) {
                updateCurrentVersion(false);
                fileDict(FileDict{});
                fileType(TYFileType::FileLink);
            } else {
                fileDict(FileDict{});
                if (reply.isString() && !reply.asString().empty()) setFailureStatus(reply.asString());
                // A negative status, which a failure text may have set just before, is kept; any
                // other goes back to not loaded so that the folder can be tried again.
                if (repStatus() >= 0) repStatus(TYRepStatus::NotLoaded);
            }
        } else {
            updateCurrentVersion(false);
            // LoadedWithError is one of the states that resetValuesWithFSRep turns back to
            // NotLoaded when a later listing names the node.
            repStatus(retCode == TYRetCode::Cancelled ? TYRepStatus::LoadedWithError : TYRepStatus::Valid);
            // A node that already counts as a directory keeps its more exact kind, such as a home
            // folder.
            if (!isDirectory()) fileType(TYFileType::Folder);
            resolveLinks = op == ListFolder && retCode == TYRetCode::Done && hasLinks();
        }
    }
    // The load's own row ends in every case, also when the resolution of
    // its links cannot start.
    TYFileRep::operationFinished(key, data, retCode);
    if (resolveLinks) resolveLinksAfterLoad();
}

void TYRexecFileRep::resolveLinksAfterLoad() {
    const std::string key = startOperation(TYOpCode::ResolveLinks, nullptr, nullptr, 1, 0);
    // No operation was added, so the folder stays valid with its links unresolved.
    if (key.empty()) return;
    isLoading(1);
    auto site = fsRep();
    // A result other than 0 means the site took the work, and the completion arrives later under
    // this key.
    if (site && site->validateDirectory(selfAs<TYFileRep>(), key, TYOpCode::ResolveLinks) != 0) return;
    // The site did not start the work, so no completion will come and the row is ended here. The
    // qualified call goes straight to TYGenericRep, past the handling in this class and in
    // TYFileRep.
    TYGenericRep::operationFinished(key, nullptr, TYRetCode::Done);
    isLoading(0);
    repStatus(TYRepStatus::NotLoaded);
}

int TYRexecFileRep::validateLink() {
    isLoading(1);
    const std::string key = startOperation(TYOpCode::LoadLinkTarget, nullptr, nullptr, 0, 0);
    if (key.empty()) return 0;
    auto site = fsRep();
    if (site && site->validateDirectory(selfAs<TYFileRep>(), key, TYOpCode::LoadLinkTarget) != 0) return 0;
    // The same clean-up as in resolveLinksAfterLoad; the status set below lets a later validation
    // try the link again.
    TYGenericRep::operationFinished(key, nullptr, TYRetCode::Done);
    isLoading(0);
    repStatus(TYRepStatus::NotLoaded);
    return -1;
}

int TYRexecFileRep::validateExistence() {
    auto site = std::dynamic_pointer_cast<TYRexecFileSystemRep>(fsRep());
    if (!site) return 0;
    std::string error;
    auto session = std::dynamic_pointer_cast<TYRemoteFileHandle>(site->getFileHandle(&error, self()));
    if (!session || !error.empty()) {
        // A session can come together with an error text, and it still has to go back to the pool.
        if (session) session->releaseHandle();
        if (auto controller = tyGlobals().appDelegate)
            controller->runAlertSheetInWindow(controller->currentViewerWindow(), localized("Alert"), "", "", "",
                                              nullptr, "%@", {error});
        return 0;
    }
    int found = 0;
    try {
        const std::string path = fullPath();
        if (site->fileExistsAtPath(path, TYFileType::PlainFile, session)) found = TYFileType::PlainFile;
        // Asked second, so a folder wins if both questions are answered with yes.
        if (site->fileExistsAtPath(path, TYFileType::Folder, session)) found = TYFileType::Folder;
    } catch (const std::exception& e) {
        platform::log(0, className(), "validateExistence", e.what());
        // Drops an answer the first question may already have given, since the check did not
        // complete.
        found = 0;
    }
    session->terminate();
    // Placed after the try block, so an exception in the checks cannot keep the session from
    // returning to the pool.
    session->releaseHandle();
    return found;
}

// ---- texts ------------------------------------------------------------------------------

TYFileType TYRexecFileRep::typeName(std::string* outName, std::string* outPath) const {
    if (isLink()) {
        std::string targetPath;
        if (auto target = linkTargetPath(&targetPath)) {
            if (outName) *outName = target->filename();
            if (outPath) *outPath = target->fullPath();
            return target->fileType();
        }
    }
    if (outName) *outName = filename();
    if (outPath) *outPath = fullPath();
    return fileType();
}

std::string TYRexecFileRep::sizeString() {
    // Read once, so the test and the text use the same value even if a completion changes the size
    // in between.
    const double size = fSize();
    return size < 0 ? std::string("--") : stringForSize(size);
}

// Unquoted, a name such as "my file" would reach the remote command as two arguments. This is the
// bare name without its folder.
std::string TYRexecFileRep::opfilename() const { return bourneString(filename()).text(); }

}   // namespace tessaray
