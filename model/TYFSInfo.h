// Volume information: block size, free blocks, file-system type and the
// removable / read-only / unmountable flags of the volume on which a
// mount-point rep lies. It hangs on the mount-point rep (fsInfo) and is
// registered with its site; other reps find it by walking up their parents.
//
// The file-system type codes (TYFileSystemType): 0 other, 1 ufs, 2 hfs,
// 3 nfs, 4 afs, 5 webdav, 6 ext2, 7 msdos, 8 vfat, 9 ntfs. Names compare
// without case on 2, 7, 8 and 9; 2 is an HFS volume.
#pragma once

#include "model/TYGenericRep.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace tessaray {

using TYFileSystemType = std::uint32_t;

class TYFSInfo : public TYGenericRep {
public:
    // Status -1, block size 1024.
    TYFSInfo();

    // A new object of class T for the mount-point rep (status -1, block
    // size 1024); the rep is not kept alive by it.
    template <class T = TYFSInfo> static platform::Ref<T> newWithSourceRep(const platform::Ref<TYFileRep>& rep) {
        auto info = platform::make<T>();
        info->srcRep(rep);
        return info;
    }

    // The code of a type name (any letter case); 0 when not in the table.
    static TYFileSystemType fsTypeFromName(const std::string& name);

    // Starts loading when not loaded; on a remote site through operation 9.
    // false when no operation could be started.
    virtual bool validateRep();
    // The free-space text ("%.2f GB free %@" and the like with the type
    // suffix); "" while a remote load runs after this request; none when the
    // block size is 0 or the status is neither -1 nor 1.
    virtual std::optional<std::string> availSpace();
    bool isHFS() const { return fileSystemType() == 2; }
    // Volume information has no path.
    std::string fullPath() const { return ""; }

    std::uint32_t blockSize() const { return blockSize_.load(); }
    void blockSize(std::uint32_t size);
    std::uint32_t availBlocks() const { return availBlocks_.load(); }
    void availBlocks(std::uint32_t blocks);
    TYFileSystemType fileSystemType() const { return fileSystemType_.load(); }
    void fileSystemType(TYFileSystemType type);
    platform::Ref<TYFileRep> srcRep() const;
    void srcRep(const platform::Ref<TYFileRep>& rep);
    std::string fsTypeName() const;
    // Moves the counter only for a different name.
    void fsTypeName(const std::string& name);
    bool isRemovable() const { return isRemovable_.load(); }
    void isRemovable(bool flag);
    bool isReadOnly() const { return isReadOnly_.load(); }
    void isReadOnly(bool flag);
    bool isUnMountable() const { return isUnMountable_.load(); }
    void isUnMountable(bool flag);

    // Forgets the type name and the source rep, then detaches from the site.
    void unload() override;

private:
    std::atomic<std::uint32_t> blockSize_{1024};
    std::atomic<std::uint32_t> availBlocks_{0};
    std::atomic<TYFileSystemType> fileSystemType_{0};
    platform::Weak<TYFileRep> srcRep_;   // guarded by the tree lock
    std::string fsTypeName_;             // guarded by the tree lock
    std::atomic<bool> isRemovable_{false};
    std::atomic<bool> isReadOnly_{false};
    std::atomic<bool> isUnMountable_{false};
};

} // namespace tessaray
