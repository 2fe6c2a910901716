// The control connection of an FTP site: opening it (directly or through a
// SOCKS proxy), the greeting, the log-in, commands and replies with their
// Telnet answers, the pool's health test and closing every connection.
#include "tessaray/remote/ftp/TYFTPFileSystemRep.h"

#include "tessaray/foundation/TYFunctions.h"
#include "platform/core/Bundle.h"
#include "platform/core/ErrorText.h"
#include "platform/core/Format.h"
#include "platform/core/Sleeper.h"
#include "platform/core/TextEncoding.h"
#include "platform/core/UserDefaults.h"
#include "tessaray/remote/shell/TYShellTrace.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tessaray {

namespace {

std::string localized(const char* key) { return platform::localizedString(key); }

constexpr unsigned char IAC = 255;
constexpr unsigned char DONT = 254;
constexpr unsigned char DO = 253;
constexpr unsigned char WONT = 252;
constexpr unsigned char WILL = 251;

// The reply line a connection that ended before its reply leaves.
constexpr const char* kConnectionLostReply = "421 Service not available, remote server has closed connection.\n";

const platform::Selector& shutdownSelector() {
    static const platform::Selector selector =
        platform::Selector::method<ZNFileHandle>("shutdownConnection", &ZNFileHandle::shutdownConnection);
    return selector;
}

bool startsWithWord(const std::string& command, const char* word) {
    const std::size_t n = std::strlen(word);
    if (command.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(command[i])) != word[i]) return false;
    return command.size() == n || command[n] == ' ';
}

}   // namespace

int TYFTPFileSystemRep::replyBufferSize() { return tyPageSize(); }

std::string TYFTPFileSystemRep::traceText(const std::string& command) {
    if (command.find("PASS") != std::string::npos) return "PASS <skipped>";
    if (startsWithWord(command, "ACCT")) return "ACCT <skipped>";
    return command;
}

std::optional<std::string> TYFTPFileSystemRep::wireBytes(const std::string& command) const {
    // A CR, LF or NUL inside an argument would end the command early and
    // let the rest run as another one (a file named "x\r\nDELE y").
    if (command.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return std::nullopt;
    std::string bytes = command + "\r\n";
    const bool high =
        std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    const platform::StringEncoding encoding = characterEncoding();
    if (high && encoding != 0 && encoding != platform::TextEncoding::UTF8) {
        // Bytes of a listed name that were not valid in the encoding go back unchanged.
        const std::optional<platform::Data> converted = siteBytes(bytes, encoding, true);
        if (converted && !converted->empty()) bytes.assign(converted->begin(), converted->end());
    }
    // 0xFF is the Telnet escape: a data byte of that value is sent twice.
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        out.push_back(c);
        if (static_cast<unsigned char>(c) == IAC) out.push_back(c);
    }
    return out;
}

int TYFTPFileSystemRep::commandWithFlags(const std::string& command, int flags,
                                         const platform::Ref<TYFTPFileHandle>& handle, char* buffer, int* code,
                                         std::atomic<int>* runFlag) {
    if (!handle || !handle->persIOBuf()) return 0;
    if (hasTerminated()) return 2;
    if (command.empty()) return 0;
    const std::optional<std::string> bytes = wireBytes(command);
    if (!bytes) {
        if (buffer) {
            const std::size_t limit = static_cast<std::size_t>(replyBufferSize()) - 1;
            std::strncpy(buffer, kRefusedText, limit);
            buffer[limit] = '\0';
        }
        if (code) *code = 501;
        TYTrace(0, platform::format("REFUSED[%d]:|%s|\n", handle->fileno(), traceText(command)));
        return kRefusedClass;
    }
    // What the connection's server has answered already is not asked again:
    // the transfer type in effect, a command it does not know.
    const bool readReply = (flags & kReadReply) != 0;
    const bool type = startsWithWord(command, "TYPE");
    const auto answered = [&](int replyCode, const std::string& reply) {
        if (buffer) {
            const std::size_t limit = static_cast<std::size_t>(replyBufferSize()) - 1;
            std::strncpy(buffer, reply.c_str(), limit);
            buffer[limit] = '\0';
        }
        if (code) *code = replyCode;
        TYTrace(0, platform::format("ANSWERED[%d]:|%s|\n", handle->fileno(), traceText(command)));
        return replyCode / 100;
    };
    if (readReply && type && handle->transferType() == command) return answered(200, "200 " + command + "\n");
    if (readReply) {
        const auto known = handle->refused().find(command);
        if (known != handle->refused().end()) return answered(known->second.code, known->second.reply);
    }
    // Until the reply says otherwise, the type is not known.
    if (type || startsWithWord(command, "USER") || startsWithWord(command, "REIN")) handle->transferType().clear();

    int written = -1;
    {
        ZNFileHandle::Lease lease = handle->leaseWriteFD();
        if (lease.fd() >= 0) written = writeBytesToNet(lease.fd(), bytes->data(), static_cast<int>(bytes->size()));
    }
    if (hasTerminated()) return 2;
    if (written < 0) return written;
    TYTrace(0, platform::format("COMMAND[%d]:|%s|\n", handle->fileno(), traceText(command + "\r\n")));
    if (!readReply) return 1;
    int replyCode = 0;
    if (!code) code = &replyCode;
    const int result = getReply(command == "QUIT", handle, buffer, code, runFlag);
    if (hasTerminated()) return 2;
    if (type && result == TYFTPReplyClass::PositiveCompletion) handle->transferType() = command;
    // A command the server does not know stays unknown for the connection's
    // life (a few dozen of them at most); the log-in's and the connection's
    // own commands are always sent.
    const bool remembered = !startsWithWord(command, "USER") && !startsWithWord(command, "PASS") &&
                            !startsWithWord(command, "ACCT") && !startsWithWord(command, "REIN") &&
                            !startsWithWord(command, "QUIT") && !startsWithWord(command, "ABOR");
    if (remembered && (*code == 500 || *code == 502) && handle->refused().size() < 64)
        handle->refused()[command] = TYFTPFileHandle::Refusal{*code, buffer ? std::string(buffer) : std::string()};
    return result;
}

int TYFTPFileSystemRep::command(const std::string& command, const platform::Ref<TYFTPFileHandle>& handle) {
    if (hasTerminated()) return 1;
    std::vector<char> buffer(static_cast<std::size_t>(replyBufferSize()), '\0');
    int code = 0;
    return commandWithFlags(command, kReadReply, handle, buffer.data(), &code, statusAddress());
}

int TYFTPFileSystemRep::getReply(int expectClose, const platform::Ref<TYFTPFileHandle>& handle) {
    std::vector<char> buffer(static_cast<std::size_t>(replyBufferSize()), '\0');
    int code = 0;
    std::atomic<int> running{1};
    return getReply(expectClose, handle, buffer.data(), &code, &running);
}

int TYFTPFileSystemRep::getReply(int expectClose, const platform::Ref<TYFTPFileHandle>& handle, char* buffer, int* code,
                                 std::atomic<int>* runFlag) {
    int scratchCode = 0;
    if (!code) code = &scratchCode;
    std::vector<char> scratch;
    if (!buffer) {
        scratch.assign(static_cast<std::size_t>(replyBufferSize()), '\0');
        buffer = scratch.data();
    }
    buffer[0] = '\0';
    if (!handle || !handle->persIOBuf()) return 0;
    TYSocketStream* stream = handle->persIOBuf();
    tyStreamBuffer(stream);
    ZNFileHandle::Lease lease = handle->leaseReadFD();
    const int fd = lease.fd();
    const int capacity = replyBufferSize() - 2;
    const auto stopped = [&] { return (runFlag && runFlag->load() != 1) || hasTerminated(); };
    // The server may stay silent this long before the reply counts as lost.
    const ZNWaitPolicy policy{runFlag, networkTimeout()};
    bool timedOut = false;
    // The next byte of the connection, or -1 at its end (or when the wait
    // for it ended by a stop or the time-out).
    const auto next = [&]() -> int {
        if (stream->pos >= stream->end) {
            if (fd < 0) return -1;
            const ZNWaitResult waited = ZNWaitForDescriptor(fd, POLLIN, policy);
            if (waited == ZNWaitResult::TimedOut) timedOut = true;
            if (waited != ZNWaitResult::Ready) return -1;
            ssize_t n;
            do n = ::read(fd, stream->buf(), static_cast<std::size_t>(stream->size()));
            while (n < 0 && errno == EINTR);
            if (n <= 0) return -1;
            stream->pos = stream->buf();
            stream->end = stream->buf() + n;
        }
        return static_cast<unsigned char>(*stream->pos++);
    };

    int replyCode = -1;   // the code of the first continued line, once seen
    for (;;) {
        int lineCode = 0;
        int count = 0;
        int first = 0;
        bool continued = false;
        char* write = buffer;
        bool ended = false;
        for (;;) {
            if (stopped()) return 2;
            int c = next();
            if (c == IAC) {
                if (stopped()) return 2;
                const int verb = next();
                if (verb < 0) {
                    ended = true;
                    break;
                }
                if (verb == WILL || verb == WONT || verb == DO || verb == DONT) {
                    if (stopped()) return 2;
                    const int option = next();
                    if (option < 0) {
                        ended = true;
                        break;
                    }
                    const int answer = (verb == WILL || verb == WONT) ? DONT : WONT;
                    const char refusal[3] = {static_cast<char>(IAC), static_cast<char>(answer),
                                             static_cast<char>(option)};
                    if (fd >= 0) (void)writeBytesToNet(fd, refusal, sizeof refusal);
                }
                continue;
            }
            if (c < 0) {
                ended = true;
                break;
            }
            ++count;
            if (c != '\r' && write - buffer < capacity) *write++ = static_cast<char>(c);
            if (count == 1) first = c;
            if (count <= 3 && std::isdigit(c)) lineCode = lineCode * 10 + (c - '0');
            if (count == 4 && c == '-') continued = true;
            if (c == '\n') break;
        }
        *write = '\0';
        if (ended) {
            // A cancel or the site closing shut the connection down: that
            // is a stop, not a lost connection.
            if (stopped()) return 2;
            if (timedOut) {
                // A reply that comes later would answer the wrong command:
                // the connection is closed, and the reason is the reply.
                handle->closeFile();
                const std::string text = platform::format(localized("No reply from %@ within %@ seconds\n"),
                                                          remoteHostName(), timeoutText(policy.timeout));
                std::snprintf(buffer, static_cast<std::size_t>(capacity) + 1, "%s", text.c_str());
                TYTrace(0, platform::format("TIMEOUT[%d]:|%s|\n", fd, std::string(buffer)));
                *code = 421;
                return 4;
            }
            if (expectClose) {
                *code = 221;
                return 0;
            }
            // The connection was lost: said as a server closing it says it.
            std::snprintf(buffer, static_cast<std::size_t>(capacity) + 1, "%s", kConnectionLostReply);
            *code = 421;
            return 4;
        }
        TYTrace(0, platform::format("GETREPLY[%d]:|%s|(%d)\n", handle->fileno(), std::string(buffer),
                                    static_cast<int>(write - buffer)));
        if (replyCode < 0) {
            if (!continued) {
                *code = lineCode;
                return first - '0';
            }
            replyCode = lineCode;
            *code = replyCode;
            continue;
        }
        // Inside a continued reply: later "-" lines never end it.
        if (!continued && lineCode == replyCode) {
            *code = replyCode;
            return first - '0';
        }
    }
}

int TYFTPFileSystemRep::allocateFTPHandle(std::string* error, platform::Ref<TYFTPFileHandle>* out,
                                          TYHandleOwner* owner) {
    std::string scratch;
    if (!error) error = &scratch;
    if (out) *out = nullptr;
    std::vector<char> greeting(static_cast<std::size_t>(replyBufferSize()), '\0');
    auto self = selfAs<TYRemoteFileSystemRep>();
    // An owner stopped already when it asked (one cleaning up after its
    // stop) still connects. A stop that comes later shuts the socket down,
    // which ends the wait for the greeting as a lost connection: that is no
    // reason to connect again, and a new connection would not be reached by
    // the stop that has passed.
    const bool stoppedBefore = owner && owner->stopRequested();
    const auto stopped = [owner, stoppedBefore] { return !stoppedBefore && owner && owner->stopRequested(); };
    for (int attempt = 0;; ++attempt) {
        TYSiteConnection connection = connectToSite(owner);
        switch (connection.step) {
        case TYSiteConnection::Connected: break;
        case TYSiteConnection::NoSocket:
            *error += platform::format(localized("%@ unreachable"), remoteHostName());
            return 5;
        case TYSiteConnection::ConnectFailed:
            *error += platform::format("%s\n", platform::errorText(connection.errorNumber));
            return 6;
        case TYSiteConnection::BadRequest: *error += connection.errorText; return 6;
        case TYSiteConnection::SendFailed:
        case TYSiteConnection::NoReply:
        case TYSiteConnection::Refused: *error += localized("SOCKS connect error"); return 6;
        }
        platform::net::Socket socket(connection.fd);
        int number = 0;
        platform::Ref<TYFTPFileHandle> handle = TYFTPFileHandle::newWithDelegate(self, socket, &number);
        if (!handle) {
            // Unregistered before the socket closes, so that a cancel never
            // shuts down a reused number.
            if (owner) owner->registerDescriptor(-1);
            socket.close();
            *error += platform::format("%s", platform::errorText(number));
            return 2;
        }
        int code = 0;
        const int result = getReply(0, handle, greeting.data(), &code, statusAddress());
        if (result < TYFTPReplyClass::PositiveIntermediate) {
            const std::string line(greeting.data());
            for (const char* vendor : {"WebTen", "NetPresenz", "wu-"})
                if (line.find(vendor) != std::string::npos)
                    serverVendorName(std::strcmp(vendor, "wu-") == 0 ? "wu-ftpd" : vendor);
            const int login = ftpLogin(handle, error);
            if (login == 1) {
                if (out) *out = handle;
                return 1;
            }
            if (owner) owner->registerDescriptor(-1);
            handle->closeFile();
            return login;
        }
        if (owner) owner->registerDescriptor(-1);
        handle->closeFile();
        if (result == TYFTPReplyClass::TransientNegative && attempt <= 2 && loadStatus() == 1 && !hasTerminated() &&
            !stopped()) {
            platform::Sleeper::shared().sleep(2, *statusAddress());
            if (!stopped()) continue;
        }
        *error += greeting.data();
        return 6;
    }
}

int TYFTPFileSystemRep::ftpLogin(const platform::Ref<TYFTPFileHandle>& handle, std::string* error) {
    std::vector<char> buffer(static_cast<std::size_t>(replyBufferSize()), '\0');
    int code = 0;
    const auto send = [&](const std::string& text) {
        return commandWithFlags(text, kReadReply, handle, buffer.data(), &code, statusAddress());
    };
    const bool firewall = platform::UserDefaults::standard().boolean("TYUseFirewallToolkit");
    int result = send(firewall ? platform::format("USER %@@%@", remoteUserName(), remoteHostName())
                               : platform::format("USER %@", remoteUserName()));
    if (result == TYFTPReplyClass::PositiveIntermediate) result = send(platform::format("PASS %@", remotePassword()));
    if (result == TYFTPReplyClass::PositiveIntermediate) result = send(platform::format("ACCT %@", ftpAccountName()));
    if (result == TYFTPReplyClass::PositiveCompletion)
        return command("NOOP", handle) == TYFTPReplyClass::TransientNegative ? 2 : 1;
    if (error) *error += platform::format("%s", std::string(buffer.data()));
    return 5;
}

platform::Ref<TYRevolvingObjectProtocol>
TYFTPFileSystemRep::newRevolvingObjectFor(const platform::Ref<ZNRevolvingArray>& /*pool*/,
                                          const platform::Ref<platform::Object>& owner, std::string* userData) {
    TYHandleOwner* handleOwner = dynamic_cast<TYHandleOwner*>(owner.get());
    if (!handleOwner) handleOwner = this;
    // A stopped operation gets no new connection.
    if (handleOwner != this && handleOwner->stopRequested()) return nullptr;
    std::string error;
    platform::Ref<TYFTPFileHandle> handle;
    const int result = allocateFTPHandle(&error, &handle, handleOwner);
    // The connection is the pool's from here on: a later cancel of the owner
    // must not reach it.
    handleOwner->registerDescriptor(-1);
    if (userData) *userData += error;
    if (result != 1) return nullptr;
    return handle;
}

int TYFTPFileSystemRep::testHandle(const platform::Ref<TYRevolvingObjectProtocol>& object) {
    if (hasTerminated()) return 1;
    const auto handle = std::dynamic_pointer_cast<TYFTPFileHandle>(object);
    if (!handle || !handle->isValidHandle()) return 2;
    const int result = command("NOOP", handle);
    return (result < 0 || result == 4) ? 2 : 1;
}

int TYFTPFileSystemRep::testHandleForOwner(const platform::Ref<TYRevolvingObjectProtocol>& object,
                                           const platform::Ref<platform::Object>& owner) {
    if (hasTerminated()) return 1;
    const auto handle = std::dynamic_pointer_cast<TYFTPFileHandle>(object);
    if (!handle || !handle->isValidHandle()) return 2;
    auto* taker = dynamic_cast<OpObjectProtocol*>(owner.get());
    std::atomic<int>* runFlag = taker ? taker->statusAddress() : statusAddress();
    std::vector<char> buffer(static_cast<std::size_t>(replyBufferSize()), '\0');
    int code = 0;
    const int result = commandWithFlags("NOOP", kReadReply, handle, buffer.data(), &code, runFlag);
    if (runFlag->load() != 1 && !hasTerminated()) {
        // Stopped before the reply came: it would answer the next command.
        handle->closeFile();
        return 2;
    }
    return (result < 0 || result == 4) ? 2 : 1;
}

void TYFTPFileSystemRep::closeConnection() {
    hasTerminated(1);
    if (auto pool = fileHandles()) pool->terminateWithMessage(shutdownSelector());
    TYRexecFileSystemRep::closeConnection();
}

}   // namespace tessaray
