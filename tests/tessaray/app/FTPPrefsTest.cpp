// The FTP site's connection preference pane: its logic without windows
// (stored dictionaries with missing keys, an open site, the MacBinary mode
// changed by a transfer while the pane is open) and its view under the
// offscreen platform.
#include "tessaray/remote/ftp/SiteTestSupport.h"

#include "tessaray/app/TYFTPConnPrefManager.h"
#include "platform/core/Bundle.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "support/WindowDrawn.h"
#include "support/TempPath.h"

#include <unistd.h>

#include <filesystem>
#include <set>

namespace {

using namespace ftpsitetest;
namespace fs = std::filesystem;

// The pane can show one of two sources: a stored dictionary, given through unopenedConnDict, or an
// open site, given through currentFsRep. Tests set one of them, call refreshPrefsPanel to fill the
// controls, and then ask isUpdated whether the controls still agree with it.
class FTPPrefs : public FtpSiteFixture {
protected:
    Ref<TYFTPConnPrefManager> pane;
    std::string home;
    void SetUp() override {
        // The last argument 0 keeps a value that is already set, so the tests can also be run on a
        // real display. It must come before the application object is created, which is when the
        // platform is chosen.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (platform::mainBundle().name() != "tessaray") platform::Bundle::setUpMain("tessaray");
        platform::ui::Application::shared();
        FtpSiteFixture::SetUp();
        // mkdtemp writes the final name over the X's, so it needs the string's own writable
        // buffer, and tmpl holds the real path afterwards.
        std::string tmpl = testsupport::TempPath("ty-ftpprefs-XXXXXX");
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        home = tmpl;
        app->supportFolder = home;
        // These two values stand in for keys that a stored site lacks. Type 2 is index 1 of the
        // pop-up, since the types count from 1 and the indexes from 0.
        platform::UserDefaults::standard().set("TYDefaultFTPTransferStyle", platform::Value(2));
        platform::UserDefaults::standard().set("TYFTPUseAFlag", platform::Value("YES"));
        pane = TYFTPConnPrefManager::connPrefManager();
        ASSERT_TRUE(pane);
        // Checked once with ASSERT, so the tests can use these controls without testing each
        // pointer again.
        ASSERT_TRUE(pane->connPrefView() && pane->accountText() && pane->pasvButton() && pane->useAFlagButton() &&
                    pane->copyLinkButton() && pane->contControlButton() && pane->macbPopup() &&
                    pane->transferTypePopup())
            << "the outlets of FTPPrefs";
        // Both sources are cleared here and again in TearDown, so a test does not start with the
        // site of the one before it.
        pane->unopenedConnDict(std::nullopt);
        pane->currentFsRep(nullptr);
    }
    void TearDown() override {
        // The pane lets go of the site before the base fixture takes its own things down.
        pane->currentFsRep(nullptr);
        pane->unopenedConnDict(std::nullopt);
        platform::UserDefaults::standard().remove("TYDefaultFTPTransferStyle");
        platform::UserDefaults::standard().remove("TYFTPUseAFlag");
        FtpSiteFixture::TearDown();
        std::error_code ec;
        // With an error code, remove_all reports a failure without throwing, so cleaning up cannot
        // end the test run.
        fs::remove_all(home, ec);
    }
};

TEST_F(FTPPrefs, AStoredSiteCountsMissingKeysAsTheDefaults) {
    // No transfer type, no "-a" flag: the defaults are shown and are no change.
    pane->unopenedConnDict(platform::Dictionary{{"FTPPassiveConnection", "YES"}});
    pane->transferTypePopup()->selectItemAtIndex(2);   // type 3, left by another site
    pane->refreshPrefsPanel();
    EXPECT_EQ(pane->transferTypePopup()->indexOfSelectedItem(), 1) << "type 2, the default";
    EXPECT_EQ(pane->useAFlagButton()->state(), 1);
    EXPECT_EQ(pane->pasvButton()->state(), 1);
    EXPECT_EQ(pane->accountText()->stringValue(), "");
    // The controls show values that the dictionary does not hold. They count as unchanged because
    // a missing key is compared as its default.
    EXPECT_EQ(pane->isUpdated(), tessaray::TYPrefsUnchanged);
    pane->transferTypePopup()->selectItemAtIndex(2);
    EXPECT_EQ(pane->isUpdated(), tessaray::TYPrefsChanged);
    // Each change is undone before the next one is made, so every "changed" answer comes from a
    // single control.
    pane->transferTypePopup()->selectItemAtIndex(1);
    pane->accountText()->setStringValue("billing");
    EXPECT_EQ(pane->isUpdated(), tessaray::TYPrefsChanged);
    pane->accountText()->setStringValue("");
    pane->copyLinkButton()->setState(1);
    EXPECT_EQ(pane->isUpdated(), tessaray::TYPrefsChanged);

    // Values of its own, out of range ones replaced; an unknown MacBinary
    // mode shows "N/A", disabled.
    pane->unopenedConnDict(platform::Dictionary{{"TYFTPAccount", "acct"},
                                                {"FTPCopiesLinks", "YES"},
                                                {"TYFTPUseAFlag", "NO"},
                                                {"TYFTPFileTransferType", "9"},
                                                {"TYFTPMacBinaryMode", "7"}});
    // Type "9" is outside the pop-up's range and falls back to the default 2, which is index 1.
    // The flag's own "NO" wins over the default "YES".
    pane->refreshPrefsPanel();
    EXPECT_EQ(pane->accountText()->stringValue(), "acct");
    EXPECT_EQ(pane->copyLinkButton()->state(), 1);
    EXPECT_EQ(pane->useAFlagButton()->state(), 0);
    EXPECT_EQ(pane->transferTypePopup()->indexOfSelectedItem(), 1);
    EXPECT_EQ(pane->macbPopup()->titleOfSelectedItem(), "N/A");
    EXPECT_FALSE(pane->macbPopup()->isEnabled());

    // The same keys as integers instead of strings: both forms are read. Type 3 selects index 2.
    pane->unopenedConnDict(platform::Dictionary{{"TYFTPMacBinaryMode", 3}, {"TYFTPFileTransferType", 3}});
    pane->refreshPrefsPanel();
    EXPECT_EQ(pane->macbPopup()->titleOfSelectedItem(), "Never Use MacBinary");
    EXPECT_TRUE(pane->macbPopup()->isEnabled());
    EXPECT_EQ(pane->transferTypePopup()->indexOfSelectedItem(), 2);

    platform::Dictionary written;
    pane->pasvButton()->setState(1);
    pane->accountText()->setStringValue("");
    // Writes what the controls show now, not the dictionary they were filled from, so the passive
    // setting made after the refresh is included. An emptied account is written as an empty string
    // and not left out.
    pane->writePrefsToDict(written);
    EXPECT_EQ(written.at("TYFTPAccount").asString(), "");
    EXPECT_EQ(written.at("FTPPassiveConnection").asString(), "YES");
    EXPECT_EQ(written.at("TYFTPMacBinaryMode").intValue(), 3);
    EXPECT_EQ(written.at("TYFTPFileTransferType").intValue(), 3);
    // Stored modes may also be strings, as above, so the type is checked in addition to the
    // number.
    EXPECT_TRUE(written.at("TYFTPMacBinaryMode").isInteger());

    // Resets to fixed settings, not to the user's defaults: the transfer type goes to index 0,
    // although the default set in SetUp would be index 1.
    pane->resetDefaults();
    EXPECT_EQ(pane->copyLinkButton()->state(), 1);
    EXPECT_EQ(pane->contControlButton()->state(), 1);
    EXPECT_EQ(pane->useAFlagButton()->state(), 1);
    EXPECT_EQ(pane->pasvButton()->state(), 0);
    EXPECT_EQ(pane->transferTypePopup()->indexOfSelectedItem(), 0);
    EXPECT_EQ(pane->macbPopup()->indexOfSelectedItem(), 0);
    EXPECT_EQ(pane->accountText()->stringValue(), "");
}

TEST_F(FTPPrefs, AnOpenSiteIsShownChangedAndSaved) {
    // A Unix server: no MacBinary, the pop-up is disabled.
    site->ftpStyle(TYFTPStyle::FTPStyleUnix);
    // The disabled pop-up below depends on this, so the test stops here if the style did not bring
    // the mode with it.
    ASSERT_EQ(site->macBinaryMode(), TYMacBinaryMode::MacBinaryNotApplicable);
    site->ftpTransferType(TYFTPTransferType::FTPTransferText);
    site->useAFlag(0);
    site->ftpAccountName("acct");
    pane->currentFsRep(site);
    EXPECT_EQ(TYFTPConnPrefManager::isFsRepLoaded(site), 1);
    pane->refreshPrefsPanel();
    EXPECT_FALSE(pane->macbPopup()->isEnabled());
    EXPECT_EQ(pane->transferTypePopup()->indexOfSelectedItem(), 2);
    EXPECT_EQ(pane->accountText()->stringValue(), "acct");
    // The baseline for the next step: right after a refresh the controls agree with the open site,
    // so the change that follows can only come from the passive button.
    EXPECT_EQ(pane->isUpdated(), tessaray::TYPrefsUnchanged);

    pane->pasvButton()->setState(1);
    EXPECT_EQ(pane->isUpdated(), tessaray::TYPrefsChanged);
    pane->transferTypePopup()->selectItemAtIndex(0);
    pane->accountText()->setStringValue("");
    // Carries the controls over to the site itself; index 0 becomes the binary type, and the
    // emptied account clears the name.
    pane->setPreferences();
    EXPECT_EQ(site->isPassive(), 1);
    EXPECT_EQ(site->ftpTransferType(), TYFTPTransferType::FTPTransferBinary);
    EXPECT_EQ(site->ftpAccountName(), "");
    EXPECT_EQ(site->macBinaryMode(), TYMacBinaryMode::MacBinaryNotApplicable) << "N/A leaves the mode alone";
    // No refresh is needed here: the site now holds what the controls show, so the comparison
    // finds no difference.
    EXPECT_EQ(pane->isUpdated(), tessaray::TYPrefsUnchanged);
}

// Through the firewall toolkit the site's port field is emptied, disabled
// and given the window's colour; without it the field is open again.
TEST_F(FTPPrefs, TheFirewallToolkitShutsThePortField) {
    auto field = pane->remoteHostPortText;
    ASSERT_TRUE(field) << "the port field of FTPPrefs";
    // A distinctive port number, so that its return to the field later can be recognised.
    site->remoteHostPort(2121);
    pane->currentFsRep(site);
    platform::UserDefaults::standard().set("TYUseFirewallToolkit", platform::Value("YES"));
    // The setting is read at each refresh, so switching it takes effect without giving the pane
    // its site again.
    pane->refreshPrefsPanel();
    EXPECT_EQ(field->stringValue(), "");
    EXPECT_FALSE(field->isEnabled());
    EXPECT_EQ(field->backgroundColor(), platform::ui::Color::windowBackgroundColor());
    platform::UserDefaults::standard().set("TYUseFirewallToolkit", platform::Value("NO"));
    pane->refreshPrefsPanel();
    // Emptying the field did not touch the site, and the port comes back from there.
    EXPECT_EQ(field->stringValue(), "2121");
    EXPECT_TRUE(field->isEnabled());
    EXPECT_EQ(field->backgroundColor(), platform::ui::Color::whiteColor());
    // TearDown removes only the two defaults that SetUp made, so this one has to go here.
    platform::UserDefaults::standard().remove("TYUseFirewallToolkit");
}

// "Always" chosen in a transfer's MacBinary question shows at once in the
// open pane of that site, and only of that site.
TEST_F(FTPPrefs, MacBinaryAlwaysShowsAtOnce) {
    // A style for which MacBinary applies; with the Unix style the pop-up would show "N/A" and be
    // disabled.
    site->ftpStyle(TYFTPStyle::FTPStyleGenericMac);
    site->macBinaryMode(TYMacBinaryMode::MacBinaryAsk);
    site->ftpTransferType(TYFTPTransferType::FTPTransferByKind);
    pane->currentFsRep(site);
    pane->refreshPrefsPanel();
    EXPECT_EQ(pane->macbPopup()->titleOfSelectedItem(), "Ask");
    EXPECT_TRUE(pane->macbPopup()->isEnabled());

    auto other = platform::make<TYFTPFileSystemRep>();
    ASSERT_TRUE(other->init());
    other->macBinaryMode(TYMacBinaryMode::MacBinaryNever);
    // Posted for a site that the pane is not showing. Its mode is "never", so a pane that ignored
    // the sender would leave "Ask".
    platform::NotificationCenter::defaultCenter().post(TYFTPFileSystemRep::kMacBinaryModeChanged, other);
    EXPECT_EQ(pane->macbPopup()->titleOfSelectedItem(), "Ask");

    site->macBinaryMode(TYMacBinaryMode::MacBinaryAlways);
    // The title must change through this notification alone, as the test makes no further call to
    // refreshPrefsPanel.
    platform::NotificationCenter::defaultCenter().post(TYFTPFileSystemRep::kMacBinaryModeChanged, site);
    EXPECT_EQ(pane->macbPopup()->titleOfSelectedItem(), "Always Use MacBinary");
    // The site and the pop-up moved together, so a choice made during a transfer is no unsaved
    // edit of the pane.
    EXPECT_EQ(pane->isUpdated(), tessaray::TYPrefsUnchanged);
    other->unload();
}

TEST_F(FTPPrefs, ItsViewInAWindowIsDrawn) {
    pane->unopenedConnDict(platform::Dictionary{{"TYFTPAccount", "acct"}, {"TYFTPMacBinaryMode", 1}});
    pane->refreshPrefsPanel();
    auto view = pane->connPrefView();
    auto window = platform::make<platform::ui::Window>(
        platform::ui::Rect(100, 100, view->frame().size.width, view->frame().size.height));
    window->contentView()->addSubview(view);
    window->orderFront();
    // Lets the pending events run, so the window is laid out and painted before the snapshot is
    // taken.
    platform::ui::Application::shared().processEvents();
    auto image = window->snapshot();
    ASSERT_TRUE(image);
    // The process number keeps test runs going on at the same time from writing the same file.
    const auto path = fs::temp_directory_path() / ("ftp-prefs-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(image->writePNG(path.string()));
    EXPECT_GT(fs::file_size(path), 1000u);
    EXPECT_GT(testsupport::distinctColours(*image), 4u) << "not blank";
    // The view came from the pane, so it is taken out again before the window goes away.
    view->removeFromSuperview();
    window->orderOut();
    // With this variable set, the picture is kept and its path printed, for looking at the pane by
    // eye.
    if (!std::getenv("TY_KEEP_SCREENSHOT"))
        fs::remove(path);
    else
        std::printf("screenshot: %s\n", path.c_str());
}

}   // namespace
