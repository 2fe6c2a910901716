// What the local site's URL download knows of the outside download tool:
// which URLs and names may reach it, its argument vector, and the progress
// table it writes. The tool is a user default (TYDownloadAgent); the
// download itself runs as op 59 of TYLocalConnection.
//
// The tool is given, in this order: the URL; "-o" and the new file name, or
// "-O" (the name is the URL's own); "-C" and the offset to resume from; "-x"
// and a proxy. It writes a header line holding "Speed" and then progress
// lines of 12 fields: the percent done, the total size ("10.5M"), ..., the
// time left, ...
#pragma once

#include "platform/core/URL.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaray {

class TYDownloadAgent {
public:
    // Whether the URL may be given to the tool: an http, https or ftp URL
    // with a host. Anything else (no scheme, "file:", a text starting with
    // "-") never reaches it.
    static bool acceptsURL(const std::optional<platform::URLParts>& url);
    // Whether a name can be the downloaded file's name in the download
    // folder: one path component, neither "." nor "..", without NUL.
    static bool isFileName(const std::string& name);
    // The name the download gets without a new name: the last component of
    // the URL's path as written (the tool keeps its escapes and drops the
    // query).
    static std::string fileNameOf(const platform::URLParts& url);
    // The URL as it may be shown or logged: a password shows as "***". A
    // text that is no URL is shown as it is.
    static std::string displayText(const std::string& url);

    // The proxy for a URL of the scheme, from the user defaults: for "ftp"
    // with the firewall toolkit in use (TYUseFirewallToolkit)
    // TYFTPProxyServer and TYDefaultFTPFirewallPort; for "http" with
    // TYUseHTTPProxy TYHTTPProxyServer and TYDefaultHTTPProxyPort. "host:port",
    // the bare host when the port text is empty, "" when none applies.
    static std::string proxyFor(const std::string& scheme);

    // The tool's argument vector; [0] is the last path component of the
    // tool's path. A resume offset above 1 is passed as its whole part.
    // For curl, a URL with a password is given without its user part, and
    // "-K -" makes curl read the user and password from its standard input
    // (configText), where no other user can read them.
    static std::vector<std::string> argumentVector(const std::string& agentPath, const std::string& url,
                                                   const std::string& newName, double resumeLocation,
                                                   const std::string& proxy);

    // What the tool reads on its standard input: for curl and a URL with a
    // password, the config line 'user = "user:password"' (escapes removed,
    // quoted for curl's config); "" otherwise.
    static std::string configText(const std::string& agentPath, const std::string& url);

    // One progress line of the tool's table.
    struct Progress {
        int percent = 0;        // field 1
        double size = 0;        // field 2, in bytes
        std::string timeLeft;   // field 11
    };
    // The progress in a piece of the tool's output (after its header): its
    // last line, lines ending at "\n" or "\r". Nothing when that line is at
    // most one character long, has not exactly 12 fields (split at spaces,
    // tabs and line ends), or its size field has no number. The size is the
    // whole-number part times 1024 for "k", 1048576 for "m" and 1073741824
    // for "g" (either case).
    static std::optional<Progress> parseProgress(const std::string& chunk);
};

}   // namespace tessaray
