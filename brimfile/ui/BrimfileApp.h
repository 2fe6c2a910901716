// The program above its main windows: start-up, the application's command
// handler (new windows, the about window, the preferences, the site list),
// the list of open main windows, the hand-over of a file saved in the
// outside editor, the hidden information alert and the exit. Main thread
// only.
#pragma once

#include "brimfile/ui/BBEditInfo.h"
#include "brimfile/ui/CServerInfo.h"

#include "platform/ui/CommandEvent.h"

#include <memory>
#include <string>
#include <vector>

namespace brimfile {

class CServerListWnd;

class CMainWindow;
struct PrefsSettings;
struct VolumeEventInfo;

constexpr int kMaxMainWindows = 25;

// The whole program: steps 1 to 11 of the start, the run, the exit.
// 0 after a normal run, -1 when "main", its menu bar, "others" or the
// first window cannot be made (the loop does not run then).
int BrimfileMain(int argc, char** argv);

// Loads the menu bar "MainMenu" of "main" and the numbered menus, and
// takes items 5 and 6 out of the Window menu (103); false without them.
bool LoadMenuBar();
// Lets go of the menu bar and the numbered menus (at the end of the run).
void UnloadMenuBar();

// The application's command handler: 'conn', 'pref', 'abou', 'neww',
// 'conX', 'svbb' and the windows' own Window-menu items; raw keys go to the
// hidden sequence first. Always passes the event on afterwards.
bool BrimfileCommandInterceptor(platform::ui::CommandEvent& event);

// --- the window list ---
void AddToWndList(CMainWindow* window);
void RemoveMeFromWndList(CMainWindow* window);
void RemoveWndList();
std::vector<CMainWindow*> WindowList();   // the listed windows, newest first
bool BringWndToFront(CMainWindow* window);
CMainWindow* FindActiveConnection(const CServerInfo* site);
void SetPreferences(const PrefsSettings* prefs);
void NotifyOfVolume(const VolumeEventInfo& event);
// Opens a main window that connects to the site (no window limit here).
CMainWindow* NewWindowConnection(const CServerInfo* site);
// 'neww', 'conX', 'svbb': a new window unless 25 are open ("NoMoreWnd").
CMainWindow* NewMainWindow();
bool IsAddressBookOpen();
// The site list window on the screen (a closed one writes its list first), or null.
CServerListWnd* OpenAddressBook();

// --- quitting ---
// Before a quit: one question naming every command still running in any
// main window; Yes stops them all as the stop button would (no partial file
// is left) and answers true. True at once when nothing runs, or when the
// quit was asked by a termination signal (nothing is asked then).
bool ConfirmQuitAll();
// Stops the command of every main window (no question).
void StopAllForQuit();
// A termination signal (SIGTERM, SIGHUP) quits as Quit does, without a
// question: settings written, commands stopped, status 0.
void QuitOnSignal();
// The main window the user worked in last, when it is neither connected
// nor running a command; null otherwise.
CMainWindow* IdleUnconnectedWindow();

// Volume events: a watcher of the mount table (the system's, or a copy a
// test edits) whose mount and unmount notifications go to every listed
// window (NotifyOfVolume). Starting again replaces the watcher.
void StartVolumeWatch(const std::string& mountInfoPath);
void StopVolumeWatch();

// The record waiting for a new window to upload it ('svbb').
extern std::unique_ptr<BBEditInfo> gBBEInfo;
// The outside editor saved a file: upload it through an idle window
// connected as its site and user, or through a new one.
int BBEditCallback(const BBEditInfo* info);

// The hidden information alert: the letters "BRIMFL" typed with the
// platform's Control modifier in a row.
void CheckEck(const platform::ui::CommandEvent& event);
void DialogInfo();
int HiddenSequencePosition();
// How often the alert was shown (tests).
int DialogInfoCount();

// The program's icon ("Brimfile.png" of the first localization that holds
// it); "" when none.
std::string RegisterIcon();

}   // namespace brimfile
