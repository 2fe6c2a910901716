/*
 * Hands out pointers into its own copy, which each call cuts further, so tokens are valid only
 * while the object lives.
 */
#include "brimfile/engine/CToken.h"

#include <cstring>

namespace brimfile {

CToken::CToken(const char* text) {
    if (text && *text) {
        fLength = std::strlen(text);
        fText.assign(text, text + fLength + 1);
    }
}

char* CToken::GetNextToken(const char* delimiters, int* outLength) {
    if (outLength) *outLength = 0;
    if (fText.empty()) return nullptr;
    const char* delims = delimiters ? delimiters : "";
    // strchr also finds the closing NUL, hence the separate test.
    auto isDelimiter = [delims](char c) { return c != '\0' && std::strchr(delims, c) != nullptr; };
    while (fPosition < fLength && isDelimiter(fText[fPosition])) ++fPosition;
    if (fPosition >= fLength) return nullptr;
    std::size_t start = fPosition;
    while (fPosition < fLength && !isDelimiter(fText[fPosition])) ++fPosition;
    char* token = &fText[start];
    // For "a b" split at blanks, "a" reports length 0 and "b" reports 1.
    if (fPosition >= fLength) {
        if (outLength) *outLength = static_cast<int>(fPosition - start);
    } else {
        fText[fPosition] = '\0';
        ++fPosition;
    }
    return token;
}

}   // namespace brimfile
