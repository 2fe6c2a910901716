/*
 * Cuts the address text in fAddr at a colon.
 */
#include "ftpclient/ui/CServerInfo.h"

namespace brimfile {

YString CServerInfo::Host() const {
    // An address that begins with a colon comes back whole.
    int colon = fAddr.Find(':');
    return colon > 0 ? fAddr.Left(colon) : fAddr;
}

YString CServerInfo::PortPart() const {
    int colon = fAddr.Find(':');
    return colon > 0 ? YString(fAddr.c_str(), colon) : YString();
}

} // namespace brimfile
