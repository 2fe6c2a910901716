// The operation object of the local disk site, and the class side the site
// hands its file operations to.
//
// Class side (main thread): each front-end chooses one of three roads.
// - The worker road: an operation object is made, filled and handed to the
//   worker runner (TYThreadArgument), which runs executeFileOp on a worker
//   thread and delivers the result to the row's target rep.
// - The workspace road: move, copy, delete, duplicate and the menu's link
//   go to the workspace (workspace). It answers at once, or with a
//   positive tag and later a completion notification carrying that tag;
//   meanwhile an observing operation object owned by the row waits for it.
//   Items a move or copy replaces are first copied aside to "path.<secs>"
//   and removed; they are dropped when the workspace succeeds and moved back
//   when it fails.
// - The Trash road: the items go to the workspace's Trash; the row ends with
//   1 only when every item got there.
//
// - The download road (op 59): a URL is fetched by the outside download
//   tool (TYDownloadAgent) into the download folder, with a row of its own.
//
// Instance side (worker thread): permissions, rename, sizing, links,
// archive and expand, new file and folder, group and owner. Tools run as
// child processes with an argument vector (never a shell), in the item's
// folder; names that could be read as options come after "--", or as
// "./name" where the tool has no "--" or the name is an option's argument.
#pragma once

#include "tessaray/model/TYOperationClass.h"
#include "tessaray/operations/TYConnection.h"
#include "tessaray/operations/TYDownloadAgent.h"
#include "platform/core/FileManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Process.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace tessaray {

class TYLocalConnection : public TYConnection {
public:
    using GenericRef = platform::Ref<TYGenericRep>;

    // op 0, no permissions, no names, no reps, no backups.
    TYLocalConnection();
    // Stops observing the workspace's completion notification.
    ~TYLocalConnection() override;

    // Registers the class object under "TYLocalConnection" in the class
    // registry, so that the local site finds it (once; later calls do nothing).
    static void registerClass();

    // --- class side: front-ends (main thread) -----------------------------------------
    // A new operation object for the row of the key (which owns it), with
    // no site, the op, srcRep = source and targetRep = target.
    static platform::Ref<TYLocalConnection> newConnectionForKey(const std::string& key, TYOpCode op,
                                                                const RepRef& target, const RepRef& source);
    // Each answers 1 when the operation was started or has already ended
    // (the row's target got its completion), 0 when nothing was started
    // (the caller ends the row with 1).
    static int fileOp(TYOpCode op, const RepRef& target, const GenericRef& source, const std::string& key);
    static int localToRemote(const GenericRef& rep, const RepRef& folder, TYOpCode op, const std::string& key);
    static int changeName(const GenericRef& rep, const std::string& newName, const std::string& key);
    static int setGroup(const std::string& group, const GenericRef& rep, const std::string& key, int recursive);
    static int setOwner(const std::string& owner, const GenericRef& rep, const std::string& key, int recursive);
    static int setPerms(int mode, const GenericRef& rep, int recursive, int changedFlag, int directories, int files,
                        const std::string& key);
    // Downloads the URL into the download folder (TYDownloadDirectory) with
    // the download tool, on a worker with a row of its own. When a file of
    // the name is there already, TYDownloadRename takes a fresh name, else
    // the user chooses Replace, Resume Transfer (from the file's size) or
    // Abort. Answers 1. A second download into the same folder is refused
    // by the panel and does not start.
    static int downloadURL(const std::string& url, int openViewer, int startedApp, int postAction);
    using TYConnection::downloadURL;
    // Moves the items (full paths) of the parent folder to the Trash; true
    // only when every one got there. False at once without a parent path.
    static bool moveFilesToTrash(const std::vector<std::string>& paths, const std::string& parentPath);

    // --- instance side -------------------------------------------------------------------
    // The worker's body: executeFileOp under an exception guard (an
    // exception gives 2 and its text in errorString); a non-empty errorString
    // is handed back as ASCII bytes.
    TYRetCode executeThreadCommand(const std::string& key, TYOpCode op, const platform::Ref<platform::Object>& arg,
                                   platform::Ref<platform::Object>* returnObject) override;
    // The dispatcher: 1 done (or cancelled), 2 failed.
    TYRetCode executeFileOp(TYOpCode op, const RepRef& target, const RepRef& source, const std::string& key);
    // Sets the permissions of the item (and with recursiveFlag everything
    // below it, the item itself last).
    void execPerms(const RepRef& rep);
    // A path where nothing exists yet: path.tybackup, then with "_" added
    // until free.
    static std::string backupPathForPath(const std::string& path);
    // The file manager's error handler: records "error path" in errorString,
    // returnValue 2, and goes on.
    bool fileManagerShouldProceedAfterError(const std::string& error, const std::string& path);
    // The workspace's completion notification: ends the operation when it
    // carries this object's tag.
    void didPerformFileOp(const platform::Notification& notification);
    // Ends a workspace operation (flag 0, settling the backups) or an empty
    // one (flag 1): the row's target gets returnValue.
    void operationFinished(int flag);
    // Starts observing the workspace's completion notification (main thread).
    void observeWorkspace();
    // The body of a URL download (op 59): runs the download tool in the
    // download folder and turns its progress table into the meters. 1
    // downloaded, 2 failed (the tool's output before its table, or why it
    // could not run, in errorString), 4 cancelled or ended by a signal.
    virtual TYRetCode runDownloadAgent();
    // The cancel: kills a download tool that has not been reaped yet, then
    // the operation object's own cancel.
    void deallocateHandle() override;

    TYFileRepClass directoryRepClass() const override;
    TYFileRepClass fileRepClass() const override;
    int isLocalConnection() const override { return 1; }

    // --- accessors ---------------------------------------------------------------------------
    long opTag() const { return opTag_.load(); }
    void opTag(long tag) { opTag_.store(tag); }
    int returnValue() const { return returnValue_.load(); }
    void returnValue(int value) { returnValue_.store(value); }
    int pid() const { return pid_.load(); }
    void pid(int value) { pid_.store(value); }
    int openViewer() const { return openViewer_.load(); }
    void openViewer(int flag) { openViewer_.store(flag); }
    int needExec() const { return needExec_.load(); }
    void needExec(int flag) { needExec_.store(flag); }
    int isObserver() const { return isObserver_.load(); }
    void isObserver(int flag) { isObserver_.store(flag); }
    int startedApp() const { return startedApp_.load(); }
    void startedApp(int flag) { startedApp_.store(flag); }
    std::vector<std::string> backupPaths() const;
    void backupPaths(const std::vector<std::string>& paths);

private:
    // The steps of the dispatcher, one item each; each answers 1 or 2.
    int renameItem(const RepRef& rep);
    int relativeLink(const RepRef& rep);
    int placedLink(const RepRef& rep, const RepRef& target);
    int archive(const RepRef& rep);
    int expand(const RepRef& rep);
    int changeOwnership(const RepRef& rep, TYOpCode op);
    int createEmptyFile(const RepRef& target);
    int createFolder(const RepRef& target);
    // The meters for one progress line of the download tool.
    void downloadProgress(const TYDownloadAgent::Progress& progress, const std::string& name, bool first);
    // The download tool ended: the expand or open of the file, if asked for.
    TYRetCode afterDownload(const std::string& name);
    // The file manager's error handler as a value.
    platform::FileManager::ErrorHandler handler();
    void stopObserving();

    std::atomic<long> opTag_{0};
    std::atomic<int> returnValue_{1};
    std::atomic<int> pid_{0};
    std::atomic<int> openViewer_{0};
    std::atomic<int> needExec_{0};
    std::atomic<int> isObserver_{0};
    std::atomic<int> startedApp_{0};
    mutable std::mutex backupLock_;
    std::vector<std::string> backupPaths_;
    platform::NotificationCenter::Token observerToken_ = 0;   // main thread only
    platform::Process* agent_ = nullptr;                      // the running download tool; guarded by waitLock
};

}   // namespace tessaray
