// One run of a command template on a session, as the shell operation's
// link and transfer steps use it: the runner's result (1, or 2 with the
// error text as the reply) and the reply.
#pragma once

#include "tessaray/framework/ZNFileHandle.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "platform/core/ValueObject.h"
#include "tessaray/remote/shell/CommandParser.h"
#include "tessaray/remote/shell/TYCommandArgument.h"
#include "tessaray/remote/shell/TYRemoteFileHandle.h"

#include <string>
#include <vector>

namespace tessaray {

inline platform::Ref<TYRemoteFileHandle> sessionOf(const platform::Ref<ZNFileHandle>& handle) {
    return std::dynamic_pointer_cast<TYRemoteFileHandle>(handle);
}

struct TYTemplateRun {
    int result = kCommandFailed;
    platform::Value reply;
    // The reply's text: data up to its first zero byte, or the string.
    std::string text() const {
        if (reply.isData()) {
            const auto& bytes = reply.dataValue();
            std::string out(bytes.begin(), bytes.end());
            const auto nul = out.find('\0');
            return nul == std::string::npos ? out : out.substr(0, nul);
        }
        return reply.isString() ? reply.asString() : reply.stringValue();
    }
    // No reply, or nothing printed (a data reply of only its closing zero byte).
    bool isEmpty() const {
        if (reply.isNull()) return true;
        if (reply.isData()) return reply.dataValue().empty() || reply.dataValue()[0] == 0;
        return text().empty();
    }
    platform::Ref<platform::Object> object() const { return platform::box(reply); }
};

// Runs the template on the session; "No connection" without a site or a
// valid session.
inline TYTemplateRun runOnSession(const platform::Ref<TYFileSystemRep>& site, const platform::Ref<ZNFileHandle>& handle,
                                  const std::string& command, const std::vector<TYCommandArgument>& arguments) {
    TYTemplateRun r;
    const auto session = sessionOf(handle);
    if (!site || !session || !session->isValidHandle()) {
        r.reply = platform::Value(std::string("No connection"));
        return r;
    }
    r.result = CommandParser::runWithConnection(site, session, &r.reply, 0, command, arguments);
    return r;
}

}   // namespace tessaray
