// The process-wide globals, the registered and computed defaults, the
// support folder, the private temporary folder, colours, fonts and the map
// from protocol names to site classes.
#include "tessaray/app/TYAppController.h"

#include "tessaray/foundation/NSFileManagerAdditions.h"
#include "tessaray/model/TYFileRep.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/workspace/Workspace.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/FontFamilies.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/workspace/DesktopEntries.h"
#include "platform/workspace/DesktopWorkspace.h"
#include "platform/workspace/Sound.h"
#include "platform/workspace/Volumes.h"
#include "tessaray/views/TYProcessPanelManager.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tessaray {

// False until initGlobals sets it while bringing up the shared services. It is a plain flag and
// gives access to no object.
bool _fileManager = false;
// Null until initGlobals points it at the default centre; the pointer is borrowed, so nothing here
// deletes it.
platform::NotificationCenter* _TYNotificationCenter = nullptr;
// A default-made id equals that of no running thread, so comparisons with it fail until
// initGlobals has stored its own thread here.
std::thread::id mainTYThread;
// Empty until step 13 of initGlobals. It is assigned before the folder is made, so a value here
// does not prove that the folder exists.
std::string _localTempDir;
platform::ui::Color _textSelColor;
// Starts at 1 and drops to 0 when initializeClass cannot read GlobalDefaults as a dictionary; in
// that case no defaults are registered at all.
int _hadGlobalDict = 1;
std::mutex forkLock;
std::string _topLevelError;

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

std::string text(const std::string& key) { return platform::localizedString(key); }

std::string hostName() {
    // The buffer is zeroed and gethostname is told one byte less than its size, so the last byte
    // stays 0 and even a cut-off name ends properly.
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return "localhost";
    return buffer;
}

// Goes by the effective user id, the account whose rights the process runs with, and not by an
// environment variable such as USER.
std::string loginName() { return platform::FileManager::userName(::geteuid()); }

// An empty path, a failed read and a file whose root is not a dictionary all give nullopt. The
// error text is dropped, so callers can only fall back and not say why.
std::optional<Dictionary> readDictionary(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::string error;
    auto value = platform::PropertyList::read(path, &error);
    if (!value || !value->isDictionary()) return std::nullopt;
    return value->asDictionary();
}

// A font by name: a family, or a family with a style suffix ("-Oblique",
// "-Italic", "-Bold", "-BoldOblique"); none when the family is not installed.
std::optional<platform::ui::Font> fontNamed(const std::string& name, double size) {
    using platform::ui::Font;
    // Written as !(size > 0) so that NaN is refused along with zero and negative sizes. An
    // NSFontSize of 0 therefore yields no font and lets the caller try its next choice.
    if (name.empty() || !(size > 0)) return std::nullopt;
    if (platform::ui::fontFamilyExists(name)) return Font::named(name, size);
    // The whole name was tried first, so a family with a hyphen of its own is not split. Otherwise
    // the last hyphen divides it: "Helvetica-BoldOblique" gives family "Helvetica" and style
    // "BoldOblique". A leading hyphen would leave no family, hence the test for 0.
    const auto dash = name.rfind('-');
    if (dash == std::string::npos || dash == 0) return std::nullopt;
    const std::string family = name.substr(0, dash), style = name.substr(dash + 1);
    if (!platform::ui::fontFamilyExists(family)) return std::nullopt;
    Font font = Font::named(family, size);
    // The two style tests are independent, so "BoldOblique" passes both and becomes bold and
    // italic. A style that matches neither gives the plain family.
    if (style.find("Bold") != std::string::npos) font = font.bold();
    if (style.find("Oblique") != std::string::npos || style.find("Italic") != std::string::npos) font = font.italic();
    return font;
}

}   // namespace

// Returned by reference to one static object, so the exit functions can be replaced before launch.
// A replacement may return, which is why initGlobals returns 0 straight after calling either.
TYLaunchExits& launchExits() {
    static TYLaunchExits exits{[] { platform::ui::Application::shared().terminate(); },
                               [](int status) { std::exit(status); }};
    return exits;
}

// --- class initialisers ---------------------------------------------------------------

void TYAppController::initializeApplicationClass() {
    // The platform classes need no replacing here, and the locks (forkLock,
    // printLock, waitLock) are made with the program.
}

// Works on its own copy. The computed entries overwrite those of the file, except TYAppSearchPath,
// which is extended: a file path of [/a] with application folders [/b, /a] becomes [/a, /b].
Dictionary TYAppController::computedDefaults(Dictionary defaults) {
    const std::string login = loginName();
    // Applications are found by their desktop entries: the search path is
    // the file's folders, then the "applications" folders of the XDG data
    // folders (the user's first), each once. The home folder itself is
    // never walked.
    Array searchPath;
    // A value that is not an array counts as missing, and the path then consists of the
    // application folders alone.
    if (auto it = defaults.find("TYAppSearchPath"); it != defaults.end() && it->second.isArray())
        searchPath = it->second.asArray();
    for (const std::string& folder : platform::applicationFolders())
        if (std::find(searchPath.begin(), searchPath.end(), Value(folder)) == searchPath.end())
            searchPath.push_back(Value(folder));
    defaults["TYAppSearchPath"] = Value(searchPath);
    // Login "guest" on host "box" gives "guest@box"; when the host name cannot be had, it gives
    // "guest@localhost".
    defaults["TYAnonymousPasswd"] = Value(login + "@" + hostName());
    defaults["TYUsesThreads"] = Value(std::string("YES"));
    defaults["TYSeenIntlOpenWarning"] = Value(std::string("NO"));
    defaults["TYFMFix1"] = Value(std::string("YES"));
    defaults["TYSocksUserId"] = Value(login);
    defaults["TYDownloadDirectory"] = Value(platform::downloadFolder());
    return defaults;
}

void TYAppController::initializeClass() {
    _hadGlobalDict = 1;
    auto defaults = readDictionary(platform::mainBundle().pathForResource("GlobalDefaults", "xml"));
    if (!defaults) {
        _hadGlobalDict = 0;
        return;
    }
    platform::UserDefaults::standard().registerDefaults(computedDefaults(std::move(*defaults)));
}

// --- globals --------------------------------------------------------------------------

int TYAppController::initGlobals() {
    // The steps below read registered defaults such as TYImageSize and TYFont, so initializeClass
    // has to run first. The result is 1 when all is set up, and 0 after an alert and a request to
    // end the program.
    auto& defaults = platform::UserDefaults::standard();
    // 1. The protocol map's path.
    const std::string mappingsPath = platform::mainBundle().pathForResource("ProtocolClassMappings", "xml");
    // 2. The shared services, and the colours, also whenever the system's change.
    _fileManager = true;
    // The desktop answers opening, whole-item file operations and the Trash;
    // its Duplicate names copies as the file model does.
    if (!tyGlobals().workspace)
        tyGlobals().workspace = std::make_shared<platform::DesktopWorkspace>(
            [](const std::string& name, const std::vector<std::string>& inUse) {
                return TYFileRep::duplicateNameFor(name, inUse);
            },
            mountTablePath());
    // The workspace's mount and unmount notifications: the mount table is
    // watched from now on (the local site observes them).
    if (!mountWatcher_) mountWatcher_ = std::make_unique<platform::MountWatcher>(mountTablePath());
    // The success sound of file operations.
    TYFileRep::setSoundLoader(
        [](const std::string& path) -> platform::Ref<platform::Object> { return platform::Sound::fromFile(path); });
    // Registered once, however often initGlobals runs. The weak reference keeps the observer from
    // holding the controller alive.
    if (!colorObserver_) {
        platform::Weak<TYAppController> weak = selfAs<TYAppController>();
        colorObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
            platform::ui::SystemColorsDidChangeNotification, [weak](const platform::Notification&) {
                if (auto me = weak.lock()) me->setGlobalColors();
            });
    }
    // The observer only hears of later changes, so the first set of colours has to be loaded
    // directly.
    setGlobalColors();
    // 3.
    viewerGlobals().tyImageSize = static_cast<int>(defaults.real("TYImageSize"));
    // A zero or negative size falls back to 32. The application scan later passes this number on
    // as the size of the icons it looks up.
    if (viewerGlobals().tyImageSize <= 0) viewerGlobals().tyImageSize = 32;
    {
        platform::Weak<TYAppController> weak = selfAs<TYAppController>();
        platform::ui::Application::shared().setUncaughtExceptionHandler(
            [weak](const std::string&, const std::string& reason) {
                if (auto me = weak.lock()) me->toplevelHandler(reason);
            });
    }
    tyGlobals().appDelegate = selfAs<TYAppController>();
    _TYNotificationCenter = &platform::NotificationCenter::defaultCenter();
    // 4.
    tyGlobals().ignoreFiles.clear();
    // The list was cleared just before, so a repeated run does not double it. Entries that are not
    // strings are skipped.
    for (const auto& v : defaults.array("TYFileNamesToIgnore"))
        if (v.isString()) tyGlobals().ignoreFiles.push_back(v.asString());
    // Whichever thread runs initGlobals is recorded as the main one, so call it from the thread
    // that is meant to be.
    mainTYThread = std::this_thread::get_id();
    // 5. and 6.
    const std::string folder = documentDirectory();
    // Without a support folder the path stays empty. readDictionary then returns nothing, and
    // takeAppScanTables keeps its tables in memory without writing them.
    defaultsPath_ = folder.empty() ? std::string() : folder + "/AppDefaults_OSX.xml";
    convertTYDFiles();
    migrateProxyPasswords();
    // 7. The application defaults; a damaged file gives empty tables.
    suffixDict.clear();
    typeDict.clear();
    tyGlobals().appDefaults.clear();
    if (auto read = readDictionary(defaultsPath_)) {
        tyGlobals().appDefaults = std::move(*read);
        // A missing or wrongly typed entry leaves only its own table empty; the rest of the file
        // is kept in appDefaults. Both tables are copies, so a change to them must be put back
        // into appDefaults before it is saved, as takeAppScanTables does.
        if (auto it = tyGlobals().appDefaults.find("TYSuffixMappings");
            it != tyGlobals().appDefaults.end() && it->second.isDictionary())
            suffixDict = it->second.asDictionary();
        if (auto it = tyGlobals().appDefaults.find("TYTypeMappings");
            it != tyGlobals().appDefaults.end() && it->second.isDictionary())
            typeDict = it->second.asDictionary();
    }
    // 8. The operations panel.
    if (!tyGlobals().processPanelManager) {
        // A failed load is only logged, and launch goes on with processPanelManager still null.
        std::string error;
        if (auto panel = TYProcessPanelManager::loadFromInterface(&error))
            tyGlobals().processPanelManager = panel;
        else
            platform::log(0, "TYAppController", "initGlobals", error);
    }
    // 9. and 10. The login panel's fields start empty.
    currentPasswordText_ = remotePasswordText_;
    // An unreadable file becomes an empty dictionary, which step 11 treats as fatal, since
    // classObjectForProtocol could then resolve no protocol.
    protocolMappings_ = readDictionary(mappingsPath).value_or(Dictionary{});
    for (const auto& field : {remoteHostText_, remoteUserText_, remotePasswordText_})
        if (field) field->setStringValue("");
    if (remoteVisiblePasswordText_) {
        // Taken out of its window because remotePasswordText_ has just been made the current
        // password field.
        remoteVisiblePasswordText_->removeFromSuperview();
        remoteVisiblePasswordText_->setStringValue("");
    }
    // 11.
    if (protocolMappings_.empty()) {
        platform::ui::Alert::runPanel(
            text("Alert"),
            text("Cannot find the file ProtocolClassMappings.xml in the application wrapper, exiting..."));
        launchExits().terminate();
        return 0;   // the program ends here: nothing more is set up
    }
    // 12.
    (void)documentDirectory();
    setupImageServerWithTypes();
    // 13. The private temporary folder.
    _localTempDir = privateTemporaryFolder();
    if (!makePrivateFolder(_localTempDir)) {
        platform::ui::Alert::runPanel(text("File System Error"),
                                      platform::format(text("Cannot create %@, exiting..."), _localTempDir));
        // Ends with status 1, unlike the missing protocol map above, which goes through the
        // application's own terminate.
        launchExits().exit(1);
        return 0;
    }
    // 15. Fonts.
    const auto nsFontSize = static_cast<double>(defaults.integer("NSFontSize"));
    // The first font that resolves wins: NSFont at NSFontSize, then TYFont at TYFontSize, then the
    // user font.
    font_ = fontNamed(defaults.string("NSFont"), nsFontSize);
    if (!font_) font_ = fontNamed(defaults.string("TYFont"), static_cast<double>(defaults.integer("TYFontSize")));
    if (nsFontSize > 0) italicFont_ = fontNamed(defaults.string("TYLinkFont"), nsFontSize);
    if (!font_) font_ = platform::ui::Font::userFont();
    // Takes its size from font_, so font_ must be settled by now. It applies when NSFontSize is
    // not positive or the family of TYLinkFont is not installed.
    if (!italicFont_) italicFont_ = platform::ui::Font::named("Helvetica", font_->pointSize()).italic();
    // 16.
    platform::setLogLevel(static_cast<int>(defaults.integer("TYLoggingLevel")));
    return 1;
}

void TYAppController::setGlobalColors() {
    using platform::ui::Color;
    auto& g = viewerGlobals();
    g.bckgdColor = Color::controlColor();
    g.ctlBckgdColor = Color::controlBackgroundColor();
    g.selectedCellBckgdColor = Color::secondarySelectedControlColor();
    g.selectedMainCellBckgdColor = Color::selectedControlColor();
    // An even mix of the text background and black: a white background gives a middle grey.
    g.selectedCellOutlColor = Color::textBackgroundColor().blended(0.5, Color::black());
    _textSelColor = Color::controlShadowColor();
}

// --- support folder -------------------------------------------------------------------

std::string TYAppController::documentDirectory() {
    using platform::FileManager;
    const std::string base = platform::xdgDataHome();
    bool isFolder = false;
    // True only for a folder. Anything else at that path, a plain file included, goes on to
    // createRecursiveDirPath, while an existing folder need only be writable.
    const bool exists = FileManager::exists(base, &isFolder) && isFolder;
    if (!(exists ? FileManager::isWritable(base) : createRecursiveDirPath(base))) {
        platform::ui::Alert::runPanel(text("Alert"),
                                      platform::format(text("Cannot create %@, cannot save documents"), base));
        return "";
    }
    const std::string folder = base + "/Tessaray";
    // The usual way out on later calls: the permissions are tightened again and an
    // AppDefaults_OSX.xml already there is left alone. The copy further down is made only for a
    // folder created in the same call.
    if (FileManager::exists(folder, &isFolder) && isFolder && FileManager::isWritable(folder)) {
        (void)FileManager::setPermissions(folder, 0700);
        return folder;
    }
    // mkdir also fails when the path exists as a plain file or as a folder that cannot be written
    // to, so those cases end in this alert too.
    if (::mkdir(folder.c_str(), 0700) != 0) {
        platform::ui::Alert::runPanel(text("Alert"),
                                      platform::format(text("Cannot create %@, cannot save documents"), folder));
        return "";
    }
    (void)FileManager::setPermissions(folder, 0700);   // whatever the umask left
    const std::string resource = platform::mainBundle().pathForResource("AppDefaults_OSX", "xml");
    // A bundle without the resource is no error: the folder is returned without the file, and
    // initGlobals starts with empty tables.
    if (resource.size() > 1) {
        std::string error;
        if (!FileManager::copy(resource, folder + "/AppDefaults_OSX.xml", &error)) {
            platform::ui::Alert::runPanel(text("Alert"),
                                          platform::format(text("Could not copy %@ into %@"), resource, folder));
            return "";
        }
    }
    return folder;
}

// --- site classes ---------------------------------------------------------------------

TYFileSystemRepClass TYAppController::classObjectForProtocol(const std::string& protocol) {
    // Only successes are cached, so a protocol that cannot be resolved is looked up again, and
    // shows its alert again, on each call.
    if (auto it = fsRepClassDict_.find(protocol); it != fsRepClassDict_.end()) return it->second;
    std::string className;
    if (auto it = protocolMappings_.find(protocol); it != protocolMappings_.end() && it->second.isString())
        className = it->second.asString();
    // The name is empty for an unknown protocol and for an entry that is not a string; the
    // registry test catches names that no class is registered under.
    if (className.empty() || !platform::ClassRegistry::shared().contains(className)) {
        platform::ui::Alert::runPanel(text("Alert"),
                                      platform::format(text("Cannot find class object for %@"), protocol));
        return nullptr;
    }
    // The closure holds its own copy of the class name and asks the registry each time it is
    // called, so nothing is built here.
    TYFileSystemRepClass cls = [className] {
        return platform::ClassRegistry::shared().makeAs<TYFileSystemRep>(className);
    };
    fsRepClassDict_[protocol] = cls;
    return cls;
}

namespace {
std::string& mountTableSlot() {
    static std::string path = platform::kSystemMountInfoPath;
    return path;
}
}   // namespace

std::string TYAppController::mountTablePath() { return mountTableSlot(); }

// Set the path before initGlobals runs: the workspace and the mount watcher are given it when they
// are created and do not see a later change.
void TYAppController::mountTablePath(std::string path) { mountTableSlot() = std::move(path); }

int TYAppController::usesFirewallToolkit() const {
    return platform::UserDefaults::standard().boolean("TYUseFirewallToolkit") ? 1 : 0;
}

int TYAppController::usesSocksProxy() const {
    return platform::UserDefaults::standard().boolean("TYUseSocksProxy") ? 1 : 0;
}

// Falls back to the user font as long as initGlobals has not chosen one, so it can be called
// early.
platform::ui::Font TYAppController::font() { return font_ ? *font_ : platform::ui::Font::userFont(); }

platform::ui::Font TYAppController::italicFont() { return italicFont_ ? *italicFont_ : font().italic(); }

void TYAppController::beep() { platform::ui::Application::shared().beep(); }

// Destroys the watcher. A later initGlobals would make a new one, because it tests for the null
// pointer left here.
void TYAppController::stopWatchingMounts() { mountWatcher_.reset(); }

}   // namespace tessaray
