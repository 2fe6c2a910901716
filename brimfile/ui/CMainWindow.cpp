// Construction, settings and command dispatch of the main window.
#include "brimfile/ui/CMainWindow.h"

#include "platform/workspace/FileSaveWatcher.h"

#include "brimfile/ui/AppPreferences.h"
#include "brimfile/ui/BrimfileApp.h"
#include "brimfile/ui/CBrowser.h"
#include "brimfile/ui/CConfig.h"
#include "brimfile/ui/CParserWnd.h"
#include "brimfile/ui/CPrefsWnd.h"
#include "brimfile/ui/PrefsSettings.h"
#include "brimfile/ui/CQuestionWnd.h"
#include "brimfile/ui/CServerListWnd.h"
#include "brimfile/ui/ControlFunctions.h"
#include "brimfile/ui/DictFunctions.h"
#include "brimfile/ui/MenuResources.h"
#include "brimfile/ui/WindowOwner.h"

#include "brimfile/engine/CMacFS.h"
#include "brimfile/ui/LocalizedText.h"

#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/DataBrowser.h"
#include "platform/ui/Event.h"
#include "platform/ui/Font.h"
#include "platform/ui/FontFamilies.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace brimfile {

using platform::ui::CommandEvent;
using platform::ui::CommandEventKind;

std::uint32_t gOSVer = 0x1000;
// The constructor raises it and Unlist() lowers it. A value of 1 or less at a close means that
// this is the last window, and the program then quits.
int CMainWindow::sWindowCount = 0;
// A closed window does not give its number back: after windows 1 and 2, with 1 closed, the next
// one is 3.
int CMainWindow::sSession = 1;
CMainWindow* CMainWindow::sLastActive = nullptr;
// Indexed by fTransferType, which runs from 1 to 3; row 0 is a filler so that the type can be the
// index as it is. Type 2 gives the pair 159 and 161.
const std::int16_t CMainWindow::sTransBtnResId[4][2] = {{0, 0}, {158, 163}, {159, 161}, {162, 160}};

namespace {

// The position here is also the index into fRemoteColumns and fLocalColumns and the number
// ShowColumn() gets: 0 name, 1 size, 2 date. Another order would give the stored widths to the
// wrong columns.
const DataBrowserPropertyID kColumns[] = {kPropName, kPropSize, kPropDate};

// "%d" or "%s" of a localized text filled with plain text.
std::string Fill(const std::string& format, const std::string& value) {
    std::string text = format;
    // One placeholder is filled, and a format with neither comes back unchanged. "Session %d" with
    // "3" gives "Session 3".
    std::size_t at = text.find("%d");
    if (at == std::string::npos) at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

platform::Ref<platform::ui::Menu> WindowMenu() {
    auto menu = platform::ui::Menu::menuWithNumber(103);
    return menu;
}

}   // namespace

ControlRef CMainWindow::Control(std::int32_t id) const {
    ControlRef c = nullptr;
    GetControl(id, &c);
    return c;
}

// The keys of "MainWnd" and the fields they hold, for reading and writing.
CMainWindow::MainWndTables CMainWindow::SettingsTables() {
    // The tables hold pointers into this window: loading writes straight into the fields, and
    // saving reads them at that moment. The first table takes 16-bit fields, the second 32-bit
    // ones. A key added here is both loaded and saved.
    return MainWndTables{
        {{{&fSavedBounds.top, "WndTop"},
          {&fSavedBounds.left, "WndLeft"},
          {&fSavedBounds.bottom, "WndBott"},
          {&fSavedBounds.right, "WndRight"},
          {&fRemoteColumns[0], "ColRem1"},
          {&fRemoteColumns[1], "ColRem2"},
          {&fRemoteColumns[2], "ColRem3"},
          {&fLocalColumns[0], "ColLoc1"},
          {&fLocalColumns[1], "ColLoc2"},
          {&fLocalColumns[2], "ColLoc3"},
          {&fHelpTags, "BrwsHelpTag"},
          {&fRemoteSortOrder, "RemoteSortOrder"},
          {&fLocalSortOrder, "LocalSortOrder"}}},
        {{{&fRemoteSort, "RemoteSort"}, {&fLocalSort, "LocalSort"}}},
    };
}

// Does what needs no controls yet; Create() has to follow to load the window. The settings are
// read here because Create() works with the bounds, column widths, sort order and folder they
// give.
CMainWindow::CMainWindow() : CSizedWindowPB(true), fFtpClient(std::make_unique<CFtpClient>()) {
    // Read "MainWnd"; missing values keep the constructor's.
    MainWndTables t = SettingsTables();
    CConfig::LoadDictionary(kGroup, t.t16.data(), t.t16.size(), nullptr, 0, t.t32.data(), t.t32.size());
    platform::Dictionary group = AppPreferences().dictionary(kGroup);
    // Without a stored rectangle (the first start) the window keeps the
    // place of the interface file, where its title bar is on the screen.
    fBoundsStored =
        group.count("WndTop") && group.count("WndLeft") && group.count("WndBott") && group.count("WndRight");
    FSSpec dir;
    if (GetSpec(group, "CurrDir", dir)) {
        fLocalDir = dir;
    } else {
        // No last folder to go back to (the first start): the home folder.
        std::string home = platform::FileManager::homeDirectory();
        if (!home.empty()) fLocalDir = FSSpec(home);
    }
    CheckWindowBounds(fSavedBounds);

    ++sWindowCount;
    fPollTimer = platform::Timer::schedule(
        kPollInterval, true, [this](platform::Timer&) { Timer(); }, platform::RunLoop::kCommonModes);
    EnableTimer(fTimerEnabled);   // no command yet: the poll rests until one starts
    // The end of a command and a question of the engine (which waits for
    // its answer) are handled at once, not at the next look of the poll: the
    // engine's worker hands the news to the main loop. A window that has
    // gone by then lets it pass.
    fAlive = std::make_shared<CMainWindow*>(this);
    // The engine keeps this function and may call it after the window has gone. It therefore holds
    // a weak pointer and tries it on the main loop, right before Timer() is called; a strong one
    // would still lead to the window after the destructor's reset.
    const auto news = [alive = std::weak_ptr<CMainWindow*>(fAlive)] {
        platform::RunLoop::main().post([alive] {
            if (auto window = alive.lock(); window && *window) (*window)->Timer();
        });
    };
    fFtpClient->SetCommandEnded(news);
    fFtpClient->SetQuestionAsked(news);
    fTimeLeftText = Localized("TimeLeft").substr(0, 15);
    fSecShortText = Localized("SecShortStr").substr(0, 7);
    std::string copyFont = Localized("StatusCopyFont");
    // A font with family number 0 is not taken over; Create() sets the path texts in the small
    // system font while fCopyFont is empty.
    if (platform::ui::fontFamilyNumber(copyFont) != 0) fCopyFont = copyFont;
    fSession = sSession++;
    if (gOSVer <= 0x100F) {
        if (auto menu = WindowMenu()) {
            // The high byte is fixed and the low 24 bits hold the session number, so session 3
            // gives 0x57000003. The item is found by this command later, for its mark and its
            // removal. The mask keeps a large number out of the high byte.
            fMenuCommand = 0x57000000u | (static_cast<std::uint32_t>(fSession) & 0xFFFFFFu);
            auto item = platform::make<platform::ui::MenuItem>(Fill(Localized("Session"), std::to_string(fSession)));
            item->setCommand(fMenuCommand);
            item->setTag(fSession);
            menu->addItem(item);
        }
    }
}

// Order counts: the timers and the poll stop before the lists they may work on are deleted, and
// the engine goes last. It also runs after a Create() that failed halfway, so what Create() fills
// may still be null here.
CMainWindow::~CMainWindow() {
    fLocalWatcher.reset();   // no report of the folder after this
    if (fMenuCommand)
        if (auto menu = WindowMenu())
            if (auto item = menu->itemWithCommand(fMenuCommand)) menu->removeItem(item);
    // The help tag and activation callbacks hold a bare this; a timer left running would call into
    // a destroyed window.
    for (auto* t : {&fHelpTagTimer, &fActivateTimer, &fKeepAliveTimer})
        if (*t) (*t)->invalidate(), t->reset();
    // An information window may stay open longer than this one, so it is told to give up remote
    // counting while the slots and this window still exist.
    for (CGetInfo* info : fInfoWnds)
        if (info) InfoDisableSizeCount(info);
    if (fFindWnd) CloseFindWnd();
    SaveSettings();
    Unlist();
    if (fPollTimer) fPollTimer->invalidate(), fPollTimer.reset();
    fAlive.reset();   // a posted end of a command finds the window gone
    RemoveCounterTimer();
    fLocalCounter.reset();   // stops a count and waits for it
    // The lists go before their controls; the engine ends its command.
    delete fRemoteBrowser;
    fRemoteBrowser = nullptr;
    delete fLocalBrowser;
    fLocalBrowser = nullptr;
    if (fRemotePopup) EmptyCombo(fRemotePopup);
    if (fLocalPopup) EmptyCombo(fLocalPopup);
    fFtpClient.reset();
}

// Writes the fields as they stand and does not ask the controls. QuitApplication() copies the
// bounds, widths and sorting from the screen into them, when the last window closes or the program
// quits.
void CMainWindow::SaveSettings() {
    MainWndTables t = SettingsTables();
    CConfig::SaveDictionary(kGroup, t.t16.data(), t.t16.size(), nullptr, 0, t.t32.data(), t.t32.size());
    // The group is read again after SaveDictionary() has put its keys in, since it is stored back
    // as a whole: a copy taken earlier would bring the old values back.
    platform::Dictionary group = AppPreferences().dictionary(kGroup);
    SetSpec(group, "CurrDir", fLocalDir);
    AppPreferences().set(kGroup, platform::Value(group));
}

// The steps depend on their order: preferences before the minimum size, measuring before controls
// are moved, stored widths before columns are hidden, the first listing before the window is
// shown. On false, the destructor clears away what exists so far.
bool CMainWindow::Create() {
    // Ties a control number to the field that receives the control. The counts 22 and 4 in the
    // call below have to follow this table and the event list.
    SCtrls table[] = {
        {kLocalList, &fLocalList},           {kRemoteList, &fRemoteList},
        {kRemotePathText, &fRemotePathText}, {kLocalPathText, &fLocalPathText},
        {kCopyButton, &fCopyButton},         {kProgressBar, &fProgressBar},
        {kStatusText, &fStatusText},         {kStopButton, &fStopButton},
        {kRefreshButton, &fRefreshButton},   {kTransferButton, &fTransferButton},
        {kSitesButton, &fSitesButton},       {kLocalPopup, &fLocalPopup},
        {kRemotePopup, &fRemotePopup},       {kCorner, &fCorner},
        {kRightControl, &fRightControl},     {kFullPathBox, &fFullPathBox},
        {kTimeLeftText, &fTimeLeft},         {kLocalUp, &fLocalUpButton},
        {kRemoteUp, &fRemoteUpButton},       {kLocalHome, &fLocalHomeButton},
        {kRemoteHome, &fRemoteHomeButton},   {kDriveButton, &fDriveButton},
    };
    // HandleEvent() needs these as well: the mark in the Window menu, the refresh on activation,
    // the wheel and the go-up keys depend on them.
    const CommandEventKind extra[] = {CommandEventKind::WindowActivated, CommandEventKind::MouseWheel,
                                      CommandEventKind::RawKeyDown, CommandEventKind::WindowDeactivated};
    if (!CSizedWindowPB::Create("MainWindow", table, 22, "main", extra, 4)) return false;
    if (auto icon = ProgramIcon()) fWindow->setIcon(icon);

    // Help tags of the lists go after the first 600 s of use, for good.
    fHelpTagTimer = platform::Timer::schedule(
        fHelpTags ? kHelpTagDelay : 0.0, false,
        [this](platform::Timer&) {
            if (fRemoteList) fRemoteList->setToolTip("");
            if (fLocalList) fLocalList->setToolTip("");
            // The destructor saves this as "BrwsHelpTag". A window that loads 0 starts the timer
            // with a delay of 0.0, so its tags go almost at once.
            fHelpTags = 0;
            fHelpTagTimer.reset();
        },
        platform::RunLoop::kCommonModes);

    EnableWindowMenu();
    for (const char* c : {"disc", "cpy.", "nbbe"}) EnableWindowMenuItem(false, platform::ui::commandCodeOf(c));
    AddPBHandler(fStopButton, 142, 141, false);
    AddPBHandler(fRefreshButton, 140, 139, false);
    AddPBHandler(fCopyButton, 138, 135, false);
    AddPBHandler(fSitesButton, 133, 132, false);
    AddPBHandler(fLocalUpButton, 134, 129, false);
    AddPBHandler(fRemoteUpButton, 134, 129, false);
    AddPBHandler(fLocalHomeButton, 137, 136, false);
    AddPBHandler(fRemoteHomeButton, 137, 136, false);

    auto* remote = dynamic_cast<platform::ui::DataBrowser*>(fRemoteList);
    auto* local = dynamic_cast<platform::ui::DataBrowser*>(fLocalList);
    if (!remote || !local) return false;
    fRemoteBrowser = new CBrowser(remote, kColumns, 3, this, kBrowserRemote);
    if (!fRemoteBrowser->InitializedOK()) return false;

    bool foldersFirst = true, caseSensitive = false;
    std::int16_t showSize = 1, showDate = 1, startWith = 2, wheel = 50, colDDate = 1, colDTime = 0, timeSec = 0;
    std::int16_t reverse = 0, showQuick = 0;
    ControlFontStyleRec fonts[2];
    {
        PrefsSettings prefs = PrefsSettings::Load();
        TakeOverPreferences(prefs, true);
        fonts[0] = prefs.FontStyle();
        fonts[1] = prefs.LocalFontStyle();
        foldersFirst = prefs.fDispGroup != 0;
        caseSensitive = prefs.fCaseComp == 1;
        showSize = prefs.fColSize;
        showDate = prefs.fColDate;
        startWith = prefs.fStartWith;
        wheel = prefs.fWheelScroll;
        colDDate = prefs.fColDDate;
        colDTime = prefs.fColDTime;
        timeSec = prefs.fTimeSec;
        reverse = prefs.fReverseBrow;
        showQuick = prefs.fShowQuick;
        fWndSize = prefs.fWndSize;
        // Every new window writes the group back: a fresh installation gets
        // every key, and the font names follow the installed families.
        prefs.Save();
    }
    fRemoteBrowser->SetFoldersFirst(foldersFirst);
    fRemoteBrowser->SetCaseSensitive(caseSensitive);
    fRemoteBrowser->ReSort();
    ApplyMinSize();
    // This overrides the folder the constructor took from "CurrDir"; with another value that
    // folder stays.
    if (startWith == 1) fLocalDir = FSSpec::Special(FSSpec::kVolumeList);

    fLocalBrowser = new CBrowser(local, kColumns, 3, this, kBrowserLocal);
    // The failed local browser stays in its field for the destructor to delete. The remote one is
    // deleted here and its field set to null, so that the destructor does not delete it a second
    // time.
    if (!fLocalBrowser->InitializedOK()) {
        delete fRemoteBrowser;
        fRemoteBrowser = nullptr;
        return false;
    }
    fLocalBrowser->SetFoldersFirst(foldersFirst);
    fLocalBrowser->SetCaseSensitive(caseSensitive);
    if (!CParserWnd::PrefsPresent(kParserFetch)) EnableWindowMenuItem(false, commandCode("isfe"));
    if (!CParserWnd::PrefsPresent(kParserTransmit)) EnableWindowMenuItem(false, commandCode("istr"));
    ApplyPaneFont(fonts[0], fRemoteBrowser);
    ApplyPaneFont(fonts[1], fLocalBrowser);

    // Bit 0 comes from colDDate, bit 1 from colDTime: both on give 3, the second alone gives 2.
    std::uint8_t dateFlags = static_cast<std::uint8_t>((colDDate == 1 ? 1 : 0) | (colDTime == 1 ? 2 : 0));
    fRemoteBrowser->RefreshDateTime(dateFlags, timeSec == 1);
    fLocalBrowser->RefreshDateTime(dateFlags, timeSec == 1);

    auto small = platform::ui::Font::systemFont(platform::ui::Font::smallSystemFontSize());
    for (ControlRef c : {fTimeLeft, fStatusText})
        if (auto* ctl = dynamic_cast<platform::ui::Control*>(c)) ctl->setFont(small);
    for (ControlRef c : {fRemotePathText, fLocalPathText})
        if (auto* ctl = dynamic_cast<platform::ui::Control*>(c))
            ctl->setFont(fCopyFont.empty() ? small : platform::ui::Font::named(fCopyFont, 10));
    // A right click on a path text offers to copy that side's path: each
    // text has its own menu of the one item of menu 130.
    if (auto source = GetMenuResource(130); source && source->numberOfItems() > 0)
        for (ControlRef c : {fRemotePathText, fLocalPathText}) {
            if (!c) continue;
            auto menu = std::make_shared<platform::ui::Menu>(source->title());
            auto item = menu->addItem(source->itemAtIndex(0)->title());
            item->setCommand(commandCode(c == fRemotePathText ? "cppR" : "cppL"));
            c->setMenu(menu);
        }

    if (auto* p = dynamic_cast<platform::ui::PopUpButton*>(fRemotePopup)) {
        p->removeAllItems();
        p->addItemWithTitle("/");
    }
    // The local pop-up's last item stands for the volume list.
    if (auto* p = dynamic_cast<platform::ui::PopUpButton*>(fLocalPopup)) {
        p->removeAllItems();
        p->addItemWithTitle(Localized("MsgDisksView"));
    }
    // Has to run while the controls still stand where the interface file puts them: the steps
    // below place them by the distances taken here.
    MeasureLayout();
    // Hidden before the row is laid out: ReverseUpHomeComboDrv() starts the remote pop-up at the
    // path text while this button is hidden, and after the button otherwise.
    fDriveButton->setHidden(true);
    ReverseUpHomeComboDrv();
    FullPath(true);

    // Stored widths count when both name columns have one; a 0 among the others leaves that column
    // at its present width.
    if (fRemoteColumns[0] && fLocalColumns[0]) {
        for (int i = 0; i < 3; ++i) {
            if (fRemoteColumns[i]) remote->setColumnWidth(kColumns[i], fRemoteColumns[i]);
            if (fLocalColumns[i]) local->setColumnWidth(kColumns[i], fLocalColumns[i]);
        }
    }
    if (fWndSize == 1 && fBoundsStored && fSavedBounds.right > fSavedBounds.left) SetWindowBounds(fSavedBounds);
    ShowLocalBrowser();
    if (fShowLocal && reverse == 1) ReverseBrowsers(true);
    CBrowser::sWheelScrollsBy = wheel;
    // Taken after the stored widths are set and before a column is hidden, so that the widths
    // recorded are those of visible columns.
    MeasureColumns();
    // A column switched off is hidden as when it is turned off later: its
    // width is kept for showing it again, the name column takes the room.
    if (showSize == 0) ShowColumn(1, false);
    if (showDate == 0) ShowColumn(2, false);
    using Order = platform::ui::DataBrowser::SortOrder;
    // A 0 means that no sort column was stored, and the list keeps its own. QuitApplication()
    // stores the order as 2 for decreasing and 1 otherwise, so a value other than 2 needs no call.
    if (fRemoteSort) remote->setSortProperty(static_cast<DataBrowserPropertyID>(fRemoteSort));
    if (fLocalSort) local->setSortProperty(static_cast<DataBrowserPropertyID>(fLocalSort));
    if (fRemoteSortOrder == 2) remote->setSortOrder(Order::Decreasing);
    if (fLocalSortOrder == 2) local->setSortOrder(Order::Decreasing);

    // If the start folder cannot be listed, the window falls back to the volume list. fLocalDir is
    // changed first, because the second try lists what it names.
    if (!RefreshFileBrowser()) {
        fLocalDir = FSSpec::Special(FSSpec::kVolumeList);
        RefreshFileBrowser();
    }

    SetDisconnectedState();
    Show(false);
    if (showQuick != 0) ConnectFtpClient(1);
    DisconnectedTitle();
    fWindow->makeFirstResponder(fLocalList);
    return true;
}

// Copies the preferences into the window and its engine. The transfer mode and fShowLocal are
// taken at creation alone: an open window keeps its mode, and Preferences() sets fShowLocal
// together with the layout that follows from it.
void CMainWindow::TakeOverPreferences(const PrefsSettings& prefs, bool atCreate) {
    // Values the preferences window changed carry its changed mark: the
    // value itself is what counts here.
    auto is1 = [](std::int16_t v) { return PrefsSettings::IsValueSet(v); };
    auto plain = [](std::int16_t v) { return PrefsSettings::Plain(v); };
    if (atCreate) {
        fTransferType = prefs.fStartMode;
        // Keeps the index into sTransBtnResId within rows 1 to 3: a stored 0 or 7 becomes
        // kTransferAuto.
        if (fTransferType < 1 || fTransferType > 3) fTransferType = kTransferAuto;
        if (!ChangePBHandler(fTransferButton, sTransBtnResId[fTransferType][0], sTransBtnResId[fTransferType][1]))
            AddPBHandler(fTransferButton, sTransBtnResId[fTransferType][0], sTransBtnResId[fTransferType][1], false);
        fShowLocal = plain(prefs.fShowLocal) != 0;
    }
    fShowAliases = is1(prefs.fShowAlias);
    fFtpClient->fShowAlias = fShowAliases;
    fFtpClient->fResolveLinks = is1(prefs.fResolveLinks);
    fFtpClient->fDefPerm = is1(prefs.fDefPerm);
    fShowDotFiles = is1(prefs.fShowPer);
    fFtpClient->fShowPer = fShowDotFiles;
    fFtpClient->fConvPercent = is1(prefs.fConvPercent);
    fShowInvisible = is1(prefs.fShowHidden);
    // The stored value is the reverse of the field: 0 means ask. The changed mark has to come off
    // first, because a 0 that carries the mark 0x4000 is no longer equal to 0.
    fAskOnExist = plain(prefs.fWarnExist) == 0;
    fNewConnMode = plain(prefs.fNewConn);
    fConfirmCopy = is1(prefs.fMouseConf);
    // A code reaches the engine while its switch is on; otherwise 0 goes there, whatever code the
    // preferences still hold.
    fFtpClient->fBinCre = is1(prefs.fSetBin) ? static_cast<std::uint32_t>(prefs.fBinCre) : 0;
    fFtpClient->fBinTyp = is1(prefs.fSetBin) ? static_cast<std::uint32_t>(prefs.fBinTyp) : 0;
    fFtpClient->fTxtCre = is1(prefs.fSetTxt) ? static_cast<std::uint32_t>(prefs.fTxtCre) : 0;
    fFtpClient->fTxtTyp = is1(prefs.fSetTxt) ? static_cast<std::uint32_t>(prefs.fTxtTyp) : 0;
    fFtpClient->fDownAsTxt = prefs.fDownAsTxt;
}

// Applies new preferences to an open window. Null restores the size of the interface file and
// changes nothing else. Otherwise the costly steps wait for a changed mark, and the lists are
// refreshed at the very end.
void CMainWindow::Preferences(const PrefsSettings* prefs) {
    if (!prefs) {
        // Back to the size of the interface file.
        SetWindowBounds(fInitialBounds);
        RecalcWindowControls();
        return;
    }
    // A positive step carries the changed mark in its bit 0x4000; a
    // negative one has that bit set anyway.
    const std::int16_t wheel = prefs->fWheelScroll;
    // The bit 0x8000 tells a negative step, which is taken as it is: -50 is 0xFFCE, and clearing
    // 0x4000 would make it 0xBFCE, which is -16434. A marked 50 is 0x4032 and becomes 50 again.
    CBrowser::sWheelScrollsBy = (wheel & 0x8000) ? wheel : PrefsSettings::Plain(wheel);
    auto changed = [](std::int16_t v) { return PrefsSettings::HasValueChanged(v); };
    auto set = [](std::int16_t v) { return PrefsSettings::IsValueSet(v); };
    auto* remote = dynamic_cast<platform::ui::DataBrowser*>(fRemoteList);
    auto* local = dynamic_cast<platform::ui::DataBrowser*>(fLocalList);
    if (changed(prefs->fColDDate) || changed(prefs->fColDTime) || changed(prefs->fTimeSec)) {
        std::uint8_t flags =
            static_cast<std::uint8_t>((set(prefs->fColDDate) ? 1 : 0) | (set(prefs->fColDTime) ? 2 : 0));
        fRemoteBrowser->RefreshDateTime(flags, set(prefs->fTimeSec));
        fLocalBrowser->RefreshDateTime(flags, set(prefs->fTimeSec));
    }
    fRemoteBrowser->SetCaseSensitive(set(prefs->fCaseComp));
    fLocalBrowser->SetCaseSensitive(set(prefs->fCaseComp));
    bool group = PrefsSettings::Plain(prefs->fDispGroup) != 0;
    fRemoteBrowser->SetFoldersFirst(group);
    fLocalBrowser->SetFoldersFirst(group);
    if (!fRemoteBrowser->Locked()) fRemoteBrowser->ReSort();
    fLocalBrowser->ReSort();
    ApplyPaneFonts(*prefs, fRemoteBrowser, fLocalBrowser);
    (void)remote;
    (void)local;
    // Worked out here but acted on last, so that the lists are read again under the new rules.
    // Percent conversion concerns the remote list alone, invisible files the local one; the other
    // two values concern both.
    bool refreshRemote = changed(prefs->fShowAlias) || changed(prefs->fShowPer) || changed(prefs->fConvPercent);
    bool refreshLocal = changed(prefs->fShowAlias) || changed(prefs->fShowPer) || changed(prefs->fShowHidden);
    TakeOverPreferences(*prefs, false);
    if (changed(prefs->fColSize)) ShowColumn(1, set(prefs->fColSize));
    if (changed(prefs->fColDate)) ShowColumn(2, set(prefs->fColDate));
    fAskOnExist = !set(prefs->fWarnExist);
    if (changed(prefs->fShowLocal)) {
        fShowLocal = PrefsSettings::Plain(prefs->fShowLocal) != 0;
        ShowLocalBrowser();
    }
    // "StartMode" is the mode new windows start with: this window keeps
    // the mode its button shows.
    if (changed(prefs->fReverseBrow) || set(prefs->fReverseBrow) != fReversed)
        ReverseBrowsers(set(prefs->fReverseBrow));
    if (refreshRemote) Refresh(fRemoteBrowser, nullptr);
    if (refreshLocal) Refresh(fLocalBrowser, nullptr);
}

// Two panes need a width of 605, one needs 465; the height is 250 either way. Without a window
// yet, only the stored minimum changes.
void CMainWindow::ApplyMinSize() {
    SetMinSize(fShowLocal ? 605 : 465, 250);
    if (fWindow) fWindow->setMinSize(platform::ui::Size{double(fMinWidth), double(fMinHeight)});
}

namespace {

// Rounds to the nearest whole number: 11.6 gives 12, where a plain cast would cut it to 11.
std::int16_t Distance(double d) { return static_cast<std::int16_t>(std::lround(d)); }

// Frames are in the content's coordinates, the origin at the lower left.
void MoveHoriz(ControlRef c, double left) {
    if (!c) return;
    platform::ui::Rect f = c->frame();
    f.origin.x = left;
    c->setFrame(f);
}

void SwapFrames(ControlRef a, ControlRef b) {
    if (!a || !b) return;
    platform::ui::Rect fa = a->frame();
    a->setFrame(b->frame());
    b->setFrame(fa);
}

}   // namespace

// What sits at the right edge is kept as its distance from that edge: with a content 800 wide and
// a list ending at 780, listRight is 20. Bottom distances are plain minY values, since the origin
// is at the lower left.
void CMainWindow::MeasureLayout() {
    if (!fWindow) return;
    const platform::ui::Size content = fWindow->contentRect().size;
    const double W = content.width;
    auto bottomOf = [](ControlRef c) { return c ? Distance(c->frame().minY()) : std::int16_t(0); };
    fLayout.statusBottom = bottomOf(fStatusText);
    fLayout.timeLeftBottom = bottomOf(fTimeLeft);
    fLayout.progressBottom = bottomOf(fProgressBar);
    fLayout.buttonsBottom = bottomOf(fStopButton);
    fLayout.listsBottom = bottomOf(fRemoteList);
    // The right list is the local one unless the panes are swapped.
    ControlRef left = fReversed ? fLocalList : fRemoteList;
    ControlRef right = fReversed ? fRemoteList : fLocalList;
    fLayout.listRight = Distance(W - right->frame().maxX());
    fLayout.rightControlRight = Distance(W - fRightControl->frame().maxX());
    fLayout.cornerRight = Distance(W - fCorner->frame().maxX());
    fLayout.cornerBottom = bottomOf(fCorner);
    fLayout.listGap = Distance(right->frame().minX() - left->frame().maxX());
    fLayout.fullPathFromList = Distance(left->frame().maxX() - fFullPathBox->frame().maxX());
    fLayout.popupToUp = Distance(fLocalUpButton->frame().minX() - fLocalPopup->frame().maxX());
    fLayout.upToHome = Distance(fLocalHomeButton->frame().minX() - fLocalUpButton->frame().maxX());
    fLayout.driveToPopup = Distance(fRemotePopup->frame().minX() - fDriveButton->frame().maxX());
}

void CMainWindow::MeasureColumns() {
    auto* remote = dynamic_cast<platform::ui::DataBrowser*>(fRemoteList);
    auto* local = dynamic_cast<platform::ui::DataBrowser*>(fLocalList);
    if (!remote || !local) return;
    fLayout.remoteSizeWidth = Distance(remote->columnWidth(kPropSize));
    fLayout.remoteDateWidth = Distance(remote->columnWidth(kPropDate));
    fLayout.localSizeWidth = Distance(local->columnWidth(kPropSize));
    fLayout.localDateWidth = Distance(local->columnWidth(kPropDate));
}

// Places the controls from left to right, one behind the right edge of the other, so the calls
// must keep this order. With the drive button hidden, a path text at 20, a pop-up 150 wide and a
// gap of 8 put the up button at 178.
void CMainWindow::ReverseUpHomeComboDrv() {
    // Each control keeps its width; the rows start at their path texts.
    const double remoteStart = fRemotePathText->frame().minX();
    MoveHoriz(fDriveButton, remoteStart);
    double x = fDriveButton->isHidden() ? remoteStart : fDriveButton->frame().maxX() + fLayout.driveToPopup;
    MoveHoriz(fRemotePopup, x);
    MoveHoriz(fRemoteUpButton, fRemotePopup->frame().maxX() + fLayout.popupToUp);
    MoveHoriz(fRemoteHomeButton, fRemoteUpButton->frame().maxX() + fLayout.upToHome);
    MoveHoriz(fLocalPopup, fLocalPathText->frame().minX());
    MoveHoriz(fLocalUpButton, fLocalPopup->frame().maxX() + fLayout.popupToUp);
    MoveHoriz(fLocalHomeButton, fLocalUpButton->frame().maxX() + fLayout.upToHome);
}

// Swapping twice restores the old state, so a call for the state already reached returns at once.
// The path texts change places before the rows are laid out, because the rows start at them.
void CMainWindow::ReverseBrowsers(bool reversed) {
    if (reversed == fReversed) return;
    SwapFrames(fRemoteList, fLocalList);
    SwapFrames(fRemotePathText, fLocalPathText);
    if (fShowLocal) ReverseUpHomeComboDrv();
    fReversed = reversed;
    RecalcWindowControls();
}

// A handler that returns true ends the event here; otherwise it goes on to the base class. Wheel
// and mouse events go on in either case.
OSStatus CMainWindow::HandleEvent(CommandEvent& event) {
    switch (event.kind()) {
    case CommandEventKind::Command:
        if (ServeCommandClass(event)) return noErr;
        break;
    case CommandEventKind::MouseWheel:
    case CommandEventKind::MouseDown: ServeMouseClass(event); break;
    case CommandEventKind::WindowActivated:
    case CommandEventKind::WindowDeactivated:
    case CommandEventKind::WindowClose:
        if (ServeWindowClass(event)) return noErr;
        break;
    case CommandEventKind::RawKeyDown:
        if (ServeKey(event)) return noErr;
        break;
    default: break;
    }
    return CSizedWindowPB::HandleEvent(event);
}

// Goes one folder up in the pane that has the focus, on Delete alone or on Alt with the up arrow.
// With no pane in focus the key goes on to the base class.
bool CMainWindow::ServeKey(const CommandEvent& event) {
    namespace keys = platform::ui::keys;
    const char32_t c = platform::ui::firstCharacter(event.characters());
    // Other flags, such as caps lock, are dropped, as they would make the exact comparisons below
    // fail.
    const unsigned held = event.modifierFlags() & (platform::ui::ShiftKeyMask | platform::ui::CommandKeyMask |
                                                   platform::ui::AlternateKeyMask | platform::ui::ControlKeyMask);
    const bool up = (c == keys::Delete && held == 0) || (c == keys::UpArrow && held == platform::ui::AlternateKeyMask);
    CBrowser* pane = nullptr;
    if (!up || !BrowserInFocus(&pane) || !pane) return false;
    if (pane == fRemoteBrowser)
        DoubleClick(fRemoteBrowser, 0, 0);
    else
        ChangeLocalDir(true);
    return true;
}

// True comes back after a close that went through and for quit. Other commands return false even
// when served, so the base class sees them too.
bool CMainWindow::ServeCommandClass(CommandEvent& event) {
    const CommandID code = event.command();
    auto is = [code](const char(&text)[5]) { return code == commandCode(text); };
    if (is("clos")) {
        if (!CloseWindow()) return false;
        // This window is still counted here, so 1 means the last one. The test has to come before
        // AskOwnerToClose(), which lowers the count.
        if (sWindowCount <= 1) QuitApplication();
        Close();
        AskOwnerToClose();
        return true;
    }
    if (is("quit")) {
        if (ConfirmQuitAll()) {
            QuitApplication();
            // The event is passed on by hand, because the true below keeps it from the base class.
            // A quit that was not confirmed returns true as well and so ends here.
            callNextCommandHandler(event);
            AskOwnerToClose();
        }
        return true;
    }
    if (is("disc")) {
        fRunning = cmd::NONE{};
        SetDisconnectedState();
    } else if (is("dirc")) {
        ChangeLocalDir(false);
    } else if (is("refr")) {
        if (fFtpClient->Connected()) BeginAsyncCommand(cmd::LIST{});
        RefreshFileBrowser();
    } else if (is("stop")) {
        Stop(true);
    } else if (is("fulp")) {
        // The check box turns itself before it sends the command; the menu
        // item turns the box, so that both show or hide the paths.
        auto* box = dynamic_cast<platform::ui::Control*>(fFullPathBox);
        const bool shown = fRemotePathText && !fRemotePathText->isHidden();
        // If box and texts agree, the box has not turned yet and the command came from the menu:
        // with the paths shown and the box at 1, it goes to 0. A box that was clicked differs
        // already and is left alone.
        if (box && (box->intValue() != 0) == shown) box->setIntValue(shown ? 0 : 1);
        FullPath(false);
    } else if (is("dulp")) {
        BeginAsyncCommand(cmd::GDEFP{});
    } else if (is("rdrc")) {
        ChangeRemoteDir();
    } else if (is("cpy.")) {
        CopySelectedFiles();
    } else if (is("copp")) {
        CopyPath();
    } else if (is("cppR") || is("cppL")) {
        // The path text's menu: its side's folder, while the text shows one.
        const bool remote = is("cppR");
        auto* text = dynamic_cast<platform::ui::Control*>(remote ? fRemotePathText : fLocalPathText);
        if (text && !text->stringValue().empty() && text->stringValue() != " ") CopyPath(remote, nullptr);
    } else if (is("remv")) {
        RemoveSelectedFiles();
    } else if (is("rena")) {
        RenameSelectedFile();
    } else if (is("mkdr")) {
        MakeDirectory();
    } else if (is("calc")) {
        CalcDirSize();
    } else if (is("info")) {
        GetInfo();
    } else if (is("finD")) {
        FindFile();
    } else if (is("opEn")) {
        OpenItems();
    } else if (is("sela")) {
        SelectAll(1);
    } else if (is("isel")) {
        SelectAll(2);
    } else if (is("usel")) {
        SelectAll(3);
    } else if (is("selg")) {
        SelectGroup(true);
    } else if (is("useg")) {
        SelectGroup(false);
    } else if (is("cddr")) {
        ChangeDOSDrive();
    } else if (is("dULp")) {
        SetPermissions();
    } else if (is("fcib")) {
        SetColumnsOptimumSize();
    } else if (is("www ")) {
        // With exactly Alt held: the home page; otherwise the about window.
        unsigned mods =
            event.modifierFlags() & platform::ui::DeviceIndependentModifierFlagsMask & ~platform::ui::AlphaShiftKeyMask;
        // Caps lock is masked out above, so Alt with caps lock on still counts as Alt alone, while
        // Alt with Shift opens the about window.
        if (mods == platform::ui::AlternateKeyMask)
            OpenWWW();
        else
            SendCommandEventToApp(commandCode("abou"));
    } else if (is("snlp") || is("snrp")) {
        const bool remote = is("snrp");
        if (remote)
            fServerInfo.fRemote = fRemoteDir;
        else
            fServerInfo.fLocal = fLocalDir;
        // The site list window, when it is on the screen, takes the folder
        // itself: it writes its own list when it goes, over any other. A
        // site list closed before writes its list first.
        if (CServerListWnd* open = OpenAddressBook()) {
            open->SetNewServerInfo(fServerInfo, remote);
        } else {
            CServerListWnd sites;   // writes the list when it goes
            sites.SetNewServerInfo(fServerInfo, remote);
        }
    } else if (is("qcon")) {
        ConnectFtpClient(1);
    } else if (is("bbed")) {
        EditWithBBEdit();
    } else if (is("isfe")) {
        ParseAddressBookFrom(0);
    } else if (is("istr")) {
        ParseAddressBookFrom(1);
    }
    return false;
}

void CMainWindow::ServeMouseClass(CommandEvent& event) {
    if (event.kind() != CommandEventKind::MouseWheel) return;
    platform::ui::Point p = event.location();
    for (CBrowser* b : {fRemoteBrowser, fLocalBrowser}) {
        if (!b) continue;
        ControlRef c = b == fRemoteBrowser ? fRemoteList : fLocalList;
        platform::ui::Rect f = c->frame();
        double height = fWindow->contentRect().size.height;
        // The event counts from the top, the frames from the bottom. With a content 500 high and a
        // list whose upper edge is at 450, top is 50; a list 300 high then takes y from 50 to just
        // below 350.
        double top = height - f.maxY();
        if (p.x >= f.minX() && p.x < f.maxX() && p.y >= top && p.y < top + f.size.height)
            b->MouseWheelScroll(event.wheelDelta());
    }
}

// Searches by command and not by a stored position, which shifts as other windows come and go.
// Both results are optional and stay untouched when it returns false.
bool CMainWindow::GetMenuWindowItem(platform::Ref<platform::ui::Menu>* menu, int* item) const {
    if (!fMenuCommand) return false;
    auto windowMenu = WindowMenu();
    if (!windowMenu) return false;
    // Items 4 to the last are the windows' own.
    for (int i = 3; i < windowMenu->numberOfItems(); ++i)
        if (windowMenu->itemAtIndex(i)->command() == fMenuCommand) {
            if (menu) *menu = windowMenu;
            if (item) *item = i;
            return true;
        }
    return false;
}

void CMainWindow::MarkWindowMenuItem(bool mark) {
    platform::Ref<platform::ui::Menu> menu;
    int item = 0;
    if (GetMenuWindowItem(&menu, &item)) menu->itemAtIndex(item)->setState(mark ? 1 : 0);
}

// Activation and deactivation return false, so the base class handles them as well. A close
// request returns true even when the user refused it; otherwise it would go on to the base class.
bool CMainWindow::ServeWindowClass(CommandEvent& event) {
    if (event.kind() == CommandEventKind::WindowDeactivated) {
        MarkWindowMenuItem(false);
        return false;
    }
    if (event.kind() == CommandEventKind::WindowActivated) {
        sLastActive = this;
        // The window's own Window-menu item is marked while it has the focus.
        MarkWindowMenuItem(true);
        // Limits the refreshing: the flag drops to 0 and the timer sets it back to 1 after
        // kActivateDelay. Switching to and fro within that time refreshes the local list once.
        if (fActivateRefresh) {
            fActivateRefresh = 0;
            fActivateTimer = platform::Timer::schedule(
                kActivateDelay, false,
                [this](platform::Timer&) {
                    fActivateRefresh = 1;
                    fActivateTimer.reset();
                },
                platform::RunLoop::kCommonModes);
            Refresh(fLocalBrowser, nullptr);
        }
        return false;
    }
    if (event.kind() == CommandEventKind::WindowClose) {
        // The question comes first. QuitApplication() is reached for the last window alone and
        // returns true, so it does not hold the close back.
        if (CloseWindow() && (sWindowCount > 1 || QuitApplication())) {
            Close();
            AskOwnerToClose();
        }
        return true;
    }
    return false;
}

void CMainWindow::Unlist() {
    // Reached from AskOwnerToClose() and again from the destructor; the flag keeps the count from
    // dropping twice for one window.
    if (!fCounted) return;
    fCounted = false;
    RemoveMeFromWndList(this);
    --sWindowCount;
    if (sLastActive == this) sLastActive = nullptr;
}

// The window leaves the list and the count at once, so that a second close
// before its end still sees the right number of windows; the owner destroys
// it (and its destructor writes the settings) once this event has returned.
void CMainWindow::AskOwnerToClose() {
    Unlist();
    WindowOwner::Shared().CloseLater(this);
}

// Tells whether the window may go and does not close it. Without a running command the answer is
// yes; otherwise the user is asked, and OK stops the command before true is returned.
bool CMainWindow::CloseWindow() {
    if (RunningCommand() == cmdNONE) return true;
    if (CQuestionWnd::ShowQuestion("MsgQuit", kBtnOK | kBtnNo, nullptr, -1) == kBtnOK) {
        StopForQuit();
        return true;
    }
    return false;
}

void CMainWindow::StopForQuit() {
    // Both have to agree: the engine may still be at work when the window has no running command.
    if (RunningCommand() == cmdNONE && fFtpClient->CommandFinished()) return;
    fFtpClient->StopAndDisconnect();
}

// Gives what runs, with window title and folder in brackets, as in "notes.txt (Site, /docs)". An
// empty part is left out together with its comma or brackets.
std::string CMainWindow::RunningText() const {
    // A transfer names its file ("<A> " or "<B> " before it tells the mode).
    std::string what = fCurrentFileText;
    // The length test makes sure that something is left after the four characters: "<A> notes.txt"
    // becomes "notes.txt".
    if (what.size() > 4 && what[0] == '<' && what[2] == '>' && what[3] == ' ') what.erase(0, 4);
    if (what.empty()) what = StatusText();
    // Windows of one site carry the same title: the folder tells them apart
    // (the remote one while connected, else the local one).
    std::string folder;
    if (fFtpClient && fFtpClient->Connected() && !fRemoteDir.IsEmpty()) {
        folder = fRemoteDir.UTF8();
        char converted[CMacFS::kNameSize * 4];
        if (fServerInfo.fUnicode && CMacFS::GetUniFileName(fRemoteDir.c_str(), converted, sizeof converted) &&
            *converted)
            folder = converted;
    } else if (fLocalDir.vRefNum != FSSpec::kVolumeList && fLocalDir.vRefNum != FSSpec::kNone) {
        folder = fLocalDir.path;
    }
    std::string where = fWindow ? fWindow->title() : std::string();
    if (!folder.empty()) where += where.empty() ? folder : ", " + folder;
    return where.empty() ? what : what + " (" + where + ")";
}

// Copies the bounds, sorting and column widths into the fields that SaveSettings() writes, and
// then ends the application. This has to happen while the lists still exist and can be asked.
bool CMainWindow::QuitApplication() {
    fSavedBounds = GetWindowBounds();
    auto* remote = dynamic_cast<platform::ui::DataBrowser*>(fRemoteList);
    auto* local = dynamic_cast<platform::ui::DataBrowser*>(fLocalList);
    if (remote && local) {
        fRemoteSort = static_cast<std::int32_t>(remote->sortProperty());
        fLocalSort = static_cast<std::int32_t>(local->sortProperty());
        using Order = platform::ui::DataBrowser::SortOrder;
        fRemoteSortOrder = remote->sortOrder() == Order::Decreasing ? 2 : 1;
        fLocalSortOrder = local->sortOrder() == Order::Decreasing ? 2 : 1;
        for (int i = 0; i < 3; ++i) {
            auto r = static_cast<std::int16_t>(remote->columnWidth(kColumns[i]));
            auto l = static_cast<std::int16_t>(local->columnWidth(kColumns[i]));
            // A width of 0 is not taken over, so the last stored one survives; Create() passes
            // over zeros as well.
            if (r) fRemoteColumns[i] = r;
            if (l) fLocalColumns[i] = l;
        }
    }
    // The window is destroyed right after (by its owner) and its destructor
    // writes the settings; windows still open at the end are not destroyed.
    platform::ui::Application::shared().terminate();
    return true;
}

void CMainWindow::PBPressed(ControlRef control) {
    if (control == fStopButton)
        Stop(true);
    else if (control == fRefreshButton)
        RefreshAll();
    else if (control == fCopyButton)
        CopySelectedFiles();
    else if (control == fSitesButton)
        ConnectFtpClient(2);
    else if (control == fTransferButton)
        ChangeTransferType();
    else if (control == fLocalUpButton)
        ChangeLocalDir(true);
    else if (control == fRemoteUpButton)
        DoubleClick(fRemoteBrowser, 0, 0);
    else if (control == fLocalHomeButton)
        SetHomeFolder();
    else if (control == fRemoteHomeButton && !fRemoteHomeDir.IsEmpty())
        BeginAsyncCommand(cmd::CWD{fRemoteHomeDir});
}

void CMainWindow::RefreshAll() {
    if (fFtpClient->Connected()) Refresh(fRemoteBrowser, nullptr);
    Refresh(fLocalBrowser, nullptr);
}

// A new volume matters while the volume list is shown. A removed one also matters when the local
// folder lay on it: the window then changes to the volume list.
void CMainWindow::VolumeEvent(const VolumeEventInfo& event) {
    bool volumeList = fLocalDir.vRefNum == FSSpec::kVolumeList;
    if (event.kind == VolumeEventInfo::kMounted) {
        if (volumeList) RefreshFileBrowser();
        return;
    }
    if (volumeList) {
        RefreshFileBrowser();
        return;
    }
    // The second test adds a slash to the mount point before it compares, so that a folder under
    // /Volumes/Data2 is not taken for one on /Volumes/Data.
    if (!fLocalDir.path.empty() && CMacFS::VolumeOf(fLocalDir.path) == event.path) {
        fLocalDir = FSSpec::Special(FSSpec::kVolumeList);
        RefreshFileBrowser();
    } else if (!fLocalDir.path.empty() && event.path != "/" &&
               (fLocalDir.path == event.path || fLocalDir.path.rfind(event.path + "/", 0) == 0)) {
        // The volume is gone already, so its mount point is the one to test.
        fLocalDir = FSSpec::Special(FSSpec::kVolumeList);
        RefreshFileBrowser();
    }
}

}   // namespace brimfile
