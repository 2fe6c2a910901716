// Volume information of a shell site's mount point: the free blocks come
// from the reply of the site's free-space command.
#pragma once

#include "tessaray/model/TYFSInfo.h"

namespace tessaray {

class TYRexecFSInfo : public TYFSInfo {
public:
    // The reply's leading integer becomes the free block count and the
    // information is valid; then the usual completion.
    void operationFinished(const std::string& key, const platform::Ref<platform::Object>& data,
                           TYRetCode retCode) override;
    using TYFSInfo::operationFinished;
};

}   // namespace tessaray
