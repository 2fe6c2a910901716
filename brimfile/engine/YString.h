// The engine's text: one owned, NUL-terminated 8-bit buffer, UTF-8 like the
// system's names (a server's names keep their bytes as the server sent them,
// Mac Roman servers' names read as UTF-8 when they arrive). Never null after
// construction; copies are deep.
#pragma once

#include <string>
#include <string_view>

namespace brimfile {

class YString {
public:
    // From a C text, from index start (-1: 0) and count bytes (-1: the rest);
    // both are cut to the text. A null text gives the empty text.
    YString(const char* text = nullptr, int start = -1, int count = -1);
    YString(const YString& other) = default;
    YString(YString&& other) noexcept = default;
    ~YString() = default;

    YString& operator=(const YString& other);
    YString& operator=(YString&& other) noexcept = default;
    YString& operator=(const char* text);   // null: the empty text

    // From platform (UTF-8) text, taken as it is; a null text gives the
    // empty text.
    YString& SetUTF8(const char* utf8);
    // The text to show: valid UTF-8 as it is; each byte that is no part of
    // a UTF-8 character (a name of a server in another encoding) becomes
    // the Latin-1 character of its value.
    std::string UTF8() const;

    YString& operator+=(const char* text);
    YString& operator+=(const YString& text) { return *this += text.c_str(); }

    YString Left(int n) const;
    YString Right(int n) const;
    int Find(char c) const;
    int FindRev(char c) const;

    // Removes control characters and spaces (codes below 33) at both ends.
    YString& TrimWhite();
    // Removes one trailing "/".
    YString& RemoveFinishedSlash();
    // Appends the separator unless the text ends with its first character.
    YString& AddFinishedSlash(const char* separator);
    // After RemoveFinishedSlash, keeps the text after the last "/".
    YString& ExtractFileName();

    const char* c_str() const { return fText.c_str(); }
    int Length() const { return static_cast<int>(fText.size()); }
    bool IsEmpty() const { return fText.empty(); }
    std::string_view View() const { return fText; }

    friend bool operator==(const YString& a, const YString& b) { return a.fText == b.fText; }
    friend bool operator==(const YString& a, const char* b) { return a.fText == (b ? b : ""); }

private:
    std::string fText;
};

YString operator+(const YString& a, const YString& b);
YString operator+(const YString& a, const char* b);
YString operator+(const char* a, const YString& b);

}   // namespace brimfile
