// The program's main window: a remote pane and a local pane, a row of
// picture buttons, path texts and path pop-ups above the panes, a status
// line with a progress bar, and one FTP engine. The window runs at most one
// engine command at a time: it starts it, polls the engine every 0.15 s
// (also inside modal dialogs), handles its end and chains the next command
// (connect, log in, change folder, list, print the folder). Its settings
// live in the preferences group "MainWnd", written by the window that
// closes last. Main thread only.
#pragma once

#include "brimfile/ui/CConfig.h"
#include "brimfile/ui/CServerInfo.h"
#include "brimfile/ui/CSizedWindowPB.h"

#include "brimfile/engine/CFileInfoList.h"
#include "brimfile/engine/CFtpClient.h"
#include "brimfile/engine/CLocalCounter.h"
#include "brimfile/engine/FtpCommand.h"
#include "brimfile/engine/FtpQuestion.h"
#include "brimfile/ui/CBrowser.h"
#include "brimfile/engine/MacFSTypes.h"
#include "brimfile/engine/YString.h"

#include "platform/core/Object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class FileSaveWatcher;
}

namespace platform {
class Timer;
}
namespace platform::ui {
class Image;
class Menu;
}   // namespace platform::ui

namespace brimfile {

class CBrowser;
class CFindWnd;
class CGetInfo;
struct PrefsSettings;

// One folder whose size is asked for: remote by its name, local by its
// file specification; the list row that shows the result (0 when an
// information window asked), and the information window to tell.
struct SizeRequest {
    YString name;
    FSSpec spec;
    DataBrowserItemID row = 0;
    bool done = false;
    CGetInfo* info = nullptr;
};

// The program's version of the system: 0x100F or less switches on the
// windows' own items in the Window menu (there is no system Window menu
// here, so it is 0x1000 unless a test sets another).
extern std::uint32_t gOSVer;

// A volume mounted or unmounted; `path` is its mount point.
struct VolumeEventInfo {
    enum Kind { kMounted = 1, kUnmounted = 2 };
    Kind kind = kMounted;
    std::string path;
};

class CMainWindow : public CSizedWindowPB {
public:
    static constexpr const char* kGroup = "MainWnd";
    static constexpr double kPollInterval = 0.15;
    static constexpr double kHelpTagDelay = 600;
    static constexpr double kActivateDelay = 2;
    static constexpr double kCounterInterval = 0.5;
    static int sWindowCount;
    static int sSession;
    static CMainWindow* sLastActive;
    // Pressed and normal pictures of the transfer-type button by ETransferType.
    static const std::int16_t sTransBtnResId[4][2];

    // Control IDs of the window "MainWindow".
    enum : std::int32_t {
        kLocalList = 1,
        kRemoteList = 2,
        kRemotePathText = 3,
        kLocalPathText = 4,
        kCopyButton = 11,
        kProgressBar = 12,
        kStatusText = 13,
        kStopButton = 14,
        kRefreshButton = 15,
        kTransferButton = 16,
        kSitesButton = 20,
        kLocalPopup = 21,
        kRemotePopup = 22,
        kCorner = 24,
        kRightControl = 25,
        kFullPathBox = 26,
        kTimeLeftText = 31,
        kLocalUp = 32,
        kRemoteUp = 33,
        kLocalHome = 34,
        kRemoteHome = 35,
        kDriveButton = 36,
    };

    CMainWindow();
    ~CMainWindow() override;

    bool Create();
    OSStatus HandleEvent(platform::ui::CommandEvent& event) override;
    bool ServeCommandClass(platform::ui::CommandEvent& event);
    // Backspace and Alt+Up take the pane in focus to the folder above, as
    // its up button does; false for other keys.
    bool ServeKey(const platform::ui::CommandEvent& event);
    void ServeMouseClass(platform::ui::CommandEvent& event);
    bool ServeWindowClass(platform::ui::CommandEvent& event);
    // The window's own item of the Window menu (103): false without one.
    bool GetMenuWindowItem(platform::Ref<platform::ui::Menu>* menu, int* item) const;
    void RecalcWindowControls() override;
    void PBPressed(ControlRef control) override;
    void DoubleClick(CBrowser* browser, DataBrowserItemID item, std::uint32_t modifiers) override;

    bool CloseWindow();
    bool QuitApplication();
    void Preferences(const PrefsSettings* prefs);
    void VolumeEvent(const VolumeEventInfo& event);
    // Writes "MainWnd" from the current values (the destructor calls it).
    void SaveSettings();

    // --- the command state machine ---
    // What the window does after a command besides the command's own
    // follow-up; given when the command is started.
    enum class Then {
        kNothingMore,
        // GET, PUT, RMV, PUTBBE, PERM: back into the shown remote folder
        // (a walk moved on the server, or the folder's content changed).
        kReenterRemote,
        // CWD: no listing after it (the return from a download's walk).
        kNoList,
    };
    bool BeginAsyncCommand(const Command& command, Then then = Then::kNothingMore);
    void BeginCommand(ECommands command);
    void FinishAsyncCommand();
    void Timer();
    void TimerNoop();
    void ConnectFtpClient(const CServerInfo* site);
    void ConnectFtpClient(int kind);
    void SetDisconnectedState();
    void UpdateControlItems();
    void Stop(bool ask);
    void SetProgressForCopy(bool transfer);
    static std::string ConvertSecTime(std::uint32_t seconds, std::uint32_t rate);
    // "12.3 M of 50.0 M": the bytes of a transfer so far and in all.
    static std::string BytesText(const TransferBytes& bytes);
    // Poll ticks before the time left and the rate are shown, and between
    // two of their texts (about a second).
    static constexpr int kRateTicks = 7;
    void Refresh(CBrowser* pane, const char* nameToSelect);
    bool IAmConnectedAs(const CServerInfo* site);
    // The outside editor's upload of a file it saved: the job is made for
    // the file, its remote folder and its transfer type (false when the
    // file can't be named; nothing is uploaded then), and runs once the
    // window is connected: the upload, after a change into the file's
    // folder when the window shows another. The log-in of a window that
    // holds the job runs it.
    bool StartEditorUpload(const FSSpec& file, const YString& remoteDir, ETransferType type);
    void RunEditorUpload();
    // Folder sizes: the local counter's timer (every 0.5 s while counting).
    void TimerCounter();
    void InstallCounterTimer();
    void RemoveCounterTimer(bool unused = false);
    // The window's side of a question of the worker (called by the poll
    // while the worker waits): answers at once, asks the user, or acts, and
    // answers through the engine, except for a search hit without a find
    // window, which stays pending. Answers whether it answered.
    bool ShowFtpClientMessage(const Question& question);
    // The last answer given to the worker (tests read it).
    const std::optional<Answer>& LastAnswer() const { return fLastAnswer; }
    void ClearLastAnswer() { fLastAnswer.reset(); }
    // The text of a question of codes 15 to 25 (UTF-8).
    std::string QuestionText(const Question& question) const;

    // --- the local pane ---
    bool RefreshFileBrowser();
    // The shown folder changed on disk (another program wrote there).
    void LocalFolderChanged();
    bool FillFileListFromDir(const FSSpec& folder, CFileInfoList& list);
    bool FillVolumeList(CFileInfoList& list);
    void AddFileListToBrowser(CBrowser* browser, CFileInfoList& list, const char* select);
    void ShowLocalBrowser();
    void FullPath(bool hide);
    void EnableDosDrive(bool enable, char letter);
    bool ChangeLocalDir(bool up);
    void SetHomeFolder();
    void OpenLocalItem(DataBrowserItemID item);

    // --- path pop-ups ---
    void SetRemoteComboPath(const char* path);
    void SetLocalComboRef(const FSSpec& folder);
    void SetLocalComboCurrentPath();
    static void EmptyCombo(ControlRef popup);
    // The name to select after the next remote listing (at most 255 characters).
    void SetSelectRemoteOn(const char* name) { fSelectAfter = std::string(name ? name : "").substr(0, 255); }

    // --- folder sizes ---
    void CalcDirSize();
    bool CalcOneDirSize(CGetInfo* info, const YString& path);
    // A permission change for an information window: false while one runs.
    bool ChangeRemPerm(CGetInfo* info, const YString& path, const YString& mode, const YString& recursive);

    // --- layout ---
    void ReverseBrowsers(bool reversed);
    void ReverseUpHomeComboDrv();
    ControlRef BrowserInFocus(CBrowser** pane);

    // Calls of later parts: declared here, their bodies come with them.
    void EditInBBEdit(const FSSpec& file);
    // 'bbed': the selection of the focused pane to the outside editor.
    void EditWithBBEdit();
    // 'isfe' (0) and 'istr' (1): the bookmark import.
    void ParseAddressBookFrom(int parser);
    void FindWndEndOfSearching(const YString& result);
    void CloseFindWnd();
    CFindWnd* FindWnd() const { return fFindWnd; }
    // The find window's double click: the local pane lists the item's
    // folder with the item selected; the remote pane changes into the
    // folder and selects the name after the listing.
    void RevealLocalItem(const FSSpec& item);
    void RevealRemoteItem(const YString& folder, const YString& name);
    void PermInfoReady(bool ok);
    bool PermInfoFolderIsRemoteDir() const;
    void InfoSizeReady(CGetInfo* info, const char* text);
    void InfoDisableSizeCount(CGetInfo* info);
    void RefreshAll();

    // --- file operations of both panes ---
    static const CommandID sContextMenuCode[14];
    bool FilesSelectedOK(CBrowser* pane, bool allowMany, FileInfoClass** single);
    void CopySelectedFiles();
    bool SendOrRetriveSelectedFiles(ECommands command, CBrowser* pane);
    bool CommitCopy(int count, YString& name, const std::string& text, std::uint32_t& flags, ECommands command,
                    FSSpec* target, const YString* targetText);
    void RemoveSelectedFiles();
    // The names of the items a removal asks about, quoted and joined.
    std::string RemoveQuestionNames(const std::vector<FileInfoRef>& items, bool remote) const;
    void RemoveRemoteFiles(CBrowser* pane);
    void RemoveLocalFiles(CBrowser* pane);
    void RenameSelectedFile();
    void RenameRemoteFile(CBrowser* pane);
    void RenameLocalFile(CBrowser* pane);
    void MakeDirectory();
    void SelectAll(int how);
    void SelectGroup(bool select);
    void SetPermissions();
    void GetInfo();
    void FindFile();
    void OpenItems();
    void OpenWWW();
    void ChangeDOSDrive();
    void RefreshCurrentVolume() {}   // flushing a volume does nothing here
    void ShowMenu(CBrowser* pane, platform::Ref<platform::ui::Menu>* menu) override;
    void MenuSelected(CBrowser* pane, platform::ui::Menu* menu, int item) override;
    bool RenameItem(CBrowser*, DataBrowserItemID, const std::string&) override { return true; }
    // Hands a path or a web address to the opener program (the setting
    // "Opener", "xdg-open" when unset) as its one argument; false when it
    // cannot be started.
    static bool OpenWithOpener(const std::string& argument);
    // The setting keys of the opener and of the home page.
    static constexpr const char* kOpenerKey = "Opener";
    static constexpr const char* kHomePageKey = "HomePage";
    // The fields of the transfer-list head and the command last started
    // from the selection (for tests and the finish handler).
    const CFileInfoList& TransferList() const { return fTransferList; }
    bool ReenterRemote() const { return fThen == Then::kReenterRemote; }
    const std::string& SelectAfter() const { return fSelectAfter; }

    // --- drags and the clipboard ---
    // A drop on a pane: files go up on the remote pane; remote rows on the
    // local pane name the folder the download (at the drag's end) goes to.
    bool HasReceivedDrag(CBrowser* pane, void* drag, DataBrowserItemID item) override;
    // The head of an upload started by a drop (on a folder row: into it).
    bool AddInfoItem(CBrowser* pane, DataBrowserItemID item, const char* firstName, int count);
    // A drag out of the remote pane has ended with a drop somewhere.
    void DragWasReceived(CBrowser* pane, void* drag) override;
    bool AcceptDragForNoItem(CBrowser* pane) override;
    // Whether the folder is the "files" folder of the user's home Trash.
    static bool IsTrashFolder(const FSSpec& folder);
    // 'copp': the focused pane's folder or selection as addresses.
    void CopyPath();
    // The remote or local folder's address (no pane), or the addresses of
    // the pane's selected rows, one a line, as clipboard text.
    void CopyPath(bool remote, CBrowser* pane);

    // --- layout and columns ---
    std::int16_t GetBrowserViewWidth(ControlRef list) const;
    std::int16_t GetBrowserColumnsWidth(ControlRef list) const;
    void SetColumnsOptimumSize();
    void SetColSizes(DataBrowserPropertyID column, std::int16_t remoteWidth, std::int16_t localWidth,
                     std::int16_t remoteExtra, std::int16_t localExtra);
    void StoreCol(int index);
    // Hides (show false) or shows a column of both lists, the name column taking or giving the room.
    void ShowColumn(int index, bool show);
    void ChangeRemoteDir();
    void ChangeTransferType();
    std::int16_t TransferType() const { return fTransferType; }
    // The transfer type chosen on the window, as a transfer command takes it.
    ETransferType CurrentTransferType() const { return static_cast<ETransferType>(fTransferType); }
    // At quit: the running command stops as the stop button stops it, and
    // the connection closes once it has ended.
    void StopForQuit();
    // What the running command works on, for the question before a quit:
    // the file of a transfer (else the status text), the window's title and
    // its folder ("a.txt (Brimfile: Site, /pub)").
    std::string RunningText() const;

    // The main window activated last (null when it has gone).
    static CMainWindow* LastActive() { return sLastActive; }

    // --- for the window list and tests ---
    int Session() const { return fSession; }
    CFtpClient& FtpClient() { return *fFtpClient; }
    CBrowser* RemoteBrowser() const { return fRemoteBrowser; }
    CBrowser* LocalBrowser() const { return fLocalBrowser; }
    const FSSpec& LocalDir() const { return fLocalDir; }
    void SetLocalDir(const FSSpec& dir) { fLocalDir = dir; }
    const YString& RemoteDir() const { return fRemoteDir; }
    ECommands RunningCommand() const { return CommandCode(fRunning); }
    // The command the window started and that has not yet ended (cmd::NONE
    // when none), as it was started.
    const Command& Running() const { return fRunning; }
    // Whether a command is kept to run again after a reconnect.
    bool HasKeptCommand() const { return fKept.has_value(); }
    bool TimerEnabled() const { return fTimerEnabled; }
    void EnableTimer(bool on);
    // When the poll fires next on the loop's clock; RunLoop::kForever while
    // no command runs (the poll then rests).
    double NextPoll() const;
    bool TimerNoopEnabled() const { return fNoopTimerEnabled; }
    void EnableNoopTimer(bool on) { fNoopTimerEnabled = on; }
    const CServerInfo& ServerInfo() const { return fServerInfo; }
    std::int16_t HelpTags() const { return fHelpTags; }
    bool HasKeepAliveTimer() const { return fKeepAliveTimer != nullptr; }
    int LocalRefreshCount() const { return fLocalRefreshCount; }
    CommandID MenuCommand() const { return fMenuCommand; }
    ControlRef Control(std::int32_t id) const;
    std::string StatusText() const;
    std::string TimeLeftText() const;
    std::uint16_t MinWidth() const { return fMinWidth; }
    bool Reversed() const { return fReversed; }
    int RemoteSizeCount() const { return static_cast<int>(fRemoteSizes.size()); }
    int LocalSizeCount() const { return static_cast<int>(fLocalSizes.size()); }
    bool CounterRunning() const { return fCounterRunning; }
    int EditorReopenCount() const { return fEditorReopenCount; }
    // The distances measured from the interface file (Layout).
    struct Layout {
        std::int16_t statusBottom = 0, timeLeftBottom = 0, progressBottom = 0, buttonsBottom = 0, listsBottom = 0;
        std::int16_t listRight = 0, rightControlRight = 0, cornerRight = 0, cornerBottom = 0;
        std::int16_t listGap = 0, fullPathFromList = 0, popupToUp = 0, upToHome = 0, driveToPopup = 0;
        std::int16_t remoteSizeWidth = 0, remoteDateWidth = 0, localSizeWidth = 0, localDateWidth = 0;
    };
    const Layout& GetLayout() const { return fLayout; }
    // The program's icon ("Brimfile.png"), null without one.
    static platform::Ref<platform::ui::Image> ProgramIcon();

private:
    void TakeOverPreferences(const PrefsSettings& prefs, bool atCreate);
    // 605 x 250 with the local pane, 465 x 250 without.
    void ApplyMinSize();
    void AfterLogin();
    void RemoveKeepAliveTimer();
    void InstallKeepAliveTimer();
    void SetStatus(const std::string& utf8);
    void SetStatusKey(const char* key);
    void SetControlEnabled(ControlRef control, bool enable);
    void SetRemotePathText(const std::string& utf8);
    void SetWindowMenuItemText(const std::string& text);
    void DisconnectedTitle();
    void ListLocalPane(const char* select);
    // Out of the window list and the window count (once).
    void Unlist();
    // The last step of a handler that closes the window.
    void AskOwnerToClose();
    void ShowCommandError();
    // "\"name\" did not come through whole." for the file of the last transfer
    // that failed; empty when none did.
    std::string FailedFileText() const;
    // "3 links were not transferred." after a download that left links
    // out; empty when it left none.
    std::string LinksLeftText() const;
    void RemoteSizeFinished(BrimfileError error);

    // --- what follows each command (CMainWindowFollowUp.cpp) ---
    // How a command ended, as its follow-up sees it.
    struct Outcome {
        BrimfileError error = FtpNoErr;
        int replyClass = 0;               // of the command's last reply
        Then then = Then::kNothingMore;   // given when it was started
        bool ok() const { return error == FtpNoErr; }
    };
    // One follow-up per command, run by FinishAsyncCommand when the command
    // has ended without losing its connection. What each starts next:
    //   CONN        LOGN (or the disconnected state after a failure)
    //   LOGN        AfterLogin: CWD into the site's folder, else LIST; or
    //               the outside editor's upload
    //   LIST        PWD when the listing did not say its folder
    //   CWD         LIST; the kept command in the folder of its reconnect;
    //               nothing after a download's return to the folder; the
    //               outside editor's upload
    //   CDUP, MKD, REN                  LIST
    //   GET, PUT, RMV, PUTBBE           CWD back into the remote folder (or
    //                                   LIST) when the remote side changed
    //   PERM        LIST when it may have changed the shown folder
    //   CDIFDIR     LIST; GET of the selection when the link leads to a file
    //   GDEFP       the default-permissions dialog ('dULp') on success
    //   PWD, GETBBE, SIZE, FIND, SDEFP, NOOP, NONE       nothing
    void After(const cmd::NONE&, const Outcome&) {}
    void After(const cmd::CONN&, const Outcome& outcome);
    void After(const cmd::LOGN&, const Outcome& outcome);
    void After(const cmd::LIST&, const Outcome& outcome);
    void After(const cmd::CWD&, const Outcome& outcome);
    void After(const cmd::CDUP&, const Outcome& outcome);
    void After(const cmd::PWD&, const Outcome& outcome);
    void After(const cmd::GET&, const Outcome& outcome);
    void After(const cmd::PUT&, const Outcome& outcome);
    void After(const cmd::MKD&, const Outcome& outcome);
    void After(const cmd::RMV&, const Outcome& outcome);
    void After(const cmd::REN&, const Outcome& outcome);
    void After(const cmd::SIZE&, const Outcome& outcome);
    void After(const cmd::FIND&, const Outcome& outcome);
    void After(const cmd::PERM&, const Outcome& outcome);
    void After(const cmd::SDEFP&, const Outcome& outcome);
    void After(const cmd::GDEFP&, const Outcome& outcome);
    void After(const cmd::GETBBE&, const Outcome& outcome);
    void After(const cmd::PUTBBE&, const Outcome& outcome);
    void After(const cmd::CDIFDIR&, const Outcome& outcome);
    void After(const cmd::NOOP&, const Outcome&) {}
    // The end of GET, PUT, RMV and PUTBBE: the local pane listed again, and
    // the remote folder when the command changed it.
    void AfterTransfer(bool download, const Outcome& outcome);
    // The folder the engine named (LIST, PWD) shown as the remote folder.
    void ShowRemoteFolder();
    void MeasureLayout();
    void MoveDownControl(ControlRef control, std::int16_t distance, double height);
    void ListLocalFolder(const FSSpec& folder, const char* select);
    // Copies of the selected entries but "..", in their order.
    std::vector<FileInfoRef> SelectedCopies(CBrowser* pane) const;
    bool RunNameDialog(const char* name, const std::string& prompt, const char* titleKey, YString* macName,
                       std::string* utf8Name);
    // The calls into the information and permission windows.
    bool OpenInfoWindow(CBrowser* pane, DataBrowserItemID row);
    bool RunUmaskSheet(std::uint32_t initial, std::string* entered);
    void MeasureColumns();
    void MarkWindowMenuItem(bool mark);

    CBrowser* fRemoteBrowser = nullptr;
    CBrowser* fLocalBrowser = nullptr;
    std::unique_ptr<CFtpClient> fFtpClient;

    ControlRef fLocalList = nullptr, fRemoteList = nullptr, fRemotePathText = nullptr, fLocalPathText = nullptr,
               fCopyButton = nullptr, fProgressBar = nullptr, fStatusText = nullptr, fStopButton = nullptr,
               fRefreshButton = nullptr, fTransferButton = nullptr, fSitesButton = nullptr, fLocalPopup = nullptr,
               fRemotePopup = nullptr, fCorner = nullptr, fRightControl = nullptr, fFullPathBox = nullptr,
               fTimeLeft = nullptr, fLocalUpButton = nullptr, fRemoteUpButton = nullptr, fLocalHomeButton = nullptr,
               fRemoteHomeButton = nullptr, fDriveButton = nullptr;

    platform::Ref<platform::Timer> fPollTimer, fHelpTagTimer, fActivateTimer, fKeepAliveTimer, fCounterTimer;
    // Held while the window lives; posted calls keep a weak reference.
    std::shared_ptr<CMainWindow*> fAlive;
    bool fTimerEnabled = false;
    bool fNoopTimerEnabled = false;
    Command fRunning;                      // see Running()
    Then fThen = Then::kNothingMore;       // given with fRunning
    ECommands fRefusedCommand = cmdNONE;   // noted only: a refused request is not replayed

    CServerInfo fServerInfo;
    CFileInfoList fLocalList_;
    CFileInfoList fRemoteList_;
    CFileInfoList fTransferList;
    std::int16_t fProgressPending = 1;
    YString fRemoteDir;
    FSSpec fLocalDir = FSSpec::Special(FSSpec::kVolumeList);
    YString fRemoteHomeDir;

    bool fConfirmCopy = false, fShowAliases = false, fShowDotFiles = false, fShowLocal = true, fAskOnExist = false,
         fShowInvisible = false;
    std::int16_t fNewConnMode = 2;
    std::int16_t fTransferType = kTransferAuto;
    std::string fTimeLeftText, fSecShortText;
    std::string fSelectAfter, fSavedSelectAfter;
    // The command that failed on a lost connection and is kept for a re-run:
    // it runs again only on the connection it was started on (address with
    // its port, user), in its folder, right after that reconnect; any
    // failure, another connection or another command drops it.
    struct KeptCommand {
        Command command;                  // as the engine's run left it
        Then then = Then::kNothingMore;   // what follows it
        YString addr, user;               // the connection it belongs to
        YString folder;                   // the remote folder it ran in
        bool inFolder = false;            // the reconnect is changing into its folder
    };
    std::optional<KeptCommand> fKept;
    void DropKeptCommand();
    // Starts the kept command, which is then no longer kept.
    void RunKeptCommand();
    static bool RefusedHere(BrimfileError error);
    // A question of the worker was shown during the running command: the
    // user has heard of its trouble already.
    bool fToldUser = false;
    // Drops the kept command unless the command is a step of its reconnect.
    void KeepOrDropKeptCommand(const Command& command);
    int fRateCountdown = 0;
    std::string fCurrentFileText, fBytesText;   // the status line of a transfer
    std::string fCopyFont;
    int fSession = 0;
    bool fProxyIcon = false;
    int fConnectKind = 0;
    std::int16_t fFirstLayout = 1;
    std::int16_t fHelpTags = 1;
    std::int16_t fActivateRefresh = 1;
    bool fReversed = false;
    // The outside editor's upload under way (see StartEditorUpload): made
    // when the editor saved the file, dropped once the upload has ended
    // and the window is back in its folder, or the connection was lost.
    struct EditorUpload {
        FSSpec file;
        YString remoteDir;   // the file's folder; empty once the window changed into it
        ETransferType type = kTransferAuto;
        CFileInfoList list;   // the head (the file's folder) and the file
    };
    std::optional<EditorUpload> fEditorUpload;
    // The upload of the job's file, and what follows it.
    void UploadEditorFile(Then then);
    std::int16_t fKeepSec = 0;
    struct MainWndTables {
        std::array<CConfig::SConfig, 13> t16;
        std::array<CConfig::SConfig, 2> t32;
    };
    MainWndTables SettingsTables();
    Rect fSavedBounds;
    std::int16_t fRemoteColumns[3] = {0, 0, 0};
    std::int32_t fRemoteSort = 0;
    std::int16_t fLocalColumns[3] = {0, 0, 0};
    std::int32_t fLocalSort = 0;
    // The order of each list's sort column: 1 increasing, 2 decreasing
    // (0: increasing, as when never stored).
    std::int16_t fRemoteSortOrder = 0;
    std::int16_t fLocalSortOrder = 0;
    std::int16_t fWndSize = 1;
    bool fBoundsStored = false;   // "MainWnd" holds the window's rectangle
    CommandID fMenuCommand = 0;   // the command of the window's Window-menu item
    Layout fLayout;
    std::vector<SizeRequest> fRemoteSizes, fLocalSizes;
    std::unique_ptr<CLocalCounter> fLocalCounter;
    bool fCounterRunning = false;
    // The find window (held by the window owner; this window destroys it
    // when it goes, and the find window clears this pointer when it goes)
    // and the information windows (held by the window owner too, and
    // asked for only while they are open).
    CFindWnd* fFindWnd = nullptr;
    CGetInfo* fPermInfoWnd = nullptr;
    std::array<CGetInfo*, 5> fInfoWnds{};
    int fEditorReopenCount = 0;
    std::optional<Answer> fLastAnswer;
    bool fInQuestion = false;   // a question of the worker is being shown
    int fLocalRefreshCount = 0;
    // Changes on disk of the shown local folder (fLocalWatched).
    std::unique_ptr<platform::FileSaveWatcher> fLocalWatcher;
    std::string fLocalWatched;
    bool fCounted = true;   // in sWindowCount (and the window list when listed)
};

}   // namespace brimfile
