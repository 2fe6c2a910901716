// Opening a site from a connection dictionary, without a server: the
// controller's connect step is recorded instead of run. The stored document
// merged under the panel's values, the keychain asked only where a stored
// site has no password, the refusals, the open site that comes to the
// front, the return to the panel after a failed log-in, and the sites
// opened at launch: auto-open documents, a document handed over before or
// after launch, Skip, Cancel and the close box.
#include "LaunchFixture.h"
#include "support/LogCapture.h"

#include "tessaray/app/TYMenuEditManager.h"
#include "tessaray/model/TYDisplayManagerBase.h"
#include "tessaray/model/TYRemoteFileSystemRep.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Log.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/workspace/MemoryPasswordStore.h"

#include <mutex>

namespace launchtest {
namespace {

using platform::Dictionary;
using platform::Value;

// The controller with its connect step recorded: sites are made, loaded and
// addressed as the program does, but no log-in starts.
class RecordingController : public TYAppController {
public:
    // Sites in the order they reached the connect step, one entry a call. The references are kept
    // here, so a recorded site can still be asked for its dictionary after the call that made it.
    std::vector<Ref<TYFileSystemRep>> launched;
    // An empty list after initiateConnectionWithDict means the call ended before this step; the
    // tests use that to show that nothing was started.
    void launchNewConnection(const Ref<TYFileSystemRep>& site) override { launched.push_back(site); }
};

// The extra keys come in by value and the three named ones are written over them, so a host, user
// or protocol put in "more" loses to the argument.
Dictionary siteDict(const std::string& host, const std::string& user, const std::string& protocol,
                    Dictionary more = {}) {
    more["TYRemoteHostName"] = Value(host);
    more["TYRemoteUsername"] = Value(user);
    more["TYFSRepProtocolName"] = Value(protocol);
    return more;
}

std::string entry(const Dictionary& dict, const std::string& key) {
    auto it = dict.find(key);
    return it == dict.end() ? "<none>" : it->second.stringValue();
}

// Builds only the key a password is filed under; the password itself is passed to add(). The port
// belongs to the key, so a site on port 2121 needs its item made with 2121, not with the default
// 21.
platform::InternetPassword ftpItem(const std::string& host, const std::string& user, std::uint16_t port = 21) {
    return {host, user, port, platform::passwordCode("ftp "), platform::passwordCode("rpaa")};
}

class OpenSite : public LaunchFixture {
protected:
    // The same store that is installed as the standard one. The test keeps its own reference to
    // put items in, make the store fail and count what the program added or removed.
    std::shared_ptr<platform::MemoryPasswordStore> keychain;
    testsupport::LogCapture log;   // the lines logged during the test

    void SetUp() override {
        LaunchFixture::SetUp();
        // Registered before the test makes its controller, because recorder() casts the controller
        // to this class.
        platform::ClassRegistry::shared().registerClass<RecordingController>("TYAppController");
        keychain = std::make_shared<platform::MemoryPasswordStore>();
        platform::PasswordStore::setStandard(keychain);
        // These are only the starting values: a test that wants the local viewer sets
        // TYShowLocalBrowser to YES again before it calls launch().
        setUserDefault("TYShowLocalBrowser", Value("NO"));
        setUserDefault("TYDisplayLoginAtStartup", Value("NO"));
        setUserDefault("TYSavesPasswords", Value("YES"));
        fs::create_directories(supportFolder());
    }
    void TearDown() override {
        // The controller may be null when the launch itself failed. The sites a test opened are
        // unloaded before the fixture takes the program down; the local site is passed over.
        if (controller)
            for (const auto& doc : controller->docArray())
                if (auto site = std::dynamic_pointer_cast<TYFileSystemRep>(doc);
                    site && site != controller->localSite())
                    site->unload();
        // The standard store is shared by the whole process, so the test's own is taken out again
        // and its items do not reach the next test.
        platform::PasswordStore::setStandard(nullptr);
        LaunchFixture::TearDown();
    }

    // The cast is to a reference and throws std::bad_cast for a controller of another class. It
    // also needs a controller that is not null, which is why the tests assert that first.
    RecordingController& recorder() { return dynamic_cast<RecordingController&>(*controller); }

    // Without "at" the path is the one the controller itself would look under, so a controller
    // must exist and the dictionary must hold host, user and protocol, since at() throws for a
    // missing key. With "at" neither is needed, which lets a test write documents before launch.
    // The path returned is also the site's key in the controller's connectionDict().
    std::string writeSite(const Dictionary& dict, const std::string& at = "") {
        const std::string path = at.empty() ? controller->docPathForHost(dict.at("TYRemoteHostName").asString(),
                                                                         dict.at("TYRemoteUsername").asString(),
                                                                         dict.at("TYFSRepProtocolName").asString())
                                            : at;
        writePropertyList(path, dict);
        return path;
    }

    bool logged(const std::string& text) { return log.contains(text); }

    // What the last site made was given.
    Dictionary lastSiteDict() {
        if (recorder().launched.empty()) return {};
        return recorder().launched.back()->connectionDict().value_or(Dictionary{});
    }
};

// Three openings are compared: the panel's dictionary over a stored document, the same dictionary
// with the home-only button changed, and a user who has no document.
TEST_F(OpenSite, StoredDocumentIsMergedUnderThePanelsValues) {
    launch();
    ASSERT_TRUE(controller);
    // Each stored key stands for one rule of the merge: the port is in both dictionaries,
    // TYMaxConnections only in the document, and TYFTPOptions is a nested dictionary that shares
    // just its key "b" with the panel's.
    const std::string path = writeSite(
        siteDict("127.0.0.1", "bob", "FTP",
                 {{"TYRemoteHostPort", Value("2121")},
                  {"TYMaxConnections", Value("3")},
                  {"TYLoadHomeOnly", Value("NO")},
                  {"TYInitialDirectory", Value("/stored")},
                  {"TYViewerDisplayList", Value(platform::Array{Value(Dictionary{{"TYViewerPath", Value("/x")}})})},
                  {"TYFTPOptions", Value(Dictionary{{"a", Value("stored")}, {"b", Value("stored")}})}}));
    const Dictionary panel = siteDict("127.0.0.1", "bob", "FTP",
                                      {{"TYRemoteHostPort", Value("")},
                                       {"TYRemotePassword", Value("pw")},
                                       {"TYLoadHomeOnly", Value("NO")},
                                       {"FTPPassiveConnection", Value("YES")},
                                       {"TYFTPOptions", Value(Dictionary{{"b", Value("panel")}})}});
    // The button counts, not only the dictionary: further down the same panel dictionary, with
    // TYLoadHomeOnly NO, gives YES once the button is on. State 0 agrees with the stored NO, so
    // the stored viewers are kept in this first opening.
    controller->homeOnlyButton()->setState(0);
    auto site = controller->initiateConnectionWithDict(panel);
    ASSERT_TRUE(site);
    ASSERT_EQ(recorder().launched.size(), 1u);
    EXPECT_EQ(recorder().launched[0], site);
    // The controller's connectionDict() maps document paths to open sites. The method of the same
    // name on a site, used in lastSiteDict(), gives the values that site was opened with.
    EXPECT_EQ(controller->connectionDict()[path], site) << "the registry knows the open site by its document";
    Dictionary got = lastSiteDict();
    EXPECT_EQ(entry(got, "TYRemoteHostPort"), "") << "the panel's port wins (empty: the default port)";
    EXPECT_EQ(entry(got, "TYRemotePassword"), "pw");
    EXPECT_EQ(entry(got, "FTPPassiveConnection"), "YES");
    EXPECT_EQ(entry(got, "TYMaxConnections"), "3") << "keys only the document has stay";
    EXPECT_EQ(entry(got, "TYInitialDirectory"), "/stored");
    EXPECT_EQ(entry(got, "TYLoadHomeOnly"), "NO");
    EXPECT_TRUE(got.count("TYViewerDisplayList"));
    // Checked before asDictionary() is used on it. The stored {a: stored, b: stored} under the
    // panel's {b: panel} gives {a: stored, b: panel}; replacing the dictionary as a whole would
    // have lost "a".
    ASSERT_TRUE(got["TYFTPOptions"].isDictionary());
    EXPECT_EQ(got["TYFTPOptions"].asDictionary(), (Dictionary{{"a", Value("stored")}, {"b", Value("panel")}}))
        << "dictionaries merge key by key";

    // A changed home-only choice drops the stored viewers.
    controller->homeOnlyButton()->setState(1);
    // The first site is still registered under this document, yet a second one is opened: the call
    // brings an open site to the front only when it has a viewer to show.
    ASSERT_TRUE(controller->initiateConnectionWithDict(panel));
    got = lastSiteDict();
    EXPECT_EQ(entry(got, "TYLoadHomeOnly"), "YES");
    EXPECT_FALSE(got.count("TYViewerDisplayList"));

    // Without a stored document the dictionary goes as the panel built it.
    controller->homeOnlyButton()->setState(0);
    const Dictionary fresh = siteDict("127.0.0.1", "carol", "FTP", {{"TYRemoteHostPort", Value("")}});
    ASSERT_TRUE(controller->initiateConnectionWithDict(fresh));
    // The one addition is TYLoadHomeOnly, taken from the button, which was just set back to 0. The
    // dictionaries are compared whole, so any further key added on the way would fail the test.
    Dictionary expected = fresh;
    expected["TYLoadHomeOnly"] = Value("NO");
    EXPECT_EQ(lastSiteDict(), expected);
}

// Only bob has a stored document, while both bob and carol have a keychain item. Carol's case
// therefore shows that an item alone is not enough for the keychain to be asked.
TEST_F(OpenSite, KeychainIsAskedOnlyForAStoredSiteWithoutPassword) {
    launch();
    ASSERT_TRUE(controller);
    writeSite(siteDict("127.0.0.1", "bob", "FTP", {{"TYMaxConnections", Value("3")}}));
    ASSERT_EQ(keychain->add(ftpItem("127.0.0.1", "bob"), "from-keychain"), platform::PasswordStatus::Success);
    ASSERT_EQ(keychain->add(ftpItem("127.0.0.1", "carol"), "carols"), platform::PasswordStatus::Success);
    struct Case {
        const char* name;
        Dictionary dict;
        const char* saves;
        std::string password;
    };
    const Case cases[] = {
        {"stored site, no password", siteDict("127.0.0.1", "bob", "FTP"), "YES", "from-keychain"},
        {"stored site, empty password", siteDict("127.0.0.1", "bob", "FTP", {{"TYRemotePassword", Value("")}}), "YES",
         "from-keychain"},
        {"stored site, typed password", siteDict("127.0.0.1", "bob", "FTP", {{"TYRemotePassword", Value("typed")}}),
         "YES", "typed"},
        {"no stored document", siteDict("127.0.0.1", "carol", "FTP"), "YES", "<none>"},
        {"passwords not saved", siteDict("127.0.0.1", "bob", "FTP"), "NO", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setUserDefault("TYSavesPasswords", Value(c.saves));
        ASSERT_TRUE(controller->initiateConnectionWithDict(c.dict));
        EXPECT_EQ(entry(lastSiteDict(), "TYRemotePassword"), c.password == "<none>" && c.dict.count("TYRemotePassword")
                                                                 ? c.dict.at("TYRemotePassword").asString()
                                                                 : c.password);
    }
    // The two adds are the test's own, made before the loop.
    EXPECT_EQ(keychain->adds(), 2) << "opening stores nothing";
    EXPECT_EQ(keychain->removes(), 0);

    // A keychain that fails: the site opens without a password.
    keychain->failWith(platform::PasswordStatus::Failed);
    // The last case left this at NO. Without setting it back the keychain would not be asked, and
    // the check below would pass without meeting the failure.
    setUserDefault("TYSavesPasswords", Value("YES"));
    ASSERT_TRUE(controller->initiateConnectionWithDict(siteDict("127.0.0.1", "bob", "FTP")));
    EXPECT_EQ(entry(lastSiteDict(), "TYRemotePassword"), "<none>");
}

TEST_F(OpenSite, OpenSiteWithAViewerComesToTheFrontAndStartsNothing) {
    // Set before launch() so that the local site has a main viewer, which this test borrows.
    setUserDefault("TYShowLocalBrowser", Value("YES"));
    launch();
    ASSERT_TRUE(controller);
    // Any site with a viewer serves: the local one stands in for the site
    // registered under the document of 127.0.0.1, user bob.
    auto shown = controller->localSite();
    ASSERT_TRUE(shown && shown->mainViewer());
    const std::string path = controller->docPathForHost("127.0.0.1", "bob", "FTP");
    // The registry entry alone makes the site count as open; no document has been written for it
    // at this point.
    controller->connectionDict()[path] = shown;
    auto window = shown->mainViewer()->window();
    // Hidden first, so that a visible window afterwards can only come from the call.
    window->orderOut();
    // A null result here means that no new site was made, not that something went wrong. No alert
    // is expected.
    EXPECT_FALSE(controller->initiateConnectionWithDict(siteDict("127.0.0.1", "bob", "FTP")));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(recorder().launched.empty());

    // From a site menu the same: shown, no panel.
    window->orderOut();
    // openKnownConnectionFor is given a document to find, so the panel staying hidden is due to
    // the open viewer and not to a missing file.
    writeSite(siteDict("127.0.0.1", "bob", "FTP"));
    controller->openKnownConnectionFor("127.0.0.1", "bob", "FTP");
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(controller->loginPanel()->isVisible());
    controller->connectionDict().erase(path);
}

// The cases run in their order against one controller, and what one case sets in the user defaults
// stays for the next.
TEST_F(OpenSite, RefusalsSayWhyAndStartNothing) {
    launch();
    ASSERT_TRUE(controller);
    struct Case {
        const char* name;
        Dictionary dict;
        // An empty list is a refusal without an alert, as for the local site. An empty message
        // means that only the title is checked.
        std::vector<std::pair<std::string, std::string>> alerts;   // title, message
        // Run just before the opening. Its settings are not undone, so moving a case can change
        // what the later ones test.
        std::function<void()> before;
    };
    const std::string noSsh =
        "Cannot find ssh client, connection aborted. Please install ssh on your system and make sure it is in your "
        "PATH. For more information read Tessaray Help/SSH Issues.";
    const std::string noScp =
        "Cannot find scp client, connection aborted. Please install ssh/scp on your system and make sure it is in "
        "your PATH. For more information read Tessaray Help/SSH Issues.";
    const Case cases[] = {
        {"no user", siteDict("127.0.0.1", "", "FTP"), {{"Alert", "No user name!"}}, {}},
        {"no host", siteDict("", "bob", "FTP"), {{"Alert", "No Host name!"}}, {}},
        {"the local site", siteDict("Local File Viewer", "bob", "FTP"), {}, {}},
        {"unknown protocol",
         siteDict("127.0.0.1", "bob", "GOPHER"),
         {{"Alert", "Cannot find class object for GOPHER"}},
         {}},
        {"SSH without ssh",
         siteDict("127.0.0.1", "bob", "SSH"),
         {{"Alert", noSsh}},
         [&] { setUserDefault("TYLocalSSHClientPath", Value("")); }},
        {"SSH without scp",
         siteDict("127.0.0.1", "bob", "SSH"),
         {{"Alert", noScp}},
         [&] {
             // This path also serves the next case, "SSH with its programs", which sets only the
             // scp path. With both programs present the refusal moves on from the missing client
             // to the missing class.
             setUserDefault("TYLocalSSHClientPath", Value("/bin/true"));
             setUserDefault("TYLocalSCPClientPath", Value(""));
         }},
        // The SSH and SFTP classes are not part of this system.
        {"SSH with its programs",
         siteDict("127.0.0.1", "bob", "SSH"),
         {{"Alert", "Cannot find class object for SSH"}},
         [&] { setUserDefault("TYLocalSCPClientPath", Value("/bin/true")); }},
        {"SFTP without ssh",
         siteDict("127.0.0.1", "bob", "SFTP"),
         {{"Alert", "Cannot find class object for SFTP"}},
         [&] { setUserDefault("TYLocalSSHClientPath", Value("")); }},
        {"unknown host",
         siteDict("no-such-host.invalid", "bob", "FTP"),
         {{"Network Error", ""}},
         [&] {
             // No address for any name, so the case does not depend on the network or its name
             // service.
             TYRemoteFileSystemRep::hostResolver(
                 [](const std::string&) { return std::vector<platform::net::Address>{}; });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before) c.before();
        // Counted before the call, since a refusal may come after a site was already made; the
        // count must then be back where it was.
        const std::size_t documents = controller->docArray().size();
        // A new script for each case, so that an alert expected in one cannot be used up by
        // another.
        platform::ui::AlertScript script;
        for (const auto& [title, message] : c.alerts)
            if (!message.empty()) script.expect(title, message, 1);
        // The site's own text is the message of the network error.
        if (c.name == std::string("unknown host")) script.expectTitle("Network Error", 1);
        EXPECT_FALSE(controller->initiateConnectionWithDict(c.dict));
        EXPECT_TRUE(recorder().launched.empty());
        EXPECT_EQ(controller->docArray().size(), documents) << "no site is left behind";
    }
    // The resolver is static and would outlast this test. The loop uses only EXPECT checks, which
    // do not return early, so this line is reached after a failed case too.
    TYRemoteFileSystemRep::hostResolver(nullptr);
}

// The proxy's password is settled before the protocol's class is looked up. The alert about the
// missing SSH class therefore serves as the sign that the password step was passed.
TEST_F(OpenSite, SshProxyPasswordComesFromTheKeychainOrTheLegacyEntry) {
    launch();
    ASSERT_TRUE(controller);
    // Both global programs can run, so the check for ssh and scp does not refuse the site first.
    setUserDefault("TYLocalSSHClientPath", Value("/bin/true"));
    setUserDefault("TYLocalSCPClientPath", Value("/bin/true"));
    // The item under which the proxy's password is expected: the proxy's host and user, not the
    // site's. The documents give no proxy port, and the item is found under 22.
    const platform::InternetPassword proxyItem{"gate", "pu", 22, platform::passwordCode("ssh "),
                                               platform::passwordCode("rpaa")};
    const Dictionary proxied{{"TYSSHUseProxy", Value("YES")},
                             {"TYSSHProxyHost", Value("gate")},
                             {"TYSSHProxyUser", Value("pu")},
                             {"TYLocalSSHClientPath", Value("/nonexistent/ssh")}};
    const std::string noProxyPassword = "You have SSH Proxy enabled. Please supply a password for the proxy!";
    // No password anywhere: said, and nothing opens.
    writeSite(siteDict("127.0.0.1", "bob", "SSH", proxied));
    {
        platform::ui::AlertScript script;
        script.expect("Alert", noProxyPassword, 1);
        EXPECT_FALSE(controller->initiateConnectionWithDict(siteDict("127.0.0.1", "bob", "SSH")));
    }
    // A legacy entry of the document ("abc" in its keyless form) goes to
    // the keychain; the site would get the password itself.
    Dictionary legacy = proxied;
    // Set on a copy, so "proxied" stays without the entry and the last opening can have its
    // password only from the keychain.
    legacy["TYSSHProxyPass"] = Value("018C01880184");
    writeSite(siteDict("127.0.0.1", "bob", "SSH", legacy));
    {
        platform::ui::AlertScript script;
        script.expect("Alert", "Cannot find class object for SSH", 1);
        EXPECT_FALSE(controller->initiateConnectionWithDict(siteDict("127.0.0.1", "bob", "SSH")));
    }
    std::string stored;
    EXPECT_EQ(keychain->find(proxyItem, &stored), platform::PasswordStatus::Success);
    EXPECT_EQ(stored, "abc");
    // The keychain's password is found without the legacy entry; the
    // site's own ssh program that cannot run is replaced by the global one.
    writeSite(siteDict("127.0.0.1", "bob", "SSH", proxied));
    {
        platform::ui::AlertScript script;
        script.expect("Alert", "Cannot find class object for SSH", 1);
        EXPECT_FALSE(controller->initiateConnectionWithDict(siteDict("127.0.0.1", "bob", "SSH")));
    }
    EXPECT_TRUE(logged("ssh client reset to /bin/true"));
    // The one add is the legacy password moved over in the second opening; the third only reads
    // it.
    EXPECT_EQ(keychain->adds(), 1);
}

TEST_F(OpenSite, FailedLogInShowsTheSiteInThePanelAgain) {
    launch();
    ASSERT_TRUE(controller);
    auto site = controller->initiateConnectionWithDict(siteDict(
        "127.0.0.1", "bob", "FTP", {{"TYRemotePassword", Value("s3cret!")}, {"TYRemoteHostPort", Value("2121")}}));
    ASSERT_TRUE(site);
    // Hidden first, so that the visible panel below is the work of reRunLoginPanelFor.
    controller->loginPanel()->orderOut();
    controller->reRunLoginPanelFor(site);
    EXPECT_TRUE(controller->loginPanel()->isVisible());
    EXPECT_EQ(controller->remoteHostText()->stringValue(), "127.0.0.1");
    EXPECT_EQ(controller->remoteUserText()->stringValue(), "bob");
    EXPECT_EQ(controller->remoteHostPortText()->stringValue(), "2121");
    EXPECT_EQ(controller->protocolPopup()->selectedItem()->title(), "FTP");
    EXPECT_EQ(controller->currentPasswordText()->stringValue(), "s3cret!") << "carried encoded, shown decoded";

    // The keychain's password comes first.
    ASSERT_EQ(keychain->add(ftpItem("127.0.0.1", "bob", 2121), "kept"), platform::PasswordStatus::Success);
    // The item was added with port 2121 to match the site. The site still carries its own
    // password, so reading "kept" shows which of the two is preferred.
    controller->reRunLoginPanelFor(site);
    EXPECT_EQ(controller->currentPasswordText()->stringValue(), "kept");
}

TEST_F(OpenSite, SiteDocumentHandedOverBeforeLaunchIsTheLastAutoLoginSite) {
    // Only the controller is made here, not a full launch(), so that the document can be handed
    // over before the two launch steps are called by hand below.
    makeController();
    ASSERT_TRUE(controller);
    // The support folder's documents (the folder is known once the globals are).
    fs::create_directories(supportFolder());
    // The name is built as host@user@protocol, the form the controller uses to find a site's
    // document; autoOpenPath() is compared with exactly this path.
    const std::string stored = supportFolder() + "/127.0.0.1@bob@FTP.tyd";
    writeSite(siteDict("127.0.0.1", "bob", "FTP", {{"TYRemoteHostPort", Value("2121")}}), stored);
    writeSite(siteDict("127.0.0.2", "ann", "FTP", {{"TYAutoOpen", Value("YES")}}),
              supportFolder() + "/127.0.0.2@ann@FTP.tyd");
    // The file handed over names the site; the support folder's document of
    // that site is the one used, not the file.
    const std::string handed = root + "/elsewhere/copy.tyd";
    // The same site with another port. The ports tell the documents apart: 2121 later means the
    // stored one was read, 9999 would mean this copy.
    writeSite(siteDict("127.0.0.1", "bob", "FTP", {{"TYRemoteHostPort", Value("9999")}}), handed);
    EXPECT_TRUE(controller->applicationOpenFile(handed));
    EXPECT_TRUE(_fileManager) << "the globals are set up to know the support folder";
    EXPECT_EQ(controller->autoOpenPath(), stored);

    // The handed-over path is taken into the list of auto-login sites during these two calls, so
    // they must come after applicationOpenFile.
    controller->applicationWillFinishLaunching();
    controller->applicationDidFinishLaunching();
    ASSERT_TRUE(controller->autoLoginArray());
    // Not to be used beyond the cancel further down, which takes the list away.
    const auto& sites = *controller->autoLoginArray();
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(entry(sites[0], "TYRemoteHostName"), "127.0.0.2");
    // Bob's document has no TYAutoOpen, so he is in the list only because his document was handed
    // over, and he comes after ann, who has it.
    EXPECT_EQ(entry(sites[1], "TYRemoteHostName"), "127.0.0.1");
    EXPECT_EQ(entry(sites[1], "TYRemoteHostPort"), "2121");
    EXPECT_EQ(controller->autoOpenPath(), "") << "read once";

    // After launch a handed-over document fills the panel directly.
    controller->cancelAutoLogin(nullptr);
    // The cancel above ended the auto-login, so the panel is free to show this site. The port is
    // again the stored document's 2121.
    controller->applicationOpenFile(handed);
    EXPECT_TRUE(controller->loginPanel()->isVisible());
    EXPECT_EQ(controller->remoteHostText()->stringValue(), "127.0.0.1");
    EXPECT_EQ(controller->remoteHostPortText()->stringValue(), "2121");

    // A damaged file says so; the local site's document opens the local viewer.
    writeFile(root + "/damaged.tyd", "not a property list");
    platform::ui::AlertScript script;
    script.expect("Alert", root + "/damaged.tyd is damaged, cannot open", 1);
    EXPECT_FALSE(controller->applicationOpenFile(root + "/damaged.tyd"));
    // The host name marks the local site, the same name that opens no connection in the refusals
    // test.
    writeSite(siteDict("Local File Viewer", "me", "FTP"), root + "/local.tyd");
    EXPECT_TRUE(controller->applicationOpenFile(root + "/local.tyd"));
    // The viewer is opened on a timer of the test's clock, which moves only when advanced. The
    // local browser is off in the defaults, so the viewer comes from this document.
    clock->advance(0.2);
    ASSERT_TRUE(controller->localSite());
    EXPECT_TRUE(controller->localSite()->mainViewer());
}

TEST_F(OpenSite, AutoLoginSitesWithSkipCancelAndTheCloseBox) {
    // Written before any controller exists, hence the explicit paths. The file names do not follow
    // the host@user@protocol form: at launch the documents are found by their TYAutoOpen entry,
    // and shown in the order a, b, c.
    writeSite(siteDict("127.0.0.1", "ann", "FTP", {{"TYAutoOpen", Value("YES")}}), supportFolder() + "/a.tyd");
    writeSite(siteDict("127.0.0.2", "bob", "FTP", {{"TYAutoOpen", Value("YES")}}), supportFolder() + "/b.tyd");
    writeSite(siteDict("127.0.0.3", "cid", "FTP", {{"TYAutoOpen", Value("YES")}}), supportFolder() + "/c.tyd");
    enum class End { Skip, Cancel, CloseBox };
    // Each pass is a launch of its own. The documents stay on disk, so every pass begins again
    // with 127.0.0.1.
    for (End end : {End::Skip, End::Cancel, End::CloseBox}) {
        SCOPED_TRACE(static_cast<int>(end));
        launch();
        ASSERT_TRUE(controller);
        auto panel = controller->loginPanel();
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(controller->remoteHostText()->stringValue(), "127.0.0.1");
        EXPECT_TRUE(controller->autoLoginInProgress());
        ASSERT_TRUE(controller->autoLoginBox());
        EXPECT_TRUE(controller->autoLoginBox()->superview()) << "Skip and Cancel are in the panel";
        controller->skipAutoLogin(nullptr);
        EXPECT_EQ(controller->remoteHostText()->stringValue(), "127.0.0.2");
        switch (end) {
        case End::Skip:
            controller->skipAutoLogin(nullptr);
            EXPECT_EQ(controller->remoteHostText()->stringValue(), "127.0.0.3");
            controller->skipAutoLogin(nullptr);
            EXPECT_FALSE(panel->isVisible()) << "the list used up";
            break;
        case End::Cancel:
            controller->cancelAutoLogin(nullptr);
            EXPECT_FALSE(panel->isVisible());
            break;
        case End::CloseBox:
            // Goes through the panel's own closing, not a controller action, and must still end
            // the auto-login as Cancel does.
            panel->performClose(nullptr);
            EXPECT_FALSE(panel->isVisible());
            break;
        }
        // The three ways must leave the same state: no auto-login running, no list and no site
        // started.
        EXPECT_FALSE(controller->autoLoginInProgress());
        EXPECT_FALSE(controller->autoLoginArray());
        EXPECT_TRUE(recorder().launched.empty()) << "nothing opened without Login";
        // The windows are closed and the globals reset before the loop launches again, so that a
        // pass does not start with the state of the one before.
        closeEverything();
        resetGlobals();
    }
}

TEST_F(OpenSite, KnownSitesFromTheirDocuments) {
    launch();
    ASSERT_TRUE(controller);
    // No document: logged, nothing shown.
    controller->openKnownConnectionFor("127.0.0.9", "nobody", "FTP");
    EXPECT_TRUE(logged("Config file " + supportFolder() + "/127.0.0.9@nobody@FTP.tyd damaged or missing"));
    EXPECT_FALSE(controller->loginPanel()->isVisible());
    // A registered site without a viewer is forgotten and its document shown.
    const std::string path = writeSite(siteDict("127.0.0.1", "bob", "FTP", {{"TYRemoteHostPort", Value("2121")}}));
    // The connect step is only recorded, so this site is registered but has no viewer, which is
    // the case wanted here.
    auto site = controller->initiateConnectionWithDict(siteDict("127.0.0.1", "bob", "FTP"));
    ASSERT_TRUE(site);
    ASSERT_EQ(controller->connectionDict().count(path), 1u);
    controller->openKnownConnectionFor("127.0.0.1", "bob", "FTP");
    // A site with a viewer would have been brought to the front instead, and the panel left
    // hidden.
    EXPECT_EQ(controller->connectionDict().count(path), 0u);
    EXPECT_TRUE(controller->loginPanel()->isVisible());
    // The port is in the document only, not in the dictionary the site was opened with, so the
    // panel was filled from the document.
    EXPECT_EQ(controller->remoteHostPortText()->stringValue(), "2121");
}

}   // namespace
}   // namespace launchtest
