#include "brimfile/engine/CThread.h"

#include "platform/core/Sleeper.h"

#include <system_error>

namespace brimfile {

CThread::CThread() {
    fStop.Set(false);
    fSuspend.Set(false);
}

CThread::~CThread() {
    // The previous run has ended by the owner's guarantee; collect its thread.
    JoinRun();
}

void CThread::JoinRun() {
    if (!fThread.joinable()) return;
    // A run that ends its own object lets its thread go instead.
    if (fThread.get_id() == std::this_thread::get_id()) {
        fThread.detach();
        return;
    }
    fThread.join();
    fRunThread = std::thread::id();
}

bool CThread::CreateThread(bool suspended) {
    // A new run is only started once the previous one has ended; its thread
    // is collected here so that the handle can be reused.
    JoinRun();
    fSuspend.Set(suspended);
    fStop.Set(false);
    try {
        fThread = std::thread(&CThread::InterRunFunc, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CThread::InterRunFunc(CThread* self) {
    self->fRunThread = std::this_thread::get_id();
    self->RunThreadFunc();
}

void ShortWait(unsigned long microseconds) {
    platform::Sleeper::shared().sleep(static_cast<double>(microseconds) / 1e6);
}

}   // namespace brimfile
