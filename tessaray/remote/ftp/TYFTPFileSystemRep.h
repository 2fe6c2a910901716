// An FTP site: one FTP server, reached over control connections (one per
// pooled session) and data connections per listing or transfer. It derives
// from the shell site and replaces its session, capability answers and
// settings with FTP ones. Its parts:
// - TYFTPFileSystemRep.cpp: the site itself: its fields, the facts learned
//   about the server (listing style, LIST command, "total" lines, vendor),
//   capability answers, site-document keys, unloading;
// - TYFTPFileSystemRepOpen.cpp: opening the site (log-in and server test on
//   the site's first operation object);
// - the control connection, log-in and server recognition (files of their
//   own, see their sections below).
//
// Threads: the site is opened on a worker; the server facts are written by
// the workers of later operations and read by others (atomics for numbers,
// the field lock for texts).
#pragma once

#include "tessaray/model/TYFTPTransferTypeSite.h"
#include "tessaray/remote/ftp/TYFTPFileHandle.h"
#include "tessaray/remote/shell/TYRexecFileSystemRep.h"

#include <atomic>
#include <mutex>
#include <string>

namespace tessaray {

class TYFTPOperation;

namespace codes {

// The class of an FTP reply: the first digit of its code, as the control
// connection's commands answer it (0 and below: no stream, or the write
// failed).
enum TYFTPReplyClass : int {
    PositivePreliminary = 1,   // also: sent without waiting for a reply
    PositiveCompletion = 2,
    PositiveIntermediate = 3,   // more is needed (PASS after USER, RNTO after RNFR)
    TransientNegative = 4,      // also: the connection ended before a reply
    PermanentNegative = 5,
};

// How the server lays out its LIST output; 0 until known.
enum TYFTPStyle : int {
    FTPStyleUnknown = 0,
    FTPStyleDOS = 1,                // "01-02-03  04:05PM  <DIR>  name"
    FTPStyleUnix = 2,               // ls -l
    FTPStyleUnixDefaultPerms = 3,   // ls -l, mode 0 read as 0666 (parser only, never set)
    FTPStyleFixedColumns = 4,       // NAME     EXT  ... blocks  mm/dd/yy  hh:mm:ss
    FTPStyleVMSDir = 5,             // VMS with ".DIR;" names
    FTPStyleVMSOther = 6,           // VMS, other forms (read as Unix)
    FTPStyleGenericMac = 7,         // one name per line, folders end in "/"
    FTPStyleNetPresenz = 8,
    FTPStyleWebTen = 9,
    FTPStyleNameOnly = 10,   // one name per line (parser only, never set)
    FTPStyleWebSTAR = 11,
    FTPStyleUnixNoGroup = 12,   // ls -l without the group column
    FTPStyleNetWare = 13,
    FTPStyleMacNoOwner = 15,   // owner and group columns hold nothing ("Zyndo's Macos")
};

// Whether files of a Mac server travel as MacBinary.
enum TYMacBinaryMode : int {
    MacBinaryNotApplicable = 0,   // not a Mac server
    MacBinaryAsk = 1,
    MacBinaryAlways = 2,
    MacBinaryNever = 3,
};

}   // namespace codes
using TYFTPReplyClass = codes::TYFTPReplyClass;
using TYFTPStyle = codes::TYFTPStyle;
using TYMacBinaryMode = codes::TYMacBinaryMode;

class TYFTPFileSystemRep : public TYRexecFileSystemRep, public TYFTPTransferTypeSite {
public:
    TYFTPFileSystemRep();
    ~TYFTPFileSystemRep() override;

    // ===== the site (site share) =====================================================================
    // The inherited set-up, then: separator "/", directory block size 1,
    // MacBinary mode Ask, the transfer type of TYDefaultFTPTransferStyle and
    // the -a flag of TYFTPUseAFlag.
    bool init() override;

    std::string protocolName() const override { return "FTP"; }
    // 2: copies between two sites need equal styles.
    int transferStyle() const override { return 2; }
    // With the firewall toolkit on, TYDefaultFTPFirewallPort; else the "tcp"
    // port of the service "ftp"; 21 when that is missing or out of range.
    std::uint16_t defaultProtocolPort() const override;
    // The FTP operation class (its folder reps are TYFTPFileRep).
    platform::Ref<TYOperationClass> operationClass() const override;
    platform::Ref<TYOperationClass> protocolClass() const override { return operationClass(); }
    std::string fileHandleClass() const override { return "TYFTPFileHandle"; }
    std::string multipleRepClass() const override { return "TYFTPMultipleRep"; }
    std::string preferenceManagerClass() const override { return "TYFTPConnPrefManager"; }
    TYFileRepClass directoryRepClass() const override;
    TYFileRepClass fileRepClass() const override;

    // Neither compresses, sets groups or owners, nor moves to the Trash (the
    // op table's FTP answers).
    TYSiteKind siteKind() const override { return TYSiteKind::FTP; }
    int hasSymbolicLinks() const override { return 0; }
    int hasAvailableSpace() const override { return 0; }
    int needCompressCompatibilityCheck() const override { return 0; }
    // Only listings that show modes: styles 2, 3, 9, 11 and 12.
    int hasPermissions() const override;
    // A site whose document was never stored.
    int isNewConnection() const override { return storedVersion() == 0 ? 1 : 0; }
    // FTP connections never age out: ignored.
    void persistentConnTimeout(int /*minutes*/) override {}
    using TYRemoteFileSystemRep::persistentConnTimeout;
    // No volume list, no settings check.
    void verifyInitLoad() override {}
    void reinitFileSystem() override {}

    // The inherited keys, then TYFTPMacBinaryMode, TYFTPFileTransferType,
    // TYFTPAccount (when set), TYFTPUseAFlag, FTPPassiveConnection, and the
    // password of an anonymous site.
    std::optional<platform::Dictionary> stateDict() override;
    // The inherited keys; user "anonymous" marks the site anonymous (and,
    // without TYMonitoresDocs, turns document monitoring off); then the FTP
    // keys that are present.
    void loadDictValues(const platform::Dictionary& dict) override;

    // Opening the site (op 30, worker thread): the root rep, the log-in and
    // server test (op 37) on initOp, the home rep. 1 open, 4 cancelled, 5 no
    // root or home folder, else the server test's result; the reason goes
    // into *error. (TYFTPFileSystemRepOpen.cpp)
    int loadHomeDirectory(std::string* error) override;
    // The operations the inherited front-ends start are FTP operations.
    // (TYFTPFileSystemRepOpen.cpp)
    platform::Ref<TYRexecOperation> newOperation(const std::string& key,
                                                 const platform::Ref<TYFileSystemRep>& site) override;
    // Cancels initOp, then the inherited cancel.
    void deallocateHandle() override;
    // Drops the vendor, the account and initOp, then the inherited unload.
    void unload() override;
    // The inherited completion, then initOp is dropped.
    void operationFinished(const std::string& key, const platform::Ref<platform::Object>& data,
                           TYRetCode retCode) override;
    using TYRexecFileSystemRep::operationFinished;

    // --- server facts and settings ------------------------------------------------------------------
    TYFTPStyle ftpStyle() const { return ftpStyle_.load(); }
    // Stores the style; styles 1 to 6 and 12 to 14 are no Mac servers
    // (MacBinary mode 0); styles 1 to 8 and 11 to 14 limit a new site's pool
    // to 2 connections.
    void ftpStyle(TYFTPStyle style);
    int hasTotal() const { return hasTotal_.load(); }
    void hasTotal(int flag) { hasTotal_.store(flag); }
    std::string dirCommand() const { return text(dirCommand_); }
    void dirCommand(const std::string& command) { text(dirCommand_, command); }
    std::string ftpAccountName() const { return text(ftpAccountName_); }
    void ftpAccountName(const std::string& account) { text(ftpAccountName_, account); }
    std::string serverVendorName() const { return text(serverVendorName_); }
    void serverVendorName(const std::string& vendor) { text(serverVendorName_, vendor); }
    int needPWDConfirm() const { return needPWDConfirm_.load(); }
    void needPWDConfirm(int flag) { needPWDConfirm_.store(flag); }
    int needsDirStepping() const { return needsDirStepping_.load(); }
    void needsDirStepping(int flag) { needsDirStepping_.store(flag); }
    // 0 unknown, 1 the server answers SIZE (MDTM), 2 it does not.
    int hasSizeCommand() const { return hasSizeCommand_.load(); }
    void hasSizeCommand(int flag) { hasSizeCommand_.store(flag); }
    int hasMDTMCommand() const { return hasMDTMCommand_.load(); }
    void hasMDTMCommand(int flag) { hasMDTMCommand_.store(flag); }
    // 0 unknown, 1 the server renames (RNFR, RNTO), 2 it does not: uploads
    // then go straight to their own name.
    int hasRenameCommand() const { return hasRenameCommand_.load(); }
    void hasRenameCommand(int flag) { hasRenameCommand_.store(flag); }
    TYMacBinaryMode macBinaryMode() const { return macBinaryMode_.load(); }
    void macBinaryMode(TYMacBinaryMode mode) { macBinaryMode_.store(mode); }
    // The operation that opened the site (kept until that row ends).
    platform::Ref<TYFTPOperation> initOp() const;
    void initOp(const platform::Ref<TYFTPOperation>& op);
    TYFTPTransferType ftpTransferType() const override { return ftpTransferType_.load(); }
    void ftpTransferType(TYFTPTransferType type) override { ftpTransferType_.store(type); }
    // List with "-a".
    int useAFlag() const { return useAFlag_.load(); }
    void useAFlag(int flag) { useAFlag_.store(flag); }

    // ===== operation front-ends (front-end share, TYFTPFileSystemRepOps.cpp) ==========================
    // Each request becomes an FTP operation under the caller's key, started
    // on a worker: 1 started, 0 refused or not started. Paths are plain (FTP
    // commands take them as they are). Main thread.
    int loadDirectory(const platform::Ref<TYFileRep>& rep, const std::string& key, TYOpCode op);
    int validateDirectory(const platform::Ref<TYFileRep>& rep, const std::string& key, TYOpCode op) override;
    // The listing run here on a connection of the pool, which reads it into the folder.
    int listFolderNow(const platform::Ref<TYFileRep>& folder) override;
    int getSizeInfoFor(const platform::Ref<TYGenericRep>& rep, const std::string& key) override;
    // Op 9: FTP has no free-space figures (the operation does nothing).
    int getFileSystemInfoFor(const platform::Ref<TYFileRep>& rep, const std::string& key) override;
    int setPerms(int mode, const platform::Ref<TYGenericRep>& rep, int recursive, int changedFlag,
                 const std::string& key);
    int setPerms(int mode, const platform::Ref<TYGenericRep>& rep, int recursive, int changedFlag, int directories,
                 int files, const std::string& key) override;
    // Posted on the main thread, with the site as object, when the site's
    // MacBinary mode changes outside its preference pane (the transfer
    // question answered "Always"): a pane showing the site shows it at once.
    static constexpr const char* kMacBinaryModeChanged = "TYFTPMacBinaryModeChanged";
    // Not supported: 2, nothing started.
    int setGroup(const std::string& group, const platform::Ref<TYGenericRep>& rep, const std::string& key,
                 int recursive) override;
    int setOwner(const std::string& owner, const platform::Ref<TYGenericRep>& rep, const std::string& key,
                 int recursive) override;
    // Op 10: the parent path in srcDir, the new name in targetDir.
    int changeName(const platform::Ref<TYGenericRep>& rep, const std::string& newName, const std::string& key) override;
    // Copy, move and duplicate need two connections at once; compress and
    // the Trash are refused; links start as they are (nothing to do).
    int fileOp(TYOpCode op, const platform::Ref<TYFileRep>& target, const platform::Ref<TYGenericRep>& source,
               const std::string& key) override;

    // ===== control connection, log-in, server recognition (connection share) =========================
    // (TYFTPFileSystemRepControl.cpp) Commands answer the reply class (the
    // first digit of the last reply line): 1 to 5; 2 also when reading
    // stopped because the run flag left 1 or the site is closing; 4 (code
    // 421, with a reply line saying the server closed the connection) when
    // the connection ended before a reply; 0 without a stream or
    // for an empty command; negative when the write failed; 1 when no reply
    // was asked for. Reply buffers are replyBufferSize() bytes and hold the
    // reply's last line (carriage returns removed, the line feed kept).
    static int replyBufferSize();
    // Flags of commandWithFlags: read the reply (else send only).
    static constexpr int kReadReply = 1;
    // A command whose text holds CR, LF or NUL is refused with this class,
    // nothing sent, the code 501 and this text in the reply buffer.
    static constexpr int kRefusedClass = TYFTPReplyClass::PermanentNegative;
    static constexpr const char* kRefusedText = "Command not sent: it holds a line break or NUL character\n";
    int commandWithFlags(const std::string& command, int flags, const platform::Ref<TYFTPFileHandle>& handle,
                         char* buffer, int* code, std::atomic<int>* runFlag);
    // With a scratch buffer and loadStatus as run flag; 1 at once (nothing
    // sent) when the site has terminated.
    int command(const std::string& command, const platform::Ref<TYFTPFileHandle>& handle);
    // Reads one reply; expectClose: the end of the stream is the awaited end
    // (code 221, result 0) rather than a lost connection (421, 4).
    int getReply(int expectClose, const platform::Ref<TYFTPFileHandle>& handle, char* buffer, int* code,
                 std::atomic<int>* runFlag);
    int getReply(int expectClose, const platform::Ref<TYFTPFileHandle>& handle);
    // A connected and logged-in control connection in *handle: 1; 2 the
    // socket was not wrapped or the connection was lost during log-in; 5 no
    // socket or log-in refused; 6 connect failure, proxy refusal or a
    // negative greeting (a 4xx greeting is tried four times, 2 s apart).
    int allocateFTPHandle(std::string* error, platform::Ref<TYFTPFileHandle>* handle, TYHandleOwner* owner);
    // USER, PASS and ACCT as the replies ask: 1 logged in, 2 connection lost
    // right after, 5 refused (the server's line appended to *error).
    int ftpLogin(const platform::Ref<TYFTPFileHandle>& handle, std::string* error);
    // The pool's factory: a logged-in handle or null, the reason in *userData.
    platform::Ref<TYRevolvingObjectProtocol> newRevolvingObjectFor(const platform::Ref<ZNRevolvingArray>& pool,
                                                                   const platform::Ref<platform::Object>& owner,
                                                                   std::string* userData) override;
    // 1 usable (or the site closing), 2 not: the handle is valid and NOOP
    // answers without a lost connection.
    int testHandle(const platform::Ref<TYRevolvingObjectProtocol>& handle) override;
    // NOOP under the taker's run flag (an operation's, or this site's):
    // a stop or the network time-out ends the wait and drops the handle.
    int testHandleForOwner(const platform::Ref<TYRevolvingObjectProtocol>& handle,
                           const platform::Ref<platform::Object>& owner) override;
    // Marks the site terminated, shuts every pooled connection down (which
    // ends blocked reads), then the inherited close.
    void closeConnection() override;
    // The trace form of a command: "PASS <skipped>" / "ACCT <skipped>" for those.
    static std::string traceText(const std::string& command);
    // The bytes sent for a command (CR LF added, the site's encoding when
    // not UTF-8, 0xFF doubled); none when it holds CR, LF or NUL.
    std::optional<std::string> wireBytes(const std::string& command) const;

private:
    std::string text(const std::string& field) const {
        std::lock_guard guard(ftpFieldLock_);
        return field;
    }
    void text(std::string& field, const std::string& value) {
        std::lock_guard guard(ftpFieldLock_);
        field = value;
    }

    mutable std::mutex ftpFieldLock_;
    // Guarded by ftpFieldLock_.
    std::string dirCommand_;
    std::string ftpAccountName_;
    std::string serverVendorName_;
    platform::Ref<TYFTPOperation> initOp_;

    std::atomic<TYFTPStyle> ftpStyle_{TYFTPStyle::FTPStyleUnknown};
    std::atomic<int> hasTotal_{0};
    std::atomic<int> needPWDConfirm_{0};
    std::atomic<int> needsDirStepping_{0};
    std::atomic<int> hasSizeCommand_{0};
    std::atomic<int> hasMDTMCommand_{0};
    std::atomic<int> hasRenameCommand_{0};
    std::atomic<TYMacBinaryMode> macBinaryMode_{TYMacBinaryMode::MacBinaryAsk};
    std::atomic<TYFTPTransferType> ftpTransferType_{TYFTPTransferType::FTPTransferBinary};
    std::atomic<int> useAFlag_{0};
};

}   // namespace tessaray
