// The preferences file as users have it: a fresh start writes every key of
// "Prefs" with its default, and a file whose every value was changed loads
// and is written back with the same keys, types and values, both when a main
// window opens and through the preferences window (OK with nothing edited,
// and Cancel). The fixtures are files as the program writes them.
#include "MainWindowTesting.h"
#include "PrefsFixture.h"

#include "platform/core/PropertyList.h"
#include "platform/ui/DataBrowser.h"
#include "platform/ui/Font.h"
#include "platform/ui/FontFamilies.h"
#include "platform/ui/ModalScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace brimfile::test {

namespace {

namespace fs = std::filesystem;
using platform::Dictionary;

class SettingsFileTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        guard = std::make_unique<platform::ui::ModalScript>("Brim");
        platform::ui::setApplicationCommandHandler(BrimfileCommandInterceptor);
    }
    void TearDown() override {
        platform::ui::setApplicationCommandHandler(nullptr);
        CBrowser::sWheelScrollsBy = kDefaultWheelStep;
        guard.reset();
        MainWindowTest::TearDown();
    }

    // The fixture becomes the user's preferences file, read as the program
    // reads it at start.
    void InstallFile(const char* name) {
        fs::create_directories(fs::path(prefs->path()).parent_path());
        fs::copy_file(SettingsFixture(name), prefs->path(), fs::copy_options::overwrite_existing);
        SetAppPreferences(nullptr);
        prefs = std::make_unique<platform::UserDefaults>("org.brimfile.Brimfile", dir + "/config");
        SetAppPreferences(prefs.get());
    }
    // The group "Prefs" as it is on disk now.
    Dictionary PrefsOnDisk() const {
        platform::UserDefaults again("org.brimfile.Brimfile", dir + "/config");
        return again.dictionary("Prefs");
    }
    // Same keys, and under each the same type and value.
    static void ExpectSameGroup(const Dictionary& actual, const Dictionary& expected, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(actual.size(), expected.size());
        for (const auto& [key, value] : expected) {
            auto it = actual.find(key);
            if (it == actual.end()) {
                ADD_FAILURE() << "\"" << key << "\" is missing";
                continue;
            }
            EXPECT_EQ(it->second.type(), value.type()) << key;
            EXPECT_TRUE(it->second == value)
                << key << ": " << it->second.description() << ", expected " << value.description();
        }
        for (const auto& [key, value] : actual)
            EXPECT_TRUE(expected.count(key)) << "unexpected \"" << key << "\" = " << value.description();
    }
    // The preferences command, ended with OK or Cancel without a change.
    void PreferencesUnchanged(CommandID button) {
        guard->expect("Prefs").command(button);
        platform::ui::sendCommand(commandCode("pref"), nullptr);
        EXPECT_EQ(guard->remaining(), 0);
    }

    static constexpr std::int16_t kDefaultWheelStep = 50;
    std::unique_ptr<platform::ui::ModalScript> guard;
};

TEST_F(SettingsFileTest, AFreshStartWritesEveryKeyWithItsDefault) {
    const Dictionary fresh = SettingsFixturePrefs("fresh");
    ASSERT_TRUE(SameKeys(KeysOf(fresh), PrefTableKeys(), "fresh.plist", "the table"));
    ASSERT_FALSE(fs::exists(prefs->path()));
    NewWindow();
    ExpectSameGroup(PrefsOnDisk(), fresh, "the first main window");
    PreferencesUnchanged(kCmdOK);
    ExpectSameGroup(PrefsOnDisk(), fresh, "preferences window, OK");
    PreferencesUnchanged(kCmdCancel);
    ExpectSameGroup(PrefsOnDisk(), fresh, "preferences window, Cancel");
}

TEST_F(SettingsFileTest, AChangedFileLoadsAndIsWrittenBackUnchanged) {
    ASSERT_TRUE(platform::ui::fontFamilyExists("DejaVu Sans")) << "fonts-dejavu-core is not installed";
    const Dictionary changed = SettingsFixturePrefs("changed");
    ASSERT_TRUE(SameKeys(KeysOf(changed), PrefTableKeys(), "changed.plist", "the table"));
    InstallFile("changed");
    // "ShowQuick": the new window asks for a site at once.
    guard->expect("QuickConn").command(kCmdCancel);
    CMainWindow* w = NewWindow();
    EXPECT_EQ(guard->remaining(), 0);
    // The panes have a font each ("FontForBoth" off) and no size column.
    auto list = [w](std::int32_t id) { return dynamic_cast<platform::ui::DataBrowser*>(w->Control(id)); };
    EXPECT_EQ(list(CMainWindow::kRemoteList)->font().familyName(), "DejaVu Sans");
    EXPECT_EQ(list(CMainWindow::kRemoteList)->font().pointSize(), 14);
    EXPECT_EQ(list(CMainWindow::kLocalList)->font().familyName(), "DejaVu Sans Mono");
    EXPECT_EQ(list(CMainWindow::kLocalList)->font().pointSize(), 12);
    EXPECT_EQ(list(CMainWindow::kRemoteList)->columnWidth(kPropSize), 0);
    EXPECT_EQ(CBrowser::sWheelScrollsBy, -20);
    ExpectSameGroup(PrefsOnDisk(), changed, "a main window opened");

    // Every control shows its value and gives it back.
    PreferencesUnchanged(kCmdOK);
    ExpectSameGroup(PrefsOnDisk(), changed, "preferences window, OK");
    EXPECT_EQ(CBrowser::sWheelScrollsBy, -20);
    EXPECT_EQ(list(CMainWindow::kLocalList)->font().familyName(), "DejaVu Sans Mono");
    PreferencesUnchanged(kCmdCancel);
    ExpectSameGroup(PrefsOnDisk(), changed, "preferences window, Cancel");
}

}   // namespace

}   // namespace brimfile::test
