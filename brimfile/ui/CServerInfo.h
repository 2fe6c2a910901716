// One site: an FTP server with its log-in and connection settings. The
// main window keeps the record of the site it is connected to; the site
// list, the quick-connect dialog and the site editor build and edit them.
// The password is in clear only while in memory.
#pragma once

#include "brimfile/engine/MacFSTypes.h"
#include "brimfile/engine/YString.h"

#include <cstdint>

namespace brimfile {

struct Shortcut;

class CServerInfo {
public:
    YString fName;   // the key of the site list (letter case counts)
    YString fAddr;   // host, optionally ":" and a port
    YString fUser;
    YString fPass;
    YString fAcct;
    YString fRemote;                                  // remote folder opened after the log-in
    FSSpec fLocal = FSSpec::Special(FSSpec::kNone);   // local folder shown while connected
    std::int16_t fPassive = 0;
    std::int16_t fUseProxy = 0;
    std::int16_t fRemember = 0;
    // The server names its files in UTF-8 (the usual case); 0: in Mac Roman.
    std::int16_t fUnicode = 1;
    std::int16_t fKeepAlive = 0;
    std::int16_t fKeepSec = 90;
    YString fProxy;   // proxy address

    // An imported bookmark gives the name, address (its host), user,
    // password and remote folder (its path); the rest stays.
    CServerInfo& operator=(const Shortcut& bookmark);

    // The host of the address: up to the first ':' unless that ':' is the
    // first character.
    YString Host() const;
    // The port part of the address: from the first ':' to the end (with the
    // ':'), unless that ':' is the first character; "" without one.
    YString PortPart() const;
};

}   // namespace brimfile
