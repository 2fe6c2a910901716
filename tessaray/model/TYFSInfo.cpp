/*
 * Holds the figures of one volume and turns them into the free-space text. A request for that text
 * on information not yet loaded starts a MountPointInfo operation through the site; the text is
 * there at once if the site fills in the values during the call, otherwise a later request finds
 * them. Numbers and flags are atomics, while the type name and the weak source rep are read and
 * written under the tree lock. Setters move the version counter after letting go of that lock.
 */
#include "tessaray/model/TYFSInfo.h"

#include "tessaray/model/TYFileRep.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"

namespace tessaray {

namespace {
using Guard = std::lock_guard<TYTreeLock>;

// The parenthesis stays open on purpose: availSpace closes it with ")" or ",ro)", so HFS on a
// read-only volume gives "(hfs,ro)".
const char* suffixOfType(TYFileSystemType type) {
    using enum codes::TYFileSystemType;
    switch (type) {
    case UFS: return "(ufs";
    case HFS: return "(hfs";
    case NFS: return "(nfs";
    case WebDAV: return "(webdav";
    case Ext2: return "(ext2";
    case MSDOS: return "(msdos";
    case VFAT: return "(vfat";
    case NTFS: return "(ntfs";
    default: return nullptr;   // other file systems and AFS show none
    }
}
}   // namespace

TYFSInfo::TYFSInfo() { storeRepStatus(TYRepStatus::NotLoaded); }

TYFileSystemType TYFSInfo::fsTypeFromName(const std::string& name) {
    static const std::pair<const char*, TYFileSystemType> table[] = {
        {"hfs", TYFileSystemType::HFS},     {"ufs", TYFileSystemType::UFS},       {"afs", TYFileSystemType::AFS},
        {"nfs", TYFileSystemType::NFS},     {"webdav", TYFileSystemType::WebDAV}, {"ext2", TYFileSystemType::Ext2},
        {"msdos", TYFileSystemType::MSDOS}, {"vfat", TYFileSystemType::VFAT},     {"ntfs", TYFileSystemType::NTFS}};
    const std::string lowered = lowercaseString(name);
    for (const auto& [typeName, code] : table)
        if (lowered == typeName) return code;
    return TYFileSystemType::OtherFileSystem;
}

bool TYFSInfo::validateRep() {
    if (repStatus() != TYRepStatus::NotLoaded) return true;
    auto source = srcRep();
    if (platform::logEnabled(3))
        platform::logLine(3, platform::format("RELOADING FSINFO, %@\n", source ? source->fullPath() : std::string()));
    const std::string key = startOperation(TYOpCode::MountPointInfo, source, nullptr, 1, 0);
    if (key.empty()) return false;
    // Leaving NotLoaded before the site is asked makes a second validateRep return at the top
    // instead of starting another operation.
    repStatus(TYRepStatus::FetchingInfo);
    auto site = fsRep();
    // With no site, or when the site answers 0, the operation opened above is closed here, so that
    // its key does not stay pending.
    if (!site || site->getFileSystemInfoFor(source, key) == 0) operationFinished(key, nullptr, TYRetCode::Done);
    return true;
}

std::optional<std::string> TYFSInfo::availSpace() {
    const double blocks = availBlocks();
    const double size = blockSize();
    if (size == 0) {
        platform::logLine(0, "No BlockSize, cannot return Avail Space");
        return std::nullopt;
    }
    std::string suffix;
    const std::string name = fsTypeName();
    if (!name.empty())
        suffix = "(" + name;
    else if (const char* s = suffixOfType(fileSystemType()))
        suffix = s;
    if (!suffix.empty())
        suffix += isReadOnly() ? ",ro)" : ")";
    else if (isReadOnly())
        suffix = "(ro)";

    const TYRepStatus status = repStatus();
    if (status == TYRepStatus::NotLoaded) {
        validateRep();
        // The site may have filled in the values during validateRep. The second call then sees
        // Valid and goes on to the text, so it does not come back here.
        if (repStatus() == TYRepStatus::Valid) return availSpace();
        return std::string();
    }
    if (status != TYRepStatus::Valid) return std::nullopt;
    const double freeMB = blocks / (1048576.0 / size);
    const double freeKB = blocks / (1024.0 / size);
    double value;
    const char* format;
    // With 1024-byte blocks, 2097152 free blocks are 2048 MB, which is above 1024 and shows as
    // 2.00 GB; 900 blocks are 900 KB, above 800, and show as 0.88 MB; 500 blocks show as 500.00
    // KB.
    if (freeMB > 1024) {
        value = blocks / 1024 / 1024 * (size / 1024);
        format = "%.2f GB free %@";
    } else if (freeKB > 800) {
        value = blocks / 1024 * (size / 1024);
        format = "%.2f MB free %@";
    } else {
        value = blocks * (size / 1024);
        format = "%.2f KB free %@";
    }
    const float rounded = static_cast<float>(value);
    return platform::format(platform::mainBundle().localizedString(format, "", ""), static_cast<double>(rounded),
                            suffix);
}

void TYFSInfo::blockSize(std::uint32_t size) {
    blockSize_.store(size);
    updateCurrentVersion(false);
}

void TYFSInfo::availBlocks(std::uint32_t blocks) {
    availBlocks_.store(blocks);
    updateCurrentVersion(false);
}

void TYFSInfo::fileSystemType(TYFileSystemType type) {
    fileSystemType_.store(type);
    updateCurrentVersion(false);
}

platform::Ref<TYFileRep> TYFSInfo::srcRep() const {
    Guard guard(treeLock());
    return srcRep_.lock();
}

void TYFSInfo::srcRep(const platform::Ref<TYFileRep>& rep) {
    {
        Guard guard(treeLock());
        srcRep_ = rep;
    }
    updateCurrentVersion(false);
}

std::string TYFSInfo::fsTypeName() const {
    Guard guard(treeLock());
    return fsTypeName_;
}

void TYFSInfo::fsTypeName(const std::string& name) {
    {
        Guard guard(treeLock());
        if (fsTypeName_ == name) return;
        fsTypeName_ = name;
    }
    updateCurrentVersion(false);
}

void TYFSInfo::isRemovable(bool flag) {
    isRemovable_.store(flag);
    updateCurrentVersion(false);
}

void TYFSInfo::isReadOnly(bool flag) {
    isReadOnly_.store(flag);
    updateCurrentVersion(false);
}

void TYFSInfo::isUnMountable(bool flag) {
    isUnMountable_.store(flag);
    updateCurrentVersion(false);
}

void TYFSInfo::unload() {
    {
        Guard guard(treeLock());
        fsTypeName_.clear();
        srcRep_.reset();
    }
    // The base class detaches from the site last, after the lock is released.
    TYGenericRep::unload();
}

}   // namespace tessaray
