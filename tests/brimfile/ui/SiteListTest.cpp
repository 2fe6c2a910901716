// The site list: its records, loading and saving "SrvList" with the
// passwords in the keychain, unique names of added sites, the site pop-up,
// and the site list window with its buttons.
#include "SitesTesting.h"

#include "brimfile/ui/CServerInfoList.h"

#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ModalScript.h"
#include "support/FtpTestServer.h"

#include <gtest/gtest.h>

#include <set>

namespace brimfile::test {

namespace {

using platform::ui::ModalScript;

TEST(ServerInfoList, AddGetSortRemove) {
    CServerInfoList list;
    // A bare nullptr would convert to a unique_ptr as well as to a raw pointer, so the cast picks
    // the raw-pointer form of Add. A null is refused with false, and the list checked further down
    // holds just the five named sites.
    EXPECT_FALSE(list.Add(static_cast<CServerInfo*>(nullptr)));
    for (const char* name : {"beta", "Alpha", "gamma", "alpha2", "Beta"}) {
        auto site = std::make_unique<CServerInfo>();
        site->fName = name;
        ASSERT_TRUE(list.Add(std::move(site)));
    }
    auto names = [&list] {
        std::vector<std::string> out;
        CServerInfo* s = nullptr;
        // Get takes the index by reference and moves it on itself, so the loop has no step of its
        // own. It returns false past the last site, which ends the loop and gives an empty vector
        // for an empty list.
        for (int i = 0; list.Get(s, i);) out.push_back(s->fName.c_str());
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"beta", "Alpha", "gamma", "alpha2", "Beta"}));
    list.Sort();
    std::vector<std::string> sorted = names();
    // This has to stop the test on a wrong count, because the lines below index up to 4 and build
    // iterators up to begin() + 4.
    ASSERT_EQ(sorted.size(), 5u);
    EXPECT_EQ(sorted[0], "Alpha");
    // The order ignores case. Sorting by bytes would give Alpha, Beta, alpha2, beta, gamma and put
    // "Beta" here; ignoring case, "Alpha" and "alpha2" are neighbours and the shorter one leads.
    EXPECT_EQ(sorted[1], "alpha2");
    // "beta" and "Beta" come in either order.
    EXPECT_EQ(std::set<std::string>(sorted.begin() + 2, sorted.begin() + 4), (std::set<std::string>{"beta", "Beta"}));
    EXPECT_EQ(sorted[4], "gamma");
    // Names are exact: "Beta" and "beta" are two sites.
    EXPECT_TRUE(list.ServerExist("Beta"));
    EXPECT_FALSE(list.ServerExist("BETA"));
    EXPECT_TRUE(list.Remove("Beta"));
    // A removal leaves the remaining names in order, yet the list no longer reports itself as
    // sorted. Code that relies on the order must call Sort again after Remove.
    EXPECT_FALSE(list.Sorted());
    EXPECT_EQ(list.Count(), 4);
    EXPECT_TRUE(list.ServerExist("beta"));
    // "beta" is still in the list here, so a false answer also shows that Remove compares case
    // exactly, as ServerExist does.
    EXPECT_FALSE(list.Remove("Beta"));
    list.RemoveAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(names().empty());
}

TEST_F(SitesTest, SavingKeepsThePasswordInTheKeychainOnly) {
    {
        // The inner block destroys this list before the preferences are read, so the checks below
        // see what is stored once the object is gone, whichever step wrote it.
        CServerListWnd sites;
        CServerInfo site;
        site.fName = "Home";
        site.fAddr = "ftp.example.org:2121";
        site.fUser = "joe";
        site.fPass = "s3cret";
        site.fLocal = FSSpec(home);
        sites.AddServerInfo(site);
    }
    auto stored = StoredSites();
    ASSERT_EQ(stored.size(), 1u);
    // The "Pass" key is still written, but empty; at() would throw if it were left out.
    EXPECT_EQ(stored[0].at("Pass").stringValue(), "");
    // The test never sets fKeepSec, so 90 is the value a new CServerInfo brings along. A stored
    // site without the key is loaded with 90 too.
    EXPECT_EQ(stored[0].at("KeepSec").integerValue(), 90);
    // The keychain item is found by the whole address text, port included, together with the user.
    // Looking it up under "ftp.example.org" alone would ask for a different item.
    EXPECT_EQ(Keychain("ftp.example.org:2121", "joe"), "s3cret");
    EXPECT_FALSE(prefs->persistentDomain().empty());
    // Loaded again, the password comes from the keychain and the folder back.
    CServerListWnd again;
    CServerInfo* site = nullptr;
    int i = 0;
    ASSERT_TRUE(again.SiteList().Get(site, i));
    EXPECT_STREQ(site->fPass.c_str(), "s3cret");
    EXPECT_EQ(site->fLocal.path, home);
}

TEST_F(SitesTest, LoadingStoredSites) {
    YString scrambled("old-pass");
    // EncodePass changes the string in place. "Legacy" is thus stored with a scrambled password
    // and "Plain" with a readable one, and loading has to give back the original text for both.
    EncodePass(scrambled);
    platform::Dictionary full = SiteDict("Full", "full.example.org", "ann");
    full["KeepSec"] = std::int64_t(30);
    full["KeepAlive"] = std::int64_t(1);
    full["Passive"] = std::int64_t(1);
    full["LocalN"] = "home";
    full["LocalV"] = std::int64_t(0);
    full["LocalP"] = std::int64_t(0);
    full["LocalPath"] = home;
    platform::Dictionary legacy = SiteDict("Legacy", "legacy.example.org", "bob");
    legacy["Pass"] = std::string(scrambled.c_str());
    platform::Dictionary plain = SiteDict("Plain", "plain.example.org", "cy");
    plain["Pass"] = "plain-pass";
    SetSites({SiteDict("Bare", "bare.example.org"), full, legacy, plain});
    prefs->set("Unrelated", platform::Value("kept"));

    struct Case {
        const char* name;
        std::int16_t keepSec, keepAlive, passive;
        std::int16_t localRef;
        const char* pass;
    };
    // The rows stand in the order passed to SetSites, because the loop below walks the list and
    // the table side by side. "Bare" shows the values used for missing keys: 90, 0, 0 and no
    // folder. "Full" stores LocalV as 0, so its reference is 0 and not kNone, and its password is
    // empty because neither the entry nor the keychain has one.
    const Case cases[] = {
        {"Bare", 90, 0, 0, FSSpec::kNone, ""},
        {"Full", 30, 1, 1, 0, ""},
        {"Legacy", 90, 0, 0, FSSpec::kNone, "old-pass"},
        {"Plain", 90, 0, 0, FSSpec::kNone, "plain-pass"},
    };
    CServerListWnd sites;
    ASSERT_EQ(sites.SiteList().Count(), 4);
    CServerInfo* site = nullptr;
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index lives outside the loop and Get advances it, so each turn reads the next site.
        // Resetting it here would compare every row with "Bare".
        ASSERT_TRUE(sites.SiteList().Get(site, i));
        EXPECT_STREQ(site->fName.c_str(), c.name);
        EXPECT_EQ(site->fKeepSec, c.keepSec);
        EXPECT_EQ(site->fKeepAlive, c.keepAlive);
        EXPECT_EQ(site->fPassive, c.passive);
        EXPECT_EQ(site->fLocal.vRefNum, c.localRef);
        EXPECT_STREQ(site->fPass.c_str(), c.pass);
    }
    // The legacy passwords moved into the keychain, and the group was written
    // at once without them, on disk too.
    EXPECT_EQ(Keychain("legacy.example.org", "bob"), "old-pass");
    EXPECT_EQ(Keychain("plain.example.org", "cy"), "plain-pass");
    // A second UserDefaults object on the same folder reads the file and not the values prefs
    // holds in memory. The list is still alive at this point, so the rewrite must come from
    // loading and not from its destruction.
    platform::UserDefaults disk("org.brimfile.Brimfile", dir + "/config");
    platform::Value onDisk = disk.object(CServerListWnd::kListGroup);
    ASSERT_TRUE(onDisk.isArray());
    ASSERT_EQ(onDisk.asArray().size(), 4u);
    for (const auto& e : onDisk.asArray())
        EXPECT_EQ(e.asDictionary().at("Pass").stringValue(), "") << e.asDictionary().at("Name").stringValue();
    EXPECT_EQ(onDisk.asArray()[1].asDictionary().at("KeepSec").integerValue(), 30) << "the rest stays as stored";
}

TEST_F(SitesTest, LegacyPasswordStaysWhenTheKeychainRefuses) {
    platform::Dictionary legacy = SiteDict("Legacy", "legacy.example.org", "bob");
    legacy["Pass"] = "plain-pass";
    SetSites({legacy});
    // The refusal has to be set before the list is built, since the constructor loads the sites
    // and tries to move their passwords at once.
    store->failWith(platform::PasswordStatus::NoKeychain);
    CServerListWnd sites;
    CServerInfo* site = nullptr;
    int i = 0;
    ASSERT_TRUE(sites.SiteList().Get(site, i));
    EXPECT_STREQ(site->fPass.c_str(), "plain-pass") << "it serves this run";
    EXPECT_EQ(StoredSites()[0].at("Pass").stringValue(), "plain-pass") << "nothing was rewritten";
}

TEST_F(SitesTest, UniqueNamesOfAddedSites) {
    struct Case {
        std::vector<const char*> existing;
        const char* added;
        const char* expected;
    };
    // A taken name with a positive number in parentheses has that number raised: "Work(3)x"
    // becomes "Work(4)" and loses its tail, or "Work(5)" if "Work(4)" is taken as well. Otherwise
    // "(1)" is appended, which is what happens to "Home(0)" and to the unclosed "a(2". Names are
    // compared exactly, so "home" beside "Home" stays as it is.
    const Case cases[] = {
        {{"Home"}, "Home", "Home(1)"},
        {{"Home", "Home(1)"}, "Home", "Home(2)"},
        {{"Home(1)"}, "Home(1)", "Home(2)"},
        {{"Home(0)"}, "Home(0)", "Home(0)(1)"},
        {{"Work(3)x"}, "Work(3)x", "Work(4)"},
        {{"Work(3)x", "Work(4)"}, "Work(3)x", "Work(5)"},
        {{"a(2"}, "a(2", "a(2(1)"},
        {{"Home"}, "home", "home"},
        {{}, "Home", "Home"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.added);
        std::vector<platform::Dictionary> sites;
        for (const char* n : c.existing) sites.push_back(SiteDict(n, "h"));
        // This replaces the whole stored group, so no names carry over from the case before. It
        // must come before the list is built, because the list loads the group in its constructor.
        SetSites(sites);
        {
            CServerListWnd list;
            CServerInfo site;
            site.fName = c.added;
            site.fAddr = "h";
            list.AddServerInfo(site);
        }
        std::vector<std::string> names = StoredNames();
        ASSERT_EQ(names.size(), c.existing.size() + 1);
        // The added site goes to the end of the stored list; the existing ones are not sorted
        // around it.
        EXPECT_EQ(names.back(), c.expected);
    }
}

TEST_F(SitesTest, ServerExistsComparesAddressUserPasswordAndFolder) {
    platform::Dictionary d = SiteDict("Site", "h:21", "u");
    d["Remote"] = "/pub";
    SetSites({d});
    // SiteDict leaves "Pass" empty, so the site gets its password from the store. It has to be
    // there before the list loads, or the probe with "p" would find no match.
    store->add(SitePasswordItem("h:21", "u"), "p");
    CServerListWnd sites;
    CServerInfo probe;
    // The name differs from the stored "Site" on purpose: ServerExists ignores it, while
    // SesionExists below returns null until the name matches too.
    probe.fName = "Any name";
    probe.fAddr = "h:21";
    probe.fUser = "u";
    probe.fPass = "p";
    probe.fRemote = "/pub";
    EXPECT_TRUE(sites.ServerExists(probe));
    struct Change {
        YString CServerInfo::*field;
        const char* value;
    };
    // Each turn changes one field of a fresh copy, so a match can fail for that field alone. The
    // values are compared as plain text: "h" does not equal "h:21" although 21 is the standard FTP
    // port, "/pub/" does not equal "/pub", and case counts in the user and the password.
    for (Change c : {Change{&CServerInfo::fAddr, "h"}, Change{&CServerInfo::fUser, "U"},
                     Change{&CServerInfo::fPass, "P"}, Change{&CServerInfo::fRemote, "/pub/"}}) {
        CServerInfo other = probe;
        other.*c.field = c.value;
        EXPECT_FALSE(sites.ServerExists(other)) << c.value;
    }
    EXPECT_EQ(sites.SesionExists(probe), nullptr);
    probe.fName = "Site";
    EXPECT_NE(sites.SesionExists(probe), nullptr);
}

TEST_F(SitesTest, StoringAFolderIntoTheSite) {
    SetSites({SiteDict("A", "a"), SiteDict("B", "b"), SiteDict("B", "b2")});
    CServerInfo site;
    site.fName = "B";
    site.fRemote = "/new/remote";
    site.fLocal = FSSpec(home);
    {
        CServerListWnd sites;
        sites.SetNewServerInfo(site, true);
    }
    {
        CServerListWnd sites;
        // The checks come after the calls with true and with false have both run, so they show the
        // joint result and not which call stored which folder.
        sites.SetNewServerInfo(site, false);
        site.fName = "missing";
        // An unknown name changes nothing and adds no site; the count of 3 below depends on that.
        sites.SetNewServerInfo(site, true);
    }
    auto stored = StoredSites();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1].at("Remote").stringValue(), "/new/remote");
    EXPECT_EQ(stored[1].at("LocalPath").stringValue(), home);
    EXPECT_EQ(stored[2].at("Remote").stringValue(), "") << "only the first of that name";
    EXPECT_EQ(stored[0].at("Remote").stringValue(), "");
}

TEST_F(SitesTest, PopUpListsTheSitesAndStoresThemInNameOrder) {
    SetSites({SiteDict("beta", "b"), SiteDict("Alpha", "a"), SiteDict("gamma", "g")});
    CMainWindow* w = NewWindow();
    auto menu = platform::ui::Menu::menuWithNumber(CServerListWnd::kSitesMenu);
    ASSERT_TRUE(menu);
    // The sites are added after the menu's own items, so this count is the zero-based index of the
    // first site. It has to be read while no sites are in the menu.
    const int own = menu->numberOfItems();
    ASSERT_GE(own, 1);
    {
        SCOPED_TRACE("a site chosen, the marked one checked");
        CServerListWnd sites;
        // The choice counts in the order shown, which is by name: Alpha at own, beta at own + 1,
        // gamma at own + 2. In the stored order own + 1 would be Alpha.
        platform::ui::Menu::setScriptedChoice(own + 1);   // the second site: beta
        sites.ShowServerList(w->GetWindowRef(), 30, 10, "gamma");
        EXPECT_EQ(sites.Button(), 1);
        ASSERT_TRUE(sites.fChosen);
        EXPECT_STREQ(sites.fChosen->fName.c_str(), "beta");
        // The menu is shared and looked up by number. Sites left behind in it would pile up with
        // every showing and make own wrong for the next one.
        EXPECT_EQ(menu->numberOfItems(), own) << "the sites are taken out again";
    }
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    {
        SCOPED_TRACE("the menu's own item");
        CServerListWnd sites;
        platform::ui::Menu::setScriptedChoice(0);
        sites.ShowServerList(w->GetWindowRef(), 30, 10, "");
        // Button 1 means that something was chosen, not that a site was. A caller must test
        // fChosen as well, since the menu's own item leaves it null; button 2 stands for no choice
        // at all.
        EXPECT_EQ(sites.Button(), 1);
        EXPECT_EQ(sites.fChosen, nullptr);
    }
    {
        SCOPED_TRACE("nothing chosen");
        CServerListWnd sites;
        platform::ui::Menu::setScriptedChoice(-1);
        sites.ShowServerList(w->GetWindowRef(), 30, 10, "");
        EXPECT_EQ(sites.Button(), 2);
        EXPECT_EQ(sites.fChosen, nullptr);
    }
}

TEST_F(SitesTest, EmptyListWindow) {
    platform::ui::setApplicationCommandHandler(BrimfileCommandInterceptor);
    CWindow::SendCommandEventToApp(commandCode("conn"));
    ASSERT_TRUE(sAddrBook);
    EXPECT_TRUE(IsAddressBookOpen());
    EXPECT_TRUE(sAddrBook->Visible());
    EXPECT_TRUE(sAddrBook->SiteBrowser()->GetItems(false).empty());
    // These three act on a selected row and an empty list has none, while New and Close need no
    // selection.
    for (std::int32_t id : {CServerListWnd::kConnect, CServerListWnd::kEdit, CServerListWnd::kDelete})
        EXPECT_FALSE(Ctl(sAddrBook->Control(id))->isEnabled()) << id;
    for (std::int32_t id : {CServerListWnd::kNew, CServerListWnd::kCloseButton})
        EXPECT_TRUE(Ctl(sAddrBook->Control(id))->isEnabled()) << id;
    // A second 'conn' brings the same window forward.
    CServerListWnd* first = sAddrBook;
    CWindow::SendCommandEventToApp(commandCode("conn"));
    EXPECT_EQ(sAddrBook, first);
    // The close button closes it and writes the list (to disk at the next
    // synchronisation: the close synchronises before the list is written).
    Ctl(sAddrBook->Control(CServerListWnd::kCloseButton))->performClick();
    EXPECT_TRUE(sAddrBook && !sAddrBook->Visible()) << "hidden at once, destroyed after the event";
    // The destruction is posted and not done inside the click, so the window pointer becomes null
    // only once the posted work has run.
    RunPosted();
    EXPECT_EQ(sAddrBook, nullptr);
    EXPECT_FALSE(IsAddressBookOpen());
    // An empty list is still written as an array, and the options as a dictionary, so both groups
    // exist after the first close.
    EXPECT_TRUE(prefs->object(CServerListWnd::kListGroup).isArray());
    EXPECT_TRUE(prefs->object(CServerListWnd::kOptGroup).isDictionary());
}

TEST_F(SitesTest, OpenedWithoutAChosenSiteTheFirstRowIsSelected) {
    // No site chosen before (or the one chosen is gone): the first row as
    // shown is selected, and Connect is ready for Return.
    for (const char* last : {"", "Gone"}) {
        SCOPED_TRACE(std::string("last chosen: ") + last);
        // "Work" is stored first but "Home" is shown first, so the selection checked below must
        // follow the shown order. Closing the window writes both groups, which is why each turn
        // sets them again.
        SetSites({SiteDict("Work", "work.example.org"), SiteDict("Home", "home.example.org")});
        prefs->set(CServerListWnd::kOptGroup, platform::Value(platform::Dictionary{{"LastSel", last}}));
        platform::ui::setApplicationCommandHandler(BrimfileCommandInterceptor);
        CWindow::SendCommandEventToApp(commandCode("conn"));
        ASSERT_TRUE(sAddrBook);
        EXPECT_EQ(SelectedNames(sAddrBook->SiteBrowser()), (std::vector<std::string>{"Home"}));
        EXPECT_TRUE(Ctl(sAddrBook->Control(CServerListWnd::kConnect))->isEnabled());
        Ctl(sAddrBook->Control(CServerListWnd::kCloseButton))->performClick();
        RunPosted();
        ASSERT_EQ(sAddrBook, nullptr);
    }
}

TEST_F(SitesTest, WindowEditsTheList) {
    SetSites({SiteDict("Home", "home.example.org"), SiteDict("Work", "work.example.org")});
    // "Work" is the second row, so finding it selected cannot be the fallback to the first row.
    prefs->set(CServerListWnd::kOptGroup, platform::Value(platform::Dictionary{{"LastSel", "Work"}}));
    platform::ui::setApplicationCommandHandler(BrimfileCommandInterceptor);
    CWindow::SendCommandEventToApp(commandCode("conn"));
    ASSERT_TRUE(sAddrBook);
    CServerListWnd& list = *sAddrBook;
    EXPECT_EQ(SelectedNames(list.SiteBrowser()), (std::vector<std::string>{"Work"})) << "the last one chosen";
    EXPECT_TRUE(Ctl(list.Control(CServerListWnd::kEdit))->isEnabled());

    {
        SCOPED_TRACE("delete answered No keeps the site");
        ModalScript script("Brim");
        // Command codes have four characters, so "no" is padded with two blanks.
        script.expect("Question").command(commandCode("no  "));
        list.PBPressed(list.Control(CServerListWnd::kDelete));
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], "Delete the site \"Work\"?");
        EXPECT_EQ(list.SiteList().Count(), 2);
    }
    {
        SCOPED_TRACE("edit: the copy is stored after OK");
        ModalScript script("Brim");
        // Controls 1 and 3 are the name and the user, as the stored record at the end shows. The
        // address is not typed over and has to survive the edit.
        script.expect("ServerInfo").text(1, "Office").text(3, "ann").command(kCmdOK);
        list.PBPressed(list.Control(CServerListWnd::kEdit));
        EXPECT_EQ(Names(list.SiteBrowser()), (std::vector<std::string>{"Home", "Office"}));
        EXPECT_EQ(SelectedNames(list.SiteBrowser()), (std::vector<std::string>{"Office"}));
    }
    {
        SCOPED_TRACE("new: appended after OK, nothing after Cancel");
        ModalScript script("Brim");
        // The script answers the dialogs in the order they appear, so the OK belongs to the first
        // press of New and the Cancel to the second.
        script.expect("ServerInfo").text(1, "Mirror").text(2, "mirror.example.org").command(kCmdOK);
        script.expect("ServerInfo").text(1, "Never").text(2, "never.example.org").command(kCmdCancel);
        list.PBPressed(list.Control(CServerListWnd::kNew));
        list.PBPressed(list.Control(CServerListWnd::kNew));
        EXPECT_EQ(list.SiteList().Count(), 3);
        EXPECT_EQ(SelectedNames(list.SiteBrowser()), (std::vector<std::string>{"Mirror"}));
    }
    {
        SCOPED_TRACE("delete answered Yes");
        ModalScript script("Brim");
        script.expect("Question").command(kCmdOK);
        // "Mirror" is still selected from the step before, so it is the site deleted, and "Home"
        // and "Office" remain.
        list.PBPressed(list.Control(CServerListWnd::kDelete));
        EXPECT_EQ(list.SiteList().Count(), 2);
        EXPECT_TRUE(list.SiteBrowser()->GetSelectedItems().empty());
        EXPECT_FALSE(Ctl(list.Control(CServerListWnd::kDelete))->isEnabled());
    }
    // The close box writes the list in its order.
    platform::ui::CommandEvent close(platform::ui::CommandEventKind::WindowClose);
    list.HandleEvent(close);
    RunPosted();   // the owner destroys the window after the event
    EXPECT_EQ(sAddrBook, nullptr);
    // The reference named list is dangling once the window is destroyed, so from here on only the
    // preferences may be read.
    auto stored = StoredSites();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].at("Name").stringValue(), "Home");
    EXPECT_EQ(stored[1].at("Name").stringValue(), "Office");
    EXPECT_EQ(stored[1].at("User").stringValue(), "ann");
    EXPECT_EQ(stored[1].at("Addr").stringValue(), "work.example.org");
}

TEST_F(SitesTest, DoubleClickConnectsANewWindow) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    SetSites({SiteDict("Local server", server->Address().c_str(), "anonymous")});
    // The address and user must be the same as in the stored site, since they form the key under
    // which its password is looked up.
    store->add(SitePasswordItem(server->Address().c_str(), "anonymous"), "guest");
    platform::ui::setApplicationCommandHandler(BrimfileCommandInterceptor);
    CWindow::SendCommandEventToApp(commandCode("conn"));
    ASSERT_TRUE(sAddrBook);
    CBrowser* rows = sAddrBook->SiteBrowser();
    ASSERT_EQ(rows->GetItems(false).size(), 1u);
    sAddrBook->DoubleClick(rows, rows->GetItems(false)[0], 0);
    std::vector<CMainWindow*> windows = WindowList();
    ASSERT_EQ(windows.size(), 1u);
    CMainWindow* w = windows[0];
    // DoubleClick only starts the connection; the log-in and listing go on afterwards, so the
    // state can be checked only when the window is idle.
    ASSERT_TRUE(RunUntilIdle(w, "the log-in and the listing"));
    EXPECT_TRUE(w->FtpClient().Connected());
    EXPECT_STREQ(w->ServerInfo().fName.c_str(), "Local server");
    EXPECT_STREQ(sAddrBook->fLastSel.c_str(), "Local server");
    rows->SelectAndRevealItem("Local server");
    EXPECT_TRUE(Ctl(sAddrBook->Control(CServerListWnd::kConnect))->isEnabled());
    Snapshot(sAddrBook->GetWindowRef(), "site-list");
}

// The window the user worked in last takes the chosen site while it is
// neither connected nor busy; a connected one makes way for a new window.
TEST_F(SitesTest, TheIdleUnconnectedWindowTakesTheChosenSite) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    SetSites({SiteDict("Local server", server->Address().c_str(), "anonymous")});
    store->add(SitePasswordItem(server->Address().c_str(), "anonymous"), "guest");
    platform::ui::setApplicationCommandHandler(BrimfileCommandInterceptor);
    CMainWindow* first = NewWindow();
    platform::ui::CommandEvent activated(platform::ui::CommandEventKind::WindowActivated);
    activated.setWindow(first->GetWindowRef());
    // The activation event is sent by hand to make this the window worked in last, which is the
    // one the chosen site goes to.
    first->HandleEvent(activated);
    CWindow::SendCommandEventToApp(commandCode("conn"));
    ASSERT_TRUE(sAddrBook);
    CBrowser* rows = sAddrBook->SiteBrowser();
    ASSERT_EQ(rows->GetItems(false).size(), 1u);
    sAddrBook->DoubleClick(rows, rows->GetItems(false)[0], 0);
    ASSERT_EQ(WindowList().size(), 1u) << "no new window for an unconnected one";
    ASSERT_TRUE(RunUntilIdle(first, "the log-in and the listing"));
    EXPECT_TRUE(first->FtpClient().Connected());
    EXPECT_STREQ(first->ServerInfo().fName.c_str(), "Local server");
    // Connected now: the next choice opens a window of its own.
    sAddrBook->DoubleClick(rows, rows->GetItems(false)[0], 0);
    std::vector<CMainWindow*> windows = WindowList();
    ASSERT_EQ(windows.size(), 2u);
    // The order of WindowList is not relied on: the new window is whichever one is not the first.
    CMainWindow* second = windows[0] == first ? windows[1] : windows[0];
    ASSERT_TRUE(RunUntilIdle(second, "the second log-in"));
    EXPECT_TRUE(second->FtpClient().Connected());
}

// A folder stored while the site list window is open stays stored when that
// window goes (it writes its own list then).
TEST_F(SitesTest, AFolderStoredWhileTheSiteListIsOpenIsKept) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    SetSites({SiteDict("Local server", server->Address().c_str(), "anonymous")});
    store->add(SitePasswordItem(server->Address().c_str(), "anonymous"), "guest");
    platform::ui::setApplicationCommandHandler(BrimfileCommandInterceptor);
    CMainWindow* w = NewWindow();
    const int own = platform::ui::Menu::menuWithNumber(CServerListWnd::kSitesMenu)->numberOfItems();
    platform::ui::Menu::setScriptedChoice(own);   // the site
    w->PBPressed(w->Control(CMainWindow::kSitesButton));
    ASSERT_TRUE(RunUntilIdle(w, "the log-in and the listing"));

    // The site list has to open before the two commands below, so that it holds a copy of the site
    // loaded without the folders.
    CWindow::SendCommandEventToApp(commandCode("conn"));
    ASSERT_TRUE(sAddrBook);
    Send(*w, "snrp");
    Send(*w, "snlp");
    Ctl(sAddrBook->Control(CServerListWnd::kCloseButton))->performClick();
    RunPosted();
    ASSERT_EQ(sAddrBook, nullptr);
    ASSERT_EQ(StoredSites().size(), 1u);
    // Without this check, two empty strings would be equal below and the test would pass with
    // nothing stored.
    EXPECT_FALSE(w->RemoteDir().IsEmpty());
    EXPECT_EQ(StoredSites()[0].at("Remote").stringValue(), std::string(w->RemoteDir().c_str()));
    EXPECT_EQ(StoredSites()[0].at("LocalPath").stringValue(), w->LocalDir().path);
}

TEST_F(SitesTest, SitePopUpOfTheMainWindow) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    SetSites({SiteDict("Local server", server->Address().c_str(), "anonymous")});
    store->add(SitePasswordItem(server->Address().c_str(), "anonymous"), "guest");
    platform::ui::setApplicationCommandHandler(BrimfileCommandInterceptor);
    CMainWindow* w = NewWindow();
    const int own = platform::ui::Menu::menuWithNumber(CServerListWnd::kSitesMenu)->numberOfItems();
    ControlRef sitesButton = w->Control(CMainWindow::kSitesButton);

    platform::ui::Menu::setScriptedChoice(own);   // the site
    w->PBPressed(sitesButton);
    ASSERT_TRUE(RunUntilIdle(w, "the log-in and the listing"));
    ASSERT_TRUE(w->FtpClient().Connected());
    EXPECT_STREQ(w->ServerInfo().fName.c_str(), "Local server");
    EXPECT_TRUE(w->MenuState(21)) << "'snrp' after a connection from the pop-up";

    // Storing the remote folder into the site.
    Send(*w, "snrp");
    ASSERT_EQ(StoredSites().size(), 1u);
    EXPECT_EQ(StoredSites()[0].at("Remote").stringValue(), std::string(w->RemoteDir().c_str()));
    EXPECT_FALSE(w->RemoteDir().IsEmpty());

    {
        SCOPED_TRACE("connected: the new connection is asked for, No keeps this one");
        ModalScript script("Brim");
        script.expect("Question").command(commandCode("no  "));
        platform::ui::Menu::setScriptedChoice(own);
        w->PBPressed(sitesButton);
        // The count of one also shows that the first connection from the pop-up asked nothing, as
        // questions collects the messages of the whole test.
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_NE(questions[0].find("Disconnect"), std::string::npos) << questions[0];
        EXPECT_EQ(w->RunningCommand(), cmdNONE);
        EXPECT_TRUE(w->FtpClient().Connected());
    }
    {
        SCOPED_TRACE("the menu's own item opens the site list window");
        // Here no 'conn' is sent: the button itself has to open the site list when the pop-up
        // returns a choice without a site. The window stays open, and TearDown destroys it.
        platform::ui::Menu::setScriptedChoice(0);
        w->PBPressed(sitesButton);
        ASSERT_TRUE(sAddrBook);
        EXPECT_TRUE(sAddrBook->Visible());
        EXPECT_EQ(WindowList().size(), 1u);
    }
}

}   // namespace

}   // namespace brimfile::test
