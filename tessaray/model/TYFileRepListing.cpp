// The file rep's starters of the permission and size operations, the
// collected folder size, the child lists that viewers draw and the icon.
#include "tessaray/foundation/NSArrayAdditions.h"
#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYChildListing.h"
#include "tessaray/model/TYFileRep.h"
#include "tessaray/model/TYFolderSummary.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYFileTypeServices.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/ValueObject.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace tessaray {

namespace {

using Guard = std::unique_lock<TYTreeLock>;

// Read afresh from the user defaults on each call. The lists that need it ask once at their start,
// so one list never mixes two answers.
bool showHidden() { return platform::standardUserDefaults().boolean("TYShowHiddenFiles"); }

platform::Ref<platform::Object> named(const std::shared_ptr<TYFileTypeServices>& services, const std::string& name) {
    return services ? services->namedImage(name) : nullptr;
}

}   // namespace

// Opens an operation and hands its key to the site. An empty key means that nothing was started
// and gives 0; a result of 1 says only that the operation was opened, not that the permissions
// changed.
int TYFileRep::setPerms(int mode, int recursive, int changedFlag, int directories, int files) {
    const std::string key = startOperation(TYOpCode::SetPermissions, nullptr, nullptr, 1, 0);
    if (key.empty()) return 0;
    auto site = fsRep();
    auto me = std::static_pointer_cast<TYGenericRep>(self());
    // When there is no site or it answers 0, the operation is finished here, so that its key does
    // not stay open. The qualified call runs the base class version, past any override.
    if (!site || site->setPerms(mode, me, recursive, changedFlag, directories, files, key) == 0)
        TYGenericRep::operationFinished(key, nullptr, TYRetCode::Done);
    return 1;
}

void TYFileRep::getSizeInfo() {
    if (!isDirectory()) return;
    const std::string key = startOperation(TYOpCode::Size, nullptr, nullptr, 1, 0);
    if (key.empty()) return;
    auto site = fsRep();
    if (!site || site->getSizeInfoFor(std::static_pointer_cast<TYGenericRep>(self()), key) == 0)
        TYGenericRep::operationFinished(key, nullptr, TYRetCode::Done);
}

// Adds up the tree depth first and stores each loaded folder's total as its own size. A loaded
// folder with files of 10 and 20 and an unread folder whose stored size is 5 gets 35; an empty
// loaded folder gets 0.
double TYFileRep::collectRecursiveSize() {
    if (!isDirectory()) return fSize();
    // Relies on the order of the status values: up to Created the stored size stands and is not
    // overwritten with a sum.
    if (repStatus() <= TYRepStatus::Created) return fSize();
    double sum = 0;
    for (const auto& child : fileArray()) sum += child->isDirectory() ? child->collectRecursiveSize() : child->fSize();
    fSize(sum);
    return sum;
}

// Goes by how a child is displayed, not by isDirectory(): a folder that displays as a file is left
// to filesOnlyArray().
TYFileRep::RepArray TYFileRep::foldersOnlyArray() const {
    const bool hidden = showHidden();
    RepArray out;
    for (const auto& child : fileArray())
        if (!child->shouldDisplayAsFile() && (hidden || !child->isHidden())) out.push_back(child);
    return out;
}

TYFileRep::RepArray TYFileRep::filesOnlyArray() const {
    const bool hidden = showHidden();
    RepArray out;
    for (const auto& child : fileArray())
        if (child->shouldDisplayAsFile() && (hidden || !child->isHidden())) out.push_back(child);
    return out;
}

TYFileRep::RepArray TYFileRep::executablesOnlyArray() const {
    const bool hidden = showHidden();
    RepArray out;
    for (const auto& child : fileArray())
        if (child->isExecutable() && (hidden || !child->isHidden())) out.push_back(child);
    return out;
}

// Ignores the setting for hidden files, so hidden children come back even while the other lists
// leave them out.
TYFileRep::RepArray TYFileRep::hiddenOnlyArray() const {
    RepArray out;
    for (const auto& child : fileArray())
        if (child->isHidden()) out.push_back(child);
    return out;
}

// take() copies what the filter and sort key need, arrange() works on those copies alone and
// yields indexes, and pick() turns them back into reps. The indexes fit only the reps filled by
// the same take().
TYFileRep::RepArray TYFileRep::filteredFiles(int filter, const std::string& extension, int sortKey) const {
    RepArray reps;
    const auto listing = TYChildListing::take(*this, filter, extension, sortKey, reps);
    return TYChildListing::pick(reps, listing.arrange());
}

// ---- the children's listing --------------------------------------------------------------------------

TYChildListing TYChildListing::take(const TYFileRep& folder, int filter, const std::string& extension, int sortKey,
                                    TYFileRep::RepArray& reps) {
    TYChildListing listing = begin(folder, filter, extension, sortKey);
    // Emptied first because entry i must describe reps[i]; leftovers would shift the indexes. The
    // count of -1 becomes the largest size_t, so one step covers the whole folder.
    reps.clear();
    listing.takeStep(folder, static_cast<std::size_t>(-1), reps);
    return listing;
}

// Records the settings before any child is read, so that arrange() depends neither on the folder
// nor on later changes to the user defaults or sort direction. It must come before the first
// takeStep().
TYChildListing TYChildListing::begin(const TYFileRep& folder, int filter, const std::string& extension, int sortKey) {
    TYChildListing listing;
    listing.folderVersion_ = folder.currentVersion();
    listing.filter_ = filter;
    listing.sortKey_ = sortKey;
    listing.extension_ = extension;
    listing.showHidden_ = showHidden();
    listing.reversed_ = _globalSortFlip < 0;
    // The split into folders and files is read only for filter 1 with a sort key. Sorting by size
    // sets arrangement 1, which mixes the two.
    if (filter == 1 && sortKey > 0) {
        listing.arrangement_ = static_cast<int>(platform::standardUserDefaults().integer("TYDirectorySortType"));
        if (sortKey == TYSortBySize) listing.arrangement_ = 1;
    }
    listing.entries_.reserve(folder.childCount());
    return listing;
}

// Reads up to count more children from where cursor_ stopped and returns true once none are left.
// Each call must get the same reps, since entries_ and reps grow side by side and share their
// indexes.
bool TYChildListing::takeStep(const TYFileRep& folder, std::size_t count, TYFileRep::RepArray& reps) {
    const bool splits = arrangement_ == 2 || arrangement_ == 3;
    const bool needsKind = filter_ == 2 || filter_ == 3 || splits;
    if (reps.capacity() < entries_.capacity()) reps.reserve(entries_.capacity());
    const bool more = folder.visitChildren(cursor_, count, [&](const platform::Ref<TYFileRep>& rep) {
        reps.push_back(rep);
        Entry entry;
        entry.name = rep->filename();
        // Only fields that the filter, arrangement or sort key uses are fetched; the others keep
        // their defaults. A new filter or key must fetch its field here too, or arrange() would
        // judge by the default.
        if (needsKind) entry.asFile = rep->shouldDisplayAsFile();
        if (filter_ == 4) entry.executable = rep->isExecutable();
        switch (sortKey_) {
        case 2:
            if (auto modified = rep->modifyDate()) entry.date = modified->date();
            break;
        case 3: entry.size = rep->fSize(); break;
        case 4: entry.other = rep->fileOwner(); break;
        case 5: entry.other = rep->fileGroup(); break;
        default: break;
        }
        entries_.push_back(std::move(entry));
    });
    return !more;
}

std::vector<std::uint32_t> TYChildListing::arrange() const {
    // Goes by the name alone: "." is not hidden because it has one character, while ".." and
    // ".profile" are.
    const auto hidden = [](const Entry& e) { return e.name.size() > 1 && e.name[0] == '.'; };
    const auto visible = [&](const Entry& e) { return showHidden_ || !hidden(e); };
    const auto extensionOf = [](const std::string& name) {
        return pathExtension(name.size() > 1 && name[0] == '.' ? name.substr(1) : name);
    };
    // Filter 5 skips the visibility test, which would empty its list when hidden files are off. In
    // the default case an empty extension_ admits every visible entry, and a given one must match
    // exactly, case included.
    const auto listed = [&](const Entry& e) {
        switch (filter_) {
        case 2: return !e.asFile && visible(e);
        case 3: return e.asFile && visible(e);
        case 4: return e.executable && visible(e);
        case 5: return hidden(e);
        default: return visible(e) && (extension_.empty() || extensionOf(e.name) == extension_);
        }
    };
    std::vector<std::uint32_t> order;
    order.reserve(entries_.size());
    const auto count = static_cast<std::uint32_t>(entries_.size());
    if (sortKey_ > 0 && (arrangement_ == 2 || arrangement_ == 3)) {
        // Folders and files apart, each sorted; the extension plays no part.
        std::vector<std::uint32_t> files;
        for (std::uint32_t i = 0; i < count; ++i) {
            const Entry& e = entries_[i];
            if (!visible(e)) continue;
            (e.asFile ? files : order).push_back(i);
        }
        sortIndexes(order);
        sortIndexes(files);
        // order holds the folders here. With folders 0 and 2 and file 1, already sorted,
        // arrangement 3 gives 0, 2, 1, and arrangement 2 swaps the lists to give 1, 0, 2.
        // Reversing affects each group, not which group leads.
        if (arrangement_ == 2) order.swap(files);
        order.insert(order.end(), files.begin(), files.end());
        return order;
    }
    for (std::uint32_t i = 0; i < count; ++i)
        if (listed(entries_[i])) order.push_back(i);
    if (sortKey_ > 0) sortIndexes(order);
    return order;
}

// Sorts in compareItem's order. The names (and owners and groups, when they
// are the key) are lowercased once per entry rather than once per comparison,
// and indexes are moved rather than entries.
void TYChildListing::sortIndexes(std::vector<std::uint32_t>& order) const {
    struct Key {
        std::string name;    // lowercased, as the comparison sees it
        std::string other;   // lowercased
        bool dot = false;
    };
    std::vector<Key> keys(entries_.size());
    for (const auto i : order) {
        const Entry& e = entries_[i];
        keys[i].name = lowercaseString(e.name);
        if (sortKey_ == 4 || sortKey_ == 5) keys[i].other = lowercaseString(e.other);
        keys[i].dot = !e.name.empty() && e.name[0] == '.';
    }
    const int key = sortKey_;
    const bool reversed = reversed_;
    const auto directed = [reversed](int r) { return reversed ? -r : r; };
    // Reduces the result of compare() to -1, 0 or 1, so that directed() can negate it without
    // overflow.
    const auto sign = [](int r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); };
    // Names with a leading dot come last: ".b", "a", "C" sort as "a", "C", ".b", and in reverse as
    // ".b", "C", "a".
    const auto byName = [&](std::uint32_t a, std::uint32_t b) {
        if (keys[a].dot != keys[b].dot) return directed(keys[a].dot ? 1 : -1);
        return directed(sign(keys[a].name.compare(keys[b].name)));
    };
    const auto compare = [&](std::uint32_t a, std::uint32_t b) -> int {
        const Entry& x = entries_[a];
        const Entry& y = entries_[b];
        switch (key) {
        case 1: return byName(a, b);
        // Newest first, then undated entries; equal dates and two missing dates are settled by
        // name.
        case 2: {
            int r = 0;
            if (x.date && y.date)
                r = *y.date < *x.date ? -1 : (*x.date < *y.date ? 1 : 0);
            else if (x.date)
                r = -1;
            else if (y.date)
                r = 1;
            return r == 0 ? byName(a, b) : directed(r);
        }
        case 3:
            // Largest first. Two negative sizes count as equal, so -1 and -2 are ordered by name,
            // while both come after a size of 0.
            if ((x.size < 0 && y.size < 0) || x.size == y.size) return byName(a, b);
            return directed(x.size > y.size ? -1 : 1);
        case 4:
        case 5: {
            const int r = sign(keys[a].other.compare(keys[b].other));
            return r == 0 ? byName(a, b) : directed(r);
        }
        default: return 0;
        }
    };
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return compare(a, b) < 0; });
}

TYFileRep::RepArray TYChildListing::pick(const TYFileRep::RepArray& reps, const std::vector<std::uint32_t>& order) {
    TYFileRep::RepArray out;
    out.reserve(order.size());
    for (const auto i : order) out.push_back(reps[i]);
    return out;
}

// Moves the reps out, so the caller's array is spent afterwards. An index given twice would yield
// an emptied reference the second time; arrange() lists an index at most once.
TYFileRep::RepArray TYChildListing::pick(TYFileRep::RepArray&& reps, const std::vector<std::uint32_t>& order) {
    TYFileRep::RepArray out;
    out.reserve(order.size());
    for (const auto i : order) out.push_back(std::move(reps[i]));
    return out;
}

StringArray TYFileRep::filenameExtensionArray() const {
    // One walk over the children in place: a large folder's names are
    // neither copied into a list first nor compared with every extension
    // found so far.
    TYFolderSummary summary(std::static_pointer_cast<const TYFileRep>(self()), TYFolderSummary::ExtensionsPart);
    summary.step(static_cast<std::size_t>(-1));
    return summary.extensions();
}

void TYFileRep::resetFilePackages() {
    for (const auto& child : fileArray()) {
        child->filePackage(TYFilePackageKind::NotPackage);
        child->resetFilePackage();
    }
}

// Tries the most specific source first and goes on when it yields no image: the item's own icon,
// the images for the root and the Multiple type, the application or extension image, and last one
// for the type.
platform::Ref<platform::Object> TYFileRep::fileIcon() {
    auto services = TYFileTypeServices::shared();
    std::string name, path;
    TYFileType type = typeName(&name, &path);
    if (fileType() == TYFileType::Folder && type == TYFileType::UnknownLink) type = TYFileType::Folder;
    auto site = fsRep();
    const char separator = site ? site->separatorChar() : '/';
    // Only a path that starts with the site's separator is used as typeName() gave it; otherwise
    // the full path stands in.
    if (path.empty() || path.front() != separator) path = fullPath();
    if (type == TYFileType::OwnIconFile && services)
        if (auto image = services->imageForPath(path)) return image;
    if (isRoot()) return named(services, "machine");
    if (type == TYFileType::Multiple) return named(services, "multiple");
    const std::string extension = filenameExtension();
    if (services && (!extension.empty() || isApplication())) {
        if (isApplication())
            if (auto image = services->imageForApp(name, isLocal() ? path : std::string())) return image;
        // An empty string in place of an image counts as no image, so the choice passes to the
        // type below.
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
        // Types without a case of their own: negative ones are unknown, plain files and the
        // document range get the document image, and the rest go by isDirectory().
        if (type < 0) return named(services, "defaultUnknownIcon");
        if (type == TYFileType::PlainFile || (type >= TYFileType::FirstDocument && type <= TYFileType::LastDocument))
            return named(services, "doc");
        return named(services, isDirectory() ? "folderimage" : "doc");
    }
}

}   // namespace tessaray
