// The bookmark import: the bookmark files looked for in the XDG config
// folder (tests/fixtures/brimfile/bookmarks), Fetch's passwords from the
// in-memory password store, the import window, and the import into the
// stored site list with its questions.
#include "MainWindowTesting.h"

#include "brimfile/ui/CParserWnd.h"
#include "brimfile/ui/WindowOwner.h"
#include "brimfile/ui/CQuestionWnd.h"
#include "brimfile/ui/CServerListWnd.h"

#include "platform/ui/ModalScript.h"
#include "platform/ui/Window.h"
#include "platform/workspace/MemoryPasswordStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace brimfile::test {

namespace {

namespace fs = std::filesystem;

const std::string kBookmarks = std::string(TY_FIXTURES_DIR) + "/brimfile/bookmarks";

// The fixture redirects three process-wide things: the config folder, the standard password store
// and the hook that sees questions. TearDown puts them back, since tests that run later in the
// process would otherwise find this one's state.
class ImportBookmarksTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        const char* v = std::getenv("XDG_CONFIG_HOME");
        // The value is copied because the setenv below may invalidate the pointer from getenv. The
        // optional keeps an unset variable apart from an empty one, so TearDown knows whether to
        // set or to remove it.
        savedConfig = v ? std::optional<std::string>(v) : std::nullopt;
        // The folder is named but not created, because its absence is a case of its own. Install()
        // creates it when needed.
        configHome = dir + "/xdg-config";
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        store = std::make_shared<platform::MemoryPasswordStore>();
        platform::PasswordStore::setStandard(store);
        // The hook notes the message of a question before it is answered. It holds this fixture's
        // address and so has to be cleared before the fixture ends.
        CQuestionWnd::sWillRun = [this](const CQuestionWnd& q) { questions.push_back(q.Message()); };
        platform::ui::setApplicationCommandHandler(BrimfileCommandInterceptor);
    }
    void TearDown() override {
        // A test that stops early can leave the site list open. It is closed before the password
        // store is taken away.
        if (sAddrBook) WindowOwner::Shared().Destroy(sAddrBook);
        CQuestionWnd::sWillRun = nullptr;
        platform::PasswordStore::setStandard(nullptr);
        if (savedConfig)
            setenv("XDG_CONFIG_HOME", savedConfig->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        MainWindowTest::TearDown();
    }
    // Puts a fixture into the config folder under its own name.
    void Install(const std::string& fixture) {
        fs::create_directories(configHome);
        // The last part of the fixture's name is kept: "fetch-fallback/Raccourcis de Fetch"
        // arrives as "Raccourcis de Fetch" directly in the config folder.
        fs::copy_file(kBookmarks + "/" + fixture, configHome + "/" + fs::path(fixture).filename().string(),
                      fs::copy_options::overwrite_existing);
    }
    // The items differ in server, account and port alone. The two codes are the same throughout,
    // so a lookup is decided by those three.
    static platform::InternetPassword Item(const char* server, const char* account, std::uint16_t port) {
        return {server, account, port, platform::passwordCode("ftp "), platform::passwordCode("dflt")};
    }
    // Name, host, user, port, path and password of each record, in list order.
    static std::vector<std::string> Describe(ListOfShortcuts* list) {
        std::vector<std::string> out;
        // A missing list gives an empty result, so the comparison fails and the test does not
        // crash.
        if (!list) return out;
        // The list keeps its own reading position, so it is set back before reading and again
        // afterwards, which leaves it at the start for the next reader.
        list->Reset();
        while (list->HasNext()) {
            Shortcut* s = list->Next();
            out.push_back(s->fName.UTF8() + "|" + s->fHost.UTF8() + "|" + s->fUser.UTF8() + "|" +
                          std::to_string(s->fPort) + "|" + s->fPath.UTF8() + "|" + s->fPass.UTF8());
        }
        list->Reset();
        return out;
    }
    // The stored sites: name, address, user, password (from the store), remote folder.
    static std::vector<std::string> StoredSites() {
        // A fresh list object reads the stored sites without showing a window. It therefore sees
        // what was saved, and an open site list has to be closed before this is called.
        CServerListWnd sites;
        std::vector<std::string> out;
        CServerInfo* site = nullptr;
        for (int i = 0; sites.SiteList().Get(site, i);)
            out.push_back(site->fName.UTF8() + "|" + site->fAddr.UTF8() + "|" + site->fUser.UTF8() + "|" +
                          site->fPass.UTF8() + "|" + site->fRemote.UTF8());
        return out;
    }

    std::string configHome;
    std::optional<std::string> savedConfig;
    std::shared_ptr<platform::MemoryPasswordStore> store;
    std::vector<std::string> questions;
};

TEST_F(ImportBookmarksTest, BookmarkFilesAreLookedForInTheConfigFolder) {
    struct Case {
        const char* what;
        std::vector<std::string> installed;
        bool fetch, transmit;
    };
    // The two flags are the expected answers for Fetch and Transmit. A missing folder counts as
    // present for both, while an existing but empty one does not.
    const Case cases[] = {
        {"no config folder: counted as present", {}, true, true},
        {"an empty config folder", {"."}, false, false},
        {"Fetch's second name", {"fetch-fallback/Raccourcis de Fetch"}, true, false},
        {"both", {"Fetch Shortcuts", "Transmit Favorites"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from no folder at all, so nothing of the previous case remains. The first case
        // installs nothing and so keeps it that way.
        fs::remove_all(configHome);
        for (const std::string& f : c.installed) {
            if (f == ".")
                fs::create_directories(configHome);
            else
                Install(f);
        }
        EXPECT_EQ(CParserWnd::PrefsPresent(kParserFetch), c.fetch);
        EXPECT_EQ(CParserWnd::PrefsPresent(kParserTransmit), c.transmit);
        // A value outside the two parsers is refused even in the first case, where the missing
        // folder makes both real ones count as present.
        EXPECT_FALSE(CParserWnd::PrefsPresent(static_cast<EParser>(7)));
        // The main window's two commands follow the files.
        CMainWindow* w = NewWindow();
        // The window is made after the files are in place and again in each pass, so its menu
        // states come from the present case.
        EXPECT_EQ(w->MenuState(11), c.fetch);      // 'isfe'
        EXPECT_EQ(w->MenuState(12), c.transmit);   // 'istr'
        WindowOwner::Shared().Destroy(w);
    }
}

TEST_F(ImportBookmarksTest, RecordsAreReadLastFirstWithFetchPasswordsFromTheStore) {
    Install("Fetch Shortcuts");
    Install("Transmit Favorites");
    ASSERT_EQ(store->add(Item("ftp.example.org", "joe", 2121), "joe's secret"), platform::PasswordStatus::Success);
    // The same server and port under another account: the password must be chosen by the user as
    // well.
    ASSERT_EQ(store->add(Item("ftp.example.org", "other", 2121), "not joe's"), platform::PasswordStatus::Success);
    // No user in the bookmark: any account, and port 0: any port.
    ASSERT_EQ(store->add(Item("files.example.net", "anyone", 21), "anon secret"), platform::PasswordStatus::Success);

    CParserWnd fetch;
    ASSERT_TRUE(fetch.GetShortcuts(kParserFetch));
    // The order is the reverse of the records in the file. "Anon" has no user and port 0 but still
    // gets the password stored for the account "anyone" on port 21. Records without a host or a
    // name are read too; leaving them out is the window's work.
    EXPECT_EQ(Describe(fetch.Shortcuts()), (std::vector<std::string>{
                                               "|nameless.example.org||0||",
                                               "NoHost|||0|nothing|",
                                               "Anon|files.example.net||0||anon secret",
                                               "Example|ftp.example.org|joe|2121|pub/|joe's secret",
                                           }));
    CParserWnd transmit;
    ASSERT_TRUE(transmit.GetShortcuts(kParserTransmit));
    // The store holds nothing for tx.example.com, so the password "pw1" has to come with the
    // bookmarks themselves.
    EXPECT_EQ(Describe(transmit.Shortcuts()), (std::vector<std::string>{
                                                  "Other|other.example.com|bob|0||",
                                                  "Web|tx.example.com|ann|0|/www|pw1",
                                              }));

    // Fetch's second name, read when the first is missing.
    fs::remove(configHome + "/Fetch Shortcuts");
    Install("fetch-fallback/Raccourcis de Fetch");
    // The same object reads again, and the one record shows that the old list was replaced and not
    // extended.
    ASSERT_TRUE(fetch.GetShortcuts(kParserFetch));
    EXPECT_EQ(Describe(fetch.Shortcuts()), (std::vector<std::string>{"Maison|ftp.example.fr|marie|7|doc s/|"}));
    fs::remove(configHome + "/Raccourcis de Fetch");
    // The config folder still exists but holds neither name, so reading fails, and so does
    // creating the window.
    EXPECT_FALSE(fetch.GetShortcuts(kParserFetch));
    EXPECT_FALSE(fetch.Create(kParserFetch));
}

TEST_F(ImportBookmarksTest, TheWindowShowsBookmarksWithHostAndNameSorted) {
    Install("Fetch Shortcuts");
    CParserWnd window;
    ASSERT_TRUE(window.Create(kParserFetch));
    std::vector<std::string> rows;
    for (DataBrowserItemID id : window.Browser()->GetItems(false))
        rows.push_back(window.Browser()->GetTextItem(id, commandCode("sess")) + "|" +
                       window.Browser()->GetTextItem(id, commandCode("serv")) + "|" +
                       window.Browser()->GetTextItem(id, commandCode("user")));
    // Two of the four records are missing here: "NoHost" has no host, and nameless.example.org has
    // no name.
    EXPECT_EQ(rows, (std::vector<std::string>{"Anon|files.example.net|", "Example|ftp.example.org|joe"}));

    window.Show(true);
    std::filesystem::create_directories("brimfile-snapshots");
    ASSERT_TRUE(window.GetWindowRef()->writePNG("brimfile-snapshots/import-window.png"));
    EXPECT_GT(std::filesystem::file_size("brimfile-snapshots/import-window.png"), 2000u);

    // 'ok  ' chooses the selected rows only.
    for (DataBrowserItemID id : window.Browser()->GetItems(false))
        if (window.Browser()->GetTextItem(id, commandCode("sess")) == "Example")
            window.Browser()->Control()->setSelectedItems({id}, platform::ui::DataBrowser::SelectionOption::Assign);
    // The command goes straight to the window, which is not run as a modal one here, so its result
    // can be read at once.
    CWindow::SendCommandEventTo(kCmdOK, window.GetWindowRef(), 0);
    EXPECT_EQ(window.Button(), 1);
    std::vector<std::string> chosen;
    ListOfShortcuts* list = window.Shortcuts();
    // The list still holds the records that were not chosen; the flag tells an importer which to
    // take.
    for (list->Reset(); list->HasNext();)
        if (Shortcut* s = list->Next(); s->fChosen) chosen.push_back(s->fName.UTF8());
    EXPECT_EQ(chosen, (std::vector<std::string>{"Example"}));
}

TEST_F(ImportBookmarksTest, ImportAllAsksBeforeAddingASiteThatExists) {
    Install("Fetch Shortcuts");
    ASSERT_EQ(store->add(Item("ftp.example.org", "joe", 2121), "joe's secret"), platform::PasswordStatus::Success);
    ASSERT_EQ(store->add(Item("files.example.net", "", 21), "anon secret"), platform::PasswordStatus::Success);
    struct Case {
        const char* what;
        CommandID answer;
        std::vector<std::string> sites;
    };
    // Both cases end with "Anon", which is new. "Example" has the address and user of the stored
    // site "Existing", so it is added after OK and left out after No. The two incomplete records
    // appear in neither.
    const Case cases[] = {
        {"No skips the bookmark",
         commandCode("no  "),
         {"Existing|ftp.example.org|joe|joe's secret|pub/", "Anon|files.example.net||anon secret|"}},
        {"OK adds it as well, last-read first",
         kCmdOK,
         {"Existing|ftp.example.org|joe|joe's secret|pub/", "Anon|files.example.net||anon secret|",
          "Example|ftp.example.org|joe|joe's secret|pub/"}},
    };
    CMainWindow* w = NewWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (sAddrBook) WindowOwner::Shared().Destroy(sAddrBook);
        // A stored site like the bookmark "Example" (its password in plain, as
        // an earlier installation left it).
        platform::Dictionary existing{{"Name", "Existing"},
                                      {"Addr", "ftp.example.org"},
                                      {"User", "joe"},
                                      {"Pass", "joe's secret"},
                                      {"Remote", "pub/"}};
        // Replaces the whole stored list, so the second case does not see the sites that the first
        // one added.
        prefs->set(CServerListWnd::kListGroup, platform::Value(platform::Array{platform::Value(existing)}));
        questions.clear();
        {
            // The answers are queued in the order the windows come: the import window first, then
            // the question. They have to be in place before the command is sent, because both
            // windows run while it is handled.
            platform::ui::ModalScript script("Brim");
            script.expect("Parser").command(commandCode("iall"));
            script.expect("Question").command(c.answer);
            CWindow::SendCommandEventTo(commandCode("isfe"), w->GetWindowRef(), 0);
            EXPECT_EQ(script.remaining(), 0);
        }
        // Two bookmarks are imported but one of them matches a stored site, so a single question
        // is right.
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_NE(questions[0].find("joe@ftp.example.org"), std::string::npos) << questions[0];
        // The site list opens at the end.
        ASSERT_NE(sAddrBook, nullptr);
        // The list is closed first, so that StoredSites() reads what was saved and not what a
        // window still holds.
        WindowOwner::Shared().Destroy(sAddrBook);
        EXPECT_EQ(StoredSites(), c.sites);
    }
}

TEST_F(ImportBookmarksTest, NothingIsImportedWhileTheSiteListIsOpen) {
    Install("Fetch Shortcuts");
    CMainWindow* w = NewWindow();
    // Pretends that the site list is open by filling the variable by hand. The object belongs to
    // no owner and so is deleted by hand below.
    sAddrBook = new CServerListWnd;
    {
        platform::ui::ModalScript script("Brim");
        script.expect("Question").command(kCmdOK);
        CWindow::SendCommandEventTo(commandCode("isfe"), w->GetWindowRef(), 0);
        EXPECT_EQ(script.remaining(), 0);
    }
    ASSERT_EQ(questions.size(), 1u);
    // The message is built from the same key as in the program, so the check does not depend on
    // the wording.
    EXPECT_EQ(questions[0], CQuestionWnd::FormatMessage("CloseAB", nullptr));
    delete sAddrBook;   // made without Open: its end does not clear the variable
    sAddrBook = nullptr;
    EXPECT_TRUE(StoredSites().empty());

    // A cancelled import window imports nothing either.
    {
        platform::ui::ModalScript script("Brim");
        script.expect("Parser").command(kCmdCancel);
        CWindow::SendCommandEventTo(commandCode("isfe"), w->GetWindowRef(), 0);
        EXPECT_EQ(script.remaining(), 0);
    }
    // After a cancel the site list is not opened either, unlike after an import.
    EXPECT_EQ(sAddrBook, nullptr);
    EXPECT_TRUE(StoredSites().empty());
}

}   // namespace
}   // namespace brimfile::test
