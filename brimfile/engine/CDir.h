// Name patterns ("*" matches any run of characters, letter case is ignored)
// and two path helpers.
#pragma once

#include "brimfile/engine/YString.h"

#include <string>

namespace brimfile {

class CDir {
public:
    static constexpr int kMaxParts = 15;

    CDir() = default;
    CDir(const CDir& other);
    CDir& operator=(const CDir& other);

    // Keeps an upper-cased copy of the pattern cut into at most 15 parts at
    // the stars; an empty pattern, or one of stars only, matches every name.
    bool SplitFileName(const char* pattern);
    bool SearchingFileMatch(const char* name) const;
    static void StrUpper(char* text);

    // The last component of a path ("/" first, else "\"), a trailing "/" dropped.
    static YString SubDirName(const YString& path);
    // The path up to and including its last separator, a trailing "/" dropped first.
    static YString SuperDirName(const YString& path);

    int PartCount() const { return fPartCount; }

private:
    void Repoint(const CDir& other);

    std::string fPattern;   // upper-cased copy, cut with NULs
    int fPartCount = 0;
    const char* fParts[kMaxParts] = {};
    bool fOpenStart = false;
    bool fOpenEnd = false;
};

}   // namespace brimfile
