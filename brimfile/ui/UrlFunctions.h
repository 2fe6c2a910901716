// Addresses of remote and local items as the clipboard carries them: ftp://
// and file:// addresses whose names are percent-encoded, so that other
// programs (curl, a file manager) read back the very names.
#pragma once

#include <string>
#include <string_view>

namespace brimfile {

class CServerInfo;

// Every byte but the unreserved characters (letters, digits, "-", ".", "_",
// "~") becomes "%" and two upper-case hexadecimal digits; "/" stays too when
// keepSlash is set. The bytes are taken as they are: a name in UTF-8 encodes
// its UTF-8, a name in another encoding its own bytes.
std::string PercentEncoded(std::string_view bytes, bool keepSlash);

// "ftp://", the site's user (encoded), "@", the site's address (host and
// port as stored), then "/" and the path (its slashes kept). A path without
// a leading slash is relative to the log-in folder and gets "//" before it,
// as the path of an ftp:// address is read from the log-in folder. The
// path is as the engine keeps it and goes to the server as its bytes: in
// Mac Roman for a site without Unicode names.
std::string FtpAddress(const CServerInfo& site, std::string_view path);

// "file://localhost" and the encoded bytes of an absolute local path.
std::string FileAddress(std::string_view path);

}   // namespace brimfile
