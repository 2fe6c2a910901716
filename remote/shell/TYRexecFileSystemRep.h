// A shell site: a remote host reached by rexec, on which every file
// operation is a command typed into an interactive Bourne-compatible shell.
// This part holds the session channel: the rexec client (directly or
// through a SOCKS 4/4a proxy), the making and health test of sessions for
// the site's pool, and the prompt set-up of a new session.
//
// Threads: sessions are opened on whatever thread asks the pool (workers,
// the probe's thread); a cancel shuts the registered descriptor down, which
// ends a blocked connect or read at once.
#pragma once

#include "model/TYRemoteFileSystemRep.h"
#include "operations/TYHandleOwner.h"
#include "remote/shell/TYRemoteFileHandle.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace tessaray {

// The outcome of opening one rexec connection.
struct TYRexecConnection {
    enum Status : int {
        OK = 0,
        NoSocket = -71,            // no socket could be made
        RequestTooLong = -73,      // user, password and command exceed the request buffer (nothing sent)
        SendFailed = -74,          // the request could not be sent whole
        ConnectFailed = -75,       // the connection to the host or the proxy failed
        NoStatus = -76,            // no status byte came
        SocksRejected = -91,
        SocksNoIdentd = -92,
        SocksIdentMismatch = -93,
        SocksNoAnswer = -94,       // the proxy did not answer 8 bytes
        SocksSendFailed = -95,     // the proxy request could not be sent
        SocksOther = -96,          // another refusal of the proxy (no text of its own)
        Refused = -1024,           // the server refused; its error line waits on fd
    };
    Status status = NoSocket;
    int fd = -1;           // connected (OK) or holding the server's line (Refused); else -1
    int errorNumber = 0;   // the system's error number of the failure
};

class TYRexecFileSystemRep : public TYRemoteFileSystemRep {
public:
    // The rexec request is built in a buffer of this size.
    static constexpr std::size_t kRequestSize = 2048;
    // The server's error line is kept up to this many bytes.
    static constexpr std::size_t kServerLineSize = 1024;
    // The prompt every session is set to.
    static constexpr const char* kPrompt = "]-]-]";

    TYRexecFileSystemRep();
    ~TYRexecFileSystemRep() override;

    std::string protocolName() const override { return "UNIX"; }
    // The "tcp" port of the service "exec", else 512.
    std::uint16_t defaultProtocolPort() const override;
    // 1: new sessions get the prompt set-up.
    virtual int needInitPrompt() const { return 1; }

    // --- the rexec client ---------------------------------------------------------------------
    // The request: an empty port string, the user name, the password (a
    // leading 0x80 byte dropped) and "exec <shell> -i" ("-if" for a zsh), each
    // closed by a zero byte; the shell path is quoted as one word. None when
    // it does not fit kRequestSize.
    std::optional<std::string> rexecRequest() const;
    // Opens a connection: through the proxy when the site uses one, then the
    // request and its status byte. The descriptor is registered with the
    // owner while it is opened (a cancel shuts it down); it stays registered
    // on success and with Refused, and is unregistered on every other failure.
    TYRexecConnection rexecConnect(TYHandleOwner* owner) const;
    // The same with the result as one int: a connected socket, a negative
    // code of TYRexecConnection, or -(1024 + socket) when the server refused
    // and its error line waits on that socket.
    int ourexec(TYHandleOwner* owner) const;
    // A session on a new rexec connection, or none with the reason appended
    // to *errorString (the owner's descriptor is then set to -1).
    platform::Ref<TYRemoteFileHandle> getRexecSocket(std::string* errorString, TYHandleOwner* owner) const;
    // The message of a failed connection (the server's own line for Refused,
    // read from fd, which is then closed).
    std::string rexecMessage(const TYRexecConnection& connection) const;

    // --- the prompt set-up ----------------------------------------------------------------------
    // Brings a new session into the known state (standard error joined to
    // standard output, the prompt "]-]-]", no echo, line editing off) and runs
    // the template "initcommand". 1, or 2 with the reason appended.
    int initializeNewHandle(const platform::Ref<TYRemoteFileHandle>& handle, std::string* errorString);
    // The prompt recognised on the session, or none (see parseInitPromptFromSocket).
    std::optional<std::string> readInitPrompt(const platform::Ref<TYRemoteFileHandle>& handle, int echoOK);
    // One read whose bytes are dropped (what the host printed before the
    // shell was ready), then parseInitPromptFromSocket.
    std::optional<std::string> readInitPromptFromSocket(int fd, int echoOK);
    // Sends the set-up line and three probe lines and finds the prompt in
    // the answers; a session that echoes its input is rejected (commandEcho
    // becomes 1) unless echoOK. None on failure; errno holds the reason.
    std::optional<std::string> parseInitPromptFromSocket(int fd, int echoOK);
    // Replaces the probe session's shell with another one and sets it up again.
    int execNewShell(const std::string& shellPath, std::string* errorString);

    // --- the pool's delegate ----------------------------------------------------------------------
    // A connected and set-up session, or none with the reason in *userData.
    platform::Ref<TYRevolvingObjectProtocol> newRevolvingObjectFor(const platform::Ref<ZNRevolvingArray>& pool,
                                                                   const platform::Ref<platform::Object>& owner,
                                                                   std::string* userData) override;
    // The base test, then the template "alivetest": 2 when the session is
    // dead (a reply holding "lost connection"), else the template's result.
    int testHandle(const platform::Ref<TYRevolvingObjectProtocol>& handle) override;

    // --- fields ---------------------------------------------------------------------------------
    // The login shell started by rexec.
    std::string remoteShell() const;
    void remoteShell(const std::string& path);
    // The probe session.
    platform::Ref<TYRemoteFileHandle> handle() const;
    void handle(const platform::Ref<TYRemoteFileHandle>& session);

    // --- listing settings (read by the file reps) ---------------------------------------------
    // The flag set of the listing command; "F" in it means names carry the
    // type markers of ls -F.
    std::string lsFlags() const;
    void lsFlags(const std::string& flags);
    // The width of the owner column of long listings; 0 when not fixed, -1
    // when not probed.
    int ownerNameLength() const { return ownerNameLength_.load(); }
    void ownerNameLength(int width) { ownerNameLength_.store(width); }
    // Folders (and every other entry) of the site are TYRexecFileReps.
    TYFileRepClass folderRepClass() const override;

private:
    // The host named in log-in messages.
    std::string hostForMessages() const;

    mutable std::mutex fieldLock_;
    std::string remoteShell_;
    platform::Ref<TYRemoteFileHandle> handle_;
    std::string lsFlags_;
    std::atomic<int> ownerNameLength_{-1};
};

} // namespace tessaray
