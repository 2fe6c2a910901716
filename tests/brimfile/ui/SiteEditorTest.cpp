// The site editor: the checks of OK in their order, the fields read back,
// the proxy sheet, the advanced part, and the server check with its own
// engine against real peers on loopback (a server, a closed port, and a
// listening socket that never greets), including an editor closed while its
// check still runs.
#include "SitesTesting.h"

#include "brimfile/ui/CServerInfoList.h"
#include "brimfile/ui/CServerInfoWnd.h"

#include "platform/ui/ModalScript.h"
#include "support/FtpTestServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brimfile::test {

namespace {

using platform::ui::ModalScript;

// A TCP port on loopback that takes connections (the kernel completes
// them) and never says a word; closed with the object.
class SilentPort {
public:
    // The address is zeroed, so bind asks for port 0 and the kernel picks a free one, which
    // getsockname then reads back. If a step fails, port_ stays 0; a test can look at Port() to
    // find that out.
    SilentPort() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
    }
    ~SilentPort() { Close(); }
    // May be called more than once: fd_ becomes -1, so the destructor does nothing after an early
    // Close. The port number is kept.
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    int Port() const { return port_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    // The object owns this descriptor, so it must not be copied: each copy would close the same
    // number.
    int fd_ = -1;
    int port_ = 0;
};

class SiteEditorTest : public SitesTest {
protected:
    // The editor over `site`, with names of `list` taken.
    std::unique_ptr<CServerInfoWnd> Editor(CServerInfo& site, CServerInfoList& list) {
        // The editor works on the caller's site and list, so the tests declare both before it and
        // they are destroyed after it. Create is checked with EXPECT because ASSERT cannot be used
        // in a function that returns a value.
        auto editor = std::make_unique<CServerInfoWnd>();
        EXPECT_TRUE(editor->Create(&site, &list));
        return editor;
    }
    // Sets the control only. Where a user's click would also send a command, the test sends it
    // afterwards with Send.
    static void SetText(CServerInfoWnd& e, std::int32_t id, const std::string& text) {
        Ctl(e.Control(id))->setStringValue(text);
    }
    static void SetValue(CServerInfoWnd& e, std::int32_t id, int value) { Ctl(e.Control(id))->setIntValue(value); }
    static int ValueOf(CServerInfoWnd& e, std::int32_t id) { return Ctl(e.Control(id))->intValue(); }
    // Fills the list with sites that have only a name, which is all the check for duplicates
    // needs. The list takes ownership of each.
    static CServerInfoList& Names(CServerInfoList& list, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            auto s = std::make_unique<CServerInfo>();
            s->fName = n;
            list.Add(std::move(s));
        }
        return list;
    }
    // Runs the check's timer (the virtual clock) until it has ended.
    ::testing::AssertionResult RunCheck(CServerInfoWnd& e, const std::string& what) {
        // Each try moves the virtual clock on by one interval, so the check's timer fires and
        // looks at the engine. The connection itself runs in real time, which is why this waits in
        // a loop and does not advance the clock just once. A check that has already ended passes
        // on the first try.
        return testsupport::waitFor(
            [&] {
                clock->advance(CServerInfoWnd::kCheckInterval);
                return !e.Checking();
            },
            what);
    }
};

TEST_F(SiteEditorTest, ChecksOfOKInTheirOrder) {
    struct Case {
        const char* name;
        const char* address;
        const char* question;   // null: accepted
    };
    // The address is checked before the name, so a dialog with both empty asks for the address.
    // Names are compared with their letter case, so "WORK" may stand beside "Work", and the site
    // being edited may keep its own name "Home".
    const Case cases[] = {
        {"", "", "Please enter the address of the server."},
        {"Other", "", "Please enter the address of the server."},
        {"", "h.example.org", "Please enter a name for the site."},
        {"Work", "h.example.org", "A site named \"Work\" exists already. Please choose another name."},
        {"Home", "h.example.org", nullptr},   // its own name
        {"WORK", "h.example.org", nullptr},   // another site's name in other letter case
        {"New", "h.example.org", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.address);
        CServerInfoList list;
        Names(list, {"Home", "Work"});
        // The edited site bears a name that is also in the list, as when a stored site is opened.
        // Without this the "Home" row would not test that a site's own name is allowed.
        CServerInfo site;
        site.fName = "Home";
        site.fAddr = "old.example.org";
        auto editor = Editor(site, list);
        SetText(*editor, CServerInfoWnd::kName, c.name);
        SetText(*editor, CServerInfoWnd::kAddr, c.address);
        // The messages add up over the cases, so they are cleared to let the count below stand for
        // this case alone.
        questions.clear();
        {
            ModalScript script("Brim");
            if (c.question) script.expect("Question").command(kCmdOK);
            Send(*editor, "ok  ");
        }
        if (c.question) {
            ASSERT_EQ(questions.size(), 1u);
            EXPECT_EQ(questions[0], c.question);
            EXPECT_EQ(editor->Button(), 2) << "the dialog stays open";
            // The checks come before anything is written to the site, so a refused OK leaves it as
            // it was and not half changed.
            EXPECT_STREQ(site.fName.c_str(), "Home") << "nothing changes";
            EXPECT_STREQ(site.fAddr.c_str(), "old.example.org");
        } else {
            EXPECT_TRUE(questions.empty());
            EXPECT_EQ(editor->Button(), 1);
            // Only an accepted OK copies the fields into the caller's site.
            EXPECT_STREQ(site.fName.c_str(), c.name);
            EXPECT_STREQ(site.fAddr.c_str(), c.address);
        }
    }
}

TEST_F(SiteEditorTest, FieldsReadBack) {
    CServerInfoList list;
    CServerInfo site;
    site.fKeepAlive = 1;
    site.fKeepSec = 45;
    site.fProxy = "proxy.example.org";
    auto editor = Editor(site, list);
    EXPECT_EQ(Ctl(editor->Control(CServerInfoWnd::kKeepSec))->stringValue(), "45");
    EXPECT_TRUE(Ctl(editor->Control(CServerInfoWnd::kKeepSec))->isEnabled());
    // The box has no effect on the time field until "kcal" is sent; that command reads the box and
    // enables or disables the field.
    SetValue(*editor, CServerInfoWnd::kKeepAlive, 0);
    Send(*editor, "kcal");
    EXPECT_FALSE(Ctl(editor->Control(CServerInfoWnd::kKeepSec))->isEnabled());
    struct Field {
        std::int32_t id;
        const char* text;
    };
    // The time field is disabled at this point, but its text can still be set, and OK reads it.
    for (Field f :
         {Field{CServerInfoWnd::kName, "Site"}, Field{CServerInfoWnd::kAddr, "h:2121"},
          Field{CServerInfoWnd::kUser, "ann"}, Field{CServerInfoWnd::kPass, "pw"}, Field{CServerInfoWnd::kAcct, "acct"},
          Field{CServerInfoWnd::kRemote, "/pub"}, Field{CServerInfoWnd::kKeepSec, "x"}})
        SetText(*editor, f.id, f.text);
    SetValue(*editor, CServerInfoWnd::kPassive, 1);
    SetValue(*editor, CServerInfoWnd::kUnicode, 1);
    // The box is ticked again without sending "kcal", so OK must take its value from the control
    // itself and not from an earlier command.
    SetValue(*editor, CServerInfoWnd::kKeepAlive, 1);
    Send(*editor, "ok  ");
    EXPECT_EQ(editor->Button(), 1);
    EXPECT_STREQ(site.fUser.c_str(), "ann");
    EXPECT_STREQ(site.fPass.c_str(), "pw");
    EXPECT_STREQ(site.fAcct.c_str(), "acct");
    EXPECT_STREQ(site.fRemote.c_str(), "/pub");
    EXPECT_EQ(site.fPassive, 1);
    EXPECT_EQ(site.fUnicode, 1);
    EXPECT_EQ(site.fKeepAlive, 1);
    // "x" replaces the earlier 45 with 0; the old time is not kept and OK is not refused.
    EXPECT_EQ(site.fKeepSec, 0) << "a keep-alive time that is not a number";
    EXPECT_STREQ(site.fProxy.c_str(), "proxy.example.org") << "only the proxy sheet changes it";
}

TEST_F(SiteEditorTest, ProxySheet) {
    struct Case {
        const char* what;
        CommandID answer;
        const char* text;
        int box;
        std::int16_t useProxy;
        const char* proxy;
    };
    // Cancel clears the box but keeps the old proxy for another time. OK trims the text, so blanks
    // alone count as no text: the proxy is erased and the box cleared, as there is nothing to use.
    const Case cases[] = {
        {"cancelled", kCmdCancel, "ignored.example.org", 0, 0, "old.example.org"},
        {"OK with a text", kCmdOK, " new.example.org:8021 ", 1, 1, "new.example.org:8021"},
        {"OK with no text", kCmdOK, "  ", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CServerInfoList list;
        CServerInfo site;
        site.fProxy = "old.example.org";
        auto editor = Editor(site, list);
        SetValue(*editor, CServerInfoWnd::kUseProxy, 1);
        {
            ModalScript script("Brim");
            script.expect("Proxy").text(1, c.text).command(c.answer);
            Send(*editor, "prxy");
        }
        EXPECT_EQ(ValueOf(*editor, CServerInfoWnd::kUseProxy), c.box);
        // No "ok" was sent to the editor: the proxy sheet writes these two members of the site
        // directly, unlike the text fields, which wait for OK.
        EXPECT_EQ(site.fUseProxy, c.useProxy);
        EXPECT_STREQ(site.fProxy.c_str(), c.proxy);
    }
    // Unticking the box asks nothing and drops the proxy use.
    CServerInfoList list;
    // Starts from a site that uses a proxy, so the 0 at the end can only come from the command.
    CServerInfo site;
    site.fUseProxy = 1;
    auto editor = Editor(site, list);
    SetValue(*editor, CServerInfoWnd::kUseProxy, 0);
    Send(*editor, "prxy");
    EXPECT_EQ(site.fUseProxy, 0);
}

TEST_F(SiteEditorTest, AnonymousLogIn) {
    CServerInfoList list;
    CServerInfo site;
    site.fUser = "joe";
    auto editor = Editor(site, list);
    {
        ModalScript script("Brim");
        // Each "anon" below uses up one of these answers, first OK, then Cancel.
        script.expect("Anonymous").text(1, "me@example.org").command(kCmdOK);
        script.expect("Anonymous").text(1, "other@example.org").command(kCmdCancel);
        Send(*editor, "anon");
        EXPECT_EQ(Ctl(editor->Control(CServerInfoWnd::kUser))->stringValue(), "anonymous");
        EXPECT_EQ(Ctl(editor->Control(CServerInfoWnd::kPass))->stringValue(), "me@example.org");
        // The user is put back to "joe", since a field still reading "anonymous" could not show
        // whether Cancel had left it alone.
        SetText(*editor, CServerInfoWnd::kUser, "joe");
        Send(*editor, "anon");
        EXPECT_EQ(Ctl(editor->Control(CServerInfoWnd::kUser))->stringValue(), "joe") << "nothing after Cancel";
    }
}

TEST_F(SiteEditorTest, AdvancedPartHiddenAndShown) {
    CServerInfoList list;
    CServerInfo site;
    site.fName = "Home";
    site.fAddr = "home.example.org";
    auto editor = Editor(site, list);
    platform::ui::Window* window = editor->GetWindowRef();
    // Controls that are hidden while the advanced part is closed and appear together when it
    // opens.
    const std::int32_t advanced[] = {5, 6, 7, 8, 9, 11, 12, 13, 19, 20, 21, 22, 23};
    const double closedHeight = window->contentRect().size.height;
    // Frames are measured from the bottom of the window, so the distance from the top has to be
    // worked out. In a window 300 high, a button at y 20 with height 20 has its top edge 300 - 20
    // - 20 = 260 below the top.
    auto okTop = [&] {
        ControlRef ok = editor->Control(CServerInfoWnd::kOKButton);
        return window->contentRect().size.height - ok->frame().origin.y - ok->frame().size.height;
    };
    auto nameTop = [&] {
        ControlRef name = editor->Control(CServerInfoWnd::kName);
        return window->contentRect().size.height - name->frame().origin.y - name->frame().size.height;
    };
    // Taken while the advanced part is closed; the later checks compare with these numbers.
    const double closedOk = okTop(), name = nameTop();
    EXPECT_GT(CServerInfoWnd::diff, 100);
    for (std::int32_t id : advanced) EXPECT_TRUE(editor->Control(id)->isHidden()) << id;
    // More than 24 units must be left below the top edge of the OK button.
    EXPECT_LT(closedOk + 24, closedHeight) << "the buttons stay inside the window";

    // The triangle's value is set first, because "adva" reads it to know whether to open or close.
    SetValue(*editor, CServerInfoWnd::kDisclosure, 1);
    Send(*editor, "adva");
    for (std::int32_t id : advanced) EXPECT_FALSE(editor->Control(id)->isHidden()) << id;
    EXPECT_EQ(window->contentRect().size.height, closedHeight + CServerInfoWnd::diff);
    // The window grows by diff at the bottom, so the buttons end up diff further from the top,
    // while the fields above must keep their distance.
    EXPECT_EQ(okTop(), closedOk + CServerInfoWnd::diff) << "the buttons go below the advanced part";
    EXPECT_EQ(nameTop(), name) << "the fields above keep their place";
    Snapshot(window, "site-editor-advanced");

    SetValue(*editor, CServerInfoWnd::kDisclosure, 0);
    Send(*editor, "adva");
    // Closing must give back exactly the first numbers, or the window would creep with every
    // opening and closing.
    EXPECT_EQ(window->contentRect().size.height, closedHeight);
    EXPECT_EQ(okTop(), closedOk);
    for (std::int32_t id : advanced) EXPECT_TRUE(editor->Control(id)->isHidden()) << id;
}

TEST_F(SiteEditorTest, ServerCheck) {
    REQUIRE_SCRIPTED();
    auto server = Scripted("");
    ASSERT_TRUE(server);
    CServerInfoList list;
    CServerInfo site;
    auto editor = Editor(site, list);
    {
        SCOPED_TRACE("a server that greets");
        SetText(*editor, CServerInfoWnd::kAddr, server->Address());
        // A quick server can have greeted before the check's first look,
        // which then asks its question at once: the answer is ready first.
        ModalScript script("Brim");
        script.expect("Question").command(kCmdOK);
        Send(*editor, "chec");
        ASSERT_TRUE(RunCheck(*editor, "the check of a listening server"));
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], "The server " + server->Address() + " accepts connections.");
        // When a check ends, the Check button comes back and the Stop button and the busy sign go.
        EXPECT_FALSE(editor->Control(CServerInfoWnd::kCheckButton)->isHidden());
        EXPECT_TRUE(editor->Control(CServerInfoWnd::kStopButton)->isHidden());
        EXPECT_TRUE(editor->Control(CServerInfoWnd::kBusy)->isHidden());
    }
    {
        SCOPED_TRACE("a closed port");
        // Taking a port and closing it again gives an address on which nothing listens, so the
        // connection is refused at once and the check need not wait for a time limit.
        SilentPort port;
        const std::string address = port.Address();
        port.Close();
        SetText(*editor, CServerInfoWnd::kAddr, address);
        questions.clear();
        ModalScript script("Brim");
        script.expect("Question").command(kCmdOK);
        Send(*editor, "chec");
        ASSERT_TRUE(RunCheck(*editor, "the check of a closed port"));
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], "The server " + address + " could not be reached.");
    }
    {
        SCOPED_TRACE("stopped while the greeting is held back: no message");
        // The kernel accepts the connection but no greeting follows, so the check is certain to be
        // still running when the buttons are looked at and Stop is sent.
        SilentPort port;
        SetText(*editor, CServerInfoWnd::kAddr, port.Address());
        questions.clear();
        Send(*editor, "chec");
        ASSERT_TRUE(editor->Checking());
        EXPECT_TRUE(editor->Control(CServerInfoWnd::kCheckButton)->isHidden());
        EXPECT_FALSE(editor->Control(CServerInfoWnd::kStopButton)->isHidden());
        EXPECT_FALSE(editor->Control(CServerInfoWnd::kBusy)->isHidden());
        // The command only asks the engine to stop; the check ends at a later look of the timer,
        // hence the wait. Codes differ by letter case, so the capital P belongs to this one.
        Send(*editor, "stoP");
        ASSERT_TRUE(RunCheck(*editor, "the stopped check"));
        EXPECT_TRUE(questions.empty());
        EXPECT_FALSE(editor->Control(CServerInfoWnd::kCheckButton)->isHidden());
    }
    {
        SCOPED_TRACE("no address: nothing starts");
        SetText(*editor, CServerInfoWnd::kAddr, "");
        Send(*editor, "chec");
        // Tested straight after the command, without moving the clock: with an empty address the
        // check is not begun at all.
        EXPECT_FALSE(editor->Checking());
    }
}

TEST_F(SiteEditorTest, ClosedWhileTheGreetingIsHeldBack) {
    // Neither port ever greets, so both engines are still waiting when they are handed over.
    SilentPort first, second;
    ASSERT_GT(first.Port(), 0);
    CServerInfoList list;
    CServerInfo site;
    auto editor = Editor(site, list);
    // A new check while one runs hands the running one over.
    SetText(*editor, CServerInfoWnd::kAddr, first.Address());
    Send(*editor, "chec");
    ASSERT_TRUE(editor->Checking());
    SetText(*editor, CServerInfoWnd::kAddr, second.Address());
    Send(*editor, "chec");
    // The editor now follows the second check only; the first engine belongs to the reaper, which
    // keeps it until its command has ended.
    EXPECT_EQ(editor->CheckAddress().UTF8(), second.Address());
    // (An engine whose worker already saw the stop is deleted at once.)
    EXPECT_LE(CClientReaper::Shared().Count(), 1);
    // Closing the editor hands over the second one; the editor goes at once.
    {
        ModalScript script("Brim");
        script.expect("ServerInfo").command(kCmdCancel);
        editor->RunModal();
    }
    EXPECT_EQ(editor->Button(), 2);
    // The editor is destroyed while an engine may still be busy. This must not wait for the
    // engine, which is why the reaper owns it from here on.
    editor.reset();
    EXPECT_LE(CClientReaper::Shared().Count(), 2);
    // The reaper works by a timer too, so the virtual clock has to move for it to look again,
    // while the workers need real time to end their commands.
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            clock->advance(CClientReaper::kInterval);
            return CClientReaper::Shared().Count() == 0;
        },
        "the reaper to delete both engines once their commands ended"));
    // Neither abandoned check may report its result, as the editor that asked for it is gone.
    EXPECT_TRUE(questions.empty());
}

// The reaper is shared by the whole program, so the counts here rely on earlier tests leaving it
// empty.
TEST_F(SiteEditorTest, ReaperDisconnectsWhatItStillHolds) {
    SilentPort port;
    auto client = std::make_unique<CFtpClient>();
    // True means that the command was taken on, not that the server answered. As the port stays
    // silent, the engine is still at work when it is handed over.
    ASSERT_TRUE(client->DoCommand(cmd::CONN{YString(port.Address().c_str())}));
    CClientReaper::Shared().Adopt(std::move(client));
    EXPECT_LE(CClientReaper::Shared().Count(), 1);
    // Unlike the timer in the test above, this empties the reaper before it returns, without the
    // clock being moved.
    CClientReaper::Shared().DisconnectAll();
    EXPECT_EQ(CClientReaper::Shared().Count(), 0);
}

}   // namespace

}   // namespace brimfile::test
