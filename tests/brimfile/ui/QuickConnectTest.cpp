// Quick connect and the small settings dialogs: the site's name from the
// address, the password kept only with the remember box on, the refused
// empty address, the anonymous password sheet, the select-group sheet, and
// the quick-connect command of a main window against a real server.
#include "SitesTesting.h"

#include "brimfile/ui/CAnonWnd.h"
#include "brimfile/ui/CQuickConnWnd.h"
#include "brimfile/ui/CSelGroupWnd.h"
#include "brimfile/ui/DictFunctions.h"

#include "platform/ui/ModalScript.h"
#include "support/FtpTestServer.h"

#include <gtest/gtest.h>

#include <fstream>

namespace brimfile::test {

namespace {

using platform::ui::ModalScript;

// The dialogs under test read and write shared state: the live preferences in prefs and the
// standard password store. The tests therefore drive a dialog, let it go, and then look at those
// two places or at a newly built dialog.
class QuickConnectTest : public SitesTest {
protected:
    // Reads the live preferences on each call, so it shows what a dialog has set even before the
    // file is written.
    platform::Dictionary QuickGroup() const { return prefs->dictionary(CQuickConnWnd::kGroup); }
};

TEST(QuickConnectName, FromTheAddress) {
    struct Case {
        const char* address;
        const char* name;
    };
    // The name ends at the first colon, so "ftp.example.org:21:x" loses both ":21" and ":x". A
    // colon in first place would leave nothing, so ":h" is kept whole. Blanks around the name go
    // too: " h :2121" is cut to " h " and ends as "h".
    for (Case c : {Case{"h:21", "h"}, Case{":h", ":h"}, Case{"h", "h"}, Case{" h :2121", "h"},
                   Case{"ftp.example.org:21:x", "ftp.example.org"}}) {
        EXPECT_STREQ(CQuickConnWnd::NameFromAddress(c.address).c_str(), c.name) << c.address;
    }
}

TEST_F(QuickConnectTest, PasswordKeptOnlyWithRememberOn) {
    struct Case {
        int remember;
        const char* keychain;   // what the keychain holds afterwards
        const char* shown;      // the password the next dialog shows
    };
    // With the box off the password is gone once the dialog is; with it on, the keychain has it
    // and the next dialog shows it.
    const Case cases[] = {{0, "", ""}, {1, "pw1", "pw1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remember ? "remember on" : "remember off");
        // Each case gets an empty store, so a password from one case cannot turn up in the next.
        // The preferences are not reset, so the second case starts with the address and user saved
        // by the first.
        store = std::make_shared<platform::MemoryPasswordStore>();
        platform::PasswordStore::setStandard(store);
        {
            // The script must exist before RunModal, because it fills the fields and presses OK
            // from inside the modal loop. The block ends both the script and the dialog before the
            // stored values are checked.
            ModalScript script("Brim");
            script.expect("QuickConn")
                .text(CQuickConnWnd::kAddr, "ftp.example.org:2121")
                .text(CQuickConnWnd::kUser, "joe")
                .text(CQuickConnWnd::kPass, "pw1")
                .value(CQuickConnWnd::kPassive, 1)
                .value(CQuickConnWnd::kRemember, c.remember)
                .command(kCmdOK);
            CQuickConnWnd quick;
            ASSERT_TRUE(quick.Create());
            quick.RunModal();
            // Button() gives 1 for an accepted dialog and 2 otherwise.
            EXPECT_EQ(quick.Button(), 1);
            EXPECT_STREQ(quick.fQuickSite.fName.c_str(), "ftp.example.org");
            // The site handed to the caller carries the typed password with the box on or off,
            // since the connection needs it either way. The box decides only what is stored.
            EXPECT_STREQ(quick.fQuickSite.fPass.c_str(), "pw1");
            EXPECT_EQ(quick.fQuickSite.fPassive, 1);
        }
        // The preferences hold an empty password in both cases; a remembered one goes to the
        // keychain alone.
        EXPECT_EQ(QuickGroup().at("Pass").stringValue(), "");
        EXPECT_EQ(QuickGroup().at("Addr").stringValue(), "ftp.example.org:2121");
        // The keychain entry is found by the address as typed, port included, together with the
        // user; the shortened name "ftp.example.org" is not the key.
        EXPECT_EQ(Keychain("ftp.example.org:2121", "joe"), c.keychain);
        // A second dialog has to get everything from storage. The address and the state of the box
        // come back in both cases, the password only when it was remembered.
        CQuickConnWnd next;
        ASSERT_TRUE(next.Create());
        EXPECT_STREQ(next.fQuickSite.fPass.c_str(), c.shown);
        EXPECT_EQ(Ctl(next.Control(CQuickConnWnd::kPass))->stringValue(), c.shown);
        EXPECT_EQ(Ctl(next.Control(CQuickConnWnd::kAddr))->stringValue(), "ftp.example.org:2121");
        EXPECT_EQ(Ctl(next.Control(CQuickConnWnd::kRemember))->intValue(), c.remember);
    }
}

TEST_F(QuickConnectTest, LegacyPasswordMovesIntoTheKeychain) {
    // EncodePass works in place, so scrambled now holds the form in which the password stood in
    // the preferences before the keychain was used.
    YString scrambled("legacy-pw");
    EncodePass(scrambled);
    prefs->set(CQuickConnWnd::kGroup, platform::Value(platform::Dictionary{{"Addr", "old.example.org"},
                                                                           {"User", "amy"},
                                                                           {"Pass", std::string(scrambled.c_str())},
                                                                           {"Rem", std::int64_t(1)}}));
    // Building the dialog object is enough to move the password: neither Create nor OK is needed.
    CQuickConnWnd quick;
    EXPECT_STREQ(quick.fQuickSite.fPass.c_str(), "legacy-pw");
    EXPECT_EQ(Keychain("old.example.org", "amy"), "legacy-pw");
    // A second UserDefaults over the same folder reads the file, not what prefs holds in memory.
    // An empty "Pass" here shows that the old password has left the disk too.
    platform::UserDefaults disk("org.brimfile.Brimfile", dir + "/config");
    EXPECT_EQ(disk.dictionary(CQuickConnWnd::kGroup).at("Pass").stringValue(), "") << "written at once";
}

TEST_F(QuickConnectTest, EmptyAddressRefused) {
    CQuickConnWnd quick;
    ASSERT_TRUE(quick.Create());
    {
        ModalScript script("Brim");
        script.expect("Question").command(kCmdOK);
        // Command codes have four characters, so "ok" is filled up with two blanks. The command
        // goes straight to the dialog without RunModal; the only modal loop is that of the
        // message, which the script answers.
        Send(quick, "ok  ");
    }
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Please enter the address of the server to connect to.");
    EXPECT_EQ(quick.Button(), 2) << "the dialog stays open";
}

TEST_F(QuickConnectTest, ProxySheetCancelledUnticksTheBox) {
    CQuickConnWnd quick;
    quick.fQuickSite.fProxy = "proxy.example.org";
    ASSERT_TRUE(quick.Create());
    // The test ticks the box itself and then sends the command, in the order a click would cause.
    // The command looks at the new state of the box to decide whether to ask for a proxy.
    Ctl(quick.Control(CQuickConnWnd::kUseProxy))->setIntValue(1);
    {
        ModalScript script("Brim");
        // The two answers are used up in order, one for each "prxy" below: first Cancel, which
        // takes the box from 1 back to 0, then OK with a text, which leaves it at 1 and stores the
        // new proxy.
        script.expect("Proxy").command(kCmdCancel);
        script.expect("Proxy").text(1, "other.example.org").command(kCmdOK);
        Send(quick, "prxy");
        EXPECT_EQ(Ctl(quick.Control(CQuickConnWnd::kUseProxy))->intValue(), 0);
        EXPECT_EQ(quick.fQuickSite.fUseProxy, 0);
        // Cancel has cleared the box, so it must be ticked again or the second command would not
        // open the sheet.
        Ctl(quick.Control(CQuickConnWnd::kUseProxy))->setIntValue(1);
        Send(quick, "prxy");
    }
    EXPECT_EQ(Ctl(quick.Control(CQuickConnWnd::kUseProxy))->intValue(), 1);
    EXPECT_EQ(quick.fQuickSite.fUseProxy, 1);
    EXPECT_STREQ(quick.fQuickSite.fProxy.c_str(), "other.example.org");
}

TEST_F(QuickConnectTest, AnonymousPasswordSheet) {
    YString old("old@example.org");
    EncodePass(old);
    prefs->set(CAnonWnd::kGroup, platform::Value(platform::Dictionary{{"AnonPass", std::string(old.c_str())}}));
    // Reads the password back from the preferences in plain form. The first character is tested
    // before DecodePass, which changes pass in place; an empty password would fail that test as
    // well.
    auto stored = [this] {
        YString pass = GetString(prefs->dictionary(CAnonWnd::kGroup), "AnonPass");
        EXPECT_EQ(pass.c_str()[0], '*') << "kept scrambled";
        DecodePass(pass);
        return std::string(pass.c_str());
    };
    {
        ModalScript script("Brim");
        script.expect("Anonymous").text(1, "new@example.org").command(kCmdCancel);
        CAnonWnd sheet;
        ASSERT_TRUE(sheet.Create());
        // The field shows the decoded password. This is checked before RunModal, while the script
        // has not yet typed anything.
        EXPECT_EQ(Ctl(sheet.fPassField)->stringValue(), "old@example.org");
        sheet.RunModal();
    }
    EXPECT_EQ(stored(), "old@example.org") << "Cancel keeps the old password";
    {
        ModalScript script("Brim");
        script.expect("Anonymous").text(1, "new@example.org").command(kCmdOK);
        CAnonWnd sheet;
        ASSERT_TRUE(sheet.Create());
        sheet.RunModal();
        // The sheet's own member holds the plain text, while the preferences get the scrambled
        // form that stored() decodes.
        EXPECT_STREQ(sheet.fAnonPass.c_str(), "new@example.org");
    }
    EXPECT_EQ(stored(), "new@example.org");
}

TEST_F(QuickConnectTest, SelectGroupSheetKeepsTheLastPattern) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the browser is refreshed.
    std::ofstream(home + "/readme.txt") << "r";
    CMainWindow* w = NewWindow();
    w->SetLocalDir(FSSpec(home));
    w->RefreshFileBrowser();
    // The local list starts with nothing selected and gets the focus, so the names found selected
    // later are the work of the commands alone.
    w->LocalBrowser()->Control()->setSelectedItems({}, platform::ui::DataBrowser::SelectionOption::Assign);
    w->GetWindowRef()->makeFirstResponder(w->LocalBrowser()->Control());
    // A sheet that is only constructed, never created or shown, has already loaded the stored
    // pattern into fSelStr.
    auto shownPattern = [] {
        CSelGroupWnd sheet;
        return std::string(sheet.fSelStr.c_str());
    };
    EXPECT_EQ(shownPattern(), "*.*") << "the first time";
    {
        ModalScript script("Brim");
        script.expect("SelGroup").text(1, "*.TXT").command(kCmdOK);
        Send(*w, "selg");
    }
    // "*.TXT" finds both lower-case names, so letter case does not count in a pattern.
    EXPECT_EQ(SelectedNames(w->LocalBrowser()), (std::vector<std::string>{"notes.txt", "readme.txt"}));
    EXPECT_EQ(shownPattern(), "*.TXT") << "the last pattern";
    {
        ModalScript script("Brim");
        // "useg" takes the matching files out of the selection and leaves the others alone: of
        // notes.txt and readme.txt, "notes*" removes the first.
        script.expect("SelGroup").text(1, "notes*").command(kCmdOK);
        Send(*w, "useg");
    }
    EXPECT_EQ(SelectedNames(w->LocalBrowser()), (std::vector<std::string>{"readme.txt"}));
    {
        ModalScript script("Brim");
        // Had "*" been applied, notes.txt would be selected again; had it been saved, the next
        // sheet would show "*". Neither happens after Cancel.
        script.expect("SelGroup").text(1, "*").command(kCmdCancel);
        Send(*w, "selg");
    }
    EXPECT_EQ(SelectedNames(w->LocalBrowser()), (std::vector<std::string>{"readme.txt"})) << "nothing after Cancel";
    EXPECT_EQ(shownPattern(), "notes*") << "Cancel saves the loaded pattern again";
    {
        SCOPED_TRACE("an empty pattern is stored and reads as *.* next time");
        ModalScript script("Brim");
        script.expect("SelGroup").text(1, "").command(kCmdOK);
        Send(*w, "selg");
    }
    // The stored value really is empty; "*.*" is put in its place only when a sheet loads it.
    EXPECT_STREQ(GetString(prefs->dictionary(CSelGroupWnd::kGroup), "SelStr").c_str(), "");
    EXPECT_EQ(shownPattern(), "*.*");
}

TEST_F(QuickConnectTest, QuickConnectCommandConnects) {
    REQUIRE_VSFTPD();
    auto server = Vsftpd();
    ASSERT_TRUE(server);
    CMainWindow* w = NewWindow();
    {
        ModalScript script("Brim");
        script.expect("QuickConn")
            .text(CQuickConnWnd::kAddr, server->Address())
            .text(CQuickConnWnd::kUser, "anonymous")
            .text(CQuickConnWnd::kPass, "guest")
            .command(kCmdOK);
        Send(*w, "qcon");
    }
    // The command only starts the log-in, so the connection and the status line can be checked
    // only after the window has become idle.
    ASSERT_TRUE(RunUntilIdle(w, "the log-in and the listing"));
    EXPECT_TRUE(w->FtpClient().Connected());
    // The site's name is the server's address without its port, by the same rule as in
    // NameFromAddress.
    EXPECT_STREQ(w->ServerInfo().fName.c_str(), "127.0.0.1");
    EXPECT_EQ(w->StatusText(), "Ready.");
    // The quick-connect window as the user sees it.
    CQuickConnWnd quick;
    ASSERT_TRUE(quick.Create());
    quick.Show(true);
    Snapshot(quick.GetWindowRef(), "quick-connect");
}

}   // namespace

}   // namespace brimfile::test
