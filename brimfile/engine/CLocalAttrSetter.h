// Worker that gives every item below a local folder a POSIX mode.
#pragma once

#include "brimfile/engine/CLocalCounter.h"

#include <sys/types.h>

namespace brimfile {

class CLocalAttrSetter : public CLocalCounter {
public:
    CLocalAttrSetter() = default;
    ~CLocalAttrSetter() override;

    // Clears the result and starts the walk; false when it can't be started.
    bool ChangeAttr(const FSSpec& folder, mode_t mode);
    // Whether every change of the last walk succeeded.
    bool AttrSet() const {
        AssertReady();
        return fAttrSet;
    }

protected:
    int RunThreadFunc() override;

    bool fAttrSet = false;
};

}   // namespace brimfile
