/*
 * Turns a list of folders into the two tables of the icon service. suffixMappings clears the old
 * results, and scanFolder walks each folder with a stack of its own, handing folders to
 * visitFolder and regular files to visitFile. Bundles and desktop entries both end in
 * addExtensionDict, which fills the extension table, while classic applications go through
 * scanCarbonApp to addAppForType, which fills the type table. The first application found under a
 * name wins, so the order of the search path decides between namesakes. The walk reads
 * _appListStatusFlag before every entry, and takeTables should be called only after suffixMappings
 * has returned.
 */
#include "tessaray/filetypes/TYAppScan.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/TYFunctions.h"
#include "platform/core/FileManager.h"
#include "platform/core/PropertyList.h"
#include "platform/workspace/DesktopEntries.h"
#include "platform/workspace/FinderInfo.h"
#include "platform/workspace/MimeTypes.h"
#include "platform/workspace/ResourceFork.h"

#include <algorithm>
#include <cstdio>

namespace tessaray {

using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Value;

// Starts at 0, so suffixMappings leaves both tables empty unless the caller has set 1 first.
std::atomic<int> _appListStatusFlag{0};

namespace {

const std::string kAppList = kTYIconEntryAppList;

// Changes ASCII letters only, whatever the locale; the bytes of other UTF-8 characters stay as
// they are.
std::string lowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

std::string lastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension of the last component ("" when it has none).
std::string extensionOf(const std::string& name) {
    // The last dot counts: "a.tar.gz" gives "gz". A leading dot (".profile") or a trailing one
    // ("name.") gives no extension.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return "";
    return name.substr(dot + 1);
}

// "Foo.app" has 7 characters and a 3-character extension, so the first 7 - 3 - 1 = 3 remain:
// "Foo". A name such as ".profile" comes back whole.
std::string withoutExtension(const std::string& name) {
    const std::string ext = extensionOf(name);
    return ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
}

bool isFile(const std::string& path) {
    bool isDirectory = false;
    return platform::FileManager::exists(path, &isDirectory) && !isDirectory;
}

// Reads two bytes, high byte first, as resource data is stored. It checks no bounds: the caller
// must know that at + 1 lies inside the data.
std::uint16_t get16(const Data& d, std::size_t at) {
    return static_cast<std::uint16_t>((std::uint16_t(d[at]) << 8) | d[at + 1]);
}

// The resource IDs of the FREF entries of one BNDL resource, in order; none
// when the entries run past the end of the resource.
std::optional<std::vector<std::int16_t>> frefIdsOfBundle(const Data& bndl) {
    static const std::uint32_t FREF = platform::fourCharCode("FREF");
    // The size check also keeps the subtraction bndl.size() - at below from wrapping, since at
    // starts at 8 and grows only over bytes already checked.
    if (bndl.size() < 8) return std::nullopt;
    // Counts are stored less one.
    const std::size_t typeCount = std::size_t(get16(bndl, 6)) + 1;
    std::size_t at = 8;
    std::vector<std::int16_t> ids;
    for (std::size_t t = 0; t < typeCount; ++t) {
        if (bndl.size() - at < 6) return std::nullopt;
        const std::uint32_t type = (std::uint32_t(bndl[at]) << 24) | (std::uint32_t(bndl[at + 1]) << 16) |
                                   (std::uint32_t(bndl[at + 2]) << 8) | std::uint32_t(bndl[at + 3]);
        // Widened before the 1 is added, so a stored 0xFFFF means 65536 pairs and not 0. Example:
        // a single FREF block with a stored count of 1 has its type at 8 to 11, its count at 12
        // and two pairs at 14 and 18; the IDs are read at 16 and 20, and the resource needs at
        // least 22 bytes.
        const std::size_t pairs = std::size_t(get16(bndl, at + 4)) + 1;
        at += 6;
        if ((bndl.size() - at) / 4 < pairs) return std::nullopt;
        for (std::size_t p = 0; p < pairs; ++p, at += 4)
            if (type == FREF) ids.push_back(static_cast<std::int16_t>(get16(bndl, at + 2)));
    }
    return ids;
}

// The HFS type of a file: its Finder information, else that of its
// AppleDouble companion.
std::string fileTypeOf(const std::string& path) {
    // A type found here wins, and the companion is not read at all.
    if (auto type = typeCodeForPath(path)) return *type;
    const auto companion = platform::readAppleDouble(path);
    if (companion && companion->finderInfo) {
        const std::uint32_t code = platform::finderInfoType(*companion->finderInfo);
        // A code of zero means that no type is set, so the answer is "" as for a file without a
        // companion.
        if (code != 0) return osTypeToFourCharCode(code);
    }
    return "";
}

}   // namespace

std::vector<std::string> appSearchFolders(const std::string& text) {
    return tokenizeStringWithDelimiters(text, ";:,\n");
}

TYAppScan::TYAppScan(std::vector<std::string> noScanDirs, StatusHandler status, IconPathFinder iconPaths)
    : noScanDirs_(std::move(noScanDirs)), status_(std::move(status)), iconPaths_(std::move(iconPaths)) {}

void TYAppScan::status(const std::string& text) const {
    if (status_) status_(text);
}

void TYAppScan::suffixMappings(const std::vector<std::string>& folders) {
    // The flag is set to 1 by whoever starts the scan, before the scan's
    // thread exists: set here, it would undo a stop pressed meanwhile.
    tables_ = {};
    // Kept across all folders of one scan, so that an application in an earlier folder hides its
    // namesakes in later ones.
    taken_.clear();
    for (const auto& folder : folders) {
        if (_appListStatusFlag != 1) break;
        bool isDirectory = false;
        if (!platform::FileManager::exists(folder, &isDirectory) || !isDirectory) continue;
        // Compared as whole text, so "/opt" does not match "/opt/". Only the folders of the search
        // path are compared, not the subfolders met during the walk.
        if (std::find(noScanDirs_.begin(), noScanDirs_.end(), folder) != noScanDirs_.end()) continue;
        scanFolder(folder);
    }
}

void TYAppScan::scanFolder(const std::string& folder) {
    // Each folder right before its contents, names sorted within a folder:
    // the order of the file manager's deep enumeration, read one folder at a
    // time so that a stop is seen at the next entry. Links are neither
    // entered nor read.
    struct Level {
        std::string relative;             // of the folder, "" for the top
        std::vector<std::string> names;   // its entries
        // Index of the entry to read next; the walk resumes here after a subfolder is done.
        std::size_t next = 0;
    };
    std::vector<Level> stack;
    const auto enter = [&](const std::string& relative) {
        const auto names =
            platform::FileManager::contentsOfDirectory(relative.empty() ? folder : folder + "/" + relative);
        // A folder that cannot be listed pushes no level and so counts as empty.
        if (names) stack.push_back(Level{relative, *names, 0});
    };
    enter("");
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.names.size()) {
            stack.pop_back();
            continue;
        }
        if (_appListStatusFlag != 1) return;
        // The name is copied and the index advanced before anything is entered, because pushing a
        // level can move this one in memory.
        const std::string name = level.names[level.next++];
        const std::string relative = level.relative.empty() ? name : level.relative + "/" + name;
        // Keeps the walk out of the inside of bundles: "X.app/Contents" itself still passes, but
        // "X.app/Contents/MacOS" and its siblings are dropped.
        if (relative.find("/Contents/") != std::string::npos) continue;
        const std::string full = folder + "/" + relative;
        const auto attributes = platform::FileManager::attributes(full, false);
        if (!attributes || attributes->isSymbolicLink()) continue;
        if (attributes->isDirectory()) {
            visitFolder(full, name);
            enter(relative);   // may move the stack: `level` is not used after this
        } else if (attributes->isRegular()) {
            visitFile(full, name);
        }
    }
}

void TYAppScan::visitFolder(const std::string& full, const std::string& name) {
    status(full);
    // Only "app" is cut off: "Foo.app" is listed as "Foo", while "Foo.bar" keeps its full name.
    const std::string appName = extensionOf(name) == "app" ? withoutExtension(name) : name;
    if (std::find(taken_.begin(), taken_.end(), appName) != taken_.end()) return;
    std::string plist = full + "/Contents/Info.plist";
    if (!platform::FileManager::exists(plist)) plist = full + "/Contents/Info-macos.plist";
    if (!platform::FileManager::exists(plist)) return;
    // The name is taken before the property list is read, so a bundle with an unreadable list or
    // no document types still hides later namesakes.
    taken_.push_back(appName);
    addInfoEntry(tables_.suffixDict, plist, appName, full, full + "/Contents/Resources");
}

void TYAppScan::visitFile(const std::string& full, const std::string& name) {
    if (extensionOf(name) == "desktop") {
        const std::string appName = withoutExtension(platform::desktopEntryIdForPath(full));
        if (std::find(taken_.begin(), taken_.end(), appName) != taken_.end()) return;
        const auto entry = platform::readDesktopEntry(full);
        // An entry that cannot be read or has another type does not take its name, so a later one
        // with the same id can still be listed.
        if (!entry || entry->type != "Application") return;
        // A Hidden entry counts as deleted: it takes its id, so that the
        // same id in a later folder stays hidden too, and adds nothing.
        taken_.push_back(appName);
        if (!entry->hidden) addDesktopEntry(full, appName);
    } else if (name.rfind("._", 0) != 0) {
        // AppleDouble companions are read with the file they belong to.
        if (fileTypeOf(full) == "APPL") scanCarbonApp(full);
    }
}

int TYAppScan::addInfoEntry(Dictionary& table, const std::string& plistPath, const std::string& appName,
                            const std::string& appPath, const std::string& iconFolder) {
    const auto plist = platform::PropertyList::read(plistPath);
    if (!plist || !plist->isDictionary()) {
        std::printf("Could not open |%s|\n", plistPath.c_str());
        std::fflush(stdout);
        return 0;
    }
    const Value& documentTypes = (*plist)["CFBundleDocumentTypes"];
    Array types;
    // A single dictionary is accepted as a list of one; the extensions below get the same
    // treatment for a single string.
    if (documentTypes.isDictionary())
        types.push_back(documentTypes);
    else if (documentTypes.isArray())
        types = documentTypes.asArray();
    else
        return 1;
    for (const auto& type : types) {
        if (!type.isDictionary()) continue;
        const Value& extensions = type["CFBundleTypeExtensions"];
        Array list;
        if (extensions.isString())
            list.push_back(extensions);
        else if (extensions.isArray())
            list = extensions.asArray();
        for (const auto& extension : list)
            if (extension.isString())
                addExtensionDict(extension.asString(), table, appName, appPath, iconFolder,
                                 type["CFBundleTypeIconFile"]);
    }
    return 1;
}

std::optional<Dictionary> TYAppScan::addExtensionDict(const std::string& extensionIn, Dictionary& table,
                                                      const std::string& appName, const std::string& appPath,
                                                      const std::string& iconFolder, const Value& iconFile) {
    // Lower-casing makes "TXT" and "txt" share one entry. It also keeps extensions apart from the
    // key TYOmniOpenDicts in the same table, which has capitals.
    const std::string extension = lowerCase(extensionIn);
    if (extension.empty()) return std::nullopt;
    Dictionary& entry = table[extension].mutableDictionary();
    if (auto it = entry.find(kAppList); it != entry.end() && it->second.isArray()) {
        // The first entry of an application for an extension stays, with its icon, even when a
        // later document type names another icon.
        for (const auto& app : it->second.asArray())
            if (app[kTYIconEntryAppName].isString() && app[kTYIconEntryAppName].asString() == appName)
                return std::nullopt;
    } else {
        entry[kAppList] = Value(Array{});
    }
    std::string iconName;
    if (iconFile.isArray()) {
        if (iconFile.asArray().empty()) return std::nullopt;
        iconName = iconFile.asArray().front().stringValue();
    } else if (iconFile.isString()) {
        iconName = iconFile.asString();
    }
    if (iconName.find('(') != std::string::npos) iconName = stripParentheses(iconName);

    Dictionary app;
    if (!iconName.empty()) {
        const std::string path = iconFolder + "/" + iconName;
        if (isFile(path)) {
            app[kTYIconEntryIconPath] = path;
        } else if (extensionOf(iconName).empty()) {
            // Tried only for a name without an extension: "doc" is looked up as "doc", "doc.icns",
            // "doc.tiff" and "doc.TIFF", and the first file found is used. When none exists, the
            // application is still listed, without an icon path.
            for (const char* ext : {"icns", "tiff", "TIFF"}) {
                if (isFile(path + "." + ext)) {
                    app[kTYIconEntryIconPath] = path + "." + ext;
                    break;
                }
            }
        }
    }
    app[kTYIconEntryAppName] = appName;
    app[kTYIconEntryAppPath] = appPath;
    entry[kAppList].mutableArray().push_back(Value(app));
    if (extension == "*") table[kTYOmniOpenDicts].mutableArray().push_back(Value(app));
    return app;
}

void TYAppScan::addDesktopEntry(const std::string& path, const std::string& appName) {
    const auto entry = platform::readDesktopEntry(path);
    if (!entry) return;
    for (const auto& mimeType : entry->mimeTypes) {
        const auto extensions = platform::extensionsForMimeType(mimeType);
        if (extensions.empty()) continue;
        // Looked up once per MIME type, since all its extensions share the icon.
        const std::string iconPath = iconPaths_ ? iconPaths_(mimeType, entry->icon) : std::string();
        for (const auto& extension : extensions) {
            auto added = addExtensionDict(extension, tables_.suffixDict, appName, path, "", Value());
            // When two MIME types share an extension, the second adds nothing, and leaving here
            // keeps the icon set for the first.
            if (!added || iconPath.empty()) continue;
            // The entry just appended gets the theme's icon of the type.
            auto& list = tables_.suffixDict[lowerCase(extension)].mutableDictionary()[kAppList].mutableArray();
            // addExtensionDict appends at the end under the lower-case key, so the last element is
            // the new entry.
            list.back().set(kTYIconEntryIconPath, iconPath);
        }
    }
}

void TYAppScan::scanCarbonApp(const std::string& path) {
    const auto attributes = platform::FileManager::attributes(path, false);
    if (!attributes || !attributes->isRegular()) return;
    const auto companion = platform::readAppleDouble(path);
    if (!companion || !companion->resourceFork) return;
    const auto resources = platform::ResourceFile::parse(*companion->resourceFork);
    if (!resources) return;
    static const std::uint32_t BNDL = platform::fourCharCode("BNDL"), FREF = platform::fourCharCode("FREF");
    std::vector<std::int16_t> ids;
    // resourceAt counts positions from 1, unlike the lookup by resource ID further down.
    for (int i = 1; i <= resources->count(BNDL); ++i) {
        const auto bndl = resources->resourceAt(BNDL, i);
        if (!bndl) continue;
        // A malformed bundle resource adds no IDs, and the others are still read.
        if (auto found = frefIdsOfBundle(*bndl)) ids.insert(ids.end(), found->begin(), found->end());
    }
    std::vector<std::string> types;
    for (const auto id : ids) {
        const auto fref = resources->resource(FREF, id);
        if (!fref || fref->size() < 4) continue;
        // The first four bytes of an FREF are the type, high byte first: 0x54 0x45 0x58 0x54
        // becomes 0x54455854, "TEXT".
        const OSType code =
            (OSType((*fref)[0]) << 24) | (OSType((*fref)[1]) << 16) | (OSType((*fref)[2]) << 8) | OSType((*fref)[3]);
        const std::string type = osTypeToFourCharCode(code);
        // "APPL" is the application's own type and not a document it opens. Several IDs may lead
        // to the same type, which is kept once.
        if (type != "APPL" && std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    }
    for (const auto& type : types) addAppForType(path, type);
}

void TYAppScan::addAppForType(const std::string& path, const std::string& type) {
    // The file name is used whole, extension included, and is not checked against taken_;
    // namesakes are only sorted out within each type, where the first path stays.
    const std::string appName = lastComponent(path);
    Dictionary& entry = tables_.typeDict[type].mutableDictionary();
    Value& list = entry[kAppList];
    if (list.isArray()) {
        for (const auto& app : list.asArray())
            if (app[kTYIconEntryAppName].isString() && app[kTYIconEntryAppName].asString() == appName) return;
    }
    list.mutableArray().push_back(Value::dictionary({{kTYIconEntryAppName, appName}, {kTYIconEntryAppPath, path}}));
}

}   // namespace tessaray
