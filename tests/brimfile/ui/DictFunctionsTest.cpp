// The scrambler, four-character codes, and numbers and locations in a
// preferences dictionary.
#include "PrefsFixture.h"

#include <cstring>

#include "brimfile/ui/DictFunctions.h"
#include "brimfile/ui/PassFunctions.h"

#include <gtest/gtest.h>

namespace brimfile::test {

namespace {

using platform::Dictionary;

// Runs the dictionary and password functions on the preferences that PrefsFixture supplies. A test
// changes a setting through prefs, and the functions pick it up on their next call, as ScrambleKey
// does. The location test also writes the preferences out and reads them back through onDisk,
// using paths below dir.
class DictFunctionsTest : public PrefsFixture {};

TEST_F(DictFunctionsTest, Scrambler) {
    YString empty;
    EncodePass(empty);
    EXPECT_STREQ(empty.c_str(), "*");
    DecodePass(empty);
    EXPECT_STREQ(empty.c_str(), "");

    for (const char* password : {"secret", "a b~!", "\x80\xFF high bytes", " "}) {
        SCOPED_TRACE(password);
        YString p(password);
        EncodePass(p);
        // One byte for the leading mark and one for each byte of the password, so "secret" grows
        // from 6 to 7.
        ASSERT_EQ(p.Length(), int(std::strlen(password)) + 1);
        EXPECT_EQ(p.c_str()[0], '*');
        for (int i = 1; i < p.Length(); ++i) {
            EXPECT_NE(p.c_str()[i], 0);
            // The cast is needed because bytes from 0x80 up would be negative where char is signed
            // and would fail the comparison.
            EXPECT_GE(static_cast<unsigned char>(p.c_str()[i]), 32) << "no control character at " << i;
        }
        DecodePass(p);
        EXPECT_STREQ(p.c_str(), password);
    }

    YString plain("plain text");
    DecodePass(plain);
    EXPECT_STREQ(plain.c_str(), "plain text") << "a text without the mark is a plain password";

    YString longText(std::string(600, 'x').c_str());
    EncodePass(longText);
    // 512 bytes plus the mark; the remaining 88 of the 600 are dropped.
    EXPECT_EQ(longText.Length(), 513) << "at most 512 bytes are scrambled";
}

TEST_F(DictFunctionsTest, AnotherScrambleKeyReadsOnlyItsOwnValues) {
    EXPECT_EQ(ScrambleKey(), kDefaultScrambleKey);
    YString withDefault("secret");
    EncodePass(withDefault);

    prefs->set("ScrambleKey", 7);
    EXPECT_EQ(ScrambleKey(), 7);
    YString withSeven("secret");
    EncodePass(withSeven);
    // The password is the same in both, so the difference comes from the key alone.
    EXPECT_NE(withSeven, withDefault);
    YString back = withSeven;
    DecodePass(back);
    EXPECT_STREQ(back.c_str(), "secret");
    // Decoding uses the key in force at that moment, so a value scrambled under another key does
    // not come back as the password.
    back = withDefault;
    DecodePass(back);
    EXPECT_STRNE(back.c_str(), "secret");

    // None of these is accepted as a key, so the default is used in their place.
    for (int bad : {0, 32, 200, -1}) {
        prefs->set("ScrambleKey", bad);
        EXPECT_EQ(ScrambleKey(), kDefaultScrambleKey) << bad;
    }
    // The fallback happens on reading only; the bad value itself stays in the preferences.
    EXPECT_FALSE(AppPreferences().object("ScrambleKey").isNull());
}

TEST_F(DictFunctionsTest, FourCharacterCodes) {
    // The first character goes into the highest byte: T, E, X, T are 54, 45, 58, 54 in hex.
    EXPECT_EQ(StrToUInt32("TEXT"), 0x54455854u);
    EXPECT_EQ(UInt32ToStr(0x54455854u), "TEXT");
    // The literal is split because B, C and D are hex digits and would otherwise be read as part
    // of the escape.
    EXPECT_EQ(StrToUInt32("\xA5"
                          "BCD"),
              0xA5424344u);
    // The byte FF must be widened without its sign, or it would overwrite the A and B above it.
    EXPECT_EQ(StrToUInt32("AB\xFF"
                          "D"),
              0x4142FF44u);
    EXPECT_EQ(UInt32ToStr(StrToUInt32("????")), "????");
}

TEST_F(DictFunctionsTest, Numbers) {
    Dictionary d;
    std::int16_t v = 5;
    GetNumber16(d, "Missing", v, kNoDefault);
    EXPECT_EQ(v, 5) << "-666 leaves the variable";
    GetNumber16(d, "Missing", v, 10);
    EXPECT_EQ(v, 10);
    // A stored value takes precedence over the default of 10, and its sign survives.
    SetNumber16(d, "N", -2);
    GetNumber16(d, "N", v, 10);
    EXPECT_EQ(v, -2);
    EXPECT_EQ(GetNumber32(d, "Missing"), 0);
    SetNumber32(d, "L", -123456);
    EXPECT_EQ(GetNumber32(d, "L"), -123456);
}

TEST_F(DictFunctionsTest, LocationsRoundTrip) {
    const std::string roundTrips[] = {dir + "/Folder",
                                      dir + "/\xE2\x82\xAC and \xE4\xB8\xAD"};   // Mac Roman lacks the second
    for (const std::string& path : roundTrips) {
        SCOPED_TRACE(path);
        Dictionary d;
        ASSERT_TRUE(SetSpec(d, "CurrDir", FSSpec(path)));
        EXPECT_EQ(d["CurrDirP"].integerValue(), 0);
        // Starts as a different location, so the match below can only come from GetSpec.
        FSSpec back = FSSpec::Special(FSSpec::kNone);
        ASSERT_TRUE(GetSpec(d, "CurrDir", back));
        EXPECT_EQ(back, FSSpec(path));
        // Written to disk and read again.
        prefs->set("MainWnd", platform::Value(d));
        // Must come before onDisk, which reads what has been written out.
        SynchronizeAppPreferences();
        FSSpec fromDisk;
        ASSERT_TRUE(GetSpec(onDisk()["MainWnd"].asDictionary(), "CurrDir", fromDisk));
        EXPECT_EQ(fromDisk, FSSpec(path));
    }
    Dictionary volumes;
    SetSpec(volumes, "Local", FSSpec::Special(FSSpec::kVolumeList));
    FSSpec spec;
    ASSERT_TRUE(GetSpec(volumes, "Local", spec));
    EXPECT_EQ(spec.vRefNum, FSSpec::kVolumeList);

    // With only these two entries the location is incomplete: GetSpec reports false and does not
    // touch the caller's variable.
    Dictionary noName{{"CurrDirV", -1}, {"CurrDirPath", "/x"}};
    FSSpec untouched(dir);
    EXPECT_FALSE(GetSpec(noName, "CurrDir", untouched));
    EXPECT_EQ(untouched, FSSpec(dir));
}

}   // namespace

}   // namespace brimfile::test
