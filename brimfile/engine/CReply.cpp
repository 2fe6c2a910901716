/*
 * Turns one reply line into a code, its class, a continuation flag and text held in a fixed
 * buffer. A reply may lack the buffer: the numbers are still decoded, but the text is dropped.
 * Decode replaces everything from an earlier line, while AppendToMessage joins further text to
 * what is stored and leaves the code alone.
 */
#include "brimfile/engine/CReply.h"

#include <cstring>
#include <string>

namespace brimfile {

namespace {
constexpr std::size_t kMaxMessage = CReply::kMessageSize - 1;   // 515

bool IsWordDelimiter(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The buffer needs limit + 1 bytes; longer text is cut without notice.
void StoreText(char* buffer, const std::string& text, std::size_t limit) {
    std::size_t n = text.size() < limit ? text.size() : limit;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// The first CR becomes a line feed and ends the text there.
void CutAtFirstCR(std::string& text) {
    auto at = text.find('\r');
    if (at != std::string::npos) {
        text.resize(at + 1);
        text[at] = '\n';
    }
}
}   // namespace

CReply::CReply(bool withMessage) {
    if (withMessage) {
        fMessage = std::make_unique<char[]>(kMessageSize);
        fMessage[0] = '\0';
    }
}

CReply::CReply(const char* line) : CReply(true) { Decode(line); }

CReply::CReply(const CReply& other) : CReply(true) { *this = other; }

CReply& CReply::operator=(const CReply& other) {
    if (this == &other) return *this;
    fCode = other.fCode;
    fClass = other.fClass;
    fContinued = other.fContinued;
    fEmpty = other.fEmpty;
    // The copy also takes over the lack of a buffer, giving up its own.
    if (!other.fMessage) {
        fMessage.reset();
    } else {
        if (!fMessage) fMessage = std::make_unique<char[]>(kMessageSize);
        StoreText(fMessage.get(), other.fMessage.get(), kMaxMessage);
    }
    return *this;
}

void CReply::Decode(const char* line) {
    const char* text = line ? line : "";
    const char* p = text;
    while (*p && IsWordDelimiter(*p)) ++p;
    const char* word = p;
    while (*p && !IsWordDelimiter(*p)) ++p;
    std::size_t wordLength = static_cast<std::size_t>(p - word);
    fContinued = false;
    if (wordLength == 0) {
        fEmpty = true;
        fCode = 0;
        fClass = 0;
        if (fMessage) fMessage[0] = '\0';
        return;
    }
    fEmpty = false;
    std::size_t codeLength = wordLength;
    // "220-Hi" is continued with code 220 and text "Hi"; "220 Hi" gives the same code and text but
    // isn't continued.
    if (wordLength > 3 && word[3] == '-') {
        fContinued = true;
        codeLength = 3;
    }
    std::int32_t code = 0;
    bool number = true;
    for (std::size_t i = 0; i < codeLength; ++i) {
        if (word[i] < '0' || word[i] > '9') {
            number = false;
            break;
        }
        // Further digits are ignored from 100000000 on, so the code stays at or below 999999999
        // and can't overflow.
        if (code < 100000000) code = code * 10 + (word[i] - '0');
    }
    // A word that is no number gives code 0 with fEmpty false, which tells it from a blank line.
    fCode = number ? code : 0;
    fClass = fCode / 100;
    if (!fMessage) return;
    std::string message;
    if (fContinued) {
        // The line after its first four characters, line end included.
        std::size_t length = std::strlen(text);
        std::size_t skip = static_cast<std::size_t>(word - text) + 4;
        if (skip < length) message.assign(text + skip);
    } else {
        const char* m = p;
        // Just one separator goes; further blanks belong to the text.
        if (*m && IsWordDelimiter(*m) && *m != '\r' && *m != '\n') ++m;
        const char* e = m;
        while (*e && *e != '\r' && *e != '\n') ++e;
        message.assign(m, static_cast<std::size_t>(e - m));
    }
    StoreText(fMessage.get(), message, kMaxMessage);
}

void CReply::AppendToMessage(const char* text, bool inFront) {
    if (!fMessage || !text) return;
    if (std::strlen(fMessage.get()) > 513) return;
    std::string message(fMessage.get());
    std::string add(text);
    // Each part is cut before joining, so "a\r\nb" and "c\r\n" give "a\nc\n".
    CutAtFirstCR(message);
    CutAtFirstCR(add);
    std::string joined = inFront ? add + message : message + add;
    StoreText(fMessage.get(), joined, 514);
}

// Keeps the buffer, and unlike decoding a blank line leaves fEmpty false.
void CReply::Reset() {
    fCode = 0;
    fClass = 0;
    fContinued = false;
    fEmpty = false;
    if (fMessage) fMessage[0] = '\0';
}

}   // namespace brimfile
