// The site-preferences panel with the FTP site's pane: the counts clamped
// for an open site and kept as typed in a document, the zero question, the
// default port left out, a new document for an anonymous site, the home-only
// box dropping the stored viewer layout, the menus' preference items opening
// by their document, deleting a document (the menus follow a second later),
// the question before another site is shown, the login panel's button and
// the local item, and each pane (FTP, shell, local) drawn in the panel.
#include "LaunchFixture.h"

#include "tessaray/app/TYConnPrefManager.h"
#include "tessaray/app/TYFTPConnPrefManager.h"
#include "tessaray/app/TYLocalConnPrefManager.h"
#include "tessaray/app/TYMenuEditManager.h"
#include "tessaray/app/TYRexecConnPrefManager.h"
#include "tessaray/model/TYRemoteFileSystemRep.h"
#include "tessaray/remote/ftp/TYFTPFileSystemRep.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/ValueObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Panel.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

namespace launchtest {
namespace {

using platform::Dictionary;
using platform::Value;
using platform::ui::AlertScript;

// The wording that the alert script expects when an open site's persistent count comes to 0. It is
// kept in one place because both answers, Set and Cancel, are tried against it.
const std::string kZeroQuestion =
    "You set Max Persistent Connections to 0. That means, Tessaray will log on every time you touch the browser "
    "and disconnect when the task is finished. This may slow operation down considerably. Are you sure you want "
    "to set this to 0?";

// The three identity keys are assigned last, so they win over same-named entries in more, while
// its other entries are kept. Nothing else is added: a port or an auto-open setting is absent
// unless the caller passes it, which lets a test tell an untouched key from a written one.
Dictionary siteDict(const std::string& host, const std::string& user, Dictionary more = {}) {
    more["TYRemoteHostName"] = Value(host);
    more["TYRemoteUsername"] = Value(user);
    more["TYFSRepProtocolName"] = Value("FTP");
    return more;
}

std::string entry(const Dictionary& d, const std::string& key) {
    auto it = d.find(key);
    return it == d.end() ? "<none>" : it->second.stringValue();
}

// Searches depth first: an item is compared before its own submenu, and the first match in menu
// order wins. An item without a submenu passes null down, which ends that branch.
Ref<platform::ui::MenuItem> itemWithTag(const Ref<platform::ui::Menu>& menu, int tag) {
    if (!menu) return nullptr;
    for (const auto& item : menu->items()) {
        if (item->tag() == tag) return item;
        if (auto inner = itemWithTag(item->submenu(), tag)) return inner;
    }
    return nullptr;
}

// Chooses the item as the user would: its action to its target.
bool choose(const Ref<platform::ui::MenuItem>& item) {
    return platform::ui::Application::shared().sendAction(item->action(), item->target(), item);
}

// Every pane's shared instance edits nothing once a test is over.
void forgetPane(const Ref<TYConnPrefManager>& pane) {
    // The pane is null when SetUp stopped before fetching it; TearDown still runs then.
    if (!pane) return;
    pane->currentFsRep(nullptr);
    pane->unopenedConnDict(std::nullopt);
    pane->dictPath("");
    // The shared pane would otherwise carry this reference to the panel into the next test, which
    // has its own controller.
    pane->connPrefsPanel(nullptr);
}

// Tests reach the pane in two ways. Some hand it a site or a document directly and call
// refreshPrefsPanel themselves; others go through the controller, by openConnectionPrefs, a menu
// item or the login panel's button, and so also cover the choice of pane and the panel around it.
class ConnPrefs : public LaunchFixture {
protected:
    // The instance shared by the whole process, not a fresh one for each test, so what one test
    // leaves in it is seen by the next unless forget() clears it.
    Ref<TYFTPConnPrefManager> pane;

    void SetUp() override {
        LaunchFixture::SetUp();
        // The defaults are set before the controller is made and initGlobals runs, so that they
        // are in place for both.
        setUserDefault("TYShowLocalBrowser", Value("NO"));
        setUserDefault("TYDisplayLoginAtStartup", Value("NO"));
        // The FTP pane's transfer-type pop-up starts at type 1: documents
        // without a type are then unchanged.
        setUserDefault("TYDefaultFTPTransferStyle", Value(1));
        makeController();
        ASSERT_TRUE(controller);
        ASSERT_EQ(controller->initGlobals(), 1);
        // The site documents are written straight into this folder, and the menus are built from
        // it.
        fs::create_directories(supportFolder());
        pane = TYFTPConnPrefManager::connPrefManager();
        ASSERT_TRUE(pane);
        // The tests use these controls without checking them for null. A failed assertion in SetUp
        // keeps the test body from running, so a missing control is reported here and does not
        // crash a test.
        ASSERT_TRUE(pane->maxConnText && pane->maxPersConnText && pane->persConnTimeoutText &&
                    pane->remoteHostPortText && pane->homeOnlyButton && pane->monitorButton && pane->autoOpenButton &&
                    pane->encodingsPopup() && pane->setPrefsButton() && pane->deletePrefsButton)
            << "the common controls of the FTP pane";
        forget();
    }
    void TearDown() override {
        // The panes are cleared while the controller and its panel still exist; the fixture's own
        // teardown comes last. The local and shell panes are cleared too, although few tests use
        // them, because they are shared in the same way.
        forget();
        forgetPane(TYLocalConnPrefManager::connPrefManager());
        forgetPane(TYRexecConnPrefManager::connPrefManager());
        if (controller && controller->connPrefsPanel()) controller->connPrefsPanel()->orderOut();
        LaunchFixture::TearDown();
    }
    // The shared pane outlives a test: it edits nothing afterwards.
    void forget() { forgetPane(pane); }

    std::string writeSite(const std::string& name, const Dictionary& dict) {
        const std::string path = supportFolder() + "/" + name;
        writePropertyList(path, dict);
        return path;
    }
    Dictionary readSite(const std::string& path) {
        auto value = platform::PropertyList::read(path);
        return value && value->isDictionary() ? value->asDictionary() : Dictionary{};
    }
    // An open site as far as the pane is concerned, but no login takes place: only the host and
    // user names are set. It is made by class name through the registry and handed back as its
    // remote base type.
    Ref<TYRemoteFileSystemRep> openSite() {
        auto site = platform::ClassRegistry::shared().makeAs<TYRemoteFileSystemRep>("TYFTPFileSystemRep");
        site->remoteHostName("ftp.example.org");
        site->remoteUserName("alice");
        return site;
    }
    std::string infoText() {
        return controller->connPrefInfoText() ? controller->connPrefInfoText()->stringValue() : "";
    }
};

TEST_F(ConnPrefs, CountsAreClampedForAnOpenSiteAndKeptAsTypedInADocument) {
    struct Case {
        const char *maxConn, *maxPers;
        int question;            // -1 no question, else the button pressed (1 Set, 0 Cancel)
        int siteMax, sitePers;   // what the open site then has
    };
    // Traced by row: 25 is cut to the upper limit of 10; 12 persistent connections are cut to the
    // 4 allowed in all; a maximum of 0 is raised to 1, which then also limits the 2 persistent
    // ones to 1. A negative persistent count is treated like 0 and raises the same question.
    const Case cases[] = {
        {"25", "3", -1, 10, 3},
        {"4", "12", -1, 4, 4},
        {"0", "2", -1, 1, 1},
        {"5", "0", 0, 7, 7},   // Cancel: nothing is applied
        // Set: the site is given 0 persistent sessions, which its pool
        // refuses (it keeps what it had).
        {"5", "-1", 1, 5, 7},
        {"5", "0", 1, 5, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.maxConn) + "/" + c.maxPers);
        auto site = openSite();
        // No row types 7 or is clamped to it, so a 7 found afterwards means that the value was not
        // applied.
        site->maxConnections(7);
        site->maxPersistentConnections(7);
        // The site has to be set before the refresh, which fills the controls from it and leaves
        // the Set button disabled.
        pane->currentFsRep(site);
        pane->refreshPrefsPanel();
        EXPECT_FALSE(pane->setPrefsButton()->isEnabled()) << "a fresh pane has nothing to set";
        pane->maxConnText->setStringValue(c.maxConn);
        pane->maxPersConnText->setStringValue(c.maxPers);
        pane->accountText()->setStringValue("acct");   // a field of the FTP pane itself
        // The fields were filled from code, so the edit is reported by hand; this is what enables
        // the Set button.
        pane->dataChanged();
        EXPECT_TRUE(pane->setPrefsButton()->isEnabled());
        {
            AlertScript script;
            // The script is in place even for rows without a question, so an alert that should not
            // appear is caught. It lasts only for this block and so covers just the one save.
            if (c.question >= 0) script.expect("Alert", kZeroQuestion, c.question);
            pane->setPreferences();
        }
        EXPECT_EQ(site->maxConnections(), c.siteMax);
        EXPECT_EQ(site->maxPersistentConnections(), c.sitePers);
        const auto ftp = std::dynamic_pointer_cast<TYFTPFileSystemRep>(site);
        ASSERT_TRUE(ftp);
        // The account is a field of the FTP pane, not one of the common ones. It shows that the
        // question is settled before any field is saved: after Cancel the name is still empty,
        // while every other row stores "acct".
        EXPECT_EQ(ftp->ftpAccountName(), c.question == 0 ? "" : "acct") << "Cancel saves none of the pane's fields";
        forget();
    }

    // A document keeps the text as typed.
    const std::string path = writeSite("ftp.example.org@alice@FTP.tyd", siteDict("ftp.example.org", "alice"));
    // The forget() that ended the last row left no open site, so the pane now edits a document:
    // dictPath says where it is saved and unopenedConnDict holds its contents.
    pane->dictPath(path);
    pane->unopenedConnDict(readSite(path));
    pane->refreshPrefsPanel();
    pane->maxConnText->setStringValue("25");
    pane->maxPersConnText->setStringValue("12");
    pane->setPreferences();
    const Dictionary stored = readSite(path);
    // The open site in the first row took the same 25 as 10; the document keeps 25, and no
    // question or clamping comes in between.
    EXPECT_EQ(entry(stored, "TYMaxConnections"), "25");
    EXPECT_EQ(entry(stored, "TYMaxPersistentConnections"), "12");
    // Saving must leave the file readable and writable by its owner only.
    EXPECT_EQ(modeOf(path), 0600u);
}

TEST_F(ConnPrefs, APortEqualToTheProtocolsDefaultIsLeftOut) {
    const std::string path = writeSite("ftp.example.org@alice@FTP.tyd",
                                       siteDict("ftp.example.org", "alice", {{"TYRemoteHostPort", Value("2121")}}));
    // The order of the rows matters, since each one starts from what the row before saved. 21 must
    // remove the 2121 written above, 2121 must put a port back, and the empty text must remove it
    // again. 0 then meets a document without a port and must not add one, and 990 is stored as
    // typed.
    const std::pair<const char*, const char*> cases[] = {
        {"21", "<none>"}, {"2121", "2121"}, {"", "<none>"}, {"0", "<none>"}, {"990", "990"}};
    for (const auto& [typed, stored] : cases) {
        SCOPED_TRACE(typed);
        pane->dictPath(path);
        pane->unopenedConnDict(readSite(path));
        pane->refreshPrefsPanel();
        pane->remoteHostPortText->setStringValue(typed);
        pane->setPreferences();
        EXPECT_EQ(entry(readSite(path), "TYRemoteHostPort"), stored);
    }
    // An open site writes no port for the default.
    forget();
    auto site = openSite();
    site->remoteHostPort(21);
    pane->currentFsRep(site);
    // The dictionary starts with a port on purpose: writePrefsToDict has to erase the entry for a
    // default port, and merely not writing one would leave 2121 behind.
    Dictionary d{{"TYRemoteHostPort", Value("2121")}};
    pane->refreshPrefsPanel();
    // The default is left out only when writing; the field still shows 21 for the open site.
    EXPECT_EQ(pane->remoteHostPortText->stringValue(), "21");
    pane->writePrefsToDict(d);
    EXPECT_EQ(entry(d, "TYRemoteHostPort"), "<none>");
}

TEST_F(ConnPrefs, ANewDocumentIsPrivateAndAnAnonymousSiteIsNotMonitored) {
    const struct {
        const char* user;
        const char* monitored;
    } cases[] = {{"anonymous", "NO"}, {"bob", "YES"}};
    // The second row opens its site over the first without an alert script, because nothing was
    // edited and so nothing is asked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        const std::string path = supportFolder() + "/ftp.new.org@" + c.user + "@FTP.tyd";
        ASSERT_FALSE(fs::exists(path));
        // With no document for this host, user and protocol, the call makes one, fills in the
        // defaults and shows it. The user name decides the monitoring default: NO for anonymous,
        // YES for bob.
        controller->openConnectionPrefs("ftp.new.org", c.user, "FTP");
        ASSERT_TRUE(fs::exists(path));
        EXPECT_EQ(modeOf(path), 0600u);
        const Dictionary d = readSite(path);
        EXPECT_EQ(entry(d, "TYMonitoresDocs"), c.monitored);
        EXPECT_EQ(entry(d, "TYLoadHomeOnly"), "NO");
        EXPECT_EQ(entry(d, "TYFSRepProtocolName"), "FTP");
        // The new document has no password entry at all, not even an empty one.
        EXPECT_EQ(entry(d, "TYRemotePassword"), "<none>");
        EXPECT_EQ(controller->currentPrefManager(), std::static_pointer_cast<TYConnPrefManager>(pane));
        EXPECT_EQ(pane->dictPath(), path);
        ASSERT_TRUE(controller->connPrefsPanel());
        EXPECT_TRUE(controller->connPrefsPanel()->isVisible());
        EXPECT_EQ(infoText(), std::string("FTP Site Preferences (unopened) for ftp.new.org - ") + c.user);
        EXPECT_EQ(controller->connPrefsPanel()->title(), "FTP Site Preferences");
        EXPECT_EQ(pane->monitorButton->state(), std::string(c.monitored) == "YES" ? 1 : 0);
        // Nothing has been edited, so there is nothing to set, but the document just made can
        // already be deleted.
        EXPECT_FALSE(pane->setPrefsButton()->isEnabled());
        EXPECT_TRUE(pane->deletePrefsButton->isEnabled());
    }
}

TEST_F(ConnPrefs, ChangingHomeOnlyDropsTheStoredViewerLayoutAtOnce) {
    Dictionary layout = siteDict("ftp.example.org", "alice", {{"TYLoadHomeOnly", Value("YES")}});
    // Only the presence of this key is checked below, not its contents.
    layout["TYViewerDisplayList"] = Value(platform::Array{Value("viewer")});
    const std::string path = writeSite("ftp.example.org@alice@FTP.tyd", layout);
    controller->openConnectionPrefs("ftp.example.org", "alice", "FTP");
    ASSERT_TRUE(pane->unopenedConnDict());
    EXPECT_EQ(pane->homeOnlyButton->state(), 1);
    EXPECT_TRUE(pane->homeOnlyButton->isEnabled());
    EXPECT_TRUE(pane->unopenedConnDict()->count("TYViewerDisplayList"));
    pane->homeOnlyButton->setState(0);
    // The changed control is passed as the sender, and the pane drops the layout in response. This
    // changes the dictionary in memory; the file is read back only after setPreferences.
    pane->dataChanged(pane->homeOnlyButton);
    EXPECT_FALSE(pane->unopenedConnDict()->count("TYViewerDisplayList")) << "dropped as the box changes";
    EXPECT_TRUE(pane->setPrefsButton()->isEnabled());
    pane->setPreferences();
    const Dictionary stored = readSite(path);
    EXPECT_EQ(entry(stored, "TYLoadHomeOnly"), "NO");
    EXPECT_EQ(stored.count("TYViewerDisplayList"), 0u);
}

TEST_F(ConnPrefs, APreferenceItemOpensByItsDocumentAndTheDrawnPanelIsNotBlank) {
    // The user name holds a blank: a title read as words would name host
    // "bob" and user "smith".
    const std::string path = writeSite("ftp.c@bob smith@FTP.tyd", siteDict("ftp.c", "bob smith"));
    // This second document makes the wrong reading succeed instead of fail: if the title "bob
    // smith ftp.c" were split into words, this site would open, and the path check below would
    // catch it.
    writeSite("bob@smith@FTP.tyd", siteDict("bob", "smith"));
    controller->menuEditManager()->loadConnectionMenus();
    auto menu = controller->menuEditManager()->ftpSitePrefMenu();
    ASSERT_TRUE(menu);
    auto item = menu->itemWithTitle("bob smith ftp.c");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->tag(), 1002);
    // Lists the paths of everything below the support folder, so comparing two lists shows any
    // file that was added or removed in between.
    const auto entries = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(supportFolder())) names.insert(e.path().string());
        return names;
    };
    const auto before = entries();
    item->perform();
    EXPECT_EQ(pane->dictPath(), path);
    EXPECT_EQ(infoText(), "FTP Site Preferences (unopened) for ftp.c - bob smith");
    auto panel = controller->connPrefsPanel();
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_EQ(entries(), before) << "no document was made";

    // An item whose document went away opens nothing.
    panel->orderOut();
    // The menu is not rebuilt here, so the item still points to the document that is now gone.
    fs::remove(path);
    {
        AlertScript script;
        script.expect("Alert", "Cannot find " + path, 1);
        item->perform();
    }
    // The panel was closed beforehand, so this shows that the item did not open it. The item must
    // not bring the document back either, unlike openConnectionPrefs, which makes a missing one.
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ConnPrefs, DeletingADocumentRebuildsTheMenusASecondLater) {
    const std::string path = writeSite("ftp.example.org@alice@FTP.tyd", siteDict("ftp.example.org", "alice"));
    controller->menuEditManager()->loadConnectionMenus();
    auto menu = controller->menuEditManager()->ftpSitePrefMenu();
    ASSERT_TRUE(menu && menu->itemWithTitle("alice ftp.example.org"));
    controller->openConnectionPrefs("ftp.example.org", "alice", "FTP");
    ASSERT_TRUE(controller->connPrefsPanel()->isVisible());
    // The file and the panel go at once; only the menus wait for the timer.
    pane->removePreferences();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(controller->connPrefsPanel()->isVisible());
    // The test's clock moves only when advanced, so the two steps stop just before the delay of
    // 1.0 s and then exactly at it: 0.9, then 0.9 + 0.1.
    clock->advance(0.9);
    EXPECT_TRUE(menu->itemWithTitle("alice ftp.example.org")) << "not yet rebuilt";
    clock->advance(0.1);
    // The menu fetched before the deletion is looked at again, so the rebuild has to change that
    // menu in place and not replace it with another.
    EXPECT_FALSE(menu->itemWithTitle("alice ftp.example.org")) << "rebuilt 1.0 s after the deletion";
}

TEST_F(ConnPrefs, ShowingAnotherSiteAsksAboutPendingEdits) {
    const std::string first = writeSite("ftp.a@alice@FTP.tyd", siteDict("ftp.a", "alice"));
    writeSite("ftp.b@bob@FTP.tyd", siteDict("ftp.b", "bob"));
    const std::string question = "Connection Preferences for ftp.a - alice Have Been Edited";
    // Discard, then Save Changes.
    for (int button : {0, 1}) {
        // Discard has to come first: it leaves the document without TYAutoOpen, as the check
        // expects. After a save the stored YES would still be there, and the discard pass would
        // find it.
        SCOPED_TRACE(button);
        controller->openConnectionPrefs("ftp.a", "alice", "FTP");
        // Setting the state alone is not an edit to the pane; dataChanged makes it pending, and
        // pending edits are what the next openConnectionPrefs asks about.
        pane->autoOpenButton->setState(1);
        pane->dataChanged(pane->autoOpenButton);
        {
            AlertScript script;
            script.expect("Alert", question, button);
            // The question names ftp.a, the site being left, and is answered before ftp.b takes
            // over the pane. Either answer lets the switch go on.
            controller->openConnectionPrefs("ftp.b", "bob", "FTP");
        }
        EXPECT_EQ(entry(readSite(first), "TYAutoOpen"), button == 1 ? "YES" : "<none>");
        EXPECT_EQ(infoText(), "FTP Site Preferences (unopened) for ftp.b - bob");
        EXPECT_FALSE(pane->setPrefsButton()->isEnabled());
    }
    // Without edits no question is asked.
    controller->openConnectionPrefs("ftp.a", "alice", "FTP");
    EXPECT_EQ(infoText(), "FTP Site Preferences (unopened) for ftp.a - alice");
}

TEST_F(ConnPrefs, TheLoginPanelAndTheLocalItemOpenTheirSites) {
    // The login panel's button: its host and user fields and its kind.
    ASSERT_TRUE(controller->remoteHostText() && controller->remoteUserText() && controller->editPrefsButton());
    controller->remoteHostText()->setStringValue("ftp.login.org");
    controller->remoteUserText()->setStringValue("carol");
    // No protocol was chosen in this test, and the document name expected below depends on it
    // being FTP.
    ASSERT_EQ(controller->currentProtocolName(), "FTP");
    ASSERT_TRUE(controller->editPrefsButton()->sendAction()) << "the button's action reaches the controller";
    const std::string path = supportFolder() + "/ftp.login.org@carol@FTP.tyd";
    // No document was written for carol, so the button goes the same way as openConnectionPrefs
    // and makes one.
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(pane->dictPath(), path);
    EXPECT_EQ(infoText(), "FTP Site Preferences (unopened) for ftp.login.org - carol");
    forget();

    // The main menu's local item goes by its tag: without a local site, the
    // local document in the local pane.
    auto item = itemWithTag(platform::ui::Application::shared().mainMenu(), 1003);
    ASSERT_TRUE(item) << "the main menu has the local viewer preferences item";
    EXPECT_EQ(item->title(), "Local Viewer Preferences...");
    ASSERT_TRUE(choose(item));
    auto local = TYLocalConnPrefManager::connPrefManager();
    EXPECT_EQ(controller->currentPrefManager(), std::static_pointer_cast<TYConnPrefManager>(local));
    // The line ends in " - " because the local document has no user name to put after it.
    EXPECT_EQ(infoText(), "Local File Viewer Site Preferences (unopened) for Local File Viewer - ");
    ASSERT_TRUE(local->connPrefView());
    // The panel holds one pane's view at a time: showing the local pane puts its view into the
    // controller's panel and takes the FTP view out, which leaves that view without a window.
    EXPECT_EQ(local->connPrefView()->window(), controller->connPrefsPanel().get());
    EXPECT_FALSE(pane->connPrefView()->window()) << "the FTP pane left the panel";
}

// Each kind of site shows its own pane: an FTP site from the site menus, a
// shell site from the login panel's button, the local disk from its item of
// the main menu; the panel is sized to the pane and drawn.
TEST_F(ConnPrefs, EachPaneIsShownAndDrawn) {
    writeSite("ftp.example.org@alice@FTP.tyd", siteDict("ftp.example.org", "alice"));
    auto menus = controller->menuEditManager();
    menus->loadConnectionMenus();
    auto ftpItem =
        menus->ftpSitePrefMenu() ? menus->ftpSitePrefMenu()->itemWithTitle("alice ftp.example.org") : nullptr;
    auto localItem = itemWithTag(platform::ui::Application::shared().mainMenu(), 1003);
    ASSERT_TRUE(ftpItem && localItem);
    // Each row gives a way to open a site, the pane that must then be current and the info line.
    // The functions hold references to the local items, so they may be called only within this
    // test.
    const struct {
        const char* name;
        std::function<bool()> open;
        Ref<TYConnPrefManager> pane;
        std::string info;
    } cases[] = {
        {"ftp", [&] { return choose(ftpItem); }, pane, "FTP Site Preferences (unopened) for ftp.example.org - alice"},
        {"shell",
         [&] {
             // Selecting the title from code does not stand for the user's choice by itself, so
             // protocolChanged is called with the pop-up before the host and user are filled in.
             controller->protocolPopup()->selectItemWithTitle("UNIX");
             controller->protocolChanged(controller->protocolPopup());
             controller->remoteHostText()->setStringValue("shell.example.org");
             controller->remoteUserText()->setStringValue("dave");
             return controller->editPrefsButton()->sendAction();
         },
         TYRexecConnPrefManager::connPrefManager(), "UNIX Site Preferences (unopened) for shell.example.org - dave"},
        {"local", [&] { return choose(localItem); }, TYLocalConnPrefManager::connPrefManager(),
         "Local File Viewer Site Preferences (unopened) for Local File Viewer - "},
    };
    auto panel = controller->connPrefsPanel();
    Ref<platform::ui::View> previous;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.pane && c.pane->connPrefView());
        ASSERT_TRUE(c.open());
        // Fetched again after each opening, since the controller may have had no panel before the
        // first one.
        panel = controller->connPrefsPanel();
        ASSERT_TRUE(panel && panel->isVisible());
        EXPECT_EQ(controller->currentPrefManager(), c.pane);
        EXPECT_EQ(infoText(), c.info);
        // (The local pane fills nothing, so its buttons stay as they are.)
        if (c.pane != TYLocalConnPrefManager::connPrefManager()) {
            EXPECT_FALSE(c.pane->setPrefsButton()->isEnabled()) << "nothing edited yet";
        }
        // An unchanged pane also means that opening the next site asks nothing, so the loop needs
        // no alert script.
        EXPECT_EQ(c.pane->isUpdated(), tessaray::TYPrefsUnchanged);
        auto view = c.pane->connPrefView();
        EXPECT_EQ(view->window(), panel.get());
        if (previous) {
            EXPECT_FALSE(previous->window()) << "the pane shown before left the panel";
        }
        previous = view;
        const auto content = panel->contentView()->frame().size;
        // The panel's content takes the size of the pane plus 20 in height: a pane 300 high gives
        // a content height of 320.
        EXPECT_EQ(content.width, view->frame().size.width);
        EXPECT_EQ(content.height, view->frame().size.height + 20.0) << "room for the info line";

        // Pending events are handled first, so that the snapshot shows the panel after its change
        // of pane and size.
        platform::ui::Application::shared().processEvents();
        auto image = panel->snapshot();
        ASSERT_TRUE(image);
        const std::string name = std::string("site-preferences-") + c.name + ".png";
        const std::string png = root + "/" + name;
        ASSERT_TRUE(image->writePNG(png));
        EXPECT_GT(fs::file_size(png), 0u);
        // A panel filled with a single colour would also give a valid, non-empty PNG, so the
        // number of colours is checked as well as the file size.
        EXPECT_GT(distinctColours(*image), 3u) << "the panel is not blank";
        // With the variable set, the picture is also kept outside the test's own folder. That
        // folder must already exist, because copy_file does not create it and throws on failure; a
        // picture from an earlier run is replaced.
        if (const char* keep = std::getenv("TY_SCREENSHOT_DIR"))
            fs::copy_file(png, std::string(keep) + "/" + name, fs::copy_options::overwrite_existing);
    }
}

}   // namespace
}   // namespace launchtest
