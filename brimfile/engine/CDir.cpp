/*
 * Matches file names against star patterns and splits paths into last component and parent.
 * SplitFileName cuts an upper-cased copy of the pattern into parts, which SearchingFileMatch looks
 * for from left to right; until it has run, every name matches. The parts point into the object's
 * own string, so copying needs its own code.
 */
#include "brimfile/engine/CDir.h"

#include <cstring>

namespace brimfile {

CDir::CDir(const CDir& other) { Repoint(other); }

CDir& CDir::operator=(const CDir& other) {
    if (this != &other) Repoint(other);
    return *this;
}

void CDir::Repoint(const CDir& other) {
    fPattern = other.fPattern;
    fPartCount = other.fPartCount;
    fOpenStart = other.fOpenStart;
    fOpenEnd = other.fOpenEnd;
    // Each part keeps its offset but must point into this object's buffer; a plainly copied
    // pointer would dangle once the other object is gone.
    for (int i = 0; i < kMaxParts; ++i)
        fParts[i] = other.fParts[i] ? fPattern.data() + (other.fParts[i] - other.fPattern.data()) : nullptr;
}

void CDir::StrUpper(char* text) {
    if (!text) return;
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

bool CDir::SplitFileName(const char* pattern) {
    fPattern = pattern ? pattern : "";
    fPartCount = 0;
    for (auto& part : fParts) part = nullptr;
    // Both ends are read before the loop below overwrites stars with NULs. "a*b.txt" gives the
    // parts "A" and "B.TXT" with both ends closed.
    fOpenStart = !fPattern.empty() && fPattern.front() == '*';
    fOpenEnd = !fPattern.empty() && fPattern.back() == '*';
    StrUpper(fPattern.data());
    char* p = fPattern.data();
    char* end = p + fPattern.size();
    while (p < end && fPartCount < kMaxParts) {
        while (p < end && *p == '*') ++p;
        if (p >= end) break;
        fParts[fPartCount++] = p;
        while (p < end && *p != '*') ++p;
        if (p < end) *p++ = '\0';
    }
    return true;
}

bool CDir::SearchingFileMatch(const char* name) const {
    if (fPartCount == 0) return true;
    std::string upper = name ? name : "";
    StrUpper(upper.data());
    std::size_t position = 0;
    for (int i = 0; i < fPartCount; ++i) {
        auto at = upper.find(fParts[i], position);
        if (at == std::string::npos) return false;
        // The search returns the leftmost hit, so one beyond 0 means the name does not begin with
        // the first part.
        if (i == 0 && !fOpenStart && at != 0) return false;
        // The next part is looked for from one character after this match's start.
        position = at + 1;
    }
    if (fOpenEnd) return true;
    // The loop may have stopped at an earlier copy of the last part, so the end is compared
    // separately: "*.TXT" is found at 1 in "A.TXT.TXT".
    std::size_t lastLength = std::strlen(fParts[fPartCount - 1]);
    return upper.size() >= lastLength &&
           upper.compare(upper.size() - lastLength, lastLength, fParts[fPartCount - 1]) == 0;
}

namespace {
// Position of the last "/", else of the last "\", else npos.
std::size_t LastSeparator(const std::string& text) {
    auto at = text.rfind('/');
    if (at == std::string::npos) at = text.rfind('\\');
    return at;
}
}   // namespace

YString CDir::SubDirName(const YString& path) {
    std::string text(path.View());
    if (!text.empty() && text.back() == '/') text.pop_back();
    auto at = LastSeparator(text);
    return YString(at == std::string::npos ? text.c_str() : text.c_str() + at + 1);
}

// For "/pub/files/" the trailing slash goes, the last separator is then at 4, and "/pub/" is the
// result.
YString CDir::SuperDirName(const YString& path) {
    std::string text(path.View());
    if (!text.empty() && text.back() == '/') text.pop_back();
    auto at = LastSeparator(text);
    return YString(text.c_str(), 0, at == std::string::npos ? -1 : static_cast<int>(at + 1));
}

}   // namespace brimfile
