// What the connection layer asks of the owner of a connection being made or
// used (an operation object, or a remote site for its own log-in): the
// descriptor the connect code is working on, so that a cancel on the main
// thread can stop a connect that blocks, and the two stages of cancelling.
//
// Descriptors: a cancel only shuts the registered descriptor down (which
// fails a blocked connect, read or write at once); it never closes it. The
// thread that registered the descriptor closes it, and registers -1 before
// it does, so that a cancel can never reach a number the system has already
// handed out again.
#pragma once

namespace tessaray {

class TYHandleOwner {
public:
    virtual ~TYHandleOwner() = default;

    // The descriptor being connected or used by the worker; -1 for none.
    virtual void registerDescriptor(int fd) = 0;
    // The hard stop, some seconds after a cancel that did not end the work.
    virtual void reallyDeallocateHandle() = 0;
    // The cancel: gives up the connection and marks the work cancelled.
    virtual void deallocateHandle() = 0;
    // True once the work was cancelled: a connect begun before checks it
    // after registering its descriptor, since a cancel that came before
    // could not reach that descriptor.
    virtual bool stopRequested() const { return false; }
};

}   // namespace tessaray
