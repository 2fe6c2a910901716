// The file rep's starters of the permission and size operations, the
// collected folder size, the child lists that viewers draw and the icon.
#include "foundation/NSArrayAdditions.h"
#include "foundation/NSStringAdditions.h"
#include "foundation/TYFunctions.h"
#include "model/TYFileRep.h"
#include "model/TYFileSystemRep.h"
#include "model/TYFileTypeServices.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/ValueObject.h"

#include <algorithm>
#include <cstdint>

namespace tessaray {

namespace {

// Read anew on each call. The list functions call it once before their loop, so one list is
// filtered by one value even if the setting changes meanwhile.
bool showHidden() { return platform::standardUserDefaults().boolean("TYShowHiddenFiles"); }

// Gives null when there are no file type services, so fileIcon can return its result without a
// check.
platform::Ref<platform::Object> named(const std::shared_ptr<TYFileTypeServices>& services, const std::string& name) {
    return services ? services->namedImage(name) : nullptr;
}

// Sorts in compareItem's order. The sort fields are read once per rep, and
// the names (and owners and groups, when they are the key) are lowercased
// once per rep rather than once per comparison.
void sortReps(TYFileRep::RepArray& reps, int sortKey) {
    // What a comparison needs of one rep. The date is filled only for key 2, other only for keys 4
    // and 5, and the size is 0 unless the key is 3.
    struct Item {
        platform::Ref<TYFileRep> rep;
        std::string name;   // lowercased, as the comparison sees it
        std::string other;  // the lowercased owner (key 4) or group (key 5)
        std::optional<platform::Date> date;
        double size;
        bool dot;
    };
    std::vector<Item> items;
    items.reserve(reps.size());
    for (auto& rep : reps) {
        const std::string name = rep->filename();
        std::optional<platform::Date> date;
        if (sortKey == 2)
            if (auto modified = rep->modifyDate()) date = modified->date();
        std::string other;
        if (sortKey == 4) other = lowercaseString(rep->fileOwner());
        else if (sortKey == 5) other = lowercaseString(rep->fileGroup());
        items.push_back({rep, lowercaseString(name), std::move(other), date, sortKey == 3 ? rep->fSize() : 0.0,
                         !name.empty() && name[0] == '.'});
    }
    // A negative flip reverses every result that passes through directed, the tie-break by name
    // included.
    const bool reversed = _globalSortFlip < 0;
    const auto directed = [reversed](int r) { return reversed ? -r : r; };
    const auto sign = [](int r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); };
    const auto byName = [&](const Item& a, const Item& b) {
        // Names with a leading dot come after the others, so "a" precedes ".b"; a reversed sort
        // puts them first.
        if (a.dot != b.dot) return directed(a.dot ? 1 : -1);
        return directed(sign(a.name.compare(b.name)));
    };
    const auto compare = [&](const Item& a, const Item& b) -> int {
        switch (sortKey) {
        case 1: return byName(a, b);
        case 2: {
            int r = 0;
            // The newer date comes first, and a rep without a date follows those that have one.
            // Two equal or two missing dates leave r at 0 and the names decide.
            if (a.date && b.date) r = *b.date < *a.date ? -1 : (*a.date < *b.date ? 1 : 0);
            else if (a.date) r = -1;
            else if (b.date) r = 1;
            return r == 0 ? byName(a, b) : directed(r);
        }
        case 3:
            // Larger sizes come first. All negative sizes count as equal, so -1 and -2 are ordered
            // by name and not by value.
            if ((a.size < 0 && b.size < 0) || a.size == b.size) return byName(a, b);
            return directed(a.size > b.size ? -1 : 1);
        case 4:
        case 5: {
            // Owners or groups ascend, and reps with the same one are ordered by name.
            const int r = sign(a.other.compare(b.other));
            return r == 0 ? byName(a, b) : directed(r);
        }
        // With an unknown key all items are equal, and the stable sort leaves the list as it came.
        default: return 0;
        }
    };
    // The order is sorted rather than the items: moving an index costs
    // nothing beside moving an item with its strings.
    std::vector<std::uint32_t> order(items.size());
    // Starts as 0, 1, 2 and so on; after the sort order[i] is the index of the item that belongs
    // at position i.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    // Stable, so names that differ only in case, such as "README" and "readme", keep their
    // incoming order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return compare(items[a], items[b]) < 0; });
    // The items hold references of their own, so overwriting reps in place loses no rep.
    for (std::size_t i = 0; i < order.size(); ++i) reps[i] = std::move(items[order[i]].rep);
}

} // namespace

// Opens an operation and hands its key to the site. The answer is 0 only when no operation could
// be opened; 1 means it was opened, not that the permissions were changed.
int TYFileRep::setPerms(int mode, int recursive, int changedFlag, int directories, int files) {
    const std::string key = startOperation(TYOpCode::SetPermissions, nullptr, nullptr, 1, 0);
    if (key.empty()) return 0;
    auto site = fsRep();
    auto me = std::static_pointer_cast<TYGenericRep>(self());
    // No site, or an answer of 0, means the operation must be finished here, or its row would
    // stay. The qualified call runs the base version and bypasses any override.
    if (!site || site->setPerms(mode, me, recursive, changedFlag, directories, files, key) == 0)
        TYGenericRep::operationFinished(key, nullptr, TYRetCode::Done);
    return 1;
}

// Works like setPerms but reports nothing to the caller, and does nothing for a rep that is not a
// directory.
void TYFileRep::getSizeInfo() {
    if (!isDirectory()) return;
    const std::string key = startOperation(TYOpCode::Size, nullptr, nullptr, 1, 0);
    if (key.empty()) return;
    auto site = fsRep();
    if (!site || site->getSizeInfoFor(std::static_pointer_cast<TYGenericRep>(self()), key) == 0)
        TYGenericRep::operationFinished(key, nullptr, TYRetCode::Done);
}

// Adds up the children already in memory and starts no load. A loaded folder with files of 100 and
// 200 bytes and a loaded subfolder holding 50 gives 350.
double TYFileRep::collectRecursiveSize() {
    if (!isDirectory()) return fSize();
    // A folder at or below Created keeps its stored size, since summing its children would replace
    // that with an incomplete figure.
    if (repStatus() <= TYRepStatus::Created) return fSize();
    double sum = 0;
    for (const auto& child : fileArray()) sum += child->isDirectory() ? child->collectRecursiveSize() : child->fSize();
    // Stored at each level of the recursion, so the subfolders have their new sums before the
    // parent does.
    fSize(sum);
    return sum;
}

// shouldDisplayAsFile decides, not isDirectory, so a directory that is shown as a file is left out
// here and appears in filesOnlyArray.
TYFileRep::RepArray TYFileRep::foldersOnlyArray() const {
    const bool hidden = showHidden();
    RepArray out;
    for (const auto& child : fileArray())
        if (!child->shouldDisplayAsFile() && (hidden || !child->isHidden())) out.push_back(child);
    return out;
}

// Makes the opposite choice to foldersOnlyArray under the same hidden rule, so a visible child
// falls into one of the two lists.
TYFileRep::RepArray TYFileRep::filesOnlyArray() const {
    const bool hidden = showHidden();
    RepArray out;
    for (const auto& child : fileArray())
        if (child->shouldDisplayAsFile() && (hidden || !child->isHidden())) out.push_back(child);
    return out;
}

// Tests only isExecutable and the hidden rule, without looking at how a child is displayed.
TYFileRep::RepArray TYFileRep::executablesOnlyArray() const {
    const bool hidden = showHidden();
    RepArray out;
    for (const auto& child : fileArray())
        if (child->isExecutable() && (hidden || !child->isHidden())) out.push_back(child);
    return out;
}

// Ignores the show-hidden setting, because hidden children are what is asked for.
TYFileRep::RepArray TYFileRep::hiddenOnlyArray() const {
    RepArray out;
    for (const auto& child : fileArray())
        if (child->isHidden()) out.push_back(child);
    return out;
}

// Picks the children by filter, then sorts them by sortKey. Filters 2 to 5 take their list from
// the functions above and do not look at the extension; a sortKey of 0 or less keeps the
// children's own order.
TYFileRep::RepArray TYFileRep::filteredFiles(int filter, const std::string& extension, int sortKey) const {
    const bool hidden = showHidden();
    RepArray list;
    switch (filter) {
    case 2: list = foldersOnlyArray(); break;
    case 3: list = filesOnlyArray(); break;
    case 4: list = executablesOnlyArray(); break;
    case 5: list = hiddenOnlyArray(); break;
    default:
        list = fileArray();
        // Runs backwards so that an erase shifts only entries already tested.
        for (std::size_t i = list.size(); i-- > 0;) {
            if ((!hidden && list[i]->isHidden()) || (!extension.empty() && list[i]->filenameExtension() != extension))
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        }
        break;
    }
    if (sortKey <= 0) return list;
    // Only filter 1 can group folders and files: arrangement 2 puts files first, 3 puts folders
    // first, and other values leave them mixed.
    if (filter == 1) {
        int arrangement = static_cast<int>(platform::standardUserDefaults().integer("TYDirectorySortType"));
        // Sorting by size forces the mixed list, so that sizes compare across folders and files.
        if (sortKey == 3) arrangement = 1;
        if (arrangement == 2 || arrangement == 3) {
            RepArray folders = foldersOnlyArray(), files = filesOnlyArray();
            // Each group is sorted by itself and then joined, so the sort key cannot mix them.
            sortReps(folders, sortKey);
            sortReps(files, sortKey);
            RepArray& firstPart = arrangement == 2 ? files : folders;
            RepArray& secondPart = arrangement == 2 ? folders : files;
            firstPart.insert(firstPart.end(), secondPart.begin(), secondPart.end());
            return firstPart;
        }
    }
    sortReps(list, sortKey);
    return list;
}

StringArray TYFileRep::filenameExtensionArray() const {
    StringArray out;
    for (const auto& child : fileArray()) {
        const std::string extension = child->filenameExtension();
        // Children without an extension, or with a space in it, add nothing to the list.
        if (extension.empty() || extension.find(' ') != std::string::npos) continue;
        tyAddObjectIfAbsent(out, extension);
    }
    std::sort(out.begin(), out.end());
    return out;
}

void TYFileRep::resetFilePackages() {
    for (const auto& child : fileArray()) {
        // The kind is cleared first, so resetFilePackage runs on a child that is already
        // NotPackage.
        child->filePackage(TYFilePackageKind::NotPackage);
        child->resetFilePackage();
    }
}

// Tries the most specific image first: the rep's own icon file, then root and multiple, then
// application or extension, and last a named image for the type. A lookup that finds nothing falls
// through to the next.
platform::Ref<platform::Object> TYFileRep::fileIcon() {
    auto services = TYFileTypeServices::shared();
    std::string name, path;
    TYFileType type = typeName(&name, &path);
    // A rep that is itself a folder is drawn as one even when typeName reports an unknown link.
    if (fileType() == TYFileType::Folder && type == TYFileType::UnknownLink) type = TYFileType::Folder;
    auto site = fsRep();
    const char separator = site ? site->separatorChar() : '/';
    // A path that does not begin with the separator is not absolute, so the rep's full path
    // replaces it.
    if (path.empty() || path.front() != separator) path = fullPath();
    if (type == TYFileType::OwnIconFile && services)
        if (auto image = services->imageForPath(path)) return image;
    // Tested before the extension, so a root whose name has one still gets the machine image.
    if (isRoot()) return named(services, "machine");
    if (type == TYFileType::Multiple) return named(services, "multiple");
    const std::string extension = filenameExtension();
    if (services && (!extension.empty() || isApplication())) {
        // The application's path is passed only for a local rep; a remote one is looked up by name
        // alone.
        if (isApplication())
            if (auto image = services->imageForApp(name, isLocal() ? path : std::string())) return image;
        // The result may be a boxed string, and an empty one counts as no image, so the type
        // decides below.
        if (auto image = services->imageForExtension(extension, isDirectory()))
            if (!platform::unbox(image).isString() || !platform::unbox(image).asString().empty()) return image;
    }
    switch (type) {
    case TYFileType::Folder: return named(services, "folderimage");
    case TYFileType::HomeFolder: return named(services, "homeFolder");
    case TYFileType::Computer: return named(services, "machine");
    case TYFileType::FolderLink: return named(services, "linkfolder");
    case TYFileType::BadFolder: return named(services, "badFolder");
    case TYFileType::RemovableVolume:
    case TYFileType::FixedVolume:
        // A volume shows its own image if one is found for its path, and otherwise the folder
        // image.
        if (services)
            if (auto image = services->imageForPath(path)) return image;
        return named(services, "folderimage");
    case TYFileType::UnmountableVolume: return named(services, "nfsMount");
    case TYFileType::ExecutableFile: return named(services, "defaultUnixIcon");
    case TYFileType::ScriptFile: return named(services, "scriptfile");
    case TYFileType::FileLink: return named(services, "linkfile");
    case TYFileType::Multiple: return named(services, "multiple");
    case TYFileType::UnknownLink:
    case TYFileType::DotLink: return named(services, "unknownlink");
    case TYFileType::Socket:
    case TYFileType::UnknownKind:
    case TYFileType::Device: return named(services, "defaultUnknownIcon");
    default:
        // Must come before the document checks, as negative types have no image of their own.
        if (type < 0) return named(services, "defaultUnknownIcon");
        if (type == TYFileType::PlainFile || (type >= TYFileType::FirstDocument && type <= TYFileType::LastDocument))
            return named(services, "doc");
        return named(services, isDirectory() ? "folderimage" : "doc");
    }
}

} // namespace tessaray
