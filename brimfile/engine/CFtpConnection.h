// The control and data connections of one FTP client and everything below
// the command level: connecting with a cancellable wait, passive and active
// data connections, command lines, replies, data blocks and the error code.
// Every socket call that could block wakes at least every 0.2 s to look at
// the stop request of the running command and the disconnect request.
//
// A control exchange that is given up halfway (a stop request while the
// server is silent, or a reply that does not come within the reply time-out)
// leaves the replies out of step with the commands: the control connection
// is closed then, and the next command fails with FtpClosedErr.
#pragma once

#include "brimfile/engine/BrimfileError.h"
#include "brimfile/engine/CReply.h"
#include "brimfile/engine/CThread.h"
#include "brimfile/engine/YString.h"

#include "platform/core/Clock.h"
#include "platform/net/Address.h"
#include "platform/net/Socket.h"

#include <cstdint>
#include <memory>
#include <string>

namespace brimfile {

class CFtpConnection : public CThread {
public:
    static constexpr int kLineSize = 516;    // a reply line: 515 bytes and a NUL
    static constexpr int kDataSize = 8192;   // one data block
    static constexpr int kSplicePipeSize = 1024 * 1024;
    // Spliced bytes go into a file in pieces of at most this size: a larger
    // write makes the file system take large blocks of free memory for its
    // pages, which in a virtual machine may have to be faulted in from the
    // host first (measured: downloads into a file up to ten times slower
    // now and then, with 1 MiB pieces).
    static constexpr long kSpliceWriteSize = 128 * 1024;
    static constexpr int kTextBufferSize = 2 * kDataSize + 1;
    static constexpr int kMaxCommandLength = 1000;   // command plus argument
    static constexpr double kSocketWakeUp = 0.2;     // seconds
    static constexpr double kConnectWakeUp = 0.2;    // seconds
    // How long a control reply (or the send of a command line) may stay
    // silent before the command fails with FtpTimeoutErr: the default of
    // the fReplyTimeout setting, in seconds.
    static constexpr double kDefaultReplyTimeout = 120.0;

    // Results of the reads and sends below zero or at zero (a count of
    // bytes otherwise).
    static constexpr long kIoDisconnect = -3;   // the connection is being closed (fError FtpDiscErr)
    static constexpr long kIoStopped = -2;      // a stop request (fError FtpUserErr)
    static constexpr long kIoFailed = -1;       // a failure, fError says which
    static constexpr long kIoClosed = 0;        // the end of the connection
    // GetReply's result when no reply could be read, or the reply was 421.
    static constexpr long kReplyFailed = -4;
    // GetReply's result when an optional reply did not come (fError kept).
    static constexpr long kNoReply = -5;

    CFtpConnection();
    ~CFtpConnection() override;

    // Without an out socket: opens the control connection to the address text
    // ("host" or "host:port"). With one: opens a data connection to the
    // address and the given port into it. True on success; fError says why not.
    bool Connect(const char* address, platform::net::Socket* outSocket = nullptr, int port = 21);
    // Sends QUIT without waiting for the reply when connected, closes both
    // sockets and clears the connected flag. Always true.
    bool Disconnect();
    void CloseDataSocket();
    // Sets up a data connection (PASV or PORT), sends the command with its
    // argument and reads one reply of class 1 or 2; in active mode it then
    // accepts the server's connection.
    bool PrepareDataConnection(const char* command, const char* argument);

    // Sends one command line; the result is positive on success.
    long SendCmd(const char* command, const char* argument = nullptr);
    // Reads one reply (single- or multi-line) into fReply; positive on success.
    // With a patience (seconds on the engine's clock) the reply is optional:
    // when nothing of it arrives within that time, or a stop request comes
    // while the server is silent, the result is kNoReply, and fError, fReply
    // and the connection stay as they were.
    long GetReply(double patience = 0);
    // Reads replies until one whose class is not 1 arrives.
    long GetCommandReply();

    // Receives into fDataBuffer at the offset; the count, 0 at the end of the
    // data, negative on failure.
    long GetData(int offset = 0);
    // The same into a buffer of the caller's (downloads take larger blocks
    // than fDataBuffer holds); no NUL is added.
    long GetDataInto(char* buffer, long length);
    // Moves up to length bytes of the data connection into a pipe of the
    // connection's, without copying them through user space: the count, 0
    // at the end of the data, negative on failure (as GetData).
    long SpliceDataIn(long length);
    // Moves the count bytes that SpliceDataIn took into the descriptor
    // (for a regular file, straight into its pages); false when they could
    // not all be written. DropSplicedData forgets them instead.
    bool SpliceDataOut(int fd, long count);
    void DropSplicedData();
    // Sends that many bytes of fDataBuffer / fTextBuffer on the data connection.
    long PutData(long count);
    long PutDataFromTmp(long count);

    // The localized text of fError (the reply's message for FtpReplyErr), in
    // a buffer that the next call overwrites.
    const char* ErrorName();
    // The same for any code, reply and server address; at most 511 bytes.
    // A connection that could not be made names the host and port it went
    // to (connectTarget) when one is given.
    static YString ErrorText(BrimfileError code, const CReply& reply, const YString& serverAddress,
                             const YString& connectTarget = YString());

    // The port from the ":port" part of an address text: 21 when there is
    // none or it lies outside 1..65534. The host part goes into outHost.
    static int ParseAddress(const char* text, YString& outHost);
    // Reads a 227 reply's message into address text and port; false when a
    // number is missing.
    static bool ParsePassiveReply(const char* message, YString& outAddress, int& outPort);

    BrimfileError fError = FtpNoErr;
    CReply fReply;
    bool fPassive = false;
    // The server names its files in Mac Roman: names and replies are read
    // into UTF-8 when they arrive and sent back in Mac Roman. Otherwise
    // (UTF-8 servers) their bytes pass as they are.
    bool fMacRomanNames = false;
    // A text of the server (a reply, a listing line) as the program's text,
    // and the program's text as the server takes it.
    std::string ServerText(const char* bytes) const;
    std::string ServerBytes(const char* text) const;
    // Seconds a control reply may stay silent (a setting; 0 for no limit).
    double fReplyTimeout = kDefaultReplyTimeout;

    platform::net::Socket fControlSocket;
    platform::net::Socket fDataSocket;
    std::uint16_t fDataPort = 0;            // host order
    platform::net::Address fLocalAddress;   // local end of the control connection
    platform::net::Address fServerPeer;     // remote end of the control connection

    int fLeftoverLength = 0;
    char fLeftover[kLineSize] = {};
    CProtected<bool> fDisconnecting;
    char fLineBuffer[kLineSize] = {};
    char fDataBuffer[kDataSize + 1] = {};
    std::unique_ptr<char[]> fTextBuffer;   // ASCII uploads only
    CProtected<bool> fConnected;
    bool fLoggingIn = false;   // while cmdCONN and cmdLOGN run
    YString fServerAddress;
    YString fConnectTarget;   // "host:port" of the last connection tried

protected:
    // Whether the window asked to disconnect, or the command to stop.
    bool DisconnectRequested() { return fDisconnecting.Get(); }
    bool StopRequested() { return ThreadShouldStop(); }
    // The time on the engine's clock (the system's unless a test gives
    // another): the transfer rate and the reply time-outs read it.
    double Now() const { return fClock ? fClock->now() : platform::SystemClock::shared().now(); }

    // One line of the control connection into fLineBuffer: its length,
    // kIoClosed at the end of the connection (or for a line too long), a
    // negative kIo result on failure. A silence longer than fReplyTimeout
    // fails with FtpTimeoutErr; a stop request ends a silence with
    // FtpUserErr; both close the control connection. With a patience (see
    // GetReply) a line of which nothing arrives gives kNoReply instead.
    long ReadLine(double patience = 0);
    // Closes both connections after an exchange that was given up halfway.
    void DropControlConnection();
    // How long a silent server is waited for.
    double ReplyLimit() const;
    // Whether the connection was closed because of a stop request (the
    // command's later failures then stem from the stop).
    bool fDroppedOnStop = false;
    // While set, a stop request that comes while the server is silent ends
    // the wait with kIoStopped (fError FtpUserErr) and leaves the
    // connection open, for the caller to abort what runs.
    bool fStopLeavesConnection = false;
    // While set, a stop is being carried out (ABOR, the removal of a
    // partial file): stop requests no longer end waits, the reply time-out
    // (or kStopReplyLimit without one) does.
    bool fCarryingOutStop = false;
    static constexpr double kStopReplyLimit = 30.0;

    const platform::Clock* fClock = &platform::SystemClock::shared();

private:
    bool ConnectSocket(const platform::net::Address& address, platform::net::Socket& out);
    bool PassiveSetup();
    bool ActiveSetup();
    bool AcceptDataConnection();
    // Whether the worker is to give up a wait: kIoDisconnect (FtpDiscErr)
    // while the connection is being closed, kIoStopped (FtpUserErr) on a
    // stop request, with fError set; 0 to go on.
    long StopReason();
    // Low-level send and receive with the time-out classification: a count,
    // or kIoDisconnect, kIoStopped, kIoFailed, kIoClosed. With wakeUps every
    // time-out returns kIoWakeUp instead, for the caller to decide.
    static constexpr long kIoWakeUp = -6;
    long ReceiveSome(platform::net::Socket& socket, char* buffer, std::size_t length, bool wakeUps = false);
    long SendBytes(platform::net::Socket& socket, const char* data, std::size_t length, std::size_t& sent,
                   bool wakeUps = false);
    long SendAllBytes(platform::net::Socket& socket, const char* data, std::size_t length, bool control);
    // SpliceDataOut's way for a descriptor that takes no splice.
    bool CopySplicedData(int fd, long count);

    platform::net::Socket fListenSocket;
    char fErrorText[512] = {};
    int fSplicePipe[2] = {-1, -1};   // read end, write end
};

}   // namespace brimfile
