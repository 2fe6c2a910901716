/*
 * Packs four-character codes into integers and back, and reads and writes typed entries of a
 * preferences dictionary. The getters treat an entry of the wrong type like a missing one. GetSpec
 * and SetSpec build on them to keep a file location under several keys that share a prefix.
 */
#include "brimfile/ui/DictFunctions.h"

namespace brimfile {

std::uint32_t StrToUInt32(const char* text) {
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
        // At the terminator the pointer stops moving, so the remaining bytes are 0: "ab" gives
        // 0x61620000. The unsigned cast keeps bytes above 127 from spreading sign bits over the
        // code.
        unsigned char c = (text && *text) ? static_cast<unsigned char>(*text++) : 0;
        code = (code << 8) | c;
    }
    return code;
}

// The result is always four bytes long and may contain zero bytes, so use its size rather than
// c_str().
std::string UInt32ToStr(std::uint32_t code) {
    std::string text(4, '\0');
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return text;
}

// A stored number is cut to its low 16 bits: 40000 arrives as -25536.
void GetNumber16(const platform::Dictionary& dict, const char* key, std::int16_t& value, std::int16_t def) {
    auto it = dict.find(key);
    if (it != dict.end() && it->second.isNumber())
        value = static_cast<std::int16_t>(static_cast<std::uint16_t>(it->second.integerValue()));
    else if (def != kNoDefault)
        value = def;
}

std::int32_t GetNumber32(const platform::Dictionary& dict, const char* key) {
    auto it = dict.find(key);
    if (it == dict.end() || !it->second.isNumber()) return 0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(it->second.integerValue()));
}

void SetNumber16(platform::Dictionary& dict, const char* key, std::int16_t value) { dict[key] = int(value); }

void SetNumber32(platform::Dictionary& dict, const char* key, std::int32_t value) { dict[key] = int(value); }

YString GetString(const platform::Dictionary& dict, const char* key) {
    YString text;
    auto it = dict.find(key);
    if (it != dict.end() && it->second.isString()) text.SetUTF8(it->second.asString().c_str());
    return text;
}

void SetString(platform::Dictionary& dict, const char* key, const YString& value) { dict[key] = value.UTF8(); }

namespace {

std::string lastComponent(const std::string& path) {
    // Trailing slashes go first, so "/a/b//" gives "b".
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

}   // namespace

// The name entry only shows that a location was stored; its text is not used. Volume and path are
// replaced only where present, so the caller may preset both.
bool GetSpec(const platform::Dictionary& dict, const YString& prefix, FSSpec& spec) {
    const std::string p = prefix.UTF8();
    auto name = dict.find(p + "N");
    if (name == dict.end() || !name->second.isString()) return false;
    GetNumber16(dict, (p + "V").c_str(), spec.vRefNum, kNoDefault);
    auto path = dict.find(p + "Path");
    if (path != dict.end() && path->second.isString()) spec.path = path->second.asString();
    return true;
}

// The name is written even for an empty path, so GetSpec will find the entry.
bool SetSpec(platform::Dictionary& dict, const YString& prefix, const FSSpec& spec) {
    const std::string p = prefix.UTF8();
    // The name is kept as the file system has it.
    dict[p + "N"] = spec.path.empty() ? std::string() : lastComponent(spec.path);
    SetNumber16(dict, (p + "V").c_str(), spec.vRefNum);
    SetNumber32(dict, (p + "P").c_str(), 0);
    dict[p + "Path"] = spec.path;
    return true;
}

}   // namespace brimfile
