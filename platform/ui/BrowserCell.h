// A row cell of lists and browser columns: an optional small image, the
// text, and for a branch (not a leaf) the arrow at the right.
#pragma once

#include "platform/ui/Cell.h"

namespace platform::ui {

class BrowserCell : public Cell {
public:
    BrowserCell() : BrowserCell(std::string()) {}
    explicit BrowserCell(const std::string& text);
    BrowserCell(const BrowserCell&) = default;
    Ref<Cell> copy() const override;

    bool isLeaf() const { return leaf_; }
    void setLeaf(bool flag) {
        leaf_ = flag;
        changed();
    }
    bool isLoaded() const { return loaded_; }
    void setLoaded(bool flag) { loaded_ = flag; }
    Ref<Image> alternateImage() const { return alternateImage_; }
    void setAlternateImage(const Ref<Image>& image) {
        alternateImage_ = image;
        changed();
    }
    // Resets the state of a reused cell.
    void reset() {
        setHighlighted(false);
        setLoaded(false);
    }
    static Ref<Image> branchImage();
    static Ref<Image> highlightedBranchImage();

    Color textColorForDrawing() const override;
    Size cellSizeForBounds(const Rect& bounds) const override;
    Rect titleRectForBounds(const Rect& bounds) const override;
    void drawInteriorWithFrame(GraphicsContext& context, const Rect& frame, View& controlView) override;

private:
    bool leaf_ = false;
    bool loaded_ = false;
    Ref<Image> alternateImage_;
};

}   // namespace platform::ui
