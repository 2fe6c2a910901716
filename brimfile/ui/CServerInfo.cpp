/*
 * Fills a site record from a bookmark and uses the first colon of the address to tell host from
 * port.
 */
#include "brimfile/ui/CServerInfo.h"

#include "brimfile/ui/Shortcut.h"

namespace brimfile {

CServerInfo& CServerInfo::operator=(const Shortcut& bookmark) {
    fName = bookmark.fName;
    fAddr = bookmark.fHost;
    fUser = bookmark.fUser;
    fPass = bookmark.fPass;
    fRemote = bookmark.fPath;
    return *this;
}

YString CServerInfo::Host() const {
    int colon = fAddr.Find(':');
    // "host:21" gives "host"; ":21" has its colon at 0 and is returned whole.
    return colon > 0 ? fAddr.Left(colon) : fAddr;
}

YString CServerInfo::PortPart() const {
    int colon = fAddr.Find(':');
    return colon > 0 ? YString(fAddr.c_str(), colon) : YString();
}

}   // namespace brimfile
