/*
 * Builds ftp and file addresses, escaping path and user byte by byte; the host is inserted as it
 * is.
 */
#include "brimfile/ui/UrlFunctions.h"

#include "brimfile/engine/MacRoman.h"
#include "brimfile/ui/CServerInfo.h"

namespace brimfile {

namespace {

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}   // namespace

std::string PercentEncoded(std::string_view bytes, bool keepSlash) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // Unsigned, so that the shift below gives an index from 0 to 15; a space (0x20) becomes
        // "%20".
        const auto c = static_cast<unsigned char>(ch);
        if (Unreserved(c) || (keepSlash && c == '/')) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string FtpAddress(const CServerInfo& site, std::string_view path) {
    std::string serverPath(path);
    // Converted before escaping, because the escapes carry the server's bytes: "é" becomes "%8E"
    // here, but "%C3%A9" on a Unicode site.
    if (!site.fUnicode) serverPath = MacRoman::FromUTF8Lossy(serverPath);
    std::string address = "ftp://" + PercentEncoded(site.fUser.UTF8(), false) + "@" + site.fAddr.UTF8();
    // Either way two slashes follow the host: "/pub" and "pub" both end in "//pub".
    address += (!serverPath.empty() && serverPath.front() == '/') ? "/" : "//";
    address += PercentEncoded(serverPath, true);
    return address;
}

std::string FileAddress(std::string_view path) { return "file://localhost" + PercentEncoded(path, true); }

}   // namespace brimfile
