// A selection on the local disk: the members are opened in the workspace
// one after the other instead of through the document monitor.
#pragma once

#include "tessaray/model/TYMultipleRep.h"

namespace tessaray {

class TYLocalMultipleRep : public TYMultipleRep {
public:
    int isLocal() const override { return 1; }
    TYFileRepClass ownRepClass() const override { return repClass<TYLocalMultipleRep>(); }
    // Opens every openable member in the application (after asking when
    // some cannot be opened), pausing 1 s after the first; 1 when they were
    // handed on, 0 when none could be or the user cancelled.
    int openDocumentInApp(const std::string& application) override;
    // No placeholder for a duplicate; other operations as the base.
    platform::Ref<TYFileRep> setupForFileOp(TYOpCode op, const platform::Ref<TYFileRep>& source,
                                            const platform::Ref<TYInfoDictionary>& info) override;
};

}   // namespace tessaray
