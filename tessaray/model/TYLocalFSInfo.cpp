/*
 * Fills a volume's information by direct system queries on the calling thread, so the answer is
 * complete on return and the finish callback has nothing to do.
 */
#include "tessaray/model/TYLocalFSInfo.h"

#include "tessaray/model/TYFileRep.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/workspace/Volumes.h"

#include <algorithm>
#include <limits>

namespace tessaray {

bool TYLocalFSInfo::validateRep() {
    auto source = srcRep();
    const std::string path = source ? source->fullPath() : std::string();
    if (platform::logEnabled(3)) platform::logLine(3, platform::format("RELOADING FSINFO, %@\n", path));
    const auto space = path.empty() ? std::nullopt : platform::volumeSpace(path);
    if (space) {
        blockSize(space->blockSize);
        // The count is capped, not cut: 5,000,000,000 free blocks become 4,294,967,295, where a
        // plain cast would wrap to 705,032,704.
        availBlocks(static_cast<std::uint32_t>(
            std::min<std::uint64_t>(space->availBlocks, std::numeric_limits<std::uint32_t>::max())));
        isReadOnly(space->readOnly);
        const auto volume = platform::volumeForPath(path);
        const std::string name = volume ? volume->typeName : std::string();
        fsTypeName(name);
        fileSystemType(fsTypeFromName(name));
    } else {
        // Only the sizes are cleared; the read-only flag and type keep their earlier values, and
        // the status still becomes Valid.
        blockSize(0);
        availBlocks(0);
    }
    repStatus(TYRepStatus::Valid);
    return true;
}

void TYLocalFSInfo::operationFinished(const std::string&, const platform::Ref<platform::Object>&, TYRetCode) {}

}   // namespace tessaray
