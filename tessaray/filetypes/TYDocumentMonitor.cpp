/*
 * Opens remote files in local applications by way of a local copy, and sends later changes of that
 * copy back to the server. openNewDocument readies the folder, registers a monitor under the
 * copy's path and starts the download; the rep's notification then leads through documentArrived
 * to openDocInWorkspace, which starts the monitoring. A repeating pass and a file watcher both
 * call checkDocument, which queues documentModified to start an upload. Closing just sets a
 * status: a later monitorLoop pass lets finishClosing decide whether the copy is removed, kept or
 * sent once more. The shared ClassState has no lock, and openNewDocument asserts the main thread.
 */
#include "tessaray/filetypes/TYDocumentMonitor.h"

#include "tessaray/model/TYOpInfo.h"
#include "tessaray/foundation/NSFileManagerAdditions.h"
#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/TYThreadChecks.h"
#include "tessaray/framework/ui/ZNAppController.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYDisplayManagerBase.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYMultipleRep.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "tessaray/model/TYSiteDocument.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/workspace/Workspace.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Selector.h"
#include "platform/core/Sleeper.h"
#include "platform/core/ValueObject.h"
#include "platform/workspace/FileSaveWatcher.h"
#include "tessaray/views/TYProcessCell.h"
#include "tessaray/views/TYProcessPanelManager.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace tessaray {

namespace {

// Seconds of delay before a pass. monitorLoop schedules the next pass as its last step, so a long
// pass pushes the next one back.
constexpr double kPollInterval = 3.0;
constexpr const char* kDocumentsFolder = "TYDocuments";
constexpr const char* kSiteDocumentExtension = ".tyd";

std::string L(const std::string& english) { return platform::mainBundle().localizedString(english, "", ""); }

// What the class keeps. Made once and never destroyed: monitors still
// registered when the program ends stop observing nothing, since the
// notification centre may be gone by then.
struct ClassState {
    // Keyed by the local path of the copy, which must equal the monitor's docPath(), since release
    // looks the entry up by it. The map is sorted, so a folder's path comes before the paths
    // inside it.
    std::map<std::string, platform::Ref<TYDocumentMonitor>> instanceDict;
    // Callers clear this before a removal, so text found afterwards belongs to that removal, and
    // an empty string after a failure means that the callback reported nothing.
    std::string monitorErrorString;
    // Stands for the class and is not in instanceDict: it runs the polling pass and receives the
    // queued close calls. Without it a due pass does nothing.
    platform::Ref<TYDocumentMonitor> sharedMonitor;
    std::string root;   // "" for the private temporary folder's
    // The scheduled polling pass, on the loop that holds it.
    platform::RunLoop::CallId pollCall = 0;
    // Weak, so a finished loop is not kept alive. pollCall means something only together with the
    // loop that issued it.
    std::weak_ptr<platform::RunLoop> pollLoop;
    platform::NotificationCenter::Token appQuitToken = 0;
    std::unique_ptr<platform::FileSaveWatcher> watcher;
};

ClassState& state() {
    static ClassState* s = new ClassState;
    return *s;
}

// Drops the last extension: "Editor.app" gives "Editor" and "a.b.app" gives "a.b". A leading dot
// is part of the name, so ".hidden" stays whole.
std::string withoutExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives "".
std::string parentPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// lstat does not follow links, so a dangling link counts as existing. With stat, openNewDocument
// would overlook such a link at the copy's path and leave it there.
bool lexists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Makes the folder, a descendant of the root, with every missing folder on
// the way; true when the root and every folder from it down to the folder
// are real folders (a link on the way, or anything else, is refused).
bool makeFolderUnderRoot(const std::string& root, const std::string& folder) {
    if (root.empty() || root.front() != '/') return false;
    if (!lexists(root)) createRecursiveDirPath(root);
    struct stat st;
    if (::lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (folder == root) return true;
    // The slash is part of the comparison, so "/tmp/docs2" is not taken for a folder inside
    // "/tmp/docs".
    if (folder.compare(0, root.size() + 1, root + "/") != 0) return false;
    std::string path = root;
    std::size_t at = root.size() + 1;
    // For root "/r" and folder "/r/a/b" the walk starts at index 3 and checks "/r/a", then
    // "/r/a/b". The bound includes folder.size(), so a trailing slash yields an empty last part
    // and is refused.
    while (at <= folder.size()) {
        const auto slash = folder.find('/', at);
        const std::string part = folder.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (part.empty() || part == "." || part == "..") return false;
        path += "/" + part;
        if (::lstat(path.c_str(), &st) != 0) {
            // EEXIST is accepted because something else may create the entry after the first
            // lstat; the second lstat then judges what is really there. Mode 0700 keeps new
            // folders to the user.
            if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
            if (::lstat(path.c_str(), &st) != 0) return false;
        }
        if (!S_ISDIR(st.st_mode)) return false;   // a link, a file: not a folder of ours
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return true;
}

// The window of the viewer with the id (looked for in the rep's site first,
// then in every open site); null when none.
platform::Ref<platform::ui::Window> viewerWindow(const std::string& displayID, const platform::Ref<TYFileRep>& rep) {
    if (displayID.empty()) return nullptr;
    if (rep)
        if (auto site = rep->fsRep())
            if (auto viewer = site->viewerWithID(displayID)) return viewer->window();
    if (auto controller = appFrameworkController())
        for (const auto& document : controller->docArray())
            if (auto site = std::dynamic_pointer_cast<TYFileSystemRep>(document))
                if (auto viewer = site->viewerWithID(displayID)) return viewer->window();
    return nullptr;
}

// The format is looked up in the localized strings before the arguments go in, so callers pass the
// fixed English text with its %@ marks, not a finished sentence. With no application delegate the
// message is dropped.
void alertIn(const platform::Ref<platform::ui::Window>& window, const std::string& format,
             const std::vector<std::string>& arguments) {
    auto controller = tyGlobals().appDelegate;
    if (!controller) return;
    std::vector<platform::FormatArg> args(arguments.begin(), arguments.end());
    controller->runAlertSheetInWindow(window, L("Alert"), "", "", "", nullptr, L(format), args);
}

// For failures in openNewDocument before a monitor has its displayID; later messages go through
// sheet, which finds the viewer by that id.
void alertInCurrentViewer(const std::string& format, const std::vector<std::string>& arguments) {
    auto controller = tyGlobals().appDelegate;
    alertIn(controller ? controller->currentViewerWindow() : nullptr, format, arguments);
}

// Whether the operations panel shows a save back (46 or 47) of the rep.
bool saveBackRunning(const platform::Ref<TYFileRep>& rep) {
    // Reps are compared by identity, so another rep for the same remote file does not match. With
    // no panel of this class the answer is false, which documentModified reads as an upload that
    // did not start.
    auto panel = std::dynamic_pointer_cast<TYProcessPanelManager>(tyGlobals().processPanelManager);
    if (!panel || !rep) return false;
    for (const auto& cell : panel->processCells()) {
        if (isSaveBack(cell->op()) && cell->targetRep() == rep) return true;
    }
    return false;
}

// A nonzero id is not enough: the loop that holds the call must still exist and still be the main
// loop. Otherwise a call left on a finished loop would keep schedulePolling from ever starting a
// new one.
bool pollPending() {
    ClassState& s = state();
    if (!s.pollCall) return false;
    auto loop = s.pollLoop.lock();
    return loop && loop == platform::RunLoop::mainLoop();
}

void schedulePolling() {
    if (pollPending()) return;
    ClassState& s = state();
    auto loop = platform::RunLoop::mainLoop();
    s.pollLoop = loop;
    s.pollCall = loop->performAfter(kPollInterval, [] {
        // Cleared before the pass runs. With the old id still set, the schedulePolling at the end
        // of monitorLoop would take a pass for pending and polling would end after one round.
        state().pollCall = 0;
        if (auto monitor = state().sharedMonitor) monitor->monitorLoop();
    });
}

// A save of a watched copy: that document's check at once.
void copySaved(const std::string& path) {
    auto& dict = state().instanceDict;
    auto it = dict.find(path);
    if (it == dict.end()) return;
    // This reference of its own keeps the monitor alive even if its dictionary entry goes during
    // the check.
    auto monitor = it->second;
    // In the other states the copy is still arriving, being opened or already closing, and a
    // change to it must not start an upload from here.
    if (monitor->monitorStatus() == TYMonitorStatus::Monitoring) monitor->checkDocument();
}

void watchCopy(const std::string& path) {
    ClassState& s = state();
    // One watcher serves all the copies; copySaved finds the right monitor by the path it is
    // given.
    if (!s.watcher) s.watcher = std::make_unique<platform::FileSaveWatcher>(&copySaved);
    if (!s.watcher->watch(path))
        platform::log(1, "TYDocumentMonitor", "watchCopy", path + " cannot be watched; its saves are seen by polling");
}

void unwatchCopy(const std::string& path) {
    if (auto& watcher = state().watcher) watcher->unwatch(path);
}

// Takes the monitor out of the class's dictionary.
void release(const platform::Ref<TYDocumentMonitor>& monitor) {
    platform::log(2, "TYDocumentMonitor", "monitorLoop", platform::format("RELEASING MONITOR %@", monitor->docPath()));
    auto& dict = state().instanceDict;
    auto it = dict.find(monitor->docPath());
    // newInstanceFor may have put a newer monitor under the same path. The entry and its watch
    // then belong to that one and must stay.
    if (it != dict.end() && it->second == monitor) {
        unwatchCopy(monitor->docPath());
        dict.erase(it);
    }
}

void observeApplicationEnds() {
    auto& center = platform::NotificationCenter::defaultCenter();
    ClassState& s = state();
    // This runs at each opening, so the earlier observer goes first; otherwise every document
    // opened would add one more call of workspaceAppQuit per application end.
    center.removeObserver(s.appQuitToken);
    s.appQuitToken =
        center.addObserver(platform::DidTerminateApplicationNotification,
                           [](const platform::Notification& note) { TYDocumentMonitor::workspaceAppQuit(note); });
}

const platform::Selector& openDocInWorkspaceSelector() {
    static const platform::Selector s =
        platform::Selector::method<TYDocumentMonitor>("openDocInWorkspace", &TYDocumentMonitor::openDocInWorkspace);
    return s;
}

const platform::Selector& documentModifiedSelector() {
    static const platform::Selector s =
        platform::Selector::method<TYDocumentMonitor>("documentModified", &TYDocumentMonitor::documentModified);
    return s;
}

const platform::Selector& closeDocumentWithDocPathSelector() {
    // The queued argument is the boxed path, not the monitor, so the entry is looked up when the
    // call runs and a document gone by then is passed over. The receiving object is not used.
    static const platform::Selector s("closeDocumentWithDocPath:",
                                      [](platform::Object*, const platform::Ref<platform::Object>& argument) {
                                          const platform::Value& path = platform::unbox(argument);
                                          if (path.isString())
                                              TYDocumentMonitor::closeDocumentWithDocPath(path.asString());
                                      });
    return s;
}

}   // namespace

// ===== class operations ==========================================================

std::string TYDocumentMonitor::documentRootDirectory() {
    const ClassState& s = state();
    return s.root.empty() ? privateTemporaryFolder() + "/" + kDocumentsFolder : s.root;
}

// Monitors already registered keep the paths made under the earlier root, so monitorForDoc no
// longer finds them after a change. An empty path restores the default folder.
void TYDocumentMonitor::documentRootDirectory(const std::string& path) { state().root = path; }

const std::string& TYDocumentMonitor::monitorErrorString() { return state().monitorErrorString; }

platform::Ref<TYDocumentMonitor> TYDocumentMonitor::sharedMonitor() { return state().sharedMonitor; }

bool TYDocumentMonitor::pollingScheduled() { return pollPending(); }

// Returns a copy in path order, so that callers can add or erase dictionary entries while they go
// through it.
std::vector<platform::Ref<TYDocumentMonitor>> TYDocumentMonitor::instances() {
    std::vector<platform::Ref<TYDocumentMonitor>> out;
    for (const auto& [path, monitor] : state().instanceDict) out.push_back(monitor);
    return out;
}

// Leaves the copies on disk and the chosen root as they are. The monitors stop observing before
// the dictionary is cleared, because a reference held elsewhere could keep one alive and still
// reacting to its arrival notification.
void TYDocumentMonitor::resetClass() {
    ClassState& s = state();
    if (s.pollCall)
        if (auto loop = s.pollLoop.lock()) loop->cancel(s.pollCall);
    s.pollCall = 0;
    s.pollLoop.reset();
    platform::NotificationCenter::defaultCenter().removeObserver(s.appQuitToken);
    s.appQuitToken = 0;
    for (auto& [path, monitor] : s.instanceDict) monitor->stopObserving();
    s.instanceDict.clear();
    s.watcher.reset();
    s.sharedMonitor.reset();
    s.monitorErrorString.clear();
}

// Each call overwrites the text, so the last reported error is the one shown. The answer to every
// error is false, do not proceed.
bool TYDocumentMonitor::fileManagerShouldProceedAfterError(const std::string& error, const std::string& path) {
    state().monitorErrorString = platform::format("%@ %@\n", error, path);
    return false;
}

// Works on the text alone: "/a/./b//../c" becomes "/a/c" and "" becomes "/". A ".." with nothing
// left to drop is ignored, so "../../x" becomes "/x" and the result cannot climb out of the site's
// folder when appended to it.
std::string TYDocumentMonitor::normalizedRemotePath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        const auto slash = path.find('/', at);
        const std::string part = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    std::string out;
    for (const auto& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

std::string TYDocumentMonitor::siteFolderName(const platform::Ref<TYFileSystemRep>& site) {
    if (!site) return "";
    std::string name = siteDocumentName(site->remoteHostName(), site->remoteUserName(), site->protocolName());
    const std::string extension = kSiteDocumentExtension;
    // The name must be longer than the extension, so stripping it cannot leave an empty folder
    // name.
    if (name.size() > extension.size() &&
        name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
        name.erase(name.size() - extension.size());
    return name;
}

// This path is also the dictionary key, so everything that looks up a monitor by rep must come
// through here. With root "/t" and site folder "s", the remote path "/a/b.txt" becomes
// "/t/s/a/b.txt". An empty result means that the rep cannot be opened.
std::string TYDocumentMonitor::_localPathForRep(const platform::Ref<TYFileRep>& rep) {
    if (!rep) return "";
    auto site = rep->fsRep();
    if (!site) return "";
    const std::string remote = rep->localOpenPath();
    // The C calls used on the path stop at a NUL, so they would act on a shorter path than the one
    // checked and registered here.
    if (remote.find('\0') != std::string::npos) return "";
    const std::string path = normalizedRemotePath(remote);
    // Without a name the path would be the site's folder itself, which openNewDocument would then
    // remove as an old copy. A multiple rep may stand for the top folder, since its path is used
    // as a folder.
    if (path == "/" && !rep->isMultiple()) return "";   // a file needs a name
    return documentRootDirectory() + "/" + siteFolderName(site) + (path == "/" ? "" : path);
}

platform::Ref<TYDocumentMonitor> TYDocumentMonitor::newInstanceFor(const platform::Ref<TYFileRep>& rep) {
    const std::string path = _localPathForRep(rep);
    if (path.empty()) return nullptr;
    auto monitor = platform::make<TYDocumentMonitor>();
    monitor->fileRep(rep);
    monitor->docPath(path);
    auto& dict = state().instanceDict;
    // A monitor already under this path loses its observer and its watch before it is replaced.
    // Once out of the dictionary no pass reaches it, so nothing else would stop them in time.
    if (auto old = dict.find(path); old != dict.end()) {
        old->second->stopObserving();
        unwatchCopy(path);
    }
    dict[path] = monitor;
    return monitor;
}

platform::Ref<TYDocumentMonitor> TYDocumentMonitor::monitorForDoc(const platform::Ref<TYFileRep>& rep) {
    const std::string path = _localPathForRep(rep);
    if (path.empty()) return nullptr;
    auto& dict = state().instanceDict;
    auto it = dict.find(path);
    return it == dict.end() ? nullptr : it->second;
}

// Returns 1 when the download was started with monitoring on and 0 when an old copy could not be
// removed. The value 2 covers the other failures but also a good start with monitor 0, so it does
// not by itself mean that nothing opens.
int TYDocumentMonitor::openNewDocument(const platform::Ref<TYFileRep>& rep, const std::string& application,
                                       int monitor) {
    assertMainThread("TYDocumentMonitor::openNewDocument");
    if (!rep) return 2;
    // 1. The paths; one that cannot be used opens nothing.
    const std::string path = _localPathForRep(rep);
    if (path.empty()) {
        platform::log(0, "TYDocumentMonitor", "openNewDocument:inApp:monitor:", "Bad Path, cannot open file");
        return 2;
    }
    const bool multiple = rep->isMultiple();
    // A multiple rep's path is itself the folder that receives the files; for a single file the
    // folder is one level up.
    const std::string folder = multiple ? path : parentPath(path);
    platform::log(3, "TYDocumentMonitor", "openNewDocument:inApp:monitor:", platform::format("docPath: %@\n", path));

    // 2.
    ClassState& s = state();
    if (!s.sharedMonitor) s.sharedMonitor = platform::make<TYDocumentMonitor>();

    // 4. The folder, with every folder from the root down to it real
    // folders (checked before anything is removed inside it).
    if (!makeFolderUnderRoot(documentRootDirectory(), folder)) {
        alertInCurrentViewer("Can't open document: failed to create %@ on local host.", {folder});
        return 2;
    }
    // 3. An old copy goes first.
    if (!multiple && lexists(path)) {
        s.monitorErrorString.clear();
        if (!platform::FileManager::remove(path, nullptr, &TYDocumentMonitor::fileManagerShouldProceedAfterError)) {
            if (s.monitorErrorString.empty()) s.monitorErrorString = "Cannot remove " + path + "\n";
            alertInCurrentViewer("Can't open document.\nThe file %@ already exists in the temporary directory on the "
                                 "local host at %@ and cannot be removed for the following reason:\n%@.",
                                 {rep->fullPath(), path, s.monitorErrorString});
            return 0;
        }
    }

    // 6.
    bool isNew = false;
    // A monitor already registered for this path is used again with the new rep. isNew records
    // which case it was, since that decides the status left behind when the download does not
    // start.
    auto document = [&] {
        auto it = s.instanceDict.find(path);
        if (it != s.instanceDict.end()) {
            it->second->fileRep(rep);
            return it->second;
        }
        isNew = true;
        return newInstanceFor(rep);
    }();
    if (!document) return 2;

    // 7.
    document->observeArrivalOf(rep);
    observeApplicationEnds();

    // 8.
    document->monitorStatus(TYMonitorStatus::Opening);
    auto controller = tyGlobals().appDelegate;
    // Kept so that messages arising later appear at the viewer the document was opened from, even
    // if another one is current by then.
    document->displayID(controller ? controller->currentDisplayID() : "");

    // 9.
    const bool ok = document->openDocumentInApp(application);
    if (ok && monitor) return 1;
    // With monitor 0 this status makes openDocInWorkspace stop after opening, without watching the
    // copy. A reused monitor whose download failed to start keeps its status when monitoring was
    // asked for.
    if (isNew || !monitor) document->monitorStatus(TYMonitorStatus::NotMonitored);
    return 2;
}

void TYDocumentMonitor::closeDocumentsForFsRep(const platform::Ref<TYFileSystemRep>& site) {
    if (!site) return;
    ClassState& s = state();
    for (const auto& monitor : instances()) {
        auto rep = monitor->fileRep();
        if (!rep || rep->fsRep() != site) continue;
        // Set at once, so no check made before the queue runs treats the document as monitored.
        // The queued call closes it again by path, which changes nothing if it is already Closed.
        monitor->monitorStatus(TYMonitorStatus::Closed);
        if (s.sharedMonitor)
            queueSelector(*s.sharedMonitor, closeDocumentWithDocPathSelector(), platform::box(monitor->docPath()));
    }
}

void TYDocumentMonitor::closeDocumentWithDocPath(const std::string& path) {
    auto& dict = state().instanceDict;
    auto it = dict.find(path);
    if (it != dict.end()) it->second->documentClosed(0);
}

std::string TYDocumentMonitor::cleanTempDirectoryForFSRep(const platform::Ref<TYFileSystemRep>& site) {
    ClassState& s = state();
    std::string folder = documentRootDirectory();
    // With a null site the folder stays the root, so the copies of all sites are removed. Monitors
    // are not told; their next check finds the copy gone and counts a miss.
    if (site) folder += "/" + siteFolderName(site);
    s.monitorErrorString.clear();
    if (lexists(folder) &&
        !platform::FileManager::remove(folder, nullptr, &TYDocumentMonitor::fileManagerShouldProceedAfterError) &&
        s.monitorErrorString.empty())
        s.monitorErrorString = "Cannot remove " + folder + "\n";
    return s.monitorErrorString;
}

void TYDocumentMonitor::workspaceAppQuit(const platform::Notification& notification) {
    ClassState& s = state();
    if (s.instanceDict.empty()) return;
    const std::string name = withoutExtension(
        notification.userInfo.isDictionary() ? notification.userInfo[platform::ApplicationNameKey].stringValue() : "");
    // An empty name would match every monitor whose appName is still empty and close them all.
    if (name.empty()) return;
    platform::log(3, "TYDocumentMonitor", "workspaceAppQuit:", platform::format("%@ quit\n", name));
    // Both sides are reduced to the bare name, so an appName of "/Apps/Editor.app" matches a
    // notification for "Editor".
    for (const auto& monitor : instances())
        if (withoutExtension(lastPathComponent(monitor->appName())) == name) monitor->documentClosed(0);
}

// ===== one document =================================================================

TYDocumentMonitor::~TYDocumentMonitor() { stopObserving(); }

// The buffer is derived from the path, so it is emptied with each change; otherwise the file
// checks would go on looking at the old file.
void TYDocumentMonitor::docPath(const std::string& path) {
    docPath_ = path;
    docPathBuf_.clear();
}

// Built on first use. The pointer belongs to the monitor and holds only until docPath is set or
// documentArrived empties the buffer, so callers use it at once and do not keep it.
const char* TYDocumentMonitor::docPathBuf() {
    if (docPathBuf_.empty()) docPathBuf_ = localString(docPath_);
    return docPathBuf_.c_str();
}

void TYDocumentMonitor::observeArrivalOf(const platform::Ref<TYFileRep>& rep) {
    stopObserving();
    if (!rep) return;
    // A strong reference in the handler would let the notification centre keep the monitor alive,
    // and its destructor, which removes the observer, would not run.
    platform::Weak<TYDocumentMonitor> weak = selfAs<TYDocumentMonitor>();
    arrivalToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        rep->initNotificationName(), [weak](const platform::Notification& note) {
            if (auto monitor = weak.lock()) monitor->documentArrivedNotify(note);
        });
}

void TYDocumentMonitor::stopObserving() {
    if (!arrivalToken_) return;
    platform::NotificationCenter::defaultCenter().removeObserver(arrivalToken_);
    arrivalToken_ = 0;
}

void TYDocumentMonitor::sheet(const std::string& format, const std::vector<std::string>& arguments) {
    alertIn(viewerWindow(displayID_, fileRep_), format, arguments);
}

bool TYDocumentMonitor::openDocumentInApp(const std::string& application) {
    auto rep = fileRep_;
    if (!rep) return false;
    const std::string key = rep->startOperation(TYOpCode::OpenDocumentPrepare, nullptr, nullptr, 1, 1);
    if (key.empty()) return false;
    appName_ = application;
    monitorStatus_ = TYMonitorStatus::DownloadRequested;
    // While this is false, finishClosing removes the copy without comparing it, because sentTime_
    // and sentSize_ may still describe an earlier copy.
    watched_ = false;   // a fresh copy comes
    const std::string folder = rep->isMultiple() ? docPath_ : parentPath(docPath_);
    auto site = rep->fsRep();
    if (!site || !site->openRemoteDocument(rep, folder, key)) {
        // The operation was begun above, so it has to be ended here under the same key when the
        // site does not take the download on.
        rep->operationFinished(key, nullptr, TYRetCode::Failed);
        return false;
    }
    return true;
}

void TYDocumentMonitor::documentArrivedNotify(const platform::Notification& notification) {
    auto rep = fileRep_;
    if (!rep || notification.object.get() != rep.get()) return;
    if (!rep->isMultiple()) {
        documentArrived(rep);
        return;
    }
    TYFileRep::RepArray members;
    if (auto selection = std::dynamic_pointer_cast<TYMultipleRep>(rep)) members = selection->filesToOpen();
    if (members.empty()) members = rep->selectedArray();
    for (const auto& member : members) {
        // Each file of the selection gets a monitor under its own path, so that changes are
        // detected and sent back file by file. A file without a usable path is skipped.
        auto document = newInstanceFor(member);
        if (!document) continue;
        document->appName(appName_);
        document->monitorStatus(TYMonitorStatus::Opening);
        document->documentArrived(member);
    }
    // The selection's own monitor has done its work once the members have theirs; in this status a
    // pass drops it without touching the folder.
    monitorStatus_ = TYMonitorStatus::OpenedNotMonitored;
}

void TYDocumentMonitor::documentArrived(const platform::Ref<TYFileRep>& rep) {
    // 1.
    if (fileRep_ && fileRep_->isLink()) {
        if (auto target = fileRep_->linkTargetPath(nullptr)) fileRep_ = target;
    } else if (!rep || lastPathComponent(docPath_) != rep->filename()) {
        documentClosed(0);
        return;
    }
    // 2. The copy must be a readable file of its own (never a link that
    // would lead the changes below elsewhere).
    struct stat st;
    if (::lstat(docPath_.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !platform::FileManager::isReadable(docPath_)) {
        sheet("Failed to copy file %@ to local system, aborting...", {lastPathComponent(docPath_)});
        documentClosed(0);
        return;
    }
    // 3.
    if (monitorStatus_ == TYMonitorStatus::Closed) return;
    // 4. Documents are opened, never run: read and write for the user (the
    // mode bits count, as the editor shows them, for the super-user too).
    if ((!(st.st_mode & S_IWUSR) || !platform::FileManager::isWritable(docPath_)) &&
        !platform::FileManager::setPermissions(docPath_, 0600))
        sheet("Failed to set write permission on %@, editing this document may fail", {docPath_});
    // 5.
    ::utimes(docPath_.c_str(), nullptr);
    // Must follow the change of the file's times just above. Noted earlier, that change would look
    // like an edit at the first check and send an untouched file back.
    noteCopyState();
    // At this point the copy holds what came from the server, so its current state counts as
    // already sent.
    sentTime_ = modTime_;
    sentSize_ = modSize_;
    saveBackFailed_ = false;
    // 6.
    docPathBuf_.clear();
    queueSelector(*this, openDocInWorkspaceSelector());
}

void TYDocumentMonitor::noteCopyState() {
    struct stat st;
    if (::stat(docPathBuf(), &st) == 0) {
        modTime_ = st.st_mtim;
        modSize_ = static_cast<std::int64_t>(st.st_size);
    } else {
        modTime_ = {};
        ::clock_gettime(CLOCK_REALTIME, &modTime_);
        // No real file has size -1, so if the copy can be read at a later check it is reported as
        // changed.
        modSize_ = -1;
    }
}

void TYDocumentMonitor::openDocInWorkspace() {
    // 1.
    if (!platform::FileManager::isReadable(docPath_)) {
        platform::log(0, "TYDocumentMonitor", "openDocInWorkspace", platform::format("Cannot read %@", docPath_));
        documentClosed(0);
        return;
    }
    // 2.
    bool ok = false;
    try {
        if (appName_.empty() && fileRep_) appName_ = fileRep_->defaultAppToOpen();
        if (auto workspace = tyGlobals().workspace) {
            if (!appName_.empty()) {
                ok = workspace->openFile(docPath_, appName_);
                // A named application gets a second try after one second; the default opening
                // below gets one try. The main thread's queue waits during that second if this
                // runs there.
                if (!ok) {
                    platform::Sleeper::shared().sleep(1.0);
                    ok = workspace->openFile(docPath_, appName_);
                }
            } else {
                ok = workspace->openFile(docPath_, "");
            }
        }
    } catch (...) {
        ok = false;
    }
    // 3.
    if (ok) {
        // The status is read after the opening because it may have changed since the call was
        // queued; a document Closed meanwhile must not be put back to Monitoring.
        if (monitorStatus_ == TYMonitorStatus::Closed) return;
        if (monitorStatus_ == TYMonitorStatus::NotMonitored) {
            monitorStatus_ = TYMonitorStatus::OpenedNotMonitored;
            return;
        }
        monitorStatus_ = TYMonitorStatus::Monitoring;
        // From here on the application can change the copy, so finishClosing has to compare it
        // with the sent state before removing it.
        watched_ = true;
        watchCopy(docPath_);
        schedulePolling();
        return;
    }
    // 4.
    sheet("The Finder failed to open %@", {docPath_});
    documentClosed(0);
}

void TYDocumentMonitor::monitorLoop() {
    ClassState& s = state();
    // 1. Release: closed documents lose their copies once their last change
    // is on the server, unmonitored ones keep them.
    bool anyClosing = false;
    // A snapshot, because release erases entries from the dictionary. Going through it backwards
    // handles the files inside a folder before the folder's own entry.
    auto snapshot = instances();
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        const auto& monitor = *it;
        try {
            if (monitor->monitorStatus() == TYMonitorStatus::Closed) {
                // False means that an upload is still under way; the monitor stays registered and
                // anyClosing brings another pass to ask again.
                if (monitor->finishClosing())
                    release(monitor);
                else
                    anyClosing = true;
            } else if (monitor->monitorStatus() == TYMonitorStatus::OpenedNotMonitored) {
                release(monitor);
            }
        } catch (...) {
            // One monitor's trouble does not stop the pass.
        }
    }
    // 2. Check the monitored documents.
    bool anyMonitored = false;
    for (const auto& monitor : instances()) {
        if (monitor->monitorStatus() != TYMonitorStatus::Monitoring) continue;
        // Noted before the check, since the check itself may close the document. Another pass is
        // then still needed to finish the closing.
        anyMonitored = true;
        monitor->checkDocument();
    }
    // 3.
    if (anyMonitored || anyClosing) schedulePolling();
    (void)s;
}

void TYDocumentMonitor::checkDocument() {
    struct stat st;
    // A missing copy is counted, not closed at once, because some editors save by replacing the
    // file and it can be absent for a moment.
    if (::stat(docPathBuf(), &st) != 0) {
        platform::log(4, "TYDocumentMonitor", "monitorLoop",
                      platform::format("%@ is no longer readable, monitoring terminated", docPath_));
        documentClosed(1);
        return;
    }
    resetCloseCount();
    // Any difference counts, also an older time, as when an editor puts back an earlier file. The
    // size catches a change that leaves the time the same.
    const bool changed = st.st_mtim.tv_sec != modTime_.tv_sec || st.st_mtim.tv_nsec != modTime_.tv_nsec ||
                         static_cast<std::int64_t>(st.st_size) != modSize_;
    if (!changed) return;
    platform::log(4, "TYDocumentMonitor", "monitorLoop", platform::format("Modification Detected %@", docPath_));
    // The upload is queued, and the new state is noted straight away below, so the same change is
    // not queued again by the next check.
    queueSelector(*this, documentModifiedSelector());
    modTime_ = st.st_mtim;
    modSize_ = static_cast<std::int64_t>(st.st_size);
}

void TYDocumentMonitor::documentModified() {
    platform::log(1, "TYDocumentMonitor", "documentModified", docPath_);
    if (!platform::FileManager::isReadable(docPath_)) {
        documentClosed(0);
        return;
    }
    auto rep = fileRep_;
    if (!rep) return;
    // Nothing is sent and sentTime_ stays as it was. The refused change therefore still differs
    // from the sent state, and finishClosing picks it up at the latest.
    if (saveBackRunning(rep)) {
        sheet("%@ is already in the process of being saved back.\nPlease wait until this process finishes before "
              "saving your document again. Failing to do so may damage your document on the remote host.",
              {rep->filename()});
        return;
    }
    struct stat st;
    // Noted before the upload starts, so a save made while it runs differs from the noted state
    // and is seen as unsent. Whether the upload succeeds is kept apart, in saveBackFailed_.
    if (::stat(docPathBuf(), &st) == 0) {
        sentTime_ = st.st_mtim;
        sentSize_ = static_cast<std::int64_t>(st.st_size);
    }
    rep->copyLocalPath({docPath_}, static_cast<int>(TYOpCode::SaveBackPrepare));
    // No row: the upload did not start (refused, or the copy not found).
    if (!saveBackRunning(rep)) saveBackFailed_ = true;
}

// True lets the pass release the monitor; false asks for another pass. For example, with sentSize_
// 100 and a file of 120 bytes the first pass starts an upload and returns false. documentModified
// has then set sentSize_ to 120, so once the upload has ended well a later pass removes the copy.
bool TYDocumentMonitor::finishClosing() {
    if (!watched_) {
        platform::FileManager::remove(docPath_);
        return true;
    }
    // The upload needs the copy, and its result is not known yet, so neither removing nor keeping
    // can be decided.
    if (saveBackRunning(fileRep_)) return false;
    struct stat st;
    const bool exists = ::lstat(docPathBuf(), &st) == 0 && S_ISREG(st.st_mode);
    // Compared with the sent state, not with modTime_ and modSize_: those move on with each
    // detected change, even one whose upload was refused.
    const bool unsent = exists && (st.st_mtim.tv_sec != sentTime_.tv_sec || st.st_mtim.tv_nsec != sentTime_.tv_nsec ||
                                   static_cast<std::int64_t>(st.st_size) != sentSize_);
    if (unsent) {
        // The last change was made as the application ended (or was refused
        // while an earlier one went up): it goes up now.
        auto site = fileRep_ ? fileRep_->fsRep() : nullptr;
        if (site && !site->hasTerminated()) {
            platform::log(2, "TYDocumentMonitor", "monitorLoop",
                          platform::format("Saving back the last change of %@", docPath_));
            documentModified();
            // The upload has started, so the copy must stay for now. If it did not start, or the
            // site is gone, the change counts as failed below and the copy is kept.
            if (saveBackRunning(fileRep_)) return false;
        }
        saveBackFailed_ = true;
    }
    if (saveBackFailed_ && exists) {
        platform::log(0, "TYDocumentMonitor", "monitorLoop",
                      platform::format("%@ was not saved back; the copy is kept", docPath_));
        sheet("The changes to %@ could not be saved back to the remote host.\nThe edited copy is kept at %@; copy "
              "it elsewhere before Tessaray starts again.",
              {fileRep_ ? fileRep_->fullPath() : lastPathComponent(docPath_), docPath_});
        // The monitor goes but the file stays, as it may be the only place that holds the user's
        // change.
        return true;
    }
    platform::FileManager::remove(docPath_);
    return true;
}

void TYDocumentMonitor::saveBackEnded(const platform::Ref<TYFileRep>& rep, bool uploaded) {
    if (!rep) return;
    // The result replaces the earlier one, so a later successful upload clears a failure. A
    // monitor whose fileRep was changed since the upload began no longer matches.
    for (const auto& monitor : instances())
        if (monitor->fileRep() == rep) monitor->saveBackFailed_ = !uploaded;
}

void TYDocumentMonitor::documentClosed(int failed) {
    // The test comes before the increment: from a count of 0, six misses are tolerated and the
    // seventh closes the document. With polling alone that is about 18 seconds after the first
    // miss. A call with 0 closes at once.
    if (!failed || closeCount_ > 5) monitorStatus_ = TYMonitorStatus::Closed;
    if (failed) ++closeCount_;
}

}   // namespace tessaray
