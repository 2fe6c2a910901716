/*
 * Turns the text reply of a free-space command into a block count, marks the information valid,
 * and then passes the completion on to the base class.
 */
#include "tessaray/remote/shell/TYRexecFSInfo.h"

#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/ValueObject.h"
#include "tessaray/remote/shell/TYShellTrace.h"

#include <cctype>
#include <cstdint>

namespace tessaray {

void TYRexecFSInfo::operationFinished(const std::string& key, const platform::Ref<platform::Object>& data,
                                      TYRetCode retCode) {
    if (debuglevel() > 3)
        platform::logLine(
            0, platform::format("%@:%s - %@", className(), "operationFinished:data:retCode:", description()));
    const platform::Value& reply = platform::unbox(data);
    // A reply that is neither string nor data becomes an empty text, which ends as a count of 0.
    std::string text = reply.isString() ? reply.asString()
                       : reply.isData() ? std::string(reply.dataValue().begin(), reply.dataValue().end())
                                        : std::string();
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    std::uint64_t blocks = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        blocks = blocks * 10 + static_cast<std::uint64_t>(text[at] - '0');
    // A count such as 5000000000 is stored as 4294967295; the 32-bit cast alone would wrap it to
    // 705032704.
    availBlocks(static_cast<std::uint32_t>(blocks > UINT32_MAX ? UINT32_MAX : blocks));
    repStatus(TYRepStatus::Valid);
    TYFSInfo::operationFinished(key, data, retCode);
}

}   // namespace tessaray
