// A site whose file transfers have a style chosen by the user (the FTP
// sites): binary, automatic by file kind, or always text.
#pragma once

namespace tessaray {

enum TYFTPTransferType : int {
    TYFTPTransferBinary = 1,
    TYFTPTransferAutomatic = 2,
    TYFTPTransferText = 3,
};

class TYFTPTransferTypeSite {
public:
    virtual ~TYFTPTransferTypeSite() = default;
    virtual int ftpTransferType() const = 0;
    virtual void ftpTransferType(int type) = 0;
};

}   // namespace tessaray
