/*
 * Finds the applications and icons that belong to file extensions, and icons for applications and
 * paths. Two sources are consulted: the user's choices under kTYSuffixDefaults in the application
 * defaults, which come first, and suffixDict, the table that the application list runner is asked
 * to rebuild. setupWithTypes asks for that rebuild before it looks up the default application,
 * because the lookup searches the table. Icons go through the replaceable workspaceIcon hook, and
 * those for extensions are kept in TYImage's dictionary by icon path. The tables, the hooks and
 * that dictionary are shared by the whole process.
 */
#include "tessaray/filetypes/ImageServer.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/ThemeIcon.h"
#include "platform/workspace/DesktopEntries.h"
#include "platform/workspace/MimeTypes.h"
#include "tessaray/remote/ftp/TYMacBinary.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <sys/stat.h>

#include <cstring>

namespace tessaray {

// Maps a lowercase extension to a record whose kTYIconEntryAppList holds application entries, the
// preferred one first. Two further keys, kTYOmniOpenDicts and kDefaultOpenAppDict, share the table
// but hold other shapes, so code that walks it must pass over them.
platform::Dictionary suffixDict;
platform::Dictionary typeDict;

using platform::Array;
using platform::Dictionary;
using platform::Ref;
using platform::Value;
using platform::ui::Image;

namespace {

// Kept beside the copy in suffixDict so that defaultOpenAppDict can return a reference even when
// no default is set; it is then empty. setDefaultOpenDictWithApp changes both together.
Dictionary& defaultEntry() {
    static Dictionary entry;
    return entry;
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string entryPath(const Value& entry) { return entry[kTYIconEntryAppPath].stringValue(); }

// The list of application entries of a table entry (empty when none).
Array appList(const Dictionary& table, const std::string& key) {
    auto it = table.find(key);
    if (it == table.end()) return {};
    const Value& list = it->second[kTYIconEntryAppList];
    return list.isArray() ? list.asArray() : Array{};
}

// The static empty dictionary gives callers a valid reference when no choices are stored or the
// stored value is no dictionary.
const Dictionary& suffixDefaults() {
    static const Dictionary none;
    auto it = tyGlobals().appDefaults.find(kTYSuffixDefaults);
    return it != tyGlobals().appDefaults.end() && it->second.isDictionary() ? it->second.asDictionary() : none;
}

bool inMacBinaryTable(const std::string& key) {
    auto table = macBinTypeDict();
    return table && table->count(key);
}

// An application's name as the tables give it: the file name without its
// ".app" (a bundle) or ".desktop" (a desktop entry).
std::string applicationName(const std::string& path) {
    // "/opt/Editor.app" gives "Editor" and "edit.desktop" gives "edit". A name that is nothing but
    // the suffix, such as ".app", is kept whole, so the result does not become empty.
    std::string name = lastPathComponent(path);
    for (const char* suffix : {".app", ".desktop"})
        if (endsWith(name, suffix) && name.size() > std::strlen(suffix))
            return name.substr(0, name.size() - std::strlen(suffix));
    return name;
}

int iconSize() { return viewerGlobals().tyImageSize; }

// The workspace's icon at the icon size, resized and wrapped.
Ref<TYImage> workspaceImage(const std::string& path) {
    // Goes through the hook and not straight to themeIconForFile, so a replaced lookup takes
    // effect here as well.
    auto image = ImageServer::workspaceIcon()(path, iconSize());
    if (!image) return nullptr;
    resizeImage(image, 0, 0);
    return TYImage::newWithImage(image);
}

}   // namespace

// The file must exist on this machine. A desktop entry is drawn with its own icon; when it names
// none, or the theme lacks it, the icon of the file's MIME type is used like for other files. Null
// means that no icon was found.
Ref<Image> themeIconForFile(const std::string& path, int size) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return nullptr;
    if (S_ISREG(st.st_mode) && endsWith(path, ".desktop"))
        if (auto entry = platform::readDesktopEntry(path); entry && !entry->icon.empty())
            if (auto image = platform::ui::themeIconNamed(entry->icon, size)) return image;
    const std::string type = platform::mimeTypeForPath(path);
    return type.empty() ? nullptr : platform::ui::themeIconForMimeType(type, size);
}

// ---- hooks --------------------------------------------------------------------------------------------------

std::function<void(bool)>& ImageServer::appListPanelRunner() {
    static std::function<void(bool)> runner;
    return runner;
}

std::function<void()>& ImageServer::suffixInfoSaver() {
    static std::function<void()> saver;
    return saver;
}

ImageServer::WorkspaceIcon& ImageServer::workspaceIcon() {
    static WorkspaceIcon icon = themeIconForFile;
    return icon;
}

std::function<std::string(const std::string&)>& ImageServer::applicationPath() {
    static std::function<std::string(const std::string&)> lookup = platform::fullPathForApplication;
    return lookup;
}

// workspaceIcon and applicationPath are called without a test, so they return to their standard
// functions and must not be left empty. The other two hooks may be empty, since their callers test
// them first.
void ImageServer::resetClass() {
    suffixDict.clear();
    typeDict.clear();
    defaultEntry().clear();
    appListPanelRunner() = nullptr;
    suffixInfoSaver() = nullptr;
    workspaceIcon() = themeIconForFile;
    applicationPath() = platform::fullPathForApplication;
}

// ---- set-up and the tables --------------------------------------------------------------------------------

void ImageServer::setupWithTypes(const Ref<platform::Object>&) {
    // Only the default application's entry (or nothing): the tables were
    // never built, and the search runs by itself.
    if (suffixDict.size() <= 1) rebuildSuffixMappings(true);
    setDefaultOpenDictWithApp(platform::standardUserDefaults().string("TYDefaultOpenApp"));
}

// Without a runner nothing happens and the tables stay as they are.
void ImageServer::rebuildSuffixMappings(bool searchAtOnce) {
    if (auto& runner = appListPanelRunner()) runner(searchAtOnce);
}

void ImageServer::setDefaultOpenDictWithApp(const std::string& applicationIn) {
    // The desktop's application for plain text stands in for the system's
    // text editor.
    const std::string application =
        applicationIn.empty() ? platform::defaultApplicationForType("text/plain") : applicationIn;
    // Cleared first, so that nothing of the former default remains when the new entry has fewer
    // fields.
    defaultEntry().clear();
    if (application.empty()) {
        suffixDict.erase(kDefaultOpenAppDict);
        return;
    }
    // A leading slash means the setting is a path and is compared with the entries' paths;
    // otherwise it is compared with their names.
    const char* key = application.front() == '/' ? kTYIconEntryAppPath : kTYIconEntryAppName;
    bool found = false;
    for (const auto& [extension, value] : suffixDict) {
        // These two keys hold an array of entries and a single entry, not a record with an
        // application list.
        if (extension == kTYOmniOpenDicts || extension == kDefaultOpenAppDict) continue;
        for (const auto& entry : appList(suffixDict, extension)) {
            if (entry[key].stringValue() != application) continue;
            // The first match is copied whole, so the default also carries whatever else the table
            // knows about the application, such as its icon path.
            defaultEntry() = entry.asDictionary();
            found = true;
            break;
        }
        if (found) break;
    }
    // An application unknown to the table gets a minimal entry: "/opt/Editor.app" becomes that
    // path with the name "Editor", while a bare name fills both fields.
    if (!found) {
        defaultEntry()[kTYIconEntryAppPath] = application;
        defaultEntry()[kTYIconEntryAppName] = application.front() == '/' ? applicationName(application) : application;
    }
    suffixDict[kDefaultOpenAppDict] = Value(defaultEntry());
}

const Dictionary& ImageServer::defaultOpenAppDict() { return defaultEntry(); }

Array ImageServer::omniOpenAppDicts() {
    auto it = suffixDict.find(kTYOmniOpenDicts);
    return it != suffixDict.end() && it->second.isArray() ? it->second.asArray() : Array{};
}

// ---- questions ------------------------------------------------------------------------------------------------

bool ImageServer::isKnownExtension(const std::string& extension, bool isDirectory) {
    if (extension.empty()) return false;
    const std::string key = lowercaseString(extension);
    // An extension in the MacBinary table is not accepted for a folder, and this test comes before
    // "app" and the user's choices.
    if (isDirectory && inMacBinaryTable(key)) return false;
    if (key == "app") return true;
    // The setting can make "com" unknown for files and folders alike, even when a table lists it.
    if (key == "com" && platform::standardUserDefaults().boolean("TYIgnoreDotCom")) return false;
    // For a file a mere key in either table is enough; its applications are not looked at.
    if (!isDirectory) return suffixDefaults().count(key) || suffixDict.count(key);
    // Desktop entries open files of MIME types, never folders: an extension
    // known only through them ("d" of "conf.d") does not make a folder a
    // package.
    if (auto it = suffixDefaults().find(key);
        it != suffixDefaults().end() && !endsWith(entryPath(it->second), ".desktop"))
        return true;
    // One application that is not a desktop entry is enough to make the folder's extension known.
    for (const auto& entry : appList(suffixDict, key))
        if (!endsWith(entryPath(entry), ".desktop")) return true;
    return false;
}

// Takes the user's choice for the lowercase extension if there is one, else an entry from the
// table, and loads that entry's icon through the cache. Null tells the caller that the extension
// has no document icon.
Ref<TYImage> ImageServer::imageForExtension(const std::string& extension, bool isDirectory) {
    const auto& defaults = suffixDefaults();
    std::string chosenPath;
    // Looked up in the spelling given. This matters when the choices hold "TXT" but not "txt": the
    // search below then prefers the application chosen for "TXT" in the list of "txt".
    if (auto it = defaults.find(extension); it != defaults.end()) chosenPath = entryPath(it->second);
    const std::string key = lowercaseString(extension);
    if (isDirectory && inMacBinaryTable(key)) return nullptr;

    Value entry;
    if (auto it = defaults.find(key); !key.empty() && it != defaults.end()) {
        entry = it->second;
    } else {
        const Array list = appList(suffixDict, key);
        if (list.empty()) return nullptr;
        const Value* pick = nullptr;
        if (!chosenPath.empty())
            for (const auto& e : list)
                if (entryPath(e) == chosenPath) {
                    pick = &e;
                    break;
                }
        // Without a chosen application in the list, the first entry with an icon path wins. A
        // chosen one is kept even if it has no icon, and then the result is null.
        if (!pick)
            for (const auto& e : list)
                if (!e[kTYIconEntryIconPath].stringValue().empty()) {
                    pick = &e;
                    break;
                }
        if (!pick) return nullptr;
        entry = *pick;
    }

    const std::string iconPath = entry[kTYIconEntryIconPath].stringValue();
    // An entry without an icon file gives no document icon.
    if (iconPath.empty()) return nullptr;
    // The key is the icon path, not the extension, so extensions whose entries name the same icon
    // share one image.
    auto& cache = TYImage::imageDictionary();
    if (auto it = cache.find(iconPath); it != cache.end()) return it->second;   // none: it failed before
    // Read at the icon size (a drawing is rendered at it).
    Ref<Image> image = iconPath.front() == '/' ? platform::ui::themeIconNamed(iconPath, iconSize()) : nullptr;
    // Serves icon paths that are not absolute and absolute ones that could not be read as an
    // image; the hook may still find an icon for the file itself.
    if (!image) image = workspaceIcon()(iconPath, iconSize());
    if (!image) {
        // The failure is remembered as null, so the next request for this path ends at the cache.
        cache[iconPath] = nullptr;
        return nullptr;
    }
    resizeImage(image, 0, 0);
    auto wrapped = TYImage::newWithImage(image);
    cache[iconPath] = wrapped;
    return wrapped;
}

// A given path wins over the name, which is only looked up when the path is empty. Null means that
// no path could be found; a path without an icon gives the unknown icon instead.
Ref<TYImage> ImageServer::imageForApp(const std::string& nameIn, const std::string& pathIn) {
    std::string name = nameIn;
    // The extra 1 takes the dot away: "Editor.app" has 10 characters, and 10 - 3 - 1 leaves the 6
    // of "Editor".
    if (const std::string ext = pathExtension(name); !ext.empty()) name.erase(name.size() - ext.size() - 1);
    std::string path = pathIn;
    if (path.empty() && !name.empty()) path = applicationPath()(name);
    // Drops whatever stands before the first slash, so "host:/opt/Editor.app" becomes
    // "/opt/Editor.app". A text without a slash is left as it is.
    if (!path.empty() && path.front() != '/')
        if (const auto slash = path.find('/'); slash != std::string::npos) path.erase(0, slash);
    if (path.empty()) return nullptr;
    if (auto image = workspaceImage(path)) return image;
    platform::log(0, "ImageServer", "imageForApp:fullPath:", "Could not find image for " + path);
    return TYImage::defaultUnknownIcon();
}

// Unlike imageForApp this gives null when there is no icon, and the caller chooses what to show.
Ref<TYImage> ImageServer::imageForPath(const std::string& path) {
    if (path.empty()) return nullptr;
    return workspaceImage(path);
}

// ---- the user's choices ------------------------------------------------------------------------------------

void ImageServer::setDefaultApp(const std::string& appPath, const std::string& extension) {
    Dictionary entry{{kTYIconEntryAppName, Value(applicationName(appPath))}, {kTYIconEntryAppPath, Value(appPath)}};
    setDefaultDict(entry, "", extension);
}

// Makes an application the first choice for an extension, in the table's list and in the stored
// choices, then lets the saver hook run. appPath counts only when the entry is empty.
void ImageServer::setDefaultDict(const Dictionary& entry, const std::string& appPath, const std::string& extension) {
    if (extension.empty()) return;
    const std::string key = lowercaseString(extension);
    Array list = appList(suffixDict, key);
    const std::string target = entry.empty() ? appPath : entryPath(Value(entry));
    std::ptrdiff_t index = -1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (entryPath(list[i]) == target) {
            index = static_cast<std::ptrdiff_t>(i);
            break;
        }
    // Index 0 is already in front and needs no change. From A, B, C, choosing B gives B, A, C, and
    // choosing an unlisted D gives D, A, B, C.
    if (index != 0) {
        if (index > 0) {
            // Copied out before the erase, which would destroy the element. The list keeps its own
            // entry here, not the one passed in.
            Value moved = list[static_cast<std::size_t>(index)];
            list.erase(list.begin() + index);
            list.insert(list.begin(), std::move(moved));
        } else {
            list.insert(list.begin(), Value(entry));
        }
        // An extension missing from the table is not added to it; the choice then lives in the
        // defaults alone, where isKnownExtension and imageForExtension look first.
        if (auto it = suffixDict.find(key); it != suffixDict.end()) it->second.set(kTYIconEntryAppList, Value(list));
    }
    tyGlobals().appDefaults[kTYSuffixDefaults].set(key, Value(entry));
    if (auto& saver = suffixInfoSaver()) saver();
}

// ---- not used by the rest of the program ------------------------------------------------------------------

void ImageServer::addAppWithPath(const std::string& bundlePath) {
    // Info.plist is preferred to Info-macos.plist; a bundle with neither adds nothing to the
    // table.
    std::string plist = bundlePath + "/Contents/Info.plist";
    if (!platform::FileManager::exists(plist)) plist = bundlePath + "/Contents/Info-macos.plist";
    if (!platform::FileManager::exists(plist)) return;
    TYAppScan scan;
    scan.addInfoEntry(suffixDict, plist, lastPathComponent(bundlePath), bundlePath,
                      stringByDeletingLastPathComponent(plist) + "/Resources");
}

// The lowercase extension serves as the icon path as well, so imageForExtension finds the image in
// the cache and never treats that text as a file. A former record for the extension is replaced,
// its application list included.
void ImageServer::addTYImage(const Ref<TYImage>& image, const std::string& extension) {
    const std::string key = lowercaseString(extension);
    TYImage::imageDictionary()[key] = image;
    Value entry = Value::dictionary({{kTYIconEntryIconPath, Value(key)}});
    suffixDict[key] = Value::dictionary({{kTYIconEntryAppList, Value::array({entry})}});
}

Ref<ImageServer> ImageServer::newWithType(const std::string& extension) {
    auto server = platform::make<ImageServer>();
    server->extension(extension);
    return server;
}

}   // namespace tessaray
