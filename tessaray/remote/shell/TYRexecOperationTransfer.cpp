// The per-file transfers of a shell operation: upload (a writer thread
// streams the local file, or a local compressor's output, uuencoded into the
// remote decoder), download (the remote encoder's output decoded into the
// local file, or into a local uncompressor), and the copy between two shell
// sites (a pump thread forwards the source's encoded stream to the target's
// decoder). Each file goes through the phases of a TYRexecFileTransfer; this
// file holds the entry points and the two readers of the streams.

#include "tessaray/remote/shell/TYRexecOperation.h"

#include "tessaray/model/TYGlobals.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "tessaray/remote/shell/CommandParser.h"
#include "tessaray/remote/shell/TYRexecFileTransfer.h"
#include "tessaray/remote/shell/TYTemplateRun.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace tessaray {

namespace {

std::string L(const std::string& english) { return platform::mainBundle().localizedString(english, "", ""); }

constexpr int kReadSize = TYRexecFileTransfer::kReadSize;
constexpr std::string_view kHereDocumentEnd = TYRexecFileTransfer::kHereDocumentEnd;

}   // namespace

std::mutex& TYRexecOperation::forkLock() {
    static std::mutex lock;
    return lock;
}

// --- the remote decoder's reply -------------------------------------------------

int TYRexecOperation::readDecodeReturn() {
    const auto session = sessionOf(targetHandle());
    const std::string prompt = promptSequence();
    if (!session || prompt.empty()) {
        addToErrorString(L("\nDecode error"));
        return 2;
    }
    platform::Data received;
    TYReplyEnd end(prompt);
    std::size_t at = std::string::npos;
    while (connStatus() == TYConnStatus::Running) {
        const int n = session->appendData(&received, kReadSize);
        if (n < 0) {
            const std::string reason = std::strerror(errno);
            session->closeFile();
            if (TYRexecFileTransfer::reportTimeOut(*this, session, connectionObject())) return 2;
            addToErrorString(L("\nDecode error"));
            if (platform::logEnabled(1))
                platform::log(1, className(), "readDecodeReturn", "REMOTE ERROR:|" + reason + "|\n");
            return 2;
        }
        if (n == 0) break;
        at = end.find(std::string_view(reinterpret_cast<const char*>(received.data()), received.size()));
        if (at != std::string::npos) break;
        if (received.size() > CommandParser::replyLimit()) break;
    }
    if (at == std::string::npos) {
        // The session ended (or the operation stopped) before the decoder
        // finished: what it holds now answers no command.
        session->closeFile();
        if (connStatus() == TYConnStatus::Running) addToErrorString(L("\nDecode error"));
        return 2;
    }
    std::string before(reinterpret_cast<const char*>(received.data()), at);
    // The decoder's exit status is the reply's last line; what it printed
    // before is its reason.
    static constexpr std::string_view statusMark = "ty-status=";
    std::size_t mark = before.rfind(statusMark);
    if (mark != std::string::npos && (mark == 0 || before[mark - 1] == '\n')) {
        const std::string status = before.substr(mark + statusMark.size());
        before.erase(mark);
        while (!before.empty() && (before.back() == '\n' || before.back() == '\r')) before.pop_back();
        if (status.rfind("0\n", 0) == 0 || status == "0") return 1;
        const std::string complaint =
            before.empty() ? platform::format("exit status %@", status.substr(0, status.find('\n'))) : before;
        addToErrorString(platform::format(L("\nDecode error:%@"), complaint));
        if (platform::logEnabled(1))
            platform::log(1, className(), "readDecodeReturn", "REMOTE ERROR:|" + complaint + "|\n");
        return 2;
    }
    // Without the status line: with PS2 empty nothing but a complaint
    // prints ">" before the prompt.
    mark = before.find('>');
    if (mark == std::string::npos) return 1;
    const std::string complaint = before.substr(mark);
    addToErrorString(platform::format(L("\nDecode error:%@"), complaint));
    if (platform::logEnabled(1))
        platform::log(1, className(), "readDecodeReturn", "REMOTE ERROR:|" + complaint + "|\n");
    return 2;
}

// --- upload and download ---------------------------------------------------------

TYRetCode TYRexecOperation::transferLocalToRemote(const RepRef& rep, TYOpCode /*op*/, double /*size*/, int isNewEmpty) {
    TYRexecFileTransfer transfer(*this, rep, TYRexecFileTransfer::Direction::Upload);
    transfer.newEmpty(isNewEmpty != 0);
    return transfer.run();
}

TYRetCode TYRexecOperation::transferRemoteToLocal(const RepRef& rep, TYOpCode op) {
    TYRexecFileTransfer transfer(*this, rep, TYRexecFileTransfer::Direction::Download);
    transfer.fileOp(op);
    return transfer.run();
}

// --- remote to remote ----------------------------------------------------------------

void TYRexecOperation::readWriteLoop() {
    _writeLoop.store(1);
    const std::string endText = promptSequence();
    const auto source = srcHandle();
    const auto target = targetHandle();
    auto fileSize = [this] {
        std::lock_guard guard(tyGlobals().threadLock);
        return _fileTransferSize;
    };
    // The prompt ends the stream only at the start of a line: a data line
    // never begins with the prompt's first character, so a chance match
    // inside the data is passed on.
    const std::string needle = "\n" + endText;
    bool endSeen = false;
    bool atStart = true;
    platform::Data buffer;
    while (source && target && fileSize() > 0 && connStatus() == TYConnStatus::Running && !endSeen) {
        const std::size_t before = buffer.size();
        const int n = source->appendData(&buffer, kReadSize);
        if (n <= 0) break;
        const std::string_view text(reinterpret_cast<const char*>(buffer.data()), buffer.size());
        std::size_t ready = buffer.size();
        if (!endText.empty()) {
            const std::size_t from = before > needle.size() ? before - needle.size() : 0;
            const std::size_t at = text.find(needle, from);
            if (atStart && text.substr(0, std::min(text.size(), endText.size())) ==
                               endText.substr(0, std::min(text.size(), endText.size()))) {
                if (text.size() < endText.size()) continue;   // maybe the prompt alone: read on
                ready = 0;
                endSeen = true;
            } else if (at != std::string_view::npos) {
                ready = at + 1;
                endSeen = true;
            } else {
                // A tail that could begin the prompt waits for the next read.
                ready = buffer.size() - std::min(buffer.size(), needle.size() - 1);
            }
        }
        atStart = false;
        if (ready > 0 && connStatus() == TYConnStatus::Running) {
            if (target->writeBytes(buffer.data(), static_cast<unsigned>(ready)) <= 0) {
                connStatus(TYConnStatus::Stopped);
                break;
            }
            addToBytesTransferred(static_cast<double>(ready));
        }
        buffer.erase(buffer.begin(), endSeen ? buffer.end() : buffer.begin() + static_cast<std::ptrdiff_t>(ready));
    }
    if (target) target->writeBytes(kHereDocumentEnd.data(), static_cast<unsigned>(kHereDocumentEnd.size()));
    if (platform::logEnabled(4)) platform::log(4, className(), "readWriteLoop", "Write finished\n");
    _writeLoop.store(0);
}

TYRetCode TYRexecOperation::transferRemoteToRemote(const RepRef& rep, TYOpCode /*op*/) {
    TYRexecFileTransfer transfer(*this, rep, TYRexecFileTransfer::Direction::BetweenSites);
    return transfer.run();
}

}   // namespace tessaray
