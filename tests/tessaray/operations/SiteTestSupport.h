// A remote site for operation tests: a real connection pool whose
// connections are handles on socket pairs, a log-in that can fail with a
// text or wait for the test, and a live probe the test decides.
#pragma once

#include "OperationsTestSupport.h"
#include "tessaray/framework/TYRevolvingObjectOwnerProtocol.h"
#include "tessaray/framework/ZNFileHandle.h"
#include "tessaray/framework/ZNRevolvingArray.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/operations/TYHandleSource.h"

#include <sys/socket.h>
#include <unistd.h>

namespace opstest {

using namespace tessaray;

class FakeRemoteSite : public TYFileSystemRep, public TYHandleSource, public TYRevolvingObjectOwnerProtocol {
public:
    ~FakeRemoteSite() override {
        for (int fd : peers_) ::close(fd);
    }

    // A new site with its pool (the pool's owner is the site).
    static Ref<FakeRemoteSite> create(int maxConnections) {
        auto site = platform::make<FakeRemoteSite>();
        site->pool = platform::make<ZNRevolvingArray>();
        site->pool->delegate(std::static_pointer_cast<TYRevolvingObjectOwnerProtocol>(site));
        site->pool->maxObjects(maxConnections);
        return site;
    }

    // --- the pool's owner ---
    platform::Ref<TYRevolvingObjectProtocol> newRevolvingObjectFor(const Ref<ZNRevolvingArray>&, const Ref<Object>&,
                                                                   std::string* error) override {
        ++made;
        if (loginGate) {
            loggingIn = true;
            loginGate->wait();
        }
        if (!failText.empty()) {
            if (error) *error += failText;
            return nullptr;
        }
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return nullptr;
        {
            std::lock_guard lock(mutex_);
            peers_.push_back(fds[1]);
        }
        auto handle = ZNFileHandle::newWithReadFD(fds[0], fds[0]);
        std::lock_guard lock(mutex_);
        handles.push_back(handle);
        return handle;
    }
    int acceptObject(const platform::Ref<TYRevolvingObjectProtocol>& object) override {
        ++probes;
        if (accept) return accept();
        return object->isValidObject();
    }
    int isValidObject(const platform::Ref<TYRevolvingObjectProtocol>& object) override {
        return object->isValidObject();
    }

    // --- lending ---
    Ref<ZNFileHandle> getFileHandle(std::string* errorString, const Ref<Object>& owner) override {
        if (hasTerminated()) return nullptr;
        return std::dynamic_pointer_cast<ZNFileHandle>(pool->nextObjectWithOwner(owner, errorString));
    }
    int maxConnections() const override { return pool->maxObjects(); }

    void opCancelled(const Ref<Object>& sender) override {
        ++cancels;
        lastCancelSender = sender;
    }

    Ref<ZNRevolvingArray> pool;
    std::string failText;
    Gate* loginGate = nullptr;
    std::atomic<bool> loggingIn{false};
    std::function<int()> accept;
    std::atomic<int> made{0};
    std::atomic<int> probes{0};
    std::atomic<int> cancels{0};
    platform::Weak<Object> lastCancelSender;   // weak: the row holds the site through its operation
    std::vector<Ref<ZNFileHandle>> handles;    // every handle made, in order

private:
    std::mutex mutex_;
    std::vector<int> peers_;
};

}   // namespace opstest
