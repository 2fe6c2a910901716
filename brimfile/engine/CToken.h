// Splits its own copy of a text into tokens; each call may use another set of
// delimiter characters.
#pragma once

#include <vector>

namespace brimfile {

class CToken {
public:
    explicit CToken(const char* text);
    CToken(const CToken&) = delete;
    CToken& operator=(const CToken&) = delete;

    // Skips delimiters and returns the next run of non-delimiters, cut with a
    // NUL in the copy; null when no token is left. *outLength (when given) is
    // the token's length when it runs to the end of the text, else 0.
    char* GetNextToken(const char* delimiters, int* outLength = nullptr);

private:
    std::vector<char> fText;   // the copy and a NUL; empty for an empty text
    std::size_t fPosition = 0;
    std::size_t fLength = 0;
};

}   // namespace brimfile
