#include "tessaray/remote/shell/TYRexecFileSystemRep.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "platform/core/Bundle.h"
#include "platform/core/ErrorText.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/TextEncoding.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/Resolver.h"
#include "tessaray/operations/TYConnection.h"
#include "tessaray/remote/shell/CommandParser.h"
#include "tessaray/remote/shell/TYShellTrace.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <optional>
#include <random>
#include <vector>

namespace tessaray {

namespace {

// Standard error joined to standard output, the fixed prompt, and line
// editing off: a shell whose line editor runs on the connection writes every
// line back, which the echo check would take for a terminal that echoes.
constexpr std::string_view kSetupLine = "exec 2>&1;PS1=]-]-];set +o emacs +o vi 2>/dev/null\n";
constexpr std::string_view kProbeLine = "echo\n";
constexpr std::size_t kPromptLength = 5;
constexpr std::size_t kReceiveSize = 32767;

std::string localized(const char* key) { return platform::localizedString(key); }

// One read; interrupted reads are repeated.
ssize_t readOnce(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == ENOTSOCK) {
            const ssize_t m = ::read(fd, buffer, size);
            if (m < 0 && errno == EINTR) continue;
            return m;
        }
        return n;
    }
}

// Overwrites a text that held a secret before it is freed.
void wipe(std::string& text) {
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

bool holdsZsh(const std::string& path) { return path.find("zsh") != std::string::npos; }

std::string shellCommand(const std::string& path) {
    return platform::format(holdsZsh(path) ? "exec %@ -if" : "exec %@ -i", bourneString(path).text());
}

// The prompt can be recognised while answers to the probes are still on
// their way; the next command would then read one of those as its reply.
// A marker line that the shell prints (its text is not in the command line)
// and the prompt after it mark the point where the session is in step.
bool catchUp(int fd) {
    static constexpr std::string_view command = "echo TY_\"\"SYNC\n";
    static constexpr std::string_view marker = "TY_SYNC\n";
    if (writeBytesToNet(fd, command.data(), static_cast<int>(command.size())) < 0) return false;
    std::string received;
    char buffer[4096];
    for (;;) {
        const std::size_t at = received.find(marker);
        if (at != std::string::npos && received.find("]-]-]", at + marker.size()) != std::string::npos) return true;
        if (received.size() > kReceiveSize) {
            errno = ENOBUFS;
            return false;
        }
        errno = 0;
        const ssize_t n = readOnce(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        received.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string trimBlanks(std::string text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(text[start])) ++start;
    return text.substr(start);
}

// A server's line: `start` (what was read of it already) and what follows,
// up to the line end or the end of the stream, kept to kServerLineSize
// bytes; the rest of a longer line is not read.
std::string readServerLine(int fd, std::string start) {
    std::string line = std::move(start);
    char c = 0;
    while (line.find('\n') == std::string::npos && line.size() < TYRexecFileSystemRep::kServerLineSize &&
           readOnce(fd, &c, 1) == 1)
        line += c;
    line.resize(std::min({line.find('\n'), line.size(), TYRexecFileSystemRep::kServerLineSize}));
    return line;
}

}   // namespace

namespace {
std::atomic<int> siteNumbers{0};
}   // namespace

TYRexecFileSystemRep::TYRexecFileSystemRep() : uniqueNumber_(siteNumbers.fetch_add(1) + 1) {}

TYRexecFileSystemRep::~TYRexecFileSystemRep() = default;

std::uint16_t TYRexecFileSystemRep::defaultProtocolPort() const {
    const int port = platform::net::servicePort("exec", "tcp", 512);
    if (port <= 0 || port > 0xFFFF) {
        platform::log(0, className(), "defaultProtocolPort", platform::format("Bad Rexec port:%@", port));
        return 512;
    }
    return static_cast<std::uint16_t>(port);
}

// ---- the rexec client --------------------------------------------------------------------------------

std::optional<std::string> TYRexecFileSystemRep::rexecRequest() const {
    const std::string user = localString(remoteUserName());
    std::string password = localString(remotePassword());
    if (!password.empty() && static_cast<unsigned char>(password[0]) == 0x80) password.erase(0, 1);
    const std::string command = shellCommand(remoteShell());
    const std::size_t size = 1 + user.size() + 1 + password.size() + 1 + command.size() + 1;
    if (size > kRequestSize) {
        wipe(password);
        return std::nullopt;
    }
    std::string request;
    request.reserve(kRequestSize);
    request += '\0';
    request += user;
    request += '\0';
    request += password;
    request += '\0';
    request += command;
    request += '\0';
    wipe(password);
    return request;
}

TYRexecConnection TYRexecFileSystemRep::rexecConnect(TYHandleOwner* owner) const {
    TYRexecConnection result;
    std::optional<std::string> request = rexecRequest();
    if (!request) {
        result.status = TYRexecConnection::RequestTooLong;
        return result;
    }
    const TYSiteConnection site = connectToSite(owner);
    if (!site.ok()) {
        wipe(*request);
        result.errorNumber = site.errorNumber;
        switch (site.step) {
        case TYSiteConnection::NoSocket: result.status = TYRexecConnection::NoSocket; break;
        case TYSiteConnection::ConnectFailed: result.status = TYRexecConnection::ConnectFailed; break;
        case TYSiteConnection::BadRequest:
        case TYSiteConnection::SendFailed: result.status = TYRexecConnection::SocksSendFailed; break;
        case TYSiteConnection::NoReply: result.status = TYRexecConnection::SocksNoAnswer; break;
        case TYSiteConnection::Refused:
            if (site.socksStatus == SocksRejected)
                result.status = TYRexecConnection::SocksRejected;
            else if (site.socksStatus == SocksNoIdentd)
                result.status = TYRexecConnection::SocksNoIdentd;
            else if (site.socksStatus == SocksIdentMismatch)
                result.status = TYRexecConnection::SocksIdentMismatch;
            else
                result.status = TYRexecConnection::SocksOther;
            break;
        case TYSiteConnection::Connected: break;
        }
        return result;
    }
    const int fd = site.fd;
    auto fail = [&](TYRexecConnection::Status status, int number) {
        if (owner) owner->registerDescriptor(-1);
        ::close(fd);
        result.status = status;
        result.errorNumber = number;
        return result;
    };

    // The request carries the password in clear, as the protocol demands; it
    // is never traced or logged.
    const int sent = writeBytesToNet(fd, request->data(), static_cast<int>(request->size()));
    const int sendError = errno;
    const bool whole = sent == static_cast<int>(request->size());
    wipe(*request);
    if (!whole) return fail(TYRexecConnection::SendFailed, sendError);

    char status = 0;
    errno = 0;
    const ssize_t n = readOnce(fd, &status, 1);
    if (n <= 0) return fail(TYRexecConnection::NoStatus, n == 0 ? 0 : errno);
    result.fd = fd;
    if (status == 0) {
        result.status = TYRexecConnection::OK;
        return result;
    }
    ::shutdown(fd, SHUT_WR);
    result.status = TYRexecConnection::Refused;
    result.errorNumber = EACCES;
    errno = EACCES;
    return result;
}

int TYRexecFileSystemRep::ourexec(TYHandleOwner* owner) const {
    const TYRexecConnection connection = rexecConnect(owner);
    if (connection.status == TYRexecConnection::OK) return connection.fd;
    if (connection.status == TYRexecConnection::Refused) return -(1024 + connection.fd);
    errno = connection.errorNumber;
    return connection.status;
}

std::string TYRexecFileSystemRep::rexecMessage(const TYRexecConnection& connection) const {
    const std::string host = remoteHostName();
    switch (connection.status) {
    case TYRexecConnection::OK: return "";
    case TYRexecConnection::NoStatus:
        // A daemon that checks the password through PAM closes the
        // connection without a word when the check fails.
        if (connection.errorNumber == 0)
            return platform::format(localized("\"%@\" closed the connection without an answer: most likely the user "
                                              "name or the password is wrong"),
                                    host);
        [[fallthrough]];
    case TYRexecConnection::NoSocket:
    case TYRexecConnection::SendFailed:
        return platform::format(localized("Protocol error, cannot connect to \"%@\""), host);
    case TYRexecConnection::RequestTooLong:
        return platform::format(localized("Cannot connect to \"%@\": the user name and password are too long"), host);
    case TYRexecConnection::ConnectFailed:
        return platform::format(localized("Cannot connect to \"%@\" using UNIX protocol"), host);
    case TYRexecConnection::SocksRejected:
        return platform::format(localized("SOCKS ERROR: request to connect to %@ rejected by SOCKS server %@"), host,
                                platform::UserDefaults::standard().string("TYSocksProxyServer"));
    case TYRexecConnection::SocksNoIdentd:
        return platform::format(
            localized("SOCKS ERROR: request rejected because SOCKS server %@ cannot connect to identd on the client"),
            platform::UserDefaults::standard().string("TYSocksProxyServer"));
    case TYRexecConnection::SocksIdentMismatch:
        return localized(
            "SOCKS ERROR: request rejected because the client program and identd report different user-ids");
    case TYRexecConnection::SocksNoAnswer: return localized("SOCKS ERROR: Server failed to respond");
    case TYRexecConnection::SocksSendFailed: return localized("SOCKS ERROR: Login procedure failed");
    case TYRexecConnection::SocksOther: return "";
    case TYRexecConnection::Refused: {
        const std::string line = readServerLine(connection.fd, "");
        ::close(connection.fd);
        return platform::format("%s", line);
    }
    }
    return "";
}

platform::Ref<TYRemoteFileHandle> TYRexecFileSystemRep::getRexecSocket(std::string* errorString,
                                                                       TYHandleOwner* owner) const {
    const TYRexecConnection connection = rexecConnect(owner);
    // A connection closed without an answer is refused too: trying again
    // (with another shell) would only count one more failed log-in.
    lastConnectionRefused_ = connection.status == TYRexecConnection::Refused ||
                             (connection.status == TYRexecConnection::NoStatus && connection.errorNumber == 0);
    if (connection.status != TYRexecConnection::OK) {
        // Unregistered before the refused connection's descriptor closes: a
        // stop must never reach a number the system has handed out again.
        if (owner) owner->registerDescriptor(-1);
        const std::string message = rexecMessage(connection);
        if (errorString) *errorString += message;
        return nullptr;
    }
    const int size = 32768;
    if (::setsockopt(connection.fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0) std::perror("SO_RCVBUF");
    return TYRemoteFileHandle::newWithReadFD(connection.fd, connection.fd);
}

// ---- the prompt set-up ---------------------------------------------------------------------------------

std::string TYRexecFileSystemRep::hostForMessages() const {
    const platform::Value configured = valueForConfigKey("TYRemoteHostName");
    if (configured.isString() && !configured.asString().empty()) return configured.asString();
    return remoteHostName();
}

int TYRexecFileSystemRep::initializeNewHandle(const platform::Ref<TYRemoteFileHandle>& handle,
                                              std::string* errorString) {
    if (!handle) return 2;
    if (needInitPrompt() == 1) {
        errno = 0;
        std::string hostError;
        if (!readInitPrompt(handle, 0, &hostError)) {
            // A connection that just closed leaves no error number of its own.
            const int number = errno != 0 ? errno : ECONNRESET;
            if (errorString)
                *errorString +=
                    platform::format(localized("Login to %@ as %@ failed:\n%s"), hostForMessages(), remoteUserName(),
                                     hostError.empty() ? platform::errorText(number) : hostError);
            return 2;
        }
    }
    platform::Value reply;
    if (CommandParser::runWithConnection(selfAs<TYFileSystemRep>(), handle, &reply, 0, "initcommand") == kCommandOK)
        return 1;
    if (errorString)
        *errorString +=
            platform::format(localized("Login to %@ as %@ Failed:\nShell %@ is not Bourne shell compatible"),
                             hostForMessages(), remoteUserName(), remoteShell());
    return 2;
}

std::optional<std::string> TYRexecFileSystemRep::readInitPrompt(const platform::Ref<TYRemoteFileHandle>& handle,
                                                                int echoOK, std::string* hostError) {
    if (!handle) return std::nullopt;
    const ZNFileHandle::Lease lease = handle->leaseReadFD();
    if (lease.fd() < 0) {
        errno = EBADF;
        return std::nullopt;
    }
    return readInitPromptFromSocket(lease.fd(), echoOK, hostError);
}

std::optional<std::string> TYRexecFileSystemRep::readInitPromptFromSocket(int fd, int echoOK, std::string* hostError) {
    // What the host prints before the shell is ready (a banner, the first
    // prompt) is read once and dropped. This read has no time-out: a cancel
    // shuts the connection down, which ends it.
    std::vector<char> buffer(kReceiveSize + 1, 0);
    const ssize_t n = readOnce(fd, buffer.data(), kReceiveSize);
    if (n <= 0) return std::nullopt;
    if (buffer[0] == '\1') {
        // The daemon's own error after the log-in; the connection ends after it.
        std::string line = readServerLine(fd, std::string(buffer.data() + 1, static_cast<std::size_t>(n) - 1));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (hostError) *hostError = line;
        errno = ECONNRESET;
        return std::nullopt;
    }
    return parseInitPromptFromSocket(fd, echoOK);
}

std::optional<std::string> TYRexecFileSystemRep::parseInitPromptFromSocket(int fd, int echoOK) {
    std::vector<char> buffer(kReceiveSize + 1, 0);
    const auto text = [&](std::size_t length) { return std::string(buffer.data(), length); };
    if (writeBytesToNet(fd, kSetupLine.data(), static_cast<int>(kSetupLine.size())) < 0) return std::nullopt;

    // The shell's answer to the set-up line is not kept.
    if (readOnce(fd, buffer.data(), kReceiveSize) <= 0) return std::nullopt;
    std::fill(buffer.begin(), buffer.end(), 0);
    std::size_t length = 0;

    for (int probe = 0; probe < 3; ++probe) {
        if (writeBytesToNet(fd, kProbeLine.data(), static_cast<int>(kProbeLine.size())) < 0) return std::nullopt;
        const ssize_t n = readOnce(fd, buffer.data() + length, kReceiveSize - length);
        if (n > 0) length += static_cast<std::size_t>(n);
        TYTrace(2, platform::format("READ4 BUF:|%s|\n", text(length)));
        if (n <= 0) return std::nullopt;
        if (length >= kReceiveSize) return std::nullopt;
    }

    for (;;) {
        const std::string_view view(buffer.data(), length);
        if (!echoOK && view.find("echo") != std::string_view::npos) {
            TYTrace(2, "Echo on, rejecting\n");
            commandEcho(1);
            errno = EPROTO;
            return std::nullopt;
        }
        // Line ends that are not followed by another line end; the prompt
        // follows the second-to-last of them (noise before the probes'
        // answers, such as a shell's job-control complaints, comes first).
        std::vector<std::size_t> ends;
        for (std::size_t i = 0; i < length; ++i)
            if (view[i] == '\n' && !(i + 1 < length && view[i + 1] == '\n')) ends.push_back(i);
        if (ends.size() >= 3) {
            const std::size_t start = ends[ends.size() - 2] + 1;
            if (view.find('\n', start) != std::string_view::npos && start + kPromptLength <= length) {
                const std::string candidate(view.substr(start, kPromptLength));
                TYTrace(1, platform::format("INITPROMPT:|%s|\n", candidate));
                int found = 0;
                for (std::size_t at = view.find(candidate); at != std::string_view::npos;
                     at = view.find(candidate, at + candidate.size()))
                    if (++found == 3) {
                        if (!catchUp(fd)) return std::nullopt;
                        return trimBlanks(candidate);
                    }
            }
        }
        if (length >= kReceiveSize) {
            errno = ENOBUFS;
            return std::nullopt;
        }
        errno = 0;
        const ssize_t n = readOnce(fd, buffer.data() + length, kReceiveSize - length);
        if (n <= 0) return std::nullopt;
        length += static_cast<std::size_t>(n);
        TYTrace(1, platform::format("READ5 BUF:|%s|\n", text(length)));
    }
}

int TYRexecFileSystemRep::execNewShell(const std::string& shellPath, std::string* errorString) {
    const platform::Ref<TYRemoteFileHandle> session = handle();
    if (!session) return 2;
    const std::string line = shellCommand(shellPath) + "\n";
    const platform::Data bytes = platform::TextEncoding::encodeLossy(line, characterEncoding());
    if (session->writeBytes(bytes.data(), static_cast<unsigned>(bytes.size())) < 0) {
        if (errorString)
            *errorString += platform::format(localized("Login to %@ as %@ failed:\n%s"), hostForMessages(),
                                             remoteUserName(), platform::errorText(errno));
        return 2;
    }
    return initializeNewHandle(session, errorString);
}

// ---- the pool's delegate ---------------------------------------------------------------------------------

platform::Ref<TYRevolvingObjectProtocol>
TYRexecFileSystemRep::newRevolvingObjectFor(const platform::Ref<ZNRevolvingArray>& /*pool*/,
                                            const platform::Ref<platform::Object>& owner, std::string* userData) {
    TYHandleOwner* handleOwner = dynamic_cast<TYHandleOwner*>(owner.get());
    if (!handleOwner) handleOwner = this;
    std::string error;
    platform::Ref<TYRemoteFileHandle> session = getRexecSocket(&error, handleOwner);
    int ready = 0;
    if (session && error.empty()) ready = initializeNewHandle(session, &error) == 1;
    // The connection is the pool's from here on: a later cancel of the owner
    // must not reach it.
    handleOwner->registerDescriptor(-1);
    if (userData) *userData += error;
    if (!ready) {
        if (session) session->closeFile();
        return nullptr;
    }
    return session;
}

int TYRexecFileSystemRep::testHandle(const platform::Ref<TYRevolvingObjectProtocol>& object) {
    if (TYRemoteFileSystemRep::testHandle(object) != 1) return 2;
    const auto session = std::dynamic_pointer_cast<TYRemoteFileHandle>(object);
    if (!session) return 2;

    // An idle session has no wait rules of its own: the probe waits no
    // longer than the network time-out, and ends with the stop of the
    // operation that asked for the session. An operation that is stopped
    // already (its clean-up) is stopped again through the descriptor.
    const ZNWaitPolicy saved = session->waitPolicy();
    const auto operation = std::dynamic_pointer_cast<TYConnection>(session->delegate());
    const bool running = operation && operation->connStatus() == TYConnStatus::Running;
    std::optional<ZNFileHandle::Lease> lease;
    if (!saved.active()) {
        ZNWaitPolicy probe;
        probe.timeout = networkTimeout();
        if (running) probe.runFlag = operation->statusAddress();
        session->waitPolicy(probe);
    }
    if (operation && !running) {
        // Leased while registered: the number cannot be reused under a stop.
        lease.emplace(session->leaseReadFD());
        operation->registerDescriptor(lease->fd());
    }

    // A reply only a session in step can give: a token of this probe alone.
    static std::atomic<unsigned> probes{0};
    const std::string token = platform::format("%d.%u.%u", static_cast<int>(::getpid()), probes.fetch_add(1) + 1,
                                               static_cast<unsigned>(std::random_device{}()));
    platform::Value reply;
    int result = CommandParser::runWithConnection(selfAs<TYFileSystemRep>(), session, &reply, 0, "alivetest",
                                                  {TYPlainText(token)});
    if (operation && !running) operation->registerDescriptor(-1);
    lease.reset();
    if (!saved.active()) session->waitPolicy(saved);
    if (reply.isString() && containsString(reply.asString(), "lost connection", true, true)) result = 2;
    if (result == kCommandOK && !(reply.isString() && reply.asString() == "alive." + token + "\n")) result = 2;
    // A session that did not answer in step answers no later command either.
    if (result != kCommandOK) session->closeFile();
    return result == kCommandOK ? 1 : 2;
}

// ---- fields ------------------------------------------------------------------------------------------------

std::string TYRexecFileSystemRep::remoteShell() const {
    std::lock_guard guard(fieldLock_);
    return remoteShell_;
}

void TYRexecFileSystemRep::remoteShell(const std::string& path) {
    std::lock_guard guard(fieldLock_);
    remoteShell_ = path;
}

platform::Ref<TYRemoteFileHandle> TYRexecFileSystemRep::handle() const {
    std::lock_guard guard(fieldLock_);
    return handle_;
}

void TYRexecFileSystemRep::handle(const platform::Ref<TYRemoteFileHandle>& session) {
    platform::Ref<TYRemoteFileHandle> old;
    {
        std::lock_guard guard(fieldLock_);
        if (handle_ == session) return;
        old = std::move(handle_);
        handle_ = session;
    }
}

}   // namespace tessaray
