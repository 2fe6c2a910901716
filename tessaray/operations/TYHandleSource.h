// What an operation asks of a site that lends connections from its pool (a
// remote site): a connection for the operation, and the pool's limit. The
// site also judges lent connections once more (acceptObject of
// TYRevolvingObjectOwnerProtocol, which such a site implements too).
#pragma once

#include "tessaray/framework/ZNFileHandle.h"
#include "platform/core/Object.h"

#include <string>

namespace tessaray {

class TYHandleSource {
public:
    virtual ~TYHandleSource() = default;

    // A connection lent to the owner (told its owner and its site), or null:
    // at once while the site is closing, when the pool is full or busy, or
    // when no new connection could be made; the reason of the last is then
    // appended to *errorString.
    virtual platform::Ref<ZNFileHandle> getFileHandle(std::string* errorString,
                                                      const platform::Ref<platform::Object>& owner) = 0;
    // The most connections the site's pool holds.
    virtual int maxConnections() const = 0;
};

}   // namespace tessaray
