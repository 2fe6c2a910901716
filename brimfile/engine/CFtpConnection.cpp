/*
 * Carries an FTP session over two sockets, one for commands and replies and one for data. Connect
 * opens the control socket; SendCmd and GetReply or GetCommandReply then take turns on it, and
 * PrepareDataConnection must set up the data socket before data is read, written or spliced. The
 * sockets wake up at intervals so that waiting loops notice a stop or a disconnect. Transfers
 * return a byte count, or a code at or below zero, with failures and stops explained in fError.
 * The reply and the buffers are shared, so a call can overwrite what an earlier one left.
 */
#include "brimfile/engine/CFtpConnection.h"

#include "brimfile/engine/MacRoman.h"
#include "brimfile/engine/CToken.h"
#include "brimfile/engine/TextFromResource.h"

#include "platform/core/Format.h"
#include "platform/net/Resolver.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <limits>
#include <string>

namespace brimfile {

using platform::net::Address;
using platform::net::Family;
using platform::net::Result;
using platform::net::Socket;
using platform::net::Status;

namespace {
constexpr int kMaxLine = CFtpConnection::kLineSize - 1;   // 515

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Copies at most limit bytes and a NUL.
void CopyText(char* out, const char* text, std::size_t limit) {
    // out must hold limit + 1 bytes, which is why callers pass one less than the size of their
    // array.
    std::size_t n = std::strlen(text);
    if (n > limit) n = limit;
    std::memcpy(out, text, n);
    out[n] = '\0';
}
}   // namespace

CFtpConnection::CFtpConnection() {
    fConnected.SetNotNewValue(false);
    fDisconnecting.SetNotNewValue(false);
}

// The pipe ends are plain descriptors, so they have to be closed by hand.
CFtpConnection::~CFtpConnection() { DropSplicedData(); }

// Splits "host : 2121" into "host" and the returned port 2121. Without a colon, or with one in
// first place, the whole text is the host and the port is 21. Digits are read up to the first
// other character, so "host:" gives 21 too.
int CFtpConnection::ParseAddress(const char* text, YString& outHost) {
    YString address(text);
    address.TrimWhite();
    int colon = address.Find(':');
    if (colon < 1) {
        outHost = address;
        return 21;
    }
    outHost = address.Left(colon);
    outHost.TrimWhite();
    YString portText(address.c_str(), colon + 1);
    portText.TrimWhite();
    long port = 0;
    for (const char* p = portText.c_str(); *p >= '0' && *p <= '9'; ++p) {
        port = port * 10 + (*p - '0');
        // Leaves the loop before a long run of digits can overflow port.
        if (port > 65535) break;
    }
    // Port 0, 65535 and anything beyond the port range mean the standard port.
    if (port < 1 || port > 65534) return 21;
    return static_cast<int>(port);
}

// Reads the six numbers after the parenthesis: four form the address, two the port. Port bytes 19
// and 137 give 19 * 256 + 137 = 5001. The outputs are written only once all six have been found.
bool CFtpConnection::ParsePassiveReply(const char* message, YString& outAddress, int& outPort) {
    CToken tokens(message);
    // The text before the parenthesis is skipped.
    if (!tokens.GetNextToken("(")) return false;
    std::string address;
    for (int i = 0; i < 4; ++i) {
        const char* number = tokens.GetNextToken(",.");
        if (!number) return false;
        if (i > 0) address += '.';
        address.append(number, std::strlen(number) < 3 ? std::strlen(number) : 3);
    }
    int bytes[2];
    for (int& byte : bytes) {
        const char* number = tokens.GetNextToken(",.)");
        if (!number) return false;
        byte = std::atoi(number) & 0xFF;
    }
    outAddress = address.c_str();
    outPort = bytes[0] * 256 + bytes[1];
    return true;
}

// Serves both connections. Without outSocket it opens the control connection: the text is parsed
// for a port, and flags, peer and local address are stored. With outSocket, as PassiveSetup calls
// it, host and port are taken as given and only the socket is handed over, so the control
// connection's state stays as it is.
bool CFtpConnection::Connect(const char* addressText, Socket* outSocket, int port) {
    YString host;
    if (!outSocket) {
        fServerAddress = addressText;
        fConnected.Set(false);
        fDisconnecting.Set(false);
        port = ParseAddress(addressText, host);
        fServerAddress = host;
    } else {
        host = addressText;
        host.TrimWhite();
    }

    int socketError = 0;
    Socket socket = Socket::stream(Family::IPv4, &socketError);
    if (!socket.isValid() || socket.fd() <= 0) {
        fError = FtpSockErr;
        return false;
    }
    // These time-outs turn a blocked call into a wake-up at which the loops look for a stop;
    // without them a silent server could hold a call indefinitely.
    socket.setReceiveTimeout(kSocketWakeUp);
    socket.setSendTimeout(kSocketWakeUp);

    Address target;
    if (IsLetter(host.c_str()[0])) {
        auto found = platform::net::lookupHost(host.c_str(), Family::IPv4);
        if (found.empty()) {
            fError = FtpSrvErr;
            return false;
        }
        target = found.front();
    } else {
        // Dotted IPv4 only; a text that is no such address can't be reached.
        auto parsed = Address::parse(host.c_str());
        if (!parsed || !parsed->isIPv4()) {
            fConnectTarget = host + ":" + std::to_string(port).c_str();
            fError = FtpConnErr;
            return false;
        }
        target = *parsed;
    }
    target = target.withPort(static_cast<std::uint16_t>(port));
    fConnectTarget = host + ":" + std::to_string(port).c_str();

    if (!ConnectSocket(target, socket)) return false;

    int nameError = 0;
    Address local = socket.localAddress(&nameError);
    if (nameError != 0 || !local.isValid()) {
        fError = FtpSockErr;
        return false;
    }
    if (fDisconnecting.Get()) {
        fError = FtpDiscErr;
        return false;
    }
    if (!outSocket) {
        fLocalAddress = local;
        Address peer = socket.peerAddress();
        // PassiveSetup connects to this address and AcceptDataConnection checks callers against
        // it, so the address connected to stands in when the socket can't name its peer.
        fServerPeer = peer.isValid() ? peer : target;
        fControlSocket = std::move(socket);
        // Bytes left over from an earlier connection would be read as the first reply of this one.
        fLeftoverLength = 0;
        fConnected.Set(true);
    } else {
        *outSocket = std::move(socket);
    }
    return true;
}

// Puts FtpConnErr in fError at the start, so a plain refusal needs no more code; StopReason
// replaces it with its own error and success clears it. The wait is cut into slices of
// kConnectWakeUp, with a look for a stop between them.
bool CFtpConnection::ConnectSocket(const Address& address, Socket& socket) {
    fError = FtpConnErr;
    Result r = socket.connect(address, kConnectWakeUp);
    while (r.status == Status::TimedOut || r.status == Status::Interrupted) {
        if (StopReason() != 0) return false;
        r = socket.waitConnected(kConnectWakeUp);
    }
    if (!r.ok()) return false;
    fError = FtpNoErr;
    return true;
}

bool CFtpConnection::Disconnect() {
    if (fControlSocket.isValid() && fConnected.Get()) {
        // The reply to QUIT is not waited for, and the short time-out keeps a stuck server from
        // holding up the close.
        fControlSocket.setSendTimeout(1.0);
        if (fControlSocket.pendingError() == 0) fControlSocket.send("QUIT\r\n", 6);
    }
    fControlSocket.close();
    CloseDataSocket();
    fLeftoverLength = 0;
    fConnected.Set(false);
    return true;
}

void CFtpConnection::CloseDataSocket() {
    fDataSocket.close();
    fListenSocket.close();
}

// Callers depend on the side effect: a pending disconnect or stop is written to fError. The
// disconnect wins if both are set. With neither, fError is left alone and 0 comes back.
long CFtpConnection::StopReason() {
    if (fDisconnecting.Get()) {
        fError = FtpDiscErr;
        return kIoDisconnect;
    }
    if (StopRequested()) {
        fError = FtpUserErr;
        return kIoStopped;
    }
    return 0;
}

// Waits until some bytes arrive, perhaps fewer than length. With wakeUps a time-out is returned as
// kIoWakeUp and the caller decides about stopping, as ReadLine does; without it the stop is
// checked here and the wait goes on.
long CFtpConnection::ReceiveSome(Socket& socket, char* buffer, std::size_t length, bool wakeUps) {
    for (;;) {
        if (!socket.isValid() || socket.pendingError() != 0) {
            fError = FtpClosedErr;
            return kIoFailed;
        }
        Result r = socket.receive(buffer, length);
        if (r.ok()) {
            // Called for fError alone: the bytes have arrived and are still returned, and the
            // caller can find the stop in fError.
            StopReason();
            return static_cast<long>(r.count);
        }
        switch (r.status) {
        case Status::Closed: return kIoClosed;
        case Status::TimedOut:
            if (wakeUps) return kIoWakeUp;
            if (long stop = StopReason()) return stop;
            continue;
        case Status::Interrupted: continue;
        default: fError = FtpRecvErr; return kIoFailed;
        }
    }
}

// Goes on from sent and keeps it up to date, so a caller that was woken up can call again: if 4 of
// 10 bytes went out, the next call starts at byte 4. Starting over would send bytes twice.
long CFtpConnection::SendBytes(Socket& socket, const char* data, std::size_t length, std::size_t& sent, bool wakeUps) {
    while (sent < length) {
        if (!socket.isValid() || socket.pendingError() != 0) {
            fError = FtpClosedErr;
            return kIoFailed;
        }
        Result r = socket.send(data + sent, length - sent);
        if (r.ok()) {
            sent += r.count;
            continue;
        }
        switch (r.status) {
        case Status::TimedOut:
            if (wakeUps) return kIoWakeUp;
            if (long stop = StopReason()) return stop;
            continue;
        case Status::Interrupted: continue;
        default: fError = FtpSendErr; return kIoFailed;
        }
    }
    StopReason();
    return static_cast<long>(sent);
}

long CFtpConnection::SendAllBytes(Socket& socket, const char* data, std::size_t length, bool control) {
    std::size_t sent = 0;
    long r = SendBytes(socket, data, length, sent);
    if (r < 0 && !control && fError == FtpSendErr) fError = FtpSendDataErr;
    return r;
}

std::string CFtpConnection::ServerText(const char* bytes) const {
    std::string text = bytes ? bytes : "";
    if (fMacRomanNames) {
        std::string utf8;
        if (MacRoman::ToUTF8(text, utf8)) return utf8;
    }
    return text;
}

std::string CFtpConnection::ServerBytes(const char* text) const {
    std::string bytes = text ? text : "";
    // What Mac Roman lacks becomes "?" (never a name of the server's own,
    // which all came in Mac Roman).
    return fMacRomanNames ? MacRoman::FromUTF8Lossy(bytes) : bytes;
}

// Sends one command line and leaves the reply to the caller. An argument is measured in the
// server's bytes, since conversion can change its length. A command too long or with a line break
// is refused before anything is sent, so the connection stays in step.
long CFtpConnection::SendCmd(const char* command, const char* argument) {
    const char* cmd = command ? command : "";
    std::string line;
    if (argument && *argument) {
        const std::string sent = ServerBytes(argument);
        if (std::strlen(cmd) + sent.size() > static_cast<std::size_t>(kMaxCommandLength)) {
            fError = FtpCmdTooLong;
            return kIoFailed;
        }
        line = std::string(cmd) + " " + sent;
    } else {
        line = cmd;
    }
    // A line break inside a name would start a second command: refused.
    if (line.find_first_of("\r\n") != std::string::npos) {
        fError = FtpCmdTooLong;
        return kIoFailed;
    }
    line += "\r\n";
    std::size_t sent = 0;
    double lastProgress = Now();
    for (;;) {
        std::size_t before = sent;
        long r = SendBytes(fControlSocket, line.data(), line.size(), sent, true);
        // The limit runs from the last byte taken, so a slow connection that still moves is not
        // given up.
        if (sent > before) lastProgress = Now();
        if (r != kIoWakeUp) {
            if (r == kIoClosed) fError = FtpSendErr;
            return r;
        }
        // The server takes nothing for a wake-up interval.
        if (DisconnectRequested()) {
            fError = FtpDiscErr;
            return kIoDisconnect;
        }
        // While a stop is being carried out, commands must still get through, so the request no
        // longer counts here.
        const bool stop = StopRequested() && !fCarryingOutStop;
        if (stop || Now() - lastProgress >= ReplyLimit()) {
            fError = stop ? FtpUserErr : FtpTimeoutErr;
            // Half a command on the wire can't be taken back.
            if (sent > 0) DropControlConnection();
            return stop ? kIoStopped : kIoFailed;
        }
    }
}

void CFtpConnection::DropControlConnection() {
    if (StopRequested()) fDroppedOnStop = true;
    fControlSocket.close();
    CloseDataSocket();
    fLeftoverLength = 0;
    // The window shows the connection closed at once, not at the next
    // command.
    fConnected.Set(false);
}

// A time-out that is set comes first, then the limit for carrying out a stop. Infinity means that
// the elapsed time never reaches the limit, and the wait can go on as long as the server needs.
double CFtpConnection::ReplyLimit() const {
    if (fReplyTimeout > 0) return fReplyTimeout;
    return fCarryingOutStop ? kStopReplyLimit : std::numeric_limits<double>::infinity();
}

// Returns the length of the next line, LF included, with the line NUL-terminated in fLineBuffer.
// One read may bring more: from "220 Hi", CR, LF, "331 " the first 8 bytes are returned and the
// last 4 wait in fLeftover for the next call. With patience above 0, kNoReply means that nothing
// came and the connection is still open.
long CFtpConnection::ReadLine(double patience) {
    int have = fLeftoverLength;
    std::memcpy(fLineBuffer, fLeftover, static_cast<std::size_t>(have));
    fLeftoverLength = 0;
    const double start = Now();
    double lastByte = start;
    for (;;) {
        auto* lf = static_cast<char*>(std::memchr(fLineBuffer, '\n', static_cast<std::size_t>(have)));
        if (lf) {
            int lineLength = static_cast<int>(lf - fLineBuffer) + 1;
            // NULs right after the line end are dropped; they would otherwise stand in front of
            // the next line's reply code.
            int rest = lineLength;
            while (rest < have && fLineBuffer[rest] == '\0') ++rest;
            fLeftoverLength = have - rest;
            std::memcpy(fLeftover, fLineBuffer + rest, static_cast<std::size_t>(fLeftoverLength));
            fLineBuffer[lineLength] = '\0';
            return lineLength;
        }
        if (have >= kMaxLine) {
            // No room left for the line end: ends as the connection's end does.
            fLineBuffer[kMaxLine] = '\0';
            return kIoClosed;
        }
        long n = ReceiveSome(fControlSocket, fLineBuffer + have, static_cast<std::size_t>(kMaxLine - have), true);
        if (n == kIoWakeUp) {
            // The server has been silent for a wake-up interval.
            if (DisconnectRequested()) {
                fError = FtpDiscErr;
                fLineBuffer[have] = '\0';
                return kIoDisconnect;
            }
            const bool stop = StopRequested() && !fCarryingOutStop;
            // Holds only while no byte has come: once a line has begun, leaving quietly would lose
            // its start, and the rest would be read as a line of its own.
            if (patience > 0 && have == 0 && (stop || Now() - start >= patience)) {
                fLineBuffer[0] = '\0';
                return kNoReply;
            }
            if (stop && fStopLeavesConnection && have == 0) {
                fError = FtpUserErr;
                fLineBuffer[0] = '\0';
                return kIoStopped;
            }
            // A reply given up on may still arrive and would be taken for the answer to the next
            // command, so the connection is dropped. The limit counts from the last byte received.
            if (stop || Now() - lastByte >= ReplyLimit()) {
                fError = stop ? FtpUserErr : FtpTimeoutErr;
                fLineBuffer[have] = '\0';
                DropControlConnection();
                return stop ? kIoStopped : kIoFailed;
            }
            continue;
        }
        if (n <= 0) {
            fLineBuffer[have] = '\0';
            return n;
        }
        have += static_cast<int>(n);
        lastByte = Now();
    }
}

// Reads one whole reply into fReply. After a first line such as "230-Hello", lines are appended
// until one has the code 230 and is not continued. If a wait with patience brings nothing, the
// previous reply is put back.
long CFtpConnection::GetReply(double patience) {
    CReply previous;
    if (patience > 0) previous = fReply;
    fReply.Reset();
    long r = ReadLine(patience);
    if (r == kNoReply) {
        fReply = previous;
        return kNoReply;
    }
    if (r == kIoClosed) fError = FtpClosedErr;
    if (r <= 0) return kReplyFailed;
    fReply.Decode(ServerText(fLineBuffer).c_str());
    if (fReply.fContinued) {
        const std::int32_t code = fReply.fCode;
        CReply line;
        for (;;) {
            r = ReadLine();
            if (r <= 0) {
                if (r == kIoClosed) fError = FtpClosedErr;
                return r;
            }
            line.Decode(ServerText(fLineBuffer).c_str());
            fReply.AppendToMessage(line.Message());
            if (line.fCode == code && !line.fContinued && !line.fEmpty) break;
        }
    }
    // With 421 the server announces that it is closing the control connection, so this counts as a
    // closed connection and not as an answer to the command.
    if (fReply.fCode == 421) {
        fError = FtpClosedErr;
        return kReplyFailed;
    }
    return 1;
}

// Passes over 1xx replies, which only announce that another reply follows, and stops at the final
// one or at a failure.
long CFtpConnection::GetCommandReply() {
    for (;;) {
        long r = GetReply();
        if (r <= 0 || fReply.fClass != kReplyPreliminary) return r;
    }
}

bool CFtpConnection::PassiveSetup() {
    if (SendCmd("PASV") <= 0) return false;
    if (GetCommandReply() <= 0) return false;
    if (fReply.fCode != 227) {
        fError = FtpReplyErr;
        return false;
    }
    YString named;
    int port = 0;
    if (!ParsePassiveReply(fReply.Message(), named, port)) {
        fError = FtpInitErr;
        return false;
    }
    fDataPort = static_cast<std::uint16_t>(port);
    // The data connection goes to the server of the control connection,
    // whatever address the reply names.
    return Connect(fServerPeer.text().c_str(), &fDataSocket, port);
}

bool CFtpConnection::ActiveSetup() {
    int error = 0;
    // The listener takes the address the control connection goes out
    // from, the one PORT names: no other interface of this computer offers it.
    if (!fLocalAddress.isIPv4()) {
        fError = FtpSockErr;
        return false;
    }
    Socket listener = Socket::stream(Family::IPv4, &error);
    // Port 0 lets the system choose a free port, which is read back below.
    if (!listener.isValid() || !listener.bind(fLocalAddress.withPort(0)).ok()) {
        fError = FtpSockErr;
        return false;
    }
    // Listening has to start before PORT is sent, since the server may connect as soon as it knows
    // the port.
    if (!listener.listen(1).ok()) {
        fError = FtpInitErr;
        return false;
    }
    Address bound = listener.localAddress(&error);
    if (error != 0 || !bound.isValid()) {
        fError = FtpSockErr;
        return false;
    }
    fDataPort = bound.port();
    fListenSocket = std::move(listener);
    const std::uint8_t* a = fLocalAddress.bytes();
    char argument[64];
    // The port goes out as two bytes, the high one first: 50000 becomes 195,80, as 195 * 256 + 80
    // = 50000.
    std::snprintf(argument, sizeof argument, "%d,%d,%d,%d,%d,%d", a[0], a[1], a[2], a[3], fDataPort >> 8,
                  fDataPort & 0xFF);
    if (SendCmd("PORT", argument) <= 0 || GetCommandReply() <= 0) {
        fListenSocket.close();
        return false;
    }
    if (fReply.fClass != kReplyCompletion) {
        fListenSocket.close();
        fError = FtpReplyErr;
        return false;
    }
    return true;
}

// Waits for the server to connect to the listener from ActiveSetup. A connection from another host
// is closed and the wait goes on. The listener is closed on each way out, so the port does not
// stay open.
bool CFtpConnection::AcceptDataConnection() {
    Socket accepted;
    for (;;) {
        Address peer;
        Result r = fListenSocket.accept(accepted, kSocketWakeUp, &peer);
        if (r.ok()) {
            // Only the server of the control connection may connect.
            if (peer.sameHost(fServerPeer)) break;
            accepted.close();
            continue;
        }
        if (r.status == Status::TimedOut || r.status == Status::Interrupted) {
            if (StopReason() != 0) {
                fListenSocket.close();
                return false;
            }
            continue;
        }
        fError = FtpInitErr;
        fListenSocket.close();
        return false;
    }
    fListenSocket.close();
    accepted.setReceiveTimeout(kSocketWakeUp);
    accepted.setSendTimeout(kSocketWakeUp);
    fDataSocket = std::move(accepted);
    return true;
}

// The data side is made ready before the command goes out: connected in passive mode, listening in
// active mode. In active mode the connection is accepted only after the server has agreed to the
// command, since a refusal would leave nothing to wait for.
bool CFtpConnection::PrepareDataConnection(const char* command, const char* argument) {
    CloseDataSocket();
    if (fPassive ? !PassiveSetup() : !ActiveSetup()) return false;
    if (SendCmd(command, argument) <= 0) return false;
    // GetCommandReply would be wrong here: it would pass over the 1xx reply and wait for the final
    // one, which normally comes only after the data has been moved.
    if (GetReply() <= 0) return false;
    if (fReply.fClass != kReplyPreliminary && fReply.fClass != kReplyCompletion) {
        fError = FtpReplyErr;
        return false;
    }
    if (!fPassive) return AcceptDataConnection();
    return true;
}

// Reads in behind the first offset bytes, which stay as they are. The NUL after the data can land
// at index kDataSize, so fDataBuffer must be at least one byte longer than that.
long CFtpConnection::GetData(int offset) {
    if (offset < 0) offset = 0;
    if (offset > kDataSize) offset = kDataSize;
    long n = ReceiveSome(fDataSocket, fDataBuffer + offset, static_cast<std::size_t>(kDataSize - offset));
    if (n < 0 && fError == FtpRecvErr) fError = FtpRecvDataErr;
    fDataBuffer[offset + (n > 0 ? n : 0)] = '\0';
    return n;
}

long CFtpConnection::GetDataInto(char* buffer, long length) {
    if (!buffer || length <= 0) return 0;
    long n = ReceiveSome(fDataSocket, buffer, static_cast<std::size_t>(length));
    if (n < 0 && fError == FtpRecvErr) fError = FtpRecvDataErr;
    return n;
}

// Moves data from the socket into a pipe inside the kernel, without a copy through fDataBuffer.
// The pipe is made on first use and kept. Take the returned count out with SpliceDataOut before
// the next call, or old bytes will stand in front of new ones.
long CFtpConnection::SpliceDataIn(long length) {
    if (length <= 0) return 0;
    if (fSplicePipe[0] < 0) {
        if (::pipe2(fSplicePipe, O_CLOEXEC) != 0) {
            fSplicePipe[0] = fSplicePipe[1] = -1;
            fError = FtpRecvDataErr;
            return kIoFailed;
        }
        // A larger pipe moves more per call; the default size works too.
        ::fcntl(fSplicePipe[1], F_SETPIPE_SZ, kSplicePipeSize);
    }
    for (;;) {
        if (!fDataSocket.isValid()) {
            fError = FtpClosedErr;
            return kIoFailed;
        }
        ssize_t n = ::splice(fDataSocket.fd(), nullptr, fSplicePipe[1], nullptr, static_cast<std::size_t>(length),
                             SPLICE_F_MOVE | SPLICE_F_MORE);
        if (n > 0) {
            StopReason();
            return static_cast<long>(n);
        }
        if (n == 0) return kIoClosed;
        if (errno == EINTR) continue;
        // The socket's receive time-out: the wake-up interval.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (long stop = StopReason()) return stop;
            continue;
        }
        fError = FtpRecvDataErr;
        return kIoFailed;
    }
}

// Moves count bytes from the pipe to fd. On EINVAL, CopySplicedData takes over with the count
// still left, so pieces already written are not written again.
bool CFtpConnection::SpliceDataOut(int fd, long count) {
    while (count > 0) {
        const long piece = count < kSpliceWriteSize ? count : kSpliceWriteSize;
        ssize_t n = ::splice(fSplicePipe[0], nullptr, fd, nullptr, static_cast<std::size_t>(piece),
                             SPLICE_F_MOVE | SPLICE_F_MORE);
        if (n > 0) {
            count -= n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EINVAL) return CopySplicedData(fd, count);
        // What is left in the pipe is of no use any more.
        DropSplicedData();
        return false;
    }
    return true;
}

bool CFtpConnection::CopySplicedData(int fd, long count) {
    // A descriptor that takes no splice: through fDataBuffer.
    while (count > 0) {
        ssize_t n =
            ::read(fSplicePipe[0], fDataBuffer, static_cast<std::size_t>(count < kDataSize ? count : kDataSize));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            DropSplicedData();
            return false;
        }
        count -= n;
        // A write may take less than asked: if 3000 of 8000 bytes go out, the next round writes
        // the other 5000.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(fd, fDataBuffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                DropSplicedData();
                return false;
            }
            done += w;
        }
    }
    return true;
}

// Closing both ends discards what is still in the pipe. The -1 marks let a second call do nothing
// and make SpliceDataIn open a new pipe.
void CFtpConnection::DropSplicedData() {
    for (int& end : fSplicePipe) {
        if (end >= 0) ::close(end);
        end = -1;
    }
}

long CFtpConnection::PutData(long count) {
    if (count <= 0) return 0;
    if (count > kDataSize) count = kDataSize;
    return SendAllBytes(fDataSocket, fDataBuffer, static_cast<std::size_t>(count), false);
}

// count is a length in fTextBuffer, after line ends were converted, not one in fDataBuffer.
// Without that buffer, as in a binary upload, nothing is sent.
long CFtpConnection::PutDataFromTmp(long count) {
    if (count <= 0 || !fTextBuffer) return 0;
    if (count > kTextBufferSize) count = kTextBufferSize;
    return SendAllBytes(fDataSocket, fTextBuffer.get(), static_cast<std::size_t>(count), false);
}

// The returned pointer leads to fErrorText, so the next call replaces the text behind it.
const char* CFtpConnection::ErrorName() {
    YString text = ErrorText(fError, fReply, fServerAddress, fConnectTarget);
    CopyText(fErrorText, text.c_str(), sizeof fErrorText - 1);
    return fErrorText;
}

YString CFtpConnection::ErrorText(BrimfileError code, const CReply& reply, const YString& serverAddress,
                                  const YString& connectTarget) {
    char out[512];
    if (code == FtpReplyErr) {
        CopyText(out, reply.Message(), sizeof out - 1);
        return YString(out);
    }
    char text[513];
    CopyText(text, TextFromResource(BrimfileErrorKey(code)), 512);
    // The server address is an argument of the text, never a format itself.
    const YString& named = code == FtpConnErr && !connectTarget.IsEmpty() ? connectTarget : serverAddress;
    // Only a text with a % goes through format. For FtpConnErr the argument is the host and port
    // last tried, which may be those of a data connection.
    std::string formatted = std::strchr(text, '%') ? platform::format(text, named.c_str()) : text;
    CopyText(out, formatted.c_str(), sizeof out - 1);
    return YString(out);
}

}   // namespace brimfile
