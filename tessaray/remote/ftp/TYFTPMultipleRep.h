// A selection of several entries of an FTP site: it is handled as a shell
// site's selection is (duplicating it duplicates each member on its own,
// one row each), under its own class name.
#pragma once

#include "tessaray/remote/shell/TYRexecMultipleRep.h"

namespace tessaray {

class TYFTPMultipleRep : public TYRexecMultipleRep {
public:
    TYFileRepClass ownRepClass() const override { return repClass<TYFTPMultipleRep>(); }
    // Registers the class under its name (once), for the site's multipleRepClass.
    static void registerClass();
};

}   // namespace tessaray
