/*
 * Runs one name search at a time, local or remote, and lists the hits in a browser. The start
 * command stores the fields, empties the list and then either starts the local finder, which a
 * repeating timer polls, or hands FIND to the main window's engine. Hits enter through the two
 * AddFoundFile overloads, which build entries for AddEntry; a finished search ends in
 * EndOfSearching, which writes the count line. The browser rows hold bare pointers to entries kept
 * by fFound, so rows must go before entries. The start button's title doubles as the running state
 * that HandleEvent tests.
 */
#include "brimfile/ui/CFindWnd.h"

#include "brimfile/ui/CBrowser.h"
#include "brimfile/ui/CMainWindow.h"
#include "brimfile/ui/ControlFunctions.h"
#include "brimfile/ui/LocalizedText.h"
#include "brimfile/ui/WindowOwner.h"

#include "brimfile/engine/CDir.h"
#include "brimfile/engine/CMacFS.h"
#include "brimfile/engine/CThread.h"
#include "brimfile/engine/FileInfoClass.h"

#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/DataBrowser.h"
#include "platform/ui/Font.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Window.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace brimfile {

using platform::ui::CommandEvent;
using platform::ui::CommandEventKind;

namespace {

constexpr unsigned long kStopCheck = 100000;   // microseconds between looks at a stopping finder
constexpr std::size_t kMaxPath = 1024;         // 1023 characters and the end

// The path of a local item as the find window shows it: "Volume:folder/item".
std::string LocalPathText(const FSSpec& spec) {
    // An empty text is returned when MakePath cannot build the path, so callers must accept an
    // empty path.
    char path[kMaxPath] = {};
    if (!CMacFS::MakePath(spec, path, sizeof path)) return std::string();
    return path;
}

// A null control or one that is no button is passed over, so callers need no check of their own.
void SetTitle(ControlRef c, const std::string& title) {
    if (auto* b = dynamic_cast<platform::ui::Button*>(c)) b->setTitle(title);
}

std::string TitleOf(ControlRef c) {
    auto* b = dynamic_cast<platform::ui::Button*>(c);
    return b ? b->title() : std::string();
}

void EnableControl(ControlRef c, bool enable) {
    if (auto* k = dynamic_cast<platform::ui::Control*>(c)) k->setEnabled(enable);
}

// "%u" and "%s" places of a text filled in order with plain texts.
std::string FillCounts(std::string format, std::initializer_list<std::string> values) {
    // Each "%u" becomes "%s" because the values arrive as ready texts: "%u %s" turns into "%s %s".
    // The search may restart at the same position, since the changed place no longer matches.
    for (std::size_t at = 0; (at = format.find("%u", at)) != std::string::npos;) format[at + 1] = 's';
    return FillIn(std::move(format), values);
}

}   // namespace

// The tables hold the addresses of the three value members, so loading the dictionary writes
// straight into them and saving reads them back. The counts 1 and 2 passed along must match the
// sizes of the two tables.
CFindWnd::CFindWnd()
    : fFinder(std::make_unique<CLocalFinder>()), fTable16{{&fSubFolder, "SubFolder"}}, fTableStr{{&fPattern, "Name"},
                                                                                                 {&fFolder, "Folder"}} {
    LoadDictionary(kGroup, fTable16, 1, fTableStr, 2, nullptr, 0);
}

// The order matters. A remote search is stopped while the main window may still be used, and the
// local finder has to end before the entries it feeds are removed. The main window's pointer is
// cleared only if it still points here. Saving takes the members as StoreValues last left them;
// the controls are not read here.
CFindWnd::~CFindWnd() {
    if (fSearching && !fLocalSearch && !fOwnerGone && fOwner) fOwner->Stop(true);
    if (!fOwnerGone && fOwnerRef && *fOwnerRef == this) *fOwnerRef = nullptr;
    StopLocalFinder();
    SaveDictionary(kGroup, fTable16, 1, fTableStr, 2, nullptr, 0);
    // The rows point into the entries: they go first.
    fResults.reset();
    // Also clears the set of unsized entries, which holds bare addresses of the entries.
    RemoveAllFound();
    fFinder.reset();
}

ControlRef CFindWnd::Control(std::int32_t id) const {
    ControlRef c = nullptr;
    GetControl(id, &c);
    return c;
}

// The two flags belong to the two modes: fSearching is set for a remote search and fFinderRunning
// for a local one.
bool CFindWnd::Searching() const { return fSearching || fFinderRunning; }

// Builds the window hidden, adapts it to the mode and shows it last, so a false return leaves
// nothing on the screen. ownerRef is kept for the destructor but not written here; storing the
// pointer is up to the caller.
bool CFindWnd::Create(CMainWindow* owner, const char* remoteFolder, bool foldersFirst, CFindWnd** ownerRef, bool local,
                      const FSSpec* localFolder) {
    if (!owner || !ownerRef) return false;
    const std::int32_t ids[] = {kPattern, kFolder, kStartButton, kSubFolders, kResults, kBusy, kStatus, kAllVolumes};
    std::vector<SCtrls> table;
    for (std::int32_t id : ids) table.push_back({id, nullptr});
    if (!CWindow::Create("Find", table.data(), static_cast<int>(table.size()))) return false;
    fOwner = owner;
    fOwnerRef = ownerRef;
    fSearchFolder = FSSpec::Special(FSSpec::kVolumeList);
    fLocalSearch = local;

    ControlRef folder = Control(kFolder);
    ControlRef allVolumes = Control(kAllVolumes);
    if (fLocalSearch) {
        // The browse button between the folder text and the all-volumes button.
        const platform::ui::Rect f = folder->frame(), a = allVolumes->frame();
        // The button fills the gap, 8 points after the folder text and 6 before the next button.
        // With the text ending at 200 and the button starting at 240 it runs from 208 to 234, 26
        // wide. Without a gap the window is not built.
        const double left = f.origin.x + f.size.width + 8;
        const double right = a.origin.x - 6;
        if (right <= left || !folder->superview()) return false;
        fBrowseButton =
            std::make_shared<platform::ui::Button>(platform::ui::Rect(left, a.origin.y, right - left, a.size.height));
        fBrowseButton->setBezelStyle(platform::ui::BezelStyle::Disclosure);
        fBrowseButton->setButtonType(platform::ui::ButtonType::PushOnPushOff);
        fBrowseButton->setTitle("");
        fBrowseButton->setCommand(commandCode("brws"));
        folder->superview()->addSubview(fBrowseButton);
        // Without a folder, fSearchFolder keeps the volume list set above, which means a search of
        // all volumes.
        if (localFolder) fSearchFolder = *localFolder;
        // In local mode the folder text is display only; it changes through the browse and
        // all-volumes buttons.
        EnableControl(folder, false);
    }

    auto* list = dynamic_cast<platform::ui::DataBrowser*>(Control(kResults));
    if (!list) return false;
    const DataBrowserPropertyID columns[] = {kPropName};
    // The browser reports to this window, which is how Selection and DoubleClick get called; both
    // compare the browser passed in with fResults.
    fResults = std::make_unique<CBrowser>(list, columns, 1, this, kBrowserSites);
    fResults->SetFoldersFirst(foldersFirst);
    list->setFont(platform::ui::Font::systemFont(platform::ui::Font::smallSystemFontSize()));

    SetEditTextCFString(Control(kPattern), fPattern.UTF8(), false);
    if (fLocalSearch) {
        ShowFolderText();
    } else {
        allVolumes->setHidden(true);
        // With the all-volumes button hidden, the folder field is widened until its right edge
        // meets that of the pattern field. A pattern field from 100 to 400 and a folder field
        // starting at 120 give a width of 280.
        platform::ui::Rect f = folder->frame();
        const platform::ui::Rect p = Control(kPattern)->frame();
        f.size.width = p.origin.x + p.size.width - f.origin.x;
        folder->setFrame(f);
        // A null folder falls back to the text loaded from the dictionary, while an empty one
        // means the root and is shown as "/".
        YString shown = remoteFolder ? YString(*remoteFolder ? remoteFolder : "/") : fFolder;
        SetEditTextCFString(folder, shown.UTF8(), false);
    }
    if (auto* box = dynamic_cast<platform::ui::Button*>(Control(kSubFolders))) box->setState(fSubFolder == 1 ? 1 : 0);
    SetStatus(" ");
    SetTitle(Control(kStartButton), Localized("BtnStart"));
    EnableControl(Control(kBusy), false);

    DisableWindowMenu(true);
    fWindow->center();
    Show(true);
    fWindow->makeFirstResponder(Control(kPattern));
    return true;
}

// Keeps the displayed text in step with fSearchFolder and must follow each change of it. The
// volume list, or a specification without a path, is shown as the all-volumes text.
void CFindWnd::ShowFolderText() {
    std::string text = fSearchFolder.vRefNum == FSSpec::kVolumeList || fSearchFolder.path.empty()
                           ? Localized("AllVols")
                           : YString(LocalPathText(fSearchFolder).c_str()).UTF8();
    SetEditTextCFString(Control(kFolder), text, true);
}

void CFindWnd::SetStatus(const std::string& utf8) { SetStaticTextCFString(Control(kStatus), utf8, true); }

std::string CFindWnd::StatusText() const {
    std::string text;
    CopyStaticTextCFString(Control(kStatus), text);
    return text;
}

// Copies the controls into the members that the search and the saved dictionary use. A local
// search takes its folder from fSearchFolder, not from the text stored here.
void CFindWnd::StoreValues() {
    GetEditTextText(Control(kPattern), fPattern);
    GetEditTextText(Control(kFolder), fFolder);
    auto* box = dynamic_cast<platform::ui::Button*>(Control(kSubFolders));
    fSubFolder = static_cast<std::int16_t>(box && box->state() == 1 ? 1 : 0);
}

// Switches the controls between idle and searching. The button title set here is what HandleEvent
// later reads to tell a stop from a start, so the two titles must differ in each language.
void CFindWnd::StartForControls(bool start) {
    if (start) {
        // The focus moves to the list before the pattern field is disabled below.
        fWindow->makeFirstResponder(Control(kResults));
        fSummary = Localized("StatFIND");
        SetStatus(fSummary);
        fResults->RemoveAllRows();
        // The list stays locked while hits come in; the other branch unlocks it when the search
        // ends.
        fResults->Lock(true);
        SetTitle(Control(kStartButton), Localized("BtnStop"));
    } else {
        fResults->Lock(false);
        SetTitle(Control(kStartButton), Localized("BtnStart"));
    }
    for (ControlRef c : {Control(kPattern), Control(kSubFolders)}) EnableControl(c, !start);
    if (fLocalSearch) {
        EnableControl(fBrowseButton.get(), !start);
        EnableControl(Control(kAllVolumes), !start);
    }
    EnableControl(Control(kBusy), start);
    if (auto* busy = dynamic_cast<platform::ui::ProgressIndicator*>(Control(kBusy))) {
        if (start)
            busy->startAnimation();
        else
            busy->stopAnimation();
    }
}

// The entry goes into fFound first, because the row gets only a bare pointer and needs an owner
// that outlives it. An unknown size is noted before the row is added, so SizeKnown is right from
// the row's first use.
bool CFindWnd::AddEntry(FileInfoRef entry, bool sized) {
    if (!fFound.Add(entry)) return false;
    if (!sized) fUnsized.insert(entry.get());
    return fResults->AddAndAssignRow(entry.get());
}

// Both containers are emptied together: a stale address left in fUnsized could match a later entry
// placed at the same spot. The rows must be gone before this is called.
void CFindWnd::RemoveAllFound() {
    fFound.RemoveAll();
    fUnsized.clear();
}

bool CFindWnd::AddFoundFile(const FSSpec& item) {
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    UTCDateTime modified;
    char name[CMacFS::kNameSize] = {};
    bool read = true;
    // An item whose information cannot be read is listed without flags.
    if (CMacFS::GetAttrNameSize(item, attributes, name, sizeof name, size)) {
        // lstat describes a link itself, not its target, so a link is listed with its own date. If
        // the call fails, the date keeps its default.
        struct stat st;
        if (::lstat(item.path.c_str(), &st) == 0)
            modified = CMacFS::UTCFromUnixTime(static_cast<std::int64_t>(st.st_mtime));
        // A folder counts as size 0, whatever the file system reports for it.
        if (attributes & kAttrFolder) size = 0;
    } else {
        attributes = 0;
        size = 0;
        // Marks the size as unknown, so that Selection leaves it out and does not show 0.
        read = false;
    }
    std::string path = LocalPathText(item);
    return AddEntry(
        std::make_shared<FileInfoClass>(&item, path.c_str(), size, attributes & (kAttrFolder | kAttrLink), &modified),
        read);
}

// The first character is the kind and the rest is the path: "D/pub/docs" becomes a folder named
// "/pub/docs" and "L/pub/x" a link. Any other first character gives a plain file. The size is
// stored as 0 when none came, and AddEntry notes it as unknown.
bool CFindWnd::AddFoundFile(const YString& remote, std::optional<std::uint64_t> size) {
    if (remote.IsEmpty()) return false;
    const char kind = remote.c_str()[0];
    const std::uint32_t attributes = kind == 'D'   ? std::uint32_t{kAttrFolder}
                                     : kind == 'L' ? std::uint32_t{kAttrLink}
                                                   : 0u;
    return AddEntry(std::make_shared<FileInfoClass>(remote.c_str() + 1, size.value_or(0), attributes,
                                                    static_cast<const UTCDateTime*>(nullptr)),
                    size.has_value());
}

// Puts the controls back, clears fSearching and writes the summary. The counts come from the local
// finder once it is ready, or from the text passed in; "12 3" means 12 files and 3 folders.
void CFindWnd::EndOfSearching(const char* countText) {
    StartForControls(false);
    std::string counts;
    if (fLocalSearch) {
        if (fFinder && fFinder->Ready()) counts = fFinder->GetFoundNum();
    } else if (countText) {
        counts = countText;
    }
    fSearching = false;
    // A count text without two numbers (a search that failed before it
    // counted) counts what the window listed.
    unsigned files = 0, folders = 0;
    if (std::sscanf(counts.c_str(), "%u %u", &files, &folders) != 2) {
        files = folders = 0;
        FileInfoRef entry;
        // The loop has no step of its own and relies on Get to move i on. Entries that are not
        // folders, links included, count as files.
        for (int i = 0; fFound.Get(entry, i);) (entry->IsFolder() ? folders : files)++;
    }
    // The number 1 takes the singular word and other numbers, 0 included, the plural one.
    fSummary =
        FillCounts(Localized("FoundStr"), {std::to_string(files), Localized(files == 1 ? "File" : "FileMany"),
                                           std::to_string(folders), Localized(folders == 1 ? "Folder" : "FoldMany")});
    SetStatus(fSummary);
    fResults->SetupMouseWheel();
}

// Each tick answers at most one waiting hit, with stop if it could not be listed. The hit is
// handled before Ready is asked, so one still waiting is listed before the summary is made.
void CFindWnd::TimerInfoFinder() {
    if (!fFinder) return;
    if (std::optional<FSSpec> hit = fFinder->WaitingHit())
        fFinder->AnswerHit(AddFoundFile(*hit) ? kFindGoOn : kFindStop);
    if (fFinder->Ready()) {
        EndOfSearching(nullptr);
        RemoveFinderTimer();
    }
}

// May be called without a timer. It also clears fFinderRunning, so afterwards StopLocalFinder
// returns at once.
void CFindWnd::RemoveFinderTimer() {
    if (fFinderTimer) {
        fFinderTimer->invalidate();
        fFinderTimer.reset();
    }
    fFinderRunning = false;
}

// Blocks until the finder is ready, looking every tenth of a second. It leaves the controls as
// they are; the caller runs EndOfSearching if the window stays open.
void CFindWnd::StopLocalFinder() {
    if (!fFinderRunning || !fFinder) return;
    fFinder->StopThread();
    // The finder may be waiting for the answer to a hit and could not see the stop request until
    // it gets one.
    fFinder->AnswerHit(kFindStop);
    while (!fFinder->Ready()) {
        // A hit posted just after the stop request is answered too.
        fFinder->AnswerHit(kFindStop);
        ShortWait(kStopCheck);
    }
    RemoveFinderTimer();
}

OSStatus CFindWnd::HandleEvent(CommandEvent& event) {
    const bool closeBox = event.kind() == CommandEventKind::WindowClose;
    if (!closeBox && event.kind() != CommandEventKind::Command) return CWindow::HandleEvent(event);
    // The close box is treated as the close command, so both ways store the values and leave
    // through the same steps.
    const CommandID code = closeBox ? kCmdClose : event.command();
    if (code == kCmdClose) {
        StoreValues();
        Close();
        WindowOwner::Shared().CloseLater(this);   // destroyed after this event
        return noErr;
    }
    if (code == commandCode("alld") && fLocalSearch) {
        fSearchFolder = FSSpec::Special(FSSpec::kVolumeList);
        ShowFolderText();
        return noErr;
    }
    if (code == commandCode("brws") && fLocalSearch) {
        // The dialog works on a copy, so fSearchFolder changes only when the choice is confirmed.
        FSSpec chosen = fSearchFolder;
        if (MTPDoOpenItinerary(chosen)) {
            fSearchFolder = chosen;
            ShowFolderText();
        }
        // The button keeps its pressed state after a click, so it is released here whether or not
        // a folder was chosen.
        if (fBrowseButton) fBrowseButton->setState(0);
        return noErr;
    }
    if (code != commandCode("strt")) return CWindow::HandleEvent(event);

    if (TitleOf(Control(kStartButton)) != Localized("BtnStart")) {
        // Stop.
        fSearching = false;
        if (fLocalSearch) {
            // The finder must be ready before EndOfSearching, which takes the counts from it only
            // then.
            StopLocalFinder();
            EndOfSearching(nullptr);
        } else if (fOwner) {
            fSearching = true;   // until the end of FIND reaches this window
            fOwner->Stop(true);
        }
        return noErr;
    }
    // The fields are read first because the search below uses the members. The rows then go before
    // the entries they point into.
    StoreValues();
    fResults->RemoveAllRows();
    RemoveAllFound();
    StartForControls(true);
    if (fLocalSearch) {
        fFinder->SetPath(fSearchFolder);
        // A finder that does not start ends the search at once, which gives the controls back and
        // shows a count of what was found.
        if (!fFinder->FindFile(fPattern.c_str(), fSubFolder == 1)) {
            EndOfSearching(nullptr);
            return noErr;
        }
        fFinderRunning = true;
        fFinderTimer = platform::Timer::schedule(
            kFinderInterval, true, [this](platform::Timer&) { TimerInfoFinder(); }, platform::RunLoop::kCommonModes);
        // The first tick comes at once and not after a full interval.
        fFinderTimer->setNextFire(0);
        return noErr;
    }
    // The main window may refuse the command (busy, not connected): the
    // window says so and is ready again.
    const bool started = fOwner && fOwner->FtpClient().Connected() &&
                         fOwner->BeginAsyncCommand(cmd::FIND{fPattern, fFolder, YString(fSubFolder == 1 ? "y" : "n")});
    if (!started) {
        StartForControls(false);
        fSummary = Localized("FindRefused");
        SetStatus(fSummary);
        return noErr;
    }
    // Set only once the main window took the command, so the destructor does not stop a command
    // that this window never started.
    fSearching = true;
    return noErr;
}

// Shows date, time, size and name of the first selected entry. With nothing selected, the summary
// of the last search comes back.
void CFindWnd::Selection(CBrowser* browser, std::uint32_t count) {
    if (browser != fResults.get()) return;
    std::vector<DataBrowserItemID> selected = fResults->GetSelectedItems();
    FileInfoClass* entry = count > 0 && !selected.empty() ? fResults->GetFileItem(selected.front()) : nullptr;
    if (!entry) {
        SetStatus(fSummary);
        return;
    }
    char date[64] = {}, time[64] = {};
    CMacFS::UTCDateToString(entry->modTime, date, sizeof date, CMacFS::kShortDate);
    CMacFS::UTCTimeToString(entry->modTime, time, sizeof time, true);
    std::string text = std::string(date) + "  " + time + "   ";
    if (!entry->IsFolder() && SizeKnown(entry)) text += std::to_string(entry->size) + " B   ";
    std::string path = entry->name.c_str();
    // The part up to the last colon is dropped: "Disk:docs/a.txt" is shown as "docs/a.txt". A path
    // without a colon is shown whole.
    if (std::size_t colon = path.rfind(':'); colon != std::string::npos) path = path.substr(colon + 1);
    SetStatus(YString(text.c_str()).UTF8() + YString(path.c_str()).UTF8());
}

// Needs a main window to show the item in. A local entry goes there by its file specification, a
// remote one as its path split into folder and name.
void CFindWnd::DoubleClick(CBrowser* browser, DataBrowserItemID item, std::uint32_t) {
    if (browser != fResults.get() || !fOwner) return;
    FileInfoClass* entry = fResults->GetFileItem(item);
    if (!entry) return;
    if (fLocalSearch) {
        if (entry->Spec()) fOwner->RevealLocalItem(*entry->Spec());
    } else {
        fOwner->RevealRemoteItem(CDir::SuperDirName(entry->name), CDir::SubDirName(entry->name));
    }
}

}   // namespace brimfile
