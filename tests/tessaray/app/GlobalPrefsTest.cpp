// The global preferences panel against the real defaults store of a
// temporary home: reached from the Preferences menu item and drawn, the
// restart notice, the SOCKS port and the other refusals of saving, the
// domain list's stored form, the default application (a bare name goes
// through the workspace, and the icon service takes it at once), the
// download folder, the path and sound
// pickers, and where an ssh-family client is found.
#include "LaunchFixture.h"

#include "tessaray/app/TYGlobalPrefManager.h"
#include "tessaray/model/TYNetworkAddress.h"
#include "tessaray/model/TYRemoteFileSystemRep.h"
#include "platform/core/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/FilePanel.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Panel.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TabView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "support/TempPath.h"

#include <arpa/inet.h>

#include <functional>

namespace launchtest {
namespace {

using platform::Value;
using platform::ui::Alert;
using platform::ui::AlertScript;
using platform::ui::OpenPanel;

// The tests hand these two texts to save() as the alert messages they expect, so a change of
// wording in the panel has to be followed here.
const std::string kRestartNotice = "These changes will take effect next time you start Tessaray";
const std::string kBadSocksPort = "invalid SOCKS port: this value must be between 1 and 65535";

// Fixture for the panel tests. SetUp() makes the controller but leaves the panel unloaded, so a
// test can first prepare the PATH, desktop entries or the user's folders file and then call
// open(). Until open() has run, or a test has set it, prefs is null and save() must not be called.
class GlobalPrefs : public LaunchFixture {
protected:
    Ref<TYGlobalPrefManager> prefs;
    // The PATH as it was before the test. One test puts its own folder in front of it, and
    // TearDown() puts this value back.
    std::string savedPath;

    void SetUp() override {
        LaunchFixture::SetUp();
        savedPath = getenv("PATH") ? getenv("PATH") : "";
        // This machine's networks, as the panel shows them.
        TYRemoteFileSystemRep::localAddressMasks(
            TYNetworkAddressList{TYNetworkAddress::newWithNetMask(htonl(0xffffff00), htonl(0xc0a80700), "192.168.7.0"),
                                 TYNetworkAddress::newWithNetMask(htonl(0xff000000), htonl(0x0a000000), "10.0.0.0")});
        // The download folder registered at start is the user's downloads.
        fs::create_directories(home + "/Downloads");
        // The networks and the downloads folder have to be in place before this call, because the
        // controller registers its defaults from what it finds at start.
        makeController();
        ASSERT_TRUE(controller);
        tyGlobals().appDelegate = controller;   // as launch sets it
    }
    // The PATH, the address masks and the icon service's class state belong to the process, not to
    // this object, so they are undone here or the next test would start with them. The reference
    // to the panel's manager is dropped before the base fixture takes down its own part.
    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        TYRemoteFileSystemRep::localAddressMasks(std::nullopt);
        ImageServer::resetClass();
        prefs.reset();
        LaunchFixture::TearDown();
    }
    // Gets the panel through the controller, as the program does, and checks its outlets. A failed
    // ASSERT leaves only this function, and the calling test goes on with its next line.
    void open() {
        prefs = controller->getGlobalPrefsPanel(nullptr);
        ASSERT_TRUE(prefs) << "GlobalPrefs loads";
        // The tests use these outlets without checking them again, so a missing connection in the
        // interface file is reported here by name and not as a crash later.
        ASSERT_TRUE(prefs->globalPrefsPanel() && prefs->columnWidthText() && prefs->useSocksButton() &&
                    prefs->socksPortText() && prefs->noProxyText() && prefs->defaultAppText() &&
                    prefs->dowloadDirText() && prefs->remoteEncodingPopup() && prefs->postDownloadActionMatrix() &&
                    prefs->tabView() && prefs->setPrefsButton() && prefs->applyPrefsButton())
            << "the outlets of GlobalPrefs";
    }
    // Holds what has been saved, without the registered defaults: a key that was never saved is
    // absent even when reading it through string() gives a value. It is returned by value, so a
    // copy taken before save() can be compared with the domain afterwards.
    platform::Dictionary stored() const { return platform::UserDefaults::standard().persistentDomain(); }
    // What the defaults file on disk holds.
    platform::Dictionary onDisk() const {
        // Reads the file anew, past the values held in memory. A file that can't be read or isn't
        // a dictionary gives an empty dictionary, so callers check for a key before using at().
        auto value = platform::PropertyList::read(platform::UserDefaults::standard().path());
        return value && value->isDictionary() ? value->asDictionary() : platform::Dictionary();
    }
    // Saves, answering the alerts expected (title "Alert"), and answers
    // what applyChanges answered.
    int save(const std::vector<std::string>& alerts) {
        // The script has to exist before applyChanges() runs, since the alerts come up inside that
        // call. An empty list means that no alert is expected. The tests rely on the answer being
        // 1 when the settings were saved and 2 when saving was refused.
        AlertScript script;
        for (const auto& message : alerts) script.expect("Alert", message, Alert::DefaultReturn);
        const int answer = prefs->applyChanges();
        // An expected alert that never came up is still counted here, so a refusal without its
        // message fails too.
        EXPECT_EQ(script.remaining(), 0);
        return answer;
    }
};

TEST_F(GlobalPrefs, PreferencesMenuItemShowsThePanelFilledAndDrawn) {
    auto item = LaunchFixture::findMenuItem(platform::ui::Application::shared().mainMenu(), "Preferences...");
    ASSERT_TRUE(item) << "the main interface file has the Preferences item";
    ASSERT_TRUE(item->menu());
    // The menu brings its items up to date first; the enabled state is read after that.
    item->menu()->update();
    EXPECT_TRUE(item->isEnabled());
    // Sends the item's own action to its own target, so the connection made in the interface file
    // is tested and not just the controller's method.
    ASSERT_TRUE(platform::ui::Application::shared().sendAction(item->action(), item->target(), item));
    // Read without asking for the panel, so a manager found here was made by the menu action.
    prefs = controller->globalPrefManager();
    ASSERT_TRUE(prefs) << "the item loads GlobalPrefs";
    // Asks the controller for the panel a second time and checks the outlets on the way.
    open();
    EXPECT_EQ(prefs, controller->globalPrefManager()) << "made once";
    auto panel = prefs->globalPrefsPanel();
    EXPECT_TRUE(panel->isVisible());

    // Filled from the registered defaults: nothing differs.
    EXPECT_EQ(prefs->isUpdated(), tessaray::TYPrefsUnchanged);
    EXPECT_FALSE(prefs->setPrefsButton()->isEnabled());
    EXPECT_FALSE(prefs->applyPrefsButton()->isEnabled());
    EXPECT_EQ(prefs->columnWidthText()->stringValue(), "180");
    EXPECT_EQ(prefs->localAddressesText()->stringValue(), "192.168.7.0,10.0.0.0");
    EXPECT_EQ(prefs->remoteEncodingPopup()->titleOfSelectedItem(), "Unicode (UTF-8)");
    EXPECT_EQ(prefs->remoteEncodingPopup()->numberOfItems(),
              int(platform::TextEncoding::availableEncodingList().size()));
    EXPECT_EQ(prefs->postDownloadActionMatrix()->selectedCell()->tag(), 1) << "a stored 0 counts as 1";
    EXPECT_FALSE(prefs->socksPortText()->isEnabled()) << "SOCKS is off";

    // Tabs are counted from 0, so 2 is the third one.
    prefs->selectTabViewItem(2);
    EXPECT_EQ(prefs->tabView()->selectedTabViewItem()->identifier(), "applications");

    // Every tab drawn and saved (TY_SCREENSHOT_DIR keeps the pictures).
    const char* keep = std::getenv("TY_SCREENSHOT_DIR");
    // Without the variable the pictures go below the test's own root folder.
    const std::string shots = keep ? std::string(keep) : root + "/shots";
    fs::create_directories(shots);
    const int tabs = prefs->tabView()->numberOfTabViewItems();
    EXPECT_EQ(tabs, 5);
    for (int index = 0; index < tabs; ++index) {
        prefs->selectTabViewItem(index);
        const std::string name = "global-preferences-" + prefs->tabView()->selectedTabViewItem()->identifier();
        SCOPED_TRACE(name);
        // Lets the newly selected tab be laid out and drawn before the picture is taken.
        platform::ui::Application::shared().processEvents();
        auto image = panel->snapshot();
        ASSERT_TRUE(image);
        ASSERT_TRUE(image->writePNG(shots + "/" + name + ".png"));
        // An empty panel has only a few colours for its background and frame, so more than four
        // means that controls were drawn.
        EXPECT_GT(distinctColours(*image), 4u) << "not blank";
    }
}

// The cases build on each other and their order matters. The third turns the login panel back on,
// which is a change only because the second stored it as off, and the fourth turns off the hidden
// files that the third turned on.
TEST_F(GlobalPrefs, SettingsReadAtStartUpGetTheRestartNotice) {
    open();
    struct Case {
        std::string name;
        std::function<void()> change;
        bool notice;
    } cases[] = {
        {"column width", [&] { prefs->columnWidthText()->setStringValue("200"); }, true},
        {"login panel", [&] { prefs->needsLoginPanelButton()->setState(0); }, true},
        {"login panel and hidden files",
         [&] {
             prefs->needsLoginPanelButton()->setState(1);
             prefs->showHiddenFilesButton()->setState(1);
         },
         true},
        {"hidden files alone", [&] { prefs->showHiddenFilesButton()->setState(0); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fills the fields from the store again, so the only difference isUpdated() can find is
        // the one made by this case.
        prefs->refreshPrefsPanel();
        c.change();
        // The answer is 2 when a setting read at start-up differs and 1 for other changes. When
        // both kinds differ, as in the third case, it is 2 and the notice appears.
        EXPECT_EQ(prefs->isUpdated(), c.notice ? 2 : 1);
        EXPECT_EQ(save(c.notice ? std::vector<std::string>{kRestartNotice} : std::vector<std::string>{}), 1);
        prefs->refreshPrefsPanel();
        EXPECT_EQ(prefs->isUpdated(), tessaray::TYPrefsUnchanged) << "what was saved is shown as stored";
    }
    // The state after all four cases: the width from the first, the login panel off and then on
    // again (YES), hidden files on and then off (NO). The viewer style is there although no case
    // changes it.
    const auto disk = onDisk();
    ASSERT_TRUE(disk.count("TYBrowserColumnWidth"));
    EXPECT_EQ(disk.at("TYBrowserColumnWidth").asString(), "200") << "numbers are stored as decimal text";
    EXPECT_EQ(disk.at("TYDisplayLoginAtStartup").asString(), "YES");
    EXPECT_EQ(disk.at("TYShowHiddenFiles").asString(), "NO");
    EXPECT_EQ(disk.at("TYDefaultViewerStyle").asString(), "1");
}

// Tries both ends of the range, 1 and 65535, the numbers just outside it, 0 and 65536, and a text
// that is no number. The port is checked even while SOCKS is off, so a bad one can't be stored and
// turn up later when SOCKS is switched on.
TEST_F(GlobalPrefs, TheSocksPortMustBeAPortWithOrWithoutSocks) {
    open();
    struct Case {
        std::string port;
        bool saved;
    } cases[] = {{"0", false}, {"1", true}, {"65535", true}, {"65536", false}, {"x", false}};
    for (bool socks : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.port + (socks ? " with SOCKS" : " without SOCKS"));
            prefs->refreshPrefsPanel();
            // Read through string(), which also sees registered defaults, because no port has been
            // saved before the first case. Later it is the last good one: after 65535 is saved,
            // the refused 65536 must bring 65535 back into the field.
            const std::string before = platform::UserDefaults::standard().string("TYDefaultSocksPort");
            const auto domainBefore = stored();
            prefs->useSocksButton()->setState(socks);
            // A server is filled in so that, with SOCKS on, the port is the only thing left to
            // refuse.
            prefs->socksProxyServerText()->setStringValue("socks.example");
            prefs->socksPortText()->setStringValue(c.port);
            EXPECT_EQ(save(c.saved ? std::vector<std::string>{} : std::vector<std::string>{kBadSocksPort}),
                      c.saved ? 1 : 2);
            if (c.saved) {
                EXPECT_EQ(stored().at("TYDefaultSocksPort").asString(), c.port);
                EXPECT_EQ(stored().at("TYUseSocksProxy").asString(), socks ? "YES" : "NO");
            } else {
                // The whole domain is compared, so the SOCKS switch and the server entered
                // together with the bad port must not be stored either.
                EXPECT_EQ(stored(), domainBefore) << "a refusal stores nothing";
                EXPECT_EQ(prefs->socksPortText()->stringValue(), before) << "the stored port comes back";
            }
        }
    }
}

// Each case turns one proxy on and leaves out one thing it needs. The cases without a server type
// nothing else: the refreshed panel already has a port, such as 1080 for SOCKS or 21 for the
// firewall, so only the server is missing.
TEST_F(GlobalPrefs, AProxyThatIsOnNeedsItsServerAndPort) {
    open();
    struct Case {
        std::string name;
        std::function<void()> change;
        std::string alert;
        std::function<void()> check;
    } cases[] = {
        {"SOCKS without a port",
         [&] {
             prefs->useSocksButton()->setState(1);
             prefs->socksProxyServerText()->setStringValue("socks.example");
             prefs->socksPortText()->setStringValue("");
         },
         "If SOCKS is enabled, you must enter a port number",
         [&] { EXPECT_EQ(prefs->socksPortText()->stringValue(), "1080"); }},
        {"SOCKS without a server", [&] { prefs->useSocksButton()->setState(1); },
         "If SOCKS is enabled, you must enter the name of the proxy server", [] {}},
        {"HTTP without a server", [&] { prefs->useHTTPButton()->setState(1); },
         "If HTTP Proxy is enabled, you must enter the name of the proxy server", [] {}},
        {"firewall without a port",
         [&] {
             prefs->firewallButton()->setState(1);
             prefs->ftpProxyServerText()->setStringValue("fw.example");
             prefs->remoteHostPortText()->setStringValue("");
         },
         "If the FTP Firewall Toolkit is enabled, you must enter a port number",
         [&] { EXPECT_EQ(prefs->remoteHostPortText()->stringValue(), "21"); }},
        {"firewall without a server", [&] { prefs->firewallButton()->setState(1); },
         "If the FTP Firewall Toolkit is enabled, you must enter the name of the proxy server", [] {}},
    };
    // Taken once for the whole loop, since no case may store anything.
    const auto before = stored();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs->refreshPrefsPanel();
        c.change();
        EXPECT_EQ(prefs->isUpdated(), tessaray::TYPrefsChanged);
        EXPECT_EQ(save({c.alert}), 2);
        // Runs after the refusal: a port field that the case emptied must show the stored port
        // again.
        c.check();
        EXPECT_EQ(stored(), before) << "nothing is stored";
    }
    // The fields of a proxy are usable only while its box is on.
    prefs->refreshPrefsPanel();
    prefs->useHTTPButton()->setState(1);
    // The fields' enabled state is looked at after dataChanged(), with only the HTTP box on.
    prefs->dataChanged();
    EXPECT_TRUE(prefs->httpProxyServerText()->isEnabled());
    EXPECT_FALSE(prefs->ftpProxyServerText()->isEnabled());
    EXPECT_FALSE(prefs->addressPopup()->isEnabled());
}

TEST_F(GlobalPrefs, TheDomainListIsStoredAsAPropertyListArray) {
    open();
    prefs->noProxyText()->setString("alpha beta,\ngamma");
    // Spaces, commas and line breaks all separate names, and the comma followed by a line break
    // yields no empty name between beta and gamma.
    EXPECT_EQ(prefs->noSocksDomains(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(save({}), 1);
    const Value text = stored().at("TYNoSocksDomains");
    ASSERT_TRUE(text.isString()) << "the text of the array, not the array";
    auto parsed = platform::PropertyList::fromText(text.asString());
    ASSERT_TRUE(parsed && parsed->isArray());
    EXPECT_EQ(*parsed, Value(platform::Array{Value("alpha"), Value("beta"), Value("gamma")}));
    // Reads the list back through the class that uses it for connections, so the written form and
    // the reading code are checked against each other.
    EXPECT_EQ(TYRemoteFileSystemRep::noSocksDomains(), (std::vector<std::string>{"alpha", "beta", "gamma"}))
        << "the sites read what the panel wrote";

    // Emptied first, so the text found below can only have come from the store. It comes back
    // joined by commas, not in the form in which it was typed.
    prefs->noProxyText()->setString("");
    prefs->refreshPrefsPanel();
    EXPECT_EQ(prefs->noProxyText()->string(), "alpha,beta,gamma");
    EXPECT_EQ(prefs->isUpdated(), tessaray::TYPrefsUnchanged);

    // Typing into the list turns the buttons on.
    prefs->noProxyText()->typeKeys(" delta");
    // The keys go to the end of the text, giving "alpha,beta,gamma delta"; the leading space is
    // what makes delta a fourth name.
    EXPECT_EQ(prefs->noSocksDomains(), (std::vector<std::string>{"alpha", "beta", "gamma", "delta"}));
    EXPECT_TRUE(prefs->setPrefsButton()->isEnabled());
    EXPECT_TRUE(prefs->applyPrefsButton()->isEnabled());
}

// The refused names come first, while no application has been saved by this test. Each accepted
// name then replaces the one before it, in the store and in the icon service.
TEST_F(GlobalPrefs, TheDefaultApplicationIsAPathOrAnApplicationTheWorkspaceKnows) {
    const std::string applications = home + "/.local/share/applications";
    fs::create_directories(applications);
    // The entry's id is its file name without the extension, so the id and the Name differ here
    // and can be looked up separately, both leading to this one file.
    writeFile(applications + "/ty-test-editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Ty Test Editor\nExec=/bin/true %F\n");
    // A program along the PATH that no desktop entry names.
    const std::string bin = root + "/bin";
    fs::create_directories(bin);
    writeFile(bin + "/ty-test-tool", "#!/bin/sh\nexit 0\n");
    // A search along the PATH passes over files that can't be executed.
    fs::permissions(bin + "/ty-test-tool", fs::perms::owner_all);
    setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
    open();
    struct Case {
        std::string typed;
        std::string stored;   // "" when refused
    } cases[] = {
        {"no-such-application", ""},
        {"/no/such/application", ""},
        {"ty-test-editor", applications + "/ty-test-editor.desktop"},   // the entry's id
        {"Ty Test Editor", applications + "/ty-test-editor.desktop"},   // its Name
        {"ty-test-tool", bin + "/ty-test-tool"},
        {"/bin/true", "/bin/true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        prefs->refreshPrefsPanel();
        const std::string before = platform::UserDefaults::standard().string("TYDefaultOpenApp");
        // A missing key becomes an empty Value, and the check after a refusal does the same, so
        // "no default application" before and after compares as equal.
        const Value defaultBefore = ImageServer::defaultOpenAppDict().count(kTYIconEntryAppPath)
                                        ? ImageServer::defaultOpenAppDict().at(kTYIconEntryAppPath)
                                        : Value();
        prefs->defaultAppText()->setStringValue(c.typed);
        if (c.stored.empty()) {
            // The alert quotes the text as it was typed, for a bare name as well as for a path.
            EXPECT_EQ(save({"Cannot find application \"" + c.typed + "\""}), 2);
            EXPECT_EQ(platform::UserDefaults::standard().string("TYDefaultOpenApp"), before)
                << "the stored value stays";
            EXPECT_EQ(prefs->defaultAppText()->stringValue(), before) << "the panel shows what is stored again";
            const auto& now = ImageServer::defaultOpenAppDict();
            EXPECT_EQ(now.count(kTYIconEntryAppPath) ? now.at(kTYIconEntryAppPath) : Value(), defaultBefore)
                << "the icon service keeps its default application";
        } else {
            EXPECT_EQ(save({}), 1);
            EXPECT_EQ(stored().at("TYDefaultOpenApp").asString(), c.stored);
            // The icon service opens with it from now on, not only after the next start.
            const auto& entry = ImageServer::defaultOpenAppDict();
            ASSERT_TRUE(entry.count(kTYIconEntryAppPath));
            EXPECT_EQ(entry.at(kTYIconEntryAppPath).asString(), c.stored);
            // The same application must also appear in the suffix table under its default entry;
            // the two places have to agree.
            ASSERT_TRUE(suffixDict.count(kDefaultOpenAppDict));
            EXPECT_EQ(suffixDict.at(kDefaultOpenAppDict)[kTYIconEntryAppPath].asString(), c.stored);
        }
    }
}

TEST_F(GlobalPrefs, AnEmptyDownloadFolderBecomesTheUsersDownloads) {
    // The downloads folder named in the user's folders file.
    fs::create_directories(home + "/.config");
    // $HOME in this file stands for the user's home. The folder named is neither the Downloads
    // made in SetUp() nor one that exists, so finding it later shows that this file was read and
    // the folder created.
    writeFile(home + "/.config/user-dirs.dirs",
              "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Schreibtisch\"\n");
    open();
    // Another folder that does not exist is refused, and not made.
    prefs->dowloadDirText()->setStringValue(home + "/elsewhere");
    EXPECT_EQ(save({"\"" + home + "/elsewhere\" does not exist or it is not writable!"}), 2);
    // The persistent domain has no such key at all yet, because the refused save was the first
    // one.
    EXPECT_FALSE(stored().count("TYDownloadDirectory"));
    EXPECT_FALSE(fs::exists(home + "/elsewhere"));

    // The user's downloads folder is made when it is missing.
    prefs->dowloadDirText()->setStringValue("");
    EXPECT_EQ(save({}), 1) << "filled in, made, then checked";
    EXPECT_TRUE(fs::is_directory(home + "/Schreibtisch"));
    EXPECT_EQ(stored().at("TYDownloadDirectory").asString(), home + "/Schreibtisch");
    EXPECT_EQ(prefs->dowloadDirText()->stringValue(), home + "/Schreibtisch");

    // A file is no folder.
    writeFile(home + "/plain", "x");
    // The path exists this time but isn't a folder; the refusal has the same text as for a missing
    // one, and the folder saved before stays stored.
    prefs->dowloadDirText()->setStringValue(home + "/plain");
    EXPECT_EQ(save({"\"" + home + "/plain\" does not exist or it is not writable!"}), 2);
    EXPECT_EQ(stored().at("TYDownloadDirectory").asString(), home + "/Schreibtisch");
}

// One action serves several buttons: changeAppPath() goes by the button it is given to find the
// field, the kind of choice and the starting folder.
TEST_F(GlobalPrefs, PickersStartWhereTheirFieldPointsAndFillIt) {
    open();
    // A filled field starts the picker in the folder above its path: "/srv/downloads/in" gives
    // "/srv/downloads". An empty one has a fixed start, which is the home folder for the
    // application and /usr/bin for the others.
    struct Case {
        std::string name;
        Ref<platform::ui::Button> button;
        Ref<platform::ui::TextField> field;
        std::string before;
        std::string startsIn;
        bool folders;
        std::optional<std::string> chosen;   // none: cancelled
    } cases[] = {
        {"download folder", prefs->dowloadDirSetButton(), prefs->dowloadDirText(), "/srv/downloads/in",
         "/srv/downloads", true, "/srv/other"},
        {"download folder, empty", prefs->dowloadDirSetButton(), prefs->dowloadDirText(), "", "/usr/bin", true,
         "/srv/other"},
        {"application, empty", prefs->openAppSetButton(), prefs->defaultAppText(), "", home, false,
         "/usr/share/applications/x.desktop"},
        {"application", prefs->openAppSetButton(), prefs->defaultAppText(), "/opt/apps/edit", "/opt/apps", false,
         std::nullopt},
        {"ssh, empty", prefs->sshSetButton(), prefs->defSSHClientText(), "", "/usr/bin", false, "/opt/ssh/bin/ssh"},
        {"ssh", prefs->sshSetButton(), prefs->defSSHClientText(), "/opt/ssh/bin/ssh", "/opt/ssh/bin", false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.field->setStringValue(c.before);
        // The answer must be set before the action, because the open panel runs and returns inside
        // it.
        if (c.chosen)
            OpenPanel::scriptNextAnswer(true, {*c.chosen});
        else
            OpenPanel::scriptNextAnswer(false);
        prefs->changeAppPath(c.button);
        const auto run = OpenPanel::lastRun();
        EXPECT_EQ(run.directory, c.startsIn);
        EXPECT_EQ(run.canChooseDirectories, c.folders);
        // Files and folders exclude each other: the download picker takes folders only, the others
        // files only.
        EXPECT_EQ(run.canChooseFiles, !c.folders);
        EXPECT_FALSE(run.allowsMultipleSelection);
        // A cancelled picker leaves the field's earlier text alone.
        EXPECT_EQ(c.field->stringValue(), c.chosen.value_or(c.before));
    }
    // The test hasn't called dataChanged(), so the picker's own action has turned the button on.
    EXPECT_TRUE(prefs->setPrefsButton()->isEnabled()) << "a picked path is a change";

    // The sound: the system's sounds, else the stored sound's folder with it selected.
    OpenPanel::scriptNextAnswer(true, {"/usr/share/sounds/a/done.oga"});
    prefs->changeSuccessSoundPath(prefs->successSoundPathButton());
    EXPECT_EQ(OpenPanel::lastRun().directory, "/usr/share/sounds");
    EXPECT_EQ(OpenPanel::lastRun().file, "");
    EXPECT_EQ(prefs->successSoundTextField()->stringValue(), "/usr/share/sounds/a/done.oga");
    // Puts the sound into the store directly, without saving the panel. The next run then splits
    // the path into the folder "/usr/share/sounds/a" and the selected file "done.oga".
    platform::UserDefaults::standard().set("TYSuccessSoundPath", Value("/usr/share/sounds/a/done.oga"));
    OpenPanel::scriptNextAnswer(false);
    prefs->changeSuccessSoundPath(prefs->successSoundPathButton());
    EXPECT_EQ(OpenPanel::lastRun().directory, "/usr/share/sounds/a");
    EXPECT_EQ(OpenPanel::lastRun().file, "done.oga");
    EXPECT_EQ(prefs->successSoundTextField()->stringValue(), "/usr/share/sounds/a/done.oga");
}

// The log level is set before the settings are checked, so it holds even though the same call
// refuses to save and leaves the store as it was.
TEST_F(GlobalPrefs, TheLogLevelChangesAtOnceEvenWhenSavingIsRefused) {
    open();
    // The level counts for the whole process, so it is kept here and put back at the end of the
    // test.
    const int saved = platform::logLevel();
    const auto before = stored();
    // The position in the pop-up is the level itself: item 2 gives level 2.
    prefs->debugLevelPopup()->selectItemAtIndex(2);
    prefs->useHTTPButton()->setState(1);   // refused: no server
    EXPECT_EQ(save({"If HTTP Proxy is enabled, you must enter the name of the proxy server"}), 2);
    EXPECT_EQ(platform::logLevel(), 2);
    EXPECT_EQ(stored(), before);
    platform::setLogLevel(saved);
}

// Needs neither controller nor panel, since the search is a static method that depends on HOME,
// the PATH and the file system. It therefore runs without the fixture and restores the environment
// itself.
TEST(GlobalPrefsClients, AnSshClientIsFoundInTheFoldersThenByWhich) {
    std::string tmpl = testsupport::TempPath("ty-sshclient-XXXXXX");
    // mkdtemp() writes the real folder name over the X's in the string, so tmpl may be used as the
    // root only after this call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::string root = tmpl, home = root + "/home", bin = root + "/bin";
    const std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    const std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    for (const auto& folder : {home + "/unix/bin", home + "/Executables", bin}) fs::create_directories(folder);
    auto program = [](const std::string& path, fs::perms perms) {
        writeFile(path, "#!/bin/sh\nexit 0\n");
        fs::permissions(path, perms);
    };
    // These are modes 0744 and 0600: the first can be run by its owner, the second by nobody.
    const auto exec = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;
    const auto plain = fs::perms::owner_read | fs::perms::owner_write;
    // The same name is in two of the folders. The search must go on past the one that can't be run
    // and take the one in Executables.
    program(home + "/unix/bin/ty-fixture-ssh", plain);   // not executable: passed over
    program(home + "/Executables/ty-fixture-ssh", exec);
    program(home + "/unix/bin/ty-fixture-scp", exec);
    program(bin + "/ty-fixture-sftp", exec);
    setenv("HOME", home.c_str(), 1);
    // The system folders stay in the PATH so that which and sh can still be found.
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);

    struct Case {
        std::string name;
        // Empty when neither the folders nor which finds the program.
        std::string found;
    } cases[] = {
        {"ty-fixture-ssh", home + "/Executables/ty-fixture-ssh"},
        {"ty-fixture-scp", home + "/unix/bin/ty-fixture-scp"},
        {"ty-fixture-sftp", bin + "/ty-fixture-sftp"},   // only along the PATH: which finds it
        {"ty-fixture-none", ""},
        {"sh", "/usr/bin/sh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected = c.found;
        // On a system without /usr/bin/sh the shell is expected in /bin.
        if (c.name == "sh" && !fs::exists("/usr/bin/sh")) expected = "/bin/sh";
        EXPECT_EQ(TYGlobalPrefManager::validSSHClientPath(c.name), expected);
    }
    // The loop uses EXPECT and not ASSERT, so a failing case still gets to these lines and later
    // tests see the old environment.
    setenv("HOME", savedHome.c_str(), 1);
    setenv("PATH", savedPath.c_str(), 1);
    fs::remove_all(root);
}

}   // namespace
}   // namespace launchtest
