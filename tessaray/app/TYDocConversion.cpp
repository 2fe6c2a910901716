/*
 * Brings stored site documents to the current form, file by file, and sets aside those that cannot
 * be converted. convertSiteDocuments takes the sorted list from siteDocumentNames, lets the mark
 * in the first document decide whether the run is needed, and passes each path to
 * convertSiteDocumentFile. That function makes three passes over the file on disk, the later ones
 * reading what the earlier wrote: drop keys, rename in the XML text, then flatten the viewer
 * entries and add the mark. Failures travel as TYConversionError up to the loop, which tries to
 * quarantine the file and goes on with the next.
 */
#include "tessaray/app/TYDocConversion.h"

#include "tessaray/foundation/TYFunctions.h"
#include "platform/core/ErrorText.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <utility>

namespace tessaray {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDroppedKeys[] = {"remotePassword", "SavesPassword",       "ROOTPath",  "LinkFlag",
                                        "ChaseLinks",     "InvalidatesAllFiles", "MemorySave"};

// Names without an angle bracket match a whole key element, so ViewerShelf does not touch
// ViewerShelfPath and the order of the rows does not matter. No new name is also an old one, so
// converting a file a second time renames nothing twice.
constexpr std::pair<const char*, const char*> kTokenPairs[] = {
    {"<integer>", "<string>"},
    {"</integer>", "</string>"},
    {"FSRepProtocolName", "TYFSRepProtocolName"},
    {"HomeDirectoryPath", "TYHomeDirectoryPath"},
    {"AutoOpen", "TYAutoOpen"},
    {"LoadHomeOnly", "TYLoadHomeOnly"},
    {"MonitoresDocs", "TYMonitoresDocs"},
    {"RemoteHostName", "TYRemoteHostName"},
    {"RemoteShell", "TYRemoteShell"},
    {"SSHProxyHost", "TYSSHProxyHost"},
    {"SSHProxyUser", "TYSSHProxyUser"},
    {"SSHUseProxy", "TYSSHUseProxy"},
    {"ShellSearchPath", "TYRemoteShellSearchPath"},
    {"Username", "TYRemoteUsername"},
    {"ViewerDisplayList", "TYViewerDisplayList"},
    {"CurrentFileRep", "TYCurrentFileRep"},
    {"ViewerHeight", "TYViewerHeight"},
    {"ViewerOriginX", "TYViewerOriginX"},
    {"ViewerOriginY", "TYViewerOriginY"},
    {"ViewerPath", "TYViewerPath"},
    {"RepFullPath", "TYRepFullPath"},
    {"RepType", "TYRepType"},
    {"FTPMacBinaryMode", "TYFTPMacBinaryMode"},
    {"FTPAccount", "TYFTPAccount"},
    {"FTPCopiesLinks", "TYFTPCopiesLinks"},
    {"FTPPassiveConnection", "TYFTPPassiveConnection"},
    {"FTPPort", "TYRemoteHostPort"},
    {"ViewerRoot", "TYViewerRoot"},
    {"ViewerShelf", "TYViewerShelf"},
    {"ViewerShelfCellTag", "TYViewerShelfCellTag"},
    {"ViewerShelfPath", "TYViewerShelfPath"},
    {"ViewerShelfMaxCols", "TYViewerShelfMaxCols"},
    {"ViewerShelfMaxRows", "TYViewerShelfMaxRows"},
    {"ViewerShelfRows", "TYViewerShelfRows"},
    {"ViewerType", "TYViewerType"},
    {"ViewerVisibleColumns", "TYViewerVisibleColumns"},
};

platform::Value readDictionary(const std::string& path) {
    std::string error;
    auto value = platform::PropertyList::read(path, &error);
    if (!value) throw TYConversionError(error.empty() ? "cannot read " + path : error);
    if (!value->isDictionary()) throw TYConversionError(path + " does not hold a dictionary");
    return std::move(*value);
}

// Writes XML whatever form was read: the text pass in convertSiteDocumentFile looks for XML
// elements and would find none in another form.
void writeDictionary(const platform::Value& value, const std::string& path) {
    std::string error;
    if (!platform::PropertyList::write(value, path, platform::PropertyListFormat::XML, &error))
        throw TYConversionError(error.empty() ? "cannot write " + path : error);
}

// The full path of a path record, when it is a dictionary that has one.
const platform::Value* fullPathOf(const platform::Value& record) {
    if (!record.isDictionary() || !record.contains("TYRepFullPath")) return nullptr;
    // The pointer leads into the record, so it must be used or copied before the record changes.
    return &record["TYRepFullPath"];
}

// A viewer entry in the current form, or nothing when it is to go.
enum class Viewer { Keep, Remove };
// Remove can be answered after the viewer has been partly changed, so the caller has to compare
// with a copy taken before the call.
Viewer flattenViewer(platform::Value& viewer) {
    if (!viewer.isDictionary()) return Viewer::Keep;
    const platform::Value& viewerPath = viewer["TYViewerPath"];
    if (!viewerPath.isDictionary()) return Viewer::Keep;   // current form already
    const platform::Value* path = fullPathOf(viewerPath);
    if (!path) return Viewer::Remove;
    // The path is copied first, because set replaces the very dictionary it points into.
    viewer.set("TYViewerPath", platform::Value(*path));
    const platform::Value* root = fullPathOf(viewer["TYViewerRoot"]);
    if (!root) return Viewer::Remove;
    viewer.set("TYViewerRoot", platform::Value(*root));
    if (viewer["TYViewerShelf"].isDictionary()) {
        // The cells are edited in a copy, which is put back only when the loop ends without a
        // Remove.
        platform::Value shelf = viewer["TYViewerShelf"];
        auto& cells = shelf.mutableDictionary();
        for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
            platform::Value& cell = it->second;
            if (!cell.isDictionary()) continue;
            // This is a copy because the record is replaced in the cell while its type and full
            // path are still being read.
            const platform::Value shelfPath = cell["TYViewerShelfPath"];
            if (!shelfPath.isDictionary() || !shelfPath.contains("TYRepType")) return Viewer::Remove;
            cell.set("TYViewerShelfIsDir", shelfPath["TYRepType"]);
            const platform::Value* full = fullPathOf(shelfPath);
            if (!full) return Viewer::Remove;
            cell.set("TYViewerShelfPath", *full);
        }
        viewer.set("TYViewerShelf", std::move(shelf));
    }
    return Viewer::Keep;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw TYConversionError("cannot read " + path);
    std::ostringstream text;
    // An empty file gives an empty string; the fail flag that this sets on text is not treated as
    // an error.
    text << in.rdbuf();
    if (in.bad()) throw TYConversionError("cannot read " + path);
    return text.str();
}

// Moves the file into the folder under its own name, or the name with " 2",
// " 3"... added when that is taken: never over a file already there.
bool moveWithoutReplacing(const std::string& path, const std::string& folder) {
    const std::string name = fs::path(path).filename().string();
    // A file sub/a.tyd arrives as "a.tyd", the next of that name as "a.tyd 2", up to 999. The
    // rename itself refuses a taken name, so there is no gap between a test and the move. Only
    // EEXIST leads to another name; other errors end the attempt.
    for (int n = 1; n < 1000; ++n) {
        const std::string target = folder + "/" + (n == 1 ? name : name + " " + std::to_string(n));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

bool makeQuarantine(const std::string& folder) {
    struct stat info;
    // lstat does not follow links, so a symbolic link of this name is refused even when it leads
    // to a folder. An existing folder must belong to the effective user and gets its mode set to
    // 0700 again.
    if (::lstat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
        return ::chmod(folder.c_str(), 0700) == 0;
    }
    return ::mkdir(folder.c_str(), 0700) == 0;
}

}   // namespace

void replaceToken(const std::string& oldToken, const std::string& newToken, std::string& text) {
    // front() needs at least one character.
    if (oldToken.empty()) return;
    const bool asIs = oldToken.front() == '<';
    const std::string from = asIs ? oldToken : "<key>" + oldToken + "</key>";
    const std::string to = asIs ? newToken : "<key>" + newToken + "</key>";
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0, found;
    // The search goes on behind each match in the old text, so a replacement is not itself
    // searched.
    while ((found = text.find(from, start)) != std::string::npos) {
        out.append(text, start, found - start);
        out += to;
        start = found + from.size();
    }
    out.append(text, start);
    text = std::move(out);
}

// The file is written three times and marked only by the last write. A throw in between leaves the
// result of the last finished pass on disk without a new mark.
void convertSiteDocumentFile(const std::string& path, const std::string& version) {
    // 1. The keys no longer wanted.
    platform::Value document = readDictionary(path);
    for (const char* key : kDroppedKeys) document.remove(key);
    writeDictionary(document, path);

    // 2. Old key names and integer elements, in the written text.
    std::string text = readText(path);
    for (const auto& [from, to] : kTokenPairs) replaceToken(from, to, text);
    std::string error;
    if (!platform::FileManager::writeAtomically(path, text.data(), text.size(), &error))
        throw TYConversionError(error.empty() ? "cannot write " + path : error);

    // 3. Viewer entries with path records become entries with paths.
    document = readDictionary(path);
    if (document["TYViewerDisplayList"].isArray()) {
        platform::Value list = document["TYViewerDisplayList"];
        auto& viewers = list.mutableArray();
        // Walking from the back keeps the indexes still to come valid after an erase.
        for (std::size_t i = viewers.size(); i-- > 0;) {
            const platform::Value original = viewers[i];
            if (flattenViewer(viewers[i]) == Viewer::Keep) continue;
            // Every entry equal to the removed one goes with it.
            const auto before = std::count(viewers.begin(), viewers.begin() + static_cast<std::ptrdiff_t>(i), original);
            // With A, X, B, X and i at 3, before is 1. Position 3 goes by index, since
            // flattenViewer may have changed it, and the other X by value, leaving A, B. Then i
            // becomes 2 and the loop goes on with B at 1.
            viewers.erase(viewers.begin() + static_cast<std::ptrdiff_t>(i));
            std::erase(viewers, original);
            i -= static_cast<std::size_t>(before);
        }
        document.set("TYViewerDisplayList", std::move(list));
    }
    document.set("TYConvertedWith", version);
    writeDictionary(document, path);
}

std::vector<std::string> siteDocumentNames(const std::string& folder) {
    std::vector<std::string> entries;
    std::error_code ec;
    const fs::path base(folder);
    // An error ends the walk, and the names found so far are returned; a folder that cannot be
    // opened gives an empty list.
    for (fs::recursive_directory_iterator it(base, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(base);
        // Only a folder of this name at the top level is skipped; one deeper down is walked like
        // the rest.
        if (it.depth() == 0 && relative == kConversionFailedFolder) {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code typeError;
        if (it->is_directory(typeError)) continue;
        const std::string name = relative.string();
        // The name is the whole relative path, so "Local File Viewer" counts only at the top
        // level, while .tyd files count at each level.
        if (relative.extension() == ".tyd" || name == "Local File Viewer") entries.push_back(name);
    }
    // The directory walk has no fixed order. Sorting settles which document is the first, whose
    // mark decides about the run.
    std::sort(entries.begin(), entries.end());
    return entries;
}

TYConversionOutcome convertSiteDocuments(const std::string& folder, const std::string& version) {
    TYConversionOutcome outcome;
    const std::vector<std::string> entries = siteDocumentNames(folder);

    const std::string quarantine = folder + "/" + kConversionFailedFolder;
    bool first = true;
    for (const auto& entry : entries) {
        const std::string path = folder + "/" + entry;
        if (first) {
            first = false;
            // A mark with the number 3050 ends the run with empty lists, while 3049 does not. A
            // first document that cannot be read goes on to the conversion and fails there like
            // the others.
            if (auto marked = platform::PropertyList::read(path);
                marked && marked->isDictionary() && (*marked)["TYConvertedWith"].isString() &&
                versionNumberFromString((*marked)["TYConvertedWith"].asString()) > kConvertedVersionCut) {
                outcome.alreadyConverted = true;
                return outcome;
            }
        }
        try {
            convertSiteDocumentFile(path, version);
            outcome.converted.push_back(entry);
        } catch (const TYConversionError& failure) {
            platform::logLine(0, "Exception during conversion of " + path + ": " + failure.what());
            if (makeQuarantine(quarantine) && moveWithoutReplacing(path, quarantine))
                outcome.failed.push_back(entry);
            else {
                platform::logLine(0, "Cannot move " + path + " into " + quarantine + ": " + platform::errorText(errno));
                outcome.notMoved.push_back(entry);
            }
        }
    }
    return outcome;
}

}   // namespace tessaray
