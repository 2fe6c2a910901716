// Drags and the clipboard of the main window: files dropped on the remote
// pane go up, remote rows dropped on the local pane or saved by another
// program in its folder come down, remote rows dropped on the Trash are
// removed on the server, and the addresses of the current folder or of the
// selection are put on the clipboard as text.
#include "brimfile/ui/CMainWindow.h"

#include "brimfile/ui/CBrowser.h"
#include "brimfile/ui/CQuestionWnd.h"
#include "brimfile/ui/LocalizedText.h"
#include "brimfile/ui/UrlFunctions.h"

#include "brimfile/engine/CMacFS.h"

#include "platform/ui/DataBrowser.h"
#include "platform/ui/Drag.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "platform/workspace/Trash.h"

#include <sys/stat.h>

#include <string>

namespace brimfile {

using platform::ui::DataBrowserDrag;

namespace {

// The path a dragged item's file flavour carries (empty when it has none).
std::string FilePathOf(const DataBrowserDrag::Item& item) {
    auto f = item.flavors.find(kFlavorFile);
    return f == item.flavors.end() ? std::string() : std::string(f->second.begin(), f->second.end());
}

// A remote text as the window shows it: converted for "Unicode" sites.
YString ShownRemoteText(const YString& text, bool unicode) {
    if (unicode) {
        char converted[CMacFS::kNameSize * 4];
        if (CMacFS::GetUniFileName(text.c_str(), converted, sizeof converted) && *converted) return YString(converted);
    }
    return text;
}

void TellMemErr() { CQuestionWnd::ShowQuestion("MsgMemErr", kBtnOK, nullptr, -1); }

}   // namespace

// --- drops on a pane ----------------------------------------------------------------

bool CMainWindow::HasReceivedDrag(CBrowser* pane, void* dragRef, DataBrowserItemID item) {
    auto* drag = static_cast<DataBrowserDrag*>(dragRef);
    if (!drag || !pane || (pane != fRemoteBrowser && pane != fLocalBrowser)) return false;
    fTransferList = CFileInfoList();
    const int count = static_cast<int>(drag->items().size());
    if (pane == fRemoteBrowser) {
        // Files from another program or from the local pane go up.
        bool first = true;
        for (const auto& i : drag->items()) {
            FSSpec spec(FilePathOf(i));
            if (spec.path.empty()) continue;
            std::uint32_t attributes = 0;
            std::uint64_t size = 0;
            char name[CMacFS::kNameSize] = {};
            // An item that is gone (or cannot be read) is passed over.
            if (!CMacFS::GetAttrNameSize(spec, attributes, name, sizeof name, size)) continue;
            const std::string macName = name;
            if (first) {
                first = false;
                if (fWindow) fWindow->makeKeyAndOrderFront();
                if (!AddInfoItem(pane, item, macName.c_str(), count)) {
                    fTransferList = CFileInfoList();
                    return false;
                }
            }
            if (!fTransferList.Add(
                    std::make_shared<FileInfoClass>(&spec, macName.c_str(), size, attributes, nullptr))) {
                fTransferList = CFileInfoList();
                TellMemErr();
                return false;
            }
        }
        if (!first) {
            BeginAsyncCommand(cmd::PUT{fTransferList, CurrentTransferType()}, Then::kReenterRemote);
        }
    } else if (!drag->items().empty() && drag->items().front().flavors.count(kFlavorPromisedFile)) {
        // Remote rows: the folder they are dropped in; the download starts
        // when the drag has ended (DragWasReceived).
        FSSpec folder = fLocalDir;
        if (item) {
            FileInfoClass* e = pane->GetFileItem(item);
            if (e && e->Spec()) folder = *e->Spec();
        }
        if (folder.vRefNum == 0 && !folder.path.empty()) drag->setDropLocation(folder.path);
    }
    return true;
}

bool CMainWindow::AddInfoItem(CBrowser* pane, DataBrowserItemID item, const char* firstName, int count) {
    // A drop on a folder row goes into that sub-folder.
    YString subFolder;
    std::uint32_t flags = 0;
    if (item && pane) {
        FileInfoClass* e = pane->GetFileItem(item);
        if (e && e->IsFolder()) {
            subFolder = e->name;
            subFolder += "/";
            flags = e->attributes;
        }
    }
    YString target;
    if (!(fRemoteDir == "/")) target = fRemoteDir;
    if (!subFolder.IsEmpty()) {
        target += "/";
        target += subFolder.Left(subFolder.Length() - 1);
    }
    target = ShownRemoteText(target, fServerInfo.fUnicode != 0);

    YString name(firstName);
    if (count > 1) {
        std::string text = FillKey("MsgUpload", {target.UTF8()});
        if (!CommitCopy(count, name, text, flags, cmdPUT, nullptr, nullptr)) return false;
    } else {
        if (!CommitCopy(1, name, std::string(), flags, cmdPUT, nullptr, &target)) return false;
    }
    YString headName = subFolder;
    headName += name;
    auto head = std::make_shared<FileInfoClass>(nullptr, headName.c_str(), 0, flags, nullptr);
    if (!fTransferList.Add(head)) {
        TellMemErr();
        return false;
    }
    return true;
}

bool CMainWindow::AcceptDragForNoItem(CBrowser* pane) {
    if (pane == fRemoteBrowser) return true;
    return pane == fLocalBrowser && fLocalDir.vRefNum != FSSpec::kVolumeList;
}

// --- the end of a drag out of the remote pane -------------------------------------------

bool CMainWindow::IsTrashFolder(const FSSpec& folder) {
    if (folder.vRefNum != 0 || folder.path.empty()) return false;
    // File managers show the Trash as an address of its own.
    if (folder.path == platform::ui::DesktopTrashDropFolder) return true;
    const std::string trash = platform::homeTrashDirectory();
    if (trash.empty()) return false;
    struct stat a, b;
    if (::stat(folder.path.c_str(), &a) != 0 || ::stat((trash + "/files").c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void CMainWindow::DragWasReceived(CBrowser* pane, void* dragRef) {
    auto* drag = static_cast<DataBrowserDrag*>(dragRef);
    if (!pane || pane != fRemoteBrowser) return;
    // The folder another program saved into, else the one a pane of the
    // program named; without either nothing is downloaded.
    FSSpec folder = *pane->DropLocation();
    if (folder.IsEmpty()) {
        if (!drag || drag->dropLocation().empty()) return;
        folder = FSSpec(drag->dropLocation());
    }
    const CFileInfoList& prepared = *pane->PreparedForDownload();
    const int count = prepared.Count() - 1;
    FileInfoRef head, first;
    int index = 0;
    if (count <= 0 || !prepared.Get(head, index) || !prepared.Get(first, index)) return;

    if (IsTrashFolder(folder)) {
        fTransferList = prepared;
        fTransferList.RemoveFirstItem();
        std::vector<FileInfoRef> items;
        FileInfoRef e;
        for (int i = 0; fTransferList.Get(e, i);) items.push_back(e);
        const bool one = items.size() == 1;
        const std::string named = one ? ShownRemoteText(items.front()->name, fServerInfo.fUnicode != 0).UTF8()
                                      : RemoveQuestionNames(items, true);
        if (CQuestionWnd::ShowQuestion(one ? "MsgRemove1" : "MsgRemove", kBtnOK | kBtnCancel, named.c_str(), -1) !=
            kBtnOK) {
            fTransferList = CFileInfoList();
            return;
        }
        BeginAsyncCommand(cmd::RMV{fTransferList}, Then::kReenterRemote);
        return;
    }

    YString name;
    std::uint32_t flags = 0;
    if (count == 1) {
        name = first->name;
        flags = first->attributes;
        if (!CommitCopy(1, name, std::string(), flags, cmdGET, &folder, nullptr)) return;
    } else {
        YString shown;
        CMacFS::MakeMacPath(&folder, shown);
        std::string text = FillKey("MsgDownload", {shown.UTF8()});
        flags = head->attributes;
        if (!CommitCopy(count, name, text, flags, cmdGET, &folder, nullptr)) return;
    }
    fTransferList = prepared;
    index = 0;
    FileInfoRef newHead;
    if (!fTransferList.Get(newHead, index) || !newHead) return;
    newHead->name = name;
    newHead->SetInfo(&folder);
    newHead->size = 0;
    newHead->attributes = flags;
    BeginAsyncCommand(cmd::GET{fTransferList, CurrentTransferType()}, Then::kReenterRemote);
}

// --- the clipboard ---------------------------------------------------------------------

void CMainWindow::CopyPath() {
    platform::ui::Responder* focus = fWindow ? fWindow->firstResponder() : nullptr;
    if (!focus) return;
    if (fLocalList && focus == fLocalList)
        CopyPath(false, fLocalBrowser);
    else if (fRemoteList && focus == fRemoteList)
        CopyPath(true, fRemoteBrowser);
}

void CMainWindow::CopyPath(bool remote, CBrowser* pane) {
    // Names are percent-encoded, so that the addresses name the very items
    // for other programs; a local name is taken as the bytes on the disk.
    std::string folder;
    if (remote) {
        folder = fRemoteDir.c_str();   // the bytes the server knows
    } else {
        if (fLocalDir.vRefNum != 0 || fLocalDir.path.empty() || fLocalDir.path[0] != '/') return;
        folder = fLocalDir.path;
    }
    auto address = [&](const std::string& path) { return remote ? FtpAddress(fServerInfo, path) : FileAddress(path); };
    std::string text;
    if (!pane) {
        text = address(folder);
    } else {
        if (!folder.empty() && folder.back() != '/') folder += '/';
        bool firstLine = true;
        for (DataBrowserItemID id : pane->GetSelectedItems()) {
            FileInfoClass* e = pane->GetFileItem(id);
            if (!e || e->name == "..") continue;
            std::string name;
            if (!remote && e->Spec()) {
                const std::string& p = e->Spec()->path;
                name = p.substr(p.find_last_of('/') + 1);
            } else {
                name = e->name.c_str();
            }
            if (!firstLine) text += '\n';
            firstLine = false;
            text += address(folder + name);
        }
    }
    // No selected row: the clipboard keeps what it holds.
    if (text.empty()) return;
    platform::ui::Pasteboard& pb = platform::ui::Pasteboard::general();
    pb.clearContents();
    pb.setString(text);
}

}   // namespace brimfile
