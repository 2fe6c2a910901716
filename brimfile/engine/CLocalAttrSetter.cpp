/*
 * Gives everything below a folder one mode on a worker thread; fAttrSet is written before fDone,
 * so a polling window reads a finished result.
 */
#include "brimfile/engine/CLocalAttrSetter.h"

namespace brimfile {

CLocalAttrSetter::~CLocalAttrSetter() {
    StopThread();
    JoinRun();
}

bool CLocalAttrSetter::ChangeAttr(const FSSpec& folder, mode_t mode) {
    fAttrSet = false;
    fSpec = folder;
    fFinder.ResetSetDirectoryAttr(mode);
    return StartRun();
}

int CLocalAttrSetter::RunThreadFunc() {
    fAttrSet = fFinder.SetDirectoryAttr(FSRef(fSpec.path), UserStopRequest2, this);
    fDone.Set(true);
    return 0;
}

}   // namespace brimfile
