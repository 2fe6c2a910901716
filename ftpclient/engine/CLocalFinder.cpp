/*
 * Runs a name search on a worker thread and passes hits to another thread one at a time. FindFile
 * stores the request and starts RunThreadFunc, which sets fFinder up and walks one folder or the
 * mounted volumes. The walk calls FindFileCallback with null to ask about stopping, or with a hit,
 * which blocks it until fFoundSlot is answered.
 */
#include "ftpclient/engine/CLocalFinder.h"

#include "ftpclient/engine/CFileInfoList.h"
#include "ftpclient/engine/CMacFS.h"

#include <cstdio>

namespace brimfile {

namespace {
// Any non-null answer stops the search.
const FSSpec* const kStopAnswer = reinterpret_cast<const FSSpec*>(static_cast<std::uintptr_t>(1));
} // namespace

CLocalFinder::~CLocalFinder() {
    StopThread();
    // A worker blocked in SetAndWait can't end by itself, so the answer has to come before
    // JoinRun.
    if (fFoundSlot.IsWaiting())
        fFoundSlot.SetAndSignal(kStopAnswer);
    JoinRun();
}

bool CLocalFinder::FindFile(const char* pattern, bool recursive) {
    fPattern = pattern;
    fRecursive = recursive;
    return StartRun();
}

const char* CLocalFinder::GetFoundNum() {
    std::snprintf(fFoundText, sizeof fFoundText, "%u %u", static_cast<unsigned>(fFinder.fFileCount),
                  static_cast<unsigned>(fFinder.fFolderCount));
    return fFoundText;
}

int CLocalFinder::RunThreadFunc() {
    fSearchStopped = false;
    // The counters are reset once, for the whole search.
    fFinder.FindFileStart(fPattern.c_str(), FindFileCallback, this, fRecursive);
    if (fSpec.vRefNum == FSSpec::kVolumeList) {
        CFileInfoList volumes;
        CMacFS::GetAllMountedVolumes(volumes);
        // Each volume is searched on its own device; volumes mounted inside
        // it are searched in their turn.
        fFinder.fStayOnDevice = true;
        FileInfoRef volume;
        for (int index = 0; volumes.Get(volume, index);) {
            if (!volume->Spec())
                continue;
            fFinder.FindFiles(*volume->Spec());
            // FindFiles also returns false for a volume it can't open, so the flag, not its
            // result, tells a stop.
            if (fSearchStopped || ThreadShouldStop())
                break;
        }
        fFinder.fStayOnDevice = false;
    } else {
        fFinder.FindFiles(fSpec);
    }
    fDone.Set(true);
    return 0;
}

bool CLocalFinder::FindFileCallback(void* user, const FSSpec* item) {
    auto* self = static_cast<CLocalFinder*>(user);
    if (!item)
        return self->ThreadShouldStop();
    return self->FileWasFound(item);
}

bool CLocalFinder::FileWasFound(const FSSpec* item) {
    // The item lives only until the walk resumes, so the receiver must take what it needs before
    // answering.
    fFoundSlot.SetAndWait(item);
    if (fFoundSlot.Get() != nullptr) {
        fSearchStopped = true;
        return true;
    }
    return false;
}

} // namespace brimfile
