// Volume information: block size, free blocks, file-system type and the
// removable / read-only / unmountable flags of the volume on which a
// mount-point rep lies. It hangs on the mount-point rep (fsInfo) and is
// registered with its site; other reps find it by walking up their parents.
//
#pragma once

#include "tessaray/model/TYGenericRep.h"
#include "tessaray/model/TYModelTypes.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace tessaray {

namespace codes {
// The file-system type of a volume (see TYModelTypes.h for the form). Names
// compare without case on HFS, MSDOS, VFAT and NTFS volumes.
enum TYFileSystemType : std::uint32_t {
    OtherFileSystem = 0,
    UFS = 1,
    HFS = 2,
    NFS = 3,
    AFS = 4,
    WebDAV = 5,
    Ext2 = 6,
    MSDOS = 7,
    VFAT = 8,
    NTFS = 9,
};
}   // namespace codes
using TYFileSystemType = codes::TYFileSystemType;

class TYFSInfo : public TYGenericRep {
public:
    // Status NotLoaded, block size 1024.
    TYFSInfo();

    // A new object of class T for the mount-point rep (status NotLoaded, block
    // size 1024); the rep is not kept alive by it.
    template <class T = TYFSInfo> static platform::Ref<T> newWithSourceRep(const platform::Ref<TYFileRep>& rep) {
        auto info = platform::make<T>();
        info->srcRep(rep);
        return info;
    }

    // The code of a type name (any letter case); OtherFileSystem when not in
    // the table.
    static TYFileSystemType fsTypeFromName(const std::string& name);

    // Starts loading when not loaded; on a remote site through operation
    // MountPointInfo.
    // false when no operation could be started.
    virtual bool validateRep();
    // The free-space text ("%.2f GB free %@" and the like with the type
    // suffix); "" while a remote load runs after this request; none when the
    // block size is 0 or the status is neither NotLoaded nor Valid.
    virtual std::optional<std::string> availSpace();
    bool isHFS() const { return fileSystemType() == TYFileSystemType::HFS; }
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
    std::atomic<TYFileSystemType> fileSystemType_{TYFileSystemType::OtherFileSystem};
    platform::Weak<TYFileRep> srcRep_;   // guarded by the tree lock
    std::string fsTypeName_;             // guarded by the tree lock
    std::atomic<bool> isRemovable_{false};
    std::atomic<bool> isReadOnly_{false};
    std::atomic<bool> isUnMountable_{false};
};

}   // namespace tessaray
