#pragma once

#include "tessaray/views/TYShelfCell.h"

namespace tessaray {

// The slot of the local disk's shelf: a saved path that can no longer be
// read leaves the slot empty.
class TYLocalShelfCell : public TYShelfCell {
public:
    TYLocalShelfCell() = default;
    TYLocalShelfCell(const TYLocalShelfCell& other) = default;
    platform::Ref<platform::ui::Cell> copy() const override;
    bool loadFromDict(const platform::Dictionary* dict) override;
    std::string className() const override { return "TYLocalShelfCell"; }
};

}   // namespace tessaray
