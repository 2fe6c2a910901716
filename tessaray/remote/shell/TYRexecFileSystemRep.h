// A shell site: a remote host reached by rexec, on which every file
// operation is a command typed into an interactive Bourne-compatible shell.
// Its parts:
// - TYRexecFileSystemRep.cpp: the session channel: the rexec client
//   (directly or through a SOCKS 4/4a proxy), the making and health test of
//   sessions for the site's pool, and the prompt set-up of a new session;
// - TYRexecFileSystemRepSite.cpp: the site itself: its settings and their
//   site-document keys, opening the site, the settings check (op 58) and
//   the volume list;
// - TYRexecFileSystemRepProbe.cpp: the probe of the remote environment
//   (shell, operating system and encoding, tool paths, listing flags, block
//   size, groups, the working folder ".tessaray").
//
// Threads: sessions are opened on whatever thread asks the pool (workers,
// the probe's thread); a cancel shuts the registered descriptor down, which
// ends a blocked connect or read at once. Opening the site and the settings
// check run on a worker; closing the site sets loadStatus to 0 from the main
// thread, and the probe stops at its next step. The text settings are
// guarded by the site's field lock, the numbers are atomic.
#pragma once

#include "tessaray/model/TYRemoteFileSystemRep.h"
#include "tessaray/operations/TYHandleOwner.h"
#include "tessaray/remote/shell/TYCommandArgument.h"
#include "tessaray/remote/shell/TYRemoteFileHandle.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessaray {

class TYRexecOperation;

// The outcome of opening one rexec connection.
struct TYRexecConnection {
    enum Status : int {
        OK = 0,
        NoSocket = -71,         // no socket could be made
        RequestTooLong = -73,   // user, password and command exceed the request buffer (nothing sent)
        SendFailed = -74,       // the request could not be sent whole
        ConnectFailed = -75,    // the connection to the host or the proxy failed
        NoStatus = -76,         // no status byte came
        SocksRejected = -91,
        SocksNoIdentd = -92,
        SocksIdentMismatch = -93,
        SocksNoAnswer = -94,     // the proxy did not answer 8 bytes
        SocksSendFailed = -95,   // the proxy request could not be sent
        SocksOther = -96,        // another refusal of the proxy (no text of its own)
        Refused = -1024,         // the server refused; its error line waits on fd
    };
    Status status = NoSocket;
    int fd = -1;           // connected (OK) or holding the server's line (Refused); else -1
    int errorNumber = 0;   // the system's error number of the failure
};

// The remote operating systems of shell sites (what the reply of "ostype"
// names), kept in the site's osType.
namespace codes {
enum TYRemoteOSType : int {
    RemoteDarwin = 3,
    RemoteSolaris = 4,
    RemoteSunOS = 5,
    RemoteIrix = 6,
    RemoteFreeBSD = 7,
    RemoteLinux = 9,
    RemoteHPUX = 10,
    RemoteAIX = 11,
    RemoteOSF = 12,
    RemoteNeXTSTEP = 13,
    RemoteAUX = 14,
    RemoteUltrix = 15,
    RemoteUnknown = 16,
};
}   // namespace codes
using TYRemoteOSType = codes::TYRemoteOSType;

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
    // Whether the last session asked for was refused by the server (a
    // refusal, or the connection closed without an answer): the user and
    // password were not taken.
    bool lastConnectionRefused() const { return lastConnectionRefused_; }
    // The message of a failed connection (the server's own line for Refused,
    // read from fd, which is then closed).
    std::string rexecMessage(const TYRexecConnection& connection) const;

    // --- the prompt set-up ----------------------------------------------------------------------
    // Brings a new session into the known state (standard error joined to
    // standard output, the prompt "]-]-]", no echo, line editing off) and runs
    // the template "initcommand". 1, or 2 with the reason appended.
    int initializeNewHandle(const platform::Ref<TYRemoteFileHandle>& handle, std::string* errorString);
    // The prompt recognised on the session, or none (see parseInitPromptFromSocket).
    std::optional<std::string> readInitPrompt(const platform::Ref<TYRemoteFileHandle>& handle, int echoOK,
                                              std::string* hostError = nullptr);
    // One read whose bytes are dropped (what the host printed before the
    // shell was ready), then parseInitPromptFromSocket. A daemon that logged
    // the user in and then could not start the shell (no home folder) says
    // why in a line marked with the byte 1: none, and the line in hostError.
    std::optional<std::string> readInitPromptFromSocket(int fd, int echoOK, std::string* hostError = nullptr);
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

    // --- the site (TYRexecFileSystemRepSite.cpp) -----------------------------------------------
    bool init() override;
    // 3: copies between two sites need equal styles.
    int transferStyle() const override { return 3; }
    std::string multipleRepClass() const override { return "TYRexecMultipleRep"; }
    std::string preferenceManagerClass() const override { return "TYRexecConnPrefManager"; }
    // The rep classes of the site's folders and files; directoryForPath
    // makes missing folders with the first.
    virtual TYFileRepClass directoryRepClass() const;
    virtual TYFileRepClass fileRepClass() const;
    TYFileRepClass folderRepClass() const override { return directoryRepClass(); }
    // The probed group list, as names.
    StringArray namedGroups() override;

    // The settings below are written after the base's keys and read before
    // them. Texts go out when set and come in when not empty; the yes/no
    // numbers go out as "YES" unless 0 (so -1, not probed, is "YES").
    std::optional<platform::Dictionary> stateDict() override;
    void loadDictValues(const platform::Dictionary& dict) override;

    // Opening the site (op 30, worker thread): the root rep, the probe, the
    // home rep. 1 open, 4 cancelled, 5 no root or home folder, else the
    // probe's result; the reason goes into *error.
    int loadHomeDirectory(std::string* error) override;
    // Op 58 is the settings check (the probe in verify mode; its error text
    // is handed back); every other op goes to the base.
    TYRetCode executeThreadCommand(const std::string& key, TYOpCode op, const platform::Ref<platform::Object>& arg,
                                   platform::Ref<platform::Object>* returnObject) override;
    // Starts the settings check on a worker, with a row of its own, unless
    // the site is closing (queued by the base after a successful opening).
    void verifyInitLoad() override;
    // The volume list again, on the probe session (one is borrowed from the
    // pool for it when the site holds none).
    void reinitFileSystem() override;
    // Closes and drops the probe session, then the base's cancel.
    void deallocateHandle() override;
    // Every pooled session is shut down (new ones start with the current
    // shell), then the viewers refresh.
    void updateViewers() override;
    // With the tool paths probed: the probe session, the login shell and
    // the tool settings are dropped; then the base's unload.
    void unload() override;

    // The volume list: every mount point of the free-space command becomes a
    // fixed-volume rep with volume information of the type the command
    // reports it under (asked for with "-t" or "-F", whichever the host
    // takes); mount points of no known type get the unknown type.
    void allocateFileSystems();
    // The mount points the free-space command lists (for the type, when
    // given); none without a free-space command or a text reply.
    std::optional<StringArray> getFileSystemsOfType(const std::optional<std::string>& type);

    // --- the probe (TYRexecFileSystemRepProbe.cpp) ------------------------------------------------
    // Learns the remote environment on the probe session. 1 done, 2 no
    // session or the block size unknown, 4 the site is closing, 5 a required
    // program or the scratch folder missing, 6 log-in or shell failure; the
    // reasons are appended to *error. isVerify: the settings check of an
    // open site (op 58).
    TYRetCode remoteTest(std::string* error, int isVerify);
    // 1 when every tool setting and every probed number is known.
    int isConfigComplete() const;
    // 5, with the text telling the user that the program is missing; 2
    // with "The host's reply was not understood" when the probe session no
    // longer answers in step (it is closed then).
    TYRetCode fatalErrorForPath(const std::string& program, std::string* error);
    // Chooses the login shell: the first candidate that logs in without
    // echo and is Bourne compatible; "/bin/sh" when none is.
    void findMeAGoodShell(std::string* error);
    TYRemoteOSType findOSType();
    // The code for a reply of "ostype" (any letter case; unknown for none).
    static TYRemoteOSType osTypeForReply(const std::string& reply);
    // The session encoding for the code: UTF-8, NeXTSTEP, Mac OS Roman, or
    // the given default.
    static platform::StringEncoding encodingForOSType(TYRemoteOSType type, platform::StringEncoding fallback);
    // The encoding called "default": the user default TYDefaultRemoteEncoding, UTF-8 when unset.
    static platform::StringEncoding defaultRemoteEncoding();
    // 1 for the super-user, 0 not; a reply that is no user-identity line keeps the current answer.
    int isRootTest();
    // The candidate when it exists, else the home folder the host names.
    std::string findHomeDir(const std::optional<std::string>& candidate);
    // The scratch folder: the candidate when it exists, else ".tessaray/tmp"
    // in the home folder (with its siblings "bin", "etc", "doc"), made when
    // missing; none with the reason appended.
    std::optional<std::string> findTempDir(const std::optional<std::string>& candidate, std::string* error);
    int createDirectory(const std::string& path);
    // Bytes per unit of the disk-usage command, or 0 with the reason appended.
    std::uint32_t findDirBlockSize(std::string* error);
    // The archiver, unzip and compressor paths (remote and matching local ones).
    void findremoteCompressProgram();
    // The known path when it exists on the host, else the program found by
    // the shell's type command or along the search path; none.
    std::optional<std::string> programPath(const std::optional<std::string>& knownPath,
                                           const std::optional<std::string>& name);
    std::optional<std::string> pathForCommandByType(const std::string& name);
    // The first entry of the search path holding the program (the path as it
    // is, not quoted); none when the session echoes.
    std::optional<std::string> pathForCommandByWalkPath(const std::string& name);
    // Whether something of the type (1 folder, 100 file, else anything)
    // exists at the path; on the session given, else the probe session.
    int fileExistsAtPath(const std::string& path, int type, const platform::Ref<TYRemoteFileHandle>& session);
    int fileExistsAtPath(const std::string& path, int type);
    int fileExistsAtPath(const std::string& path);
    // Sets the search path in the probe session (1 when that worked), or
    // without one reads it from the session into shellSearchPath (1).
    int setSearchPath(const std::optional<std::string>& path);
    int checkTypeWorks();
    // Whether the shell at the path (none: the running shell) is Bourne compatible.
    int isSHCompatible(const std::optional<std::string>& shellPath);
    // The first flag set whose long listing of "/" parses with a mode, an
    // owner, a group and a date; sets ownerNameLength from it. None when no
    // set does.
    std::optional<std::string> getLsFlags(const StringArray& candidates);
    // The first free-space command that works in its short form, else in
    // its long form (usesLongDF becomes 1); none.
    std::optional<std::string> dfTest(const StringArray& candidates);
    // Which date argument sets modification dates: 1 to 3, 0 none.
    int modifyDateTest();
    std::optional<StringArray> getGroups();
    // The width of the owner column in a long-listing line (from just after
    // the blank that follows the link count to the group's first character);
    // 0 when the line has no such columns.
    static int ownerColumnWidth(const std::string& line);
    // Whether the reply of "lsflagtest" holds a long-listing line of "/"
    // with a mode, an owner, a group and a date.
    virtual bool lsFlagsReplyParses(const std::string& reply);

    // --- operation front-ends (TYRexecFileSystemRepOps.cpp) -------------------------------------
    // Every request becomes an operation object of the site's family, filled
    // with what its dispatcher reads and started on a worker; the result
    // comes back to the row's target. Each answers 1 when the work was
    // started, 0 when nothing was started (the caller closes the row). Main
    // thread; the operation is not touched once started.
    // A new operation object for the row of the key, working on the site.
    virtual platform::Ref<TYRexecOperation> newOperation(const std::string& key,
                                                         const platform::Ref<TYFileSystemRep>& site);
    // Sets the op and, with detach, starts the operation on a worker; 1.
    int runCommand(TYOpCode op, const platform::Ref<TYRexecOperation>& operation, int detach);
    platform::Ref<TYOperationClass> operationClass() const override;
    int loadDirectory(const platform::Ref<TYFileRep>& rep, const std::string& key, TYOpCode op);
    int validateDirectory(const platform::Ref<TYFileRep>& rep, const std::string& key, TYOpCode op) override;
    // The listing run here, on a session of its own, then read into the folder.
    int listFolderNow(const platform::Ref<TYFileRep>& folder) override;
    // The same with the folder as the site's commands name it.
    int listFolderNow(const platform::Ref<TYFileRep>& folder, const std::string& commandPath);
    int getSizeInfoFor(const platform::Ref<TYGenericRep>& rep, const std::string& key) override;
    int getFileSystemInfoFor(const platform::Ref<TYFileRep>& rep, const std::string& key) override;
    int setPerms(int mode, const platform::Ref<TYGenericRep>& rep, int recursive, int changedFlag,
                 const std::string& key);
    int setPerms(int mode, const platform::Ref<TYGenericRep>& rep, int recursive, int changedFlag, int directories,
                 int files, const std::string& key) override;
    int setGroup(const std::string& group, const platform::Ref<TYGenericRep>& rep, const std::string& key,
                 int recursive) override;
    int setOwner(const std::string& owner, const platform::Ref<TYGenericRep>& rep, const std::string& key,
                 int recursive) override;
    int changeName(const platform::Ref<TYGenericRep>& rep, const std::string& newName, const std::string& key) override;
    int fileOp(TYOpCode op, const platform::Ref<TYFileRep>& target, const platform::Ref<TYGenericRep>& source,
               const std::string& key) override;
    int remoteToLocal(const platform::Ref<TYFileRep>& source, const platform::Ref<TYFileRep>& target, TYOpCode op,
                      const std::string& key) override;
    int localToRemote(const platform::Ref<TYGenericRep>& source, const platform::Ref<TYFileRep>& target, TYOpCode op,
                      const std::string& key) override;
    int remoteToRemoteStart(const platform::Ref<TYGenericRep>& source, const platform::Ref<TYFileRep>& target,
                            const std::string& key) override;
    int concludeRemoteToLocal(const platform::Ref<TYConnection>& object, TYOpCode op) override;
    int concludeLocalToRemote(const platform::Ref<TYConnection>& object, TYOpCode op) override;
    // The second phase of a copy between two sites, on the target site: the
    // prepared operation's session and error file become the source's, this
    // site becomes its site, and it runs again with the op.
    int concludeRemoteToRemote(const platform::Ref<TYConnection>& object, TYOpCode op) override;

    // --- fields ---------------------------------------------------------------------------------
    // The login shell started by rexec.
    std::string remoteShell() const;
    void remoteShell(const std::string& path);
    // The probe session.
    platform::Ref<TYRemoteFileHandle> handle() const;
    void handle(const platform::Ref<TYRemoteFileHandle>& session);
    // Remote programs, their flags, and the search path of every session
    // (empty: not set).
    std::string uuencodePath() const { return text(uuencodePath_); }
    void uuencodePath(const std::string& path) { text(uuencodePath_, path); }
    std::string uudecodePath() const { return text(uudecodePath_); }
    void uudecodePath(const std::string& path) { text(uudecodePath_, path); }
    std::string cpPath() const { return text(cpPath_); }
    void cpPath(const std::string& path) { text(cpPath_, path); }
    std::string cpFlags() const { return text(cpFlags_); }
    void cpFlags(const std::string& flags) { text(cpFlags_, flags); }
    std::string lsPath() const { return text(lsPath_); }
    void lsPath(const std::string& path) { text(lsPath_, path); }
    std::string lsFlags() const { return text(lsFlags_); }
    void lsFlags(const std::string& flags) { text(lsFlags_, flags); }
    std::string chgrpPath() const { return text(chgrpPath_); }
    void chgrpPath(const std::string& path) { text(chgrpPath_, path); }
    std::string chownPath() const { return text(chownPath_); }
    void chownPath(const std::string& path) { text(chownPath_, path); }
    std::string chmodPath() const { return text(chmodPath_); }
    void chmodPath(const std::string& path) { text(chmodPath_, path); }
    std::string dfCommand() const { return text(dfCommand_); }
    void dfCommand(const std::string& command) { text(dfCommand_, command); }
    std::string dfTypeFlag() const { return text(dfTypeFlag_); }
    void dfTypeFlag(const std::string& flag) { text(dfTypeFlag_, flag); }
    std::string shellSearchPath() const { return text(shellSearchPath_); }
    void shellSearchPath(const std::string& path) { text(shellSearchPath_, path); }
    // Probed numbers; -1 until probed.
    int typeWorks() const { return typeWorks_.load(); }
    void typeWorks(int flag) { typeWorks_.store(flag); }
    int eightBitClean() const { return eightBitClean_.load(); }
    void eightBitClean(int flag) { eightBitClean_.store(flag); }
    int usesCompress() const { return usesCompress_.load(); }
    void usesCompress(int flag) { usesCompress_.store(flag); }
    int usesLongDF() const { return usesLongDF_.load(); }
    void usesLongDF(int flag) { usesLongDF_.store(flag); }
    int modifyDateIndex() const { return modifyDateIndex_.load(); }
    void modifyDateIndex(int index) { modifyDateIndex_.store(index); }
    int ownerNameLength() const { return ownerNameLength_.load(); }
    void ownerNameLength(int width) { ownerNameLength_.store(width); }
    // The decimal number that makes scratch names unique to the site.
    int uniqueNumber() const { return uniqueNumber_; }

private:
    // The host named in log-in messages.
    std::string hostForMessages() const;
    std::string text(const std::string& field) const {
        std::lock_guard guard(fieldLock_);
        return field;
    }
    void text(std::string& field, const std::string& value) {
        std::lock_guard guard(fieldLock_);
        field = value;
    }
    // Runs the template on the probe session with a reply of its own.
    int run(const std::string& command, platform::Value* reply, const std::vector<TYCommandArgument>& arguments = {});
    // Takes a probe session from the pool (none with the reason appended).
    platform::Ref<TYRemoteFileHandle> takeProbeSession(std::string* error);
    // Gives the probe session back to the pool and forgets it; closed first with close.
    void releaseProbeSession(bool close);

    mutable std::mutex fieldLock_;
    std::string remoteShell_;
    platform::Ref<TYRemoteFileHandle> handle_;
    std::string uuencodePath_;
    std::string uudecodePath_;
    std::string cpPath_;
    std::string cpFlags_;
    std::string lsPath_;
    std::string lsFlags_;
    std::string chgrpPath_;
    std::string chownPath_;
    std::string chmodPath_;
    std::string dfCommand_;
    std::string dfTypeFlag_;
    std::string shellSearchPath_;
    std::atomic<int> typeWorks_{-1};
    std::atomic<int> eightBitClean_{-1};
    std::atomic<int> usesCompress_{-1};
    std::atomic<int> usesLongDF_{-1};
    std::atomic<int> modifyDateIndex_{-1};
    std::atomic<int> ownerNameLength_{-1};
    mutable std::atomic<bool> lastConnectionRefused_{false};
    // The number that makes the block-size scratch name unique to the site.
    const int uniqueNumber_;
};

}   // namespace tessaray
