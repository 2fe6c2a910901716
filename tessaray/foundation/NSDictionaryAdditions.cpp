/*
 * Merges nested property-list dictionaries, working on a copy of the receiver. The Value form
 * first checks that there is something to merge, then hands over to the Dictionary form, which
 * calls itself for nested dictionaries.
 */
#include "tessaray/foundation/NSDictionaryAdditions.h"

namespace tessaray {

platform::Dictionary mergeDataFromDict(const platform::Dictionary& receiver, const platform::Dictionary& other) {
    platform::Dictionary result = receiver;
    for (const auto& [key, value] : other) {
        if (value.isNull()) continue;
        auto mine = result.find(key);
        // {a: {x: 1}} merged with {a: {y: 2}} gives {a: {x: 1, y: 2}}; merged with {a: 3} it gives
        // {a: 3}.
        if (value.isDictionary() && mine != result.end() && mine->second.isDictionary())
            mine->second = platform::Value(mergeDataFromDict(mine->second.asDictionary(), value.asDictionary()));
        else
            result[key] = value;
    }
    return result;
}

platform::Value mergeDataFromDict(const platform::Value& receiver, const platform::Value& other) {
    bool gives = false;
    for (const auto& [key, value] : other.asDictionary())
        if (!value.isNull()) gives = true;
    if (!gives) return receiver;
    return platform::Value(mergeDataFromDict(receiver.asDictionary(), other.asDictionary()));
}

}   // namespace tessaray
