/*
 * Reads local files and folders from disk into the tree of reps that the viewers show, and opens
 * documents from it. A folder is read in one of two ways: at once on the calling thread, or, for a
 * large folder asked for by a viewer, on a detached worker whose result is posted to the main
 * loop. Both ways gather plain facts about each entry, copy them into a rep and end in the same
 * finishing step, which replaces the listing and marks the folder Valid. A generation counter,
 * raised by each read that starts, lets a late worker result be recognised and dropped. Finder
 * details of a file are read lazily, on the first request.
 */
#include "tessaray/model/TYLocalFileRep.h"

#include "tessaray/model/TYOpInfo.h"
#include "tessaray/foundation/NSArrayAdditions.h"
#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYFileTypeServices.h"
#include "tessaray/model/TYLocalFSInfo.h"
#include "tessaray/model/TYLocalFileSystemRep.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/workspace/Workspace.h"
#include "tessaray/framework/ZNDocumentControllerBase.h"
#include "platform/core/Bundle.h"
#include "platform/core/DirectoryReader.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/workspace/FinderInfo.h"
#include "platform/workspace/Volumes.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <thread>

namespace tessaray {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A default that is absent or not an array gives an empty list, so callers need no test of their
// own.
StringArray stringArrayDefault(const std::string& key) {
    StringArray out;
    const platform::Value v = platform::standardUserDefaults().object(key);
    if (v.isArray())
        for (const auto& item : v.asArray()) out.push_back(item.stringValue());
    return out;
}

// A site that is not a local file system has no mount paths here, so none of its folders is
// treated as a mount point.
std::vector<std::string> mountPathsOf(const platform::Ref<TYFileSystemRep>& site) {
    if (auto local = std::dynamic_pointer_cast<TYLocalFileSystemRep>(site)) return local->localMountPaths();
    return {};
}

// The viewers are told that a folder was read on the main thread: a
// transfer's preparing pass reads local folders on its worker too.
void displaysChanged() {
    if (platform::RunLoop::isMainThread())
        queueUpdateDisplays();
    else
        platform::RunLoop::main().post([] { queueUpdateDisplays(); });
}

}   // namespace

// ---- files -----------------------------------------------------------------------------

bool TYLocalFileRep::isReadable() const { return isLink() || platform::FileManager::isReadable(fullPath()); }

bool TYLocalFileRep::isWritable() const { return platform::FileManager::isWritable(fullPath()); }

bool TYLocalFileRep::setHFSInfo() {
    std::string kind, type, creator, alias;
    hfsInfoForPath(fullPath(), &kind, &type, &creator, &alias);
    if (!alias.empty()) {
        // The marker text means an alias whose target could not be told: the rep is still flagged
        // as an alias, but its link text is left as it was.
        if (alias != "__UNKNOWN") linkTo(alias);
        isAlias(1);
    }
    if (kind.empty()) kind = isLink() ? "Symbolic Link" : "";
    kindString(kind);
    typeString(type);
    creatorString(creator);
    // Set after the fields are filled, because the lazy getter skips the read as soon as it sees
    // this flag.
    hfsInfoRead_ = true;
    return true;
}

// The lazy readers below fill the rep's own fields on a first request made
// through a const getter; the fields have setters of their own, so the rep
// stays consistent whoever asks first.
std::string TYLocalFileRep::kindString() const {
    if (!hfsInfoRead_.load()) const_cast<TYLocalFileRep*>(this)->setHFSInfo();
    return TYFileRep::kindString();
}

// The alias flag is found by the same read as the kind, so the kind is asked for first and its
// text thrown away.
int TYLocalFileRep::isAlias() const {
    (void)kindString();
    return TYFileRep::isAlias();
}

TYFileRep::Date TYLocalFileRep::creationDate() const {
    // Only a date that was found is stored. After a failed read the next request asks the disk
    // again.
    if (auto stored = TYFileRep::creationDate()) return stored;
    std::optional<platform::CalendarDate> created;
    if (getHFSDatesForPath(fullPath(), &created, nullptr) != 0 || !created) return std::nullopt;
    const_cast<TYLocalFileRep*>(this)->TYFileRep::creationDate(created);
    return created;
}

platform::Ref<TYFileRep> TYLocalFileRep::setupForFileOp(TYOpCode op, const platform::Ref<TYFileRep>& source,
                                                        const platform::Ref<TYInfoDictionary>& info) {
    // A local file gets no rep prepared for a duplicate; callers must expect null here. Other
    // operations take the base class's way.
    if (opInfo(op).kind == TYFileOpKind::Duplicate) return nullptr;
    return TYFileRep::setupForFileOp(op, source, info);
}

// Decides by the type code first, then by the extension. lineEnd may be null and is written only
// when the answer is true: 13 (carriage return) for a file with a text type code, 10 (line feed)
// for one recognised by its extension.
bool TYLocalFileRep::isTextFile(char* lineEnd) const {
    const std::string type = lowercaseString(typeString());
    if (type == "text" || type == "ttro") {
        if (lineEnd) *lineEnd = 13;
        return true;
    }
    const std::string extension = filenameExtension();
    if (contains(stringArrayDefault("TYKnownBinaryExtensions"), extension)) return false;
    if (extension.empty()) return false;
    auto services = TYFileTypeServices::shared();
    auto table = services ? services->macBinTypeDict() : std::nullopt;
    if (!table) return false;
    auto it = table->find(extension);
    if (it == table->end() || !it->second.isArray()) return false;
    const auto& entry = it->second.asArray();
    // With three or more items the third one decides, otherwise the first. So an entry of just "A"
    // is text, while "A", "x", "B" is not, since its third item is "B".
    const bool text =
        entry.size() > 2 ? entry[2].stringValue() == "A" : (!entry.empty() && entry[0].stringValue() == "A");
    if (text && lineEnd) *lineEnd = 10;
    return text;
}

// Walks the link text part by part through the tree of reps. For "../docs/a.txt" it starts at the
// parent folder, steps up once, then looks up "docs" and "a.txt". A part that is not found ends
// the walk with null and an empty path. A link that leads to itself also gives null, but its path
// is still handed out.
platform::Ref<TYFileRep> TYLocalFileRep::linkTargetPath(std::string* outFullPath) const {
    const std::string text = linkTo();
    if (text.empty()) return nullptr;
    std::vector<std::string> parts;
    std::size_t start = 0;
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
            // An absolute text such as "/usr/lib" splits into "", "usr" and "lib"; the leading
            // empty part selects the root. Later empty parts, from a doubled or trailing slash,
            // are passed over.
            if (first) {
                auto site = fsRep();
                current = site ? site->rootRep() : nullptr;
            }
        } else if (part == ".") {
        } else if (part == "..") {
            // At the top of the tree there is no parent, so ".." stays where it is, as it does in
            // a POSIX path lookup.
            if (current && current->parent()) current = current->parent();
        } else {
            if (!current) break;
            // A folder on the way may not have been read yet; it is read before the next name is
            // looked up in it, so this call can touch the disk.
            if (current->repStatus() != TYRepStatus::Valid) current->validateRep();
            current = current->fileWithName(part);
        }
        first = false;
        if (!current) break;
    }
    if (outFullPath) *outFullPath = current ? current->fullPath() : std::string();
    if (current.get() == this) return nullptr;
    return current;
}

std::uint32_t TYLocalFileRep::stringToOSType(const std::string& text) const { return tessaray::stringToOSType(text); }

int TYLocalFileRep::setTypeCode(const std::string& code) {
    // Zero means the code was written. Only then is the parent folder reread, which brings this
    // rep's fields up to date; any other result goes back to the caller unchanged.
    const int result = setTypeStringForPath(code, fullPath());
    if (result == 0)
        if (auto p = parent()) p->reloadSelf();
    return result;
}

int TYLocalFileRep::setCreatorCode(const std::string& code) {
    const int result = setCreatorStringForPath(code, fullPath());
    if (result == 0)
        if (auto p = parent()) p->reloadSelf();
    return result;
}

// ---- folders -------------------------------------------------------------------------

int TYLocalDirRep::validateRep() {
    // Reads afresh even when the status is Valid already. A rep that is not a directory has no
    // listing of its own, so its parent is reread and settles its status.
    if (isDirectory()) {
        reloadSelf();
    } else if (auto p = parent()) {
        p->reloadSelf();
    }
    return repStatus() == TYRepStatus::Valid ? 1 : 0;
}

platform::Ref<platform::Object> TYLocalDirRep::fileIcon() {
    // Only an image found inside the folder itself is kept here. The root's icon and the general
    // folder icon are asked for again on each call.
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
    if (repStatus() != TYRepStatus::Valid) validateRep();
    TYFileRep::getSizeInfo();
}

bool TYLocalDirRep::isApplication() const { return isBundle_.load() != 0 || TYLocalFileRep::isApplication(); }

void TYLocalDirRep::resetFilePackage() {
    // Only an answer of exactly 1 counts as a set bit; any other result falls back to the base
    // class's rules. The outcome is kept in isBundle_, which isApplication consults without going
    // to the disk.
    if (hasBundleBit(fullPath()) == 1) {
        filePackage(TYFilePackageKind::Package);
        isBundle_ = 1;
        return;
    }
    isBundle_ = 0;
    TYFileRep::resetFilePackage();
}

// Brings the volume information in line with the mount table: a folder that became a mount point
// gets it, one that ceased to be loses it, and in the other two cases nothing changes. Calling it
// twice with the same list is therefore harmless.
void TYLocalDirRep::resetFSInfo(const std::vector<std::string>& mountPaths) {
    const std::string path = fullPath();
    const bool mounted = contains(mountPaths, path);
    auto info = fsInfo();
    if (mounted && !info) {
        auto newInfo = TYFSInfo::newWithSourceRep<TYLocalFSInfo>(std::static_pointer_cast<TYFileRep>(self()));
        auto local = std::dynamic_pointer_cast<TYLocalFileSystemRep>(fsRep());
        const auto volume = platform::volumeMountedAt(path, local ? local->mountTablePath()
                                                                  : std::string(platform::kSystemMountInfoPath));
        fsInfo(newInfo);
        auto site = fsRep();
        newInfo->fsRep(site);
        if (site) site->addFSInfo(newInfo);
        // This read sets the type name and the read-only flag from its own lookup, so the values
        // taken from the mount entry must be assigned after it, or they would be overwritten.
        newInfo->validateRep();
        const bool removable = volume && volume->isRemovable;
        const bool unmountable = volume && volume->isUnmountable;
        if (volume) newInfo->fsTypeName(volume->typeName);
        newInfo->isRemovable(removable);
        newInfo->isReadOnly(volume && !volume->isWritable);
        newInfo->isUnMountable(unmountable);
        // Removable is tested first, so a volume that is both removable and unmountable counts as
        // removable. Without a mount entry both flags are false and the volume counts as fixed.
        fileType(removable     ? TYFileType::RemovableVolume
                 : unmountable ? TYFileType::UnmountableVolume
                               : TYFileType::FixedVolume);
    } else if (!mounted && info) {
        fsInfo(nullptr);
    }
}

namespace {

// What the disk says about one entry of a folder. Read on any thread; no rep
// is touched.
struct EntryFacts {
    // The entry's own attributes, not followed if it is a link. Empty when the entry vanished
    // after it was listed.
    std::optional<platform::FileAttributes> own;
    std::optional<platform::FileAttributes> followed;   // what a link leads to
    TYFileType code = TYFileType::PlainFile;
    bool isFolder = false;   // a folder or a link to one
    bool isLink = false;
    bool readable = false;   // anything but a link
    std::string type, creator;

    // What a link leads to comes first, so owner, group, date and permissions shown for a link are
    // those of its target. A dangling link falls back to its own; a vanished entry has none and
    // its mode is 0.
    const platform::FileAttributes* attrs() const { return followed ? &*followed : own ? &*own : nullptr; }
    int mode() const { return attrs() ? static_cast<int>(attrs()->permissions) : 0; }
};

EntryFacts readEntry(platform::DirectoryReader& reader, const std::string& name, const std::string& entryPath) {
    EntryFacts f;
    f.own = reader.attributes(name, false);
    if (!f.own) {
        // Vanished between the listing and the attribute call: the name
        // stays visible with an unknown kind and size.
        f.code = TYFileType::UnknownKind;
    } else {
        switch (f.own->type) {
        case platform::FileType::Directory: f.isFolder = true; break;
        case platform::FileType::Regular: f.code = TYFileType::PlainFile; break;
        case platform::FileType::SymbolicLink:
            f.isLink = true;
            // The second lookup follows the link. If it fails the link is dangling; if it finds a
            // folder, the entry is handled as a folder from here on.
            f.followed = reader.attributes(name, true);
            if (!f.followed)
                f.code = TYFileType::UnknownLink;
            else if (f.followed->isDirectory())
                f.isFolder = true;
            else
                f.code = TYFileType::PlainFile;
            break;
        case platform::FileType::Socket: f.code = TYFileType::Socket; break;
        case platform::FileType::CharacterSpecial:
        case platform::FileType::BlockSpecial: f.code = TYFileType::Device; break;
        default: f.code = TYFileType::UnknownKind; break;   // FIFOs and the unknown
        }
    }
    if (!f.isFolder) {
        // The comparison relies on the order of TYFileType: kinds that sort before PlainFile keep
        // their code even when their permission bits say executable.
        if (f.attrs() && f.code >= TYFileType::PlainFile && isExecutablePerms(f.mode()))
            f.code = TYFileType::ExecutableFile;
        if (f.own) {
            platform::FinderInfo info{};
            if (platform::readFinderInfo(entryPath, info, false) == 0) {
                if (auto t = platform::finderInfoType(info); t > 0) f.type = osTypeToFourCharCode(t);
                if (auto c = platform::finderInfoCreator(info); c > 0) f.creator = osTypeToFourCharCode(c);
            }
            // Finder codes are applied last and override the permission bits. A plain file of type
            // "APPL" becomes an application; one that has only a creator, or some other type,
            // becomes a file with its own icon.
            if (f.code >= TYFileType::PlainFile && (!f.type.empty() || !f.creator.empty()))
                f.code = f.type == "APPL" ? TYFileType::Application : TYFileType::OwnIconFile;
        }
    }
    if (!f.isLink) f.readable = reader.isReadable(name);
    return f;
}

// The fields of the rep of an entry after what the disk says. A file's rep
// (`rep`) is the one the folder had or a new one; a folder's is given.
void applyFacts(const platform::Ref<TYFileRep>& rep, const EntryFacts& f, const platform::Ref<TYFileRep>& folder,
                const std::string& entryPath, const std::vector<std::string>& mountPaths) {
    const platform::FileAttributes* attrs = f.attrs();
    const int mode = f.mode();
    if (f.isFolder) {
        if (!f.isLink) {
            // Mount points and the home folder keep the type they have; resetting them to Folder
            // would lose the volume type that resetFSInfo gives only once, when the volume
            // information is created.
            if (!contains(mountPaths, entryPath) && rep->fileType() != TYFileType::Folder &&
                rep->fileType() != TYFileType::HomeFolder)
                rep->fileType(TYFileType::Folder);
        } else {
            rep->fileType(TYFileType::Folder);
        }
    } else {
        rep->parent(folder);
        if (f.own) {
            rep->typeString(f.type);
            rep->creatorString(f.creator);
        }
        rep->fileType(f.code);
        // A size of -1 stands for an entry that vanished, to tell it from an empty file of size 0.
        rep->fSize(f.own ? static_cast<double>(f.own->size) : -1.0);
        rep->repStatus(TYRepStatus::Valid);
    }
    if (f.isLink) {
        // The size set below is that of the link itself, not of its target. A link is never marked
        // Unreadable here, because readEntry does not test its readability.
        if (!f.own->linkTarget.empty()) rep->linkTo(f.own->linkTarget);
        rep->fSize(static_cast<double>(f.own->size));
    } else {
        // A readable folder goes back to NotLoaded whenever its parent is reread, so its own
        // contents are read again when next asked for. Files have no contents to load and become
        // Valid at once.
        if (f.isFolder)
            rep->repStatus(f.readable ? TYRepStatus::NotLoaded : TYRepStatus::Unreadable);
        else
            rep->repStatus(f.readable ? TYRepStatus::Valid : TYRepStatus::Unreadable);
        // An entry that was a link at the last read may be a real file or folder now; the old
        // target must not stay behind.
        rep->linkTo("");
    }
    // For a vanished entry the owner, group and date keep their earlier values, while the
    // permissions below become 0.
    if (attrs) {
        rep->fileOwner(attrs->ownerName);
        rep->fileGroup(attrs->groupName);
        rep->modifyDate(platform::CalendarDate(attrs->modificationDate));
    }
    rep->parent(folder);
    rep->permissions(mode);
    if (rep->filePackage() == TYFilePackageKind::OpenedAsFolder) rep->filePackage(TYFilePackageKind::Package);
    rep->resetFilePackage();
}

// Whether the entry is the AppleDouble companion "._name" of another entry
// of the (sorted) listing.
bool isCompanionFile(const std::string& name, const std::vector<std::string>& sortedNames) {
    // "._a" is a companion only while "a" is listed too; on its own it stays visible, as does the
    // bare name "._". The binary search needs the names in ascending order.
    return name.size() > 2 && name.compare(0, 2, "._") == 0 &&
           std::binary_search(sortedNames.begin(), sortedNames.end(), name.substr(2));
}

void addOwner(StringArray& owners, const EntryFacts& f) {
    if (auto* attrs = f.attrs(); attrs && !attrs->ownerName.empty()) tyAddObjectIfAbsent(owners, attrs->ownerName);
}

}   // namespace

// What a worker read hands over: the new reps of the entries, and the names
// of those the folder had already (their reps are brought up to date on the
// main thread, which alone changes reps the viewers may show).
struct TYLocalDirRep::WorkerRead {
    // The value of readGeneration_ when this read began; finishWorkerRead compares the two.
    unsigned generation = 0;
    std::string path;
    std::vector<std::string> mountPaths;
    FileDict children;
    std::vector<std::string> known;
    // Kept so that the main thread can call resetFSInfo on them, which adds volume information to
    // the site.
    std::vector<std::string> folders;   // names of new folder reps
    StringArray owners;
    bool unreadable = false;   // the listing failed
};

// Does not defer: when it returns, the folder has been read or its status says why not. Callers
// that use the listing straight away depend on this.
void TYLocalDirRep::reloadSelf() { readFolder(false); }

int TYLocalDirRep::loadForViewer(const platform::Ref<TYFileRep>& rep) {
    if (auto local = std::dynamic_pointer_cast<TYLocalDirRep>(rep)) return local->loadForViewer();
    return rep ? rep->validateRep() : 0;
}

int TYLocalDirRep::loadForViewer() {
    // Only a folder that was never read, or was set back to NotLoaded, may go to a worker. While a
    // worker is running, another request reads at once, which also makes the worker's result
    // stale.
    if (!isDirectory() || isLoading() || repStatus() != TYRepStatus::NotLoaded) return validateRep();
    readFolder(true);
    // The answer 0 here means not yet: the displays are updated again when the worker's result
    // arrives.
    if (isLoading()) return 0;
    return repStatus() == TYRepStatus::Valid ? 1 : 0;
}

// Answers 1 when the folder is Valid on return, and 0 when it is gone, unreadable or handed to a
// worker. With mayDefer false the whole read happens on the calling thread.
int TYLocalDirRep::readFolder(bool mayDefer) {
    auto site = fsRep();
    const std::vector<std::string> mountPaths = mountPathsOf(site);
    const bool hfs = isHFS();
    const std::string path = fullPath();

    // A folder the user has excluded from scanning counts as loaded without a look at the disk.
    // loadAlways_ overrides this for a single read, since it is cleared just below.
    if (!loadAlways_ && contains(stringArrayDefault("TYNoScanLocalDirs"), path)) {
        repStatus(TYRepStatus::Valid);
        displaysChanged();
        return 1;
    }
    loadAlways_ = 0;
    if (repStatus() == TYRepStatus::Deleted) return 0;
    // The folder counts as gone only if the lookup that does not follow links fails as well. The
    // parent is then reread, so that its listing no longer shows this folder as it was.
    if (!platform::FileManager::exists(path) && !platform::FileManager::attributes(path, false)) {
        if (auto p = parent()) p->reloadSelf();
        displaysChanged();
        return 0;
    }
    // Raised for direct reads as well as for workers, so that a worker started earlier finds a
    // different number on its return and its result is dropped.
    const unsigned generation = ++readGeneration_;
    auto reader = std::make_shared<platform::DirectoryReader>(path);
    const bool readable = platform::FileManager::isReadable(path) && reader->isOpen();
    const auto me = std::static_pointer_cast<TYFileRep>(self());

    // A folder with no more than kViewerReadNow entries is read at once even for a viewer.
    if (readable && mayDefer && reader->hasMoreThan(kViewerReadNow)) {
        // The worker makes reps only for names the folder does not list yet:
        // nobody else holds those until they are handed over.
        auto read = std::make_shared<WorkerRead>();
        read->generation = generation;
        read->path = path;
        read->mountPaths = mountPaths;
        auto loop = platform::RunLoop::mainLoop();
        auto folder = selfAs<TYLocalDirRep>();
        const TYFileRepClass repClass = site ? site->folderRepClass() : TYFileRepClass{};
        // The names the folder lists now, taken here: the worker touches no
        // rep the viewers may hold.
        std::vector<std::string> had;
        if (const auto current = fileDict())
            for (const auto& entry : *current) had.push_back(entry.first);
        // Set before the thread starts and cleared by finishWorkerRead on the main thread; in
        // between it keeps loadForViewer from starting a second worker.
        isLoading(1);
        std::thread([folder, me = platform::Ref<TYFileRep>(me), site, repClass, reader, read, hfs, loop,
                     had = std::move(had)]() mutable {
            static const std::vector<std::string> none;
            const auto* listed = reader->names();
            // A null list means that the listing failed, which is not the same as an empty folder;
            // the main thread turns it into the Unreadable status.
            read->unreadable = listed == nullptr;
            const auto& all = listed ? *listed : none;
            for (const auto& name : all) {
                if (!hfs && isCompanionFile(name, all)) continue;
                // Needs the old names in sorted order, as the dictionary gives them. With "a" and
                // "c" listed before and "a", "b", "c" on disk, the worker makes a rep for "b" only
                // and passes "a" and "c" on as known.
                if (std::binary_search(had.begin(), had.end(), name)) {
                    read->known.push_back(name);
                    continue;
                }
                const std::string entryPath = stringByAppendingPathComponent(read->path, name, '/');
                const EntryFacts facts = readEntry(*reader, name, entryPath);
                platform::Ref<TYFileRep> rep;
                if (facts.isFolder) {
                    rep = repClass ? repClass(TYFileType::Folder, name, site) : nullptr;
                    if (!rep) {
                        platform::logLine(0, platform::format("FATAL: could not allocate rep for %s\n", entryPath));
                        continue;
                    }
                    read->folders.push_back(name);
                } else {
                    rep = TYFileRep::newWithType<TYLocalFileRep>(TYFileType::PlainFile, name, site);
                }
                applyFacts(rep, facts, me, entryPath, read->mountPaths);
                addOwner(read->owners, facts);
                // The names arrive sorted, so each new one belongs at the end and the hint spares
                // a search.
                read->children.emplace_hint(read->children.end(), name, std::move(rep));
            }
            // The main thread holds the last references: no rep may end on
            // this thread.
            me.reset();
            site.reset();
            reader.reset();
            // The folder and the result are moved, not copied, so this thread keeps no reference
            // to either once the task is posted.
            loop->post([folder = std::move(folder), read = std::move(read)] { folder->finishWorkerRead(*read); });
        }).detach();
        return 0;
    }

    const std::vector<std::string>* names = readable ? reader->names() : nullptr;
    // Covers both a folder that may not be read and a listing that failed. The previous entries
    // are left in place; only the status changes.
    if (!names) {
        repStatus(TYRepStatus::Unreadable);
        displaysChanged();
        return 0;
    }
    FileDict children;
    const auto current = fileDict();
    StringArray owners;
    for (const auto& name : *names) {
        if (!hfs && isCompanionFile(name, *names)) continue;
        const std::string entryPath = stringByAppendingPathComponent(path, name, '/');
        const EntryFacts facts = readEntry(*reader, name, entryPath);
        platform::Ref<TYFileRep> rep;
        if (facts.isFolder) {
            // The rep the folder already has is preferred, so that viewers holding it see the
            // update. Otherwise the site is asked for the path's rep.
            rep = fileWithName(name);
            if (!rep && site) rep = site->directoryForPath(entryPath);
            if (!rep) {
                platform::logLine(0, platform::format("FATAL: could not allocate rep for %s\n", entryPath));
                continue;
            }
        } else {
            if (current) {
                auto it = current->find(name);
                if (it != current->end()) rep = it->second;
            }
            if (!rep) rep = TYFileRep::newWithType<TYLocalFileRep>(TYFileType::PlainFile, name, site);
        }
        // The facts go in before the volume information: applyFacts leaves a mount point's type
        // alone, and resetFSInfo then sets the volume type. The other way round, a folder whose
        // volume was just unmounted would still be treated as before when its information is
        // dropped.
        applyFacts(rep, facts, me, entryPath, mountPaths);
        if (facts.isFolder)
            if (auto dir = std::dynamic_pointer_cast<TYLocalDirRep>(rep)) dir->resetFSInfo(mountPaths);
        addOwner(owners, facts);
        children.emplace_hint(children.end(), name, std::move(rep));
    }
    finishRead(std::move(children), owners, mountPaths);
    return 1;
}

void TYLocalDirRep::finishWorkerRead(WorkerRead& read) {
    // Cleared before the checks below, because each way out of this method must leave the folder
    // free for a new deferred read.
    isLoading(0);
    auto site = fsRep();
    // If the worker started as read 4 and a direct read has since made the counter 5, the listing
    // from read 5 stays and this one is thrown away.
    if (read.generation != readGeneration_.load() || repStatus() == TYRepStatus::Deleted || !site) {
        // A later read (or the folder's end) has overtaken this one.
        displaysChanged();
        return;
    }
    if (read.unreadable) {
        repStatus(TYRepStatus::Unreadable);
        displaysChanged();
        return;
    }
    const auto me = std::static_pointer_cast<TYFileRep>(self());
    // The entries the folder listed already, and any it got meanwhile,
    // keep their reps: those are read again here.
    std::vector<std::string> known = std::move(read.known);
    // A rep the folder gained while the worker ran wins over the worker's new one for the same
    // name, since others may already hold it. The name joins the known ones and is read again
    // below.
    if (childCount() > 0)
        for (const auto& child : fileArray()) {
            const std::string name = child->filename();
            auto it = read.children.find(name);
            if (it != read.children.end() && it->second != child) {
                read.children.erase(it);
                known.push_back(name);
            }
        }
    if (!known.empty()) {
        // A fresh reader is opened, as the worker has released its own.
        platform::DirectoryReader reader(read.path);
        const auto current = fileDict();
        for (const auto& name : known) {
            const std::string entryPath = stringByAppendingPathComponent(read.path, name, '/');
            const EntryFacts facts = readEntry(reader, name, entryPath);
            platform::Ref<TYFileRep> rep;
            if (current) {
                auto it = current->find(name);
                if (it != current->end()) rep = it->second;
            }
            if (facts.isFolder) {
                // The name may have been a file before and be a folder now. A rep that is not a
                // directory cannot serve, so a folder rep is looked for instead, first here and
                // then at the site.
                if (!rep || !rep->isDirectory()) rep = fileWithName(name);
                if (!rep) rep = site->directoryForPath(entryPath);
                if (!rep) continue;
                read.folders.push_back(name);
            } else if (!rep) {
                rep = TYFileRep::newWithType<TYLocalFileRep>(TYFileType::PlainFile, name, site);
            }
            applyFacts(rep, facts, me, entryPath, read.mountPaths);
            addOwner(read.owners, facts);
            read.children[name] = rep;
        }
    }
    // A name can stand in this list twice, once from the worker and once from the loop above; the
    // second call finds the volume information in place and changes nothing.
    for (const auto& name : read.folders) {
        auto it = read.children.find(name);
        if (it != read.children.end())
            if (auto dir = std::dynamic_pointer_cast<TYLocalDirRep>(it->second)) dir->resetFSInfo(read.mountPaths);
    }
    finishRead(std::move(read.children), read.owners, read.mountPaths);
}

void TYLocalDirRep::finishRead(FileDict children, const StringArray& owners,
                               const std::vector<std::string>& mountPaths) {
    auto site = fsRep();
    const std::string path = fullPath();
    // The new listing goes in before the status becomes Valid. Entries missing from it are no
    // longer listed by the folder.
    fileDict(std::move(children));
    if (auto attrs = platform::FileManager::attributes(path, true)) {
        modifyDate(platform::CalendarDate(attrs->modificationDate));
        fileOwner(attrs->ownerName);
        fileGroup(attrs->groupName);
        permissions(static_cast<int>(attrs->permissions));
    }
    // A package the user opened as a folder stays open when it is reread; working out its package
    // state again could close it.
    if (filePackage() != TYFilePackageKind::OpenedAsFolder) resetFilePackage();
    resetFSInfo(mountPaths);
    updateCurrentVersion(false);
    repStatus(TYRepStatus::Valid);
    if (site && !owners.empty()) site->addOwnersFromArray(owners);
    ownersArray(StringArray{});
    displaysChanged();
}

}   // namespace tessaray

// ---- opening ------------------------------------------------------------------------------

namespace tessaray {

namespace {

std::string localized(const std::string& english) { return platform::mainBundle().localizedString(english, "", ""); }

// Starts the application at the path through the workspace.
bool launchApplication(const std::string& path) {
    // Answers false when there is no workspace, so callers go on to their next way of opening the
    // file.
    auto workspace = tyGlobals().workspace;
    return workspace && workspace->openFile(path, "");
}

}   // namespace

// Answers 1 only when an application was launched. Handing a document to an application, starting
// a decompression, showing an alert or a folder all answer 0, so 0 does not mean failure.
int TYLocalFileRep::openDocumentInApp(const std::string& application) {
    const std::string path = fullPath();
    const std::string extension = lowercaseString(filenameExtension());
    // Read again on each opening rather than taken from the lazy getters, so that the alias test
    // below works with the present state of the file.
    setHFSInfo();
    auto controller = tyGlobals().appDelegate;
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
        // The alias's own path is tried first and the target's path only if that fails; either
        // success gives 1.
        if (target && target->isApplication()) return launchApplication(path) || launchApplication(targetPath) ? 1 : 0;
        // The target goes through the same steps with the same application, so an alias to an
        // alias is followed in turn. A target that was not found gives 0.
        return target ? target->openDocumentInApp(application) : 0;
    }
    if (!isOpenable()) {
        if (controller)
            controller->runAlertSheetInWindow(
                controller->currentViewerWindow(), localized("Alert"), "", "", "", nullptr,
                localized("%@ cannot be opened because it is not associated with any application"), {path});
        return 0;
    }
    // The program's own documents stay in this process, unless the caller names another
    // application.
    if (extension == "tyd" && (application.empty() || application == program_invocation_short_name)) {
        if (auto framework = appFrameworkController()) framework->applicationOpenFile(path);
        return 0;
    }
    if (application.empty() && isApplication() && launchApplication(path)) return 1;
    // These bundles are launched even when an application was named. If the launch fails, the path
    // goes on as an ordinary document.
    if ((extension == "app" || extension == "debug") && launchApplication(path)) return 1;
    std::string app = application;
    if (app.empty()) {
        // Applies only when no application was named, so a named one can still open an archive as
        // it is. Both sides are compared in lower case, and the test for an empty extension keeps
        // a blank list item from matching files without one.
        for (const auto& item : stringArrayDefault("TYSelfOpenCompressedExtensions"))
            if (lowercaseString(item) == extension && !extension.empty()) {
                fileOp(TYOpCode::Decompress, selfAs<TYFileRep>());
                return 0;
            }
        app = defaultAppToOpen();
    }
    if (auto workspace = tyGlobals().workspace) workspace->openFile(path, app);
    return 0;
}

}   // namespace tessaray
