// One shell session: the connection of an interactive remote shell (both
// descriptors are the same socket), the site that owns it and the operation
// using it. Sessions live in the site's pool, which lends each to one
// operation at a time.
#pragma once

#include "tessaray/framework/ZNFileHandle.h"
#include "tessaray/model/TYRemoteFileSystemRep.h"
#include "platform/core/Object.h"

#include <mutex>

namespace tessaray {

class TYRemoteFileHandle : public ZNFileHandle, public TYRemoteHandleProtocol {
public:
    TYRemoteFileHandle() = default;
    TYRemoteFileHandle(int readFD, int writeFD) : ZNFileHandle(readFD, writeFD) {}
    ~TYRemoteFileHandle() override;

    // A new session handle on the descriptors, which it then owns.
    static platform::Ref<TYRemoteFileHandle> newWithReadFD(int readFD, int writeFD);

    // Whether at least one descriptor is open; every command checks it first.
    int isValidHandle() const { return isValidObject(); }
    // Ends the session: "exit\n" to the remote shell when the connection is
    // open (a failed write does not matter), then the connection is closed
    // and the site forgotten.
    void shutdownConnection() override;

    // The site that owns the session and the object holding it (neither kept alive).
    platform::Ref<TYRemoteFileSystemRep> fsRep() const;
    void fsRep(const platform::Ref<TYRemoteFileSystemRep>& site) override;
    platform::Ref<platform::Object> owner() const;
    void owner(const platform::Ref<platform::Object>& owner) override;

private:
    mutable std::mutex lock_;
    platform::Weak<TYRemoteFileSystemRep> fsRep_;
    platform::Weak<platform::Object> owner_;
};

}   // namespace tessaray
