// Walks a local folder tree: adds up sizes and counts files and folders,
// sets a POSIX mode on every item, or finds items whose names match a
// pattern. Symbolic links are never followed: a link counts as the link
// itself and is never entered.
#pragma once

#include "brimfile/engine/CDir.h"
#include "brimfile/engine/MacFSTypes.h"

#include <cstdint>
#include <sys/types.h>

namespace brimfile {

class CMacFSFinder {
public:
    // Answers true to stop a walk.
    using StopFunction = bool (*)(void* user);
    // Called with a null item before each item (true stops the search), and
    // with each hit (true stops the search).
    using FindCallback = bool (*)(void* user, const FSSpec* item);

    void ResetFinder() {
        fFolderCount = 0;
        fFileCount = 0;
    }
    void ResetSetDirectoryAttr(mode_t mode) { fMode = mode; }

    // The total data size of the tree; 0 when the folder can't be read or a
    // stop came (the stop is looked at between the items of the folder the
    // walk started in).
    std::uint64_t GetDirectorySize(const FSSpec& folder, StopFunction stop = nullptr, void* user = nullptr);
    // Sets fMode on every item below the folder (not on the folder itself);
    // true when every change succeeded and no stop came. Links are left alone.
    bool SetDirectoryAttr(const FSRef& folder, StopFunction stop = nullptr, void* user = nullptr);

    void FindFileStart(const char* pattern, FindCallback callback, void* user, bool recursive);
    // False when stopped or without a callback, true at the folder's end.
    bool FindFiles(const FSSpec& folder);

    static void StrUpper(char* text) { CDir::StrUpper(text); }
    bool SplitFileName(const char* pattern) { return fPattern.SplitFileName(pattern); }
    bool SearchingFileMatch(const char* name) const { return fPattern.SearchingFileMatch(name); }

    std::uint32_t fFolderCount = 0;
    std::uint32_t fFileCount = 0;
    mode_t fMode = 0;
    bool fRecursive = false;
    // Keeps a search on the device of the folder it starts in (volume searches).
    bool fStayOnDevice = false;

private:
    std::uint64_t SizeAt(int dirfd, StopFunction stop, void* user);
    bool SetAttrAt(int dirfd, StopFunction stop, void* user);
    bool FindAt(int dirfd, const std::string& path, dev_t device);

    CDir fPattern;
    FindCallback fCallback = nullptr;
    void* fUserData = nullptr;
};

}   // namespace brimfile
