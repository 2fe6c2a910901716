// The main window's local pane (listing a folder or the volumes), the path
// texts and the two path pop-ups.
#include "brimfile/ui/CMainWindow.h"

#include "platform/workspace/FileSaveWatcher.h"

#include "brimfile/ui/CBrowser.h"

#include "brimfile/engine/CMacFS.h"

#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"
#include "platform/ui/Control.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/workspace/FinderInfo.h"

#include <vector>

namespace brimfile {

namespace {

// Gives null for a null control and for one of another kind, so callers test the result before
// use.
platform::ui::PopUpButton* Popup(ControlRef c) { return dynamic_cast<platform::ui::PopUpButton*>(c); }

// The item values of the path pop-ups: the path of each item but the last.
class PathValue : public platform::Object {
public:
    explicit PathValue(std::string p, bool local) : path(std::move(p)), isLocal(local) {}
    std::string path;
    bool isLocal;
};

// An item without a PathValue, such as the fixed last one, gives an empty path; ChangeLocalDir
// reads that as the volume list, ChangeRemoteDir as the root.
std::string PathOfItem(const platform::Ref<platform::ui::MenuItem>& item) {
    auto v = item ? std::dynamic_pointer_cast<PathValue>(item->representedObject()) : nullptr;
    return v ? v->path : std::string();
}

// Slashes at the end are dropped first: "/a/b/" gives "/a", and "/a" gives "/". The root, an empty
// path and a text without a slash give an empty result, which ends the climb in SetLocalComboRef.
std::string ParentPath(const std::string& path) {
    if (path.empty() || path == "/") return {};
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    std::size_t slash = p.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : p.substr(0, slash);
}

std::string NameOfPath(const std::string& path) {
    if (path == "/") return "/";
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}   // namespace

// Removes from the top until one item is left. Both fill methods insert at index 0, so the item
// that stays is the fixed last one, without a path of its own.
void CMainWindow::EmptyCombo(ControlRef control) {
    auto* p = Popup(control);
    if (!p) return;
    while (p->numberOfItems() > 1) p->removeItemAtIndex(0);
    if (p->numberOfItems() > 0) p->selectItemAtIndex(0);
}

// Splits the path and inserts each part at index 0, so the deepest folder ends on top. "/pub/docs"
// gives "docs" (value "/pub/docs"), "pub" (value "/pub") and then the fixed last item.
void CMainWindow::SetRemoteComboPath(const char* path) {
    auto* p = Popup(fRemotePopup);
    if (!p) return;
    EmptyCombo(fRemotePopup);
    std::string dir = path ? path : "";
    if (dir.empty()) return;
    std::size_t start = 0;
    // "C:\pub\docs" is read from index 3 on and gives the values "/pub" and "/pub/docs": both
    // kinds of separator become a slash.
    if (dir.size() >= 3 && dir[1] == ':' && dir[2] == '\\') start = 3;   // the drive is left out
    std::string accumulated;
    std::size_t i = start;
    // The bound includes dir.size(): after the last part i is size + 1 and the loop ends, while a
    // separator at the end gives one more, empty token.
    while (i <= dir.size()) {
        std::size_t end = dir.find_first_of("/\\", i);
        if (end == std::string::npos) end = dir.size();
        std::string token = dir.substr(i, end - i);
        i = end + 1;
        // Leading, doubled and closing separators give empty tokens, which must not become items.
        if (token.empty()) continue;
        if (accumulated.empty() || accumulated.back() != '/') accumulated += "/";
        accumulated += token;
        std::string title = YString(token.c_str()).UTF8();
        // Only the title is converted. The value keeps the token unchanged, because
        // ChangeRemoteDir sends it back in a CWD command.
        if (fServerInfo.fUnicode) {
            char converted[CMacFS::kNameSize * 4];
            if (CMacFS::GetUniFileName(token.c_str(), converted, sizeof converted) && *converted)
                title = YString(converted).UTF8();
        }
        p->insertItemWithTitle(title, 0);
        p->itemAtIndex(0)->setRepresentedObject(platform::make<PathValue>(accumulated, false));
    }
    p->selectItemAtIndex(0);
}

// In the volume list there is no path to show, so just the fixed last item is left.
void CMainWindow::SetLocalComboCurrentPath() {
    if (fLocalDir.vRefNum == FSSpec::kVolumeList || fLocalDir.path.empty()) {
        EmptyCombo(fLocalPopup);
        return;
    }
    SetLocalComboRef(fLocalDir);
}

void CMainWindow::SetLocalComboRef(const FSSpec& folder) {
    auto* p = Popup(fLocalPopup);
    if (!p) return;
    EmptyCombo(fLocalPopup);
    // From the folder up to its volume's mount point, each level one item.
    std::string volume = CMacFS::VolumeOf(folder.path);
    std::vector<std::string> levels;
    // With the volume "/Volumes/Disk", the folder "/Volumes/Disk/a/b" gives three levels: itself,
    // "/Volumes/Disk/a" and "/Volumes/Disk". The volume is pushed before the break, so it gets an
    // item too; kMaxLevels bounds the climb.
    for (std::string at = folder.path; !at.empty() && levels.size() < CMacFS::kMaxLevels; at = ParentPath(at)) {
        levels.push_back(at);
        if (at == volume || at == "/") break;
    }
    // Walked from the volume down, each insert at 0 pushes the earlier ones lower, so the folder
    // itself ends at index 0 and its parent at index 1. ChangeLocalDir counts on this order.
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        std::string title = NameOfPath(*it);
        if (*it == volume && volume != "/") title = NameOfPath(volume);
        p->insertItemWithTitle(title, 0);
        p->itemAtIndex(0)->setRepresentedObject(platform::make<PathValue>(*it, true));
    }
    p->selectItemAtIndex(0);
}

// The index of an item is the number of levels to climb: 1 for the Up button, the chosen index for
// the pop-up. The new folder is listed first; rows and items change only when that worked,
// otherwise fLocalDir is put back and item 0 is selected again.
bool CMainWindow::ChangeLocalDir(bool up) {
    auto* p = Popup(fLocalPopup);
    if (!p) return false;
    int count = p->numberOfItems();
    // With the fixed item alone the pane is at the volume list, and nothing lies above it.
    if (up && count <= 1) return false;
    int target = up ? 1 : p->indexOfSelectedItem();
    if (target < 0) target = 0;
    std::string select;
    // The item just above the target in the pop-up is the folder on the way back down. With c, b,
    // a in the pop-up and target 2, "b" is selected in the listing of a.
    if (target > 0) select = p->itemAtIndex(target - 1)->title();
    auto item = p->itemAtIndex(target);
    std::string path = PathOfItem(item);
    FSSpec previous = fLocalDir;
    fLocalDir = path.empty() ? FSSpec::Special(FSSpec::kVolumeList) : FSSpec(path);
    YString name;
    name.SetUTF8(select.c_str());
    CFileInfoList list;
    // The listing goes into a list of its own, so after a failure the rows on screen still point
    // to living entries in fLocalList_.
    bool ok = FillFileListFromDir(fLocalDir, list);
    if (ok) {
        // The rows point into the entries: they go first.
        if (fLocalBrowser) fLocalBrowser->RemoveAllRows();
        fLocalList_ = std::move(list);
        AddFileListToBrowser(fLocalBrowser, fLocalList_, select.empty() ? ".." : name.c_str());
        // Dropping the items above the target brings it to index 0 without a rebuild: c, b, a with
        // target 2 leaves a on top.
        for (int i = 0; i < target; ++i) p->removeItemAtIndex(0);
    } else {
        fLocalDir = previous;
    }
    p->selectItemAtIndex(0);
    return ok;
}

// Does nothing while another command runs. The top item may be chosen too: its folder is then
// entered again, with no name to select.
void CMainWindow::ChangeRemoteDir() {
    auto* p = Popup(fRemotePopup);
    if (!p || RunningCommand() != cmdNONE) return;
    int chosen = p->indexOfSelectedItem();
    if (chosen < 0) return;
    std::string path = PathOfItem(p->itemAtIndex(chosen));
    // The last item stands for the root.
    if (path.empty() && chosen == p->numberOfItems() - 1) path = "/";
    if (chosen > 0) {
        // The folder the user comes from is selected after the listing.
        YString from;
        from.SetUTF8(p->itemAtIndex(chosen - 1)->title().c_str());
        SetSelectRemoteOn(from.c_str());
    }
    // The first item is selected again before the command starts, so the pop-up goes on naming the
    // folder it was filled for.
    p->selectItemAtIndex(0);
    if (path.empty()) return;
    // The paths of the items are the server's own texts.
    BeginAsyncCommand(cmd::CWD{YString(path.c_str())});
}

// Sets the same window state as a folder listing does: the Up button, the path text and fLocalDir.
// Up is disabled because nothing lies above the volumes.
bool CMainWindow::FillVolumeList(CFileInfoList& list) {
    CMacFS::GetAllMountedVolumes(list);
    SetControlEnabled(fLocalUpButton, false);
    if (auto* c = dynamic_cast<platform::ui::Control*>(fLocalPathText))
        c->setStringValue(platform::Bundle::main().localizedString("MsgDisksView"));
    fLocalDir = FSSpec::Special(FSSpec::kVolumeList);
    return true;
}

// On true, the list holds the entries and fLocalDir, the path text and the Up button match them.
// On false, those three are unchanged but the list is already empty, so callers pass a fresh list
// and move it into fLocalList_ afterwards.
bool CMainWindow::FillFileListFromDir(const FSSpec& folder, CFileInfoList& list) {
    // A running size count shows its results in the rows about to go.
    if (fCounterRunning) {
        if (fLocalCounter) fLocalCounter->StopThread();
        // CalcDirSize makes a new counter when the next size is asked for.
        fLocalCounter.reset();   // waits for the worker
        RemoveCounterTimer();
    }
    list.RemoveAll();
    // An unset folder or an empty path also leads to the volumes.
    if (folder.vRefNum == FSSpec::kVolumeList || folder.vRefNum == FSSpec::kNone || folder.path.empty())
        return FillVolumeList(list);
    std::vector<CMacFS::CatalogItem> items;
    // Both checks stand before the first change to the window, so an unreadable folder leaves the
    // pane as it was.
    if (!CMacFS::IsFolder(folder) || !CMacFS::ReadFolder(folder, items)) return false;
    SetControlEnabled(fLocalUpButton, true);
    fLocalDir = folder;
    if (auto* c = dynamic_cast<platform::ui::Control*>(fLocalPathText)) c->setStringValue(folder.path.substr(0, 1023));
    // ".." leads to the parent, or to the volume list from a volume's root.
    std::string parent = ParentPath(folder.path);
    bool root = folder.path == "/" || CMacFS::VolumeOf(folder.path) == folder.path;
    FSSpec parentSpec(parent);
    // At a volume's root ".." gets no spec, and OpenLocalItem takes an entry without one as the
    // way to the volume list.
    list.Add(std::make_shared<FileInfoClass>(root ? nullptr : &parentSpec, "..", 0, kAttrFolder, nullptr));
    for (const auto& item : items) {
        if (!item.known) continue;
        // The dot test comes before the kind of item matters, so it hides files, folders and links
        // alike.
        if (!item.fileName.empty() && item.fileName[0] == '.' && !fShowDotFiles) continue;
        std::uint32_t attributes = item.isFolder ? std::uint32_t(kAttrFolder) : 0u;
        // At the root the slash is already there: "/" and "etc" make "/etc", not "//etc".
        std::string full = folder.path == "/" ? "/" + item.fileName : folder.path + "/" + item.fileName;
        FSSpec spec(full);
        // A link gets a row only when aliases are shown and its target resolves. The target just
        // tells whether to add the folder attribute; the entry keeps the link's own spec.
        if (item.isLink) {
            FSSpec target;
            bool isFolder = false;
            if (!fShowAliases || !CMacFS::ResolveAlias(spec, target, &isFolder)) continue;
            attributes = kAttrLink | (isFolder ? std::uint32_t(kAttrFolder) : 0u);
        }
        // An invisible file (Finder flag 0x4000) is left out unless asked for; folders never are.
        if (!item.isFolder && !item.isLink && !fShowInvisible) {
            platform::FinderInfo finder{};
            // A file whose Finder info cannot be read stays in the list.
            if (platform::readFinderInfo(full, finder, false) == 0 && (platform::finderInfoFlags(finder) & 0x4000))
                continue;
        }
        const std::string& macName = item.fileName;
        UTCDateTime modified;
        if (auto attrs = platform::FileManager::attributes(full, false))
            modified = CMacFS::UTCFromUnixTime(static_cast<std::int64_t>(attrs->modificationDate.unixTime()));
        list.Add(std::make_shared<FileInfoClass>(&spec, macName.c_str(), item.isFolder ? 0 : item.size, attributes,
                                                 &modified));
    }
    return true;
}

// Without a name to select, the scroll position is saved first, before the rows go. The browser
// gets bare pointers, so the list passed in must live as long as the rows.
void CMainWindow::AddFileListToBrowser(CBrowser* browser, CFileInfoList& list, const char* select) {
    if (!browser) return;
    if (!select || !*select) browser->SaveScrollPosition();
    browser->RemoveAllRows();
    FileInfoRef entry;
    // The loop has no step of its own: it counts on Get to move i on and to return false after the
    // last entry.
    for (int i = 0; list.Get(entry, i);) browser->AddRow(entry.get());
    browser->AssignRows(select && *select, select && *select ? select : nullptr);
}

// Lists the current folder again, then brings rows, pop-up and watch in line with it. A failed
// listing returns before any of these three is touched.
bool CMainWindow::RefreshFileBrowser() {
    CFileInfoList list;
    FSSpec folder = fLocalDir;
    if (!FillFileListFromDir(folder, list)) return false;
    // The rows point into the entries: they go first.
    if (fLocalBrowser) fLocalBrowser->RemoveAllRows();
    fLocalList_ = std::move(list);
    AddFileListToBrowser(fLocalBrowser, fLocalList_, "..");
    SetLocalComboCurrentPath();
    // What other programs change in the shown folder shows without the
    // user asking for it.
    const std::string shown = fLocalDir.vRefNum == FSSpec::kVolumeList ? std::string() : fLocalDir.path;
    // While the folder stays the same its watch is kept, so a refresh the watcher itself set off
    // does not register it anew.
    if (shown != fLocalWatched) {
        if (!fLocalWatched.empty() && fLocalWatcher) fLocalWatcher->unwatch(fLocalWatched);
        fLocalWatched.clear();
        if (!shown.empty()) {
            if (!fLocalWatcher)
                fLocalWatcher = std::make_unique<platform::FileSaveWatcher>([this](const std::string& folder) {
                    // The watcher belongs to the window: no call after it.
                    if (folder == fLocalWatched) LocalFolderChanged();
                });
            // The path is noted only when the watch was set, so after a failure the next refresh
            // tries again.
            if (fLocalWatcher->watchFolder(shown)) fLocalWatched = shown;
        }
    }
    return true;
}

void CMainWindow::LocalFolderChanged() {
    // A pane locked by a transfer under way is left as it is.
    if (!fLocalBrowser || fLocalBrowser->Locked()) return;
    Refresh(fLocalBrowser, nullptr);
}

void CMainWindow::ShowLocalBrowser() {
    for (ControlRef c : {fLocalList, fLocalPopup, fLocalUpButton, fLocalHomeButton})
        if (c) c->setHidden(!fShowLocal);
    bool full = fFullPathBox && dynamic_cast<platform::ui::Control*>(fFullPathBox)->intValue() != 0;
    // The path text needs both: the local pane shown and the full path box on.
    if (fLocalPathText) fLocalPathText->setHidden(!fShowLocal || !full);
    ApplyMinSize();
    RecalcWindowControls();
}

// The remote text tells the present state for both panes and gives the height for both lists. With
// a text 16 high, room is 20: each list loses 20 when the texts appear and gains 20 when they go.
void CMainWindow::FullPath(bool hide) {
    bool full = !hide && fFullPathBox && dynamic_cast<platform::ui::Control*>(fFullPathBox)->intValue() != 0;
    double room = 0;
    if (fRemotePathText) room = fRemotePathText->frame().size.height + 4;
    bool wasShown = fRemotePathText && !fRemotePathText->isHidden();
    // Without this return a second call in the same state would resize the lists again.
    if (full == wasShown) return;
    // The lists grow up into the texts' place, or give it back.
    for (ControlRef list : {fRemoteList, fLocalList}) {
        if (!list) continue;
        platform::ui::Rect f = list->frame();
        f.size.height += full ? -room : room;
        list->setFrame(f);
    }
    if (fRemotePathText) fRemotePathText->setHidden(!full);
    if (fLocalPathText) fLocalPathText->setHidden(!full || !fShowLocal);
}

void CMainWindow::EnableDosDrive(bool enable, char letter) {
    if (!fDriveButton) return;
    // Read before the button changes, because the comparison at the end needs the old state: a new
    // letter on a button already shown moves nothing.
    bool shown = !fDriveButton->isHidden();
    if (enable) {
        if (auto* c = dynamic_cast<platform::ui::Control*>(fDriveButton))
            c->setStringValue(std::string(1, letter) + ":");
        if (auto* b = dynamic_cast<platform::ui::Control*>(fDriveButton)) b->setEnabled(true);
        fDriveButton->setHidden(false);
    } else {
        fDriveButton->setHidden(true);
        SetControlEnabled(fDriveButton, false);
    }
    // The remote path pop-up makes room for the drive button, or takes it back.
    if (shown != enable) ReverseUpHomeComboDrv();
}

// If the home folder cannot be listed, the previous one is put back and listed again.
void CMainWindow::SetHomeFolder() {
    std::string home = platform::FileManager::homeDirectory();
    if (home.empty()) return;
    FSSpec previous = fLocalDir;
    fLocalDir = FSSpec(home);
    if (!RefreshFileBrowser()) {
        fLocalDir = previous;
        RefreshFileBrowser();
    }
}

// Opens folders only; for a file it does nothing. The pop-up is rebuilt from the new fLocalDir,
// since the step may lead down or up.
void CMainWindow::OpenLocalItem(DataBrowserItemID item) {
    FileInfoClass* entry = fLocalBrowser->GetFileItem(item);
    if (!entry || !entry->IsFolder()) return;
    FSSpec previous = fLocalDir;
    std::string select;
    // Going up from "/a/b" selects "b" in "/a"; any other folder opens with ".." selected.
    if (entry->name.View() == "..") select = NameOfPath(fLocalDir.path);
    // The spec is copied now, because the entry belongs to fLocalList_, which is replaced below.
    fLocalDir = entry->Spec() ? *entry->Spec() : FSSpec::Special(FSSpec::kVolumeList);
    CFileInfoList list;
    if (!FillFileListFromDir(fLocalDir, list)) {
        fLocalDir = previous;
        return;
    }
    // The rows point into the entries: they go first.
    if (fLocalBrowser) fLocalBrowser->RemoveAllRows();
    fLocalList_ = std::move(list);
    YString name;
    name.SetUTF8(select.c_str());
    AddFileListToBrowser(fLocalBrowser, fLocalList_, select.empty() ? ".." : name.c_str());
    SetLocalComboCurrentPath();
}

}   // namespace brimfile
