// Remote documents edited in local applications. Opening a file of a remote
// site downloads it into a private documents folder, opens the copy in the
// chosen application and watches it: each save of the copy is uploaded over
// the remote file ("saved back"). One monitor object exists per local copy;
// the class keeps them by the copy's path.
//
// Copies live under documentRootDirectory() (the program's private
// temporary folder joined with "TYDocuments"): the site's folder (the safe
// name of its site document, without extension), then the file's remote
// path made absolute ("." and empty parts dropped, ".." taking away the part
// before it, never above "/"), so that a remote path never leads out of the
// root; folders on the way are made here and must be real folders, never
// links.
//
// A document closed (its editor ended, its site closed) keeps its copy
// until the copy's last change has reached the server: a change not yet
// uploaded is saved back first, and a save back still running is waited
// for. When the last save back did not upload the copy, the copy stays
// where it is and the user is told its path.
//
// Saves are seen in two ways: a polling pass every 3.0 s while a document is
// monitored (it also notices copies that went away), and a watch of each
// copy's folder that checks the document as soon as it was written and
// closed or renamed into place (coalesced over 0.1 s). A save is a change of
// the copy's modification time (to the nanosecond) or of its size.
//
// The file model reaches these through the program's file-type services
// (model/TYFileTypeServices.h): openNewDocument, monitorForDoc,
// documentClosed and closeDocumentsForFsRep answer its calls. The program
// empties the documents folder at launch (cleanTempDirectoryForFSRep with no
// site). The end of the editing application (the workspace's application-
// terminated notification) closes its documents: the class observes that
// notification itself from the first opening on, and workspaceAppQuit may
// also be called directly (closing a closed document changes nothing).
//
// Main thread only.
#pragma once

#include "tessaray/model/TYFileRep.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Object.h"
#include "platform/core/Value.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace tessaray {

class TYFileSystemRep;

// The state of a monitored document.
enum class TYMonitorStatus : int {
    Closed = 0,               // monitoring ended: the next pass deletes the copy and releases the monitor
    Monitoring = 1,           // the application has the copy; its saves are uploaded
    DownloadRequested = 2,    // the download's row exists
    Opening = 3,              // before the download starts; a member of a selection on arrival
    NotMonitored = 4,         // the site does not monitor, or the new monitor's download did not start
    OpenedNotMonitored = 5,   // opened, not monitored: the next pass releases the monitor, keeping the copy
};

class TYDocumentMonitor : public platform::Object {
public:
    TYDocumentMonitor() = default;
    ~TYDocumentMonitor() override;

    // ===== class operations ====================================================

    // Downloads the rep (a selection: its filesToOpen, into one folder) to
    // open it in the application ("" for the rep's default one); monitor:
    // watch it and save changes back. 1 when a monitored download started;
    // 0 when an old copy could not be removed; 2 otherwise (not monitored,
    // refused, failed).
    static int openNewDocument(const platform::Ref<TYFileRep>& rep, const std::string& application, int monitor);
    // A new monitor registered under the rep's local path (null when the
    // rep has none).
    static platform::Ref<TYDocumentMonitor> newInstanceFor(const platform::Ref<TYFileRep>& rep);
    // The monitor registered under the rep's local path, or null.
    static platform::Ref<TYDocumentMonitor> monitorForDoc(const platform::Ref<TYFileRep>& rep);
    // Every document of the site stops being monitored (and is closed again
    // 0.1 s later, coalesced).
    static void closeDocumentsForFsRep(const platform::Ref<TYFileSystemRep>& site);
    // documentClosed(0) on the monitor registered under the local path.
    static void closeDocumentWithDocPath(const std::string& path);
    // Removes the site's folder of copies (no site: the whole documents
    // root), links removed as links; "" when fine, else the reason of the
    // first failure ("error path\n").
    static std::string cleanTempDirectoryForFSRep(const platform::Ref<TYFileSystemRep>& site);
    // The folder of the copies; the program's private temporary folder
    // joined with "TYDocuments" unless another one was set (tests; "" goes
    // back to that one).
    static std::string documentRootDirectory();
    static void documentRootDirectory(const std::string& path);
    // The workspace's notification that an application terminated: every
    // document opened with that application (same name without extension)
    // is closed.
    static void workspaceAppQuit(const platform::Notification& notification);
    // The error handler of removals: keeps "error path\n" as the reason and
    // stops the removal (answers false).
    static bool fileManagerShouldProceedAfterError(const std::string& error, const std::string& path);
    // The local path of the rep's copy: root/site folder/remote path (a link:
    // its target's path; a selection: its folder's path); "" when the rep
    // has no site or its path cannot be used (a NUL; a single file that
    // names no file).
    static std::string _localPathForRep(const platform::Ref<TYFileRep>& rep);
    // The remote path as an absolute path: "." and empty parts dropped, ".."
    // takes away the part before it and stops at "/".
    static std::string normalizedRemotePath(const std::string& path);
    // The site's folder below the documents root.
    static std::string siteFolderName(const platform::Ref<TYFileSystemRep>& site);
    // The reason of the last failed removal ("" when none failed).
    static const std::string& monitorErrorString();
    // The monitors (a snapshot, by local path) and the one that runs the
    // polling passes (null before the first opening).
    static std::vector<platform::Ref<TYDocumentMonitor>> instances();
    static platform::Ref<TYDocumentMonitor> sharedMonitor();
    // Whether a polling pass is scheduled.
    static bool pollingScheduled();
    // Forgets every monitor, the polling and the watches, leaving the copies
    // (tests; the end of the program).
    static void resetClass();
    // A save back of the rep ended (the file model's completion): uploaded
    // or not. The rep's monitor remembers whether its copy reached the
    // server.
    static void saveBackEnded(const platform::Ref<TYFileRep>& rep, bool uploaded);

    // ===== one document ===========================================================

    // Starts the download of fileRep for the application: false when no row
    // could be added or the site refused (the row then ends as failed).
    bool openDocumentInApp(const std::string& application);
    // "TY_INIT_<identity>" of fileRep: its download has arrived.
    void documentArrivedNotify(const platform::Notification& notification);
    void documentArrived(const platform::Ref<TYFileRep>& rep);
    // Opens the copy in the application (once more after 1 s when refused).
    void openDocInWorkspace();
    // A polling pass (on the shared monitor): releases closed and unmonitored
    // monitors, checks the monitored ones, schedules the next pass while any
    // is monitored.
    void monitorLoop();
    // One check of a monitored document: the copy gone counts as a failed
    // check; a save queues documentModified.
    void checkDocument();
    // Uploads the copy over the remote file, unless a save back of it runs.
    void documentModified();
    // failed 0: monitoring ends; 1: one more failed check (the seventh in a
    // row ends monitoring).
    void documentClosed(int failed);
    // A closed document at a polling pass: false while its last change is
    // still on the way to the server (that upload is started here when it
    // has not been); true when the monitor can go, its copy removed, or
    // kept and named to the user when the last save back failed.
    bool finishClosing();
    // Whether the last save back of the copy did not reach the server.
    bool saveBackFailed() const { return saveBackFailed_; }
    void resetCloseCount() { closeCount_ = 0; }
    // The local path in the file system's encoding (made on first use).
    const char* docPathBuf();

    const std::string& appName() const { return appName_; }
    void appName(const std::string& name) { appName_ = name; }
    const std::string& docPath() const { return docPath_; }
    void docPath(const std::string& path);
    const std::string& displayID() const { return displayID_; }
    void displayID(const std::string& id) { displayID_ = id; }
    platform::Ref<TYFileRep> fileRep() const { return fileRep_; }
    void fileRep(const platform::Ref<TYFileRep>& rep) { fileRep_ = rep; }
    TYMonitorStatus monitorStatus() const { return monitorStatus_; }
    void monitorStatus(TYMonitorStatus status) { monitorStatus_ = status; }
    int closeCount() const { return closeCount_; }
    // The copy's modification time and size when last seen.
    const struct timespec& modTime() const { return modTime_; }
    std::int64_t modSize() const { return modSize_; }

    std::string description() const override { return docPath_; }

private:
    // Observes "TY_INIT_<identity>" of the rep (again).
    void observeArrivalOf(const platform::Ref<TYFileRep>& rep);
    void stopObserving();
    // Remembers the copy's time and size (now, when it cannot be read).
    void noteCopyState();
    // A sheet "Alert" about this document in its viewer's window.
    void sheet(const std::string& format, const std::vector<std::string>& arguments);

    std::string appName_;
    std::string docPath_;
    std::string displayID_;
    platform::Ref<TYFileRep> fileRep_;
    TYMonitorStatus monitorStatus_ = TYMonitorStatus::Closed;
    int closeCount_ = 0;
    struct timespec modTime_ {};
    std::int64_t modSize_ = -1;
    std::string docPathBuf_;
    // The copy was handed to the application (its saves count from then).
    bool watched_ = false;
    // The copy's modification time and size when its last save back
    // started (or when it arrived); a copy that differs has a change the
    // server has not had.
    struct timespec sentTime_ {};
    std::int64_t sentSize_ = -1;
    bool saveBackFailed_ = false;
    platform::NotificationCenter::Token arrivalToken_ = 0;
};

}   // namespace tessaray
