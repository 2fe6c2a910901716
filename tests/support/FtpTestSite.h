// Brimfile's window tests on a test FTP server: the site that logs in to
// it, and a count of the commands it received.
#pragma once

#include "brimfile/ui/CServerInfo.h"
#include "support/FtpTestServer.h"

#include <algorithm>
#include <string>

namespace brimfile {

// A site named `name` on `server`, with the server's user and password.
inline CServerInfo Site(const FtpTestServer& server, const char* name = "Scripted") {
    CServerInfo site;
    site.fName = name;
    site.fAddr = server.Address().c_str();
    site.fUser = server.User().c_str();
    site.fPass = server.Password().c_str();
    return site;
}

// How many of the commands `server` received begin with `start`: "STOR"
// counts every upload, "CWD /sub" the changes to that folder.
inline int Count(const FtpTestServer& server, const std::string& start) {
    const std::vector<std::string> lines = server.ReceivedCommands();
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
}

}   // namespace brimfile
