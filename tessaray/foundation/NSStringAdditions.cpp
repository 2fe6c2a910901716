/*
 * Treats strings as bytes for shell quoting, tokenizing, searching, trimming, paths and shortening
 * for display. Where whole characters matter (case, scanner white space, shortening), decodeAt
 * reads them and passes a byte that is not valid UTF-8 on by itself, so broken text is still
 * handled. Searches and comparisons that ignore case compare the results of lowercaseString. The
 * parent, append and last-component functions hand "/" to their forms without a separator, which
 * also tidy repeated slashes; other separators are handled byte by byte.
 */
#include "tessaray/foundation/NSStringAdditions.h"

#include "tessaray/foundation/TYFunctions.h"
#include "platform/core/TextEncoding.h"

#include <algorithm>
#include <climits>
#include <cwctype>
#include <locale.h>

namespace tessaray {

namespace {

// ---- UTF-8 -----------------------------------------------------------------

struct CodePoint {
    // Holds the raw byte when valid is false, so test valid before using it as a character.
    char32_t value;
    std::size_t length;   // bytes taken; 1 for a byte that is not valid UTF-8
    bool valid;
};

// pos must be below s.size(). The lead byte gives the number of following bytes and the first
// bits, and each following byte adds six: E2 80 A6 goes 0x2, 0x80, 0x2026. The length is at least
// 1, so loops that advance by it come to an end.
CodePoint decodeAt(std::string_view s, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) return {b0, 1, true};
    std::size_t need;
    char32_t cp;
    // C0 and C1 could only start overlong forms, and F5 and above only values past U+10FFFF, so
    // the ranges leave them out.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
    } else
        return {b0, 1, false};
    // A sequence cut off by the end of the text is invalid: at pos 1 of 3 bytes, a lead byte that
    // needs 2 more stops here.
    if (pos + need >= s.size()) return {b0, 1, false};
    for (std::size_t i = 1; i <= need; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return {b0, 1, false};
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values above U+10FFFF are not valid.
    if ((need == 2 && cp < 0x800) || (need == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return {b0, 1, false};
    return {cp, need + 1, true};
}

// Byte offsets of the characters of s, plus s.size() at the end.
std::vector<std::size_t> characterOffsets(std::string_view s) {
    // The closing offset lets offsets[i + 1] - offsets[i] be the length of character i, and size()
    // - 1 the number of characters. "a…b" gives 0, 1, 4, 5; an empty text gives just 0.
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < s.size(); i += decodeAt(s, i).length) offsets.push_back(i);
    offsets.push_back(s.size());
    return offsets;
}

// Made once and kept for the whole run, without touching the process's own locale. It is null when
// the system has neither name; toLower then leaves characters above ASCII as they are.
locale_t utf8Locale() {
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

char32_t toLower(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (locale_t loc = utf8Locale()) return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
    return c;
}

// White space and line ends as the platform's scanner skips them.
bool isScannerWhitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::size_t skipScannerWhitespace(std::string_view s, std::size_t pos) {
    while (pos < s.size()) {
        const CodePoint cp = decodeAt(s, pos);
        // Without the valid test, a stray byte 0x85 or 0xA0 would pass for the white space
        // character of the same number.
        if (!cp.valid || !isScannerWhitespace(cp.value)) break;
        pos += cp.length;
    }
    return pos;
}

bool isAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Characters that stand for themselves anywhere in a shell word. "#" is only
// special at the start of a word, which bourneString handles itself; "~" is
// left out because it starts tilde expansion at the start of a word and after
// "=" or ":" in words that look like assignments.
bool isShellSafe(unsigned char c) {
    static constexpr std::string_view safe = "_-=+@#%:/.,";
    return isAsciiAlnum(c) || safe.find(static_cast<char>(c)) != std::string_view::npos;
}

// ASCII only, unlike isScannerWhitespace: the tokenizers skip a no-break space,
// stripLeadingTrailingSpaces keeps it.
bool isTrimSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The platform's "/" path form: no repeated separators and no trailing one
// (the root excepted).
std::string standardizeSlashes(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    // The loop leaves at most one slash at the end, so removing one is enough: "/a//b/" becomes
    // "/a/b", and "//" has become "/" and stays.
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

}   // namespace

// ---- Conversion and quoting ----------------------------------------------

std::string localString(const std::string& text) {
    // A C string ends at its first NUL, so the text is cut where a C interface would stop reading.
    const auto nul = text.find('\0');
    return nul == std::string::npos ? text : text.substr(0, nul);
}

BourneWord bourneString(const std::string& input) {
    const std::string text = localString(input);
    // An empty name still has to be one word.
    if (text.empty()) return BourneWord("''");

    bool needsQuotes = false;
    // "#" starts a comment at the start of a word; zsh replaces a word that
    // starts with "=" by the path of the program so named.
    bool needsBackslash = text[0] == '#' || text[0] == '=';
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // A backslash before a line feed is a line continuation that deletes
        // it; bytes above 127 may combine with a following backslash into one
        // character in a multi-byte locale. Single quotes keep both as they are.
        if (c == '\n' || c >= 0x80)
            needsQuotes = true;
        else if (!isShellSafe(c))
            needsBackslash = true;
    }
    if (needsQuotes) {
        std::string out = "'";
        for (char c : text) {
            // Nothing can be escaped inside single quotes, so the quotes are closed, an escaped
            // quote is added and they are opened again: é's becomes 'é'\''s'.
            if (c == '\'')
                out += "'\\''";
            else
                out += c;
        }
        out += '\'';
        return BourneWord(std::move(out));
    }
    if (!needsBackslash) return BourneWord(text);

    std::string out;
    out.reserve(text.size() * 2 + 1);
    // Both characters pass isShellSafe, so the loop below adds no second backslash to them.
    if (text[0] == '#' || text[0] == '=') out += '\\';
    for (char c : text) {
        if (!isShellSafe(static_cast<unsigned char>(c))) out += '\\';
        out += c;
    }
    return BourneWord(std::move(out));
}

std::string escapedCharString(const std::string& text) {
    const std::string bytes = localString(text);
    std::string buffer(bytes.size() * 2 + 1, '\0');
    // The buffer has two bytes for each input byte and one more; the answered length then cuts it
    // to what was written.
    const std::size_t n = new_escaped_string(bytes.c_str(), buffer.data(), bytes.size(), 0);
    buffer.resize(n);
    return buffer;
}

std::string quotedString(const std::string& text) {
    // A quote at the start counts as already quoted, so quoting twice changes nothing. Quotes
    // further inside are not escaped, and an empty text stays empty.
    if (text.empty() || text[0] == '"') return text;
    return "\"" + text + "\"";
}

// ---- Tokenizers ----------------------------------------------------------

StringArray tokenizeStringWithDelimiters(const std::string& text, std::string_view delimiters) {
    // With ";" as delimiter, " a ; b;;c" gives "a ", "b" and "c": white space before a token is
    // skipped, white space after it stays in it, and a run of delimiters counts as one.
    StringArray tokens;
    const auto isDelimiter = [&](char c) { return delimiters.find(c) != std::string_view::npos; };
    std::size_t pos = 0;
    for (;;) {
        // Read up to the next delimiter, after skipping white space.
        pos = skipScannerWhitespace(text, pos);
        if (pos >= text.size()) break;
        std::size_t end = pos;
        while (end < text.size() && !isDelimiter(text[end])) ++end;
        // Ends the whole scan, not just this token: "a; ;b" gives only "a".
        if (end == pos) break;   // a delimiter came first
        tokens.push_back(text.substr(pos, end - pos));
        // Skip white space, then every delimiter that follows.
        pos = skipScannerWhitespace(text, end);
        while (pos < text.size() && isDelimiter(text[pos])) ++pos;
    }
    // The answer is thus not empty even for an empty text, which comes back as its one element; a
    // caller that must tell the two apart tests the text first, as lineArrayFromTextFile does.
    if (tokens.empty()) tokens.push_back(text);
    return tokens;
}

StringArray semicolonArray(const std::string& text) { return tokenizeStringWithDelimiters(text, ";"); }
StringArray colonArray(const std::string& text) { return tokenizeStringWithDelimiters(text, ":"); }
// A carriage return is no delimiter here: "a\r\nb" gives "a\r" and "b".
StringArray lineArray(const std::string& text) { return tokenizeStringWithDelimiters(text, "\n"); }
StringArray wordArray(const std::string& text) { return tokenizeStringWithDelimiters(text, "\n\t "); }
// Tabs are scanner white space as well, so empty columns vanish: "a\t\tb" gives "a" and "b".
StringArray tabArray(const std::string& text) { return tokenizeStringWithDelimiters(text, "\t\n"); }
StringArray barArray(const std::string& text) { return tokenizeStringWithDelimiters(text, "|\n"); }

// ---- Searching -------------------------------------------------------------

bool containsString(const std::string& text, const std::string& needle, bool ignoreCase, bool /*isASCII*/) {
    // std::string::find would find an empty needle at 0; here it is contained in nothing.
    if (needle.empty()) return false;
    if (ignoreCase) return lowercaseString(text).find(lowercaseString(needle)) != std::string::npos;
    return text.find(needle) != std::string::npos;
}

bool containsString(const std::string& text, const std::string& needle) {
    return containsString(text, needle, false, true);
}

bool isContainedIn(const std::string& text, const std::string& other) { return containsString(other, text); }

bool startsWithString(const std::string& text, const std::string& prefix) {
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

bool includesPath(const std::string& text, const std::string& path) {
    // Compares bytes, not path components: "/usr/local2" includes "/usr/local". An empty path is
    // included in every text, whereas startsWithString refuses an empty prefix.
    return text.size() >= path.size() && text.compare(0, path.size(), path) == 0;
}

std::size_t indexOfCharacter(const std::string& text, char c, std::size_t start) {
    if (start > text.size()) return NSNotFound;
    const auto pos = text.find(c, start);
    // Counted from start, not from the beginning of the text: in "a:b:c" with start 2 the colon at
    // 3 gives 1.
    return pos == std::string::npos ? NSNotFound : pos - start;
}

std::size_t indexOfCharacter(const std::string& text, char c) { return indexOfCharacter(text, c, 0); }

std::optional<std::string> stringToCharsInSet(const std::string& text, std::string_view set) {
    const auto pos = text.find_first_of(set);
    // No character of the set gives no value; one in first place gives an empty string.
    if (pos == std::string::npos) return std::nullopt;
    return text.substr(0, pos);
}

std::optional<std::string> stringToChar(const std::string& text, char c) {
    return stringToCharsInSet(text, std::string_view(&c, 1));
}

long long hexValue(const std::string& text) {
    if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') {
        std::string digits = text.substr(2);
        // Keeping the last eight digits holds the value within 32 bits: "0x123456789" gives
        // 0x23456789.
        if (digits.size() > 8) digits = digits.substr(digits.size() - 8);
        unsigned long long value = 0;
        for (char c : digits) {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                break;
            value = value * 16 + static_cast<unsigned>(d);
        }
        return static_cast<long long>(value);
    }
    // Any other text is read as decimal, "0X10" with a capital X included, which gives 0.
    return intValue(text);
}

bool hasDigits(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isUpperAscii(const std::string& text) {
    // True for a byte of 128 or above, that is, text outside ASCII; capital letters play no part.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 128; });
}

bool isEmpty(const std::string& text) { return text.empty(); }
bool isNotEmpty(const std::string& text) { return !text.empty(); }

bool isEqualToStringIgnoreCase(const std::string& a, const std::string& b) {
    return lowercaseString(a) == lowercaseString(b);
}

platform::ClassRegistry::Factory classValue(const std::string& name) {
    // An unknown name gives an empty factory, which the caller can test before calling it. The
    // lambda holds its own copy of the name and looks the class up again on each call.
    if (!platform::ClassRegistry::shared().contains(name)) return {};
    return [name] { return platform::ClassRegistry::shared().make(name); };
}

platform::Selector selectorValue(const std::string& name) { return platform::Selector(name, {}); }

std::string lowercaseString(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const CodePoint cp = decodeAt(text, i);
        // Invalid bytes are copied unchanged. A lower-case character may take a different number
        // of bytes, so a position found in the result need not fit the original text.
        if (cp.valid)
            platform::appendUTF8(out, toLower(cp.value));
        else
            out += text[i];
        i += cp.length;
    }
    return out;
}

int caseInsensitiveCompare(const std::string& a, const std::string& b) {
    // For valid UTF-8 this is the order of code points, not that of a language: "Z" comes before
    // "ä".
    const int r = lowercaseString(a).compare(lowercaseString(b));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Reads optional white space, one sign and the digits up to the first other character: " -12abc"
// gives -12, "abc" gives 0.
int intValue(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isTrimSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Stops the value from overflowing on long digit runs. The limit is one above INT_MAX so
        // that "-2147483648" still reaches INT_MIN; without the minus sign the clamp brings it
        // down to INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// ---- Trimming --------------------------------------------------------------

std::string stripLeadingTrailingSpaces(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && isTrimSpace(text[b])) ++b;
    while (e > b && isTrimSpace(text[e - 1])) --e;
    if (b == 0 && e == text.size()) return text;
    return text.substr(b, e - b);
}

std::string stripParentheses(const std::string& text) {
    const auto open = text.find('(');
    if (open == std::string::npos) return text;
    std::string out = text;
    out.erase(open, 1);
    // Searches from the start, not for the matching parenthesis: "(a(b))" gives "a(b)", and in "a)
    // (b" the one before the opening goes, giving "a b".
    const auto close = out.find(')');
    if (close != std::string::npos) out.erase(close, 1);
    return out;
}

// ---- Paths with a one-byte separator ---------------------------------------

StringArray pathComponentsWithSeparator(const std::string& path, char separator) {
    StringArray components;
    if (path.empty()) return components;
    std::size_t start = 0;
    if (path[0] == separator) {
        components.emplace_back(1, separator);
        start = 1;
    }
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] != separator) continue;
        // Repeated separators leave i equal to start and add nothing: "/a//b/" gives "/", "a" and
        // "b".
        if (i > start) components.push_back(path.substr(start, i - start));
        start = i + 1;
    }
    if (start < path.size()) components.push_back(path.substr(start));
    return components;
}

std::string stringByDeletingLastPathComponent(const std::string& path, char separator) {
    if (separator == '/') {
        std::string parent = stringByDeletingLastPathComponent(path);
        // A bare name gives "/" here but "" from the form without a separator, so
        // _createEmptyFileAtPath needs a full path to put its dummy beside the target.
        return parent.empty() ? "/" : parent;
    }
    if (path.size() <= 1) return std::string(1, separator);
    for (std::size_t i = path.size(); i-- > 0;) {
        if (path[i] != separator) continue;
        // Only the very last byte is passed over: with ":" as separator, ":a:b:" gives ":a".
        if (i == path.size() - 1) continue;   // a trailing separator
        if (i == 0) return std::string(1, separator);
        return path.substr(0, i);
    }
    return "";
}

std::string stringByAppendingPathComponent(const std::string& path, const std::string& component, char separator) {
    if (separator == '/') return stringByAppendingPathComponent(path, component);
    // An empty path stays empty here, whereas the "/" form answers the component.
    if (path.empty()) return "";
    if (component.empty()) return path;
    if (path.back() == separator) return path + component;
    return path + separator + component;
}

std::string lastPathComponent(const std::string& path, char separator) {
    if (separator == '/') return lastPathComponent(path);
    if (path.empty()) return "";
    if (path.size() == 1 && path[0] == separator) return path;
    std::size_t end = path.size();
    if (path[end - 1] == separator) --end;
    // The search starts before a trailing separator, which is not part of the name: ":a:b:" gives
    // "b".
    const auto pos = path.rfind(separator, end == 0 ? 0 : end - 1);
    if (pos == std::string::npos) return path.substr(0, end);
    return path.substr(pos + 1, end - pos - 1);
}

bool isValidPathWithSeparator(const std::string& path, char separator) {
    const auto u = static_cast<unsigned char>(separator);
    // A separator outside 1 to 127 counts as "/".
    if (u == 0 || u > 127) separator = '/';
    return !path.empty() && path[0] == separator;
}

bool isValidPath(const std::string& path) { return isValidPathWithSeparator(path, '/'); }

std::string lastPathComponent(const std::string& path) {
    if (path.empty()) return "";
    // A bare name (as every entry's) is its own last component.
    if (path.find('/') == std::string::npos) return path;
    const std::string p = standardizeSlashes(path);
    if (p == "/") return p;
    const auto pos = p.rfind('/');
    // Tidying can remove the only slash: "a/" has become "a" and is answered whole.
    return pos == std::string::npos ? p : p.substr(pos + 1);
}

std::string stringByDeletingLastPathComponent(const std::string& path) {
    const std::string p = standardizeSlashes(path);
    if (p.empty() || p == "/") return p;
    const auto pos = p.rfind('/');
    if (pos == std::string::npos) return "";
    if (pos == 0) return "/";
    return p.substr(0, pos);
}

std::string stringByAppendingPathComponent(const std::string& path, const std::string& component) {
    if (path.empty()) return standardizeSlashes(component);
    if (component.empty()) return standardizeSlashes(path);
    return standardizeSlashes(path + "/" + component);
}

std::string pathExtension(const std::string& path) {
    if (path.find('/') == std::string::npos) {
        // A bare name, read where it is.
        const auto dot = path.rfind('.');
        // A dot in first place starts a hidden name, not an extension: ".profile" gives "",
        // "a.tar.gz" gives "gz".
        if (dot == std::string::npos || dot == 0) return "";
        return path.substr(dot + 1);
    }
    // Taking the name first keeps a dot in a folder out of it: "/a.b/c" has no extension.
    const std::string name = lastPathComponent(path);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name == "/") return "";
    return name.substr(dot + 1);
}

// ---- Display ---------------------------------------------------------------

const std::string& ellipsisString() {
    static const std::string ellipsis = "\xE2\x80\xA6";
    return ellipsis;
}

namespace {

// Character index of an ellipsis above position 0, or -1.
long ellipsisIndex(const std::vector<std::size_t>& offsets, const std::string& text) {
    // find answers a byte position but the callers need a character index, so it is looked up in
    // offsets: in "é…" byte 2 is character 1.
    const std::size_t at = text.find(ellipsisString());
    if (at == std::string::npos) return -1;
    // The first ellipsis; only one standing after the first character counts.
    for (std::size_t i = 1; i + 1 < offsets.size(); ++i)
        if (offsets[i] == at) return static_cast<long>(i);
    return -1;
}

}   // namespace

// Cuts from the middle outwards until each side fits half the width. With each character 1 wide
// and a width of 10, "abcdefghijklmnop" gives "abcde…lmnop"; the ellipsis is not counted in the
// width.
std::string reduceToLength(const std::string& text, double width, const TextWidthFunction& widthOf) {
    const double half = width / 2.0;
    if (width < 10.0) return "";
    const auto offsets = characterOffsets(text);
    const std::size_t count = offsets.size() - 1;

    std::size_t leftEnd, rightStart;   // in characters
    const long e = ellipsisIndex(offsets, text);
    if (e > 0) {
        leftEnd = static_cast<std::size_t>(e);
        // Leaves the old ellipsis out of both sides, so shortening a text again does not add a
        // second one.
        rightStart = leftEnd + 1;
    } else {
        leftEnd = count / 2;
        rightStart = leftEnd;
    }
    const auto slice = [&](std::size_t from, std::size_t to) {
        return text.substr(offsets[from], offsets[to] - offsets[from]);
    };

    bool shortened = false;
    std::string left = slice(0, leftEnd);
    // Two characters stay on each side however wide they are, so the result may exceed the width.
    while (widthOf(left) > half && leftEnd > 2) {
        --leftEnd;
        left = slice(0, leftEnd);
        shortened = true;
    }
    std::string right = slice(rightStart, count);
    while (widthOf(right) > half && count - rightStart > 2) {
        ++rightStart;
        right = slice(rightStart, count);
        shortened = true;
    }
    // Neither side was cut, so the text is answered with any ellipsis it had.
    if (!shortened) return text;
    return left + ellipsisString() + right;
}

std::string reduceBeginningToLength(const std::string& text, double width, const TextWidthFunction& widthOf) {
    if (width < 10.0) return "";
    if (widthOf(text) < width - 3.0) return text;
    // With each character and the ellipsis 1 wide and a width of 12, 8 remain: "abcdefghijkl"
    // becomes "…efghijkl".
    const double available = width - 3.0 - widthOf(ellipsisString());
    const auto offsets = characterOffsets(text);
    const std::size_t count = offsets.size() - 1;
    std::size_t start = 0;
    const long e = ellipsisIndex(offsets, text);
    // Everything up to an earlier ellipsis goes with it, so that only the new one stands in the
    // result.
    if (e > 0) start = static_cast<std::size_t>(e) + 1;
    while (widthOf(text.substr(offsets[start])) > available) {
        ++start;
        // No character fits; stopping here also keeps start within offsets.
        if (start >= count) return "";
    }
    return ellipsisString() + text.substr(offsets[start]);
}

}   // namespace tessaray
