// The preference panels' base: the set and apply buttons follow the change
// test after every refresh and keystroke, the text comparison of a setting
// with a field, and the question when a window with changes closes.
#include "LaunchFixture.h"

#include "tessaray/app/TYPrefManager.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

namespace launchtest {
namespace {

using platform::ui::Alert;
using platform::ui::AlertScript;

// A key of the test's own: SetUp stores "alpha" under it and TearDown removes it, so each test
// starts from the same stored text and leaves nothing behind.
const char* const kKey = "TYPrefTestName";

// A panel of one text setting.
class NamePrefs : public TYPrefManager {
public:
    Ref<platform::ui::TextField> field;
    int forcedLevel = -1;   // answered instead of the comparison when set
    // def_compare answers 1 for equal, so its result is turned round here: 0 means unchanged, 1
    // means changed. A forced level of 0 also counts as set, since the test is for zero or more.
    int isUpdated() override {
        if (forcedLevel >= 0) return forcedLevel;
        return def_compare(kKey, field) ? 0 : 1;
    }
    // The field is filled before the base runs, because the base sets the buttons by the change
    // test. The other way round they would be judged by the text still in the field from before.
    void refreshPrefsPanel() override {
        field->setStringValue(platform::UserDefaults::standard().string(kKey));
        TYPrefManager::refreshPrefsPanel();
    }
    // The field's text is stored first, so that the base finds field and setting equal and turns
    // the buttons off.
    void setPreferences() override {
        platform::UserDefaults::standard().set(kKey, platform::Value(field->stringValue()));
        TYPrefManager::setPreferences();
    }
};

class PrefManager : public LaunchFixture {
protected:
    Ref<NamePrefs> prefs;
    Ref<platform::ui::Window> window;
    Ref<platform::ui::Button> setButton, applyButton;

    void SetUp() override {
        LaunchFixture::SetUp();
        makeController();
        ASSERT_TRUE(controller);
        tyGlobals().appDelegate = controller;   // as launch sets it
        platform::UserDefaults::standard().set(kKey, platform::Value("alpha"));
        window = platform::make<platform::ui::Window>(platform::ui::Rect(100, 100, 300, 120));
        window->setTitle("PrefManagerTest");
        prefs = platform::make<NamePrefs>();
        prefs->field = platform::make<platform::ui::TextField>(platform::ui::Rect(10, 70, 200, 22));
        // The panel hears of keystrokes as the field's delegate. Without this, typing would change
        // the text but leave the buttons as they were.
        prefs->field->setDelegate(prefs);
        setButton = platform::make<platform::ui::Button>(platform::ui::Rect(10, 10, 80, 28));
        applyButton = platform::make<platform::ui::Button>(platform::ui::Rect(100, 10, 80, 28));
        prefs->setPrefsButton(setButton);
        prefs->applyPrefsButton(applyButton);
        for (const Ref<platform::ui::View>& v :
             std::vector<Ref<platform::ui::View>>{prefs->field, setButton, applyButton})
            window->contentView()->addSubview(v);
        window->makeKeyAndOrderFront();
        platform::ui::Application::shared().processEvents();
    }
    // The window may be null when an ASSERT ended SetUp early, hence the check. The base's
    // teardown comes last, after the test's own window and setting are gone.
    void TearDown() override {
        if (window) window->orderOut();
        window.reset();
        platform::UserDefaults::standard().remove(kKey);
        LaunchFixture::TearDown();
    }
    bool buttonsOn() const { return setButton->isEnabled() && applyButton->isEnabled(); }
    // Not the opposite of buttonsOn(): with one button on and the other off both helpers answer
    // false, so a pair out of step fails whichever is expected.
    bool buttonsOff() const { return !setButton->isEnabled() && !applyButton->isEnabled(); }
};

TEST_F(PrefManager, TheButtonsFollowEveryRefreshAndKeystroke) {
    prefs->refreshPrefsPanel();
    EXPECT_TRUE(buttonsOff()) << "the field shows what is stored";
    EXPECT_EQ(prefs->field->stringValue(), "alpha");

    prefs->field->typeKeys("s");
    EXPECT_EQ(prefs->field->stringValue(), "alphas");
    EXPECT_TRUE(buttonsOn()) << "one keystroke turns both on";
    // The backspace takes the "s" off again. "alphas" becomes "alpha", which equals the stored
    // text, so the state comes from a comparison and not from a mark that something was typed.
    prefs->field->typeKeys("\b");
    EXPECT_TRUE(buttonsOff()) << "typed back to the stored text";

    prefs->field->typeKeys("x");
    prefs->refreshPrefsPanel();
    EXPECT_TRUE(buttonsOff()) << "a refresh puts the stored text back";

    // The refresh has put "alpha" back, so this key gives "alpha2", the text then expected in the
    // store.
    prefs->field->typeKeys("2");
    prefs->setPreferences();
    EXPECT_EQ(platform::UserDefaults::standard().string(kKey), "alpha2");
    EXPECT_TRUE(buttonsOff()) << "applied: nothing differs";

    // A difference for the next start counts as a difference.
    prefs->forcedLevel = 2;
    // Field and store both hold "alpha2" here, so the comparison alone would answer 0. The buttons
    // can come on only through the forced level, and lastUpdateLevel() must keep the 2 itself, not
    // just a yes.
    prefs->dataChanged();
    EXPECT_TRUE(buttonsOn());
    EXPECT_EQ(prefs->lastUpdateLevel(), 2);
}

// A missing setting equals an empty field, case and a trailing space count as differences, and a
// stored number is compared by its text: 8080 equals "8080".
TEST_F(PrefManager, ComparingATextSettingWithAField) {
    struct Case {
        std::optional<platform::Value> stored;
        std::string field;
        int same;
    } cases[] = {
        {std::nullopt, "", 1},          {std::nullopt, "x", 0},          {platform::Value(""), "", 1},
        {platform::Value("x"), "", 0},  {platform::Value(""), "x", 0},   {platform::Value("x"), "x", 1},
        {platform::Value("x"), "X", 0}, {platform::Value("x"), "x ", 0}, {platform::Value(8080), "8080", 1},
    };
    auto& defaults = platform::UserDefaults::standard();
    for (const auto& c : cases) {
        SCOPED_TRACE((c.stored ? c.stored->stringValue() : std::string("(missing)")) + " / \"" + c.field + "\"");
        // Missing and stored-but-empty are separate cases, so an absent value removes the key
        // instead of storing "".
        if (c.stored)
            defaults.set(kKey, *c.stored);
        else
            defaults.remove(kKey);
        prefs->field->setStringValue(c.field);
        EXPECT_EQ(def_compare(kKey, prefs->field), c.same);
    }
    defaults.remove(kKey);
    EXPECT_EQ(def_compare(kKey, nullptr), 1) << "no field counts as empty";
}

TEST_F(PrefManager, ClosingAsksOnlyWithADifference) {
    prefs->refreshPrefsPanel();
    {
        AlertScript none;   // an alert here would fail the test
        EXPECT_TRUE(prefs->windowShouldClose(*window));
    }
    const std::string question = "Connection Preferences have been edited. Do you want to save these changes?";
    struct Case {
        int button;
        std::string stored;
    } cases[] = {{Alert::AlternateReturn, "alpha"}, {Alert::DefaultReturn, "beta"}};
    // The order matters. Discard leaves "alpha" stored, so "beta" in the field still differs in
    // the second round. With Save first, the store would already hold "beta" and the second close
    // would have no difference to ask about.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        prefs->field->setStringValue("beta");
        AlertScript script;
        script.expect("Alert", question, c.button);
        EXPECT_TRUE(prefs->windowShouldClose(*window)) << "the window closes whichever button is pressed";
        // Nothing left in the script shows that the question was really put; without this a close
        // that skipped it would pass in the Discard round.
        EXPECT_EQ(script.remaining(), 0);
        EXPECT_EQ(platform::UserDefaults::standard().string(kKey), c.stored) << "Save applies, Discard does not";
    }
}

}   // namespace
}   // namespace launchtest
