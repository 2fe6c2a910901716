// The list of the operations panel's rows: a value list whose cells are
// operations-panel rows, one selected at a time.
#pragma once

#include "tessaray/framework/ui/ZNValueListMatrix.h"

namespace tessaray {

class TYProcessMatrix : public ZNValueListMatrix {
public:
    // The list's set-up, then rows as cells and list selection.
    void awakeFromNib() override;
};

}   // namespace tessaray
