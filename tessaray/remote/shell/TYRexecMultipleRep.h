// A selection of several entries of a shell site. Duplicating it duplicates
// each member on its own (one row each, a placeholder named like the copy
// next to the member); everything else is the selection's usual handling.
#pragma once

#include "tessaray/model/TYMultipleRep.h"

namespace tessaray {

class TYRexecMultipleRep : public TYMultipleRep {
public:
    TYFileRepClass ownRepClass() const override { return repClass<TYRexecMultipleRep>(); }
    void fileOp(TYOpCode op, const platform::Ref<TYFileRep>& source) override;
    using TYMultipleRep::fileOp;
    // Registers the class under its name (once), for the site's multipleRepClass.
    static void registerClass();
};

}   // namespace tessaray
