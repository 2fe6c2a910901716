// Volume information of a local volume, read at once from the system
// (free space through statfs, the type name from the mount table).
#pragma once

#include "tessaray/model/TYFSInfo.h"

namespace tessaray {

class TYLocalFSInfo : public TYFSInfo {
public:
    // Block size 1024, no free blocks, status NotLoaded (the counter does
    // not move).
    TYLocalFSInfo() = default;

    // Reads the volume of the source rep's path now and answers true: block
    // size, available blocks, read-only flag, type name and type code;
    // status Valid. A volume that cannot be read gets block size 0 (so no
    // free-space text).
    bool validateRep() override;
    // Nothing: no operation is ever started for local volume information.
    void operationFinished(const std::string& key, const platform::Ref<platform::Object>& data,
                           TYRetCode retCode) override;
    using TYGenericRep::operationFinished;
};

}   // namespace tessaray
