// Extension methods on the platform's string type (UTF-8 std::string): the
// byte-string form handed to the file system, shells and servers, quoting for
// Bourne shell command lines, tokenizers, separator-aware path helpers,
// width-based shortening for display and small tests.
//
// Positions and lengths are counted in bytes, except the display shortening,
// which never cuts a character in two. Every function is stateless apart from
// tables built once on first use; any thread may call them.
#pragma once

#include "platform/core/ClassRegistry.h"
#include "platform/core/Selector.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaray {

using StringArray = std::vector<std::string>;

// The not-found position of the string type.
inline constexpr std::size_t NSNotFound = std::string::npos;

// ---- Conversion and quoting ----------------------------------------------

// The NUL-terminated byte string of the text for the file system, shells and
// servers. Names are stored as given on Linux, so this is the text's own
// UTF-8 bytes, up to (not including) any NUL byte, which no C string can hold.
std::string localString(const std::string& text);

// A text quoted as exactly one shell word. Only bourneString makes one, and
// it does not turn back into a plain string by itself: a command line takes
// it where a quoted word belongs, a word cannot be quoted a second time, and
// a path cannot stand where a word is expected without being quoted.
class BourneWord {
public:
    const std::string& text() const { return text_; }
    bool operator==(const BourneWord&) const = default;

private:
    friend BourneWord bourneString(const std::string& text);
    explicit BourneWord(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

// The text as exactly one word that every Bourne-compatible shell, interactive
// or not, reads back as the original bytes. Plain names of letters, digits
// and "_-=+@#%:/.," come back unchanged; other ASCII names get a backslash in
// front of each character that needs one (a leading "#", a leading "=" and
// every "~" included); a name holding a line feed or bytes above 127 is put
// in single quotes. The empty text gives ''. A name that begins with "-"
// stays bare: commands put "--" before the names they take.
BourneWord bourneString(const std::string& text);

// The escaped form of localString: a backslash before white space, control
// and high-bit characters (see new_escaped_string in TYFunctions.h).
std::string escapedCharString(const std::string& text);

// The text itself when empty or starting with a double quote, else the text
// between two double quotes.
std::string quotedString(const std::string& text);

// ---- Tokenizers ----------------------------------------------------------

// Splits at runs of the delimiter bytes; leading white space of each token is
// dropped, trailing white space kept. Stops at a delimiter that follows white
// space after a delimiter run. No token at all gives an array holding the
// whole text.
StringArray tokenizeStringWithDelimiters(const std::string& text, std::string_view delimiters);
StringArray semicolonArray(const std::string& text);   // ";"
StringArray colonArray(const std::string& text);       // ":"
StringArray lineArray(const std::string& text);        // "\n"
StringArray wordArray(const std::string& text);        // "\n\t "
StringArray tabArray(const std::string& text);         // "\t\n"
StringArray barArray(const std::string& text);         // "|\n"

// ---- Searching -------------------------------------------------------------

// Whether needle occurs in text. ignoreCase folds letter case; the search is
// always literal (isASCII is accepted for the callers' sake).
bool containsString(const std::string& text, const std::string& needle, bool ignoreCase, bool isASCII);
bool containsString(const std::string& text, const std::string& needle);
// Whether text occurs in other.
bool isContainedIn(const std::string& text, const std::string& other);
// Whether text starts with a non-empty prefix.
bool startsWithString(const std::string& text, const std::string& prefix);
// Whether text is at least as long as path and begins with it (no separator check).
bool includesPath(const std::string& text, const std::string& path);
// Position of c at or after start, counted from start; NSNotFound when absent.
std::size_t indexOfCharacter(const std::string& text, char c, std::size_t start);
std::size_t indexOfCharacter(const std::string& text, char c);
// The text before the first byte of the set; none when no byte of the set occurs.
std::optional<std::string> stringToCharsInSet(const std::string& text, std::string_view set);
std::optional<std::string> stringToChar(const std::string& text, char c);
// "0x..." read as hexadecimal (the last 8 digits when there are more), else
// the decimal value of the text's leading number (0 when there is none).
long long hexValue(const std::string& text);
bool hasDigits(const std::string& text);
// Whether any byte is 128 or above.
bool isUpperAscii(const std::string& text);
bool isEmpty(const std::string& text);
bool isNotEmpty(const std::string& text);
bool isEqualToStringIgnoreCase(const std::string& a, const std::string& b);
// The class of that name: a factory making new objects of the class
// registered under the name (ClassRegistry); empty when none is.
platform::ClassRegistry::Factory classValue(const std::string& name);
// The selector of that name. It carries the name only (what deferred calls,
// cancelling and menu validation compare) and performs nothing.
platform::Selector selectorValue(const std::string& name);

// The platform string's own case handling that these helpers rest on:
// lower case (full Unicode case mapping) and case-insensitive comparison
// (-1, 0 or 1).
std::string lowercaseString(const std::string& text);
int caseInsensitiveCompare(const std::string& a, const std::string& b);
// The platform string's decimal reading: leading white space, an optional
// sign and digits; 0 when there is no number; clamped to the int range.
int intValue(const std::string& text);

// ---- Trimming --------------------------------------------------------------

// Without leading and trailing space, tab, LF, VT, FF and CR.
std::string stripLeadingTrailingSpaces(const std::string& text);
// Without the first "(" and the first ")".
std::string stripParentheses(const std::string& text);

// ---- Paths with a one-byte separator ---------------------------------------

// With '/' these keep the platform's own path rules (repeated and trailing
// separators do not make empty components).
StringArray pathComponentsWithSeparator(const std::string& path, char separator);
std::string stringByDeletingLastPathComponent(const std::string& path, char separator);
std::string stringByAppendingPathComponent(const std::string& path, const std::string& component, char separator);
std::string lastPathComponent(const std::string& path, char separator);
bool isValidPathWithSeparator(const std::string& path, char separator);
bool isValidPath(const std::string& path);

// The platform's own "/" path methods.
std::string lastPathComponent(const std::string& path);
std::string stringByDeletingLastPathComponent(const std::string& path);
std::string stringByAppendingPathComponent(const std::string& path, const std::string& component);
// The extension after the last "." of the last component ("" when none).
std::string pathExtension(const std::string& path);

// ---- Display ---------------------------------------------------------------

// Measures the width of a text in points in some font.
using TextWidthFunction = std::function<double(const std::string&)>;

// The single-character ellipsis U+2026 in UTF-8.
const std::string& ellipsisString();

// Shortened in the middle with an ellipsis so that each half fits half the width.
std::string reduceToLength(const std::string& text, double width, const TextWidthFunction& widthOf);
// Shortened at the beginning with a leading ellipsis to fit the width.
std::string reduceBeginningToLength(const std::string& text, double width, const TextWidthFunction& widthOf);

}   // namespace tessaray
