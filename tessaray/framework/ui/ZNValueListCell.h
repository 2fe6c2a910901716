// One row of a value list: a text leaf cell that is not editable, with a
// tag (-1 until set) and the matrix that holds it.
#pragma once

#include "platform/ui/BrowserCell.h"
#include "platform/ui/Matrix.h"

namespace tessaray {

class ZNValueListCell : public platform::ui::BrowserCell {
public:
    ZNValueListCell() : ZNValueListCell(std::string()) {}
    // initTextCell: not editable, tag -1, a leaf.
    explicit ZNValueListCell(const std::string& text);
    ZNValueListCell(const ZNValueListCell&) = default;
    platform::Ref<platform::ui::Cell> copy() const override;

    int tag() const override { return tag_; }
    void setTag(int tag) override { tag_ = tag; }
    // The matrix that holds the cell (not retained).
    void parentMatrix(const platform::Ref<platform::ui::Matrix>& matrix) { parentMatrix_ = matrix; }
    platform::Ref<platform::ui::Matrix> parentMatrix() const { return parentMatrix_.lock(); }

private:
    platform::Weak<platform::ui::Matrix> parentMatrix_;
    int tag_ = -1;
};

}   // namespace tessaray
