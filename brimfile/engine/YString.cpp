/*
 * Implements the engine's text on a std::string. Lengths and positions count bytes, not
 * characters, so Left and Right can cut a UTF-8 character in two. The editing methods change the
 * text in place and return it for chaining, while Left, Right and operator+ build new texts. Bytes
 * are stored unchecked; UTF8() is where invalid ones are converted, in the returned copy only.
 */
#include "brimfile/engine/YString.h"

#include "platform/core/TextEncoding.h"

#include <cstring>

namespace brimfile {

YString::YString(const char* text, int start, int count) {
    if (!text) return;
    int length = static_cast<int>(std::strlen(text));
    // With "abcdef", start 4 and count 10, from is 4, rest is 2 and the result is "ef"; a start
    // past the end gives the empty text.
    int from = start < 0 ? 0 : (start < length ? start : length);
    int rest = length - from;
    int n = count < 0 ? rest : (count < rest ? count : rest);
    fText.assign(text + from, static_cast<std::size_t>(n));
}

YString& YString::operator=(const YString& other) {
    if (this != &other) fText = other.fText;
    return *this;
}

YString& YString::operator=(const char* text) {
    if (!text)
        fText.clear();
    else
        fText = text;
    return *this;
}

YString& YString::SetUTF8(const char* utf8) {
    if (!utf8)
        fText.clear();
    else
        fText = utf8;
    return *this;
}

namespace {
// The length of the UTF-8 character at the start of the text, 0 when the
// bytes there are none.
std::size_t CharacterLength(const unsigned char* p, std::size_t left) {
    const unsigned char b = p[0];
    std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || n > left) return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    // The bit tests above accept overlong forms such as C0 80, so the full validator decides last.
    return platform::TextEncoding::isValidUTF8(std::string_view(reinterpret_cast<const char*>(p), n)) ? n : 0;
}
}   // namespace

std::string YString::UTF8() const {
    if (platform::TextEncoding::isValidUTF8(fText)) return fText;
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(fText.data());
    const std::size_t size = fText.size();
    for (std::size_t i = 0; i < size;) {
        std::size_t n = CharacterLength(p + i, size - i);
        if (n) {
            out.append(reinterpret_cast<const char*>(p + i), n);
            i += n;
        } else {
            // Only bytes from 0x80 up get here, and each fits in two UTF-8 bytes: 0xE9 gives 0xC3
            // and 0xA9.
            out += static_cast<char>(0xC0 | (p[i] >> 6));
            out += static_cast<char>(0x80 | (p[i] & 0x3F));
            ++i;
        }
    }
    return out;
}

YString& YString::operator+=(const char* text) {
    if (text) fText += std::string(text);
    return *this;
}

// A negative n becomes 0 because the constructor would read a negative count as "the rest".
YString YString::Left(int n) const { return YString(fText.c_str(), 0, n < 0 ? 0 : n); }

YString YString::Right(int n) const {
    if (n <= 0) return YString();
    int length = Length();
    return YString(fText.c_str(), n >= length ? 0 : length - n);
}

int YString::Find(char c) const {
    auto at = fText.find(c);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int YString::FindRev(char c) const {
    auto at = fText.rfind(c);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

YString& YString::TrimWhite() {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and the ends of
    // UTF-8 names would be trimmed away.
    auto white = [](char c) { return static_cast<unsigned char>(c) < 33; };
    std::size_t begin = 0, end = fText.size();
    while (begin < end && white(fText[begin])) ++begin;
    while (end > begin && white(fText[end - 1])) --end;
    fText = fText.substr(begin, end - begin);
    return *this;
}

YString& YString::RemoveFinishedSlash() {
    if (!fText.empty() && fText.back() == '/') fText.pop_back();
    return *this;
}

YString& YString::AddFinishedSlash(const char* separator) {
    if (!separator || !*separator) return *this;
    // An empty text gets the separator too, so "" with "/" becomes "/".
    if (fText.empty() || fText.back() != separator[0]) fText += separator;
    return *this;
}

// "/pub/docs/" gives "docs", and "/" gives the empty text; a text without a slash stays whole.
YString& YString::ExtractFileName() {
    RemoveFinishedSlash();
    auto at = fText.rfind('/');
    if (at != std::string::npos) fText.erase(0, at + 1);
    return *this;
}

YString operator+(const YString& a, const YString& b) {
    YString r(a);
    r += b.c_str();
    return r;
}

YString operator+(const YString& a, const char* b) {
    YString r(a);
    r += b;
    return r;
}

YString operator+(const char* a, const YString& b) {
    YString r(a);
    r += b.c_str();
    return r;
}

}   // namespace brimfile
