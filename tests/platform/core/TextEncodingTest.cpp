/*
 * Checks conversion between UTF-8 strings and bytes in other encodings, plus Unicode composition
 * and decomposition. Strict conversions give a result that tests false on failure, so a refusal
 * can be told apart from empty text, while the lossy form returns plain bytes and substitutes what
 * it cannot convert. An encoding is picked either by a StringEncoding number or by an iconv
 * charset name, and the Mac OS Roman test compares the two routes byte by byte. The tests keep no
 * state between them and can run in any order.
 */
#include "platform/core/TextEncoding.h"

#include <gtest/gtest.h>

#include <algorithm>

using platform::Data;
using platform::StringEncoding;
using platform::TextEncoding;

namespace {

// Copies by the string's length, so embedded zero bytes survive. A bare literal passed here still
// ends at its first zero, which is why the UTF-16 expectations build a std::string with an
// explicit size.
Data bytes(const std::string& s) { return Data(s.begin(), s.end()); }

}   // namespace

TEST(TextEncoding, RoundTripsInTheNamedEncodings) {
    struct Case {
        StringEncoding encoding;
        std::string text;
        std::string encoded;   // expected bytes; empty: only the round trip is checked
    } cases[] = {
        {TextEncoding::UTF8, "Grüße 日本 \xF0\x9F\x98\x80", "Grüße 日本 \xF0\x9F\x98\x80"},
        {TextEncoding::MacOSRoman, "café €™ Ω", "caf\x8E \xDB\xAA \xBD"},
        {TextEncoding::ISOLatin1, "café ÿ", "caf\xE9 \xFF"},
        {TextEncoding::WindowsCP1252, "café €–", "caf\xE9 \x80\x96"},
        {TextEncoding::NEXTSTEP, "café ß", "caf\xDD \xFB"},
        {TextEncoding::ASCII, "plain text", "plain text"},
        {TextEncoding::UTF16, "aé", std::string("\xFE\xFF\x00\x61\x00\xE9", 6)},
        {TextEncoding::UTF16BigEndian, "a\xF0\x9F\x98\x80", std::string("\x00\x61\xD8\x3D\xDE\x00", 6)},
        {TextEncoding::UTF16LittleEndian, "aé", std::string("\x61\x00\xE9\x00", 4)},
        {TextEncoding::UTF32LittleEndian, "a", std::string("\x61\x00\x00\x00", 4)},
        {TextEncoding::UTF32, "日", std::string("\x00\x00\xFE\xFF\x00\x00\x65\xE5", 8)},
        {TextEncoding::ISOLatin2, "Łódź", ""},
        {TextEncoding::WindowsCP1251, "Привет", ""},
        {TextEncoding::JapaneseEUC, "日本語", ""},
        {TextEncoding::ShiftJIS, "日本語", ""},
        {TextEncoding::ISO2022JP, "日本語 and text", ""},
    };
    // UTF16 and UTF32 write a big-endian byte order mark first, whereas the variants that name
    // their byte order write none: "aé" takes 6 bytes as UTF16 but 4 as UTF16LittleEndian.
    for (const auto& c : cases) {
        auto encoded = TextEncoding::encode(c.text, c.encoding);
        // Has to stop the test on failure, since the result is dereferenced below.
        ASSERT_TRUE(encoded) << TextEncoding::localizedName(c.encoding);
        if (!c.encoded.empty()) {
            EXPECT_EQ(*encoded, bytes(c.encoded)) << TextEncoding::localizedName(c.encoding);
        }
        // Decodes the bytes just produced rather than the expected ones, so rows without expected
        // bytes are still checked in both directions.
        auto decoded = TextEncoding::decode(*encoded, c.encoding);
        ASSERT_TRUE(decoded) << TextEncoding::localizedName(c.encoding);
        EXPECT_EQ(*decoded, c.text) << TextEncoding::localizedName(c.encoding);
    }
}

TEST(TextEncoding, RefusesInsteadOfGuessing) {
    // Invalid UTF-8 in: a broken sequence, an overlong slash, a surrogate, a cut-off character.
    for (std::string bad : {"\xC3\x28", "\xC0\xAF", "\xED\xA0\x80", "ab\xE6\x97", "\xF5\x80\x80\x80"}) {
        // The last string is refused for its range: lead byte F5 would start at 0x140000, above
        // the Unicode limit of 0x10FFFF.
        EXPECT_FALSE(TextEncoding::decode(bad, TextEncoding::UTF8)) << bad;
        // Encoding validates its UTF-8 input as well, so malformed text is refused and not passed
        // through byte by byte, even though Latin-1 has a character for each byte value.
        EXPECT_FALSE(TextEncoding::encode(bad, TextEncoding::ISOLatin1)) << bad;
        EXPECT_FALSE(TextEncoding::isValidUTF8(bad));
    }
    // Characters the encoding cannot hold.
    EXPECT_FALSE(TextEncoding::encode("price: €", TextEncoding::ISOLatin1));
    EXPECT_FALSE(TextEncoding::encode("日本", TextEncoding::MacOSRoman));
    EXPECT_FALSE(TextEncoding::encode("café", TextEncoding::ASCII));
    EXPECT_FALSE(TextEncoding::encode("Ω", TextEncoding::WindowsCP1252));
    EXPECT_EQ(TextEncoding::encode("Ł", TextEncoding::NEXTSTEP), Data{0xE8});   // NEXTSTEP has Ł
    EXPECT_FALSE(TextEncoding::encode("Ž", TextEncoding::NEXTSTEP));
    // Bytes that are not valid in the encoding.
    EXPECT_FALSE(TextEncoding::decode(std::string("\x81"), TextEncoding::WindowsCP1252));
    EXPECT_FALSE(TextEncoding::decode(std::string("caf\xE9"), TextEncoding::ASCII));
    EXPECT_FALSE(TextEncoding::decode(std::string("\xFE"), TextEncoding::NEXTSTEP));
    // Three bytes leave half a code unit over, so the whole input is refused, not just its tail.
    EXPECT_FALSE(TextEncoding::decode(std::string("\x00\x61\x00", 3), TextEncoding::UTF16BigEndian));
    // DC00 is a low surrogate with no high one before it; the next case is the reverse, high
    // surrogate D83D followed by a plain "a".
    EXPECT_FALSE(TextEncoding::decode(std::string("\xDC\x00", 2), TextEncoding::UTF16BigEndian));
    EXPECT_FALSE(TextEncoding::decode(std::string("\xD8\x3D\x00\x61", 4), TextEncoding::UTF16BigEndian));
    // Unknown encodings.
    EXPECT_FALSE(TextEncoding::decode(std::string("x"), StringEncoding(9999)));
    EXPECT_FALSE(TextEncoding::encode("x", StringEncoding(9999)));
    EXPECT_FALSE(TextEncoding::decode("x", 1, std::string("NO-SUCH-CHARSET")));
    // The lossy form has no failure value, so an unknown encoding shows as an empty result, not as
    // question marks.
    EXPECT_TRUE(TextEncoding::encodeLossy("x", StringEncoding(9999)).empty());
}

TEST(TextEncoding, LossyConversionReplacesWhatItCannotHold) {
    // One question mark stands for a whole character, not for each of its UTF-8 bytes: € and 日
    // take three bytes each and become a single "?".
    EXPECT_EQ(TextEncoding::encodeLossy("a€b日c", TextEncoding::ISOLatin1), bytes("a?b?c"));
    EXPECT_EQ(TextEncoding::encodeLossy("é\xFF!", TextEncoding::MacOSRoman), bytes("\x8E?!"));
    EXPECT_EQ(TextEncoding::encodeLossy("plain", TextEncoding::ASCII), bytes("plain"));
    // The substitute is itself written in the target encoding, here as the two bytes 00 3F after
    // the byte order mark.
    EXPECT_EQ(TextEncoding::encodeLossy("a\xFF", TextEncoding::UTF16),
              bytes(std::string("\xFE\xFF\x00\x61\x00\x3F", 6)));
}

TEST(TextEncoding, ByteOrderOfUTF16) {
    // The mark FF FE selects little-endian and is dropped from the text, leaving 61 00 to be read
    // as 0x0061.
    EXPECT_EQ(TextEncoding::decode(std::string("\xFF\xFE\x61\x00", 4), TextEncoding::UTF16), "a");
    EXPECT_EQ(TextEncoding::decode(std::string("\x00\x61", 2), TextEncoding::UTF16),
              "a");   // big-endian without a mark
    // Zero bytes decode successfully; a failed result would not compare equal to any string.
    EXPECT_EQ(TextEncoding::decode(std::string(), TextEncoding::UTF16), "");
    auto units = TextEncoding::utf16FromUTF8("a\xF0\x9F\x98\x80");
    ASSERT_TRUE(units);
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, added to D800 give D83D, and its
    // lower ten, 0x200, added to DC00 give DE00.
    EXPECT_EQ(*units, (std::u16string{u'a', char16_t(0xD83D), char16_t(0xDE00)}));
    EXPECT_EQ(TextEncoding::utf8FromUTF16(*units), "a\xF0\x9F\x98\x80");
    EXPECT_FALSE(TextEncoding::utf8FromUTF16(std::u16string{char16_t(0xD83D)}));
}

// Our own Mac OS Roman table against the system's converter: equal for every byte
// but two where the system keeps an older mapping: 0xC6 (Greek capital delta
// instead of the increment sign) and 0xF0 (another private-use character).
TEST(TextEncoding, MacRomanTableAgreesWithIconv) {
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int b = 0; b < 256; ++b) {
        unsigned char byte = static_cast<unsigned char>(b);
        auto ours = TextEncoding::decode(&byte, 1, TextEncoding::MacOSRoman);
        ASSERT_TRUE(ours) << b;
        auto back = TextEncoding::encode(*ours, TextEncoding::MacOSRoman);
        ASSERT_TRUE(back) << b;
        // Getting the same byte back for all 256 values also proves that no two bytes share a
        // character.
        EXPECT_EQ(*back, Data{byte}) << b;
        // Skipped only after the round trip, so these two bytes are still checked against our own
        // table.
        if (b == 0xC6 || b == 0xF0) continue;
        auto system = TextEncoding::decode(&byte, 1, std::string("MACINTOSH"));
        if (!system) GTEST_SKIP() << "iconv has no MACINTOSH converter";
        EXPECT_EQ(*ours, *system) << "byte " << b;
    }
}

TEST(TextEncoding, IconvNames) {
    unsigned char euro = 0x80;
    // The explicit std::string picks the overload that takes a charset name instead of an encoding
    // number.
    EXPECT_EQ(TextEncoding::decode(&euro, 1, std::string("CP1252")), "€");
    EXPECT_EQ(TextEncoding::encode("Ж", std::string("KOI8-R")), Data{0xF6});
    EXPECT_FALSE(TextEncoding::encode("€", std::string("KOI8-R")));
    EXPECT_EQ(TextEncoding::iconvName(TextEncoding::WindowsCP1252), "CP1252");
    EXPECT_EQ(TextEncoding::iconvName(TextEncoding::MacOSRoman), "");
}

TEST(TextEncoding, AvailableEncodingsAndNames) {
    const auto& list = TextEncoding::availableEncodings();
    for (StringEncoding e : {TextEncoding::UTF8, TextEncoding::MacOSRoman, TextEncoding::ISOLatin1,
                             TextEncoding::WindowsCP1252, TextEncoding::NEXTSTEP}) {
        EXPECT_NE(std::find(list.begin(), list.end(), e), list.end()) << e;
    }
    for (StringEncoding e : list) {
        EXPECT_FALSE(TextEncoding::localizedName(e).empty()) << e;
        EXPECT_TRUE(TextEncoding::isAvailable(e));
    }
    EXPECT_EQ(TextEncoding::localizedName(TextEncoding::MacOSRoman), "Western (Mac OS Roman)");
    EXPECT_EQ(TextEncoding::localizedName(12345), "");
    // The list for menus: the same encodings in the same order, each with
    // its number and name.
    const auto& named = TextEncoding::availableEncodingList();
    // Must stop the test on a mismatch: the loop below indexes both lists with one bound and could
    // read past the end of a shorter one.
    ASSERT_EQ(named.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(named[i].encoding, list[i]);
        EXPECT_EQ(named[i].name, TextEncoding::localizedName(list[i]));
    }
    EXPECT_EQ(named.front().encoding, TextEncoding::UTF8);
    EXPECT_EQ(named.front().name, "Unicode (UTF-8)");
    // Every byte is a character of the default C-string encoding.
    for (int b = 0; b < 256; ++b) {
        unsigned char byte = static_cast<unsigned char>(b);
        // Each byte is decoded alone, which rules out UTF-8 and ASCII as the default, since both
        // refuse a lone byte from 0x80 up.
        EXPECT_TRUE(TextEncoding::decode(&byte, 1, TextEncoding::defaultCStringEncoding())) << b;
    }
}

// Decomposition goes all the way down, so ǖ becomes ü plus macron and then u, diaeresis, macron.
// Composition first sorts marks by combining class, then joins them to the base: E with circumflex
// (230) and dot below (220) is reordered to dot below first, giving Ẹ and then Ệ.
TEST(TextEncoding, ComposeAndDecompose) {
    struct Case {
        const char* composed;
        const char* decomposed;
    } cases[] = {
        {"é", "e\xCC\x81"},
        {"Å", "A\xCC\x8A"},
        {"Ç", "C\xCC\xA7"},
        {"ž", "z\xCC\x8C"},
        {"Ệ", "E\xCC\xA3\xCC\x82"},   // U+1EC6: dot below (class 220) before circumflex (230)
        {"ǖ", "u\xCC\x88\xCC\x84"},   // U+01D6 through ü
        {"naïve café.txt", "nai\xCC\x88ve cafe\xCC\x81.txt"},
        {"日本 plain ß Æ", "日本 plain ß Æ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextEncoding::decomposeUnicode(c.composed), c.decomposed) << c.composed;
        EXPECT_EQ(TextEncoding::composeUnicode(c.decomposed), c.composed) << c.composed;
        // Composing text that is already composed must change nothing.
        EXPECT_EQ(TextEncoding::composeUnicode(c.composed), c.composed) << c.composed;
    }
    // Marks out of canonical order still compose; a mark with no composition stays.
    EXPECT_EQ(TextEncoding::composeUnicode("E\xCC\x82\xCC\xA3"), "Ệ");
    // The diaeresis joins the a, but ä with an acute has no single character, so the acute stays
    // behind it.
    EXPECT_EQ(TextEncoding::composeUnicode("a\xCC\x88\xCC\x81"), "ä\xCC\x81");
    // The literal is split because a hex escape takes every hex digit that follows; joined up, the
    // "e" would become part of \x81.
    EXPECT_EQ(TextEncoding::composeUnicode("\xCC\x81"
                                           "e"),
              "\xCC\x81"
              "e");                                                      // a leading mark composes with nothing
    EXPECT_EQ(TextEncoding::decomposeUnicode("bad \xFF"), "bad \xFF");   // invalid UTF-8 unchanged

    // Every Latin letter with a diacritic of U+00C0..U+017F goes both ways.
    int tested = 0;
    for (char32_t c = 0xC0; c <= 0x17F; ++c) {
        std::string one;
        // Code points up to 0x17F fit one UTF-16 unit and are not surrogates, so the cast loses
        // nothing and the conversion below has a value to dereference.
        auto units = std::u16string(1, char16_t(c));
        one = *TextEncoding::utf8FromUTF16(units);
        std::string d = TextEncoding::decomposeUnicode(one);
        if (d == one) continue;   // no canonical decomposition (Æ, ß, Ø, ŉ, ...)
        ++tested;
        // A two-byte letter becomes a one-byte base plus a two-byte mark: é goes from C3 A9 to 65
        // CC 81.
        EXPECT_GT(d.size(), one.size());
        EXPECT_EQ(TextEncoding::composeUnicode(d), one) << std::hex << unsigned(c);
    }
    // Without this floor, a decomposition that returned its input unchanged would skip every
    // character and the loop would pass having checked nothing.
    EXPECT_GT(tested, 150);
}
