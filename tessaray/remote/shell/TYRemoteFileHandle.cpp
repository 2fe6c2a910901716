/*
 * Ends a remote shell session and hands out its site and its owner under one lock, as strong
 * references made from weak ones, so a caller gets null once the object is gone.
 */
#include "tessaray/remote/shell/TYRemoteFileHandle.h"

namespace tessaray {

TYRemoteFileHandle::~TYRemoteFileHandle() { closeFile(); }

platform::Ref<TYRemoteFileHandle> TYRemoteFileHandle::newWithReadFD(int readFD, int writeFD) {
    return platform::make<TYRemoteFileHandle>(readFD, writeFD);
}

void TYRemoteFileHandle::shutdownConnection() {
    if (writeFD() >= 0) {
        // sizeof also counts the closing NUL, so one less sends just the five bytes of the word
        // and its line feed.
        static const char exitLine[] = "exit\n";
        (void)writeBytes(exitLine, sizeof exitLine - 1);
    }
    ZNFileHandle::shutdownConnection();
    fsRep(nullptr);
}

platform::Ref<TYRemoteFileSystemRep> TYRemoteFileHandle::fsRep() const {
    std::lock_guard guard(lock_);
    return fsRep_.lock();
}

void TYRemoteFileHandle::fsRep(const platform::Ref<TYRemoteFileSystemRep>& site) {
    std::lock_guard guard(lock_);
    fsRep_ = site;
}

platform::Ref<platform::Object> TYRemoteFileHandle::owner() const {
    std::lock_guard guard(lock_);
    return owner_.lock();
}

void TYRemoteFileHandle::owner(const platform::Ref<platform::Object>& owner) {
    std::lock_guard guard(lock_);
    owner_ = owner;
}

}   // namespace tessaray
