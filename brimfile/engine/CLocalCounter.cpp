/*
 * Walks a folder tree on a worker thread to add up its size. StartRun lowers fDone before the
 * thread exists, and the worker raises it last, so whoever sees it true finds the results
 * complete.
 */
#include "brimfile/engine/CLocalCounter.h"

namespace brimfile {

CLocalCounter::CLocalCounter() = default;

CLocalCounter::~CLocalCounter() {
    StopThread();
    JoinRun();
}

bool CLocalCounter::CalculateSize(const FSSpec& folder) {
    fSize = 0;
    fSpec = folder;
    return StartRun();
}

bool CLocalCounter::StartRun() {
    fDone.Set(false);
    if (!CreateThread(false)) {
        fDone.Set(true);
        return false;
    }
    return true;
}

int CLocalCounter::RunThreadFunc() {
    fFinder.ResetFinder();
    fSize = fFinder.GetDirectorySize(fSpec, UserStopRequest2, this);
    fDone.Set(true);
    return 0;
}

bool CLocalCounter::UserStopRequest2(void* user) {
    return user && static_cast<CLocalCounter*>(user)->ThreadShouldStop();
}

}   // namespace brimfile
