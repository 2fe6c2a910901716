// Volume information of an FTP site. No FTP operation reports free space,
// so FTP sites show no free-space figures; a number handed to the
// completion would still be taken as the free block count.
#pragma once

#include "tessaray/model/TYFSInfo.h"

namespace tessaray {

class TYFTPFSInfo : public TYFSInfo {
public:
    // The data's integer value becomes the free block count and the
    // information is valid; then the usual completion.
    void operationFinished(const std::string& key, const platform::Ref<platform::Object>& data,
                           TYRetCode retCode) override;
    using TYFSInfo::operationFinished;
};

}   // namespace tessaray
