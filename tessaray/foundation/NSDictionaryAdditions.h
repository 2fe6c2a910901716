// Extension methods on dictionaries (property-list values).
#pragma once

#include "platform/core/Value.h"

namespace tessaray {

// The receiver with every non-null value of other set over it; where both
// hold a dictionary under a key, the two are merged the same way. Keys only
// the receiver has remain. The receiver is not changed; it is answered as it
// is when other gives no value. A receiver that is not a dictionary counts
// as an empty one.
platform::Value mergeDataFromDict(const platform::Value& receiver, const platform::Value& other);
platform::Dictionary mergeDataFromDict(const platform::Dictionary& receiver, const platform::Dictionary& other);

}   // namespace tessaray
