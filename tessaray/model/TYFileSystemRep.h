// A site: the local disk, a shell-session host or an FTP host. A document of
// the framework (kept in the application controller's document list) that
// owns what belongs to the site: its tree of reps (the root rep; the home rep
// is a node of that tree), its settings, its viewers, its volume information,
// the user and group names seen on it and the progress of its own log-in
// operation, until unload(), which runs once.
//
// Subclasses: the local disk site, and the remote site base with the shell
// and FTP sites below it. They override the operations marked virtual.
//
// Threads: the viewer fan-outs, the tree look-ups and the close loop are
// main-thread business, but a site's log-in runs on a worker and builds the
// root and home reps there. So every object and text field is read and
// written under the site's tree lock (the lock its reps share) and the flags
// and numbers are atomic. The folder look-up by path holds the lock while it
// walks and extends the tree, so that a folder asked for by two threads is
// made once. Nothing is called on viewers, the operations panel or the
// application while the lock is held.
#pragma once

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/framework/ZNDocumentClass.h"
#include "tessaray/model/OpObjectProtocol.h"
#include "tessaray/model/TYConnPrefManagerBase.h"
#include "tessaray/model/TYDisplayManagerBase.h"
#include "tessaray/model/TYFSInfo.h"
#include "tessaray/model/TYFileRep.h"
#include "tessaray/model/TYGenericRep.h"
#include "tessaray/model/TYModelTypes.h"
#include "tessaray/model/TYOpInfo.h"
#include "tessaray/model/TYOperationClass.h"
#include "tessaray/operations/TYCompletionTarget.h"
#include "tessaray/operations/TYThreadTarget.h"
#include "platform/core/Value.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaray {

class TYConnection;

// The platform's generic exception: a name and a reason (what()).
class TYGenericException : public std::runtime_error {
public:
    explicit TYGenericException(const std::string& reason) : std::runtime_error(reason) {}
    static const char* name() { return "NSGenericException"; }
};

class TYFileSystemRep : public ZNDocumentClass,
                        public OpObjectProtocol,
                        public TYThreadTarget,
                        public TYCompletionTarget {
public:
    using ViewerRef = platform::Ref<TYDisplayManagerBase>;
    using ViewerList = std::vector<ViewerRef>;

    // The values a new site starts with, as far as they do not depend on
    // the class answers below; init() completes them.
    TYFileSystemRep();
    // Sets the local tool paths from the class answers of the site's class
    // and the encoding from the user default TYDefaultRemoteEncoding. No
    // interface file is loaded.
    bool init() override;
    // Unloads what is left (a subclass that extends unload() unloads its own
    // part in its own destructor).
    ~TYFileSystemRep() override;

    // --- framework document ---------------------------------------------------
    // No interface file: a site's windows are its viewers.
    std::string nibName() const override { return ""; }
    std::string titlePrefix() const { return ""; }
    std::string titlePostfix() const { return ""; }
    // remoteHostName when set, else the object's own description.
    std::string description() const override;
    bool shouldReleaseIfClosed() const { return true; }

    // --- class answers -----------------------------------------------------------
    // The local tool paths a new site starts with (a site may be given
    // others); the archiver is GNU tar where the tar package puts it.
    virtual std::string defaultLocalArchiverPath() const { return "/bin/tar"; }
    virtual std::string defaultLocalCompressPath() const { return "/usr/bin/gzip"; }
    virtual std::string defaultLocalUncompressPath() const { return "/usr/bin/gunzip"; }
    virtual std::string defaultLocalUnzipPath() const { return "/usr/bin/unzip"; }
    // 1 here; shell sites 3, FTP sites 2 (copies between sites need equal styles).
    virtual int transferStyle() const { return 1; }
    virtual std::string protocolName() const { return ""; }
    virtual std::uint16_t defaultProtocolPort() const { return 0; }
    // The operation class named by protocolClassName (null when none is
    // registered under that name).
    virtual platform::Ref<TYOperationClass> protocolClass() const;
    // The class of the folder reps that directoryForPath makes: the
    // operation class's.
    virtual TYFileRepClass folderRepClass() const;
    // The viewer class (class side); "TYDisplayManager" here.
    virtual platform::Ref<TYDisplayManagerClass> displayManagerClass() const;
    // Class names of the selection rep and of the preference pane.
    virtual std::string multipleRepClass() const { return "TYMultipleRep"; }
    virtual std::string preferenceManagerClass() const { return "TYConnPrefManager"; }
    // The shared pane of the site's class (made on first use) and whether it
    // shows this site; both through the lookup the panes install.
    virtual platform::Ref<TYConnPrefManagerBase> prefManager() const;
    virtual int hasLoadedPrefManager() const;
    // The site document's path from the application controller.
    virtual std::string documentFilePath() const;
    virtual int isLocal() const { return 0; }

    // --- capabilities --------------------------------------------------------------
    // The kind of site whose answers the op table gives (the base answers as
    // a shell site does).
    virtual TYSiteKind siteKind() const { return TYSiteKind::Shell; }
    // Whether the site offers the op to the user: the op table's answer for
    // the site's kind.
    virtual bool offersOp(TYOpCode op) const { return isOfferedOn(op, siteKind()); }
    int canCompress() const { return offersOp(TYOpCode::Compress) ? 1 : 0; }
    int canDuplicate() const { return offersOp(TYOpCode::Duplicate) ? 1 : 0; }
    int canSetGroups() const { return offersOp(TYOpCode::SetGroup) ? 1 : 0; }
    int canSetOwner() const { return offersOp(TYOpCode::SetOwner) ? 1 : 0; }
    int canMoveToTrash() const { return offersOp(TYOpCode::MoveToTrash) ? 1 : 0; }
    virtual int hasAvailableSpace() const { return 1; }
    virtual int hasSymbolicLinks() const { return 1; }
    virtual int canTransferRemoteToRemote() const { return 1; }
    virtual int hasPermissions() const { return 1; }

    // --- tree and paths -----------------------------------------------------------
    platform::Ref<TYFileRep> rootRep() const;
    void rootRep(const platform::Ref<TYFileRep>& rep);
    platform::Ref<TYFileRep> homeDirectoryRep() const;
    // Not kept alive by the site (the tree owns it); the rep becomes a
    // HomeFolder.
    void homeDirectoryRep(const platform::Ref<TYFileRep>& rep);
    // The home rep on a home-only site, else the root rep.
    platform::Ref<TYFileRep> viewerRootRep() const;
    // Marks every ancestor of the home rep (not the home rep itself).
    void validateParentsOfHome();
    bool isRootPath(const std::string& path) const;
    // The existing rep at the path, or null.
    virtual platform::Ref<TYFileRep> _directoryForPath(const std::string& path);
    // The folder rep at the path, made (with every missing folder above it)
    // when missing; null for an empty path or when no rep can be made.
    virtual platform::Ref<TYFileRep> directoryForPath(const std::string& path);
    // directoryForPath, else the child of that name in the folder above.
    virtual platform::Ref<TYFileRep> repForPath(const std::string& path);

    // --- volume information -----------------------------------------------------
    void addFSInfo(const platform::Ref<TYFSInfo>& info);
    void removeFSInfo(const platform::Ref<TYFSInfo>& info);
    // Every held object goes back to status NotLoaded.
    void invalidateFSInfo();
    std::vector<platform::Ref<TYFSInfo>> fsInfoObjects() const;

    // --- users and groups ----------------------------------------------------------
    StringArray ownerNames() const;
    void ownerNames(const StringArray& names);
    // Adds the names not yet held; nothing once the site is closing.
    void addOwnersFromArray(const StringArray& names);
    platform::Array groups() const;
    void groups(const platform::Array& groups);
    bool verifyGroupByName(const std::string& name) const;
    // The names of groups (built once, from groupNameForID of each entry).
    virtual StringArray namedGroups();
    virtual std::optional<std::string> userNameForID(int id) const;
    virtual std::optional<std::string> groupNameForID(int id) const;

    // --- viewers -------------------------------------------------------------------
    // The viewers in the order they were added (the first is the main
    // viewer); none once unloaded.
    std::optional<ViewerList> displayList() const;
    void addViewer(const ViewerRef& viewer);
    // Removes the viewer; with none left the site closes.
    void removeViewer(const ViewerRef& viewer);
    ViewerRef mainViewer() const;
    ViewerRef viewerWithID(const std::string& displayID) const;
    bool isVisible() const;
    // Fan-outs to every viewer, main thread only; those marked (T) do nothing
    // once the site has started closing.
    void displayWindows();                       // (T)
    virtual void updateViewers();                // (T)
    void resetDisplays();                        // (T)
    void updateDisplays();                       // (T)
    void pathDeleted(const std::string& path);   // (T)
    void displayAvailSpace();
    void selectParentOf(const platform::Ref<TYFileRep>& rep);
    void dragMenuCallBack(const platform::Ref<platform::Object>& argument);
    void operationStarted();
    void removeProgressBar();
    void percentOfProgress(int percent, const std::string& key);
    int hasTerminated() const { return hasTerminated_.load(); }
    void hasTerminated(int flag);
    // A copy of the application controller's current viewer (main thread).
    void duplicateCurrentViewer(const platform::Ref<platform::Object>& sender);
    // Every rep some viewer shows, each once.
    std::vector<platform::Ref<TYFileRep>> repsToCheckModified() const;
    virtual void invalidateModifiedReps(const std::vector<platform::Ref<TYFileRep>>& /*reps*/) {}
    // The number of operations-panel rows of the site.
    int numOps();

    // --- operation entry points (answers of a site that offers none) ------------
    // Non-zero when the work was started (its completion comes later to the
    // row's target), 0 when nothing was started.
    virtual int fileOp(TYOpCode /*op*/, const platform::Ref<TYFileRep>& /*target*/,
                       const platform::Ref<TYGenericRep>& /*source*/, const std::string& /*key*/) {
        return 0;
    }
    virtual int changeName(const platform::Ref<TYGenericRep>& /*rep*/, const std::string& /*newName*/,
                           const std::string& /*key*/) {
        return 0;
    }
    virtual int setPerms(int /*mode*/, const platform::Ref<TYGenericRep>& /*rep*/, int /*recursive*/,
                         int /*changedFlag*/, int /*directories*/, int /*files*/, const std::string& /*key*/) {
        return 0;
    }
    virtual int getSizeInfoFor(const platform::Ref<TYGenericRep>& /*rep*/, const std::string& /*key*/) { return 0; }
    virtual int setGroup(const std::string& /*group*/, const platform::Ref<TYGenericRep>& /*rep*/,
                         const std::string& /*key*/, int /*recursive*/) {
        return 0;
    }
    virtual int setOwner(const std::string& /*owner*/, const platform::Ref<TYGenericRep>& /*rep*/,
                         const std::string& /*key*/, int /*recursive*/) {
        return 0;
    }
    virtual int validateDirectory(const platform::Ref<TYFileRep>& /*rep*/, const std::string& /*key*/,
                                  TYOpCode /*op*/) {
        return 0;
    }
    virtual int getFileSystemInfoFor(const platform::Ref<TYFileRep>& /*rep*/, const std::string& /*key*/) { return 0; }
    // Reads the folder's entries now, on the calling thread (over a
    // connection of its own on a remote site), into its children; 1 when
    // they were read. Here a local folder reads itself; other sites answer 0.
    virtual int listFolderNow(const platform::Ref<TYFileRep>& folder);
    // Makes sure the folder's children are the names it holds before a copy
    // or move into it may replace one: a folder never listed is listed now.
    // 1 when its names are known.
    int knowNamesIn(const platform::Ref<TYFileRep>& folder);
    // Transfers between sites. The starters answer non-zero when the work
    // was started; the conclude messages run the transfer pass of a
    // two-phase transfer after its preparing pass (2 here: nothing runs).
    virtual int remoteToLocal(const platform::Ref<TYFileRep>& /*source*/, const platform::Ref<TYFileRep>& /*target*/,
                              TYOpCode /*op*/, const std::string& /*key*/) {
        return 2;
    }
    virtual int concludeRemoteToLocal(const platform::Ref<TYConnection>& /*object*/, TYOpCode /*op*/) { return 2; }
    virtual int remoteToRemoteStart(const platform::Ref<TYGenericRep>& /*source*/,
                                    const platform::Ref<TYFileRep>& /*target*/, const std::string& /*key*/) {
        return 0;
    }
    virtual int concludeRemoteToRemote(const platform::Ref<TYConnection>& /*object*/, TYOpCode /*op*/) { return 2; }
    virtual int localToRemote(const platform::Ref<TYGenericRep>& /*source*/, const platform::Ref<TYFileRep>& /*target*/,
                              TYOpCode /*op*/, const std::string& /*key*/) {
        return 0;
    }
    virtual int concludeLocalToRemote(const platform::Ref<TYConnection>& /*object*/, TYOpCode /*op*/) { return 2; }
    virtual int checkLinkFor(const platform::Ref<TYFileRep>& /*rep*/) { return 0; }
    // A copy dropped onto a rep of this site (the target's site) from the
    // source: between two local reps a file operation, else an upload, a
    // download or a copy between two remote sites; refused (alert, 0) when
    // the two remote sites cannot copy between them. A family that throws
    // answers 0. Main thread.
    int remoteCopyRep(const platform::Ref<TYFileRep>& source, const platform::Ref<TYFileRep>& target, int mode,
                      TYOpCode op, const std::string& key);
    // Downloads the rep for remote editing into the local folder at the path.
    int openRemoteDocument(const platform::Ref<TYFileRep>& rep, const std::string& localPath, const std::string& key);

    // --- the site's own operation (log-in and first load, settings check) ------------
    // Builds the root and home reps; remote sites log in. Non-zero on
    // success; the reason of a failure goes into *error. Worker thread.
    virtual int loadHomeDirectory(std::string* /*error*/) { return 0; }
    // Op 30 attaches the site to its row and runs loadHomeDirectory (the
    // error text is handed back); any other op is done at once.
    TYRetCode executeThreadCommand(const std::string& key, TYOpCode op, const platform::Ref<platform::Object>& arg,
                                   platform::Ref<platform::Object>* returnObject) override;
    // The outcome of the site's own operation (main thread): an open site
    // with its first viewer and saved document, or the log-in panel again
    // and a closed site.
    void operationFinished(const std::string& key, const platform::Ref<platform::Object>& data,
                           TYRetCode retCode) override;
    // Progress of the site's own operation (workers): a percent of 0 or
    // more and a message replace the shown ones.
    void reportProgress(int percent, const std::optional<std::string>& message);
    void reportProgress(const std::string& message) { reportProgress(-1, message); }
    // --- site document -------------------------------------------------------------
    // The settings of the site as a new dictionary of texts (subclasses add
    // their keys to the inherited answer); none when there is nothing to save.
    virtual std::optional<platform::Dictionary> stateDict();
    // Keeps the dictionary as connectionDict and sets the fields from it.
    virtual void loadDictValues(const platform::Dictionary& dict);
    // Reopens the stored viewers of TYViewerDisplayList (the first one in the
    // start folder of TYInitialDirectory when that is not its own); answers 1.
    virtual int loadFromDict(const platform::Dictionary& dict);
    // Hooks (nothing here).
    virtual void operationFinished() {}
    virtual void operationCancelled() {}
    virtual void verifyInitLoad() {}
    virtual void reinitFileSystem() {}
    // Writes the site document (stateDict and every viewer's state) to
    // documentFilePath through writeSiteDocument; nothing without a root or
    // home rep, or for a remote site without a host name. A failed write
    // shows "Saving to %@ failed".
    virtual void saveState(const platform::Ref<platform::Object>& sender);

    // --- command templates ---------------------------------------------------------
    // The dictionary of the bundle resource "CommandTemplate.xml", loaded once
    // per process and kept; none while it cannot be loaded (tried again on
    // every call).
    static std::optional<platform::Dictionary> commandTemplates();
    // The "DEFAULT" entry merged with the named entry (the "DEFAULT" entry
    // itself when there is none of that name). Throws
    // TYGenericException "Cannot find CommandTemplate.xml" when the
    // "DEFAULT" entry is missing.
    static platform::Dictionary dictForOS(const std::string& name);
    static StringArray osNames();
    // Where the templates are read from (the bundle's resource when empty);
    // setting it drops the loaded templates. For tests.
    static void commandTemplatesPath(const std::string& path);
    // The "DEFAULT" configuration.
    platform::Dictionary configDict() const;
    // The site dictionary's value for the key, else the configuration's; null.
    platform::Value valueForConfigKey(const std::string& key) const;
    // The template of the command ("Commands" entry of the configuration).
    std::optional<platform::Dictionary> dictForCommand(const std::string& name) const;
    platform::Value valueForCommandKey(const std::string& field, const std::string& command) const;

    // --- the site as the operation object of its own row --------------------------
    int transactionDisplayType() const override { return transactionDisplayType_.load(); }
    void transactionDisplayType(int type) { transactionDisplayType_.store(type); }
    void opCancelled(const platform::Ref<platform::Object>& sender) override;
    std::atomic<int>* statusAddress() override { return &loadStatus_; }
    void deallocateHandle() override;
    TYOpCode op() const override { return TYOpCode::None; }
    // Serves the total size, the total percent and the message.
    void addresses(double** fileSize, double** totalSize, double** fileBytes, double** totalBytes, int** filePercent,
                   int** totalPercent, int** fileAverage, int** totalAverage, std::uint32_t** lastReportTime,
                   std::uint32_t** transferStart, std::string** message, std::string** totalTimeLeft,
                   std::string** fileTimeLeft, std::string** currentFileName) override;

    // --- life cycle ------------------------------------------------------------------
    // Drops everything the site owns (once; later calls do nothing).
    virtual void unload();
    // Starts closing (main thread only, like the close loop): viewers learn
    // it, the site document is saved, the site's rows are stopped, its
    // monitored documents closed; then the close loop runs.
    virtual void closeConnection();
    // While the site still has rows: polls again after 2 s. Then unloads and
    // asks the application controller to free the site 2 s later.
    void closeLoop();
    int closeCounter() const { return closeCounter_.load(); }

    // --- accessors ---------------------------------------------------------------------
    std::string remotePassword() const;
    void remotePassword(const std::string& password);
    std::string tmpDir() const;
    void tmpDir(const std::string& path);
    std::string archiverPath() const;
    void archiverPath(const std::string& path);
    std::string archiveFlags() const;
    void archiveFlags(const std::string& flags);
    std::string archiveCopyLinkFlags() const;
    void archiveCopyLinkFlags(const std::string& flags);
    std::string unarchiveFlags() const;
    void unarchiveFlags(const std::string& flags);
    std::string compressPath() const;
    void compressPath(const std::string& path);
    std::string uncompressPath() const;
    void uncompressPath(const std::string& path);
    std::string unzipPath() const;
    void unzipPath(const std::string& path);
    platform::Dictionary fsDict() const;
    void fsDict(const platform::Dictionary& dict);
    // The site dictionary the site was opened with; none once dropped.
    std::optional<platform::Dictionary> connectionDict() const;
    void connectionDict(std::optional<platform::Dictionary> dict);
    std::string separatorString() const;
    void separatorString(const std::string& separator);
    char separatorChar() const { return separatorChar_.load(); }
    std::uint32_t blockSize() const { return blockSize_.load(); }
    void blockSize(std::uint32_t size) { blockSize_.store(size); }
    std::uint32_t dirBlockSize() const { return dirBlockSize_.load(); }
    void dirBlockSize(std::uint32_t size) { dirBlockSize_.store(size); }
    std::uint32_t characterEncoding() const { return characterEncoding_.load(); }
    void characterEncoding(std::uint32_t encoding) { characterEncoding_.store(encoding); }
    std::string protocolClassName() const;
    void protocolClassName(const std::string& name);
    std::string remoteHostName() const;
    void remoteHostName(const std::string& name);
    std::string remoteUserName() const;
    void remoteUserName(const std::string& name);
    std::string TYDocumentID() const;
    void TYDocumentID(const std::string& id);
    std::string localArchiverPath() const;
    void localArchiverPath(const std::string& path);
    std::string localArchiveCopyLinkFlags() const;
    void localArchiveCopyLinkFlags(const std::string& flags);
    std::string localArchiveFlags() const;
    void localArchiveFlags(const std::string& flags);
    std::string localUnarchiveFlags() const;
    void localUnarchiveFlags(const std::string& flags);
    std::string localCompressPath() const;
    void localCompressPath(const std::string& path);
    std::string localCatPath() const;
    void localCatPath(const std::string& path);
    std::string localUncompressPath() const;
    void localUncompressPath(const std::string& path);
    std::string localUnzipPath() const;
    void localUnzipPath(const std::string& path);
    std::string homePath() const;
    void homePath(const std::string& path);
    int autoOpen() const { return autoOpen_.load(); }
    void autoOpen(int flag) { autoOpen_.store(flag); }
    std::uint32_t storedVersion() const { return storedVersion_.load(); }
    void storedVersion(std::uint32_t version) { storedVersion_.store(version); }
    int homeOnly() const { return homeOnly_.load(); }
    void homeOnly(int flag) { homeOnly_.store(flag); }
    int monitoresDocs() const { return monitoresDocs_.load(); }
    void monitoresDocs(int flag) { monitoresDocs_.store(flag); }
    int isEditing() const { return isEditing_.load(); }
    void isEditing(int flag) { isEditing_.store(flag); }
    std::uint32_t isAnonymous() const { return isAnonymous_.load(); }
    void isAnonymous(std::uint32_t flag) { isAnonymous_.store(flag); }
    int commandEcho() const { return commandEcho_.load(); }
    void commandEcho(int flag) { commandEcho_.store(flag); }
    int isRoot() const { return isRoot_.load(); }
    void isRoot(int flag) { isRoot_.store(flag); }
    int osType() const { return osType_.load(); }
    void osType(int type) { osType_.store(type); }
    std::uint16_t remoteHostPort() const { return remoteHostPort_.load(); }
    void remoteHostPort(std::uint16_t port) { remoteHostPort_.store(port); }
    int loadStatus() const { return loadStatus_.load(); }
    void loadStatus(int status) { loadStatus_.store(status); }
    // TYDefPromptSequence of the configuration, taken on the first request
    // and kept for the life of the site.
    std::string promptSequence() const;
    void promptSequence(const std::string& sequence);

    // --- the tree lock ---------------------------------------------------------------
    TYTreeLock& treeLock() const { return *treeLock_; }
    // Shared with every rep of the site (see TYGenericRep).
    std::shared_ptr<TYTreeLock> treeLockRef() const { return treeLock_; }

protected:
    // Whether directoryForPath answers the home rep for the home path without
    // walking the tree (the local disk walks).
    virtual bool usesHomeShortCut() const { return true; }

    // Progress of the site's own row (written by its worker under the
    // operations' thread lock; read by the row through addresses()).
    int _percentArg = 0;
    int _progressCellCount = 0;
    double _totalArg = 0;
    std::string _stringArg;
    std::string _etaString;

private:
    ViewerList viewerSnapshot() const;
    bool viewersEnabled() const { return !hasTerminated(); }
    platform::Ref<TYFileSystemRep> me();

    const std::shared_ptr<TYTreeLock> treeLock_;

    // Guarded by the tree lock.
    std::optional<platform::Dictionary> connectionDict_;
    platform::Dictionary fsDict_;
    platform::Dictionary resolvedUserNames_;
    platform::Dictionary resolvedGroupNames_;
    std::string separatorString_ = "/";
    std::string localArchiverPath_;
    std::string localArchiveFlags_ = "cpf";
    std::string localArchiveCopyLinkFlags_ = "chpf";
    std::string localUnarchiveFlags_ = "xpf";
    std::string localCompressPath_;
    std::string localUncompressPath_;
    std::string localCatPath_;
    std::string localUnzipPath_;
    std::optional<ViewerList> displayList_ = ViewerList{};
    std::vector<platform::Ref<TYFSInfo>> fsInfoObjects_;
    StringArray ownerNames_;
    platform::Weak<TYFileRep> homeDirectoryRep_;
    platform::Ref<TYFileRep> rootRep_;
    platform::Array groups_;
    std::optional<StringArray> namedGroups_;
    std::string homePath_;
    std::string tmpDir_;
    std::string archiverPath_;
    std::string archiveFlags_;
    std::string archiveCopyLinkFlags_;
    std::string unarchiveFlags_;
    std::string compressPath_;
    std::string uncompressPath_;
    std::string unzipPath_;
    std::string documentID_;
    std::string remoteHostName_;
    std::string remoteUserName_;
    std::string remotePassword_;
    std::string promptSequence_;
    std::string protocolClassName_;

    std::atomic<std::uint32_t> isAnonymous_{0};
    std::atomic<std::uint32_t> blockSize_{1024};
    std::atomic<std::uint32_t> dirBlockSize_{1024};
    std::atomic<std::uint32_t> storedVersion_{0};
    std::atomic<std::uint16_t> remoteHostPort_{0};
    std::atomic<int> autoOpen_{0};
    std::atomic<int> homeOnly_{0};
    std::atomic<int> monitoresDocs_{1};
    std::atomic<int> isEditing_{0};
    std::atomic<int> loadStatus_{1};
    std::atomic<int> closeCounter_{0};
    std::atomic<int> commandEcho_{0};
    std::atomic<int> isRoot_{0};
    std::atomic<int> osType_{3};
    std::atomic<int> transactionDisplayType_{4};
    std::atomic<std::uint32_t> characterEncoding_{0};
    std::atomic<int> hasTerminated_{0};
    std::atomic<char> separatorChar_{'/'};
};

}   // namespace tessaray
