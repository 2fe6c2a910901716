// The control and data connections of one FTP client and everything below
// the command level: connecting with a cancellable wait, passive and active
// data connections, command lines, replies, data blocks and the error code.
// Every socket call that could block wakes at least every 0.8 s to look at
// the stop request of the running command and the disconnect request.
#pragma once

#include "ftpclient/engine/BrimfileError.h"
#include "ftpclient/engine/CReply.h"
#include "ftpclient/engine/CThread.h"
#include "ftpclient/engine/YString.h"

#include "platform/net/Address.h"
#include "platform/net/Socket.h"

#include <cstdint>
#include <memory>

namespace brimfile {

class CFtpConnection : public CThread {
public:
    static constexpr int kLineSize = 516;        // a reply line: 515 bytes and a NUL
    static constexpr int kDataSize = 8192;       // one data block
    static constexpr int kTextBufferSize = 2 * kDataSize + 1;
    static constexpr int kMaxCommandLength = 1000;   // command plus argument
    static constexpr double kSocketWakeUp = 0.8;     // seconds
    static constexpr double kConnectWakeUp = 1.0;    // seconds

    // Results of the reads and sends below zero or at zero (a count of
    // bytes otherwise).
    static constexpr long kIoDisconnect = -3;   // the connection is being closed (fError FtpDiscErr)
    static constexpr long kIoStopped = -2;      // a stop request (fError FtpUserErr)
    static constexpr long kIoFailed = -1;       // a failure, fError says which
    static constexpr long kIoClosed = 0;        // the end of the connection
    // GetReply's result when no reply could be read, or the reply was 421.
    static constexpr long kReplyFailed = -4;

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
    long GetReply();
    // Reads replies until one whose class is not 1 arrives.
    long GetCommandReply();

    // Receives into fDataBuffer at the offset; the count, 0 at the end of the
    // data, negative on failure.
    long GetData(int offset = 0);
    // The same into a buffer of the caller's (downloads take larger blocks
    // than fDataBuffer holds); no NUL is added.
    long GetDataInto(char* buffer, long length);
    // Sends that many bytes of fDataBuffer / fTextBuffer on the data connection.
    long PutData(long count);
    long PutDataFromTmp(long count);

    // The localized text of fError (the reply's message for FtpReplyErr), in
    // a buffer that the next call overwrites.
    const char* ErrorName();
    // The same for any code, reply and server address; at most 511 bytes.
    static YString ErrorText(BrimfileError code, const CReply& reply, const YString& serverAddress);

    // The port from the ":port" part of an address text: 21 when there is
    // none or it lies outside 1..65534. The host part goes into outHost.
    static int ParseAddress(const char* text, YString& outHost);
    // Reads a 227 reply's message into address text and port; false when a
    // number is missing.
    static bool ParsePassiveReply(const char* message, YString& outAddress, int& outPort);

    BrimfileError fError = FtpNoErr;
    CReply fReply;
    bool fPassive = false;

    platform::net::Socket fControlSocket;
    platform::net::Socket fDataSocket;
    std::uint16_t fDataPort = 0;                 // host order
    platform::net::Address fLocalAddress;        // local end of the control connection
    platform::net::Address fServerPeer;          // remote end of the control connection

    int fLeftoverLength = 0;
    char fLeftover[kLineSize] = {};
    CProtected<bool> fDisconnecting;
    char fLineBuffer[kLineSize] = {};
    char fDataBuffer[kDataSize + 1] = {};
    std::unique_ptr<char[]> fTextBuffer;         // ASCII uploads only
    CProtected<bool> fConnected;
    bool fLoggingIn = false;
    YString fServerAddress;

protected:
    // Whether the window asked to disconnect, or the command to stop.
    bool DisconnectRequested() { return fDisconnecting.Get(); }
    bool StopRequested() { return ThreadShouldStop(); }

    // One line of the control connection into fLineBuffer: its length,
    // kIoClosed at the end of the connection (or for a line too long), a
    // negative kIo result on failure.
    long ReadLine();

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
    // or kIoDisconnect, kIoStopped, kIoFailed, kIoClosed.
    long ReceiveSome(platform::net::Socket& socket, char* buffer, std::size_t length);
    long SendBytes(platform::net::Socket& socket, const char* data, std::size_t length, std::size_t& sent);
    long SendAllBytes(platform::net::Socket& socket, const char* data, std::size_t length, bool control);

    platform::net::Socket fListenSocket;
    char fErrorText[512] = {};
};

} // namespace brimfile
