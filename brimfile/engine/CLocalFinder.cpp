#include "brimfile/engine/CLocalFinder.h"

#include "brimfile/engine/CFileInfoList.h"
#include "brimfile/engine/CMacFS.h"

#include <cassert>
#include <cstdio>

namespace brimfile {

namespace {
constexpr unsigned long kStopStep = 10000;   // microseconds
}   // namespace

CLocalFinder::~CLocalFinder() {
    StopThread();
    // A hit posted just after the stop request is answered as well: the
    // run is answered until it has ended.
    while (!Ready()) {
        AnswerHit(kFindStop);
        ShortWait(kStopStep);
    }
    JoinRun();
}

std::optional<FSSpec> CLocalFinder::WaitingHit() {
    FoundMessage message;
    if (!fFoundSlot.GetIfWaiting(message)) return std::nullopt;
    return message.hit;
}

bool CLocalFinder::AnswerHit(EFindAnswer answer) { return fFoundSlot.SignalIfWaiting(FoundMessage{FSSpec(), answer}); }

bool CLocalFinder::FindFile(const char* pattern, bool recursive) {
    fPattern = pattern;
    fRecursive = recursive;
    return StartRun();
}

const char* CLocalFinder::GetFoundNum() {
    assert(Ready() && "the counts are read once the search has ended");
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
            if (!volume->Spec()) continue;
            fFinder.FindFiles(*volume->Spec());
            if (fSearchStopped || ThreadShouldStop()) break;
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
    if (!item) return self->ThreadShouldStop();
    return self->FileWasFound(item);
}

bool CLocalFinder::FileWasFound(const FSSpec* item) {
    fFoundSlot.SetAndWait(FoundMessage{*item, kFindGoOn});
    if (fFoundSlot.Get().answer != kFindGoOn) {
        fSearchStopped = true;
        return true;
    }
    return false;
}

}   // namespace brimfile
