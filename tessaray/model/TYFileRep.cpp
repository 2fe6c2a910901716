/*
 * Keeps the tree of files and folders of a site and carries out what must follow when an operation
 * on an entry ends. Names, children and dates are guarded by the tree lock; as a rule a method
 * copies what it needs under the lock, then notifies, recurses or releases after it. Parent and
 * child hold each other by strong references, so a part that leaves the tree has to pass through
 * releaseSubtree or unload to be freed. Loading runs from validateRep through the site to
 * operationFinished, which picks the handler for the operation, reloads the folders concerned and
 * closes the operation.
 */
#include "tessaray/model/TYFileRep.h"

#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYFSInfo.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYFileTypeServices.h"
#include "tessaray/model/TYFolderSummary.h"
#include "tessaray/model/TYOpInfo.h"
#include "tessaray/foundation/NSArrayAdditions.h"
#include "tessaray/foundation/TYThreadChecks.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYUserQuestion.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/workspace/Workspace.h"
#include "tessaray/operations/TYConnection.h"
#include "platform/core/Bundle.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/TextEncoding.h"
#include "platform/workspace/Sound.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/ValueObject.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <unordered_map>
#include <utility>
#include <sys/stat.h>

namespace tessaray {

namespace {

using Guard = std::unique_lock<TYTreeLock>;

// Guards both the kept sound and the loader, which are shared by all reps.
std::mutex soundMutex;
platform::Ref<platform::Object> keptSound;
TYFileRep::SoundLoader soundLoader;

// Looks for plain substrings, so the text must be lowercased by the caller as the word lists are.
// A null list matches nothing.
bool containsWord(const std::string& lowered, const StringArray* words) {
    if (!words) return false;
    for (const auto& w : *words)
        if (lowered.find(w) != std::string::npos) return true;
    return false;
}

bool arrayHasString(const platform::Array& array, const std::string& text) {
    for (const auto& v : array)
        if (v.isString() && v.asString() == text) return true;
    return false;
}

// Splits at every "/", keeping empty components.
StringArray splitAtSlash(const std::string& text) {
    // "/a//b" gives "", "a", "", "b", and an empty text gives one empty part. linkTargetPath
    // relies on the empty first part to recognise an absolute link.
    StringArray parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t i = text.find('/', start);
        if (i == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, i - start));
        start = i + 1;
    }
}

// Carries a path to the site as a boxed string. A target that is not a TYFileSystemRep is passed
// over.
const platform::Selector& pathDeletedSelector() {
    static const platform::Selector selector(
        "pathDeleted:", [](platform::Object* target, const platform::Ref<platform::Object>& argument) {
            if (auto* site = dynamic_cast<TYFileSystemRep*>(target))
                site->pathDeleted(platform::unbox(argument).asString());
        });
    return selector;
}

char separatorOf(const platform::Ref<TYFileSystemRep>& site) { return site ? site->separatorChar() : '/'; }

}   // namespace

TYFileRep::TYFileRep() = default;

platform::Ref<TYFileRep> TYFileRep::me() const {
    return std::const_pointer_cast<TYFileRep>(std::dynamic_pointer_cast<const TYFileRep>(self()));
}

// Children still in the dictionary are marked deleted before the fields go. They are copied first
// because deleteSelf takes locks and asks the site, which must not happen under this rep's lock.
TYFileRep::~TYFileRep() {
    RepArray children;
    {
        Guard guard(treeLock());
        if (fileDict_)
            for (const auto& [name, child] : *fileDict_) children.push_back(child);
    }
    for (const auto& child : children) child->deleteSelf();
    children.clear();
    strip();
}

// ---- creation -------------------------------------------------------------------

void TYFileRep::initWithFileType(TYFileType type) {
    // Stored directly, past the repStatus override, which would ask for the type and the home
    // folder before they are set.
    storeRepStatus(TYRepStatus::Valid);
    fileType_.store(type);
    // The range covers the folder-like types. They start with an empty dictionary, so fileDict()
    // answers an empty one for them, while other entries answer none.
    if (type >= TYFileType::Folder && type < TYFileType::PlainFile) {
        Guard guard(treeLock());
        fileDict_ = std::make_unique<FileDict>();
        ownersArray_ = std::make_unique<StringArray>();
    }
}

void TYFileRep::setUpNew(TYFileType type, const std::string& filename, const platform::Ref<TYFileSystemRep>& site) {
    initWithFileType(type);
    fsRep(site);
    this->filename(filename);
    fSize_.store(-1.0);
    // Comes after the type and site are set because the override reads them: an entry that is
    // neither a folder nor an unresolved link ends up Valid, not NotLoaded. The size of -1 above
    // means not known yet.
    repStatus(TYRepStatus::NotLoaded);
}

// ---- class side ---------------------------------------------------------------------

const StringArray* TYFileRep::nonexistStrings() const {
    static const StringArray words{"no such file", "not found"};
    return &words;
}

const StringArray* TYFileRep::cdErrorStrings() const {
    static const StringArray words{"cd:", "can't", "couldn't"};
    return &words;
}

const StringArray* TYFileRep::unreadableStrings() const {
    static const StringArray words{"unreadable", "denied"};
    return &words;
}

// Loads the sound on first use and keeps it. Without a loader, a stored path or a successful load
// the answer is null, and the next call tries again.
platform::Ref<platform::Object> TYFileRep::beepSound() {
    std::lock_guard<std::mutex> guard(soundMutex);
    if (!keptSound && soundLoader) {
        std::string path = platform::standardUserDefaults().string("TYSuccessSoundPath");
        if (!path.empty()) keptSound = soundLoader(path);
    }
    return keptSound;
}

void TYFileRep::setBeepSoundUsingFile(const std::string& path) {
    platform::standardUserDefaults().set("TYSuccessSoundPath", path);
    // Declared before the guard, so it is destroyed after the mutex is released: letting go of the
    // old sound does not run under the lock. The new file is loaded by the next beepSound.
    platform::Ref<platform::Object> old;
    std::lock_guard<std::mutex> guard(soundMutex);
    old.swap(keptSound);
}

void TYFileRep::setSoundLoader(SoundLoader loader) {
    std::lock_guard<std::mutex> guard(soundMutex);
    soundLoader = std::move(loader);
    // A sound made by the former loader is dropped, so the next beepSound asks the new one.
    keptSound.reset();
}

StringArray TYFileRep::nameArrayForFiles(const RepArray& reps) {
    StringArray names;
    names.reserve(reps.size());
    for (const auto& rep : reps) names.push_back(rep->opfilename());
    return names;
}

// ---- fields ---------------------------------------------------------------------------

platform::Ref<TYFileRep> TYFileRep::parent() const {
    Guard guard(treeLock());
    return parent_;
}

void TYFileRep::parent(const platform::Ref<TYFileRep>& rep) {
    // A rep that was its own parent would make the loops that climb by parent() run forever.
    if (rep.get() == this) {
        platform::logLine(0, platform::format("Setting parent to self:%@", filename()));
        return;
    }
    // Takes over the former parent so that it is let go after the lock. This may be its last
    // reference, and its destructor then does a good deal of work.
    platform::Ref<TYFileRep> old;
    {
        Guard guard(treeLock());
        old = std::move(parent_);
        parent_ = rep;
    }
    // The true flag goes down to the children, whose cached paths contain this rep's position.
    updateCurrentVersion(true);
}

std::string TYFileRep::filename() const {
    Guard guard(treeLock());
    return filename_;
}

// Changes the name but not the key under which the parent's dictionary holds this rep. Whoever
// renames a rep in the tree must take it out before and put it back after, as changeNameFinished
// does.
void TYFileRep::filename(const std::string& name) {
    {
        Guard guard(treeLock());
        if (filename_ == name) return;
        filename_ = name;
    }
    updateCurrentVersion(true);
}

std::optional<StringArray> TYFileRep::ownersArray() const {
    Guard guard(treeLock());
    if (!ownersArray_) return std::nullopt;
    return *ownersArray_;
}

// None and an empty list are different states: none drops the list, an empty one keeps a list
// without names.
void TYFileRep::ownersArray(std::optional<StringArray> owners) {
    Guard guard(treeLock());
    if (!owners)
        ownersArray_.reset();
    else if (ownersArray_)
        *ownersArray_ = std::move(*owners);
    else
        ownersArray_ = std::make_unique<StringArray>(std::move(*owners));
}

// Makes the block for rarely used fields on first demand. Call it with the tree lock held, and
// read through extras_ instead where a missing block can stand for empty values.
TYFileRep::Extras& TYFileRep::extras() {
    if (!extras_) extras_ = std::make_unique<Extras>();
    return *extras_;
}

// ---- texts held by pointer ---------------------------------------------------------------------------------------

// The bytes follow the block. The count of a shared block changes only under
// the lock of the shared texts; an own block has one holder.
struct TYFileRep::Text::Block {
    std::uint32_t size;
    std::uint32_t holders;   // 0: an own text
};

namespace {

// The shared texts by their bytes (the keys are views into the blocks). Made
// once and never destroyed, so that entries let go at exit find it.
struct SharedTexts {
    std::mutex mutex;
    std::unordered_map<std::string_view, void*> blocks;
};

SharedTexts& sharedTexts() {
    static auto* texts = new SharedTexts;
    return *texts;
}

}   // namespace

// The view points into the block and has no terminating zero. It is good until the next clear or
// assign, which is why the getters copy it while they hold the lock.
std::string_view TYFileRep::Text::view() const {
    if (!block_) return {};
    return {reinterpret_cast<const char*>(block_ + 1), block_->size};
}

// An own text is freed directly. A shared one loses a holder and is freed by the last: with three
// reps in group "staff" the count goes 3, 2, 1, and the block goes when it reaches 0.
void TYFileRep::Text::clear() {
    Block* block = std::exchange(block_, nullptr);
    if (!block) return;
    if (block->holders) {
        SharedTexts& texts = sharedTexts();
        std::lock_guard<std::mutex> guard(texts.mutex);
        if (--block->holders) return;
        // The map's key is a view into this block, so the entry has to go before the memory does.
        texts.blocks.erase(std::string_view(reinterpret_cast<const char*>(block + 1), block->size));
    }
    ::operator delete(block);
}

void TYFileRep::Text::assign(std::string_view text, bool shared) {
    // The old bytes go first, so the text passed in must not be a view of this same Text.
    clear();
    if (text.empty()) return;
    const auto make = [text](std::uint32_t holders) {
        auto* block = static_cast<Block*>(::operator new(sizeof(Block) + text.size()));
        block->size = static_cast<std::uint32_t>(text.size());
        block->holders = holders;
        std::memcpy(block + 1, text.data(), text.size());
        return block;
    };
    if (!shared) {
        block_ = make(0);
        return;
    }
    SharedTexts& texts = sharedTexts();
    std::lock_guard<std::mutex> guard(texts.mutex);
    if (auto it = texts.blocks.find(text); it != texts.blocks.end()) {
        block_ = static_cast<Block*>(it->second);
        ++block_->holders;
        return;
    }
    block_ = make(1);
    // The key is taken from the new block and not from the argument, whose bytes may be gone after
    // the call.
    texts.blocks.emplace(view(), block_);
}

// Compares and stores under one lock, so no other thread can slip in between. An equal value
// leaves the version counter alone, and the counter moves after the lock is released.
void TYFileRep::setShownText(Text TYFileRep::*field, const std::string& value, bool shared) {
    {
        Guard guard(treeLock());
        if ((this->*field).view() == value) return;
        (this->*field).assign(value, shared);
    }
    updateCurrentVersion(false);
}

void TYFileRep::setExtraString(std::string Extras::*field, const std::string& value) {
    {
        Guard guard(treeLock());
        // Without an extras block the field counts as empty, so storing "" in a rep that has none
        // returns here and allocates nothing.
        if (extras_ ? extras_.get()->*field == value : value.empty()) return;
        extras().*field = value;
    }
    updateCurrentVersion(false);
}

void TYFileRep::setExtraDate(Date Extras::*field, const Date& value) {
    {
        Guard guard(treeLock());
        // The same rule as for strings: a missing block counts as no date, and setting no date
        // does not create one.
        if (extras_ ? extras_.get()->*field == value : !value) return;
        extras().*field = value;
    }
    updateCurrentVersion(false);
}

// Makes the getter and setter of one text field; fileOwner, for instance, works on fileOwner_. The
// shared argument decides whether equal values of different reps use one block.
#define TY_STRING_FIELD(name, shared)                                                                                  \
    std::string TYFileRep::name() const {                                                                              \
        Guard guard(treeLock());                                                                                       \
        return std::string(name##_.view());                                                                            \
    }                                                                                                                  \
    void TYFileRep::name(const std::string& value) { setShownText(&TYFileRep::name##_, value, shared); }

// Owner and group names are few and repeat over a whole site.
TY_STRING_FIELD(fileOwner, true)
TY_STRING_FIELD(fileGroup, true)
TY_STRING_FIELD(linkTo, false)
#undef TY_STRING_FIELD

#define TY_EXTRA_STRING_FIELD(name)                                                                                    \
    std::string TYFileRep::name() const {                                                                              \
        Guard guard(treeLock());                                                                                       \
        return extras_ ? extras_->name : std::string();                                                                \
    }                                                                                                                  \
    void TYFileRep::name(const std::string& value) { setExtraString(&Extras::name, value); }

TY_EXTRA_STRING_FIELD(aliasTo)
TY_EXTRA_STRING_FIELD(kindString)
TY_EXTRA_STRING_FIELD(typeString)
TY_EXTRA_STRING_FIELD(creatorString)
#undef TY_EXTRA_STRING_FIELD

#define TY_EXTRA_DATE_FIELD(name)                                                                                      \
    TYFileRep::Date TYFileRep::name() const {                                                                          \
        Guard guard(treeLock());                                                                                       \
        return extras_ ? extras_->name : Date();                                                                       \
    }                                                                                                                  \
    void TYFileRep::name(const Date& value) { setExtraDate(&Extras::name, value); }

TY_EXTRA_DATE_FIELD(backupDate)
TY_EXTRA_DATE_FIELD(creationDate)
#undef TY_EXTRA_DATE_FIELD

const platform::CalendarDate& TYFileRep::storedModifyDate() const {
    // The date lives in raw storage inside the rep, so this may be called only while
    // hasModifyDate_ is true.
    return *std::launder(reinterpret_cast<const platform::CalendarDate*>(modifyDate_));
}

// Call it with the tree lock held. The flag goes down before the old date is destroyed and up
// after the new one is built, so it never claims a date that is not there, even if the copy
// throws.
void TYFileRep::storeModifyDate(const Date& value) {
    if (hasModifyDate_) {
        hasModifyDate_ = false;
        storedModifyDate().~CalendarDate();
    }
    if (!value) return;
    new (modifyDate_) platform::CalendarDate(*value);
    hasModifyDate_ = true;
}

TYFileRep::Date TYFileRep::modifyDate() const {
    Guard guard(treeLock());
    return hasModifyDate_ ? Date(storedModifyDate()) : Date();
}

void TYFileRep::modifyDate(const Date& value) {
    {
        Guard guard(treeLock());
        // Nothing to do when both sides hold the same date, or when the rep has none and none is
        // given.
        if (hasModifyDate_ ? value && *value == storedModifyDate() : !value) return;
        storeModifyDate(value);
    }
    updateCurrentVersion(false);
}

platform::Ref<TYFSInfo> TYFileRep::fsInfo() const {
    Guard guard(treeLock());
    return extras_ ? extras_->fsInfo : nullptr;
}

void TYFileRep::fsInfo(const platform::Ref<TYFSInfo>& info) {
    // Receives the former volume information so that its release, and any destructor this runs,
    // comes after the lock is free.
    platform::Ref<TYFSInfo> old;
    {
        Guard guard(treeLock());
        if ((extras_ ? extras_->fsInfo : nullptr) == info) return;
        // extras() makes the block if it is missing, which is why the next line can use extras_
        // directly.
        old = std::move(extras().fsInfo);
        extras_->fsInfo = info;
    }
    updateCurrentVersion(false);
}

void TYFileRep::fileType(TYFileType type) {
    {
        Guard guard(treeLock());
        const TYFileType current = fileType_.load();
        // These two types stick: once a rep is the home folder or the computer, a later listing
        // that reports an ordinary type for it changes nothing.
        if (current == TYFileType::HomeFolder || current == TYFileType::Computer) return;
        fileType_.store(type);
    }
    updateCurrentVersion(false);
}

void TYFileRep::filePackage(TYFilePackageKind kind) {
    filePackage_.store(kind);
    updateCurrentVersion(false);
}

void TYFileRep::permissions(int mode) {
    permissions_.store(mode);
    updateCurrentVersion(false);
}

void TYFileRep::fSize(double size) {
    fSize_.store(size);
    updateCurrentVersion(false);
}

// Drops the cached path at every call. With the flag set it goes through the whole known subtree
// as well, since a new name or parent changes the path of everything below. The children are
// copied so that the recursion runs without this rep's lock.
std::uint32_t TYFileRep::updateCurrentVersion(bool flag) {
    RepArray children;
    {
        Guard guard(treeLock());
        fullPathCache_.clear();
        if (flag && fileDict_)
            for (const auto& [name, child] : *fileDict_) children.push_back(child);
    }
    for (const auto& child : children) child->updateCurrentVersion(true);
    return TYGenericRep::updateCurrentVersion(flag);
}

// ---- children -------------------------------------------------------------------------------

void TYFileRep::addFileRep(const platform::Ref<TYFileRep>& rep) {
    // Files the rep under its present name. Its parent is not set here; the caller sees to that.
    if (!rep) return;
    const std::string name = rep->filename();
    if (name.empty()) {
        platform::logLine(0, "Trying to add file without a name!");
        return;
    }
    platform::Ref<TYFileRep> replaced;
    Guard guard(treeLock());
    if (!fileDict_) fileDict_ = std::make_unique<FileDict>();
    auto& slot = (*fileDict_)[name];
    replaced = std::move(slot);
    slot = rep;
    guard.unlock();
    // Adding the same object again must leave its children in place, so only a different object
    // that held the name is released.
    if (replaced && replaced != rep) replaced->releaseSubtree();
}

void TYFileRep::removeRep(const platform::Ref<TYFileRep>& rep) {
    if (!rep) return;
    // The child is found by its present name, so remove a rep before renaming it; afterwards the
    // old key would not be found.
    const std::string name = rep->filename();
    platform::Ref<TYFileRep> removed;
    Guard guard(treeLock());
    if (!fileDict_) return;
    auto it = fileDict_->find(name);
    if (it == fileDict_->end()) return;
    removed = std::move(it->second);
    fileDict_->erase(it);
    guard.unlock();
    // The removed rep loses its known children too, which breaks the references between them. If
    // it is added again, its folder has to be listed anew.
    removed->releaseSubtree();
}

void TYFileRep::fileDict(FileDict newDict) {
    // Example: the old children are a, b and c, the new ones are a as the same object and b as
    // another. Then c is told it is deleted, c and the old b are released with their subtrees, and
    // a keeps its subtree.
    RepArray vanished;
    {
        Guard guard(treeLock());
        const std::size_t oldCount = fileDict_ ? fileDict_->size() : 0;
        // An empty listing never cuts the path to the home folder.
        if (newDict.empty() && oldCount > 0 && isHomePath()) return;
        if (newDict.size() < oldCount)
            for (const auto& [name, child] : *fileDict_)
                if (!newDict.count(name)) vanished.push_back(child);
    }
    // Runs with the lock free because deleteSelf asks the site and takes the locks of other reps.
    for (const auto& child : vanished) child->deleteSelf();
    std::unique_ptr<FileDict> old;
    Guard guard(treeLock());
    old = std::move(fileDict_);
    fileDict_ = std::make_unique<FileDict>(std::move(newDict));
    // Compares objects and not just names, since a child replaced under the same name has left the
    // tree as well.
    RepArray dropped;
    if (old)
        for (const auto& [name, child] : *old) {
            auto it = fileDict_->find(name);
            if (it == fileDict_->end() || it->second != child) dropped.push_back(child);
        }
    guard.unlock();
    // The old children that are not kept leave the tree with their subtrees.
    for (const auto& child : dropped) child->releaseSubtree();
}

// Takes the dictionaries away from the top down. A child's reference to its parent and the
// parent's dictionary would otherwise keep each other alive after the subtree has left the tree.
// No status changes here; that is the work of deleteSelf.
void TYFileRep::releaseSubtree() {
    std::unique_ptr<FileDict> children;
    {
        Guard guard(treeLock());
        children = std::move(fileDict_);
    }
    if (!children) return;
    for (const auto& [name, child] : *children) child->releaseSubtree();
}

// Answers a copy, so changes to it do not reach the tree. None means that the rep has no
// dictionary, which differs from an empty folder.
std::optional<TYFileRep::FileDict> TYFileRep::fileDict() const {
    Guard guard(treeLock());
    if (!fileDict_) return std::nullopt;
    return *fileDict_;
}

bool TYFileRep::hasFileRep(const platform::Ref<TYFileRep>& rep) const {
    if (!rep) return false;
    const std::string name = rep->filename();
    Guard guard(treeLock());
    if (!fileDict_) return false;
    auto it = fileDict_->find(name);
    if (it != fileDict_->end() && it->second == rep) return true;
    // The rep may still be filed under a name other than its present one, so a miss by name is
    // followed by a search by object.
    for (const auto& [key, child] : *fileDict_)
        if (child == rep) return true;
    return false;
}

// A snapshot in name order. Callers can recurse or change the tree while they go through it,
// because the lock is released on return.
TYFileRep::RepArray TYFileRep::fileArray() const {
    RepArray children;
    Guard guard(treeLock());
    if (!fileDict_) return children;
    children.reserve(fileDict_->size());
    for (const auto& [name, child] : *fileDict_) children.push_back(child);
    return children;
}

std::size_t TYFileRep::childCount() const {
    Guard guard(treeLock());
    return fileDict_ ? fileDict_->size() : 0;
}

// Visits up to count children in name order and answers whether more remain. With children a, b
// and c and a count of 2, the first call visits a and b, leaves "b" in the cursor and answers
// true; the second visits c and answers false. visit runs under the tree lock, so it should be
// brief.
bool TYFileRep::visitChildren(std::optional<std::string>& cursor, std::size_t count, const ChildVisit& visit) const {
    Guard guard(treeLock());
    if (!fileDict_) return false;
    // Going on after a name instead of keeping an iterator lets children come and go between
    // calls, even the one named in the cursor.
    auto it = cursor ? fileDict_->upper_bound(*cursor) : fileDict_->begin();
    const auto end = fileDict_->end();
    auto last = end;
    for (; it != end && count > 0; ++it, --count) {
        visit(it->second);
        last = it;
    }
    if (last != end) cursor = last->first;
    return it != end;
}

platform::Ref<TYFileRep> TYFileRep::fileWithCSName(const std::string& name) const {
    Guard guard(treeLock());
    if (!fileDict_) return nullptr;
    auto it = fileDict_->find(name);
    return it == fileDict_->end() ? nullptr : it->second;
}

// On a volume that ignores case this walks the children and takes the first match in name order;
// otherwise it is one lookup by exact name.
platform::Ref<TYFileRep> TYFileRep::fileWithName(const std::string& name) const {
    if (name.empty()) return nullptr;
    if (isCaseSensitive()) return fileWithCSName(name);
    const std::string lowered = lowercaseString(name);
    Guard guard(treeLock());
    if (!fileDict_) return nullptr;
    for (const auto& [key, child] : *fileDict_)
        if (lowercaseString(key) == lowered) return child;
    return nullptr;
}

// ---- status ---------------------------------------------------------------------------------------

void TYFileRep::repStatus(TYRepStatus status) {
    if (platform::logEnabled(4)) platform::logLine(4, platform::format("in:%@ repStatus:%d\n", description(), status));
    TYRepStatus stored = status;
    // The home folder and the folders leading to it do not keep an error status: anything below
    // NotLoaded becomes Valid, so the way home stays open.
    if (stored < TYRepStatus::NotLoaded && (isHomePath() || isHomeDirectory())) stored = TYRepStatus::Valid;
    // Plain files have nothing to load, so Deleted is the one status they take on as given.
    if (stored != TYRepStatus::Deleted && !isDirectory() && !isUnknownLink()) stored = TYRepStatus::Valid;
    TYGenericRep::repStatus(stored);
}

// Goes through the known folders below before this one. Files are touched for Deleted alone, as
// their other statuses turn into Valid anyway. Created leaves the statuses as they are.
void TYFileRep::recursiveStatus(TYRepStatus status) {
    if (platform::logEnabled(4)) platform::logLine(4, platform::format("RECURSIVE STATUS %@\n", description()));
    for (const auto& child : fileArray()) {
        if (child->isDirectory())
            child->recursiveStatus(status);
        else if (status == TYRepStatus::Deleted)
            child->repStatus(status);
    }
    if (status != TYRepStatus::Created) repStatus(status);
}

void TYFileRep::invalidateStatus() {
    const TYRepStatus status = repStatus();
    // Statuses -4 to 4; 0 and 3 are never written by this program and stay.
    if (status >= TYRepStatus::ListingFailed && status <= 4 && status != TYRepStatus::Created &&
        status != TYRepStatus::Reserved)
        recursiveStatus(TYRepStatus::NotLoaded);
}

// The order of the checks matters: "Can't cd: no such file" contains words of two lists, and the
// first makes it Deleted instead of Unreadable. Created serves as the answer for no match, which
// setFailureStatus turns into ListingFailed.
TYRepStatus TYFileRep::errorStatusForString(const std::string& text) const {
    const std::string lowered = lowercaseString(text);
    if (containsWord(lowered, nonexistStrings())) return TYRepStatus::Deleted;
    if (containsWord(lowered, cdErrorStrings())) return TYRepStatus::Unreadable;
    if (containsWord(lowered, unreadableStrings())) return TYRepStatus::Unreadable;
    return TYRepStatus::Created;
}

void TYFileRep::setFailureStatus(const std::string& text) {
    if (isRoot()) {
        repStatus(TYRepStatus::Valid);   // the root never shows an error
        return;
    }
    TYRepStatus code = errorStatusForString(text);
    if (code == TYRepStatus::Created) code = TYRepStatus::ListingFailed;
    // Unreadable concerns this folder alone. The other codes are passed to the known folders
    // below, and Deleted to the files as well.
    if (code == TYRepStatus::Unreadable) {
        repStatus(TYRepStatus::Unreadable);
        return;
    }
    recursiveStatus(code);
    // A vanished entry disappears from its folder when that is read again.
    if (auto p = parent()) p->validateRep();
}

// Valid alone is not enough: a rep dropped from its folder by a new listing may still be held by a
// view. A rep without a parent, such as a root, answers false.
bool TYFileRep::isValidAndLoaded() const {
    if (!isValid()) return false;
    auto p = parent();
    return p && p->hasFileRep(me());
}

// Climbs to the root; one parent with a status of Unreadable or lower blocks everything beneath
// it. The rep's own status is not asked, so a folder that failed can be tried again.
bool TYFileRep::isLoadable() const {
    if (isLocal()) return true;
    auto p = parent();
    if (!p) return true;
    if (p->repStatus() <= TYRepStatus::Unreadable) return false;
    return p->isLoadable();
}

// ---- loading, sizes, packages ---------------------------------------------------------------------------

int TYFileRep::validateRep() {
    // Answers 1 when there is nothing to load, 0 when a load is under way or could not be started,
    // and -1 when the operation was opened and closed within this call.
    auto site = fsRep();
    if (site && site->homeOnly() && isHomePath()) {
        storeRepStatus(TYRepStatus::Valid);
        return 1;
    }
    if (fileType() >= TYFileType::PlainFile) return 1;
    if (isLoading()) return 0;
    const TYOpCode op = isUnknownLink() ? TYOpCode::LoadLinkTarget : TYOpCode::ListFolder;
    const std::string key = startOperation(op, nullptr, nullptr, 1, 0);
    if (key.empty()) return 0;
    // Set before the status changes and the site is asked, so that a call arriving in the meantime
    // returns 0 above and opens no second operation.
    isLoading(1);
    repStatus(TYRepStatus::NotLoaded);
    if (site && site->validateDirectory(selfAs<TYFileRep>(), key, op) != 0) return 0;
    // Calls the base class on purpose: nothing was transferred, so the handlers, reloads and
    // sounds of this class's own operationFinished are not wanted.
    TYGenericRep::operationFinished(key, nullptr, TYRetCode::Done);
    isLoading(0);
    return -1;
}

double TYFileRep::_recursiveSize(int blockSize) {
    // One walk over the children in place; folders without a size of their
    // own are summed after it.
    TYFolderSummary summary(selfAs<TYFileRep>(), TYFolderSummary::SizePart);
    // The largest possible count makes the summary finish in one step.
    summary.step(static_cast<std::size_t>(-1));
    return summary.size(blockSize);
}

// Walks the children only if the folder has no size of its own. For a file of unknown size the sum
// stays -1 and the text is "--".
std::string TYFileRep::sizeString() {
    double sum = -1;
    if (fSize() < 0 && isDirectory()) {
        auto site = fsRep();
        sum = _recursiveSize(site ? static_cast<int>(site->dirBlockSize()) : 0);
    }
    return sizeStringWithSum(sum);
}

std::string TYFileRep::sizeStringWithSum(double sum) {
    double size = fSize();
    if (size < 0 && isDirectory()) size = sum;
    if (size < 0) return "--";
    // Stored past the setter, so showing a size does not move the version counter. A folder of
    // size -1 with a sum of 2048 keeps 2048 from here on, and the next call needs no walk.
    fSize_.store(size);
    return stringForSize(size);
}

// An unresolved or folder link is judged by the extension of its target, other entries by their
// own. A package that is opened as a folder keeps that state as long as its extension is known.
void TYFileRep::resetFilePackage() {
    const std::string link = linkTo();
    const std::string extension =
        (fileType() < TYFileType::PlainFile && !link.empty()) ? pathExtension(link) : filenameExtension();
    auto services = TYFileTypeServices::shared();
    if (!extension.empty() && services && services->isKnownExtension(extension, isDirectory()))
        filePackage(filePackage() == TYFilePackageKind::OpenedAsFolder ? TYFilePackageKind::OpenedAsFolder
                                                                       : TYFilePackageKind::Package);
    else
        filePackage(TYFilePackageKind::NotPackage);
}

// Marks this rep and its known descendants deleted, but leaves them in their dictionaries; taking
// them out is up to the caller. The home folder and the folders leading to it are spared.
void TYFileRep::deleteSelf() {
    if (isHomePath() || isHomeDirectory()) return;
    auto site = fsRep();
    if (site) {
        // The path is boxed as text now, so the queued message does not depend on the rep still
        // being in the tree when it arrives.
        queueSelector(*site, pathDeletedSelector(), platform::box(fullPath()));
        if (auto info = fsInfo()) site->removeFSInfo(info);
    }
    repStatus(TYRepStatus::Deleted);
    for (const auto& child : fileArray()) child->deleteSelf();
}

// ---- kind of entry ------------------------------------------------------------------------------------------

bool TYFileRep::isRoot() const {
    // Goes by the site's root object, not by the path or a missing parent: a detached rep has no
    // parent either and is no root.
    auto site = fsRep();
    return site && site->rootRep().get() == this;
}

bool TYFileRep::isUnknownLink() const {
    const TYFileType t = fileType();
    return t == TYFileType::UnknownLink || t == TYFileType::FolderLink || t == TYFileType::DotLink ||
           t == TYFileType::FileLink;
}

// Broader than isUnknownLink: an entry of any other type still counts as a link as long as it has
// a link text.
bool TYFileRep::isLink() const { return isUnknownLink() || !linkTo().empty(); }

bool TYFileRep::hasLinks() const {
    for (const auto& child : fileArray())
        if (child->isLink()) return true;
    return false;
}

bool TYFileRep::isDotFile() const {
    const std::string name = filename();
    return name.size() > 1 && name[0] == '.';
}

std::string TYFileRep::filenameExtension() const {
    std::string name = filename();
    // The leading dot of a hidden file does not start an extension: ".profile" has none, ".a.txt"
    // has "txt".
    if (name.size() > 1 && name[0] == '.') name.erase(0, 1);
    return pathExtension(name);
}

// The two extensions decide before the type does, so a folder named with "app" counts as an
// application even though it may be a package.
bool TYFileRep::isApplication() const {
    const std::string extension = filenameExtension();
    if (extension == "app" || extension == "debug") return true;
    return !isFilePackage() && fileType() == TYFileType::Application;
}

bool TYFileRep::isClaimedType() const { return !typeString().empty() || !creatorString().empty() || isFilePackage(); }

bool TYFileRep::isCompressed() const {
    const std::string extension = filenameExtension();
    if (extension.empty()) return false;
    // The extension is lowercased but the list is not, so the entries in the defaults have to be
    // in lower case to match.
    return arrayHasString(platform::standardUserDefaults().array("TYCompressedExtensions"), lowercaseString(extension));
}

bool TYFileRep::isTextType() const {
    const std::string extension = filenameExtension();
    if (extension.empty()) return false;
    if (arrayHasString(platform::standardUserDefaults().array("TYKnownBinaryExtensions"), extension)) return false;
    auto services = TYFileTypeServices::shared();
    if (!services) return false;
    auto table = services->macBinTypeDict();
    if (!table) return false;
    auto it = table->find(extension);
    // A usable table entry is an array of at least three items, and its third item, "A", marks
    // text. Shorter or different entries count as not text.
    if (it == table->end() || !it->second.isArray() || it->second.count() <= 2) return false;
    return it->second.at(2).isString() && it->second.at(2).asString() == "A";
}

bool TYFileRep::isExecutable() const {
    auto site = fsRep();
    // Where the site knows no permissions, or there is no site, nothing can rule execution out, so
    // the answer is true.
    return !site || !site->hasPermissions() || fileType() == TYFileType::ExecutableFile;
}

// ---- access ----------------------------------------------------------------------------------------------------

namespace {
bool hasName(const StringArray& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
}   // namespace

// Checks the bits for others, then group, then owner, and one that fits is enough. With mode 0640
// a member of the file's group gets in by 040; with 0600 it takes the owner, by 0400. An unknown
// owner counts as readable, since the listing gives no ground to refuse.
bool TYFileRep::isReadable() const {
    auto site = fsRep();
    if (!site || !site->hasPermissions() || isLocal()) return true;
    const int mode = permissions();
    if (site->isRoot() || (mode & 04)) return true;
    if ((mode & 040) && hasName(site->namedGroups(), fileGroup())) return true;
    const std::string owner = fileOwner();
    if (owner.empty()) return true;
    return owner == site->remoteUserName() && (mode & 0400);
}

// With mode 0644 only the owner passes, by 0200; a group member fails because 0644 & 020 is 0.
// Unlike isReadable, local entries go through the same checks here, and an unknown owner gets no
// special treatment.
bool TYFileRep::isWritable() const {
    auto site = fsRep();
    if (!site || !site->hasPermissions()) return true;
    const int mode = permissions();
    if (mode & 02) return true;
    if ((mode & 020) && hasName(site->namedGroups(), fileGroup())) return true;
    return fileOwner() == site->remoteUserName() && (mode & 0200);
}

bool TYFileRep::isOpenable() {
    if (isUnknownLink()) return false;
    // A folder not yet loaded may have an outdated package kind, and isClaimedType below depends
    // on it.
    if (repStatus() == TYRepStatus::NotLoaded) resetFilePackage();
    if (isClaimedType()) return true;
    auto site = fsRep();
    return !site || !site->hasPermissions() || fileType() >= TYFileType::PlainFile;
}

// ---- volume --------------------------------------------------------------------------------------------------------

platform::Ref<TYFileRep> TYFileRep::volumeParent() const {
    // The volume questions below climb by recursion, so a rep that is its own parent has to end
    // the climb here.
    auto p = parent();
    if (p.get() == this) {
        platform::logLine(0, platform::format("Parent==self:%@", filename()));
        return nullptr;
    }
    return p;
}

// The nearest rep with volume information, beginning with this one; null if the climb finds none.
platform::Ref<TYFileRep> TYFileRep::mountPoint() const {
    if (fsInfo()) return me();
    auto p = volumeParent();
    return p ? p->mountPoint() : nullptr;
}

bool TYFileRep::isOnSameVolumeAs(const platform::Ref<TYFileRep>& rep) const {
    if (!rep) return false;
    if (rep.get() == this) return true;
    // Two reps for which no mount point is known both give null and so count as being on the same
    // volume.
    return mountPoint() == rep->mountPoint();
}

// Like the other volume questions, takes the answer of the nearest volume information above, and
// false if there is none.
bool TYFileRep::isHFS() const {
    if (auto info = fsInfo()) return info->isHFS();
    auto p = volumeParent();
    return p ? p->isHFS() : false;
}

bool TYFileRep::isReadOnly() const {
    if (auto info = fsInfo()) return info->isReadOnly();
    auto p = volumeParent();
    return p ? p->isReadOnly() : false;
}

std::optional<std::string> TYFileRep::availSpace() const {
    if (auto info = fsInfo()) return info->availSpace();
    auto p = parent();
    if (p.get() == this) {
        platform::logLine(0, platform::format("Parent==self:%@", filename()));
        return std::string();
    }
    return p ? p->availSpace() : std::nullopt;
}

// Without any volume information the answer is false, so names are compared without case. A volume
// of unknown type, however, counts as case sensitive.
bool TYFileRep::isCaseSensitive() const {
    if (auto info = fsInfo()) {
        const auto type = info->fileSystemType();
        return !(type == TYFileSystemType::HFS || type == TYFileSystemType::MSDOS || type == TYFileSystemType::VFAT ||
                 type == TYFileSystemType::NTFS);
    }
    auto p = volumeParent();
    return p ? p->isCaseSensitive() : false;
}

// Asks this rep's own information and does not climb, so a folder inside a removable volume
// answers false.
bool TYFileRep::isRemovableMountPoint() const {
    auto info = fsInfo();
    return info && (info->isRemovable() || info->isUnMountable());
}

bool TYFileRep::isRemovable() const {
    if (auto info = fsInfo()) return info->isRemovable();
    auto p = volumeParent();
    return p ? p->isRemovable() : false;
}

bool TYFileRep::isUnMountable() const {
    if (auto info = fsInfo()) return info->isUnMountable();
    auto p = volumeParent();
    return p ? p->isUnMountable() : false;
}

// ---- position in the tree ----------------------------------------------------------------------------------------------

std::string TYFileRep::fullPath() const {
    // Lock order: a rep may hold its lock while asking its parent and its site.
    Guard guard(treeLock());
    // The empty text stands for no cached path. updateCurrentVersion clears it, here and in the
    // children, when a name or parent changes.
    if (!fullPathCache_.empty()) return std::string(fullPathCache_.view());
    auto site = fsRep();
    if (!parent_) {
        if (site && site->rootRep().get() == this) return site->separatorString();
        // A rep without a parent that is not the site's root answers its bare name, which is not
        // cached.
        return filename_;
    }
    const std::string parentPath = parent_->fullPath();
    // An ancestor without a path leaves this rep without one. Nothing is cached then, so a later
    // call tries again.
    if (parentPath.empty()) return "";
    std::string path = stringByAppendingPathComponent(parentPath, filename_, separatorOf(site));
    fullPathCache_.assign(path, false);
    return path;
}

// A rep counts as its own ancestor, since the climb begins with the rep itself. pathElements and
// homeOnlyFullPath build on that.
bool TYFileRep::isAncestorOf(const platform::Ref<TYFileRep>& rep) const {
    if (!rep) return false;
    if (rep->fsRep() != fsRep()) return false;
    for (auto current = rep; current; current = current->parent())
        if (current.get() == this) return true;
    return false;
}

// A package counts as a single item, so its parent is the folder meant. The answer is null for
// such a rep without a parent.
platform::Ref<TYFileRep> TYFileRep::directoryAncestor() const {
    if (isDirectory() && filePackage() != TYFilePackageKind::Package) return me();
    return parent();
}

platform::Ref<TYFileRep> TYFileRep::undeletedAncestor() const {
    for (auto current = parent(); current; current = current->parent())
        if (!current->isDeleted()) return current;
    return nullptr;
}

// Counts the rep itself: a root gives 1, and "/usr/bin" gives 3.
int TYFileRep::pathElementCount() const {
    int count = 1;
    for (auto current = parent(); current; current = current->parent()) ++count;
    return count;
}

TYFileRep::RepArray TYFileRep::pathElements() const {
    RepArray elements;
    for (auto current = me(); current; current = current->parent()) elements.push_back(current);
    std::reverse(elements.begin(), elements.end());
    auto site = fsRep();
    if (site && site->homeOnly()) {
        auto home = site->homeDirectoryRep();
        RepArray belowHome;
        // On a site limited to the home folder the path begins at home, which isAncestorOf
        // includes. If home is not known yet, the list is empty.
        for (const auto& element : elements)
            if (home && home->isAncestorOf(element)) belowHome.push_back(element);
        return belowHome;
    }
    return elements;
}

// For this rep "usr" and the rep "/usr/local/bin" the loop builds "bin", then "local/bin"; the
// answer is "usr/local/bin" with the root wanted and "/local/bin" without. A rep that does not lie
// below this one gives "".
std::string TYFileRep::relativePathOf(const platform::Ref<TYFileRep>& rep, bool wantsRoot) const {
    auto site = fsRep();
    const char separator = separatorOf(site);
    const std::string separatorString = site ? site->separatorString() : std::string("/");
    if (rep.get() == this) return wantsRoot ? filename() : separatorString;
    if (!rep) return "";
    std::string relative = rep->filename();
    if (relative.empty()) return "";
    auto current = rep->parent();
    for (; current && current.get() != this; current = current->parent())
        relative = current->filename() + separator + relative;
    if (!current) return "";
    if (wantsRoot) return stringByAppendingPathComponent(filename(), relative, separator);
    return separatorString + relative;
}

// Shows the home folder as if it were the root: home itself is the separator, and "docs" inside it
// is "/docs" on a site that uses "/". Anything outside home gives "".
std::string TYFileRep::homeOnlyFullPath() const {
    auto site = fsRep();
    if (!site) return "";
    auto home = site->homeDirectoryRep();
    if (!home) return "";
    if (home.get() == this) return site->separatorString();
    auto mine = me();
    if (!home->isAncestorOf(mine)) return "";
    return home->relativePathOf(mine, false);
}

// ---- links --------------------------------------------------------------------------------------------------------------

platform::Ref<TYFileRep> TYFileRep::linkTargetPath(std::string* outFullPath) const {
    // Follows the link through entries already known and starts no listing, so null can also mean
    // that a folder on the way is not loaded. From "/usr/bin/x" the link "../lib/y" starts at
    // "/usr/bin", climbs to "/usr" and goes down to "lib" and "y".
    const std::string link = linkTo();
    if (link.empty()) return nullptr;
    auto site = fsRep();
    const StringArray components = splitAtSlash(link);
    platform::Ref<TYFileRep> current = link[0] == '/' ? nullptr : parent();
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::string& component = components[i];
        if (component.empty()) {
            // An empty first part comes from a leading "/" and moves to the site's root. Later
            // empty parts come from doubled or trailing slashes and are skipped.
            if (i == 0) current = site ? site->rootRep() : nullptr;
            continue;
        }
        if (component == ".") continue;
        if (component == "..") {
            if (current) current = current->parent();
            continue;
        }
        if (!current) break;
        current = current->fileWithName(component);
        if (!current) break;
    }
    if (outFullPath) *outFullPath = current ? current->fullPath() : std::string();
    return current;
}

TYFileType TYFileRep::typeName(std::string* outName, std::string* outPath) const {
    // A link whose target is known answers with the target's name, path and type. Otherwise the
    // link text supplies name and path, and the type stays that of the link itself.
    if (isLink()) {
        std::string resolved;
        if (auto target = linkTargetPath(&resolved)) {
            if (outName) *outName = target->filename();
            if (outPath) *outPath = target->fullPath();
            return target->fileType();
        }
        const std::string path = resolved.empty() ? linkTo() : resolved;
        if (outPath) *outPath = path;
        if (outName) *outName = lastPathComponent(path);
        return fileType();
    }
    if (outName) *outName = filename();
    if (outPath) *outPath = fullPath();
    return fileType();
}

// Works on the text alone and looks up nothing. With base "/x/y", "./a" gives "/x/y/a" and "../a"
// gives "/x/a". One leading step is resolved; other links come back unchanged.
std::string TYFileRep::fullLinkPath(const std::string& basePath) const {
    const std::string link = linkTo();
    if (link.empty()) return "";
    const char separator = separatorOf(fsRep());
    if (link.size() >= 2 && link[0] == '.' && link[1] == separator)
        return stringByAppendingPathComponent(basePath, link.substr(2), separator);
    if (link.size() >= 3 && link[0] == '.' && link[1] == '.' && link[2] == separator)
        return stringByAppendingPathComponent(stringByDeletingLastPathComponent(basePath, separator), link.substr(3),
                                              separator);
    return link;
}

// ---- names and texts --------------------------------------------------------------------------------------------------------

TYFileRep::RepArray TYFileRep::selectedArray() { return {selfAs<TYFileRep>()}; }

TYFileRep::RepArray TYFileRep::assembleFiles() { return {selfAs<TYFileRep>()}; }

std::string TYFileRep::longDescription() const {
    return platform::format("%@ - %@", filename(), stringByDeletingLastPathComponent(fullPath(), separatorOf(fsRep())));
}

namespace {

// The status line's text of a rep with the size text given.
std::string longDataText(const TYFileRep& rep, const std::string& sizeText) {
    auto site = rep.fsRep();
    const std::string group = rep.fileGroup();
    std::string date;
    if (auto modified = rep.modifyDate()) {
        // The date pattern is the user's short format, with month/day/year when none is set.
        std::string pattern = platform::standardUserDefaults().string("NSShortDateFormatString");
        if (pattern.empty()) pattern = "%m/%d/%y";
        date = modified->format(pattern);
    }
    const std::string mode = (site && site->hasPermissions()) ? permissionString(rep.permissions()) : std::string();
    // The fields are parted by two spaces, and the colon appears only together with a group, as in
    // "www:staff". Missing values leave their gaps.
    return rep.filename() + "  " + rep.fileOwner() + (group.empty() ? "" : ":") + group + "  " + sizeText + "  " +
           date + "  " + mode;
}

}   // namespace

std::string TYFileRep::longDataString() { return longDataText(*this, sizeString()); }

std::string TYFileRep::longDataStringWithSum(double sum) { return longDataText(*this, sizeStringWithSum(sum)); }

// ---- life cycle ----------------------------------------------------------------------------------------------------------

void TYFileRep::unload() {
    // The children go first, while the dictionary still leads to them.
    for (const auto& child : fileArray()) child->unload();
    if (auto info = fsInfo()) info->unload();
    fsInfo(nullptr);
    fsRep(nullptr);
    fileOwner("");
    modifyDate(std::nullopt);
    std::unique_ptr<FileDict> children;
    {
        Guard guard(treeLock());
        ownersArray_.reset();
        children = std::move(fileDict_);
    }
    children.reset();   // outside the lock: the children may go now
    isLoading(0);
    TYGenericRep::unload();
}

// Empties the fields directly, without the setters, because the rep is being destroyed and must
// not notify anyone. The locals are declared before the guard, so children, volume information and
// parent are let go after the lock is free.
void TYFileRep::strip() {
    std::unique_ptr<FileDict> children;
    std::unique_ptr<Extras> extras;   // with the volume information, let go outside the lock
    platform::Ref<TYFileRep> oldParent;
    {
        Guard guard(treeLock());
        children = std::move(fileDict_);
        ownersArray_.reset();
        extras = std::move(extras_);
        fileOwner_.clear();
        fileGroup_.clear();
        storeModifyDate(std::nullopt);
        linkTo_.clear();
        fullPathCache_.clear();
        oldParent = std::move(parent_);
    }
}

// --- completion ---------------------------------------------------------------------------

namespace {

std::string localizedText(const std::string& english) {
    return platform::mainBundle().localizedString(english, "", "");
}

platform::Ref<TYFileRep> asFileRep(const platform::Ref<platform::Object>& object) {
    return std::dynamic_pointer_cast<TYFileRep>(object);
}

// Null when the row, its dictionary or the name is missing, or when the object stored is not a
// file rep, so callers need one test.
platform::Ref<TYFileRep> infoRep(const platform::Ref<TYProcessCellBase>& cell, const std::string& name) {
    if (!cell) return nullptr;
    auto info = cell->infoDict();
    if (!info) return nullptr;
    auto it = info->find(name);
    return it == info->end() ? nullptr : asFileRep(it->second);
}

}   // namespace

// Marks the folder and its known subfolders as not loaded, then lists the folder itself; the
// others are read when they are next asked for. A file or package reloads the folder that holds
// it.
void TYFileRep::reloadSelf() {
    auto folder = directoryAncestor();
    if (!folder) folder = me();
    folder->recursiveStatus(TYRepStatus::NotLoaded);
    folder->validateRep();
}

void TYFileRep::changeNameFinished(const platform::Ref<TYProcessCellBase>& cell) {
    if (!cell || !cell->infoDict()) return;
    auto info = cell->infoDict();
    // The new name is filed in the row's dictionary under the number of the Rename code, written
    // as text.
    auto it = info->find(std::to_string(TYOpCode::Rename));
    if (it == info->end()) return;
    const platform::Value& name = platform::unbox(it->second);
    if (!name.isString()) return;
    auto keep = me();
    auto folder = parent();
    // The rep leaves the dictionary under its old name, is renamed and goes back under the new
    // one; in another order the old key would stay behind. keep holds the rep meanwhile, as the
    // folder's reference may be the last.
    if (folder) folder->removeRep(keep);
    filename(name.asString());
    if (folder) folder->addFileRep(keep);
}

void TYFileRep::invalidateFSInfo() {
    // The figures stay in place; the status alone makes the next request for free space load them
    // again.
    if (auto info = fsInfo()) info->repStatus(TYRepStatus::NotLoaded);
}

platform::Ref<TYFileRep> TYFileRep::mountRootRep() const {
    for (auto rep = me(); rep; rep = rep->parent()) {
        if (rep->fsInfo()) return rep;
        if (rep->parent() == rep) break;
    }
    return nullptr;
}

// The message may come as text or as raw bytes from the site. Bytes are decoded with the site's
// encoding, or the system default if the site has none set; bytes that cannot be decoded give the
// short text without a reason.
void TYFileRep::showFailureSheet(const std::string& key, const platform::Ref<platform::Object>& data, TYOpCode op) {
    std::string message;
    const platform::Value& value = platform::unbox(data);
    if (value.isString()) {
        message = value.asString();
    } else if (value.isData()) {
        auto site = fsRep();
        const std::uint32_t encoding = site && site->characterEncoding()
                                           ? site->characterEncoding()
                                           : platform::TextEncoding::defaultCStringEncoding();
        message = platform::TextEncoding::decode(value.dataValue(), encoding).value_or("");
    }
    const std::string text = message.empty() ? platform::format(localizedText("%@ Failed"), opName(op))
                                             : platform::format(localizedText("%@ Failed:\n%@"), opName(op), message);
    TYUserQuestion report{key, localizedText("Error"), "", "", "", text};
    askUserAndWait(report, 1);
}

// Action 1 shows the item in the main viewer of the local site, 2 selects it in the workspace, and
// other values do nothing.
void TYFileRep::showDownloaded(int postAction, const platform::Ref<TYFileRep>& rep) {
    if (!rep) return;
    if (postAction == 1) {
        if (auto controller = tyGlobals().appDelegate)
            if (auto local = controller->getLocalViewer(1))
                if (auto viewer = local->mainViewer()) viewer->loadRep(rep);
    } else if (postAction == 2) {
        if (auto workspace = tyGlobals().workspace) workspace->selectFile(rep->fullPath(), "");
    }
}

void TYFileRep::afterDownload(const platform::Ref<TYProcessCellBase>& cell, const platform::Ref<TYFileRep>& target) {
    auto connection = std::dynamic_pointer_cast<TYConnection>(cell->opObject());
    if (!connection || !connection->isDownload() || !target || !target->isLocal()) return;
    target->reloadSelf();
    const bool decode = platform::UserDefaults::standard().boolean("TYDownloadDecode");
    const std::string expander = platform::UserDefaults::standard().string("TYDefaultDecompressApp");
    platform::Ref<TYFileRep> first;
    // Two selected names can lead to the same local item on a volume that ignores case, and the
    // set keeps it from being opened twice.
    std::set<TYFileRep*> opened;
    auto source = std::dynamic_pointer_cast<TYFileRep>(cell->srcRep());
    for (const auto& member : source ? source->selectedArray() : RepArray{}) {
        if (!member) continue;
        auto item = target->fileWithName(member->filename());
        if (!item) continue;
        if (!first) first = item;
        if (decode && item->isCompressed() && opened.insert(item.get()).second)
            if (auto workspace = tyGlobals().workspace) workspace->openFile(item->fullPath(), expander);
    }
    // If none of the selected names is found in the target, the target folder itself is shown.
    showDownloaded(connection->postAction(), first ? first : target);
}

// Turns the row of a finished preparing pass into the row of the transfer itself. True means the
// transfer pass was handed to a site and the operation goes on under the same key; false means
// that the caller has to end it.
bool TYFileRep::finishPreparingPass(const platform::Ref<TYProcessCellBase>& cell, TYOpCode op, TYRetCode retCode) {
    using enum codes::TYOpCode;
    // A download whose preparation failed ends here. Other operations go on to the transfer
    // whatever the preparation returned.
    if (isDownloadOp(op) && retCode != TYRetCode::Done) return false;
    auto connection = cell ? std::dynamic_pointer_cast<TYConnection>(cell->opObject()) : nullptr;
    // Without its operation object the transfer pass cannot run: the row ends.
    if (!connection) return false;
    connection->preTransferFinished();
    if (isSaveBack(op)) {
        if (isLink()) {
            auto controller = tyGlobals().appDelegate;
            // 1 cancels, -1 also stops the monitoring of the document, and any other answer goes
            // on. Without a controller nobody can be asked, so the save back is cancelled.
            const int answer =
                controller ? controller->runAlertSheetInWindow(
                                 controller->currentViewerWindow(), localizedText("Alert"), localizedText("Cancel"),
                                 localizedText("Save Back Anyway"), localizedText("Stop monitoring this document"),
                                 nullptr, "%@",
                                 {localizedText("The document you are trying to save is a link. Tessaray opened the "
                                                "file the link points to, but saving back this document may fail "
                                                "because of ownership or permission problems. If it succeeds, it will "
                                                "replace the link with an actual copy of the document!")})
                           : 1;
            if (answer == 1) return false;
            if (answer == -1) {
                if (auto services = TYFileTypeServices::shared())
                    if (auto monitor = services->monitorForDoc(me())) services->documentClosed(monitor, 0);
                return false;
            }
        }
        auto local = connection->srcRep();
        struct stat st {};
        // The size is noted in the row for savedBack, which takes it over after the upload. lstat
        // gives the size of the entry itself and does not follow a link.
        if (local && ::lstat(local->fullPath().c_str(), &st) == 0) {
            auto info = cell->infoDict();
            if (!info) {
                info = platform::make<TYInfoDictionary>();
                cell->infoDict(info);
            }
            (*info)["saveBackNewSize"] = platform::box(static_cast<std::int64_t>(st.st_size));
        }
    }
    const TYOpCode next = transferCodeFor(op);
    // The row gets its new code before the objects are assembled and a site takes over, because
    // operationFinished later reads the code from the row to choose the handler.
    cell->op(next);
    if (!opInfo(op).document && connection->assembleFinalTransferObjects(next) == TYRetCode::AbortAll) return false;
    cell->setDisplayString();
    if (auto panel = tyGlobals().processPanelManager) panel->updateDisplay();
    // A download is carried on by the site of the source; uploads and transfers between remote
    // sites are carried on by the site of the target.
    if (isDownloadOp(next)) {
        if (auto src = connection->srcRep())
            if (auto site = src->fsRep()) site->concludeRemoteToLocal(connection, next);
    } else if (isUploadOp(next)) {
        if (auto dst = connection->targetRep())
            if (auto site = dst->fsRep()) site->concludeLocalToRemote(connection, next);
    } else {
        if (auto dst = connection->targetRep())
            if (auto site = dst->fsRep()) site->concludeRemoteToRemote(connection, next);
    }
    if (platform::UserDefaults::standard().boolean("TYShowProgressBar") && opInfo(next).ordersPanelFront)
        if (auto panel = tyGlobals().processPanelManager) panel->orderFrontPanel();
    return true;
}

// What a handler needs to know about the ended operation. key and data are references to the
// arguments of operationFinished, so an ending must not be kept beyond that call.
struct TYFileRep::OpEnding {
    platform::Ref<TYProcessCellBase> cell;
    TYOpCode op;
    const std::string& key;
    const platform::Ref<platform::Object>& data;
    TYRetCode retCode;
    bool done() const { return retCode == TYRetCode::Done; }
};

// Sends the ending to the handler of its code. True lets reloadAfter do the reloads and sound that
// the operation table asks for; false skips them.
bool TYFileRep::finishOp(const OpEnding& end) {
    using enum codes::TYOpCode;
    switch (end.op) {
    case SetPermissions: return permissionsFinished(end);
    case MountPointInfo: return mountPointInfoFinished(end);
    case Rename: return renameFinished(end);
    case Size: return sizeFinished(end);
    case Move: return moveFinished(end);
    case Delete:
    case MoveToTrash: return removalFinished(end);
    case NewFolder:
    case NewFile: return newItemFinished(end);
    case SetOwner: return ownerFinished(end);
    case RemoteToLocal:
    case RemoteToLocal2: return downloadPassFinished(end);
    case OpenDocument: return documentOpened(end);
    case SaveBack: return savedBack(end);
    case Download: return downloadFinished(end);
    default: return true;   // the op table says all there is to do
    }
}

bool TYFileRep::permissionsFinished(const OpEnding& /*end*/) {
    invalidateStatus();
    // A rep that stands for several entries has no listing of its own to load.
    if (!isMultiple()) validateRep();
    return true;
}

bool TYFileRep::mountPointInfoFinished(const OpEnding& end) {
    // The volume information opened the operation under this key, so it receives the ending as
    // well.
    if (auto info = fsInfo()) info->operationFinished(end.key, end.data, end.retCode);
    return true;
}

bool TYFileRep::renameFinished(const OpEnding& end) {
    // The name changes on success alone, but the reload below runs either way and brings the tree
    // in line with what the site really holds.
    if (end.done()) changeNameFinished(end.cell);
    invalidateStatus();
    validateRep();
    return true;
}

bool TYFileRep::sizeFinished(const OpEnding& /*end*/) {
    auto site = fsRep();
    // Without a size command on the site the size is summed from the known children. A negative
    // sum means it could not be determined and is not stored.
    if (!hasRecursiveSizeCommand() && fSize() < 0) {
        const double sum = _recursiveSize(site ? static_cast<int>(site->dirBlockSize()) : 0);
        if (sum >= 0) fSize(sum);
    }
    if (auto controller = tyGlobals().appDelegate) controller->queueInspectorUpdate();
    return true;
}

bool TYFileRep::moveFinished(const OpEnding& end) {
    // Refreshes the folder the source came from; the folder it went to is left to the operation
    // table.
    if (auto source = infoRep(end.cell, std::to_string(TYOpCode::Move)))
        if (auto folder = source->parent()) {
            folder->invalidateStatus();
            folder->validateRep();
        }
    return true;
}

bool TYFileRep::removalFinished(const OpEnding& end) {
    // The row names the entry that was removed. Its reps are marked deleted on success alone,
    // while the workspace hears of the folder in either case.
    if (end.done())
        if (auto source = infoRep(end.cell, std::to_string(end.op))) source->deleteSelf();
    if (auto folder = parent())
        if (auto workspace = tyGlobals().workspace) workspace->noteFileSystemChanged(folder->fullPath());
    return true;
}

bool TYFileRep::newItemFinished(const OpEnding& end) { return !end.done(); }

bool TYFileRep::ownerFinished(const OpEnding& end) {
    auto site = fsRep();
    if (end.done() && site) {
        auto names = site->ownerNames();
        // Adds an owner not seen before to the site's list, and writes the list back only if it
        // grew.
        if (tyAddObjectIfAbsent(names, fileOwner())) site->ownerNames(names);
    }
    return true;
}

bool TYFileRep::downloadPassFinished(const OpEnding& end) {
    // A cancelled download goes on, so that the target folder is noted and reloaded; other
    // failures stop here.
    if (!end.done() && end.retCode != TYRetCode::Cancelled) return false;
    auto target = end.cell ? asFileRep(end.cell->targetRep()) : nullptr;
    if (target)
        if (auto workspace = tyGlobals().workspace) workspace->noteFileSystemChanged(target->fullPath());
    if (end.done() && end.op == TYOpCode::RemoteToLocal && end.cell) afterDownload(end.cell, target);
    return true;
}

bool TYFileRep::documentOpened(const OpEnding& end) {
    // Observers get the rep as the object of the notification. The answer is false because opening
    // a document changes no folder.
    if (end.done()) platform::NotificationCenter::defaultCenter().post(initNotificationName(), me());
    return false;
}

bool TYFileRep::savedBack(const OpEnding& end) {
    if (!end.done()) return false;
    const auto& cell = end.cell;
    // Takes the size noted by finishPreparingPass; without a note the old size stays. A plain file
    // needs no reload after that, a package does.
    const platform::Value& size = platform::unbox(cell && cell->infoDict() && cell->infoDict()->count("saveBackNewSize")
                                                      ? cell->infoDict()->at("saveBackNewSize")
                                                      : nullptr);
    if (size.isNumber()) fSize(size.doubleValue());
    return filePackage() != TYFilePackageKind::NotPackage;
}

bool TYFileRep::downloadFinished(const OpEnding& end) {
    const auto& cell = end.cell;
    if (!end.done() || !cell) return false;
    auto connection = std::dynamic_pointer_cast<TYConnection>(cell->opObject());
    std::string name;
    if (connection && connection->isLocalConnection()) {
        // The name given for the download comes first, then the last part of its address. Without
        // a name the folder is reloaded but no item is shown.
        name = connection->newName();
        if (name.empty()) name = lastPathComponent(connection->downloadURL());
    }
    if (auto folder = asFileRep(cell->targetRep())) {
        folder->reloadSelf();
        if (!name.empty())
            if (auto item = folder->fileWithName(name)) showDownloaded(connection->postAction(), item);
    }
    return true;
}

void TYFileRep::reloadAfter(const OpEnding& end, bool beepAfter) {
    const TYOpInfo& info = opInfo(end.op);
    platform::Ref<TYFileRep> reload;
    // The table names the folder to read again. Its status is reset before validateRep, so the
    // known folders below it count as not loaded too.
    switch (info.reload) {
    case TYOpReload::None: break;
    case TYOpReload::Parent: reload = parent(); break;
    case TYOpReload::Self: reload = me(); break;
    case TYOpReload::DirectoryAncestor: reload = directoryAncestor(); break;
    case TYOpReload::Target: reload = end.cell ? asFileRep(end.cell->targetRep()) : nullptr; break;
    }
    if (reload) {
        reload->invalidateStatus();
        reload->validateRep();
    }
    auto site = fsRep();
    if (info.changesVolume && site) site->invalidateFSInfo();
    if (beepAfter && info.beepsOnSuccess && end.done()) {
        // Plays the user's sound if there is one, otherwise the controller's plain beep.
        auto sound = std::dynamic_pointer_cast<platform::Sound>(beepSound());
        if (sound)
            sound->play();
        else if (auto controller = tyGlobals().appDelegate)
            controller->beep();
    }
}

// Ends an operation in a fixed order: report a failure, run the handler or start the transfer
// pass, reload, tell the document monitor, then close the operation in the base class. Must run on
// the main thread.
void TYFileRep::operationFinished(const std::string& key, const platform::Ref<platform::Object>& data,
                                  TYRetCode retCode) {
    assertMainThread("TYFileRep::operationFinished");
    [[maybe_unused]] auto keep = me();   // the rep lives until its completion ends
    auto panel = tyGlobals().processPanelManager;
    // An empty key, a missing panel or an unknown row gives the code None, and the rest then runs
    // with the table entry for None.
    auto cell = panel && !key.empty() ? panel->processCellWithKey(key) : nullptr;
    const TYOpCode op = cell ? cell->op() : TYOpCode::None;
    const TYOpInfo& info = opInfo(op);
    const bool beepAfter = platform::UserDefaults::standard().boolean("TYBeepAfterFileOp");
    auto site = fsRep();
    // The document monitor hears how each save back of its copy ended.
    const auto tellSaveBackEnded = [&](bool uploaded) {
        if (!isSaveBack(op)) return;
        if (auto services = TYFileTypeServices::shared()) services->saveBackEnded(me(), uploaded);
    };
    // A closed site gets no reloads or messages to the user; the operation is merely closed and
    // the monitor told that nothing was uploaded.
    if (site && site->hasTerminated()) {
        tellSaveBackEnded(false);
        TYGenericRep::operationFinished(key, data, retCode);
        return;
    }
    if (retCode == TYRetCode::ErrorText || (retCode == TYRetCode::Failed && !info.failsQuietly))
        showFailureSheet(key, data, op);

    const OpEnding end{cell, op, key, data, retCode};
    if (retCode == TYRetCode::ErrorText) {
        repStatus(TYRepStatus::LoadedWithError);
    } else if (info.pass == TYOpPass::Preparing) {
        // The transfer pass has taken over the row, so the operation must not be closed yet. This
        // method runs again for the same key when that pass ends.
        if (finishPreparingPass(cell, op, retCode)) return;
    } else if (finishOp(end)) {
        reloadAfter(end, beepAfter);
    }
    // A save back counts as uploaded only if the transfer pass itself ended with Done; one that
    // stopped during preparation is reported as not uploaded.
    tellSaveBackEnded(isTransferPass(op) && retCode == TYRetCode::Done);
    TYGenericRep::operationFinished(key, data, retCode);
    if (info.loads) isLoading(0);
    // A link that is still unresolved needs another load. This comes after isLoading(0), since
    // validateRep returns at once while a load is marked as running.
    if (repStatus() == TYRepStatus::Valid && isUnknownLink()) validateRep();
}

}   // namespace tessaray
