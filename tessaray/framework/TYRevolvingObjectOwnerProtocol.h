// What the owner of a connection pool (its delegate, usually a site) answers:
// it makes new pooled objects and judges free ones before they are reused.
#pragma once

#include "tessaray/framework/TYRevolvingObjectProtocol.h"
#include "platform/core/Object.h"

#include <string>

namespace tessaray {

class ZNRevolvingArray;

class TYRevolvingObjectOwnerProtocol {
public:
    virtual ~TYRevolvingObjectOwnerProtocol() = default;

    // A new object for the pool, or nothing. Called on the taking thread while
    // the pool's lock is held. userData is what the taker passed: the caller's
    // error text (may be null), to which a failed attempt appends its reason.
    virtual platform::Ref<TYRevolvingObjectProtocol> newRevolvingObjectFor(const platform::Ref<ZNRevolvingArray>& pool,
                                                                           const platform::Ref<platform::Object>& owner,
                                                                           std::string* userData) = 0;
    // Nonzero when a free object may be lent out again; a refused one is dropped.
    virtual int acceptObject(const platform::Ref<TYRevolvingObjectProtocol>& object) = 0;
    // The same for the taker that will get the object: a check that waits
    // on the object ends when that taker is stopped.
    virtual int acceptObjectForOwner(const platform::Ref<TYRevolvingObjectProtocol>& object,
                                     const platform::Ref<platform::Object>& /*owner*/) {
        return acceptObject(object);
    }
    // For owners' own use; the pool never asks it.
    virtual int isValidObject(const platform::Ref<TYRevolvingObjectProtocol>& object) = 0;
};

}   // namespace tessaray
