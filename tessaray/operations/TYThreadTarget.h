// What an object run by the worker-thread runner (TYThreadArgument) answers:
// the body of an operation and its progress. Operation objects and sites
// derive from it; an object that does not is run with the defaults below
// (its body fails at once).
#pragma once

#include "tessaray/model/TYModelTypes.h"
#include "platform/core/Object.h"

#include <optional>
#include <string>

namespace tessaray {

class TYThreadTarget {
public:
    virtual ~TYThreadTarget() = default;

    // Runs the operation `op` for the process key with the argument, on a
    // worker thread (or inline when worker threads are off); answers its
    // result code and may hand an object back through *returnObject
    // (listing data, a text, an error text). The default fails and
    // hands nothing back.
    virtual TYRetCode executeThreadCommand(const std::string& key, TYOpCode op,
                                           const platform::Ref<platform::Object>& arg,
                                           platform::Ref<platform::Object>* returnObject);
    // Percent done, or -1 for none (the default).
    virtual int progressPercent() { return -1; }
    // A progress message, or none (the default).
    virtual std::optional<std::string> progressMessage() { return std::nullopt; }
};

}   // namespace tessaray
