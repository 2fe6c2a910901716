// Worker of the find window: searches a local folder, or every mounted
// volume, for names that match a pattern. Each hit is handed to the window
// through the hit slot, and the worker waits until the window answers:
// null goes on, anything else stops the search.
#pragma once

#include "ftpclient/engine/CLocalCounter.h"
#include "ftpclient/engine/YString.h"

namespace brimfile {

class CLocalFinder : public CLocalCounter {
public:
    CLocalFinder() = default;
    // Stops a run that is still going (answering a pending hit) and waits for it.
    ~CLocalFinder() override;

    // The folder to search; volume reference -1 searches every mounted volume.
    void SetPath(const FSSpec& spec) { fSpec = spec; }
    // Starts the search; false when it can't be started.
    bool FindFile(const char* pattern, bool recursive);

    CProtected<const FSSpec*>& ThrMsg() { return fFoundSlot; }
    // "%u %u": the numbers of files and folders found.
    const char* GetFoundNum();

protected:
    int RunThreadFunc() override;
    static bool FindFileCallback(void* user, const FSSpec* item);
    bool FileWasFound(const FSSpec* item);

    bool fRecursive = false;
    CProtected<const FSSpec*> fFoundSlot;
    YString fPattern;

private:
    bool fSearchStopped = false;
    char fFoundText[32] = {};
};

} // namespace brimfile
