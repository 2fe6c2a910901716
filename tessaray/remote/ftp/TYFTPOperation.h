// The operation object of FTP sites: one file operation or transfer on a
// worker thread. It carries the operation's own reply buffer and code, the
// pending data socket and the transfer buffer, and sends its commands
// through the site's control-connection methods on its borrowed handles.
// Its parts:
// - TYFTPOperation.cpp: fields, command wrappers, the urgent abort, the
//   worker body and dispatcher, loading a folder listing;
// - TYFTPOperationData.cpp: data connections (passive, active, through a
//   SOCKS proxy) and the two receivers;
// - TYFTPFileSystemRepRecognition.cpp: the server test (home folder, SYST,
//   LIST discovery) and changing folders.
//
// Threads: the body runs on one worker; deallocateHandle (main thread)
// clears connStatus and shuts the pending data socket and the handles down,
// which ends a blocked accept, connect or read at once.
#pragma once

#include "platform/core/CalendarDate.h"
#include "tessaray/remote/ftp/TYFTPFileHandle.h"
#include "tessaray/remote/ftp/TYFTPFileSystemRep.h"
#include "tessaray/remote/shell/TYRexecOperation.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tessaray {

class TYTextContentCheck;

// The folder a PWD reply names (between its first and last double quote,
// trailing "/" removed, cut at a VMS ":["), or none; *isAbsolute tells
// whether it starts with "/". Works in place on the buffer.
std::optional<std::string> findDirInBuf(char* buffer, int* isAbsolute);
// The number of blank-separated words on the first line of the text.
int _columnCount(const char* text);
// The date of an MDTM reply (14 digits after the first blank, GMT), or none.
std::optional<platform::CalendarDate> _getMDateFromReturn(const char* reply);
// The number after the first blank of a SIZE reply (-1 when there is none).
double _getSizeFromReturn(const char* reply);
// The same, exactly (up to 2^64 - 1); none when there is none or it is larger.
std::optional<std::uint64_t> _getExactSizeFromReturn(const char* reply);
// The size a 150 reply states as "(N bytes)" (-1 when it states none).
double _getSizeFrom150(const char* reply);
// The same, exactly; none when it states none or a number above 2^64 - 1.
std::optional<std::uint64_t> _getExactSizeFrom150(const char* reply);

class TYFTPOperation : public TYRexecOperation {
public:
    TYFTPOperation();
    ~TYFTPOperation() override;

    // The site (connectionObject) as an FTP site; null when it is none.
    platform::Ref<TYFTPFileSystemRep> ftpSite() const;
    // The target handle as an FTP control connection.
    platform::Ref<TYFTPFileHandle> ftpTargetHandle() const;

    // --- commands -----------------------------------------------------------------------------------
    // The site's commandWithFlags with this operation's reply buffer, code and
    // connStatus; command() uses the target handle.
    int command(const std::string& text, const platform::Ref<TYFTPFileHandle>& handle);
    int command(const std::string& text);
    // The urgent abort: IAC IP, IAC as urgent data, DM and the command; with
    // needReply one reply is read into the reply buffer. A reply that has
    // not begun within kAbortReplyWait seconds (or the shorter network
    // time-out) is given up: the connection is closed.
    void abortCommand(const std::string& text, const platform::Ref<TYFTPFileHandle>& handle, int needReply);
    static constexpr double kAbortReplyWait = 5.0;
    // Appends "\n" and the last reply line (in the site's encoding) when the
    // reply buffer is not empty.
    void updateErrorString() override;

    // --- the worker -----------------------------------------------------------------------------------
    // Site terminated (before or while it runs) → Cancelled; otherwise
    // runCommand inside an exception guard, then the handles go back to
    // their pools.
    TYRetCode executeThreadCommand(const std::string& key, TYOpCode op, const platform::Ref<platform::Object>& arg,
                                   platform::Ref<platform::Object>* returnObject) override;
    // Op 37 (log-in and server test: the out object is the error text) and
    // op 38 (NOOP); other operations are not handled here yet (Done).
    TYRetCode runCommand(TYOpCode op, platform::Ref<platform::Object>* returnObject) override;
    // Cancel: connStatus 0, the pending data socket and the handles shut
    // down, then the inherited cancel.
    void deallocateHandle() override;

    // --- listings -------------------------------------------------------------------------------------
    // Lists the folder (or the current one for none) with the LIST command
    // into *data (the bytes and one NUL). 1 (the final reply, in code(), is
    // for the caller to judge), 2 failed, 5 the folder is gone or refused
    // (its reply appended to the error text), or initConn's result. A
    // listing cut at the most lines it may have gives its first lines (1,
    // and the server's answer to the closed data connection counts as
    // 226); one with a line, or bytes, beyond the limits fails (2, the
    // error text names the folder, the control connection is closed, and
    // listingRefused() is true until the next listing).
    int loadDir(const std::optional<std::string>& path, const std::string& listCommand, platform::Data* data,
                const platform::Ref<TYFTPFileHandle>& handle);
    int loadDir(const std::optional<std::string>& path, const std::string& listCommand, platform::Data* data);
    bool listingRefused() const {
        return listingEnd_ == ListingEnd::LineTooLong || listingEnd_ == ListingEnd::TooLarge;
    }
    // Whether the last listing was cut off: the connection closed (a final
    // reply 421 or 426) before the server said it was whole. loadDir gives
    // 1 with the final reply in code(), and the error text names the folder.
    bool listingCutOff() const { return listingEnd_ == ListingEnd::ServerClosed; }

    // --- the dispatcher's steps (TYFTPOperationDispatch.cpp) ---------------------------------------------
    // One attempt of op 3: the listing goes to *returnObject. 1, 2 (with the
    // server's reply in the error text), 4, 5 (the folder is gone).
    TYRetCode loadFolderAttempt(platform::Ref<platform::Object>* returnObject);
    // One attempt of any other op.
    TYRetCode dispatchOp(TYOpCode op, platform::Ref<platform::Object>* returnObject);
    // The dispatcher's small steps: the error text into the returned object,
    // the result of a walk, a failed step, one more connection.
    void giveBackError(platform::Ref<platform::Object>* returnObject);
    TYRetCode errorResult(platform::Ref<platform::Object>* returnObject);
    TYRetCode failedStep(platform::Ref<platform::Object>* returnObject);
    bool moreHandle(platform::Ref<platform::Object>* returnObject);
    // An op the op table does not give FTP sites: fails with its number.
    TYRetCode unknownOp(TYOpCode op, platform::Ref<platform::Object>* returnObject);
    // One op (or one family of ops) each, as dispatchOp runs them.
    TYRetCode setPermissionsOp(platform::Ref<platform::Object>* returnObject);
    TYRetCode renameEntryOp(platform::Ref<platform::Object>* returnObject);
    TYRetCode folderSizeOp(platform::Ref<platform::Object>* returnObject);
    TYRetCode serverCopyOp(TYOpCode op, platform::Ref<platform::Object>* returnObject);
    TYRetCode deleteOp(platform::Ref<platform::Object>* returnObject);
    TYRetCode newFolderOp(platform::Ref<platform::Object>* returnObject);
    // Lists the folder of a new entry again, on the op's connection.
    void listNewItem(const RepRef& item);
    TYRetCode newFileOp(platform::Ref<platform::Object>* returnObject);
    TYRetCode preparingPassOp(TYOpCode op, platform::Ref<platform::Object>* returnObject);
    TYRetCode serverPreparingPassOp(platform::Ref<platform::Object>* returnObject);
    TYRetCode transferPassOp(platform::Ref<platform::Object>* returnObject);
    TYRetCode resolveFolderLinksOp(platform::Ref<platform::Object>* returnObject);
    // Per-entry primitives of the recursive engine.
    TYRetCode removeRep(const RepRef& rep, const HandleRef& handle) override;
    TYRetCode makeRemoteDirectory(const std::string& name) override;
    TYRetCode setPermissions(int bits, const RepRef& rep) override;
    TYRetCode createSymbolicLinkFor(const RepRef& rep) override;
    std::optional<std::string> backupFileTransfer(const platform::Ref<TYFileTransfer>& node) override;
    TYRetCode removeBackupFile(const std::string& path) override;
    TYRetCode restoreBackup(const std::string& path, const RepRef& rep) override;
    // Reloads the folder's listing on the spot (on the source connection
    // when the folder belongs to the source site).
    TYRetCode synchronousValidate(const RepRef& rep) override;
    // Link resolution: the entry a link names (nil when unknown), and the
    // link's type from it (1, or 4 when cancelled).
    RepRef loadSingleLinktarget(const RepRef& rep) override;
    int resolveLinkRep(const RepRef& rep) override;
    // The command on a handle of another site (the source of a copy), with
    // that site's encoding; the reply goes to this operation's buffer.
    int command(const std::string& text, const platform::Ref<TYFTPFileHandle>& handle,
                const platform::Ref<TYFTPFileSystemRep>& site, int flags);
    // The source handle as an FTP control connection.
    platform::Ref<TYFTPFileHandle> ftpSourceHandle() const;

    // --- server-to-server copies (TYFTPOperationServerCopy.cpp) -------------------------------------------
    // Ops 13 (move), 14 (copy), 18 (duplicate): failures go to the error text.
    void servToServCopy(TYOpCode op);
    // One file from the source connection straight to the target
    // connection (PASV on the target, PORT on the source): 1 or 2.
    TYRetCode copyRep(const RepRef& rep, const std::string& newName) override;
    TYRetCode transferRemoteToRemote(const RepRef& rep, TYOpCode op) override;
    // A fresh source connection in place of a closed one, in srcDir: false
    // when none could be had (the reason in the error text).
    bool reopenSourceHandle();
    // The end of this operation's temporary names ("NAME.TY__<id>TMP").
    std::string temporarySuffix();
    // Removes a copy's temporary from the target connection's folder, found
    // by its stored name or else, where the server changed the name as it
    // stored it, by this operation's temporary suffix in the folder's names.
    // The reply buffer is kept.
    void removeTemporary(const std::string& stored);

    // --- file transfers (TYFTPOperationTransfer.cpp) ------------------------------------------------------
    // Each file moves in the phases of a TYFTPFileUpload or TYFTPFileDownload.
    // Upload of the local entry into the current remote folder (with newEmpty:
    // the remote entry of that full path is created empty). 1, 2 (the reason
    // in the error text), or initConn's result.
    TYRetCode transferLocalToRemote(const RepRef& rep, TYOpCode op, double size, int isNewEmpty) override;
    // Download of the remote entry (of the current remote folder) into
    // targetDir: 1 or 2. A download that ends with the connection lost
    // closes it, so that the next item of the pass takes a new one.
    TYRetCode transferRemoteToLocal(const RepRef& rep, TYOpCode op) override;
    // A closed control connection is replaced from the site's pool and
    // changed into srcDir. When no new one can be had, the reason is kept:
    // the later items of the pass fail with it, without trying again.
    TYRetCode renewLostConnection() override;
    // MDTM and SIZE of the entry into its date and size: 1, or 2 for the root.
    int fillDateAndSizeForRep(const RepRef& rep);
    // No resuming when the site always transfers text.
    int canResumeTransfer() override;
    // No resuming of a file that moves in text mode (by the site's transfer
    // type, without MacBinary).
    int canResumeFile(const RepRef& rep) override;
    // The MacBinary question after the preparing pass: 1.
    int preTransferFinished() override;

    // --- server recognition (TYFTPFileSystemRepRecognition.cpp) -----------------------------------------
    // Op 37: the home folder, SYST, and (with an initial folder) the LIST
    // command. 1, or 2 for a refused server (the error text says why).
    TYRetCode remoteTest();
    // The home folder, or none (the root "/" confirmed by CWD and PWD).
    std::optional<std::string> findHomeDir();
    // Finds the LIST command whose output the tokenizer understands: 1
    // found, 2 none worked, 4 cancelled, or the failing load's result.
    int findListCommand();
    // Changes folder, one component at a time with step: 1 or 2.
    int cdToDir(const std::string& path, const platform::Ref<TYFTPFileHandle>& handle, int needsStep);
    TYRetCode cdToDir(const std::string& path, const HandleRef& handle) override;
    int checkLinkFor(const RepRef& /*rep*/) override { return 0; }

    // --- data connections (TYFTPOperationData.cpp) --------------------------------------------------------
    // PASV, then a connection to the control connection's peer (through the
    // proxy: its CONNECT request with the 227 port) at the port named; null
    // on failure (the reason appended to the error text).
    TYSocketStreamPtr getPassivedataConn(const platform::Ref<TYFTPFileHandle>& handle);
    // Active set-up: a listening socket (or a proxy BIND) and PORT. 1
    // ready, 2 failed, 6 the proxy could not be reached.
    int initConn(const platform::Ref<TYFTPFileHandle>& handle);
    // Completes the active connection: the server's connection (only one
    // from the control connection's peer; others are closed unread) or the
    // proxy's second reply. Null on failure.
    TYSocketStreamPtr dataConn(const char* mode);
    // Opens a transfer's data connection: REST when restart > 0, then the
    // transfer command; 0 with *stream open, else the transfer's answer.
    int openTransferData(const platform::Ref<TYFTPFileHandle>& handle, long long restart,
                         const std::string& transferCommand, const char* mode, TYSocketStreamPtr* stream);
    // Closes the pending data socket.
    void closeData();
    // Every byte until the peer closes, plus one NUL (counted in the size),
    // within the listing limits (ftpListingLimits()): the lines past the
    // most a listing may have are not read (Cut); a line or a listing longer
    // than it may be stops the reading (LineTooLong, TooLarge), and what
    // was read is dropped. listingEnd() tells how it ended (ServerClosed:
    // loadDir found the connection closed before the listing was whole).
    platform::Data readTilEOF(TYSocketStream* stream);
    enum class ListingEnd { Whole, Cut, LineTooLong, TooLarge, ServerClosed };
    ListingEnd listingEnd() const { return listingEnd_; }
    // Copies what arrives on the data connection into the local file at its
    // position, at most limit bytes (-1: no limit; more sets *surplus and
    // writes nothing of the block that crossed it); *count grows by what
    // was written. 1 at the end of the data, 2 failed, stopped or timed out.
    int receiveIntoFile(int dataFD, int localFD, const std::string& path, long long limit, double* count,
                        bool* surplus);
    // Waits for the data connection under the operation's stop and the
    // network time-out; a time-out is remembered in dataTimedOut().
    ZNWaitResult waitForData(int fd, short events);
    bool dataTimedOut() const { return dataTimedOut_; }
    // Writes what arrives into the open local file from the start position;
    // with a line-end byte, each CR LF becomes that byte. 1 done, 2 failed.
    // The bytes read from the connection are counted in wireCount(). With a
    // content check, every block received is fed to it before it is
    // converted, and a block that is not text ends the copy with 3 (the
    // block is not written). With a limit of 0 or more, a block that takes
    // the bytes read past it ends the copy with 4 (the block is not written).
    int receiveBinary(TYSocketStream* stream, int localFD, const std::string& fileName, unsigned long startLocation,
                      char lineEnding, TYTextContentCheck* check = nullptr, long long limit = -1);

    // The six numbers of a 227 reply: address and port; none when the reply
    // has no "(h1,h2,h3,h4,p1,p2)".
    struct PassiveAddress {
        std::uint32_t address = 0;   // host byte order
        std::uint16_t port = 0;
    };
    static std::optional<PassiveAddress> parsePassiveReply(const char* reply);

    // --- fields -------------------------------------------------------------------------------------------
    char* reply_string() { return reply_string_.data(); }
    int code() const { return code_; }
    void code(int value) { code_ = value; }
    int ftp_fd() const { return ftp_fd_.load(); }
    std::vector<char>& xferbuf() { return xferbuf_; }
    int xferbufsize() const { return static_cast<int>(xferbuf_.size()); }
    int useMacBinary() const { return useMacBinary_; }
    void useMacBinary(int flag) { useMacBinary_ = flag; }
    std::uint64_t restartLocation() const { return restartLocation_; }
    std::uint64_t wireCount() const { return wireCount_; }
    void restartLocation(std::uint64_t offset) { restartLocation_ = offset; }
    // The address the last 227 reply named (for copies between two servers).
    std::optional<PassiveAddress> lastPassiveAddress() const { return lastPassive_; }

private:
    // A file transfer's phases keep its progress, reply code and data time-out here.
    friend class TYFTPFileTransfer;

    // Opens a listening socket for PORT, or the proxy connection for BIND.
    int openActive(const platform::Ref<TYFTPFileHandle>& handle, const platform::Ref<TYFTPFileSystemRep>& site);

    std::vector<char> reply_string_;
    std::atomic<int> ftp_fd_{-1};
    int code_ = 0;
    std::vector<char> xferbuf_;
    int useMacBinary_ = 0;
    std::uint64_t restartLocation_ = 0;
    std::uint64_t wireCount_ = 0;
    bool dataTimedOut_ = false;
    // Why a lost connection could not be replaced ("" while none failed).
    std::string unrenewedReason_;
    ListingEnd listingEnd_ = ListingEnd::Whole;
    // The folder the last cdToDir changed into (named by listing errors).
    std::string currentFolder_;
    // copyRep stores under a temporary name and renames a whole copy.
    bool copyUnderTemporaryName_ = true;
    std::optional<PassiveAddress> lastPassive_;
    // The control connection's peer address for checking active connections.
    platform::net::Address activePeer_;
    // Whether the pending ftp_fd is a proxy connection (BIND) rather than a listener.
    bool activeThroughProxy_ = false;
};

}   // namespace tessaray
