// What the main window does to its panes when the user asks: the selection
// check, transfers of the selection with the copy-as confirmation, removing,
// renaming and new folders on both sides, double clicks, permissions, the
// information window, opening items, the drive sheet and the context menu.
#include "brimfile/ui/CMainWindow.h"

#include "brimfile/ui/AppPreferences.h"
#include "brimfile/ui/CBrowser.h"
#include "brimfile/ui/CCopyAsWnd.h"
#include "brimfile/ui/CDriveWnd.h"
#include "brimfile/ui/CFindWnd.h"
#include "brimfile/ui/CGetInfo.h"
#include "brimfile/ui/CSetPermWnd.h"
#include "brimfile/ui/CQuestionWnd.h"
#include "brimfile/ui/CSelGroupWnd.h"
#include "brimfile/ui/MenuResources.h"
#include "brimfile/ui/WindowOwner.h"

#include "brimfile/engine/CMacFS.h"
#include "brimfile/ui/LocalizedText.h"

#include "platform/core/Bundle.h"
#include "platform/core/Process.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

namespace brimfile {

// Turns menu commands, double clicks and context menu choices into work on one pane, for most
// commands the one BrowserInFocus reports. Remote work becomes a command for BeginAsyncCommand,
// while local removing, renaming and folder making go straight through CMacFS and end with the
// pane listed again. Transfers and removals check the selection with FilesSelectedOK and take
// copies of its entries before a dialog opens. Transfers then pass CommitCopy, which may change
// name, flags and target, and fill fTransferList with a head entry followed by the items. The
// table here gives the command of each context menu row, with 0 for a row that sends none.
const CommandID CMainWindow::sContextMenuCode[14] = {
    commandCode("info"),
    commandCode("calc"),
    0,
    commandCode("bbed"),
    commandCode("cpy."),
    commandCode("rena"),
    commandCode("remv"),
    commandCode("mkdr"),
    0,
    commandCode("sela"),
    commandCode("usel"),
    commandCode("isel"),
    0,
    commandCode("fcib"),
};

namespace {

// A message with OK alone; failures of local operations carry the stop icon.
void Tell(const char* key, const std::string& argument = std::string(), int icon = -1) {
    CQuestionWnd::ShowQuestion(key, kBtnOK, argument.empty() ? nullptr : argument.c_str(), icon);
}

// Either of two bits will do, 2048 or the toolkit's AlternateKeyMask.
bool IsOption(std::uint32_t modifiers) {
    return (modifiers & 2048u) != 0 || (modifiers & platform::ui::AlternateKeyMask) != 0;
}

// Openers started and not yet collected.
std::vector<std::unique_ptr<platform::Process>>& Openers() {
    // A function static outlives the call that started a process; OpenWithOpener looks through it
    // for ended ones each time it runs.
    static std::vector<std::unique_ptr<platform::Process>> openers;
    return openers;
}

}   // namespace

// --- the selection -------------------------------------------------------------

bool CMainWindow::FilesSelectedOK(CBrowser* pane, bool allowMany, FileInfoClass** single) {
    // Leaves ".." out and judges the rest: nothing left is refused, exactly one entry comes back
    // through single, and several pass only with allowMany, with single staying null. The pointer
    // leads to the pane's own entry, so callers copy what they need from it before a dialog or a
    // new listing.
    if (single) *single = nullptr;
    std::vector<DataBrowserItemID> selected = pane ? pane->GetSelectedItems() : std::vector<DataBrowserItemID>();
    std::vector<FileInfoClass*> entries;
    bool dotDot = false;
    for (DataBrowserItemID id : selected) {
        FileInfoClass* e = pane->GetFileItem(id);
        if (!e) continue;
        if (e->name.View() == "..")
            dotDot = true;
        else
            entries.push_back(e);
    }
    if (entries.empty()) {
        Tell("MsgNoSel");
        return false;
    }
    // A row chosen together with ".." still counts as one: "a.txt" and ".." give a.txt. A row
    // without an entry was skipped above but is counted in selected, so a.txt beside such a row is
    // treated as several.
    if (entries.size() == 1 && selected.size() <= 2 && (selected.size() == 1 || dotDot)) {
        if (single) *single = entries.front();
        return true;
    }
    if (!allowMany) {
        Tell("MsgSelOne");
        return false;
    }
    return true;
}

// The copies belong to the caller and stay valid when the pane's rows are replaced. A null pane,
// or a selection of ".." alone, gives an empty vector.
std::vector<FileInfoRef> CMainWindow::SelectedCopies(CBrowser* pane) const {
    std::vector<FileInfoRef> out;
    if (!pane) return out;
    for (DataBrowserItemID id : pane->GetSelectedItems()) {
        FileInfoClass* e = pane->GetFileItem(id);
        if (e && e->name.View() != "..") out.push_back(std::make_shared<FileInfoClass>(*e));
    }
    return out;
}

// --- transfers -----------------------------------------------------------------

void CMainWindow::CopySelectedFiles() {
    CBrowser* pane = nullptr;
    if (!BrowserInFocus(&pane) || !pane) {
        Tell("MsgNoFocus");
        return;
    }
    if (pane == fLocalBrowser) {
        // Without a connection, or while the remote pane is locked, an upload request is dropped
        // without a message.
        if (fFtpClient->Connected() && !fRemoteBrowser->Locked()) SendOrRetriveSelectedFiles(cmdPUT, pane);
        return;
    }
    if (!pane->AreSelectedItems(nullptr)) {
        Tell("MsgNoSel");
        return;
    }
    SendOrRetriveSelectedFiles(cmdGET, pane);
}

namespace {
// A remote name as the window shows it: converted for "Unicode" sites.
std::string ShownRemote(const YString& name, bool unicode) {
    // A conversion that fails or yields nothing falls through to the unconverted name, so a
    // question still has a name to show.
    if (unicode) {
        char converted[CMacFS::kNameSize * 4];
        if (CMacFS::GetUniFileName(name.c_str(), converted, sizeof converted) && *converted)
            return YString(converted).UTF8();
    }
    return name.UTF8();
}
}   // namespace

// Works in a fixed order: check the selection, copy the entries, let CommitCopy ask and adjust,
// and only then replace fTransferList and begin the command. A refusal or a cancelled dialog
// therefore leaves the previous list as it was.
bool CMainWindow::SendOrRetriveSelectedFiles(ECommands command, CBrowser* pane) {
    FileInfoClass* single = nullptr;
    if (!FilesSelectedOK(pane, true, &single)) return false;
    // Copies first: a dialog may let the pane be listed again.
    std::vector<FileInfoRef> items = SelectedCopies(pane);
    YString name = single ? single->name : YString();
    std::uint32_t flags = single ? single->attributes : 0;
    const bool download = command == cmdGET;
    std::string text;
    FSSpec target;
    YString targetText;
    if (download) {
        // The list of volumes is no folder that could receive a file, so nothing is downloaded
        // while it is shown.
        if (fLocalDir.vRefNum == FSSpec::kVolumeList || fLocalDir.path.empty()) return false;
        // A copy, so that another folder chosen in the dialog applies to this transfer and
        // fLocalDir stays as it is.
        target = fLocalDir;
        // Only the question about several items needs this text; for a single one CommitCopy works
        // out the path for its dialog itself.
        if (!single) {
            CMacFS::MakeMacPath(&fLocalDir, targetText);
            text = FillKey("MsgDownload", {targetText.UTF8()});
        }
    } else {
        text = FillKey("MsgUpload", {ShownRemote(fRemoteDir, fServerInfo.fUnicode)});
    }
    // CommitCopy only distinguishes 1 from other counts, so 2 stands for any larger selection.
    if (!CommitCopy(single ? 1 : 2, name, text, flags, command, download ? &target : nullptr,
                    download && !single ? &targetText : nullptr))
        return false;

    fTransferList = CFileInfoList();
    bool folder = false;
    // The head describes the whole transfer: the target folder for a download or no path for an
    // upload, and the name to copy as, which is empty for several items. CommitCopy has settled
    // name and flags by now.
    auto head = std::make_shared<FileInfoClass>(download ? &target : nullptr, name.c_str(), 0, flags, nullptr);
    bool ok = fTransferList.Add(head);
    // Once an Add fails, the short circuit skips the rest, and the half-filled list is thrown away
    // below instead of being sent.
    for (const FileInfoRef& e : items) {
        folder = folder || e->IsFolder();
        ok = ok && fTransferList.Add(e);
    }
    if (!ok) {
        fTransferList = CFileInfoList();
        Tell("MsgMemErr");
        return false;
    }
    // A download of a folder walks the server's folders: the window goes
    // back into its own afterwards, as after any upload.
    const Then then = !download || folder ? Then::kReenterRemote : Then::kNothingMore;
    return download ? BeginAsyncCommand(cmd::GET{fTransferList, CurrentTransferType()}, then)
                    : BeginAsyncCommand(cmd::PUT{fTransferList, CurrentTransferType()}, then);
}

bool CMainWindow::CommitCopy(int count, YString& name, const std::string& text, std::uint32_t& flags, ECommands command,
                             FSSpec* target, const YString* targetText) {
    // With count 1 the copy-as dialog may change name and target and sets flags to 0; with
    // fConfirmCopy off all three stay as passed in. With another count flags becomes kAttrFolder
    // and name becomes empty, asked or not. After a false return the caller must give up the copy,
    // and flags may already have changed.
    const bool download = command == cmdGET;
    if (count == 1) {
        // Names that come from a drag have not been through FilesSelectedOK, so ".." is refused
        // here as well.
        if (name.View() == "..") {
            Tell("MsgNoSel");
            return false;
        }
        if (!fConfirmCopy) return true;
        YString shown = name;
        // Only a download has a remote name to convert; the name of an upload comes from this
        // computer.
        if (download && fServerInfo.fUnicode) {
            char converted[CMacFS::kNameSize * 4];
            if (CMacFS::GetUniFileName(name.c_str(), converted, sizeof converted) && *converted) shown = converted;
        }
        YString where;
        if (download) {
            CMacFS::MakeMacPath(target, where);
        } else if (targetText && !targetText->IsEmpty()) {
            where = *targetText;
        } else {
            where = fRemoteDir;
            // A targetText, as AddInfoItem passes for a drop, was converted there already; only
            // the plain remote folder still needs it.
            if (fServerInfo.fUnicode) {
                char converted[CMacFS::kNameSize * 4];
                if (CMacFS::GetUniFileName(fRemoteDir.c_str(), converted, sizeof converted) && *converted)
                    where = converted;
            }
        }
        CCopyAsWnd dialog;
        if (!dialog.Create(shown.c_str(), nullptr, where.c_str(), download, nullptr, target)) return false;
        dialog.RunModal();
        if (dialog.Button() != 1) return false;
        flags = 0;
        name = dialog.fResultName;
        // Writes into the caller's target, which is how a folder set in the dialog reaches the
        // head entry. Uploads pass a null target and skip this.
        if (target && dialog.fFolderSpec) *target = *dialog.fFolderSpec;
        return true;
    }
    flags = kAttrFolder;
    if (fConfirmCopy) {
        // Browse is offered for downloads only, since there the target is a folder on this
        // computer.
        std::uint32_t buttons = download ? (kBtnOK | kBtnCancel | kBtnBrowse) : (kBtnOK | kBtnCancel);
        std::string message = text;
        if (download && targetText) message = text;
        if (CQuestionWnd::ShowQuestion(message, buttons, -1, download ? target : nullptr) != kBtnOK) return false;
    }
    name = YString();
    return true;
}

// --- removing --------------------------------------------------------------------

void CMainWindow::RemoveSelectedFiles() {
    CBrowser* pane = nullptr;
    if (!BrowserInFocus(&pane) || !pane) return;
    if (pane == fRemoteBrowser)
        RemoveRemoteFiles(pane);
    else
        RemoveLocalFiles(pane);
}

std::string CMainWindow::RemoveQuestionNames(const std::vector<FileInfoRef>& items, bool remote) const {
    // Every name up to ten, then how many more.
    constexpr std::size_t kShown = 10;
    std::string names;
    for (std::size_t i = 0; i < items.size() && i < kShown; ++i) {
        if (i) names += ", ";
        names += "\"" + (remote ? ShownRemote(items[i]->name, fServerInfo.fUnicode) : items[i]->name.UTF8()) + "\"";
    }
    // Twelve items give ten quoted names and then MsgAndMore filled with 2; exactly ten give no
    // such ending.
    if (items.size() > kShown) names += FillKey("MsgAndMore", {std::to_string(items.size() - kShown)});
    return names;
}

void CMainWindow::RemoveRemoteFiles(CBrowser* pane) {
    FileInfoClass* single = nullptr;
    if (!FilesSelectedOK(pane, true, &single)) return;
    std::vector<FileInfoRef> items = SelectedCopies(pane);
    // The question names what goes, and where.
    std::uint32_t pressed =
        single ? CQuestionWnd::ShowQuestion("MsgRemove1", kBtnOK | kBtnCancel,
                                            ShownRemote(single->name, fServerInfo.fUnicode).c_str(), -1)
               : CQuestionWnd::ShowQuestion("MsgRemove", kBtnOK | kBtnCancel, RemoveQuestionNames(items, true).c_str(),
                                            -1);
    if (pressed != kBtnOK) return;
    // Filled only after OK, so Cancel leaves the former list in place. Unlike a transfer, a
    // removal has no head entry: the list begins with the first item to remove, which is why
    // DragWasReceived takes the head off before it sends RMV.
    fTransferList = CFileInfoList();
    for (const FileInfoRef& e : items)
        if (!fTransferList.Add(e)) {
            fTransferList = CFileInfoList();
            Tell("MsgMemErr");
            return;
        }
    BeginAsyncCommand(cmd::RMV{fTransferList}, Then::kReenterRemote);
}

void CMainWindow::RemoveLocalFiles(CBrowser* pane) {
    if (fLocalDir.vRefNum == FSSpec::kVolumeList) return;
    FileInfoClass* single = nullptr;
    if (!FilesSelectedOK(pane, true, &single)) return;
    std::vector<FileInfoRef> items = SelectedCopies(pane);
    std::uint32_t pressed =
        single ? CQuestionWnd::ShowQuestion("MsgRemoveLocal1", kBtnOK | kBtnCancel, single->name.UTF8().c_str(), -1)
               : CQuestionWnd::ShowQuestion("MsgRemoveLocal", kBtnOK | kBtnCancel,
                                            RemoveQuestionNames(items, false).c_str(), -1);
    if (pressed != kBtnOK) return;
    for (const FileInfoRef& e : items) {
        // Volumes and entries without a path are passed over without a message.
        if (!e->Spec() || (e->attributes & kAttrVolume)) continue;
        const FSSpec& spec = *e->Spec();
        // A link is removed as the link itself, never through it.
        const bool realFolder = e->IsFolder() && !e->IsLink() && CMacFS::IsFolder(spec);
        bool ok = true;
        // A folder takes two steps, and DeleteItem is skipped when RemoveDirectory fails, so the
        // item is reported once.
        if (realFolder) ok = CMacFS::RemoveDirectory(spec);
        ok = ok && CMacFS::DeleteItem(spec);
        // OK carries on with the next item and any other answer ends the loop. What was removed
        // before stays removed, and the refresh after the loop shows what is left.
        if (!ok && CQuestionWnd::ShowQuestion(realFolder ? "MsgRemoveErr1" : "MsgRemoveErr2", kBtnOK | kBtnCancel,
                                              e->name.UTF8().c_str(), -1) != kBtnOK)
            break;
    }
    Refresh(fLocalBrowser, nullptr);
}

// --- renaming and new folders -------------------------------------------------------

bool CMainWindow::RunNameDialog(const char* name, const std::string& prompt, const char* titleKey, YString* macName,
                                std::string* utf8Name) {
    YString promptText, title;
    promptText.SetUTF8(prompt.c_str());
    title.SetUTF8(Localized(titleKey).c_str());
    CCopyAsWnd dialog;
    if (!dialog.Create(name, promptText.c_str(), title.c_str(), false, nullptr, nullptr)) return false;
    dialog.RunModal();
    // The outputs are written only when the dialog ends with button 1; on a false return the
    // caller's strings are untouched.
    if (dialog.Button() != 1) return false;
    if (macName) *macName = dialog.fResultName;
    // Taken from the entry field itself where there is one, not converted back from fResultName.
    // The local operations use this form as the name on the disk.
    if (utf8Name) *utf8Name = dialog.fEntryField ? dialog.fEntryField->stringValue() : dialog.fResultName.UTF8();
    return true;
}

void CMainWindow::RenameSelectedFile() {
    CBrowser* pane = nullptr;
    if (!BrowserInFocus(&pane) || !pane) return;
    if (pane == fRemoteBrowser)
        RenameRemoteFile(pane);
    else
        RenameLocalFile(pane);
}

void CMainWindow::RenameRemoteFile(CBrowser* pane) {
    FileInfoClass* single = nullptr;
    if (!FilesSelectedOK(pane, false, &single) || !single) return;
    // Copied before the dialog runs, because single points to an entry that a new listing of the
    // pane may replace.
    const YString oldName = single->name;
    YString shown;
    shown.SetUTF8(ShownRemote(oldName, fServerInfo.fUnicode).c_str());
    YString entered;
    if (!RunNameDialog(shown.c_str(), FillKey("MsgRen", {shown.UTF8()}), "TitRen", &entered, nullptr)) return;
    // Servers replace an item of the new name without a word: a name the
    // folder lists already is refused, as on this computer.
    if (!(entered == oldName)) {
        // The unchanged name is kept out of this search by the test above, since the item would
        // find itself and be refused. Names are compared in the form the server lists them, not as
        // shown.
        for (DataBrowserItemID id : pane->GetItems(false)) {
            const FileInfoClass* other = pane->GetFileItem(id);
            if (!other || !(other->name == entered)) continue;
            CQuestionWnd::ShowQuestion(FillKey("RenErr2", {shown.UTF8(), ShownRemote(entered, fServerInfo.fUnicode)}),
                                       kBtnOK, 0);
            return;
        }
    }
    // Set before the command begins, so the name is already in place when the command ends.
    SetSelectRemoteOn(entered.c_str());
    BeginAsyncCommand(cmd::REN{oldName, entered});
}

void CMainWindow::RenameLocalFile(CBrowser* pane) {
    if (fLocalDir.vRefNum == FSSpec::kVolumeList) return;
    FileInfoClass* single = nullptr;
    if (!FilesSelectedOK(pane, false, &single) || !single || !single->Spec()) return;
    const YString oldName = single->name;
    const FSSpec spec = *single->Spec();
    YString entered;
    std::string fileName;
    if (!RunNameDialog(oldName.c_str(), FillKey("MsgRen", {oldName.UTF8()}), "TitRen", &entered, &fileName)) return;
    // The disk gets the text of the entry field, while the listing below selects the row by the
    // YString form.
    int error = CMacFS::RenameItem(spec, fileName);
    if (error == CMacFS::kAccessErr)
        Tell("RenErr1", oldName.UTF8(), 0);
    else if (error == CMacFS::kDupNameErr)
        CQuestionWnd::ShowQuestion(FillKey("RenErr2", {oldName.UTF8(), fileName}), kBtnOK, 0);
    else if (error != CMacFS::kNoErr)
        CQuestionWnd::ShowQuestion(FillKey("RenErr", {oldName.UTF8(), fileName}), kBtnOK, 0);
    // Listed again with the entered name selected, whether it worked or not.
    ListLocalFolder(fLocalDir, entered.c_str());
}

void CMainWindow::MakeDirectory() {
    CBrowser* pane = nullptr;
    if (!BrowserInFocus(&pane) || !pane) return;
    const bool local = pane == fLocalBrowser;
    if (local && fLocalDir.vRefNum == FSSpec::kVolumeList) return;
    YString entered;
    std::string fileName;
    if (!RunNameDialog("", Localized("MsgNewDir"), "TitNewDir", &entered, &fileName)) return;
    if (!local) {
        // As for a rename, the name to select is stored before the command begins.
        SetSelectRemoteOn(entered.c_str());
        BeginAsyncCommand(cmd::MKD{entered});
        return;
    }
    int error = CMacFS::MakeFolder(fLocalDir, fileName);
    if (error == CMacFS::kAccessErr)
        Tell("MsgCreateErr2", std::string(), 0);
    else if (error == CMacFS::kDupNameErr)
        Tell("MsgCreateErr1", fileName, 0);
    else if (error != CMacFS::kNoErr)
        Tell("MsgCreateErr", std::string(), 0);
    ListLocalFolder(fLocalDir, entered.c_str());
}

void CMainWindow::ListLocalFolder(const FSSpec& folder, const char* select) {
    CFileInfoList list;
    // The folder is read into a list of its own, and only success touches the pane. On failure
    // fLocalDir is put back, so that it keeps matching the rows still shown.
    FSSpec previous = fLocalDir;
    if (!FillFileListFromDir(folder, list)) {
        fLocalDir = previous;
        return;
    }
    // The rows point into the entries: they go first.
    fLocalBrowser->RemoveAllRows();
    fLocalList_ = std::move(list);
    // A null or empty select falls back to the ".." row.
    AddFileListToBrowser(fLocalBrowser, fLocalList_, select && *select ? select : "..");
    SetLocalComboCurrentPath();
}

// --- double click ----------------------------------------------------------------------

void CMainWindow::DoubleClick(CBrowser* browser, DataBrowserItemID item, std::uint32_t modifiers) {
    // No row under the click gives a null entry: the remote pane takes that as going up, the local
    // pane does nothing.
    FileInfoClass* entry = item && browser ? browser->GetFileItem(item) : nullptr;
    const bool option = IsOption(modifiers);
    const bool file = entry && !entry->IsFolder() && !(entry->attributes & kAttrVolume);
    if (browser == fRemoteBrowser) {
        if (RunningCommand() != cmdNONE || !fFtpClient->Connected()) return;
        if (file) {
            // A link may lead to a file or to a folder, so it is not downloaded directly but goes
            // to CDIFDIR by name.
            if (entry->IsLink()) {
                YString name = entry->name;
                SetSelectRemoteOn("..");
                BeginAsyncCommand(cmd::CDIFDIR{name});
            } else {
                SendOrRetriveSelectedFiles(cmdGET, fRemoteBrowser);
            }
            return;
        }
        if (entry && entry->name.View() != "..") {
            YString name = entry->name;
            SetSelectRemoteOn("..");
            BeginAsyncCommand(cmd::CWD{name});
            return;
        }
        // "..", or outside the rows: up, selecting the folder left.
        if (fFtpClient->IsRootDir(fRemoteDir.c_str())) return;
        std::string left;
        // The first title of the pop-up is taken as the folder being left, so that it can be
        // selected in its parent. Without a pop-up, or with a single item in it, left stays empty.
        if (auto* p = dynamic_cast<platform::ui::PopUpButton*>(fRemotePopup); p && p->numberOfItems() > 1) {
            YString mac;
            mac.SetUTF8(p->itemAtIndex(0)->title().c_str());
            left = mac.c_str();
        }
        SetSelectRemoteOn(left.c_str());
        BeginAsyncCommand(cmd::CDUP{});
        return;
    }
    if (browser != fLocalBrowser) return;
    if (file) {
        // With the option key the file is opened on this computer; without it a double click
        // uploads, provided the server is connected and its pane is not locked.
        if (option) {
            if (entry->Spec()) OpenWithOpener(entry->Spec()->path);
        } else if (fFtpClient->Connected() && !fRemoteBrowser->Locked()) {
            SendOrRetriveSelectedFiles(cmdPUT, fLocalBrowser);
        }
        return;
    }
    if (option) {
        if (entry && entry->Spec()) OpenWithOpener(entry->Spec()->path);
        return;
    }
    if (!entry) return;
    // Only a link whose entry counts as a folder gets here, as any other was handled as a file
    // above. One that does not resolve leaves the pane as it is.
    if (entry->IsLink() && entry->Spec()) {
        // A link to a folder: its target is listed.
        FSSpec target;
        if (CMacFS::ResolveAlias(*entry->Spec(), target)) ListLocalFolder(target, "..");
        return;
    }
    OpenLocalItem(item);
}

// --- permissions, information, finding, opening --------------------------------------------

void CMainWindow::SetPermissions() {
    if (fRemoteBrowser->Locked()) return;
    // The first run of digits of the last reply, as an octal number.
    std::string reply = YString(fFtpClient->Reply().Message()).UTF8();
    // A reply text of "mask 022" gives the digits 022, read in base 8 as 18. With "089" strtoul
    // stops at the 8, the end test fails and initial stays 0, as it does for a text without
    // digits.
    std::uint32_t initial = 0;
    std::size_t at = reply.find_first_of("0123456789");
    if (at != std::string::npos) {
        std::size_t end = reply.find_first_not_of("0123456789", at);
        std::string digits = reply.substr(at, end == std::string::npos ? std::string::npos : end - at);
        char* stop = nullptr;
        // strtoul sets errno on overflow but never clears it, so an older error would otherwise
        // make a good value look bad.
        errno = 0;
        unsigned long value = std::strtoul(digits.c_str(), &stop, 8);
        if (errno == 0 && stop && *stop == '\0' && value <= 0xFFFFFFFFul) initial = static_cast<std::uint32_t>(value);
    }
    std::string entered;
    if (RunUmaskSheet(initial, &entered)) BeginAsyncCommand(cmd::SDEFP{entered.c_str()});
}

void CMainWindow::GetInfo() {
    CBrowser* pane = nullptr;
    if (!BrowserInFocus(&pane) || !pane) return;
    std::vector<DataBrowserItemID> selected = pane->GetSelectedItems();
    if (selected.empty()) return;
    // With several rows selected, only the first gets an information window.
    FileInfoClass* entry = pane->GetFileItem(selected.front());
    if (!entry || (pane == fLocalBrowser && !entry->Spec())) return;
    // When the window cannot be made, the pane is listed again.
    if (!OpenInfoWindow(pane, selected.front())) Refresh(pane, nullptr);
}

void CMainWindow::FindFile() {
    auto& owner = WindowOwner::Shared();
    // A find window closed by the user and not yet destroyed goes now: a
    // new one takes its place.
    if (fFindWnd && owner.Closing(fFindWnd)) owner.Destroy(fFindWnd);
    if (fFindWnd) {
        fFindWnd->Show(true);
        return;
    }
    CBrowser* pane = nullptr;
    BrowserInFocus(&pane);
    fFindWnd = owner.Adopt(std::make_unique<CFindWnd>());
    if (!fFindWnd->Create(this, fRemoteDir.c_str(), fLocalBrowser && fLocalBrowser->FoldersFirst(), &fFindWnd,
                          pane != fRemoteBrowser, &fLocalDir)) {
        // The window was adopted before Create ran, so the owner has to destroy it. The pointer is
        // cleared so that the next call makes a new window instead of showing this one.
        owner.Destroy(fFindWnd);
        fFindWnd = nullptr;
    }
}

void CMainWindow::OpenItems() {
    CBrowser* pane = nullptr;
    if (!BrowserInFocus(&pane)) return;
    if (pane == fRemoteBrowser) {
        // The server's items open as a double click opens them: one folder
        // is entered, files come down to this computer.
        std::vector<DataBrowserItemID> chosen = pane->GetSelectedItems();
        if (chosen.empty()) {
            Tell("MsgNoSel");
        } else if (chosen.size() == 1) {
            // Passing no modifiers gives the plain double click, whatever keys are held.
            DoubleClick(pane, chosen.front(), 0);
        } else if (RunningCommand() == cmdNONE && fFtpClient->Connected()) {
            // DoubleClick makes these two checks itself; the way for several items has to make
            // them here.
            SendOrRetriveSelectedFiles(cmdGET, fRemoteBrowser);
        }
        return;
    }
    if (pane != fLocalBrowser) return;
    for (const FileInfoRef& e : SelectedCopies(pane))
        if (e->Spec()) OpenWithOpener(e->Spec()->path);
}

void CMainWindow::OpenWWW() {
    std::string address = AppPreferences().string(kHomePageKey);
    if (!address.empty()) OpenWithOpener(address);
}

bool CMainWindow::OpenWithOpener(const std::string& argument) {
    auto& openers = Openers();
    // Openers that have ended are collected.
    for (auto it = openers.begin(); it != openers.end();) {
        platform::Process::Status status;
        // erase returns the element after the removed one, so the iterator is advanced only past
        // openers that still run.
        if ((*it)->tryWait(status))
            it = openers.erase(it);
        else
            ++it;
    }
    std::string program = AppPreferences().string(kOpenerKey);
    if (program.empty()) program = "xdg-open";
    // The path or address is the opener's one argument, never a shell line.
    platform::Process::Options options;
    options.program = program;
    options.arguments = {argument};
    options.input = platform::Process::Stream::null();
    // In a group of its own the opener is not reached by signals sent to this program's group,
    // such as an interrupt from the terminal.
    options.newProcessGroup = true;
    auto process = std::make_unique<platform::Process>(std::move(options));
    // A process that did not start is destroyed on return and never enters the list.
    if (!process->start()) return false;
    openers.push_back(std::move(process));
    return true;
}

void CMainWindow::SelectAll(int how) {
    CBrowser* pane = nullptr;
    if (!BrowserInFocus(&pane) || !pane) return;
    // A value of 1 selects everything, 2 inverts the selection, and any other value clears it.
    pane->SelectAllItems(how == 1 ? CBrowser::kAssign : how == 2 ? CBrowser::kToggle : CBrowser::kRemove);
}

void CMainWindow::SelectGroup(bool select) {
    CBrowser* pane = nullptr;
    if (!BrowserInFocus(&pane) || !pane) return;
    CSelGroupWnd group;
    if (!group.Create()) return;
    group.RunSheetModal(GetWindowRef());
    if (group.Button() == 1) pane->SelectGroup(group.fSelStr.c_str(), select);
}

void CMainWindow::ChangeDOSDrive() {
    if (RunningCommand() != cmdNONE) return;
    // The first character of the remote folder as a string, so "C:\dir" offers "C"; an empty
    // folder gives an empty string.
    char first[2] = {fRemoteDir.c_str()[0], 0};
    CDriveWnd drive;
    if (!drive.Create(first)) return;
    drive.RunSheetModal(GetWindowRef());
    if (drive.Button() != 1 || drive.fDrive.IsEmpty()) return;
    fRemoteBrowser->ResetScrollPosition();
    // Only the first character counts: "D" and "D:" both lead to the folder "D:\".
    YString folder = drive.fDrive.Left(1);
    folder += ":\\";
    BeginAsyncCommand(cmd::CWD{folder});
}

// --- the context menu -------------------------------------------------------------------------

void CMainWindow::ShowMenu(CBrowser* pane, platform::Ref<platform::ui::Menu>* menu) {
    if (!menu) return;
    *menu = GetMenuResource(129);
    if (!*menu || !pane) return;
    (*menu)->setAutoenablesItems(false);
    // The commands act on the pane the menu belongs to.
    if (fWindow) fWindow->makeFirstResponder(pane == fRemoteBrowser ? fRemoteList : fLocalList);
    std::vector<DataBrowserItemID> selected = pane->GetSelectedItems();
    bool any = !selected.empty();
    bool one = false, notFolder = false;
    if (selected.size() == 1) {
        FileInfoClass* e = pane->GetFileItem(selected.front());
        // Neither ".." nor a volume can be renamed, so a lone row of either kind leaves 'rena'
        // disabled.
        one = e && e->name.View() != ".." && !(e->attributes & kAttrVolume);
    }
    for (DataBrowserItemID id : selected) {
        FileInfoClass* e = pane->GetFileItem(id);
        // One file among folders is enough to enable 'bbed', since EditWithBBEdit passes the
        // folders over.
        if (e && !e->IsFolder()) notFolder = true;
    }
    auto enable = [&](int index, bool on) {
        // Rows are counted from 1 as in MenuSelected, while itemAtIndex counts from 0. A row past
        // the end of the menu is ignored.
        if (index <= (*menu)->numberOfItems()) (*menu)->itemAtIndex(index - 1)->setEnabled(on);
    };
    enable(1, any);                                // 'info'
    enable(2, any);                                // 'calc'
    enable(4, any && notFolder);                   // 'bbed'
    enable(5, any && !fRemoteBrowser->Locked());   // 'cpy.'
    enable(6, any && one);                         // 'rena'
    enable(7, any);                                // 'remv'
}

void CMainWindow::MenuSelected(CBrowser*, platform::ui::Menu*, int item) {
    // Item 1 reads the first code and item 14 the last. Items 3, 9 and 13 have the code 0 and send
    // nothing.
    if (item < 1 || item > 14 || !sContextMenuCode[item - 1]) return;
    SendCommandEventToMyWindow(sContextMenuCode[item - 1]);
}

// --- the calls into the information and permission windows ------------------------------------

bool CMainWindow::OpenInfoWindow(CBrowser* pane, DataBrowserItemID row) {
    // The window owner holds the window; it destroys it after the user closed it.
    auto* info = WindowOwner::Shared().Adopt(std::make_unique<CGetInfo>(this));
    // The local pane has no server type and passes -1.
    const int serverType = pane == fRemoteBrowser ? static_cast<int>(fFtpClient->ServerType()) : -1;
    if (!info->Create(pane, row, fRemoteDir.c_str(), serverType, &fInfoWnds)) {
        // The owner already holds the window after Adopt, so a failed one is destroyed through the
        // owner, not deleted here.
        WindowOwner::Shared().Destroy(info);
        return false;
    }
    return true;
}

bool CMainWindow::RunUmaskSheet(std::uint32_t initial, std::string* entered) {
    // Centred over the remote list, in the screen's coordinates.
    Rect bounds = GetWindowBounds();
    if (fWindow && fRemoteList) {
        const double H = fWindow->contentRect().size.height;
        const platform::ui::Rect f = fRemoteList->frame();
        // Kept aside because bounds is overwritten step by step, and each new edge is worked out
        // from the window's old corner.
        const std::int16_t top = bounds.top, left = bounds.left;
        // The frame measures upwards from the bottom and bounds downwards from the top, so the
        // vertical edges swap. With top 100, H 400 and a list from y 50 to 300, the new top is 100
        // + 400 - 300 = 200 and the new bottom 100 + 400 - 50 = 450.
        bounds.top = static_cast<std::int16_t>(top + H - f.maxY());
        bounds.bottom = static_cast<std::int16_t>(top + H - f.minY());
        bounds.left = static_cast<std::int16_t>(left + f.minX());
        bounds.right = static_cast<std::int16_t>(left + f.maxX());
    }
    CSetPermWnd perm;
    // The mask keeps the twelve mode bits, so octal 100644 becomes 0644, and the result fits 16
    // bits.
    if (!perm.Create(bounds, true, static_cast<std::uint16_t>(initial & 07777))) return false;
    perm.RunModal();
    if (perm.Button() != 1) return false;
    if (entered) *entered = perm.fModeText.c_str();
    return true;
}

}   // namespace brimfile
