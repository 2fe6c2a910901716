// Splitting an absolute URL, "scheme://user:password@host:port/path?query#fragment",
// into its parts. The text is split at its delimiters first and the percent
// escapes of each part are removed afterwards, so an escaped "@", ":" or "/"
// in a user name or password never splits anything.
//
//   auto url = platform::splitURL("ftp://me:s%40cret@ftp.example.com:2121/pub/a.tgz");
//   // url->scheme "ftp", user "me", password "s@cret", host "ftp.example.com",
//   // port "2121", path "/pub/a.tgz"
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

struct URLParts {
    std::string scheme;         // lower case
    std::string user;           // escapes removed
    std::string password;       // escapes removed
    bool hasUser = false;       // a user part was given (possibly empty)
    bool hasPassword = false;   // a ":" followed the user
    std::string host;           // escapes removed; an IPv6 literal without its brackets
    std::string port;           // the digits as written; "" when none
    std::string path;           // escapes removed; "" when none
    std::string encodedPath;    // the path as written
    std::string query;          // after "?", as written; "" when none
    std::string fragment;       // after "#", as written; "" when none
    std::string text;           // the whole URL as given

    // The last component of the path as written (escapes kept, no query
    // or fragment); "" when the path is empty or ends with "/".
    std::string lastEncodedPathComponent() const;
    // The URL as given, except that a password shows as "***"
    // ("ftp://me:***@host/x"); a URL without a password is unchanged.
    std::string maskedText() const;
    // The URL as given without its password ("ftp://me@host/x"); a URL
    // without a password is unchanged.
    std::string textWithoutPassword() const;

    // Where the authority's host begins in text (after the user part).
    std::size_t hostOffset = 0;
};

// The parts of an absolute URL with an authority ("scheme:" then "//").
// Nothing for a text without a scheme or without "//", a port that is not
// a number up to 65535, an unclosed "[", or any control character (NUL
// included) anywhere in the text.
std::optional<URLParts> splitURL(std::string_view text);
// The same, and when it gives nothing, why ("port out of range", "unclosed
// [", ...) in `problem`.
std::optional<URLParts> splitURL(std::string_view text, std::string* problem);

// Where the password of a text written as a URL lies (first byte, length),
// found by the delimiters alone, so also in a text that splitURL refuses;
// nothing when it holds no password.
std::optional<std::pair<std::size_t, std::size_t>> passwordRange(std::string_view text);
// The text with its password (passwordRange) shown as "***".
std::string maskPassword(std::string_view text);

// The text with every "%" followed by two hexadecimal digits replaced by
// that byte; any other "%" stays as it is.
std::string removePercentEscapes(std::string_view text);

}   // namespace platform
