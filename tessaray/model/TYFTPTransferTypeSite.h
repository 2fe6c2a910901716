// A site whose file transfers have a style chosen by the user (the FTP
// sites): binary, by the kind of file, or always text. The views and menus
// find it on a site to show and change the style.
#pragma once

namespace tessaray {

namespace codes {

// How files are transferred.
enum TYFTPTransferType : int {
    FTPTransferBinary = 1,
    FTPTransferByKind = 2,   // text or binary by the kind of file
    FTPTransferText = 3,
};

}   // namespace codes
using TYFTPTransferType = codes::TYFTPTransferType;

class TYFTPTransferTypeSite {
public:
    virtual ~TYFTPTransferTypeSite() = default;
    virtual TYFTPTransferType ftpTransferType() const = 0;
    virtual void ftpTransferType(TYFTPTransferType type) = 0;
};

}   // namespace tessaray
