// Worker that adds up the size of a local folder tree for the window side.
// The window polls Ready(); the results are read only once it is true.
#pragma once

#include "brimfile/engine/CMacFSFinder.h"
#include "brimfile/engine/CThread.h"
#include "brimfile/engine/MacFSTypes.h"

#include <cassert>
#include <cstdint>

namespace brimfile {

class CLocalCounter : public CThread {
public:
    CLocalCounter();
    // Stops a run that is still going and waits for it.
    ~CLocalCounter() override;

    // Clears the results and starts the walk; false when it can't be started.
    bool CalculateSize(const FSSpec& folder);

    bool Ready() const { return fDone.Get(); }
    // The results, read once Ready() (debug builds check it).
    std::uint64_t GetSize() const {
        AssertReady();
        return fSize;
    }
    std::uint32_t GetFilesNum() const {
        AssertReady();
        return fFinder.fFileCount;
    }
    std::uint32_t GetFoldersNum() const {
        AssertReady();
        return fFinder.fFolderCount;
    }
    bool Stopped() { return ThreadShouldStop(); }

protected:
    int RunThreadFunc() override;
    // Starts a run whose results the subclass has cleared.
    bool StartRun();
    // The stop function handed to the walks: the worker's own stop request.
    static bool UserStopRequest2(void* user);
    void AssertReady() const { assert(Ready() && "a worker's results are read once it is ready"); }

    CMacFSFinder fFinder;
    FSSpec fSpec;
    mutable CProtected<bool> fDone{true};   // also read by the const accessors
    std::uint64_t fSize = 0;
};

}   // namespace brimfile
