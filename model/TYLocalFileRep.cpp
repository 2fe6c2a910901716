/*
 * Gives local files and folders their behaviour on disk: reading Finder details, dates and links,
 * listing folders and opening documents. The centre is TYLocalDirRep::reloadSelf, which lists one
 * folder, finds or creates reps for the names, fills in their fields and then swaps the new
 * listing in. Changing a file's type or creator writes to disk first and then reloads the parent,
 * so the fields come back through that same pass. Finder details are otherwise read on first
 * request, with hfsInfoRead_ as the guard. Opening a document resolves an alias first, then tries
 * launching, decompressing and finally the workspace.
 */
#include "model/TYLocalFileRep.h"

#include "foundation/NSArrayAdditions.h"
#include "foundation/NSStringAdditions.h"
#include "foundation/TYFunctions.h"
#include "model/TYAppControllerBase.h"
#include "model/TYFileTypeServices.h"
#include "model/TYLocalFSInfo.h"
#include "model/TYLocalFileSystemRep.h"
#include "model/TYWorkspace.h"
#include "framework/ZNAppController.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/workspace/FinderInfo.h"
#include "platform/workspace/Volumes.h"

#include <algorithm>
#include <cerrno>
#include <set>

namespace tessaray {

namespace {

// Compares whole strings, case included, so "/Volumes/A/" does not match "/Volumes/A".
bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A default that is absent or not an array gives an empty list, so callers treat it as having no
// entries and need no failure check.
StringArray stringArrayDefault(const std::string& key) {
    StringArray out;
    const platform::Value v = platform::standardUserDefaults().object(key);
    if (v.isArray())
        for (const auto& item : v.asArray()) out.push_back(item.stringValue());
    return out;
}

// With no site, or a site of another class, the list is empty and resetFSInfo sees no path as
// mounted.
std::vector<std::string> mountPathsOf(const platform::Ref<TYFileSystemRep>& site) {
    if (auto local = std::dynamic_pointer_cast<TYLocalFileSystemRep>(site)) return local->localMountPaths();
    return {};
}


// The viewers are told that a folder was read on the main thread: a
// transfer's preparing pass reads local folders on its worker too.
void displaysChanged() {
    // The posted call captures nothing, so it does not depend on the folder rep still existing
    // when it runs.
    if (platform::RunLoop::isMainThread()) queueUpdateDisplays();
    else platform::RunLoop::main().post([] { queueUpdateDisplays(); });
}

} // namespace

// ---- files -----------------------------------------------------------------------------

bool TYLocalFileRep::isReadable() const { return isLink() || platform::FileManager::isReadable(fullPath()); }

bool TYLocalFileRep::isWritable() const { return platform::FileManager::isWritable(fullPath()); }

// Reads from disk on each call, whatever hfsInfoRead_ says, and overwrites kind, type and creator.
// openDocumentInApp relies on this to get current alias details. The result is true in every case
// and tells nothing about success.
bool TYLocalFileRep::setHFSInfo() {
    std::string kind, type, creator, alias;
    hfsInfoForPath(fullPath(), &kind, &type, &creator, &alias);
    if (!alias.empty()) {
        // The text "__UNKNOWN" still marks the entry as an alias but is not stored as a link, so
        // linkTargetPath does not try to walk it as a path.
        if (alias != "__UNKNOWN") linkTo(alias);
        isAlias(1);
    }
    if (kind.empty()) kind = isLink() ? "Symbolic Link" : "";
    kindString(kind);
    typeString(type);
    creatorString(creator);
    // Set after the fields, so on the first read a thread that sees the flag true finds them
    // already filled.
    hfsInfoRead_ = true;
    return true;
}

// The lazy readers below fill the rep's own fields on a first request made
// through a const getter; the fields have setters of their own, so the rep
// stays consistent whoever asks first.
std::string TYLocalFileRep::kindString() const {
    // The const_cast is what lets a const getter fill the cache. Once the flag is set, the stored
    // text is returned without touching the disk.
    if (!hfsInfoRead_.load()) const_cast<TYLocalFileRep*>(this)->setHFSInfo();
    return TYFileRep::kindString();
}

// The kind string is requested only for its side effect: the alias mark is set by setHFSInfo, so
// without this call a first request would return the mark from before the read.
int TYLocalFileRep::isAlias() const {
    (void)kindString();
    return TYFileRep::isAlias();
}

TYFileRep::Date TYLocalFileRep::creationDate() const {
    // A stored date wins over the disk. A failed read below stores nothing, so the next request
    // tries again.
    if (auto stored = TYFileRep::creationDate()) return stored;
    std::optional<platform::CalendarDate> created;
    if (getHFSDatesForPath(fullPath(), &created, nullptr) != 0 || !created) return std::nullopt;
    const_cast<TYLocalFileRep*>(this)->TYFileRep::creationDate(created);
    return created;
}

// Duplicate gets a null rep here, and the other operations take the base class's path unchanged.
platform::Ref<TYFileRep> TYLocalFileRep::setupForFileOp(TYOpCode op, const platform::Ref<TYFileRep>& source,
                                                        const platform::Ref<TYInfoDictionary>& info) {
    if (op == TYOpCode::Duplicate) return nullptr;
    return TYFileRep::setupForFileOp(op, source, info);
}

// Decides in three steps: the Finder type, then the list of known binary extensions, then the type
// table. When the answer is true, lineEnd receives 13 (carriage return) for a Finder text type or
// 10 (line feed) for a table match; when it is false, lineEnd is left untouched. A null lineEnd is
// allowed.
bool TYLocalFileRep::isTextFile(char* lineEnd) const {
    const std::string type = lowercaseString(typeString());
    if (type == "text" || type == "ttro") {
        if (lineEnd) *lineEnd = 13;
        return true;
    }
    const std::string extension = filenameExtension();
    // Checked before the table, so an extension in this default counts as binary even if the table
    // calls it text.
    if (contains(stringArrayDefault("TYKnownBinaryExtensions"), extension)) return false;
    if (extension.empty()) return false;
    auto services = TYFileTypeServices::shared();
    auto table = services ? services->macBinTypeDict() : std::nullopt;
    if (!table) return false;
    auto it = table->find(extension);
    if (it == table->end() || !it->second.isArray()) return false;
    const auto& entry = it->second.asArray();
    // Rows of three or more items carry the text mark in the third item, shorter ones in the
    // first. With {"x", "y", "A"} the file is text; with {"A", "y"} it is too; with {"A", "y",
    // "z"} it is not, since only "z" is compared.
    const bool text = entry.size() > 2 ? entry[2].stringValue() == "A" : (!entry.empty() && entry[0].stringValue() == "A");
    if (text && lineEnd) *lineEnd = 10;
    return text;
}

// Walks the link text one component at a time through the reps instead of asking the system. For a
// link in /a/b with text "../x", the walk starts at /a/b, ".." moves it to /a, and "x" is looked
// up there. An empty link text returns null and leaves outFullPath unwritten; a walk that fails
// returns null and writes an empty path.
platform::Ref<TYFileRep> TYLocalFileRep::linkTargetPath(std::string* outFullPath) const {
    const std::string text = linkTo();
    if (text.empty()) return nullptr;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits at each slash and keeps empty pieces: "/a/b" gives "", "a" and "b". The leading empty
    // piece is what marks an absolute path in the walk below.
    for (;;) {
        const auto slash = text.find('/', start);
        parts.push_back(text.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    platform::Ref<TYFileRep> current = text.front() == '/' ? nullptr : parent();
    bool first = true;
    for (const auto& part : parts) {
        if (part.empty()) {
            // Only a leading empty piece means the root. Those from a doubled or trailing slash
            // are skipped, so "a//b/" ends at the same rep as "a/b".
            if (first) {
                auto site = fsRep();
                current = site ? site->rootRep() : nullptr;
            }
        } else if (part == ".") {
        } else if (part == "..") {
            // At the root there is no parent, so ".." stays where it is, as in an ordinary path
            // lookup.
            if (current && current->parent()) current = current->parent();
        } else {
            if (!current) break;
            // The folder must have a current listing before the name is looked up, or an entry
            // that exists on disk could be missed.
            if (current->repStatus() != TYRepStatus::Valid) current->validateRep();
            current = current->fileWithName(part);
        }
        first = false;
        if (!current) break;
    }
    if (outFullPath) *outFullPath = current ? current->fullPath() : std::string();
    // A link that leads back to itself returns null, which keeps openDocumentInApp from calling
    // itself on the same rep. The path has already been written to outFullPath at this point.
    if (current.get() == this) return nullptr;
    return current;
}

// The namespace prefix selects the free function; without it the name would find this member and
// the call would recurse without end.
std::uint32_t TYLocalFileRep::stringToOSType(const std::string& text) const { return tessaray::stringToOSType(text); }

// Returns the setter's code, where 0 means success. Only then is the parent reloaded, so that its
// listing pass reads the Finder info again and refreshes the type and kind.
int TYLocalFileRep::setTypeCode(const std::string& code) {
    const int result = setTypeStringForPath(code, fullPath());
    if (result == 0)
        if (auto p = parent()) p->reloadSelf();
    return result;
}

// The reload on success matters for the kind as well as the text: a non-empty creator turns a
// plain file into OwnIconFile unless its type is "APPL".
int TYLocalFileRep::setCreatorCode(const std::string& code) {
    const int result = setCreatorStringForPath(code, fullPath());
    if (result == 0)
        if (auto p = parent()) p->reloadSelf();
    return result;
}

// ---- folders -------------------------------------------------------------------------

int TYLocalDirRep::validateRep() {
    // A rep that is not a directory has no listing of its own, so its parent is listed instead and
    // sets this rep's status on the way.
    if (isDirectory()) {
        reloadSelf();
    } else if (auto p = parent()) {
        p->reloadSelf();
    }
    return repStatus() == TYRepStatus::Valid ? 1 : 0;
}

platform::Ref<platform::Object> TYLocalDirRep::fileIcon() {
    // Only an image found inside the folder is cached. The root and the base class icon are asked
    // for again on each call, so an image added later can still be picked up.
    if (dirImage_) return dirImage_;
    auto services = TYFileTypeServices::shared();
    if (fullPath() == "/") return services ? services->namedImage("computer") : nullptr;
    const std::string imageName = platform::standardUserDefaults().string("TY_DIR_IMAGE_NAME");
    if (services && !imageName.empty())
        if (auto child = fileWithName(imageName))
            if (auto image = services->iconImageFromFile(child->fullPath())) {
                dirImage_ = image;
                return image;
            }
    return TYFileRep::fileIcon();
}

void TYLocalDirRep::getSizeInfo() {
    // Loads the listing first when it is not current, so the base class works from entries that
    // have been read.
    if (repStatus() != TYRepStatus::Valid) validateRep();
    TYFileRep::getSizeInfo();
}

bool TYLocalDirRep::isApplication() const { return isBundle_.load() != 0 || TYLocalFileRep::isApplication(); }

void TYLocalDirRep::resetFilePackage() {
    // Only the answer 1 makes the folder a bundle. Any other result clears isBundle_, which
    // isApplication also reads, and lets the base class decide.
    if (hasBundleBit(fullPath()) == 1) {
        filePackage(TYFilePackageKind::Package);
        isBundle_ = 1;
        return;
    }
    isBundle_ = 0;
    TYFileRep::resetFilePackage();
}

// Brings the volume info in line with the mount list. A path newly in the list gets an info
// object, which is registered with the site, and a volume file type; a path no longer in it loses
// its info. Where the two already agree nothing changes, so repeated calls do not register a
// second object.
void TYLocalDirRep::resetFSInfo(const std::vector<std::string>& mountPaths) {
    const std::string path = fullPath();
    const bool mounted = contains(mountPaths, path);
    auto info = fsInfo();
    if (mounted && !info) {
        auto newInfo = TYFSInfo::newWithSourceRep<TYLocalFSInfo>(std::static_pointer_cast<TYFileRep>(self()));
        auto local = std::dynamic_pointer_cast<TYLocalFileSystemRep>(fsRep());
        const auto volume =
            platform::volumeMountedAt(path, local ? local->mountTablePath() : std::string(platform::kSystemMountInfoPath));
        fsInfo(newInfo);
        auto site = fsRep();
        newInfo->fsRep(site);
        if (site) site->addFSInfo(newInfo);
        newInfo->validateRep();
        // If no volume is found for the path, all three flags are false and the folder becomes a
        // FixedVolume.
        const bool removable = volume && volume->isRemovable;
        const bool unmountable = volume && volume->isUnmountable;
        if (volume) newInfo->fsTypeName(volume->typeName);
        newInfo->isRemovable(removable);
        newInfo->isReadOnly(volume && !volume->isWritable);
        newInfo->isUnMountable(unmountable);
        fileType(removable     ? TYFileType::RemovableVolume
                 : unmountable ? TYFileType::UnmountableVolume
                               : TYFileType::FixedVolume);
    } else if (!mounted && info) {
        fsInfo(nullptr);
    }
}

// Lists the folder and rebuilds its children. The early exits leave the previous listing in place;
// only a completed pass replaces it. It may run on a worker thread, so viewers are told through
// displaysChanged.
void TYLocalDirRep::reloadSelf() {
    auto site = fsRep();
    // Read once, so every entry of this pass is judged against the same mount list.
    const std::vector<std::string> mountPaths = mountPathsOf(site);
    const bool hfs = isHFS();
    const std::string path = fullPath();

    // Folders named in this default are marked valid without being read. A set loadAlways_
    // overrides that for one call, because it is cleared just below.
    if (!loadAlways_ && contains(stringArrayDefault("TYNoScanLocalDirs"), path)) {
        repStatus(TYRepStatus::Valid);
        displaysChanged();
        return;
    }
    loadAlways_ = 0;
    FileDict children;
    if (repStatus() == TYRepStatus::Deleted) return;
    // The second test looks at the entry itself without following it, so a link whose target is
    // gone does not count as missing. When both fail, the parent is reloaded and drops this name
    // from its listing.
    if (!platform::FileManager::exists(path) && !platform::FileManager::attributes(path, false)) {
        if (auto p = parent()) p->reloadSelf();
        displaysChanged();
        return;
    }
    if (!platform::FileManager::isReadable(path)) {
        repStatus(TYRepStatus::Unreadable);
        displaysChanged();
        return;
    }
    const auto names = platform::FileManager::contentsOfDirectory(path);
    if (!names) {
        repStatus(TYRepStatus::Unreadable);
        displaysChanged();
        return;
    }
    const std::set<std::string> nameSet(names->begin(), names->end());
    const auto me = std::static_pointer_cast<TYFileRep>(self());
    const auto current = fileDict();
    StringArray owners;

    for (const auto& name : *names) {
        const std::string entryPath = stringByAppendingPathComponent(path, name, '/');
        // On a volume that is not HFS, "._photo.jpg" is hidden when "photo.jpg" is in the same
        // listing. On its own it stays visible, and so does a file named just "._".
        if (!hfs && name.size() > 2 && name.compare(0, 2, "._") == 0 && nameSet.count(name.substr(2))) continue;

        platform::Ref<TYFileRep> rep;
        std::string linkText;
        double linkSize = -1.0;
        bool isFolder = false, isLinkEntry = false;
        TYFileType code = TYFileType::PlainFile;
        const auto own = platform::FileManager::attributes(entryPath, false);
        std::optional<platform::FileAttributes> followed;

        auto folderRep = [&]() -> platform::Ref<TYFileRep> {
            // Prefers the child already known, so a subfolder keeps its rep and the state it
            // carries across reloads; the site is asked only for a new one.
            auto r = fileWithName(name);
            if (!r && site) r = site->directoryForPath(entryPath);
            return r;
        };

        if (!own) {
            // Vanished between the listing and the attribute call: the name
            // stays visible with an unknown kind and size.
            code = TYFileType::UnknownKind;
        } else {
            switch (own->type) {
            case platform::FileType::Directory:
                rep = folderRep();
                if (!rep) {
                    platform::logLine(0, platform::format("FATAL: could not allocate rep for %s\n", entryPath));
                    // Leaves this name out of the new listing and goes on with the others.
                    continue;
                }
                // A folder that was a volume falls back to Folder once its path leaves the mount
                // list. Mounted volumes and the home folder keep their kind.
                if (!contains(mountPaths, entryPath) && rep->fileType() != TYFileType::Folder &&
                    rep->fileType() != TYFileType::HomeFolder)
                    rep->fileType(TYFileType::Folder);
                isFolder = true;
                break;
            case platform::FileType::Regular: code = TYFileType::PlainFile; break;
            case platform::FileType::SymbolicLink:
                isLinkEntry = true;
                linkSize = static_cast<double>(own->size);
                // The link's own attributes are already in own; this second read follows it to
                // learn what it points to. No result means a broken link, which is still listed.
                followed = platform::FileManager::attributes(entryPath, true);
                if (!followed) {
                    code = TYFileType::UnknownLink;
                } else if (followed->isDirectory()) {
                    rep = folderRep();
                    if (!rep) {
                        platform::logLine(0, platform::format("FATAL: could not allocate rep for %s\n", entryPath));
                        continue;
                    }
                    rep->fileType(TYFileType::Folder);
                    isFolder = true;
                } else {
                    code = TYFileType::PlainFile;
                }
                linkText = own->linkTarget;
                break;
            case platform::FileType::Socket: code = TYFileType::Socket; break;
            case platform::FileType::CharacterSpecial:
            case platform::FileType::BlockSpecial: code = TYFileType::Device; break;
            default: code = TYFileType::UnknownKind; break;   // FIFOs and the unknown
            }
        }
        // For a link that resolves, mode, owner, group and date come from the target. A broken
        // link falls back to its own attributes, and a vanished entry has none and gets mode 0.
        const platform::FileAttributes* attrs = followed ? &*followed : own ? &*own : nullptr;
        const int mode = attrs ? static_cast<int>(attrs->permissions) : 0;

        if (isFolder) {
            if (auto dir = std::dynamic_pointer_cast<TYLocalDirRep>(rep)) dir->resetFSInfo(mountPaths);
        } else {
            if (current) {
                auto it = current->find(name);
                if (it != current->end()) rep = it->second;
            }
            if (!rep) rep = TYFileRep::newWithType<TYLocalFileRep>(TYFileType::PlainFile, name, site);
            rep->parent(me);
            // Sockets, devices, broken links and unknown kinds have codes below PlainFile, so this
            // comparison keeps them from being turned into executables.
            if (attrs && code >= TYFileType::PlainFile && isExecutablePerms(mode)) code = TYFileType::ExecutableFile;
            if (own) {
                std::string type, creator;
                platform::FinderInfo info{};
                if (platform::readFinderInfo(entryPath, info, false) == 0) {
                    if (auto t = platform::finderInfoType(info); t > 0) type = osTypeToFourCharCode(t);
                    if (auto c = platform::finderInfoCreator(info); c > 0) creator = osTypeToFourCharCode(c);
                }
                rep->typeString(type);
                rep->creatorString(creator);
                // Runs after the executable test and overrides it: a file with mode 755 and type
                // "TEXT" is first ExecutableFile and ends as OwnIconFile, while "APPL" gives
                // Application.
                if (code >= TYFileType::PlainFile && (!type.empty() || !creator.empty()))
                    code = type == "APPL" ? TYFileType::Application : TYFileType::OwnIconFile;
            }
            rep->fileType(code);
            rep->fSize(own ? static_cast<double>(own->size) : -1.0);
            rep->repStatus(TYRepStatus::Valid);
        }
        if (isLinkEntry) {
            if (!linkText.empty()) rep->linkTo(linkText);
            // The size shown for a link is that of the link itself, also when it leads to a
            // folder. The value -1.0 stands for no link size.
            if (linkSize > -0.99) rep->fSize(linkSize);
        } else {
            // A readable folder is marked not loaded, so its own listing is read again when it is
            // next validated.
            if (isFolder)
                rep->repStatus(platform::FileManager::isReadable(entryPath) ? TYRepStatus::NotLoaded
                                                                           : TYRepStatus::Unreadable);
            else
                rep->repStatus(platform::FileManager::isReadable(entryPath) ? TYRepStatus::Valid
                                                                           : TYRepStatus::Unreadable);
            rep->linkTo("");
        }
        if (attrs) {
            rep->fileOwner(attrs->ownerName);
            if (!attrs->ownerName.empty()) tyAddObjectIfAbsent(owners, attrs->ownerName);
            rep->fileGroup(attrs->groupName);
            rep->modifyDate(platform::CalendarDate(attrs->modificationDate));
        }
        rep->parent(me);
        rep->permissions(mode);
        // Reloading the parent closes a package that was opened as a folder. This has to come
        // before resetFilePackage, which then settles the state afresh.
        if (rep->filePackage() == TYFilePackageKind::OpenedAsFolder) rep->filePackage(TYFilePackageKind::Package);
        rep->resetFilePackage();
        children[name] = rep;
    }
    // Replaces the whole listing in one step, so names no longer on disk disappear here.
    fileDict(std::move(children));
    if (auto attrs = platform::FileManager::attributes(path, true)) {
        modifyDate(platform::CalendarDate(attrs->modificationDate));
        fileOwner(attrs->ownerName);
        fileGroup(attrs->groupName);
        permissions(static_cast<int>(attrs->permissions));
    }
    // Unlike the children above, this folder keeps its opened state, or a package being browsed
    // would close on its own reload.
    if (filePackage() != TYFilePackageKind::OpenedAsFolder) resetFilePackage();
    resetFSInfo(mountPaths);
    updateCurrentVersion(false);
    repStatus(TYRepStatus::Valid);
    if (site && !owners.empty()) site->addOwnersFromArray(owners);
    ownersArray(StringArray{});
    displaysChanged();
}

} // namespace tessaray

// ---- opening ------------------------------------------------------------------------------

namespace tessaray {

namespace {

std::string localized(const std::string& english) {
    return platform::mainBundle().localizedString(english, "", "");
}

// Starts the application at the path through the workspace.
bool launchApplication(const std::string& path) {
    auto workspace = _TYWorkspace;
    return workspace && workspace->openFile(path, "");
}

} // namespace

// Returns 1 only when an application was launched. Every other outcome gives 0, including a
// document handed to the workspace, so 0 does not mean failure.
int TYLocalFileRep::openDocumentInApp(const std::string& application) {
    const std::string path = fullPath();
    const std::string extension = lowercaseString(filenameExtension());
    setHFSInfo();
    auto controller = _appDelegate;
    // An alias without link text, such as one read as "__UNKNOWN", skips this block and is handled
    // like an ordinary file.
    if (isAlias() && !linkTo().empty()) {
        std::string targetPath;
        auto target = linkTargetPath(&targetPath);
        if (target && !target->isOpenable()) {
            // A folder: the current viewer shows it when it shows its site.
            if (controller)
                if (auto site = target->fsRep())
                    if (auto viewer = site->viewerWithID(controller->currentDisplayID())) viewer->loadRep(target);
            return 0;
        }
        // The link's own path is tried first and the target's path only if that launch fails.
        if (target && target->isApplication())
            return launchApplication(path) || launchApplication(targetPath) ? 1 : 0;
        return target ? target->openDocumentInApp(application) : 0;
    }
    if (!isOpenable()) {
        if (controller)
            controller->runAlertSheetInWindow(
                controller->currentViewerWindow(), localized("Alert"), "", "", "", nullptr,
                localized("%@ cannot be opened because it is not associated with any application"), {path});
        return 0;
    }
    // program_invocation_short_name is the running program's name without its directory, so naming
    // this program explicitly works the same as naming none.
    if (extension == "tyd" && (application.empty() || application == program_invocation_short_name)) {
        if (auto framework = appFrameworkController()) framework->applicationOpenFile(path);
        return 0;
    }
    if (application.empty() && isApplication() && launchApplication(path)) return 1;
    // Applies even when another application was named. A failed launch falls through to the
    // workspace call at the end.
    if ((extension == "app" || extension == "debug") && launchApplication(path)) return 1;
    std::string app = application;
    if (app.empty()) {
        // Reached only when no application was named. The extension must not be empty, or an empty
        // item in the default would match every file without one.
        for (const auto& item : stringArrayDefault("TYSelfOpenCompressedExtensions"))
            if (lowercaseString(item) == extension && !extension.empty()) {
                fileOp(TYOpCode::Decompress, selfAs<TYFileRep>());
                return 0;
            }
        app = defaultAppToOpen();
    }
    if (auto workspace = _TYWorkspace) workspace->openFile(path, app);
    return 0;
}

} // namespace tessaray
