// What receives the completion of an operation when it is not a rep: a site
// as the target of its own log-in and verify rows. Reps receive theirs
// through TYGenericRep::operationFinished.
#pragma once

#include "tessaray/model/TYModelTypes.h"
#include "platform/core/Object.h"

#include <string>

namespace tessaray {

class TYCompletionTarget {
public:
    virtual ~TYCompletionTarget() = default;

    // The work of the row with the process key ended with the code and the
    // returned object (main thread).
    virtual void operationFinished(const std::string& key, const platform::Ref<platform::Object>& data,
                                   TYRetCode retCode) = 0;
};

}   // namespace tessaray
