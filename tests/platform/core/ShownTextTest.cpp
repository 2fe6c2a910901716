#include "platform/core/ShownText.h"

#include <gtest/gtest.h>

#include <string>

TEST(ShownText, NamesThatAreNotUTF8ShowTheirBytesAndEditsKeepTheBytesLeftAlone) {
    // Shown: valid text as it is, each stray byte as \xHH.
    EXPECT_EQ(platform::shownText("caf\xE9.txt"), "caf\\xE9.txt");
    EXPECT_EQ(platform::shownText("caf\xC3\xA9.txt"), "caf\xC3\xA9.txt");
    EXPECT_EQ(platform::shownText("\xC3("), "\\xC3(");
    EXPECT_EQ(platform::shownText("\xC3\xA9\xFF\xC3"), "\xC3\xA9\\xFF\\xC3");

    struct Case {
        std::string original, edited, name;
    } cases[] = {
        // Unchanged: the very bytes, never the shown text.
        {"caf\xE9.txt", "caf\\xE9.txt", "caf\xE9.txt"},
        {"d\xE9j\xE0-old", "d\\xE9j\\xE0-old", "d\xE9j\xE0-old"},
        // Edited around the stray bytes: those keep their bytes.
        {"d\xE9j\xE0-old", "d\\xE9j\\xE0-new", "d\xE9j\xE0-new"},
        {"d\xE9j\xE0-old", "new-d\\xE9j\\xE0-old", "new-d\xE9j\xE0-old"},
        {"caf\xE9.txt", "caf\\xE9.text", "caf\xE9.text"},
        {"\xFF\xFE", "\\xFFa\\xFE",
         "\xFF"
         "a\xFE"},
        // A stray byte replaced by a character, or taken out.
        {"caf\xE9.txt", "caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
        {"caf\xE9.txt", "caf.txt", "caf.txt"},
        // Retyped whole as shown: the shown bytes are bytes again.
        {"caf\xE9.txt", "CAF\\xE9.TXT", "CAF\xE9.TXT"},
        {"caf\xE9.txt", "x\\xe9\\x41", "x\xE9\\x41"},
        // Valid names are what was typed, backslashes and all.
        {"caf\xC3\xA9.txt", "caf\\xE9.txt", "caf\\xE9.txt"},
        {"plain", "plain", "plain"},
        {"caf\xE9.txt", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::bytesForShownText(c.original, c.edited), c.name)
            << platform::shownText(c.original) << " edited into " << c.edited;
    }
}

TEST(ShownText, ControlCharactersShowEscapedAndEditsGiveThemBack) {
    struct Case {
        std::string original, shown, edited, name;
    } cases[] = {
        // Unchanged: the line breaks come back as bytes.
        {"a\nb", "a\\x0Ab", "a\\x0Ab", "a\nb"},
        {"report\r", "report\\x0D", "report\\x0D", "report\r"},
        {"\t\x7F\x01", "\\x09\\x7F\\x01", "\\x09\\x7F\\x01", "\t\x7F\x01"},
        // Mixed with a byte that is not UTF-8.
        {"caf\xE9\n", "caf\\xE9\\x0A", "caf\\xE9\\x0A", "caf\xE9\n"},
        // Edited around the control characters: those keep their bytes.
        {"a\nb", "a\\x0Ab", "new a\\x0Ab.txt", "new a\nb.txt"},
        // The break taken out, or the whole retyped as shown.
        {"a\nb", "a\\x0Ab", "ab", "ab"},
        {"a\nb", "a\\x0Ab", "X\\x0aY", "X\nY"},
        // A shown printable character stays the text typed.
        {"a\nb", "a\\x0Ab", "a\\x41", "a\\x41"},
        // Printable text with a backslash is shown and renamed as it is.
        {"a\\x0Ab", "a\\x0Ab", "a\\x0Ab", "a\\x0Ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::shownText(c.original), c.shown);
        EXPECT_EQ(platform::bytesForShownText(c.original, c.edited), c.name) << c.shown << " edited into " << c.edited;
    }
    // A message keeps its lines; only bytes that are not UTF-8 are escaped.
    EXPECT_EQ(platform::shownMessageText("Could not transfer caf\xE9:\n\t553 refused"),
              "Could not transfer caf\\xE9:\n\t553 refused");
}
