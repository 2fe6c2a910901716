/*
 * Turns a completion's data, a number or numeric text, into the free block count before the base
 * class completes.
 */
#include "tessaray/remote/ftp/TYFTPFSInfo.h"

#include "platform/core/ValueObject.h"

#include <cstdint>
#include <cstdlib>

namespace tessaray {

void TYFTPFSInfo::operationFinished(const std::string& key, const platform::Ref<platform::Object>& data,
                                    TYRetCode retCode) {
    const platform::Value& reply = platform::unbox(data);
    // Stays 0 for any other kind of data and for text strtod cannot parse.
    double blocks = 0;
    if (reply.isNumber())
        blocks = reply.doubleValue();
    else if (reply.isString())
        blocks = std::strtod(reply.asString().c_str(), nullptr);
    // Out-of-range doubles have no defined conversion to uint32_t, so -1 becomes 0 and 5000000000
    // becomes 4294967295.
    if (blocks < 0) blocks = 0;
    availBlocks(blocks > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(blocks));
    repStatus(TYRepStatus::Valid);
    TYFSInfo::operationFinished(key, data, retCode);
}

}   // namespace tessaray
