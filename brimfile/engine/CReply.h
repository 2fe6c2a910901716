// One FTP reply: code, class and message. Multi-line replies collect the
// messages of their lines.
#pragma once

#include <cstdint>
#include <memory>

namespace brimfile {

// The class of a reply (fClass): the first digit of its code.
enum EReplyClass : std::int32_t {
    kReplyPreliminary = 1,
    kReplyCompletion = 2,
    kReplyIntermediate = 3,
    kReplyTransientNegative = 4,
    kReplyPermanentNegative = 5,
};

class CReply {
public:
    static constexpr int kMessageSize = 516;   // 515 characters and a NUL

    // With a message buffer (the default) or without one (keeps no text).
    explicit CReply(bool withMessage = true);
    // From a line, with a message buffer.
    explicit CReply(const char* line);
    CReply(const CReply& other);
    CReply& operator=(const CReply& other);
    CReply& operator=(const char* line) {
        Decode(line);
        return *this;
    }

    void Decode(const char* line);
    // The message, or the empty text for a reply without a buffer.
    const char* Message() const { return fMessage ? fMessage.get() : ""; }
    // Appends the text (or puts it in front); see the .cpp for the limits.
    void AppendToMessage(const char* text, bool inFront = false);
    void Reset();

    std::int32_t fCode = 0;
    std::int32_t fClass = 0;
    bool fContinued = false;
    bool fEmpty = false;

private:
    std::unique_ptr<char[]> fMessage;
};

}   // namespace brimfile
