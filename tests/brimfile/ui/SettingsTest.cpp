// The settings store: groups loaded into variables and saved back, the
// "Prefs" group's load rules, and the points where the file is written.
#include "PrefsFixture.h"

#include "brimfile/ui/CConfig.h"
#include "brimfile/ui/CPrefsWnd.h"
#include "brimfile/ui/PrefsSettings.h"
#include "brimfile/ui/DictFunctions.h"

#include "platform/ui/FontFamilies.h"

#include <gtest/gtest.h>

namespace brimfile::test {

namespace {

using platform::Dictionary;
using platform::Value;

class SettingsTest : public PrefsFixture {};

// A small group of every kind of table.
struct Sample {
    // These starting values differ from what the tests store, so a variable that loading left
    // alone can be told from one it set.
    std::int16_t a = 7;
    std::int32_t code = 1234;
    YString text{"default"};
    // Each table row ties a variable to its key by address. The tables point into this very
    // object, so a Sample must not be copied: the tables of the copy would still load into and
    // save from the original.
    CConfig::SConfig t16[1] = {{&a, "A"}};
    CConfig::SConfig tStr[1] = {{&text, "Text"}};
    CConfig::SConfig t32[1] = {{&code, "Code"}};
    // The tables go in the order 16-bit, string, 32-bit, each followed by its number of rows. A
    // row added to an array needs its count raised here and in save().
    void load() { CConfig::LoadDictionary("Sample", t16, 1, tStr, 1, t32, 1); }
    void save() { CConfig::SaveDictionary("Sample", t16, 1, tStr, 1, t32, 1); }
};

TEST_F(SettingsTest, LoadRulesOfTheTables) {
    struct Case {
        const char* what;
        Value stored;   // the group as stored (null: no group)
        std::int16_t a;
        std::int32_t code;
        const char* text;
    };
    // The kinds of table differ when a key is missing: numbers keep their value, strings become
    // empty. Only a missing group leaves a string at its default. A 16-bit variable takes the low
    // 16 bits, so 0x12345 arrives as 0x2345, and the value -666 counts as "not set" for a 32-bit
    // key.
    const Case cases[] = {
        {"missing group keeps every default", Value(), 7, 1234, "default"},
        {"missing 16-bit key unchanged, missing string emptied", Value::dictionary({{"Code", 5}}), 7, 5, ""},
        {"-666 on a 32-bit key ignored", Value::dictionary({{"Code", -666}, {"Text", "x"}}), 7, 1234, "x"},
        {"16-bit value cut to 16 bits", Value::dictionary({{"A", 0x12345}}), 0x2345, 1234, ""},
        {"all present", Value::dictionary({{"A", -3}, {"Code", -7}, {"Text", "caf\xC3\xA9 \xE7\x9B\xAE"}}), -3, -7,
         "caf\xC3\xA9 \xE7\x9B\xAE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prefs->set("Sample", c.stored);
        // A new Sample for each row brings the defaults back, so nothing loaded by the row before
        // can pass for a default.
        Sample s;
        s.load();
        EXPECT_EQ(s.a, c.a);
        EXPECT_EQ(s.code, c.code);
        EXPECT_STREQ(s.text.c_str(), c.text);
    }
}

TEST_F(SettingsTest, SavingClearsTheMarkerAndReplacesTheGroup) {
    prefs->set("Sample", Value::dictionary({{"Old", 1}}));
    Sample s;
    // 0x4001 is the value 1 with the marker bit 0x4000 that notes a change. Saving drops the bit,
    // so 1 is stored.
    s.a = 0x4001;
    s.text = "caf\xC3\xA9";
    s.save();
    Dictionary g = group("Sample");
    // Three keys are left, "A", "Code" and "Text". "Old" is gone because saving writes a new group
    // instead of adding to the stored one.
    EXPECT_EQ(g.size(), 3u);
    EXPECT_EQ(g["A"].integerValue(), 1);
    EXPECT_EQ(g["Code"].integerValue(), 1234);
    EXPECT_EQ(g["Text"].asString(), "caf\xC3\xA9");
}

TEST_F(SettingsTest, PrefsRulesAsOneTable) {
    struct Case {
        const char* what;
        Dictionary stored;
        // Runs between loading and saving, so a row can use it to test what was loaded or to
        // change a value that is about to be saved.
        std::function<void(PrefsSettings&)> check;
        std::function<void(const Dictionary&)> saved;
    };
    // Saving clears bit 0x4000 in negative numbers as well: -50 is 0xFFCE in 16 bits, which
    // becomes 0xBFCE, or -16434. Loading must undo this, or the wheel step would change with every
    // save. In 999 (0x03E7) the bit is clear anyway, so it is stored as it is.
    const Case cases[] = {
        {"ColSize with the marker is stored as 1",
         {},
         [](PrefsSettings& p) { p.fColSize = 0x4001; },
         [](const Dictionary& g) { EXPECT_EQ(g.at("ColSize").integerValue(), 1); }},
        {"WheelScroll -50 is stored as -16434",
         {},
         [](PrefsSettings& p) { p.fWheelScroll = -50; },
         [](const Dictionary& g) { EXPECT_EQ(g.at("WheelScroll").integerValue(), -16434); }},
        {"WheelScroll -16434 loads as -50",
         {{"WheelScroll", -16434}},
         [](PrefsSettings& p) { EXPECT_EQ(p.fWheelScroll, -50); },
         nullptr},
        {"WheelScroll 999 round-trips",
         {{"WheelScroll", 999}},
         [](PrefsSettings& p) { EXPECT_EQ(p.fWheelScroll, 999); },
         [](const Dictionary& g) { EXPECT_EQ(g.at("WheelScroll").integerValue(), 999); }},
        {"DispSize and DispDate share one value, DispDate wins",
         {{"DispSize", 0}, {"DispDate", 1}},
         [](PrefsSettings& p) { EXPECT_EQ(p.fDispSizeDate, 1); },
         [](const Dictionary& g) {
             // One variable, fDispSizeDate, stands behind both keys. The stored pair 0 and 1 loads
             // as 1 and is written back under both.
             EXPECT_EQ(g.at("DispSize").integerValue(), 1);
             EXPECT_EQ(g.at("DispDate").integerValue(), 1);
         }},
        {"Prefs without DownAsTxt loads an empty list",
         {{"DispGroup", 0}},
         [](PrefsSettings& p) {
             // The group exists but the string key does not, so the list is emptied instead of
             // keeping its default. fDispGroup shows that the group was in fact loaded.
             EXPECT_TRUE(p.fDownAsTxt.IsEmpty());
             EXPECT_EQ(p.fDispGroup, 0);
         },
         nullptr},
        {"BinCre stored as -666 keeps the default code",
         {{"BinCre", -666}},
         [](PrefsSettings& p) { EXPECT_EQ(static_cast<std::uint32_t>(p.fBinCre), StrToUInt32("????")); },
         [](const Dictionary& g) { EXPECT_EQ(g.at("BinCre").integerValue(), int(StrToUInt32("????"))); }},
        {"size 0 becomes 10, unknown font the small system font",
         {{"FontSize", 0}, {"FontName", "No Such Family"}},
         [](PrefsSettings& p) {
             // A font that is not installed falls back to the small system font, which is saved as
             // an empty name.
             EXPECT_EQ(p.fFontSize, 10);
             EXPECT_EQ(p.fFont, PrefsSettings::kSmallSystemFont);
         },
         [](const Dictionary& g) { EXPECT_EQ(g.at("FontName").asString(), ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A row with nothing stored must have no group at all, which also clears away what the row
        // before it saved.
        if (c.stored.empty())
            prefs->remove("Prefs");
        else
            prefs->set("Prefs", Value(c.stored));
        {
            PrefsSettings p = PrefsSettings::Load();
            c.check(p);
            p.Save();
        }
        if (c.saved) c.saved(group("Prefs"));
    }
}

TEST_F(SettingsTest, AFreshInstallationWritesEveryKeyOfPrefs) {
    PrefsSettings::Load().Save();
    // The file can be read at once because saving PrefsSettings also writes it to disk.
    Dictionary g = onDisk()["Prefs"].asDictionary();
    // The table and the file users have hold the same keys: a key added to
    // one and not the other fails here.
    EXPECT_TRUE(SameKeys(PrefTableKeys(), KeysOf(SettingsFixturePrefs("fresh")), "the table", "fresh.plist"));
    EXPECT_TRUE(SameKeys(KeysOf(g), PrefTableKeys(), "the file written", "the table"));
    // With no stored group the list keeps its default, unlike a stored group that merely lacks
    // "DownAsTxt".
    EXPECT_EQ(g["DownAsTxt"].asString(), "*.txt *.htm *.html *.c *.cpp *.h *.hpp *.m");
    EXPECT_EQ(g["TxtTyp"].integerValue(), int(StrToUInt32("TEXT")));
    EXPECT_EQ(g["WheelScroll"].integerValue(), 50);
    EXPECT_EQ(g["NewConn"].integerValue(), 2);
}

TEST_F(SettingsTest, FontNamesToNumbersAndBack) {
    ASSERT_TRUE(platform::ui::fontFamilyExists("DejaVu Sans")) << "fonts-dejavu-core is not installed";
    // The number is looked up here and not written into the test. What is stored is the name; the
    // number serves only while the program runs.
    const int number = platform::ui::fontFamilyNumber("DejaVu Sans");
    prefs->set("Prefs", Value::dictionary({{"FontName", "DejaVu Sans"}, {"Font2Name", "Gone Family"}}));
    {
        PrefsSettings p = PrefsSettings::Load();
        EXPECT_EQ(p.fFont, number);
        EXPECT_EQ(p.fFont2, PrefsSettings::kSmallSystemFont);
        p.Save();
    }
    Dictionary g = group("Prefs");
    EXPECT_EQ(g["FontName"].asString(), "DejaVu Sans");
    // "Gone Family" is lost by the save: it loaded as the small system font, and that has an empty
    // name.
    EXPECT_EQ(g["Font2Name"].asString(), "");
}

TEST_F(SettingsTest, MarkerTests) {
    // HasValueChanged looks at the marker bit alone. IsValueSet ignores the marker and wants
    // exactly 1 beneath it, so 0x4001 is set, while 0x4000 (a changed 0) and 2 are not.
    EXPECT_TRUE(PrefsSettings::HasValueChanged(0x4000));
    EXPECT_FALSE(PrefsSettings::HasValueChanged(1));
    EXPECT_TRUE(PrefsSettings::IsValueSet(0x4001));
    EXPECT_TRUE(PrefsSettings::IsValueSet(1));
    EXPECT_FALSE(PrefsSettings::IsValueSet(0x4000));
    EXPECT_FALSE(PrefsSettings::IsValueSet(2));
    std::int16_t v = 1;
    // The second argument is both the old value and the place for the new one. The same value
    // leaves it without a marker; going from 1 to 0 returns 0 and leaves 0x4000, the new value 0
    // plus the marker.
    EXPECT_EQ(CPrefsWnd::GetControlChangedValue(1, v), 1);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(CPrefsWnd::GetControlChangedValue(0, v), 0);
    EXPECT_EQ(v, 0x4000);
}

TEST_F(SettingsTest, TheFileChangesOnlyAtASynchronisationPoint) {
    Sample s;
    s.save();
    // This must be checked before the preferences are saved below, as that save creates the file.
    EXPECT_EQ(fileText(), "") << "saving a group does not write the file";
    EXPECT_FALSE(std::filesystem::exists(prefs->path()));
    PrefsSettings::Load().Save();
    EXPECT_TRUE(onDisk().count("Prefs")) << "saving the preferences synchronises";
    // Synchronising writes every group held in memory, so "Sample", saved earlier, reaches the
    // disk along with "Prefs".
    EXPECT_TRUE(onDisk().count("Sample"));
    s.a = 99;
    s.save();
    // The disk still has the 7 of the last write; the 99 is in memory until the next
    // synchronisation.
    EXPECT_EQ(onDisk()["Sample"]["A"].integerValue(), 7);
    SynchronizeAppPreferences();
    EXPECT_EQ(onDisk()["Sample"]["A"].integerValue(), 99);
}

}   // namespace

}   // namespace brimfile::test
