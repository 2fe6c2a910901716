// Worker of the find window: searches a local folder, or every mounted
// volume, for names that match a pattern. Each hit is handed to the window
// through the hit slot, and the worker waits until the window answers: go
// on, or stop the search.
#pragma once

#include "brimfile/engine/CLocalCounter.h"
#include "brimfile/engine/YString.h"

#include <optional>

namespace brimfile {

// The window's answer to a hit.
enum EFindAnswer { kFindGoOn = 0, kFindStop = 1 };

class CLocalFinder : public CLocalCounter {
public:
    CLocalFinder() = default;
    // Stops a run that is still going (answering a pending hit) and waits for it.
    ~CLocalFinder() override;

    // The folder to search; volume reference -1 searches every mounted volume.
    void SetPath(const FSSpec& spec) { fSpec = spec; }
    // Starts the search; false when it can't be started.
    bool FindFile(const char* pattern, bool recursive);

    // Whether the search waits for the window's answer to a hit.
    bool HitWaiting() { return fFoundSlot.IsWaiting(); }
    // A copy of the hit the search waits on; none when it waits on nothing.
    std::optional<FSSpec> WaitingHit();
    // Answers the waiting hit; false when none waits.
    bool AnswerHit(EFindAnswer answer);
    // "%u %u": the numbers of files and folders found; read once Ready().
    const char* GetFoundNum();

protected:
    int RunThreadFunc() override;
    static bool FindFileCallback(void* user, const FSSpec* item);
    bool FileWasFound(const FSSpec* item);

    // What the hit slot holds: the hit, then the window's answer.
    struct FoundMessage {
        FSSpec hit;
        EFindAnswer answer = kFindGoOn;
    };

    bool fRecursive = false;
    CProtected<FoundMessage> fFoundSlot;
    YString fPattern;

private:
    bool fSearchStopped = false;
    char fFoundText[32] = {};
};

}   // namespace brimfile
