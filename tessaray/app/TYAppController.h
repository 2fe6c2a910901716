// The application controller of Tessaray: the application's delegate, the
// program's side of the model's and the viewers' controller interfaces, the
// launch, the process-wide globals, the alerts, and the services the
// documents, the viewers and the outside world ask of the program.
// One instance, made by the main interface file. Main thread unless said.
#pragma once

#include "tessaray/foundation/NSFileManagerAdditions.h"
#include "tessaray/filetypes/TYAppScanPanel.h"
#include "tessaray/framework/ui/ZNAppController.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "platform/core/Format.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Object.h"
#include "platform/core/URL.h"
#include "platform/core/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/MenuItem.h"
#include "tessaray/views/TYViewerAppController.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {
class MountWatcher;
}   // namespace platform

namespace platform::ui {
class Box;
class Button;
class Menu;
class MenuItem;
class Panel;
class Pasteboard;
class PopUpButton;
class TextField;
class TextView;
class Window;
}   // namespace platform::ui

namespace tessaray {

class TYFileSystemRep;
class TYGlobalPrefManager;
class TYConnPrefManager;
class TYInspectorController;
class TYLocalFileSystemRep;
class TYMenuEditManager;

// ===== launch: globals ======================================================

// Set once on the main thread by initGlobals (the rest is the model's
// TYGlobals: appDelegate, appDefaults, workspace, processPanelManager,
// ignoreFiles, the locks; and the views' viewer globals).
extern bool _fileManager;   // set when initGlobals has run
extern platform::NotificationCenter* _TYNotificationCenter;
extern std::thread::id mainTYThread;        // the main thread: only it updates the displays
extern std::string _localTempDir;           // the private temporary folder (0700)
extern platform::Dictionary suffixDict;     // TYSuffixMappings of the app defaults
extern platform::Dictionary typeDict;       // TYTypeMappings of the app defaults
extern platform::ui::Color _textSelColor;   // the sixth drawing colour
extern int _hadGlobalDict;                  // cleared when GlobalDefaults.xml is unreadable
extern std::mutex forkLock;
extern std::string _topLevelError;   // reason of the last uncaught exception

// The site class of a protocol: makes a new, not yet loaded site. Site
// classes are found by the names of "ProtocolClassMappings.xml" in the
// platform's class registry.
using TYFileSystemRepClass = std::function<platform::Ref<TYFileSystemRep>()>;

// What the launch does to end the program; tests replace both.
struct TYLaunchExits {
    std::function<void()> terminate;   // the quit sequence (Application::terminate)
    std::function<void(int)> exit;     // leaves the process with the status
};
TYLaunchExits& launchExits();

// The login panel's site kinds: the tags of its kind pop-up.
enum TYLoginKind : int { TYLoginFTP = 1, TYLoginPublicFTP = 2, TYLoginSSH = 3, TYLoginSFTP = 4, TYLoginUNIX = 5 };

class TYAppController : public ZNAppController,
                        public TYAppControllerBase,
                        public TYViewerAppController,
                        public platform::ui::WindowDelegate,
                        public platform::ui::TextFieldDelegate,
                        public platform::ui::MenuItemValidation {
public:
    TYAppController();
    ~TYAppController() override;

    // ===== launch ===========================================================

    // The class initialisers: the application's (the locks; nothing to do
    // here) and the controller's (registers GlobalDefaults.xml with the
    // computed defaults). Run once by main before the interface file loads.
    static void initializeApplicationClass();
    static void initializeClass();
    // The registered defaults for a dictionary read from GlobalDefaults.xml.
    static platform::Dictionary computedDefaults(platform::Dictionary fileDefaults);
    // Registers the controller class for the interface files.
    static void registerClass();

    static std::string shortVersion() { return "3.0.8"; }
    std::string appVersion() const override { return "3.0.8 August 2002"; }
    static char majorVersion() { return '3'; }
    static char minorVersion() { return '0'; }
    static char revisionVersion() { return '8'; }

    void awakeFromInterface(platform::ui::InterfaceFile& file) override;
    void applicationWillFinishLaunching() override;
    void applicationDidFinishLaunching() override;

    // Answers 1; 0 when it has ended the program (the protocol map is empty
    // or the private temporary folder unusable), and launch stops there.
    int initGlobals();
    // Ends the watching of the mount table (its thread posts to the main
    // loop): called once the main loop has ended, before the process exits.
    void stopWatchingMounts();
    void setGlobalColors();
    std::string documentDirectory() override;
    // The site class of a protocol name; nullptr after "Cannot find class object for %@".
    TYFileSystemRepClass classObjectForProtocol(const std::string& protocol);
    platform::Ref<TYFileSystemRep> getLocalViewer(int flag) override;
    void localViewer(const platform::Ref<platform::Object>& sender);
    // The local disk site when it exists (nothing is made).
    platform::Ref<TYFileSystemRep> localSite() const { return localViewer_; }
    void localViewerDidRelease() override;
    // The menus live in the windows: a site's viewers going as the last
    // windows would leave the program running with no way on. Once the
    // closing windows are gone, the login panel (with its menus) comes up
    // when no other viewer window is left (not while quitting).
    void siteDidClose() override;
    // Whether a viewer window of an open site or the login panel is on
    // screen (miniaturized counts): the user has a way on.
    bool hasViewerWindowOrLoginPanel();
    int usesFirewallToolkit() const;
    int usesSocksProxy() const;
    // The mount table whose changes become the workspace's mount and unmount
    // notifications, watched from initGlobals on, and the one the local site
    // reads its volumes from: the system's unless a test gives a copy before
    // launch.
    static std::string mountTablePath();
    static void mountTablePath(std::string path);

    // The login panel (the empty panel of newDocument:).
    platform::Ref<ZNDocumentClass> newDocument(const platform::Ref<platform::Object>& sender) override;
    platform::Ref<platform::ui::Window> loginPanel() override;

    platform::ui::Font font() override;
    platform::ui::Font italicFont() override;
    void beep() override;

    const platform::Dictionary& protocolMappings() const { return protocolMappings_; }
    const std::string& defaultsPath() const { return defaultsPath_; }
    platform::Ref<platform::ui::Button> repeatButton() const { return repeatButton_; }
    platform::Ref<platform::ui::Menu> appDockMenu() const { return appDockMenu_; }
    platform::Ref<platform::ui::Panel> appListPanel() const { return appListPanel_; }
    platform::Ref<platform::ui::TextView> appListEditText() const { return appListEditText_; }
    platform::Ref<platform::ui::Panel> sshProxyPasswordPanel() const { return sshProxyPasswordPanel_; }
    platform::Ref<platform::ui::Menu> goMenu() const { return goMenu_; }
    platform::Ref<platform::ui::Menu> contextMenu() const { return contextMenu_; }
    platform::Ref<platform::ui::Window> infoPanel() const { return infoPanel_; }
    // Login panel controls (the log-in issue fills their behaviour).
    platform::Ref<platform::ui::TextField> remoteHostText() const { return remoteHostText_; }
    platform::Ref<platform::ui::TextField> remoteUserText() const { return remoteUserText_; }
    platform::Ref<platform::ui::TextField> remotePasswordText() const { return remotePasswordText_; }
    platform::Ref<platform::ui::TextField> remoteVisiblePasswordText() const { return remoteVisiblePasswordText_; }
    platform::Ref<platform::ui::PopUpButton> protocolPopup() const { return protocolPopup_; }
    // The site-preferences panel (where the preference panes ask their questions).
    platform::Ref<platform::ui::Panel> connPrefsPanel() const { return connPrefsPanel_; }

    // Controller calls that later issues fill; they do nothing yet.
    // The remote-edit folder's clean-up (the site's folder of copies; no
    // site: all of them): an error text, or "" when fine.
    virtual std::string
    cleanTempDirectoryForFSRep(const platform::Ref<TYFileSystemRep>& site);   // defined by the remote-editing share
    virtual void resetGlobalSSHClientPaths() {}
    // The file-type services: the icon service's tables (the application
    // search when they are empty) and the default open application; the
    // model's icon, package and remote-edit calls (the file-types share).
    virtual void setupImageServerWithTypes();

    // ===== alerts ===========================================================

    int runAlertSheetInWindow(const platform::Ref<platform::ui::Window>& window, const std::string& title,
                              const std::string& defaultButton, const std::string& alternateButton,
                              const std::string& otherButton, int* repeat, const std::string& message,
                              const std::vector<platform::FormatArg>& arguments) override;
    int runAlertSheetForKey(const std::string& key, const std::string& title, const std::string& defaultButton,
                            const std::string& alternateButton, const std::string& otherButton, int* repeat,
                            const std::string& message, const std::vector<platform::FormatArg>& arguments) override;
    // The common body, with the finished text.
    int _runAlertSheetInWindow(const platform::Ref<platform::ui::Window>& window, const std::string& title,
                               const std::string& defaultButton, const std::string& alternateButton,
                               const std::string& otherButton, int* repeat, const std::string& text);
    // The uncaught-exception handler (any thread) and its report.
    void toplevelHandler(const std::string& reason);
    void errorReport();

    // ===== services (defined by the services share) =========================

    void updateDisplays() override;                                       // defined by the services share
    void updateWindows() override;                                        // defined by the services share
    platform::Ref<platform::ui::Window> currentViewerWindow() override;   // defined by the services share
    std::string docPathForHost(const std::string& host, const std::string& user,
                               const std::string& protocol) override;   // defined by the services share
    std::string currentDisplayID() override;                            // defined by the services share
    void currentDisplayID(const std::string& displayID) override;       // defined by the services share
    std::string defaultToolbarID() override;                            // defined by the services share
    using ZNAppController::setCurrentDoc;
    void setCurrentDoc(const platform::Ref<TYDisplayManager>& manager) override;      // defined by the services share
    platform::Ref<TYDisplayManager> currentDisplayManager() override;                 // defined by the services share
    void getProcessPanel(const platform::Ref<platform::Object>& sender) override;     // defined by the services share
    void getInspectorPanel(const platform::Ref<platform::Object>& sender) override;   // defined by the services share
    platform::Ref<platform::Object> globalDragSource() override;                      // defined by the services share
    void globalDragSource(const platform::Ref<platform::Object>& rep) override;       // defined by the services share
    platform::Ref<platform::Object> globalDragTarget() override;                      // defined by the services share
    void globalDragTarget(const platform::Ref<platform::Object>& rep) override;       // defined by the services share
    std::vector<std::string> externalDraggedPaths() override;                         // defined by the services share
    void externalDraggedPaths(const std::vector<std::string>& paths) override;        // defined by the services share
    void clearDragPaths() override;                                                   // defined by the services share
    platform::Ref<platform::ui::Menu>
    menuForRep(const platform::Ref<TYFileRep>& rep, const platform::Ref<TYDisplayManager>& manager,
               const platform::Ref<platform::ui::View>& view) override;   // the menus share: records the click
    void reRunLoginPanelFor(const platform::Ref<TYFileSystemRep>& site) override;    // defined by the opening share
    void launchNewConnection(const platform::Ref<TYFileSystemRep>& site) override;   // defined by the services share
    void queueInspectorUpdate() override;                                            // defined by the services share
    void reloadConnectionMenusLater() override;                                      // defined by the opening share
    // Converts the old site documents of the support folder.
    void convertTYDFiles();   // defined by the services share
    // First thing in main: hands each argument (URL or file) to a running
    // instance and answers the exit status; -1 when this process is to
    // become the instance (no instance answers): it then listens for
    // requests and keeps the arguments for openLaunchArguments.
    static int handArgumentsToRunningInstance(int argc, char** argv);   // defined by the services share
    // In main once the controller exists, before the loop runs: each kept
    // URL through openURLString (it waits for launch), each file through the
    // application's openFile.
    static void openLaunchArguments();   // defined by the services share
    // The login panel filled from an ftp URL (host, port, user, folder and
    // kind), for the user to log in; false when the panel is missing.
    bool openSiteURL(const std::string& url);
    // A viewer of the local disk on the folder; false when it is no folder.
    bool openLocalFolder(const std::string& path);
    // Runs fn once launch has finished (at once when it has): a request
    // met before then waits, in the default mode, for launch to end.
    static void whenLaunched(std::function<void()> fn);
    // Hands what waited for launch to the main loop (launch's last step).
    static void runWaitingForLaunch();

    // --- refresh, panels, documents and viewers ---
    void resetDisplays();
    // The global preferences panel: "GlobalPrefs" is loaded on first use
    // (it makes the manager), then the manager shows the panel. Answers the
    // manager (null when the interface file cannot be loaded).
    platform::Ref<TYGlobalPrefManager> getGlobalPrefsPanel(const platform::Ref<platform::Object>& sender);
    platform::Ref<TYGlobalPrefManager> globalPrefManager() const { return globalPrefManager_; }
    // The inspector: "InspectorPanel" is loaded on first use (it makes the
    // controller), which then gets setup. Null when the file cannot be
    // loaded. inspectorIfLoaded never loads it.
    platform::Ref<TYInspectorController> inspectorController();
    platform::Ref<TYInspectorController> inspectorIfLoaded() const { return inspectorController_; }
    // The inspector tab items of the menu (tags 411 to 413).
    void showInspectorTab(const platform::Ref<platform::Object>& sender);
    // 1 when the document list holds exactly that one site.
    int isLastConnection(const platform::Ref<TYFileSystemRep>& site);
    // Site documents: "host@user@protocol.tyd" ("host.tyd" without a user);
    // the path the site menus recorded for the name, else the support
    // folder's; "" without a support folder.
    std::string docNameForHost(const std::string& host, const std::string& user, const std::string& protocol);
    static std::string docExtension() { return "tyd"; }
    // Where the site menus found a document of that file name.
    void docPathForName(const std::string& fileName, const std::string& path) { docPathsDict_[fileName] = path; }
    // The open sites by site-document path. A site is its protocol, host,
    // port and user: while one is open under the path, another on another
    // port is kept under the path, a line break and its port.
    std::map<std::string, platform::Ref<TYFileSystemRep>>& connectionDict() { return connectionDict_; }
    // Forgets a site: the inspector and the registry let go of it, then the
    // framework's freeDoc.
    void freeDoc(const platform::Ref<ZNDocumentClass>& doc) override;
    platform::Ref<TYFileSystemRep> findDocWithID(const std::string& documentID);
    platform::Ref<TYDisplayManager> viewerWithID(const std::string& displayID);
    // Disconnect: asks first for a remote site's viewer with a window.
    void closeConnection(const platform::Ref<platform::Object>& sender);
    void goToFolder(const platform::Ref<platform::Object>& sender);
    void defaultToolbarID(const std::string& toolbarID) { defaultToolbarID_ = toolbarID; }
    void globalDropTarget(const platform::Ref<platform::Object>& rep) { globalDropTarget_ = rep; }
    platform::Ref<platform::Object> globalDropTarget() const { return globalDropTarget_; }
    int globalDragStartMask() const { return globalDragStartMask_; }
    void globalDragStartMask(int mask) { globalDragStartMask_ = mask; }
    int globalDragEndMask() const { return globalDragEndMask_; }
    void globalDragEndMask(int mask) { globalDragEndMask_ = mask; }
    // Writes the suffix and type tables into "AppDefaults_OSX.xml".
    void saveSuffixInfo();

    // --- URLs ---
    // Downloads the URL text as received (split before any escape is
    // removed). Before launch it runs once launch is done. 0, or 6 with the
    // reason when the text is not an http, https or ftp URL with a host.
    int openURLString(const std::string& text, std::string* reason = nullptr);
    // The Services entry: the pasteboard's plain string, when it has one,
    // goes to openURLString. 0 when it started (or nothing was there), else
    // 6 with the reason.
    int openURL(platform::ui::Pasteboard& pasteboard, std::string* error = nullptr);
    // The login panel's Download button (else the current viewer's download:).
    void download(const platform::Ref<platform::Object>& sender);
    // The "GetURL" command: 0, or 6 with "No URL provided!" or the reason.
    int getURL(const std::string& text, std::string* errorText);
    // Whether a download into the download folder runs now.
    bool downloadRunning();

    // --- operations for other processes ---
    std::string TYAppVersion() const { return appVersion(); }
    platform::Ref<ZNDocumentClass> DOOpenDocument(const std::string& path);
    // 1 when a document of the path was open (and is closed now).
    int DOCloseDocument(const std::string& path, int save);
    // One request line of another process, answered with one line:
    // "get-url URL", "open-file PATH", "open-document PATH",
    // "close-document 0|1 PATH", "version".
    std::string answerRequest(const std::string& request);

    // --- quitting ---
    bool applicationShouldTerminate() override;
    // With operations running: asks whether to stop them and quit; true
    // (after stopping them) for Quit, false for Cancel.
    bool confirmQuit();

    // ===== opening sites and site menus (defined by the opening share) ======

    // initiateConnectionWithDict (declared with the login panel's needs
    // below): merged under its stored document, the stored passwords added;
    // nullptr when nothing started (an open site with a viewer came to the
    // front, or an alert said why).
    // Creates, configures and starts a site of the dictionary's protocol.
    platform::Ref<TYFileSystemRep> loadConnectionWithDict(const platform::Dictionary& dict);
    // Start-up: the auto-open sites (site menus, then an early-opened document).
    virtual void loadConnections();
    // Shows an open site, or fills the login panel with its stored document.
    void openKnownConnectionFor(const std::string& host, const std::string& user, const std::string& protocol);
    // The open-site menu items' action: the item's document names the site.
    void openKnownConnection(const platform::Ref<platform::Object>& menuItem);
    // A site document handed to the program (before or after launch).
    bool applicationOpenFile(const std::string& path) override;
    void delayedLocalViewer();
    // The site-menu manager of the main interface file; its panel's file is
    // loaded on first use.
    platform::Ref<TYMenuEditManager> menuEditManager();
    // The site menus found no documents yet: docPathForHost answers the
    // support folder's paths.
    void resetDocPaths() { docPathsDict_.clear(); }
    const std::map<std::string, std::string>& docPathsDict() const { return docPathsDict_; }
    // The document remembered by an open request before launch ("" none).
    const std::string& autoOpenPath() const { return autoOpenPath_; }

    // The auto-login list the site menus add the auto-open sites to while
    // launch builds it (nullptr when it is not being built: a running
    // auto-login never sees later additions).
    std::vector<platform::Dictionary>* autoOpenCollector() {
        return autoLoginArray_ && !currentAutoLoginEnum_ ? &*autoLoginArray_ : nullptr;
    }
    // autoLoginArray (getter only): the sites of this launch's auto-login.
    const std::optional<std::vector<platform::Dictionary>>& autoLoginArray() const { return autoLoginArray_; }
    // Login's keychain step (login: step 14) for a site just started: the
    // dictionary's password goes to the keychain once the site's log-in has
    // succeeded (its first viewer is there), never when it fails, so that a
    // mistyped password does not replace the stored one. (For the login
    // panel share: login: step 14 calls this where it would store at once;
    // the equal-password check stays there.)
    void storePasswordWhenOpened(const platform::Ref<TYFileSystemRep>& site, const platform::Dictionary& dict);
    // The waiting passwords of sites that are open now go to the keychain.
    void storePendingPasswords();

    // ===== site preferences (the site preferences share) ===================
    // The login panel's site-preferences button: its host, user and protocol.
    virtual void openLoginConnectionPrefs(const platform::Ref<platform::Object>& sender);
    // A site-preferences menu item: the document the item carries names the
    // site; the local item (tag 1003) shows the local disk's pane.
    void openConnectionPrefs(const platform::Ref<platform::Object>& menuItem);
    // Shows the site's pane: its open site, else its document (made, 0600,
    // when there is none yet).
    void openConnectionPrefs(const std::string& host, const std::string& user, const std::string& protocol);
    // The site given as sender (through its main viewer), else the current
    // viewer's site, in the panel.
    void showConnPrefs(const platform::Ref<platform::Object>& sender) override;
    // Offers to save a pending edit of the shown pane; always 1.
    int canChangeSitePrefs();
    // Shows the pane of the viewer's site, or of the document at the path.
    void resetConnPrefsPanel(const platform::Ref<TYDisplayManager>& viewer, const std::string& path);
    platform::Ref<TYConnPrefManager> currentPrefManager() const { return currentPrefManager_; }
    platform::Ref<platform::ui::TextField> connPrefInfoText() const { return connPrefInfoText_; }
    platform::Ref<platform::ui::Box> noSelectionBox() const { return noSelectionBox_; }

    // ===== login panel (the login panel share) ==============================
    // Registers the panel's actions (the controller's constructor calls it).
    static void registerLoginPanelActions();
    // Actions of the panel's controls.
    void login(const platform::Ref<platform::Object>& sender);
    void protocolChanged(const platform::Ref<platform::Object>& sender);
    void skipAutoLogin(const platform::Ref<platform::Object>& sender);
    void cancelAutoLogin(const platform::Ref<platform::Object>& sender);
    void setSSHProxyPass(const platform::Ref<platform::Object>& sender);
    void cancelSSHProxyPass(const platform::Ref<platform::Object>& sender);
    void editPreferences(const platform::Ref<platform::Object>&) {}
    // The panel's reset: check boxes off, fields empty, the anonymous password.
    void resetDefaults();
    // Fills the panel from the site dictionary (none: the next site of
    // the auto-login list) and shows it; asks for the user's attention.
    void runLoginPanel(const std::optional<platform::Dictionary>& dict);
    // Fills the controls from the site dictionary; none does nothing.
    void syncPanelToDict(const std::optional<platform::Dictionary>& dict);
    // A site's preferences were saved: a visible panel shows them.
    void prefsChangedFor(const platform::Dictionary& dict);
    // Ends auto-login (the Skip and Cancel box leaves the panel for good);
    // with true a visible, not miniaturized panel is ordered out.
    void finishAutoLogin(bool orderOut);
    // Auto-login runs while this holds.
    bool autoLoginInProgress() const { return currentAutoLoginEnum_.has_value(); }
    // The controls of the kind; a sender (the pop-up) also empties the folder field.
    void setupUIComponents(const platform::Ref<platform::Object>& sender);
    // The controls of the kind again; with an object, also what leaving a field does.
    void resetPassTextColor(const platform::Ref<platform::Object>& object);
    // Login and site-preferences buttons off, home-only and passive check boxes cleared.
    void disableEverything();
    // Fills user, folder, port and kind from an ftp URL; answers true.
    bool populateFromFTPURL(const platform::URLParts& url);
    // The tag of the selected kind (TYLoginKind) and its protocol name.
    int currentProtocol() const;
    std::string currentProtocolName() const;
    // Typing in and leaving a field of the panel; nullptr when called by the program.
    void controlTextDidChange(platform::ui::TextField* field);
    void controlTextDidEndEditing(platform::ui::TextField* field);
    void controlTextDidChange(platform::ui::TextField& field) override { controlTextDidChange(&field); }
    void controlTextDidEndEditing(platform::ui::TextField& field) override { controlTextDidEndEditing(&field); }
    void windowWillMiniaturize(platform::ui::Window& window) override;
    bool windowShouldClose(platform::ui::Window& window) override;
    // Runs the SSH proxy password panel application-modally: 1 after its
    // OK button, 2 after Cancel; the password is then in its field.
    int runSSHProxyPasswordPanel();
    std::string sshProxyPassword() const;
    // Login panel controls kept by the controller (the panel moves some in and out).
    platform::Ref<platform::ui::TextField> remoteHostPortText() const { return remoteHostPortText_; }
    platform::Ref<platform::ui::TextField> currentPasswordText() const { return currentPasswordText_; }
    platform::Ref<platform::ui::TextField> directoryText() const { return directoryText_; }
    platform::Ref<platform::ui::TextField> sshProxyPasswordText() const { return sshProxyPasswordText_; }
    platform::Ref<platform::ui::Button> usePasvButton() const { return usePasvButton_; }
    platform::Ref<platform::ui::Button> homeOnlyButton() const { return homeOnlyButton_; }
    platform::Ref<platform::ui::Button> loginButton() const { return loginButton_; }
    platform::Ref<platform::ui::Button> downloadButton() const { return downloadButton_; }
    platform::Ref<platform::ui::PopUpButton> sshModePopup() const { return sshModePopup_; }
    platform::Ref<platform::ui::PopUpButton> editPrefsButton() const { return editPrefsButton_; }
    platform::Ref<platform::ui::Box> autoLoginBox() const { return autoLoginBox_; }

    // ===== needed by the login panel from the other shares ===================
    // Opens the site of a login-panel dictionary; nullptr when none opened.
    // (Virtual so that tests of the panel can see the dictionary it builds.)
    virtual platform::Ref<TYFileSystemRep>
    initiateConnectionWithDict(const platform::Dictionary& dict);   // defined by the opening share
    // The keyless reversible text form of a password in a site dictionary.
    static std::string encPass(const std::string& text);                  // defined by the keychain share
    static std::optional<std::string> decPass(const std::string& text);   // defined by the keychain share

    // ===== keychain (the keychain share) =====================================
    // Start-up, right after the conversion: every site document still holding
    // an SSH proxy password has it moved into the keychain (when passwords
    // are saved and a keychain answers) and is rewritten without it.
    void migrateProxyPasswords();
    // ===== menus (the menus share) ===========================================

    // Enables the item by its tag (TYMenuTag); may change its title, tag and
    // check mark. The context menu's items judge the last context click.
    bool validateMenuItem(platform::ui::MenuItem& item) override;
    // The action of every context-menu item.
    void contextMenuAction(const platform::Ref<platform::ui::MenuItem>& item);
    // The dock menu: the open-site submenus of "Public FTP" and "FTP" that
    // have entries.
    platform::Ref<platform::ui::Menu> applicationDockMenu();
    // A copy of the item that belongs to no menu; nullptr when it has an
    // empty submenu.
    static platform::Ref<platform::ui::MenuItem>
    fixOwnershipOfMenuItem(const platform::Ref<platform::ui::MenuItem>& item);
    // The help menu: local pages of the bundle folder "HTMLDocs" and the
    // addresses of the help defaults, opened through the workspace.
    void getHTMLResource(const platform::Ref<platform::ui::MenuItem>& item);
    // Actions passed to the current viewer (or its site).
    void goBack(const platform::Ref<platform::Object>& sender);
    void goForward(const platform::Ref<platform::Object>& sender);
    void goUp(const platform::Ref<platform::Object>& sender);
    void ftpTransferType(const platform::Ref<platform::Object>& sender);
    void customizeToolbar(const platform::Ref<platform::Object>& sender);
    void showToolbar(const platform::Ref<platform::Object>& sender);
    void showStatusbar(const platform::Ref<platform::Object>& sender);
    void setViewerType(const platform::Ref<platform::Object>& sender);
    void openAsDirectory(const platform::Ref<platform::Object>& sender);
    void ejectMedia(const platform::Ref<platform::Object>& sender);
    void updateCurrentDirectory(const platform::Ref<platform::Object>& sender);
    void open(const platform::Ref<platform::Object>& sender);
    // The action of every Files-menu item that starts an op (each op's
    // action in the op table): the current viewer starts the op of the
    // sender's tag.
    void startMenuOp(const platform::Ref<platform::Object>& sender);
    void newViewer(const platform::Ref<platform::Object>& sender);
    void updateConnection(const platform::Ref<platform::Object>& sender);
    void updateAllConnections(const platform::Ref<platform::Object>& sender);
    void refreshAppList(const platform::Ref<platform::Object>& sender);
    void find(const platform::Ref<platform::Object>& sender);
    // The validation rules, each for one group of tags.
    bool updateDocMenus(platform::ui::MenuItem& item);
    bool updateRevertMenu(platform::ui::MenuItem& item);
    bool updateEditMenus(platform::ui::MenuItem& item);
    bool updateWindowsMiniaturize(platform::ui::MenuItem& item);
    bool updateWindowsClose(platform::ui::MenuItem& item);
    bool updateToolbarMenu(platform::ui::MenuItem& item);
    bool updateCustomizeToolbarMenu(platform::ui::MenuItem& item);
    bool updateStatusbarMenu(platform::ui::MenuItem& item);
    bool updateOpenMenus(platform::ui::MenuItem& item);
    // The rule of every item that starts an op: the op's menu rule in the
    // op table.
    bool updateOpMenu(TYOpCode op);
    bool updateEjectMenu(platform::ui::MenuItem& item);
    bool updateFTPTransferStyleMenu(platform::ui::MenuItem& item);
    bool singleOnly(platform::ui::MenuItem& item);
    bool isLocal(platform::ui::MenuItem& item);
    bool isDeleteEnabled();
    // The last context click (nothing after an operation started from it).
    platform::Ref<TYFileRep> curContextRep() const { return _curContextRep; }
    platform::Ref<TYDisplayManager> curContextDisplayManager() const { return _curContextDisplayManager.lock(); }
    platform::Ref<platform::ui::View> curContextUIObject() const { return _curContextUIObject.lock(); }
    // The menu actions the controller answers (once, made with the
    // controller), and the menus' outlets of the main interface file.
    static void registerMenuActions();
    void awakeMenus(platform::ui::InterfaceFile& file);

    // ===== application search panel (the application-scan share) =============

    // The panel's set-up from its outlets, once the interface file is read:
    // the icon service runs it, and a scan's tables become the icon
    // service's and are written to the application-defaults file.
    void awakeAppListPanel();
    // Runs the panel modally; returns when it has closed (after a scan, or
    // when the user stopped it).
    void runAppListPanel(bool searchAtOnce = false);
    // Its buttons and status line.
    void startScan(const platform::Ref<platform::Object>& sender);
    void abortScan(const platform::Ref<platform::Object>& sender);
    void displayAppListMessage(const std::string& text);
    // Takes a scan's tables over (main thread, the scan's thread ended) and
    // stores them in the application-defaults file.
    void takeAppScanTables(TYAppScanTables tables);
    TYAppScanPanel& appScanPanel() { return appScanPanel_; }

protected:
    // ===== launch fields ====================================================
    std::optional<platform::ui::Font> font_, italicFont_;
    platform::Ref<platform::ui::Panel> loginPanel_, connPrefsPanel_, sshProxyPasswordPanel_, appListPanel_;
    platform::Ref<platform::ui::TextField> remoteHostText_, remoteUserText_, remotePasswordText_, connPrefInfoText_,
        remoteVisiblePasswordText_, currentPasswordText_, remoteHostPortText_, directoryText_, dowloadDirText_,
        sshProxyPasswordText_, appListText_;
    platform::Ref<platform::ui::TextView> appListEditText_;
    platform::Ref<platform::ui::Button> skipAutoButton_, cancelAutoButton_, loginButton_, anonButton_, usePasvButton_,
        homeOnlyButton_, repeatButton_, downloadButton_;
    platform::Ref<platform::ui::PopUpButton> protocolPopup_, sshModePopup_, editPrefsButton_;
    platform::Ref<platform::ui::Box> autoLoginBox_, noSelectionBox_;
    platform::Dictionary protocolMappings_;
    std::string defaultsPath_;
    platform::Ref<platform::ui::Menu> goMenu_, contextMenu_, appDockMenu_;
    std::map<std::string, TYFileSystemRepClass> fsRepClassDict_;   // protocol name -> site class
    platform::Ref<TYFileSystemRep> localViewer_;
    platform::NotificationCenter::Token colorObserver_ = 0;   // system colour changes
    std::unique_ptr<platform::MountWatcher> mountWatcher_;    // set by initGlobals
    int hasLaunched_ = 0;

    // ===== login panel fields (the login panel share) =======================
    // The sites auto-login presents one after another; none while no auto-login runs.
    std::optional<std::vector<platform::Dictionary>> autoLoginArray_;
    // The position in autoLoginArray_ of the next site; set while auto-login runs.
    std::optional<std::size_t> currentAutoLoginEnum_;
    // The last keychain look-up made while filling the panel (host, user, password).
    platform::Dictionary currentLoginDict_;
    // 1 while the host field holds an ftp URL that filled the panel.
    int didParseURL_ = 0;
    // The last opening from the login panel was refused with a message (the
    // panel then stays with what was typed).
    bool openRefused_ = false;
    // The port field holds what the user typed since the panel was filled.
    bool portTyped_ = false;
    bool quitAsked_ = false;   // the quit question is on screen

    // ===== services fields (the services share) =============================
    std::map<std::string, platform::Ref<TYFileSystemRep>> connectionDict_;
    std::map<std::string, std::string> docPathsDict_;   // file name -> path found by the site menus
    std::string currentDisplayID_, defaultToolbarID_;
    platform::Weak<TYDisplayManager> currentViewer_;
    platform::Ref<platform::Object> globalDragSource_, globalDragTarget_, globalDropTarget_;
    std::vector<std::string> externalDraggedPaths_;
    int globalDragStartMask_ = 0, globalDragEndMask_ = 0;
    int startedAsBackgroundProcess_ = 0;
    std::string newDummyDragAppPath_;
    platform::Ref<TYGlobalPrefManager> globalPrefManager_;
    platform::Ref<TYInspectorController> inspectorController_;

    // ===== site preferences fields (the site preferences share) =============
    platform::Ref<TYConnPrefManager> currentPrefManager_;
    bool connPrefsLoaded_ = false;

    // ===== opening fields (the opening share) ===============================
    platform::Ref<TYMenuEditManager> menuEditManager_;
    bool menuEditorLoaded_ = false;
    bool quitting_ = false;      // the quit sequence has begun: no window comes up
    std::string autoOpenPath_;   // _autoOpenPath: read once by loadConnections
    // Sites started from the panel whose password waits for their log-in.
    std::vector<std::pair<platform::Weak<TYFileSystemRep>, platform::Dictionary>> pendingPasswords_;
    // ===== application search panel fields (the application-scan share) =====
    TYAppScanPanel appScanPanel_;

    // ===== menus fields (the menus share) ====================================
    platform::Ref<TYFileRep> _curContextRep;
    platform::Weak<TYDisplayManager> _curContextDisplayManager;
    platform::Weak<platform::ui::View> _curContextUIObject;
    int isContext_ = 0;   // the item being validated is the context menu's
    int viewerKey_ = 0;   // the current viewer's window is the key window
    // The open-site items whose submenus the dock menu copies.
    platform::Ref<platform::ui::MenuItem> anonFtpConnsMenu_, ftpConnsMenu_;

private:
    // The rep an item acts on: the clicked one for the context menu, else
    // the key viewer's current rep while it has a visible selection.
    platform::Ref<TYFileRep> menuTargetRep(bool withSelectionTest = true);
    bool contextOrViewerKey() const { return isContext_ || viewerKey_; }
};

}   // namespace tessaray
