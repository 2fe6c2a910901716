// The shelf of the local disk's viewers: local slots, and a click that lists
// the folder again from the disk before showing it.
#pragma once

#include "tessaray/views/TYShelfMatrix.h"

namespace tessaray {

class TYLocalShelfMatrix : public TYShelfMatrix {
public:
    explicit TYLocalShelfMatrix(const platform::ui::Rect& frame);
    void loadPathWithRep(const RepRef& rep) override;
    std::string className() const override { return "TYLocalShelfMatrix"; }
};

}   // namespace tessaray
