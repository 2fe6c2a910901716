/*
 * Shows what is known about one item of a browser list, local or on a server, and lets the user
 * count a folder's size and change permissions. Create fills the window from the row's entry; a
 * negative server type marks a local item and steers each later branch. Local work runs in worker
 * objects polled by timers, while remote work goes through the main window, which reports back
 * with SizeReady or PermReady. One flag, fRemoteBusy, covers both remote requests, so only one
 * runs at a time. The window may outlive its main window, so that pointer is looked up before each
 * use.
 */
#include "brimfile/ui/CGetInfo.h"

#include "brimfile/ui/BrimfileApp.h"
#include "brimfile/ui/CBrowser.h"
#include "brimfile/ui/CMainWindow.h"
#include "brimfile/ui/CQuestionWnd.h"
#include "brimfile/ui/ControlFunctions.h"
#include "brimfile/ui/WindowOwner.h"

#include "brimfile/engine/CMacFS.h"
#include "brimfile/engine/FileInfoClass.h"
#include "brimfile/ui/LocalizedText.h"

#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/FontFamilies.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace brimfile {

using platform::ui::CommandEvent;
using platform::ui::CommandEventKind;

namespace {

// The windows that are open, for the main window's calls that may come
// after a window closed.
std::vector<const CGetInfo*>& OpenWindows() {
    // Built at the first call; the constructor adds each window and the destructor takes it out.
    static std::vector<const CGetInfo*> windows;
    return windows;
}

platform::ui::Control* ControlOf(ControlRef c) { return dynamic_cast<platform::ui::Control*>(c); }

}   // namespace

CGetInfo::CGetInfo(CMainWindow* mainWindow) : fMainWindow(mainWindow) { OpenWindows().push_back(this); }

// The window leaves the open list first, so IsOpen already denies it while the rest is taken down.
CGetInfo::~CGetInfo() {
    auto& open = OpenWindows();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    CMainWindow* main = MainWindow();
    // The slot is the main window's: freed while that window is there.
    if (fInfoSlots && main) {
        for (CGetInfo*& slot : *fInfoSlots)
            if (slot == this) slot = nullptr;
    }
    // A remote request still running is stopped, since its answer would have no window to go to.
    if (fRemoteBusy && main) main->Stop(false);
    // The workers are asked to stop; their destructors wait until they have.
    if (fCounter) fCounter->StopThread();
    // Both workers get the stop request before either is destroyed, so they wind down side by side
    // and the waits do not add up.
    if (fAttrSetter) fAttrSetter->StopThread();
    fCounter.reset();
    fAttrSetter.reset();
    fCounting = fSettingPerm = false;
    // The timer callbacks hold this window's address, so none may stay scheduled once it is gone.
    RemoveTimer(fSizeTimer);
    RemoveTimer(fPermTimer);
    RemoveTimer(fOkTimer);
}

// Compares addresses without looking into the object, so a pointer to a window that has already
// been destroyed may be passed.
bool CGetInfo::IsOpen(const CGetInfo* info) {
    if (!info) return false;
    const auto& open = OpenWindows();
    return std::find(open.begin(), open.end(), info) != open.end();
}

// fMainWindow may point to a window that is gone, so it is only compared with the listed windows
// and never followed directly. Callers must expect null and look it up anew each time.
CMainWindow* CGetInfo::MainWindow() const {
    if (!fMainWindow) return nullptr;
    for (CMainWindow* w : WindowList())
        if (w == fMainWindow) return w;
    return nullptr;
}

ControlRef CGetInfo::Control(std::int32_t index) const {
    ControlRef c = nullptr;
    GetControl(index, &c);
    return c;
}

std::string CGetInfo::Text(std::int32_t index) const {
    auto* c = ControlOf(Control(index));
    return c ? c->stringValue() : std::string();
}

void CGetInfo::SetEnabled(std::int32_t index, bool enable) {
    if (auto* c = ControlOf(Control(index))) c->setEnabled(enable);
}

void CGetInfo::SetShown(std::int32_t index, bool show) {
    if (ControlRef c = Control(index)) c->setHidden(!show);
}

// Visibility and animation change together, so a hidden indicator does not keep running.
void CGetInfo::SetProgress(std::int32_t index, bool on) {
    auto* p = dynamic_cast<platform::ui::ProgressIndicator*>(Control(index));
    if (!p) return;
    p->setHidden(!on);
    if (on)
        p->startAnimation();
    else
        p->stopAnimation();
}

void CGetInfo::SetText(std::int32_t index, const std::string& utf8) {
    if (auto* c = ControlOf(Control(index))) c->setStringValue(utf8);
}

// The run loop holds a scheduled timer too, so letting go of the reference alone would not stop
// it; it is invalidated first.
void CGetInfo::RemoveTimer(platform::Ref<platform::Timer>& timer) {
    if (timer) timer->invalidate();
    timer.reset();
}

// Puts a dot before each digit that has a multiple of three digits from itself to the end. 1234567
// has seven digits, so dots go before the second and the fifth: "1.234.567 B". 512 stays "512 B".
std::string CGetInfo::ConvertToStrSize(std::uint64_t bytes) {
    std::string digits = std::to_string(bytes);
    std::string grouped;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) grouped += '.';
        grouped += digits[i];
    }
    return grouped + " B";
}

// Reads a listing's permission text, skipping the type character in front. The position decides
// the bit and the letter only whether it is set: "drwxr-xr-x" gives 0755. A text that is too short
// leaves the remaining bits clear, and null gives 0.
std::uint16_t CGetInfo::GetPermCode(const char* text) {
    if (!text) return 0;
    const std::size_t length = std::char_traits<char>::length(text);
    std::uint16_t mode = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        if (i + 1 >= length) break;
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
        if (c == 'r' || c == 'w' || c == 'x' || c == 'e') mode |= static_cast<std::uint16_t>(0400u >> i);
    }
    return mode;
}

// Builds the path sent to the server from the unconverted names. "/pub" and "docs" give
// "/pub/docs", a folder already ending in a slash gets no second one, and an empty folder gives
// "/docs".
YString CGetInfo::RemoteItemPath() const {
    std::string path = fFolderPath.c_str();
    if (path.empty() || path.back() != '/') path += '/';
    path += fItemName.c_str();
    return YString(path.c_str());
}

// Fills the window step by step and shows it at the end. It returns false when the window cannot
// be built, the row has no entry, a local entry has no file specification, or a remote folder
// finds no free slot.
bool CGetInfo::Create(CBrowser* list, DataBrowserItemID item, const char* folderPath, int serverType,
                      InfoSlots* slots) {
    // 1. The window and its controls.
    std::vector<SCtrls> table;
    for (std::int32_t i : {kIcon,   kName,         kKind,         kSize,           kPath,        kDate,    kOwner,
                           kGroup,  kSizeDetail,   kCalcButton,   kSizeProgress,   kOctalField,  kLabel1,  kLabel2,
                           kLabel3, kPermProgress, kRecursiveBox, kRecursiveLabel, kApplyButton, kDoneText})
        table.push_back({i, nullptr});
    // The boxes have consecutive numbers from kFirstBox, and each table line carries the address
    // of its place in fBoxes, which fPermissions.Init takes over below.
    for (int i = 0; i < CPermissions::kBoxCount; ++i)
        table.push_back({kFirstBox + i, &fBoxes[static_cast<std::size_t>(i)]});
    // Key-up events keep the boxes in step with the octal field; key-down events are needed for
    // Escape.
    const CommandEventKind keys[] = {CommandEventKind::RawKeyUp, CommandEventKind::RawKeyDown};
    if (!CWindow::Create("GetInfo", table.data(), static_cast<int>(table.size()), nullptr, keys, 2)) return false;

    namespace ui = platform::ui;
    if (auto* done = ControlOf(Control(kDoneText))) done->setAlignment(ui::TextAlignment::Right);
    const ui::Font small = ui::Font::systemFont(ui::Font::smallSystemFontSize());
    const ui::Font smallBold = ui::Font::boldSystemFont(ui::Font::smallSystemFontSize());
    for (std::int32_t i : {kLabel1, kLabel2, kLabel3})
        if (auto* c = ControlOf(Control(i))) c->setFont(small);
    for (std::int32_t i : {kKind, kSize, kPath, kDate, kOwner, kGroup, kSizeDetail, kIcon, kCalcButton})
        if (auto* c = ControlOf(Control(i))) c->setFont(smallBold);
    std::string family = Localized("GetInfoFont1");
    // Two localized font families are tried in turn, and the system font is used when neither is
    // installed.
    if (!ui::fontFamilyExists(family)) family = Localized("GetInfoFont2");
    if (auto* c = ControlOf(Control(kName)))
        c->setFont(ui::fontFamilyExists(family) ? ui::Font::named(family, 14) : ui::Font::systemFont(14));
    SetText(kSizeDetail, " ");

    // 2. The row's entry.
    FileInfoClass* entry = list ? list->GetFileItem(item) : nullptr;
    if (!entry) return false;
    fItemName = entry->name;
    fFolderPath = folderPath ? folderPath : "";
    fRemoteKind = serverType;
    // Taken from the entry before a link is resolved, so the kind text can still say that the item
    // was a link.
    const bool isLink = entry->IsLink();
    if (serverType < 0) {
        if (!entry->Spec()) return false;
        fItemSpec = *entry->Spec();
        FSSpec target;
        // From here on a local link stands for its target: path, size and permissions are the
        // target's. A link that cannot be resolved keeps its own specification.
        if (isLink && CMacFS::ResolveAlias(fItemSpec, target)) fItemSpec = target;
    }

    // 3. Name and icon.
    YString shownName = entry->name;
    CMainWindow* main = MainWindow();
    // The conversion is for display only; fItemName and fFolderPath keep the server's spelling,
    // which later commands need. A name that cannot be converted is shown unchanged.
    const bool unicode = serverType >= 0 && main && main->ServerInfo().fUnicode != 0;
    auto converted = [unicode](const YString& text) {
        if (unicode) {
            char out[1024];
            if (CMacFS::GetUniFileName(text.c_str(), out, sizeof out)) return YString(out);
        }
        return text;
    };
    shownName = converted(shownName);
    SetStaticTextText(Control(kName), shownName.c_str(), false);
    if (auto* iv = dynamic_cast<ui::ImageView*>(Control(kIcon)))
        if (auto icon = list->GetIconItem(item)) iv->setImage(icon);

    // 4.-6. Kind, size, path, owner, group, mode.
    std::string kind;
    UTCDateTime modified = entry->modTime;
    bool isFolder = entry->IsFolder();
    if (serverType >= 0) {
        const bool isVolume = (entry->attributes & kAttrVolume) != 0;
        // The kind is put together as the key of a localized text: a remote folder gives
        // "FileFolder" and, when it is a link, "FileFolderLnk". A new combination needs a text of
        // its own.
        kind = "File";
        if (isVolume) kind += "Volume";
        if (isFolder) kind += "Folder";
        const std::string separator = serverType == 2 ? "\\" : "/";
        std::string path = fFolderPath.c_str();
        // The length is tested first, because for an empty path the subtraction would wrap around.
        // The separator is added only if the path does not already end with it.
        if (path.size() < separator.size() || path.compare(path.size() - separator.size(), separator.size(), separator))
            path += separator;
        path += fItemName.c_str();
        if (isFolder || isVolume) {
            CGetInfo** free = nullptr;
            // A remote folder or volume takes the first empty slot, so the number of slots limits
            // how many such windows can be open. Without slots, or with none free, creation fails.
            if (slots)
                for (CGetInfo*& slot : *slots)
                    if (!slot) {
                        free = &slot;
                        break;
                    }
            if (!free) return false;
            *free = this;
            // Remembered so that the destructor can empty the slot again.
            fInfoSlots = slots;
            fRegistered = true;
            SetShown(kCalcButton, true);
            SetText(kSize, " ");
        } else {
            SetShown(kCalcButton, false);
            SetText(kSize, ConvertToStrSize(entry->size) + " (" + CBrowser::ConvertSize(entry->size) + ")");
        }
        SetStaticTextText(Control(kPath), converted(YString(path.c_str())).c_str(), false);
        SetStaticTextText(Control(kOwner), entry->owner.c_str(), false);
        SetStaticTextText(Control(kGroup), entry->group.c_str(), false);
        // Without a permission text in the listing, fMode keeps its initial value.
        if (!entry->permission.IsEmpty()) fMode = GetPermCode(entry->permission.c_str());
    } else {
        std::uint64_t dataSize = entry->size, resourceSize = 0;
        auto attrs = platform::FileManager::attributes(fItemSpec.path, false);
        bool isVolume = (entry->attributes & kAttrVolume) != 0;
        if (attrs) {
            // What the file system reports now replaces what the list entry held; if it reports
            // nothing, the entry's values stay. Items that are not regular files get a data size
            // of 0.
            dataSize = attrs->isRegular() ? attrs->size : 0;
            isFolder = attrs->isDirectory();
            // A folder that is the root of its own volume is treated as a volume, even if the
            // entry does not say so.
            if (isFolder && CMacFS::VolumeOf(fItemSpec.path) == fItemSpec.path) isVolume = true;
            // The mask drops the file type and keeps the nine permission bits together with the
            // set-id and sticky bits.
            fMode = static_cast<std::uint16_t>(attrs->permissions & 07777);
            modified = CMacFS::UTCFromUnixTime(static_cast<std::int64_t>(attrs->modificationDate.unixTime()));
            if (!attrs->ownerName.empty()) SetText(kOwner, attrs->ownerName);
            if (!attrs->groupName.empty()) SetText(kGroup, attrs->groupName);
        }
        // A locked item gets a prefix to its key, so a locked file is looked up as "LckFile".
        if (CMacFS::IsLocked(fItemSpec)) kind = "Lck";
        if (isVolume) {
            kind += "Volume";
            // The window ends just below the permission area's first label.
            if (ControlRef label = Control(kLabel2)) {
                const ui::Rect content = fWindow->contentRect();
                // The vertical axis runs upwards, so maxY is the label's upper edge and top its
                // distance from the window's top. With a content height of 400 and maxY 160, top
                // is 240, the new height 255 and cut 145.
                const double top = content.size.height - label->frame().maxY();
                const double height = top + 15;
                const double cut = content.size.height - height;
                // Moving each view down by the cut height keeps its distance from the top edge. In
                // the example the label's upper edge goes from 160 to 15, and what lay lower ends
                // up outside the window.
                for (const auto& v : fWindow->contentView()->subviews()) {
                    ui::Rect f = v->frame();
                    f.origin.y -= cut;
                    v->setFrame(f);
                }
                fWindow->setContentSize(ui::Size{content.size.width, height});
                label->setHidden(true);
            }
        } else if (isFolder) {
            kind += "Folder";
            SetShown(kCalcButton, true);
            // A local folder has no size until it is counted; TimerInfoCounter shows the field
            // again.
            SetShown(kSize, false);
            SetText(kSize, " ");
        } else {
            kind += "File";
            SetShown(kCalcButton, false);
            SetShown(kSizeProgress, false);
            const std::uint64_t total = dataSize + resourceSize;
            SetText(kSize, ConvertToStrSize(total) + " (" + CBrowser::ConvertSize(total) + ")");
            SetText(kSizeDetail,
                    FillIn(Localized("FoldInfo"), {ConvertToStrSize(dataSize), ConvertToStrSize(resourceSize)}));
        }
        char path[1024] = {};
        if (CMacFS::MakePath(fItemSpec, path, sizeof path)) SetStaticTextText(Control(kPath), path, false);
    }

    // 7.-8. Permissions; the recursive change only for folders.
    fPermissions.Init(fBoxes, Control(kOctalField), false);
    // Init has to run first, as it hands over the boxes and the octal field that are set here from
    // fMode.
    fPermissions.ConvertPermCodeToButtons(fMode, true);
    // Hiding the box also switches the recursive change off, since HandleEvent ignores a hidden
    // box.
    if (!isFolder) {
        SetShown(kRecursiveBox, false);
        SetShown(kRecursiveLabel, false);
    }

    // 9. The kind text.
    if (isLink) kind += "Lnk";
    fKindKey = kind;
    SetText(kKind, Localized(kind.c_str()));

    // 10. The modification date.
    char date[128] = {}, time[64] = {};
    CMacFS::UTCDateToString(modified, date, sizeof date, CMacFS::kAbbrevDate);
    CMacFS::UTCTimeToString(modified, time, sizeof time, true);
    SetStaticTextText(Control(kDate), (std::string(date) + " " + time).c_str(), false);

    // 11. No window-dependent menu command while this window has the focus.
    DisableWindowMenu(true);
    fWindow->center();
    Show(true);
    return true;
}

namespace {

// Escape without Shift, Ctrl, Alt or Meta.
bool IsPlainEscape(const CommandEvent& event) {
    namespace ui = platform::ui;
    const unsigned held =
        event.modifierFlags() & (ui::ShiftKeyMask | ui::CommandKeyMask | ui::AlternateKeyMask | ui::ControlKeyMask);
    return held == 0 && ui::firstCharacter(event.characters()) == ui::keys::Escape;
}

}   // namespace

// Key-up events go to the permission code while the octal field has the focus. Escape, the close
// box and the close and cancel commands share one way out. Of the rest, counting, box clicks and
// applying a mode are handled here and then still passed to CWindow::HandleEvent, whose result is
// returned.
OSStatus CGetInfo::HandleEvent(CommandEvent& event) {
    if (event.kind() == CommandEventKind::RawKeyUp) {
        if (fWindow && fWindow->firstResponder() == Control(kOctalField)) return fPermissions.KeyHandler(event);
        return eventNotHandledErr;
    }
    // Escape closes the window as its close box does.
    if (event.kind() == CommandEventKind::RawKeyDown && !IsPlainEscape(event)) return eventNotHandledErr;
    // Events that are no commands get the close code in advance; the next test sends away those
    // that do not mean closing.
    CommandID code = event.kind() == CommandEventKind::Command ? event.command() : kCmdClose;
    if (event.kind() != CommandEventKind::Command && event.kind() != CommandEventKind::WindowClose &&
        event.kind() != CommandEventKind::RawKeyDown)
        return CWindow::HandleEvent(event);
    if (code == kCmdClose || code == kCmdCancel) {
        Close();
        WindowOwner::Shared().CloseLater(this);   // destroyed after this event
        return noErr;
    }
    if (code == commandCode("calC")) {
        bool started = false;
        if (fRemoteKind < 0) {
            if (!fCounting) {
                // The counter is made at the first request and used again for later ones.
                if (!fCounter) fCounter = std::make_unique<CLocalCounter>();
                if (fCounter->CalculateSize(fItemSpec)) {
                    fCounting = true;
                    fSizeTimer = platform::Timer::schedule(
                        kTimerInterval, true, [this](platform::Timer&) { TimerInfoCounter(); },
                        platform::RunLoop::kCommonModes);
                    // The first look at the counter comes at once and not after a full interval.
                    fSizeTimer->setNextFire(0);
                    started = true;
                }
            }
        } else if (!fRemoteBusy) {
            CMainWindow* main = MainWindow();
            if (main && main->CalcOneDirSize(this, RemoteItemPath())) {
                // Applying a mode is blocked as well, because a second remote request must wait
                // until this one has been answered.
                fRemoteBusy = true;
                SetEnabled(kApplyButton, false);
                started = true;
            }
        }
        // The controls change only when a count really began, so a refused request leaves the
        // window as it was.
        if (started) {
            SetEnabled(kCalcButton, false);
            SetShown(kSize, false);
            SetProgress(kSizeProgress, true);
        }
    } else if (code == commandCode("chmd")) {
        fPermissions.ConvertButtonsToPermCode();
    } else if (code == commandCode("chmo")) {
        auto* recursive = dynamic_cast<platform::ui::Button*>(Control(kRecursiveBox));
        // The box counts only while it is visible, that is, for folders.
        const bool deep = recursive && recursive->state() != 0 && !recursive->isHidden();
        if (fRemoteKind < 0) {
            std::uint16_t mode = 0;
            // Nothing happens while an earlier change still runs or when GetPermValue yields no
            // mode.
            if (!fSettingPerm && fPermissions.GetPermValue(mode)) {
                if (deep) {
                    if (!fAttrSetter) fAttrSetter = std::make_unique<CLocalAttrSetter>();
                    if (fAttrSetter->ChangeAttr(fItemSpec, mode)) {
                        fSettingPerm = true;
                        // The mode is kept because the folder itself is changed only after the
                        // worker ends, and the field may hold another value by then.
                        fSettingMode = mode;
                        fPermTimer = platform::Timer::schedule(
                            kTimerInterval, true, [this](platform::Timer&) { TimerInfoAttr(); },
                            platform::RunLoop::kCommonModes);
                        fPermTimer->setNextFire(0);
                        SetEnabled(kApplyButton, false);
                        SetProgress(kPermProgress, true);
                    }
                } else if (CMacFS::SetAttr(FSRef(fItemSpec.path), mode)) {
                    // A change of the item alone is made at once, without a worker, and fMode
                    // follows only when it succeeded.
                    fMode = mode;
                    ShowSetOk();
                } else {
                    CQuestionWnd::ShowQuestion("PermErr4", kBtnOK, nullptr, -1);
                }
            }
        } else if (!fRemoteBusy) {
            CMainWindow* main = MainWindow();
            YString modeText;
            // The octal field goes to the main window as text, with Y or N for the recursive
            // change. The outcome arrives in PermReady.
            GetEditTextText(Control(kOctalField), modeText);
            if (main && main->ChangeRemPerm(this, RemoteItemPath(), modeText, YString(deep ? "Y" : "N"))) {
                fRemoteBusy = true;
                SetEnabled(kCalcButton, false);
                SetEnabled(kApplyButton, false);
                SetProgress(kPermProgress, true);
            }
        }
    }
    return CWindow::HandleEvent(event);
}

// Does nothing until the counter is ready, then gives the controls back. After a stopped count no
// figures are shown, since they would cover just part of the folder.
void CGetInfo::TimerInfoCounter() {
    if (!fCounting || !fCounter || !fCounter->Ready()) return;
    SetEnabled(kCalcButton, true);
    SetShown(kSize, true);
    SetProgress(kSizeProgress, false);
    if (!fCounter->Stopped()) SetFileFoldInfo(fCounter->GetSize(), fCounter->GetFilesNum(), fCounter->GetFoldersNum());
    fCounting = false;
    RemoveTimer(fSizeTimer);
}

void CGetInfo::TimerInfoAttr() {
    if (!fSettingPerm || !fAttrSetter || !fAttrSetter->Ready()) return;
    SetEnabled(kApplyButton, true);
    SetProgress(kPermProgress, false);
    // Flag and timer are cleared before a question can appear, so a tick that comes while it is
    // open finds nothing to do.
    fSettingPerm = false;
    RemoveTimer(fPermTimer);
    // The worker changes what the folder holds; the folder itself follows
    // last, so that a mode without search rights still lets the walk in.
    if (fAttrSetter->AttrSet() && CMacFS::SetAttr(FSRef(fItemSpec.path), fSettingMode)) {
        fMode = fSettingMode;
        ShowSetOk();
    } else {
        CQuestionWnd::ShowQuestion("PermErr2", kBtnOK, nullptr, -1);
    }
}

// Shows the confirmation for kOkDelay. If it is still showing from an earlier change, the running
// timer is pushed back, so the text stays for the full time after the latest one.
void CGetInfo::ShowSetOk() {
    SetShown(kDoneText, true);
    if (fOkTimer) {
        fOkTimer->setNextFire(kOkDelay);
        return;
    }
    fOkTimer = platform::Timer::schedule(
        kOkDelay, false, [this](platform::Timer&) { TimerDelay(); }, platform::RunLoop::kCommonModes);
}

void CGetInfo::TimerDelay() {
    SetShown(kDoneText, false);
    fOkTimer.reset();   // a one-shot timer: the loop lets go of it after this
}

// Writes the result of both local and remote counts. One file and two folders take the singular
// word for the first and the plural for the second; a text too long for the buffer is cut.
void CGetInfo::SetFileFoldInfo(std::uint64_t bytes, std::uint32_t files, std::uint32_t folders) {
    SetText(kSize, ConvertToStrSize(bytes) + " (" + CBrowser::ConvertSize(bytes) + ") " + Localized("OfData"));
    char text[512];
    std::snprintf(text, sizeof text, "%u %s and %u %s.", files, Localized(files == 1 ? "File" : "FileMany").c_str(),
                  folders, Localized(folders == 1 ? "Folder" : "FoldMany").c_str());
    SetText(kSizeDetail, text);
}

// Takes the answer to a remote count. "2048 3 1" means 2048 bytes in 3 files and 1 folder, and
// with "2048" alone both counts stay 0.
void CGetInfo::SizeReady(const char* text) {
    // A result that no request of this window asked for (after a stop) is dropped.
    if (!fRemoteBusy) return;
    fRemoteBusy = false;
    SetEnabled(kCalcButton, true);
    SetEnabled(kApplyButton, true);
    SetShown(kSize, true);
    SetProgress(kSizeProgress, false);
    unsigned long long bytes = 0;
    unsigned files = 0, folders = 0;
    // The digit is tested first because sscanf would also take leading blanks or a minus sign.
    // Null or a text that starts otherwise leads to the error text.
    if (text && std::isdigit(static_cast<unsigned char>(*text)) &&
        std::sscanf(text, "%llu %u %u", &bytes, &files, &folders) >= 1)
        SetFileFoldInfo(bytes, files, folders);
    else
        SetText(kSize, Localized("CalcErr"));
}

void CGetInfo::PermReady(bool succeeded) {
    if (!fRemoteBusy) return;
    fRemoteBusy = false;
    SetEnabled(kApplyButton, true);
    SetEnabled(kCalcButton, true);
    SetProgress(kPermProgress, false);
    if (succeeded) {
        std::uint16_t mode = 0;
        // fMode follows the octal field after a success; if the field does not hold a readable
        // mode, the old value stays.
        if (CPermissions::ReadOctal(Text(kOctalField), mode)) fMode = mode;
        ShowSetOk();
    } else {
        CQuestionWnd::ShowQuestion("PermErr", kBtnOK, nullptr, -1);
        // After a failure the boxes go back to the last mode known to be set, which fMode still
        // holds.
        fPermissions.ConvertPermCodeToButtons(fMode, true);
    }
}

// Ends a remote count without a result and leaves counting disabled. With fRemoteBusy cleared, a
// late answer is dropped by SizeReady and the destructor sends no stop to the main window.
void CGetInfo::DisableSizeCount() {
    fRemoteBusy = false;
    fRegistered = false;
    SetShown(kSize, true);
    SetProgress(kSizeProgress, false);
    SetEnabled(kCalcButton, false);
}

}   // namespace brimfile
