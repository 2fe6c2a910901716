// The main window's side of the outside editor: handing the selection of
// the focused pane to the editor ('bbed'), and a downloaded copy with its
// ftp address.
#include "brimfile/ui/CMainWindow.h"

#include "brimfile/ui/CBrowser.h"
#include "brimfile/ui/ExternalEditor.h"

#include "brimfile/engine/CMacFS.h"

#include <memory>
#include <string>
#include <utility>

namespace brimfile {

namespace {

// Hands files to the editor object gBBEditor, one BBEditInfo record for each, and prepares the
// upload of an edited file. Local rows go to the editor at once, while remote rows are first
// fetched by a GETBBE command into copies whose paths are chosen here. EditInBBEdit builds the
// fuller record, with the server, the remote folder and the transfer type beside the file. For an
// upload, StartEditorUpload fills fEditorUpload, and RunEditorUpload then changes the folder first
// or sends the list straight away.
constexpr std::size_t kMaxAddress = 1024;

}   // namespace

void CMainWindow::EditWithBBEdit() {
    CBrowser* pane = nullptr;
    if (!BrowserInFocus(&pane) || !pane || !gBBEditor) return;
    if (pane == fLocalBrowser) {
        // Each file on its own, without a site: its saves upload nothing.
        for (DataBrowserItemID id : pane->GetSelectedItems()) {
            FileInfoClass* e = pane->GetFileItem(id);
            if (!e || e->IsFolder() || !e->Spec()) continue;
            FSSpec file = *e->Spec();
            if (e->IsLink()) {
                bool isFolder = false;
                FSSpec target;
                if (!CMacFS::ResolveAlias(file, target, &isFolder) || isFolder) continue;
                file = target;
            }
            auto record = std::make_unique<BBEditInfo>();
            record->fFile = file;
            record->fTransferType = static_cast<ETransferType>(0);
            record->fAddress.SetUTF8(file.path.substr(0, kMaxAddress).c_str());
            gBBEditor->editInBBEdit(std::move(record));
        }
        return;
    }
    // Tested before fTransferList is replaced below, so the list of a running command is left
    // alone.
    if (pane != fRemoteBrowser || RunningCommand() != cmdNONE) return;
    CFileInfoList list;
    // The first entry is a head with no path and an empty name; the files to fetch follow it.
    auto head = std::make_shared<FileInfoClass>(nullptr, "", 0, kAttrFolder, nullptr);
    if (!list.Add(head)) return;
    int copies = 0;
    for (DataBrowserItemID id : pane->GetSelectedItems()) {
        FileInfoClass* e = pane->GetFileItem(id);
        if (!e || e->IsFolder() || e->IsLink()) continue;
        std::string name = e->name.c_str();
        if (fServerInfo.fUnicode) {
            char converted[CMacFS::kNameSize];
            if (CMacFS::GetUniFileName(e->name.c_str(), converted, sizeof converted)) name = converted;
        }
        // A name that is no safe file name gets no copy, and stays out.
        FSSpec copy;
        if (!BBEditTemporaryFile::createFileSpec(name.c_str(), copy)) continue;
        auto entry = std::make_shared<FileInfoClass>(*e);
        entry->SetInfo(&copy);
        if (list.Add(entry)) ++copies;
    }
    // Without a copy the list holds the head alone, and no command is begun.
    if (copies == 0) return;
    fTransferList = list;
    BeginAsyncCommand(cmd::GETBBE{fTransferList, CurrentTransferType()});
}

void CMainWindow::EditInBBEdit(const FSSpec& file) {
    // Counted ahead of the checks, so a call that hands nothing over counts too.
    ++fEditorReopenCount;
    if (!gBBEditor || file.path.empty()) return;
    std::string remoteDir = fRemoteDir.UTF8();
    std::string name = file.path.substr(file.path.rfind('/') + 1);
    std::string address = "ftp://" + fServerInfo.fUser.UTF8() + "@" + fServerInfo.fAddr.UTF8();
    // Folder "/pub" and file "a.txt" end the address in "/pub/a.txt". An empty folder gives
    // "/a.txt": the slash added here keeps the test after the folder from adding a second.
    if (remoteDir.empty() || remoteDir.front() != '/') address += "/";
    address += remoteDir;
    if (address.back() != '/') address += "/";
    address += name;
    auto record = std::make_unique<BBEditInfo>();
    record->fFile = file;
    record->fServer = fServerInfo;
    record->fRemoteDir = fRemoteDir;
    record->fAddress.SetUTF8(address.c_str());
    record->fTransferType = static_cast<ETransferType>(fTransferType);
    gBBEditor->editInBBEdit(std::move(record));
}

bool CMainWindow::StartEditorUpload(const FSSpec& file, const YString& remoteDir, ETransferType type) {
    // An earlier upload is dropped first, so after a failure below RunEditorUpload finds nothing
    // to do.
    fEditorUpload.reset();
    FSSpec parent;
    char name[CMacFS::kNameSize] = {};
    if (!CMacFS::GetParent(file, parent) || !CMacFS::GetName(file, name)) return false;
    EditorUpload job{file, remoteDir, type, CFileInfoList()};
    auto head = std::make_shared<FileInfoClass>(&parent, name, 0, kAttrFolder, nullptr);
    std::uint64_t size = 0;
    CMacFS::GetSize(file, size);
    auto item = std::make_shared<FileInfoClass>(&file, name, size, 0, nullptr);
    fSelectAfter = name;
    if (!job.list.Add(head) || !job.list.Add(item)) return false;
    fEditorUpload = std::move(job);
    return true;
}

void CMainWindow::RunEditorUpload() {
    if (!fEditorUpload) return;
    YString& folder = fEditorUpload->remoteDir;
    // The exchange empties remoteDir as it takes the folder out, so a later call goes on to the
    // upload instead of changing the folder again.
    if (!folder.IsEmpty() && folder.View() != fRemoteDir.View()) {
        // The end of the change of folder uploads the file.
        BeginAsyncCommand(cmd::CWD{std::exchange(folder, YString())});
        return;
    }
    UploadEditorFile(Then::kNothingMore);
}

void CMainWindow::UploadEditorFile(Then then) {
    // After a change into the editor's folder, the upload goes back into
    // the folder the window shows.
    BeginAsyncCommand(cmd::PUTBBE{fEditorUpload->list, fEditorUpload->type}, then);
}

}   // namespace brimfile
