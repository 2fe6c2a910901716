// The shell site's connection preference pane: its logic without windows
// (stored dictionaries, the shell check on the host of an open site, a
// change of the search path alone) and its view under the offscreen platform.
#include "tessaray/remote/shell/ShellTestSupport.h"

#include "tessaray/model/ModelTestDoubles.h"
#include "platform/core/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tessaray/app/TYRexecConnPrefManager.h"
#include "support/WindowDrawn.h"
#include "support/TempPath.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

using namespace shelltest;
namespace fs = std::filesystem;
using modeltest::FakeAppController;

// Reads the file byte for byte. One that cannot be opened gives an empty string, in which the
// search for the saved path then finds nothing.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RexecPrefs : public ShellSiteFixture {
protected:
    Ref<FakeAppController> controller;
    Ref<TYRexecConnPrefManager> pane;
    std::string home;
    void SetUp() override {
        // Must come before the Application is first used, which picks its platform then. The final
        // 0 keeps a value already set, so a run can be sent to a real display from outside.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The name is compared first, so the bundle is not set up again for each test in the same
        // process.
        if (platform::mainBundle().name() != "tessaray") platform::Bundle::setUpMain("tessaray");
        platform::ui::Application::shared();
        ShellSiteFixture::SetUp();
        // mkdtemp writes the chosen name over the X's in place, so it needs the string's own
        // buffer; home is copied afterwards and holds the real path.
        std::string tmpl = testsupport::TempPath("ty-rexecprefs-XXXXXX");
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        home = tmpl;
        controller = platform::make<FakeAppController>();
        // Site documents are saved under this folder, which is where the search path test looks
        // for its .tyd file.
        controller->supportFolder = home;
        tyGlobals().appDelegate = controller;
        pane = TYRexecConnPrefManager::connPrefManager();
        ASSERT_TRUE(pane);
        ASSERT_TRUE(pane->remoteShellText() && pane->pathText() && pane->connPrefView()) << "the outlets of RexecPrefs";
        // The pane's state is put back to nothing: no stored dictionary, no site, no reload. The
        // pane comes from the class, not from the fixture, so what an earlier test left in it must
        // not count.
        pane->unopenedConnDict(std::nullopt);
        pane->currentFsRep(nullptr);
        pane->needReload(0);
    }
    void TearDown() override {
        // The pane lets go of its site before the base fixture is torn down, and the application
        // delegate is cleared while the controller still exists.
        pane->currentFsRep(nullptr);
        tyGlobals().appDelegate = nullptr;
        ShellSiteFixture::TearDown();
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    void writeScript(const std::string& path, const std::string& body) {
        std::ofstream out(path);
        out << "#!/bin/sh\n" << body;
        out.close();
        // Set after the file is closed, so the script is whole before it can be run; the owner's
        // rights include the execute right the host needs.
        fs::permissions(path, fs::perms::owner_all);
    }
    // Joins the alerts as one "title: message" line each. Comparing the whole text checks wording
    // and number together, and an empty string means that no alert came up.
    std::string alertMessages() const {
        std::string all;
        for (const auto& a : controller->alerts) all += a.title + ": " + a.message + "\n";
        return all;
    }
};

TEST_F(RexecPrefs, AnUnopenedSiteShowsTheTemplateDefaultsAndCountsOnlyRealChanges) {
    const auto defaults = TYFileSystemRep::dictForOS("DEFAULT");
    const std::string shell = defaults.at("TYDefRemoteShell").asString();
    const std::string path = defaults.at("TYDefSearchPath").asString();

    // An empty dictionary is not the same as std::nullopt: it stands for an unopened site with no
    // values of its own, for which the pane falls back on the template.
    pane->unopenedConnDict(platform::Dictionary{});
    pane->refreshPrefsPanel();
    EXPECT_EQ(pane->remoteShellText()->stringValue(), shell);
    EXPECT_EQ(pane->pathText()->stringValue(), path);
    EXPECT_EQ(pane->isUpdated(), tessaray::TYPrefsUnchanged) << "the defaults shown are no change";
    pane->remoteShellText()->setStringValue("/bin/bash");
    EXPECT_EQ(pane->isUpdated(), tessaray::TYPrefsChanged);
    // The shell is put back first, so the change found next comes from the search path alone.
    pane->remoteShellText()->setStringValue(shell);
    pane->pathText()->setStringValue("/opt/bin");
    EXPECT_EQ(pane->isUpdated(), tessaray::TYPrefsChanged);

    // A dictionary with its own values shows them and compares with them.
    pane->unopenedConnDict(platform::Dictionary{{"TYRemoteShell", "/bin/ksh"}, {"TYRemoteShellSearchPath", "/x"}});
    // The site's own keys, TYRemoteShell and TYRemoteShellSearchPath, go before the template's
    // TYDef values, both in what is shown and in what isUpdated() compares with.
    pane->refreshPrefsPanel();
    EXPECT_EQ(pane->remoteShellText()->stringValue(), "/bin/ksh");
    EXPECT_EQ(pane->pathText()->stringValue(), "/x");
    EXPECT_EQ(pane->isUpdated(), tessaray::TYPrefsUnchanged);
    platform::Dictionary written;
    pane->pathText()->setStringValue("/y");
    // Writes what the fields hold, not what was stored: "/y" comes out although it was never
    // applied, beside the untouched "/bin/ksh".
    pane->writePrefsToDict(written);
    EXPECT_EQ(written.at("TYRemoteShell").asString(), "/bin/ksh");
    EXPECT_EQ(written.at("TYRemoteShellSearchPath").asString(), "/y");

    // Goes back to the template's values, not to the "/bin/ksh" and "/x" of the dictionary the
    // pane was given.
    pane->resetDefaults();
    EXPECT_EQ(pane->remoteShellText()->stringValue(), shell);
    EXPECT_EQ(pane->pathText()->stringValue(), path);

    // A new site's dictionary is the template defaults without the commands.
    const auto fresh = TYRexecConnPrefManager::newPrefDict();
    EXPECT_EQ(fresh.count("Commands"), 0u);
    EXPECT_EQ(fresh.at("TYDefRemoteShell").asString(), shell);
    EXPECT_EQ(TYRexecConnPrefManager::fileSystemRepClass(), "TYRexecFileSystemRep");
}

TEST_F(RexecPrefs, ShellsAreCheckedOnTheHostOfAnOpenSite) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    RexecTestServer::Options options;
    options.shell = "/bin/sh";
    options.home = home;
    auto server = startServer(options);
    ASSERT_TRUE(server);
    auto site = shellSite(server->Port(), options);
    site->shellSearchPath("/usr/bin:/bin");
    // Flags set by hand, to be found unchanged after the shell has been switched to bash.
    site->lsFlags("-la");
    site->lsPath(ShellPath("ls"));
    // The site is open: its tree has a root and a home folder.
    site->rootRep(site->directoryRepClass()(TYFileType::Folder, site->remoteHostName(), site));
    site->homeDirectoryRep(site->directoryForPath(home));
    pane->currentFsRep(site);
    EXPECT_EQ(TYRexecConnPrefManager::isFsRepLoaded(site), 1);
    pane->refreshPrefsPanel();
    EXPECT_EQ(pane->remoteShellText()->stringValue(), "/bin/sh");
    EXPECT_EQ(pane->isUpdated(), tessaray::TYPrefsUnchanged);

    // A csh is refused without being tried: the script would leave a mark.
    const std::string csh = home + "/tcsh";
    // After leaving its mark the script runs a real Bourne shell, so trying it would succeed. Only
    // its name, tcsh, can get it refused, and the missing "tried" file shows that it was never
    // started.
    writeScript(csh, "touch " + home + "/tried\nexec /bin/sh \"$@\"\n");
    // An echoing shell: it prints every line it reads.
    const std::string echoing = home + "/echosh";
    // With -v the shell prints its input lines as it reads them, so commands are mixed into the
    // answers. It does run Bourne commands, yet is refused with the same message as the csh.
    writeScript(echoing, "exec /bin/sh -v \"$@\"\n");
    struct Case {
        std::string shell;
        std::string alert;
    } cases[] = {
        {csh, "Alert: Could not exec " + csh +
                  ". It is probably not a Bourne compatible shell. cannot reset Remote Shell.\n"},
        {"/no/such/shell", "Alert: /no/such/shell does not exist, cannot reset Remote Shell\n"},
        {echoing, "Alert: Could not exec " + echoing +
                      ". It is probably not a Bourne compatible shell. cannot reset Remote Shell.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shell);
        controller->alerts.clear();
        // One answer for the one alert each case raises, filled again in every round since the
        // alerts of the round before are cleared too.
        controller->answers = {1};
        pane->remoteShellText()->setStringValue(c.shell);
        EXPECT_EQ(pane->isUpdated(), tessaray::TYPrefsChanged);
        // A new shell asks for a reload as well as counting as a change; this is read before
        // setPreferences() has dealt with it.
        EXPECT_EQ(pane->needReload(), 1);
        pane->setPreferences();
        EXPECT_EQ(alertMessages(), c.alert);
        EXPECT_EQ(site->remoteShell(), "/bin/sh") << "a refused shell leaves the site's shell";
        EXPECT_FALSE(site->handle()) << "the probe session is given back";
        EXPECT_EQ(pane->remoteShellText()->stringValue(), "/bin/sh") << "the pane shows the site again";
    }
    EXPECT_FALSE(fs::exists(home + "/tried"));

    // A Bourne shell is taken.
    controller->alerts.clear();
    const std::string bash = ShellPath("bash");
    pane->remoteShellText()->setStringValue(bash);
    pane->setPreferences();
    EXPECT_EQ(alertMessages(), "");
    EXPECT_EQ(site->remoteShell(), bash);
    // Taking another shell must leave the site's listing flags alone.
    EXPECT_EQ(site->lsFlags(), "-la");

    // The search path alone is saved without asking the host.
    const std::size_t requests = server->Requests().size();
    pane->pathText()->setStringValue("/opt/tools:/usr/bin:/bin");
    EXPECT_EQ(pane->isUpdated(), tessaray::TYPrefsChanged);
    pane->setPreferences();
    EXPECT_EQ(site->shellSearchPath(), "/opt/tools:/usr/bin:/bin");
    bool saved = false;
    // The document's name is not fixed here, so each .tyd file in the folder is searched for the
    // new path as plain text.
    for (const auto& entry : fs::directory_iterator(home))
        if (entry.path().extension() == ".tyd")
            saved = saved || readFile(entry.path().string()).find("/opt/tools:/usr/bin:/bin") != std::string::npos;
    EXPECT_TRUE(saved) << "the site document holds the new search path";
    EXPECT_EQ(server->Requests().size(), requests) << "no session was opened";
    EXPECT_EQ(alertMessages(), "");
    EXPECT_EQ(pane->hasChanges(), 0);
    EXPECT_EQ(pane->isUpdated(), tessaray::TYPrefsUnchanged);

    pane->connectionAboutToClose(site);
    EXPECT_EQ(pane->isClosing(), 1);
}

TEST_F(RexecPrefs, ItsViewInAWindowIsDrawn) {
    pane->unopenedConnDict(platform::Dictionary{});
    pane->refreshPrefsPanel();
    auto view = pane->connPrefView();
    // The window takes its size from the pane's view, so the picture holds the whole view and no
    // empty margin.
    auto window = platform::make<platform::ui::Window>(
        platform::ui::Rect(100, 100, view->frame().size.width, view->frame().size.height));
    window->contentView()->addSubview(view);
    window->orderFront();
    // Pending events are handled before the snapshot, so that the view has had its chance to draw.
    platform::ui::Application::shared().processEvents();
    auto image = window->snapshot();
    ASSERT_TRUE(image);
    // The process number keeps test runs going on at the same time from writing to or removing
    // each other's picture.
    const auto path = fs::temp_directory_path() / ("rexec-prefs-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(image->writePNG(path.string()));
    EXPECT_GT(fs::file_size(path), 1000u);
    EXPECT_GT(testsupport::distinctColours(*image), 4u) << "not blank";
    // Kept for a look by eye when TY_KEEP_SCREENSHOT is set, whatever its value.
    if (!std::getenv("TY_KEEP_SCREENSHOT")) fs::remove(path);
    // The view belongs to the pane, so it is taken out again before the window it was lent to goes
    // away.
    view->removeFromSuperview();
    window->orderOut();
}

}   // namespace
