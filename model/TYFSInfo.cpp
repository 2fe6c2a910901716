/*
 * Keeps a volume's figures and turns them into the free-space text. availSpace asks validateRep
 * for a load while the status is still -1; validateRep opens an operation and passes its key to
 * the site. Numbers and flags are atomics, while the type name and the weak source rep are guarded
 * by the tree lock. The setters store first and then move the version counter.
 */
#include "model/TYFSInfo.h"

#include "model/TYFileRep.h"
#include "model/TYFileSystemRep.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"

namespace tessaray {

namespace {
using Guard = std::lock_guard<TYTreeLock>;

// The parenthesis stays open on purpose: availSpace closes it with ")" or ",ro)".
const char* suffixOfType(TYFileSystemType type) {
    switch (type) {
    case 1: return "(ufs";
    case 2: return "(hfs";
    case 3: return "(nfs";
    case 5: return "(webdav";
    case 6: return "(ext2";
    case 7: return "(msdos";
    case 8: return "(vfat";
    case 9: return "(ntfs";
    default: return nullptr;   // 0 (other) and 4 (afs) show none
    }
}
} // namespace

TYFSInfo::TYFSInfo() { storeRepStatus(-1); }

TYFileSystemType TYFSInfo::fsTypeFromName(const std::string& name) {
    static const std::pair<const char*, TYFileSystemType> table[] = {
        {"hfs", 2}, {"ufs", 1}, {"afs", 4}, {"nfs", 3}, {"webdav", 5},
        {"ext2", 6}, {"msdos", 7}, {"vfat", 8}, {"ntfs", 9}};
    // Lowercasing first makes "HFS" and "hfs" both give 2.
    const std::string lowered = lowercaseString(name);
    for (const auto& [typeName, code] : table)
        if (lowered == typeName) return code;
    return 0;
}

bool TYFSInfo::validateRep() {
    if (repStatus() != -1) return true;
    auto source = srcRep();
    if (platform::logEnabled(3))
        platform::logLine(3, platform::format("RELOADING FSINFO, %@\n", source ? source->fullPath() : std::string()));
    const std::string key = startOperation(9, source, nullptr, 1, 0);
    // The status is still -1 here, so a later call can try again.
    if (key.empty()) return false;
    // Set before the site is asked, so that a status the site sets during the call is not
    // overwritten, and a second request meanwhile returns at the top.
    repStatus(9);
    auto site = fsRep();
    // Without a site, or when it answers 0, the operation is closed here so that its row does not
    // stay open.
    if (!site || site->getFileSystemInfoFor(source, key) == 0) operationFinished(key, nullptr, 1);
    return true;
}

std::optional<std::string> TYFSInfo::availSpace() {
    const double blocks = availBlocks();
    const double size = blockSize();
    // The size is a divisor below, so 0 must leave before the arithmetic.
    if (size == 0) {
        platform::logLine(0, "No BlockSize, cannot return Avail Space");
        return std::nullopt;
    }
    std::string suffix;
    const std::string name = fsTypeName();
    // A type name wins over the type code. A read-only volume gives for example "(hfs,ro)", or
    // just "(ro)" when neither yields a text.
    if (!name.empty()) suffix = "(" + name;
    else if (const char* s = suffixOfType(fileSystemType())) suffix = s;
    if (!suffix.empty()) suffix += isReadOnly() ? ",ro)" : ")";
    else if (isReadOnly()) suffix = "(ro)";

    const TYRepStatus status = repStatus();
    if (status == -1) {
        validateRep();
        // The blocks and the size were read before the load, so a load that finished within the
        // call needs a fresh pass.
        if (repStatus() == 1) return availSpace();
        return std::string();
    }
    if (status != 1) return std::nullopt;
    // With 524288 blocks of 4096 bytes freeMB is 524288 / 256 = 2048, above 1024, and the text
    // says 2.00 GB. With 250 such blocks freeKB is 1000, above 800, and the text says 0.98 MB.
    const double freeMB = blocks / (1048576.0 / size);
    const double freeKB = blocks / (1024.0 / size);
    double value;
    const char* format;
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
        // Held weakly: srcRep() gives null once the rep is gone.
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
        // The inner block releases the lock before the base class takes it to drop the site.
        Guard guard(treeLock());
        fsTypeName_.clear();
        srcRep_.reset();
    }
    TYGenericRep::unload();
}

} // namespace tessaray
