#include "brimfile/ui/BrimfileApp.h"

#include "brimfile/ui/AppPreferences.h"
#include "brimfile/ui/CAboutWnd.h"
#include "brimfile/ui/CClientReaper.h"
#include "brimfile/ui/CMainWindow.h"
#include "brimfile/ui/CPrefsWnd.h"
#include "brimfile/ui/PrefsSettings.h"
#include "brimfile/ui/CQuestionWnd.h"
#include "brimfile/ui/CServerListWnd.h"
#include "brimfile/ui/CWindow.h"
#include "brimfile/ui/ExternalEditor.h"
#include "brimfile/ui/WindowOwner.h"

#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/TerminationSignals.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowZoom.h"
#include "platform/workspace/Volumes.h"

#include <algorithm>
#include <cctype>
#include <list>

namespace brimfile {

using platform::ui::CommandEvent;
using platform::ui::CommandEventKind;

std::unique_ptr<BBEditInfo> gBBEInfo;

namespace {

// Nodes stay until the end; a destroyed window only empties its slot.
std::list<CMainWindow*>& Nodes() {
    static std::list<CMainWindow*> nodes;
    return nodes;
}

constexpr char kHiddenSequence[] = "BRIMFL";
bool sQuitConfirmed = false;       // the question before a quit was answered Yes
bool sQuitWithoutAsking = false;   // a termination signal asked for the quit
int sHiddenPosition = 0;
int sDialogInfoCount = 0;

}   // namespace

void AddToWndList(CMainWindow* window) { Nodes().push_front(window); }

void RemoveMeFromWndList(CMainWindow* window) {
    auto& nodes = Nodes();
    auto it = std::find(nodes.begin(), nodes.end(), window);
    if (it != nodes.end()) *it = nullptr;
}

void RemoveWndList() { Nodes().clear(); }

std::vector<CMainWindow*> WindowList() {
    std::vector<CMainWindow*> out;
    for (CMainWindow* w : Nodes())
        if (w) out.push_back(w);
    return out;
}

bool BringWndToFront(CMainWindow* window) {
    for (CMainWindow* w : WindowList())
        if (w == window) {
            w->Show(false);
            return true;
        }
    return false;
}

CMainWindow* FindActiveConnection(const CServerInfo* site) {
    for (CMainWindow* w : WindowList())
        if (w->IAmConnectedAs(site)) return w;
    return nullptr;
}

void SetPreferences(const PrefsSettings* prefs) {
    for (CMainWindow* w : WindowList()) w->Preferences(prefs);
}

void NotifyOfVolume(const VolumeEventInfo& event) {
    for (CMainWindow* w : WindowList()) w->VolumeEvent(event);
}

CMainWindow* NewWindowConnection(const CServerInfo* site) {
    auto* window = WindowOwner::Shared().Adopt(std::make_unique<CMainWindow>());
    // A window whose Create fails stays listed and is never shown.
    bool created = window->Create();
    AddToWndList(window);
    if (created) window->ConnectFtpClient(site);
    return window;
}

CMainWindow* NewMainWindow() {
    if (CMainWindow::sWindowCount >= kMaxMainWindows) {
        CQuestionWnd::ShowQuestion("NoMoreWnd", kBtnOK, std::to_string(kMaxMainWindows).c_str(), -1);
        return nullptr;
    }
    auto* window = WindowOwner::Shared().Adopt(std::make_unique<CMainWindow>());
    window->Create();
    AddToWndList(window);
    return window;
}

bool IsAddressBookOpen() {
    // A site list the user closed writes its list now: the caller reads it next.
    auto& owner = WindowOwner::Shared();
    if (sAddrBook && owner.Closing(sAddrBook)) owner.Destroy(sAddrBook);
    return sAddrBook != nullptr;
}

CServerListWnd* OpenAddressBook() { return IsAddressBookOpen() ? sAddrBook : nullptr; }

bool ConfirmQuitAll() {
    if (sQuitConfirmed) return true;
    std::string running;
    for (CMainWindow* w : WindowList()) {
        if (w->RunningCommand() == cmdNONE || w->RunningCommand() == cmdNOOP) continue;
        if (!running.empty()) running += "\n";
        running += w->RunningText();
    }
    if (!running.empty() && !sQuitWithoutAsking &&
        CQuestionWnd::ShowQuestion("MsgQuitAll", kBtnOK | kBtnNo, running.c_str(), -1) != kBtnOK)
        return false;
    sQuitConfirmed = true;
    StopAllForQuit();
    return true;
}

void StopAllForQuit() {
    for (CMainWindow* w : WindowList()) w->StopForQuit();
}

void QuitOnSignal() {
    sQuitWithoutAsking = true;
    // The quit goes through the window the user worked in last, as Ctrl+Q
    // would: it writes its settings on the way out.
    std::vector<CMainWindow*> windows = WindowList();
    CMainWindow* w = CMainWindow::LastActive();
    if (std::find(windows.begin(), windows.end(), w) == windows.end()) w = windows.empty() ? nullptr : windows.front();
    if (w && w->GetWindowRef()) {
        CWindow::SendCommandEventTo(commandCode("quit"), w->GetWindowRef(), 0);
    } else {
        ConfirmQuitAll();
        platform::ui::Application::shared().terminate();
    }
}

namespace {

// The display went away: what a quit writes is written all the same (the
// window worked in last ends the run, as after Ctrl+Q), with no question
// and nothing shown.
void QuitWithoutDisplay() {
    sQuitWithoutAsking = true;
    std::vector<CMainWindow*> windows = WindowList();
    CMainWindow* w = CMainWindow::LastActive();
    if (std::find(windows.begin(), windows.end(), w) == windows.end()) w = windows.empty() ? nullptr : windows.front();
    StopAllForQuit();
    auto& owner = WindowOwner::Shared();
    if (w) {
        w->QuitApplication();
        owner.Destroy(w);   // writes its settings
    }
    gBBEditor.reset();
    StopVolumeWatch();
    if (sAddrBook) owner.Destroy(sAddrBook);   // writes the site list
    CClientReaper::Shared().DisconnectAll();
    SynchronizeAppPreferences();
}

}   // namespace

CMainWindow* IdleUnconnectedWindow() {
    CMainWindow* last = CMainWindow::LastActive();
    for (CMainWindow* w : WindowList())
        if (w == last) return w->RunningCommand() == cmdNONE && !w->FtpClient().Connected() ? w : nullptr;
    return nullptr;
}

namespace {

struct VolumeWatch {
    std::unique_ptr<platform::MountWatcher> watcher;
    platform::NotificationCenter::Token mounted = 0, unmounted = 0;
};

VolumeWatch& Watch() {
    static VolumeWatch watch;
    return watch;
}

}   // namespace

void StartVolumeWatch(const std::string& mountInfoPath) {
    StopVolumeWatch();
    auto& center = platform::NotificationCenter::defaultCenter();
    auto observer = [](VolumeEventInfo::Kind kind) {
        return [kind](const platform::Notification& n) {
            NotifyOfVolume({kind, n.userInfo[platform::kDevicePathKey].stringValue()});
        };
    };
    // The observers go first, so no event of the new watcher is missed.
    Watch().mounted = center.addObserver(platform::kWorkspaceDidMountNotification, observer(VolumeEventInfo::kMounted));
    Watch().unmounted =
        center.addObserver(platform::kWorkspaceDidUnmountNotification, observer(VolumeEventInfo::kUnmounted));
    Watch().watcher = std::make_unique<platform::MountWatcher>(mountInfoPath);
}

void StopVolumeWatch() {
    auto& center = platform::NotificationCenter::defaultCenter();
    Watch().watcher.reset();
    center.removeObserver(Watch().mounted);
    center.removeObserver(Watch().unmounted);
    Watch().mounted = Watch().unmounted = 0;
}

int BBEditCallback(const BBEditInfo* info) {
    if (!info || !info->fServer) return 0;
    if (CMainWindow* w = FindActiveConnection(&*info->fServer)) {
        if (w->StartEditorUpload(info->fFile, info->fRemoteDir, info->fTransferType)) w->RunEditorUpload();
        return 0;
    }
    gBBEInfo = std::make_unique<BBEditInfo>(*info);
    CWindow::SendCommandEventToApp(commandCode("svbb"));
    return 0;
}

void CheckEck(const CommandEvent& event) {
    if (!(event.modifierFlags() & platform::ui::ControlKeyMask) || event.characters().empty()) return;
    unsigned char c = static_cast<unsigned char>(event.characters()[0]);
    // A Control-letter may arrive as its control code.
    if (c < 32) c = static_cast<unsigned char>(c + 64);
    c = static_cast<unsigned char>(std::toupper(c));
    if (c == static_cast<unsigned char>(kHiddenSequence[sHiddenPosition])) {
        if (++sHiddenPosition == static_cast<int>(sizeof kHiddenSequence - 1)) {
            sHiddenPosition = 0;
            DialogInfo();
        }
    } else {
        sHiddenPosition = 0;
    }
}

int HiddenSequencePosition() { return sHiddenPosition; }
int DialogInfoCount() { return sDialogInfoCount; }

void DialogInfo() {
    ++sDialogInfoCount;
    auto& bundle = platform::Bundle::main();
    std::string version = bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue();
    platform::ui::Alert::runPanel("Brimfile " + version, bundle.localizedString("InfoWhat"));
}

std::string RegisterIcon() {
    auto& bundle = platform::Bundle::main();
    for (const char* folder : {"English.lproj", "German.lproj", "French.lproj"}) {
        std::string path = bundle.resourcePath() + "/" + folder + "/Brimfile.png";
        if (platform::FileManager::exists(path)) return path;
    }
    return {};
}

bool BrimfileCommandInterceptor(CommandEvent& event) {
    if (event.kind() == CommandEventKind::RawKeyDown) {
        CheckEck(event);
        return false;
    }
    if (event.kind() != CommandEventKind::Command) return false;
    const CommandID code = event.command();
    if (code == commandCode("quit")) {
        // A quit that no main window took first (another window in front)
        // asks the same question; No keeps the program running.
        return !ConfirmQuitAll();
    }
    if (code == commandCode("pref")) {
        // The values are written back after OK and after Cancel alike (the
        // default-fonts button changes them at once).
        PrefsSettings settings = PrefsSettings::Load();
        {
            CPrefsWnd prefs(settings);
            if (prefs.Create()) {
                prefs.RunModal();
                if (prefs.Button() == 1) SetPreferences(&settings);
            }
        }
        settings.Save();
    } else if (code == commandCode("abou")) {
        CAboutWnd about;
        if (about.Create()) about.RunModal();
    } else if (code == commandCode("neww")) {
        NewMainWindow();
    } else if (code == commandCode("svbb")) {
        std::unique_ptr<BBEditInfo> info = std::move(gBBEInfo);
        if (info && info->fServer)
            if (CMainWindow* w = NewMainWindow()) {
                // The log-in runs the upload.
                w->StartEditorUpload(info->fFile, info->fRemoteDir, info->fTransferType);
                w->ConnectFtpClient(&*info->fServer);
            }
    } else if (code == commandCode("conn")) {
        auto& owner = WindowOwner::Shared();
        // A site list the user closed goes first (writing its list), and a
        // new one reads the list.
        if (sAddrBook && owner.Closing(sAddrBook)) owner.Destroy(sAddrBook);
        if (!sAddrBook) sAddrBook = owner.Adopt(std::make_unique<CServerListWnd>());
        // A window that cannot be built goes again (its destructor clears sAddrBook).
        if (!sAddrBook->Open(&sAddrBook)) owner.Destroy(sAddrBook);
    } else if (code == commandCode("conX")) {
        if (sAddrBook && sAddrBook->fChosen) {
            CServerInfo site = *sAddrBook->fChosen;
            // The window the user worked in last takes the site when it is
            // neither connected nor busy; otherwise a new window does.
            CMainWindow* w = IdleUnconnectedWindow();
            if (!w) w = NewMainWindow();
            if (w) {
                BringWndToFront(w);
                w->ConnectFtpClient(&site);
            }
        }
    } else if (code == commandCode("xmin")) {
        // Minimize: the window the command came from, else the key window, goes to the task bar.
        platform::ui::Window* w = event.window();
        if (!w) w = platform::ui::Application::shared().keyWindow();
        if (w) w->miniaturize();
    } else if (code == commandCode("zoom")) {
        // Zoom: the window goes between the size its user gave it and the
        // size that fits the screen.
        platform::ui::Window* w = event.window();
        if (!w) w = platform::ui::Application::shared().keyWindow();
        if (w) platform::ui::zoomWindow(*w);
    } else if (code == commandCode("fron")) {
        platform::ui::bringAllWindowsToFront();
    } else if (gOSVer <= 0x100F && code != 0) {
        for (CMainWindow* w : WindowList())
            if (w->MenuCommand() == code) BringWndToFront(w);
    }
    return false;
}

namespace {
// The interface files of the menu bar and the numbered menus: they stay
// while the program runs, and go before the toolkit does.
std::vector<platform::Ref<platform::ui::InterfaceFile>>& MenuFiles() {
    static std::vector<platform::Ref<platform::ui::InterfaceFile>> files;
    return files;
}
}   // namespace

void UnloadMenuBar() {
    platform::ui::Application::shared().setMainMenu(nullptr);
    MenuFiles().clear();
}

bool LoadMenuBar() {
    std::string error;
    auto& files = MenuFiles();
    files.clear();
    auto mainFile = platform::ui::InterfaceFile::load("main", nullptr, &error, "MainMenu");
    if (!mainFile) return false;
    auto menuBar = mainFile->object<platform::ui::Menu>("MainMenu");
    if (!menuBar) return false;
    files.push_back(mainFile);
    platform::ui::Application::shared().setMainMenu(menuBar);
    for (const char* name : {"MENU 128", "MENU 129", "MENU 130", "MENU 131"})
        if (auto more = platform::ui::InterfaceFile::load("main", nullptr, &error, name)) files.push_back(more);
    // Items 5 and 6 of the Window menu stand for the system's window list:
    // the windows add their own items instead.
    if (auto windowMenu = platform::ui::Menu::menuWithNumber(103)) {
        if (windowMenu->numberOfItems() >= 5) windowMenu->removeItemAtIndex(4);
        if (windowMenu->numberOfItems() >= 5) windowMenu->removeItemAtIndex(4);
    }
    return true;
}

int BrimfileMain(int argc, char** argv) {
    (void)argc;
    (void)argv;
    auto& app = platform::ui::Application::shared();
    std::string icon = RegisterIcon();
    if (!LoadMenuBar()) return -1;
    auto menuBar = app.mainMenu();
    // "others" must be there before the first window.
    if (!platform::Bundle::main().pathForResource("others", "interface").size()) return -1;
    auto& owner = WindowOwner::Shared();
    auto* first = owner.Adopt(std::make_unique<CMainWindow>());
    AddToWndList(first);
    CWindow::sNibName = "others";
    first->Create();
    menuBar->setCommandEnabled(commandCode("pref"), true);
    if (!icon.empty())
        if (auto item = menuBar->itemWithCommand(commandCode("abou")))
            item->setImage(platform::ui::Image::fromFile(icon));
    platform::ui::setApplicationCommandHandler(BrimfileCommandInterceptor);
    StartVolumeWatch(platform::kSystemMountInfoPath);
    gBBEditor = std::make_unique<ExternalEditor>(BBEditCallback);
    platform::watchTerminationSignals([](int) { QuitOnSignal(); });
    platform::ui::Application::setDisplayLostHandler(QuitWithoutDisplay);
    app.run();
    platform::ui::Application::setDisplayLostHandler(nullptr);
    platform::stopWatchingTerminationSignals();
    // Nothing runs on after the end: a command still running stops as the
    // stop button would stop it.
    StopAllForQuit();
    // The window that ended the run asked its owner to close it: it goes
    // now, writing its settings, before anything else of the end.
    owner.DestroyClosing();
    gBBEditor.reset();
    StopVolumeWatch();
    platform::ui::setApplicationCommandHandler(nullptr);
    if (sAddrBook) owner.Destroy(sAddrBook);   // writes the site list
    CClientReaper::Shared().DisconnectAll();
    SynchronizeAppPreferences();
    // The main windows still open (and their find and information windows)
    // stay held and are not destroyed: their destructors would write
    // "MainWnd" over the settings of the window that ended the run.
    RemoveWndList();
    // Menus that were shown (the panes' context menu among them) hold
    // toolkit windows, which must go while the toolkit is still whole.
    UnloadMenuBar();
    return 0;
}

}   // namespace brimfile
