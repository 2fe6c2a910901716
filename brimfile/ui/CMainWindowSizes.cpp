// Folder sizes of both panes: the requests, the remote chain of SIZE
// commands and the local counter's timer. Also the calls into the windows
// that come later (information, find, outside editor).
#include "brimfile/ui/CMainWindow.h"

#include "brimfile/ui/CBrowser.h"
#include "brimfile/ui/CFindWnd.h"
#include "brimfile/ui/CGetInfo.h"
#include "brimfile/ui/WindowOwner.h"

#include "brimfile/engine/CMacFS.h"

#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdio>

namespace brimfile {

// Gives the focused list and, through pane, its browser. The pane is cleared first, so each early
// return leaves it null; a locked browser counts as no focus.
ControlRef CMainWindow::BrowserInFocus(CBrowser** pane) {
    if (pane) *pane = nullptr;
    if (!fWindow) return nullptr;
    platform::ui::Responder* focus = fWindow->firstResponder();
    CBrowser* found = nullptr;
    ControlRef control = nullptr;
    if (focus && fRemoteList && focus == fRemoteList) {
        found = fRemoteBrowser;
        control = fRemoteList;
    } else if (focus && fLocalList && focus == fLocalList) {
        found = fLocalBrowser;
        control = fLocalList;
    }
    if (!found || found->Locked()) return nullptr;
    if (pane) *pane = found;
    return control;
}

// Starts the count for the selected folders of the focused pane. Just the first request starts
// here; RemoteSizeFinished and TimerCounter start the following ones. A list of requests that is
// not empty also marks its side as busy.
void CMainWindow::CalcDirSize() {
    CBrowser* pane = nullptr;
    if (!BrowserInFocus(&pane) || !pane) return;
    const bool remote = pane == fRemoteBrowser;
    // Asking again while that side counts does nothing.
    if (remote ? !fRemoteSizes.empty() : !fLocalSizes.empty()) return;
    std::vector<SizeRequest> requests;
    const std::string indicator = platform::Bundle::main().localizedString("CalcIndicator");
    for (DataBrowserItemID id : pane->GetSelectedItems()) {
        FileInfoClass* entry = pane->GetFileItem(id);
        if (!entry || !entry->IsFolder() || entry->name.View() == "..") continue;
        SizeRequest r;
        r.row = id;
        // The remote side counts by name, the local side by spec; a local entry without a spec
        // cannot be counted and is passed over.
        if (remote)
            r.name = entry->name;
        else if (entry->Spec())
            r.spec = *entry->Spec();
        else
            continue;
        requests.push_back(std::move(r));
        // Each accepted row shows the indicator at once, even those still waiting for their turn.
        pane->ChangeSizeItem(id, indicator.c_str(), false);
    }
    if (requests.empty()) return;
    if (remote) {
        // Stored before the command starts, because RemoteSizeFinished looks for its record in
        // this list.
        fRemoteSizes = std::move(requests);
        if (!BeginAsyncCommand(cmd::SIZE{fRemoteSizes.front().name})) {
            // Refused (a keep-alive runs): nothing is counted.
            for (SizeRequest& r : fRemoteSizes) fRemoteBrowser->ChangeSizeItem(r.row, "-", false);
            fRemoteSizes.clear();
        }
        return;
    }
    fLocalSizes = std::move(requests);
    if (!fLocalCounter) fLocalCounter = std::make_unique<CLocalCounter>();
    // When the first count does not start, the rest are given up too: all rows get "-", and
    // clearing the list lets the user ask again.
    if (!fLocalCounter->CalculateSize(fLocalSizes.front().spec)) {
        for (SizeRequest& r : fLocalSizes) fLocalBrowser->ChangeSizeItem(r.row, "-", false);
        fLocalSizes.clear();
        return;
    }
    InstallCounterTimer();
}

// The request carries an information window instead of a row, so RemoteSizeFinished sends its
// result to InfoSizeReady. It shares fRemoteSizes with the pane and is refused while a count from
// either runs.
bool CMainWindow::CalcOneDirSize(CGetInfo* info, const YString& path) {
    if (!fRemoteSizes.empty()) return false;
    SizeRequest r;
    r.name = path;
    r.info = info;
    fRemoteSizes.push_back(std::move(r));
    if (!BeginAsyncCommand(cmd::SIZE{path})) {
        fRemoteSizes.clear();
        return false;
    }
    return true;
}

// One change at a time: a set fPermInfoWnd refuses the next. It is set only after the command
// started, so a refused start does not block later ones. With recursive "Y" the command is
// followed by kReenterRemote.
bool CMainWindow::ChangeRemPerm(CGetInfo* info, const YString& path, const YString& mode, const YString& recursive) {
    if (fPermInfoWnd) return false;
    if (!BeginAsyncCommand(cmd::PERM{path, mode, recursive},
                           recursive.View() == "Y" ? Then::kReenterRemote : Then::kNothingMore))
        return false;
    fPermInfoWnd = info;
    return true;
}

// Ends one SIZE command and starts the next. The first record not yet done is the one that just
// finished: with A done and B and C open, the result is B's and C follows.
void CMainWindow::RemoteSizeFinished(BrimfileError error) {
    auto it = std::find_if(fRemoteSizes.begin(), fRemoteSizes.end(), [](const SizeRequest& r) { return !r.done; });
    if (it == fRemoteSizes.end()) {
        fRemoteSizes.clear();
        return;
    }
    // After a successful SIZE the result text is read from CurrentDir(); an error shows "-".
    const std::string result = error == FtpNoErr ? fFtpClient->CurrentDir().c_str() : std::string("-");
    if (it->row)
        fRemoteBrowser->ChangeSizeItem(it->row, result.c_str(), error == FtpNoErr);
    else
        InfoSizeReady(it->info, result.c_str());
    it->done = true;
    auto next = std::find_if(it + 1, fRemoteSizes.end(), [](const SizeRequest& r) { return !r.done; });
    const bool stopped = error == FtpUserErr || fFtpClient->Aborting();
    if (next != fRemoteSizes.end() && !stopped) {
        // The next record's name: a copy, the command keeps its own.
        YString name = next->name;
        // Once the next command runs, the rest of the work waits for its own call of this method.
        if (BeginAsyncCommand(cmd::SIZE{name})) return;
    }
    // The last one, a stop, or a start that failed: the rest get "-".
    for (SizeRequest& r : fRemoteSizes) {
        if (r.done) continue;
        if (r.row)
            fRemoteBrowser->ChangeSizeItem(r.row, "-", false);
        else
            InfoSizeReady(r.info, "-");
        r.done = true;
    }
    fRemoteSizes.clear();
    UpdateControlItems();
    // Sorting waits for the end of the chain, so it is done once and not after each result.
    fRemoteBrowser->SortIfSortedBy(kPropSize);
}

// The flag makes FillFileListFromDir stop the count before the rows go. A timer already there is
// kept, so two never run side by side.
void CMainWindow::InstallCounterTimer() {
    fCounterRunning = true;
    if (fCounterTimer) return;
    fCounterTimer = platform::Timer::schedule(
        kCounterInterval, true, [this](platform::Timer&) { TimerCounter(); }, platform::RunLoop::kCommonModes);
}

// Also drops the requests, which is what lets CalcDirSize start a new local count.
void CMainWindow::RemoveCounterTimer(bool) {
    fLocalSizes.clear();
    if (fCounterTimer) fCounterTimer->invalidate();
    fCounterTimer.reset();
    fCounterRunning = false;
}

// Polls the counter: until it is ready a tick does nothing. Then the first open request gets the
// result, and the next one starts under the same timer.
void CMainWindow::TimerCounter() {
    if (!fLocalCounter || !fLocalCounter->Ready()) return;
    if (fLocalSizes.empty()) {
        RemoveCounterTimer();
        return;
    }
    auto it = std::find_if(fLocalSizes.begin(), fLocalSizes.end(), [](const SizeRequest& r) { return !r.done; });
    if (it == fLocalSizes.end()) {
        RemoveCounterTimer();
        return;
    }
    const bool stopped = fLocalCounter->Stopped();
    if (stopped)
        fLocalBrowser->ChangeSizeItem(it->row, "-", false);
    else {
        char text[64];
        // The row gets three numbers in one text, size, files and folders: 4096 bytes in 3 files
        // and 1 folder make "4096 3 1".
        std::snprintf(text, sizeof text, "%llu %u %u", static_cast<unsigned long long>(fLocalCounter->GetSize()),
                      fLocalCounter->GetFilesNum(), fLocalCounter->GetFoldersNum());
        fLocalBrowser->ChangeSizeItem(it->row, text, true);
    }
    it->done = true;
    auto next = std::find_if(it + 1, fLocalSizes.end(), [](const SizeRequest& r) { return !r.done; });
    // After a stop, a failed start or the last request, control falls through: open rows get "-"
    // and the timer ends.
    if (next != fLocalSizes.end() && !stopped && fLocalCounter->CalculateSize(next->spec)) return;
    for (SizeRequest& r : fLocalSizes)
        if (!r.done) fLocalBrowser->ChangeSizeItem(r.row, "-", false), r.done = true;
    fLocalBrowser->SortIfSortedBy(kPropSize);
    // Must come last, because it clears fLocalSizes, which the iterators and the loop above still
    // use.
    RemoveCounterTimer();
}

// --- the find window ---

void CMainWindow::FindWndEndOfSearching(const YString& result) {
    if (fFindWnd) fFindWnd->EndOfSearching(result.c_str());
}

// The main window goes: its find window is hidden and destroyed, and
// leaves the window's pointer alone.
void CMainWindow::CloseFindWnd() {
    CFindWnd* find = fFindWnd;
    // Cleared before the window is hidden and destroyed, so FindWndEndOfSearching does nothing if
    // called meanwhile.
    fFindWnd = nullptr;
    if (!find) return;
    find->Hide();
    find->OwnerGone();
    WindowOwner::Shared().Destroy(find);
}

void CMainWindow::RevealLocalItem(const FSSpec& item) {
    FSSpec parent;
    char name[CMacFS::kNameSize] = {};
    // Both parent and name are needed; without either the pane stays where it is.
    if (!CMacFS::GetParent(item, parent) || !CMacFS::GetName(item, name, sizeof name)) return;
    fLocalDir = parent;
    ListLocalFolder(parent, name);
}

void CMainWindow::RevealRemoteItem(const YString& folder, const YString& name) {
    // The name is noted only when the CWD started, so a refused one leaves nothing to select in a
    // later listing.
    if (BeginAsyncCommand(cmd::CWD{folder})) SetSelectRemoteOn(name.c_str());
}

// An information window may have closed while its request ran: only open
// ones are told.
void CMainWindow::PermInfoReady(bool ok) {
    if (CGetInfo::IsOpen(fPermInfoWnd)) fPermInfoWnd->PermReady(ok);
}

// The paths are compared as texts, so "/pub" and "/pub/" count as different. A closed window gives
// false.
bool CMainWindow::PermInfoFolderIsRemoteDir() const {
    return CGetInfo::IsOpen(fPermInfoWnd) && fPermInfoWnd->FolderPath().View() == fRemoteDir.View();
}

void CMainWindow::InfoSizeReady(CGetInfo* info, const char* text) {
    if (CGetInfo::IsOpen(info)) info->SizeReady(text);
}

void CMainWindow::InfoDisableSizeCount(CGetInfo* info) {
    if (CGetInfo::IsOpen(info)) info->DisableSizeCount();
}

}   // namespace brimfile
