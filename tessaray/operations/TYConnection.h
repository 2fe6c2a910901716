// One running file operation or transfer: the object behind an
// operations-panel row and the thread target that the worker runner calls.
// It carries the operation's code and parameters, its source and target
// reps and folders, the connections it borrows from the sites' pools, the
// progress counters the row displays, the running status every loop polls
// for cancelling, the error text, and the transfer plan.
//
// Each protocol family derives its own class and overrides the primitives
// at the end of this class, whose base versions fail or do nothing.
//
// Threads:
// - The body runs on one worker thread. The main thread cancels
//   (deallocateHandle, opCancelled, later reallyDeallocateHandle) and reads
//   the progress through the pointers handed out by addresses().
// - Every change of the progress counters and texts, and every reading of
//   them (the row's, and the getters here), holds the global threadLock.
//   Texts are changed in place, so the handed-out pointers stay valid while
//   the row owns the object.
// - connStatus is atomic: 1 running, 0 cancelled or stopped (once, for good).
// - A cancel shuts the worker's connections down, which wakes a blocked
//   call; the worker closes what it opened (see TYHandleOwner).
// - The other fields are set by the starter before the worker runs, or by
//   the worker; their accessors are safe from any thread.
#pragma once

#include "tessaray/framework/ZNFileHandle.h"
#include "tessaray/model/OpObjectProtocol.h"
#include "tessaray/model/TYFileRep.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYModelTypes.h"
#include "tessaray/operations/TYHandleOwner.h"
#include "tessaray/operations/TYOperationContext.h"
#include "tessaray/operations/TYThreadTarget.h"
#include "platform/core/Object.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessaray {

namespace codes {

// The run state of an operation object (connStatus). Every loop of a worker
// polls it and ends with TYRetCode::Cancelled once it is no longer Running.
enum TYConnStatus : int {
    Stopped = 0,   // cancelled or stopped, once and for good
    Running = 1,
};

}   // namespace codes

using TYConnStatus = codes::TYConnStatus;

class TYFileTransfer;

class TYConnection : public platform::Object, public OpObjectProtocol, public TYHandleOwner, public TYThreadTarget {
public:
    using HandleRef = platform::Ref<ZNFileHandle>;
    using SiteRef = platform::Ref<TYFileSystemRep>;
    using RepRef = platform::Ref<TYFileRep>;

    // Running, no error text, display type 4, sizes unknown, no file percent.
    TYConnection();
    // Gives the connections back (releaseHandle).
    ~TYConnection() override;
    TYConnection(const TYConnection&) = delete;
    TYConnection& operator=(const TYConnection&) = delete;

    // --- creation -----------------------------------------------------------
    // A new operation object of class T for the process key on the site,
    // given to the key's row (which owns it from then on). Creation and
    // attachment hold _opLock.
    template <class T = TYConnection>
    static platform::Ref<T> newConnectionForKey(const std::string& key, const SiteRef& site) {
        std::lock_guard guard(opLock());
        auto object = platform::make<T>();
        object->attachToRow(key, site);
        return object;
    }
    // The lock that serialises creation and attachment of operation objects.
    static std::mutex& opLock();

    // --- progress (worker) ------------------------------------------------------
    // Total := size; both byte counts and both averages := 0.
    void setTotalTransferSize(double size);
    double totalTransferSize() const;
    void totalTransferSize(double size) { setTotalTransferSize(size); }
    // A new current file: its name and size, no bytes yet, its start time
    // now (and the transfer's, the first time); then a panel refresh is
    // asked for on the main thread.
    void setCurrentFile(const std::string& name, double size);
    // Adds n bytes to the file and the total and computes percents, rates
    // and times left. Rates and times need a whole second elapsed and some
    // bytes done (0 and "" before); a file of size 0 is 100 %, a size not
    // known leaves the percent as it was.
    void addToBytesTransferred(double n);
    // The current file is complete (a percent of 101, "cannot be measured",
    // stays).
    void fileTransferFinished();
    // The whole transfer is complete; the texts are emptied.
    void totalTransferFinished();
    // A percent of 0 or more becomes the file and the total percent; a
    // message replaces the progress message.
    void reportProgress(int percent, const std::optional<std::string>& message);
    void reportProgress(const std::string& message) { reportProgress(-1, message); }

    // --- error text ---------------------------------------------------------------
    // Appends a session's error reply: everything before its last line break,
    // after a line break, taken through the site's character encoding.
    // Answers 1 when nothing was added (a text of at most one character, a
    // bare status reply "0\n" or "1\n", a text without a line break), 2 when
    // the text was added, or when it begins with a zero byte (not added).
    int appendErrorStringWithString(const std::string& text);
    // A text (a string value) as above; null answers 1; data is decoded in
    // the site's encoding first.
    int appendErrorStringWithData(const platform::Ref<platform::Object>& object);
    // Adds the session's last error text (nothing here; the FTP family adds
    // the server's last reply).
    virtual void updateErrorString();
    // Appends a text to errorString as it is.
    void addToErrorString(const std::string& text);

    // --- connections --------------------------------------------------------------
    // Gets targetHandle from the site's pool: Done with targetHandle set;
    // Cancelled when cancelled (before or during the wait), when the site is
    // closing or lends no connections; ErrorText when the site could not
    // connect and added why to errorString. While the pool is full it shows
    // "Waiting for connection, (max connections:%d) " and tries again every 2 s.
    TYRetCode allocateHandle();
    // Gives srcHandle and targetHandle back to their pools and forgets them;
    // a connection of a site that is closing is detached from its pool and
    // dropped instead.
    void releaseHandle();
    void registerDescriptor(int fd) override;
    bool stopRequested() const override { return connStatus() != TYConnStatus::Running; }
    int currentDescriptor() const;

    // --- cancelling (main thread) ---------------------------------------------------
    // Shuts the registered descriptor down (the worker closes it) and closes
    // targetHandle (which wakes a worker blocked in it); the file percent
    // becomes -1, both sizes -1 and connStatus 0.
    void deallocateHandle() override;
    // Passed on to the site.
    void opCancelled(const platform::Ref<platform::Object>& sender) override;
    // The hard stop: connStatus 0, the registered descriptor shut down,
    // targetHandle closed.
    void reallyDeallocateHandle() override;
    std::atomic<int>* statusAddress() override { return &connStatus_; }
    int transactionDisplayType() const override { return transactionDisplayType_.load(); }
    void transactionDisplayType(int type) { transactionDisplayType_.store(type); }
    void addresses(double** fileSize, double** totalSize, double** fileBytes, double** totalBytes, int** filePercent,
                   int** totalPercent, int** fileAverage, int** totalAverage, std::uint32_t** lastReportTime,
                   std::uint32_t** transferStart, std::string** message, std::string** totalTimeLeft,
                   std::string** fileTimeLeft, std::string** currentFileName) override;

    // --- other operations ------------------------------------------------------------
    // 1 for the ops that write into the local disk (Unstarted24 and 27, and
    // the remote-to-local and open-document pairs).
    int isLocalTarget() const;
    // 1 unless srcRep is a selection of several reps.
    int isSingleFileOp() const;
    // The site's prompt sequence.
    std::string promptSequence() const;
    // LoadLinkTarget; any other op fails.
    virtual TYRetCode runCommand(TYOpCode op, platform::Ref<platform::Object>* returnObject);
    // Sums the size of a local folder tree into the rep (nothing when
    // cancelled; "\nCannot read %@" for entries that cannot be read).
    void getLocalSizeFor(const RepRef& rep);
    // Nothing.
    void kill() {}

    // --- accessors ----------------------------------------------------------------------
    TYOpCode op() const override { return op_.load(); }
    void op(TYOpCode op) { op_.store(op); }
    int mode() const { return mode_.load(); }
    void mode(int mode) { mode_.store(mode); }
    int changedFlag() const { return changedFlag_.load(); }
    void changedFlag(int mask) { changedFlag_.store(mask); }
    int perms() const { return perms_.load(); }
    void perms(int bits) { perms_.store(bits); }
    int needsCloseOnCancel() const { return needsCloseOnCancel_.load(); }
    void needsCloseOnCancel(int flag) { needsCloseOnCancel_.store(flag); }
    int connStatus() const { return connStatus_.load(); }
    void connStatus(int status) { connStatus_.store(status); }
    int hasExternalProcess() const { return hasExternalProcess_.load(); }
    void hasExternalProcess(int flag) { hasExternalProcess_.store(flag); }
    int isDownload() const { return isDownload_.load(); }
    void isDownload(int flag) { isDownload_.store(flag); }
    int recursiveFlag() const { return recursiveFlag_.load(); }
    void recursiveFlag(int flag) { recursiveFlag_.store(flag); }
    int directoryFlag() const { return directoryFlag_.load(); }
    void directoryFlag(int flag) { directoryFlag_.store(flag); }
    int fileFlag() const { return fileFlag_.load(); }
    void fileFlag(int flag) { fileFlag_.store(flag); }
    int postAction() const { return postAction_.load(); }
    void postAction(int action) { postAction_.store(action); }
    // The post action of a download into the download folder, from the user
    // default TYURLADownloadAction read as the preferences show it: 1 (also
    // for 0 or less, the registered value) shows the item in the local
    // viewer, 2 reveals it in the file manager, 3 does nothing.
    static int downloadPostAction();
    double resumeLocation() const { return resumeLocation_.load(); }
    void resumeLocation(double offset) { resumeLocation_.store(offset); }
    int errorCount() const { return errorCount_.load(); }
    void errorCount(int count) { errorCount_.store(count); }

    std::string connectionKey() const;
    void connectionKey(const std::string& key);
    // What the operation reaches the windows and the desktop through: the
    // context given to it (attachToRow gives the program's), else the
    // program's for its key. The context's key is always connectionKey().
    TYOperationContext context() const;
    void context(TYOperationContext context);
    HandleRef srcHandle() const;
    void srcHandle(const HandleRef& handle);
    HandleRef targetHandle() const;
    void targetHandle(const HandleRef& handle);
    std::string srcDir() const;
    void srcDir(const std::string& path);
    std::string srcList() const;
    void srcList(const std::string& names);
    std::string targetDir() const;
    void targetDir(const std::string& path);
    std::vector<RepRef> srcFileReps() const;
    void srcFileReps(const std::vector<RepRef>& reps);
    RepRef srcRep() const;
    void srcRep(const RepRef& rep);
    RepRef targetRep() const;
    void targetRep(const RepRef& rep);
    std::string groupName() const;
    void groupName(const std::string& name);
    std::string ownerName() const;
    void ownerName(const std::string& name);
    std::string errorString() const;
    void errorString(const std::string& text);
    std::vector<platform::Ref<TYFileTransfer>> transferObjects() const;
    void transferObjects(const std::vector<platform::Ref<TYFileTransfer>>& nodes);
    // The plan node collecting children during the preparing walk (not kept alive).
    platform::Ref<TYFileTransfer> currentTransfer() const;
    void currentTransfer(const platform::Ref<TYFileTransfer>& node);
    SiteRef connectionObject() const;
    void connectionObject(const SiteRef& site);
    SiteRef srcConnectionObject() const;
    void srcConnectionObject(const SiteRef& site);
    std::string newName() const;
    void newName(const std::string& name);
    std::string downloadURL() const;
    void downloadURL(const std::string& url);

    // --- overridable primitives (the base versions fail or do nothing) --------------
    // The folder-rep and file-rep classes of the family (none here).
    virtual TYFileRepClass directoryRepClass() const { return {}; }
    virtual TYFileRepClass fileRepClass() const { return {}; }
    virtual RepRef loadSingleLinktarget(const RepRef& /*rep*/) { return nullptr; }
    virtual int checkLinkFor(const RepRef& /*rep*/) { return 0; }
    virtual int resolveLinkRep(const RepRef& /*rep*/) { return 0; }
    // The base body answers Done.
    TYRetCode executeThreadCommand(const std::string& key, TYOpCode op, const platform::Ref<platform::Object>& arg,
                                   platform::Ref<platform::Object>* returnObject) override;
    // The rep a link points to, listing the folders on the way; null when
    // it cannot be found. A folder another operation is loading is waited
    // for, 2 s at a time, at most 20 times in one resolution.
    virtual RepRef loadLinkTargetFor(const RepRef& rep);
    // The local-target versions (downloads: ops 40, 45, 51); every other op
    // does nothing and answers Done (or no backup). Paths are targetDir
    // joined with the rep's name, which must be one plain component.
    // Recreates the link at the target when it points inside the downloaded
    // tree (else it is skipped and named in errorString); it never takes the
    // place of an item that is there.
    virtual TYRetCode createSymbolicLinkFor(const RepRef& rep);
    // Moves an existing target aside into "name.tybbackup" (links copied as
    // links); the backup path, "" when nothing was there, or none (an item
    // that stays: a FIFO or device, a link where a folder would go, or a
    // failed backup).
    virtual std::optional<std::string> backupFileTransfer(const platform::Ref<TYFileTransfer>& node);
    // Before each item of a download: a connection lost on an earlier item
    // is replaced by a new one, in the source folder the walk is in. Done,
    // Cancelled, or Failed with the reason added to errorString. (A family
    // whose connection cannot be lost this way answers Done.)
    virtual TYRetCode renewLostConnection() { return TYRetCode::Done; }
    // Removes the backup ("" for none).
    virtual TYRetCode removeBackupFile(const std::string& path);
    // Removes the partial copy and renames the backup back into its place;
    // when that fails the backup stays, the reason is added to errorString
    // and the answer is Failed.
    virtual TYRetCode restoreBackup(const std::string& path, const RepRef& rep);
    virtual int canResumeTransfer() { return 0; }
    // Whether this file of the plan may be continued from a byte offset: a
    // family that converts some files on the way (text line ends) answers
    // no for those, since the bytes on both sides do not match.
    virtual int canResumeFile(const RepRef& /*rep*/) { return canResumeTransfer(); }
    virtual TYRetCode synchronousValidate(const RepRef& /*rep*/) { return TYRetCode::Failed; }
    virtual TYRetCode cdToDir(const std::string& /*path*/, const HandleRef& /*handle*/) { return TYRetCode::Failed; }
    virtual TYRetCode setPermissions(int /*bits*/, const RepRef& /*rep*/) { return TYRetCode::Failed; }
    virtual TYRetCode transferLocalToRemote(const RepRef& /*rep*/, TYOpCode /*op*/, double /*size*/,
                                            int /*isNewEmpty*/) {
        return TYRetCode::Failed;
    }
    virtual TYRetCode transferRemoteToLocal(const RepRef& /*rep*/, TYOpCode /*op*/) { return TYRetCode::Failed; }
    virtual TYRetCode transferRemoteToRemote(const RepRef& /*rep*/, TYOpCode /*op*/) { return TYRetCode::Failed; }
    virtual TYRetCode copyRep(const RepRef& /*rep*/, const std::string& /*newName*/) { return TYRetCode::Failed; }
    virtual TYRetCode removeRep(const RepRef& /*rep*/, const HandleRef& /*handle*/) { return TYRetCode::Failed; }
    virtual TYRetCode makeRemoteDirectory(const std::string& /*path*/) { return TYRetCode::Failed; }
    virtual int preTransferFinished() { return 2; }
    // Completes the plan of a two-phase transfer before its transfer pass
    // (op): the questions about items that exist at the target (replace,
    // resume, skip, abort) and about unreadable files, the link rule, the
    // byte sum, the removal of skipped nodes. AbortAll when the user stopped
    // or nothing is left; else Done. Asks for no connection: the transfer
    // pass takes its own on its worker. Main thread.
    virtual TYRetCode assembleFinalTransferObjects(TYOpCode op);
    // The readability and link rules for a node and its children: Done or
    // AbortAll.
    TYRetCode checkFileAttribs(const platform::Ref<TYFileTransfer>& node);

    // --- local files of transfers ---------------------------------------------------
    // A download arrives under the file's name with this added and takes
    // the real name only once it is whole; a partial file that a site can
    // resume stays under it.
    static constexpr const char* kPartialSuffix = ".typart";
    static std::string partialPathFor(const std::string& path) { return path + kPartialSuffix; }
    // Opens a local file for an upload: only a regular file (a link to one
    // is followed), never waiting (a FIFO is refused at once). The
    // descriptor (blocking again), or -1 with the reason in *error.
    static int openForUpload(const std::string& path, std::string* error);
    // The mode a downloaded file or folder gets from the mode its site
    // lists: the permission bits only (never set-user-ID, set-group-ID or
    // sticky), less the user's umask; a copy made for editing never keeps an
    // execute bit. -1 when the listing gives no mode (the item keeps the
    // mode it was made with).
    static int localModeForDownload(int listedMode, bool editCopy);
    // The deepest folder level a walk enters; deeper folders end it with an
    // error. Tests may lower it (0 sets it back) to reach it sooner.
    static constexpr int kMaxFolderDepth = 256;
    static int maxFolderDepth();
    static void maxFolderDepth(int levels);
    // Whether a walk ended at that limit.
    bool walkTooDeep() const { return walkTooDeep_; }

    // --- the recursive engine and the transfer pass (worker thread) -------------
    // The walk over the source (each member of a selection in turn).
    TYRetCode recursiveOp(TYOpCode op, const HandleRef& handle);
    // The walk below one rep; newName "" means none.
    TYRetCode recursiveOp(TYOpCode op, const RepRef& rep, const std::string& newName, const HandleRef& handle);
    // Whether the walk descends into the rep (a folder, or a link to one).
    int needRecursionForRep(const RepRef& rep) const;
    // A source that is a link with a target path is replaced by the rep it
    // points to, when that is found; answers 1.
    int getDocumentRep();
    // The transfer pass over the plan: the first result other than Done, or Done.
    TYRetCode executeFileTransfer();
    // One plan node and its children.
    TYRetCode recursiveFileTransfer(const platform::Ref<TYFileTransfer>& node);
    // Whether this is an operation object of the local disk.
    virtual int isLocalConnection() const { return 0; }

protected:
    // The time-out of a borrowed handle's waits: the network time-out.
    virtual double handleWaitTimeout() const;
    // Sets the key and the site and gives the object to the key's row.
    void attachToRow(const std::string& key, const SiteRef& site);
    // Whole seconds of the main run loop's clock (the progress time scale).
    static std::uint32_t now();

    // Folder levels the walk is below its start (worker thread only).
    int walkDepth_ = 0;
    bool walkTooDeep_ = false;

    // Progress, guarded by threadLock.
    std::uint32_t _fileTransferStart = 0;
    std::uint32_t _totalTransferStart = 0;
    std::uint32_t _fileTimeLapsed = 0;
    std::uint32_t _totalTimeLapsed = 0;
    std::uint32_t _lastReportTime = 0;
    int _fileTransferPercent = -1;
    int _totalTransferPercent = 0;
    int _fileTransferAvg = 0;
    int _totalTransferAvg = 0;
    int _fileETA = 0;
    int _totalETA = 0;
    double _fileTransferSize = -1.0;
    double _totalTransferSize = -1.0;
    double _fileBytesTransferred = 0;
    double _totalBytesTransferred = 0;
    std::string _stringArg;
    std::string _tetaString;
    std::string _fetaString;
    std::string _curFileName;

    // Remembered answers of transfer planning.
    std::atomic<int> _repeatLinkOp{0};
    std::atomic<int> _repeatUnrOp{0};
    std::atomic<int> _hasSeenLinkWarning{0};
    std::atomic<int> _hasSStalled{0};

private:
    // The handle and its site, for releaseHandle.
    void giveBack(const HandleRef& handle, const SiteRef& site);
    // Sets a handle field; the new handle waits under this operation's
    // policy (its stop, the network time-out), the one it replaces no more.
    void adoptHandle(HandleRef& field, const HandleRef& value);
    void forgetHandle(const HandleRef& handle);
    // Shuts the registered descriptor down and forgets it; closes targetHandle.
    void stopConnections();
    std::uint32_t encoding() const;

    std::atomic<int> connStatus_{1};
    std::atomic<TYOpCode> op_{TYOpCode::None};
    std::atomic<int> perms_{0};
    std::atomic<int> mode_{0};
    std::atomic<int> changedFlag_{0};
    std::atomic<int> errorCount_{0};
    std::atomic<int> hasExternalProcess_{0};
    std::atomic<int> isDownload_{0};
    std::atomic<int> recursiveFlag_{0};
    std::atomic<int> directoryFlag_{0};
    std::atomic<int> fileFlag_{0};
    std::atomic<int> needsCloseOnCancel_{1};
    std::atomic<int> transactionDisplayType_{4};
    std::atomic<int> postAction_{0};
    std::atomic<double> resumeLocation_{0};
    std::atomic<bool> refreshPending_{false};   // a refresh asked for by setCurrentFile waits

    // Connections and the registered descriptor; held only briefly, never
    // while calling out.
    mutable std::mutex handleLock_;
    HandleRef srcHandle_;
    HandleRef targetHandle_;
    int _currentFD = -1;

    // Every other object and text field.
    mutable std::mutex fieldLock_;
    std::string connectionKey_;
    std::optional<TYOperationContext> context_;
    std::string errorString_;
    std::string groupName_;
    std::string ownerName_;
    std::string targetDir_;
    std::string srcDir_;
    std::string srcList_;
    std::string newName_;
    std::string downloadURL_;
    RepRef srcRep_;
    RepRef targetRep_;
    std::vector<RepRef> srcFileReps_;
    SiteRef connectionObject_;
    SiteRef srcConnectionObject_;
    std::vector<platform::Ref<TYFileTransfer>> transferObjects_;
    platform::Weak<TYFileTransfer> currentTransfer_;
};

}   // namespace tessaray
