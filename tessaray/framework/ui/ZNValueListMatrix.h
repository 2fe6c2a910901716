// A one-column list in a scroll view: list selection (empty allowed), rows
// made from the descriptions of objects, and a width that follows the
// enclosing scroll view.
#pragma once

#include "platform/ui/Matrix.h"
#include "platform/ui/ScrollView.h"

#include <vector>

namespace tessaray {

class ZNValueListMatrix : public platform::ui::Matrix {
public:
    // initWithFrame: empty selection allowed, list mode, double action doubleClicked:.
    ZNValueListMatrix();
    explicit ZNValueListMatrix(const platform::ui::Rect& frame);

    // A hook for subclasses; does nothing.
    virtual void doubleClicked(const platform::Ref<platform::Object>& sender);
    // scrollView := the superview's superview; cells of ZNValueListCell.
    void awakeFromNib() override;
    // No spacing; the class becomes the cell class; the cell size is what a
    // sample cell with the text "bla bla" needs, at least 16 high.
    void setCellSizeForClass(const platform::ui::CellFactory& cellClass);
    platform::Ref<platform::ui::Cell> selectedObject() const;
    // One row per element, showing its long description and tagged with its index.
    void setContent(const std::vector<platform::Ref<platform::Object>>& content);
    void selectCell(const platform::Ref<platform::ui::Cell>& cell) override;
    void setScrollView(const platform::Ref<platform::ui::ScrollView>& view) { scrollView_ = view; }
    platform::Ref<platform::ui::ScrollView> scrollView() const { return scrollView_.lock(); }
    // The width of the scroll view's content area.
    double getWidth() const;
    // The scroll view's width, and the rows' height.
    void sizeToFit() override;
    platform::Ref<platform::ui::Cell> makeCellAtRow(int row, int column) override;
    void renewRows(int rows, int columns) override;

private:
    platform::Weak<platform::ui::ScrollView> scrollView_;
};

}   // namespace tessaray
