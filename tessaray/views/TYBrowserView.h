// The column viewer of a viewer window: a row of equally wide columns, each
// a scroll view holding one browser column. Column 0 shows the site's root
// (or the home folder on home-only sites) and each further column the
// folder selected to its left. Loading a rep walks its path from the root,
// one column per element; clicks and arrow keys become loads; a selected
// file gets the window's info box in the column to its right (the
// inspector column). Main thread.
#pragma once

#include "tessaray/views/TYBrowserMatrix.h"
#include "tessaray/views/TYFSView.h"

#include <vector>

namespace tessaray {

class TYBrowserScrollView;

class TYBrowserView : public TYFSView, public TYBrowserColumnOwner {
public:
    explicit TYBrowserView(const platform::ui::Rect& frame);
    ~TYBrowserView() override;

    // --- the viewer's operations ---------------------------------------------------
    int numberOfItems() override;
    void resetDisplays() override;
    void windowWillResize() override;
    void windowDidResize() override;
    // The view and every column take the height the window shows.
    void sizeToFit() override;
    void releaseInspector() override;
    int currentLoadedColumn() override;
    void updateInspector(const RepRef& rep, int index);
    void updateDisplays() override;
    void selectRep(const RepRef& rep) override;
    RepRef loadRep(const RepRef& rep) override;
    std::vector<RepRef> loadPath(const std::vector<RepRef>& path) override;
    void resetFirstResponder() override;
    RepRef directoryRep() const override;
    bool shouldAbortLoad(const RepRef& rep, bool isLastColumn) const;
    void startEditRepName(const RepRef& rep) override;
    void deselectAll() override;
    void readjustWidthFor(int count) override;
    void selectAll(const platform::Ref<platform::Object>& sender) override;
    void selectAllInView(const platform::Ref<platform::Object>& sender) override { selectAll(sender); }
    void makeColumnCurrent(int index) override;
    RepRef cellClicked(const platform::Ref<platform::Object>& sender) override;
    platform::ui::Size matrixSize() const override;
    std::vector<RepRef> displayedReps() override;
    void unloadStartingAt(int index);
    bool hasVisibleSelection() override;
    bool hasLinkTarget() override;
    RepRef repForColumn(int index) override;
    void arrowKeyUp(const platform::ui::Event& event) override;
    void arrowKeyDown(const platform::ui::Event& event) override;
    RepRef repWithNameApprox(const std::string& text) override;
    RepRef previousSelectionByName() override;
    RepRef nextSelectionByName() override;
    int columns() override { return static_cast<int>(matrixArray_.size()); }
    void makeColumnFor(int index) override;
    bool acceptsFirstMouse(const platform::ui::Event*) const { return false; }
    using TYFSView::hasTerminated;
    void hasTerminated(int flag) override;
    void unload() override;
    bool isCurrentMatrix(const TYBrowserMatrix& column) const override { return &column == currentMatrix_; }
    bool isFlipped() const override { return true; }

    // --- accessors ------------------------------------------------------------------
    double matrixWidth() const { return matrixWidth_; }
    void matrixWidth(double width) { matrixWidth_ = width; }
    TYBrowserMatrix* currentMatrix() const { return currentMatrix_; }
    void currentMatrix(TYBrowserMatrix* column) { currentMatrix_ = column; }
    const std::vector<platform::Ref<TYBrowserMatrix>>& matrixArray() const { return matrixArray_; }
    const std::vector<platform::Ref<TYBrowserScrollView>>& scrollArray() const { return scrollArray_; }
    // The column showing the info box, or null.
    TYBrowserScrollView* inspectorScroll() const { return inspectorScroll_; }
    // The index of a column of this view, -1 for none.
    int indexOfColumn(const TYBrowserMatrix* column) const;

    std::string className() const override { return "TYBrowserView"; }

private:
    int currentIndex() const { return indexOfColumn(currentMatrix_); }
    // Selects one row of a column (its highlight and the matrix's selection).
    static void selectRow(TYBrowserMatrix& column, int row);
    static TYBrowserCell* rowOf(const TYBrowserMatrix& column, int row);

    double matrixWidth_ = 0;
    std::vector<platform::Ref<TYBrowserMatrix>> matrixArray_;
    std::vector<platform::Ref<TYBrowserScrollView>> scrollArray_;
    // Both point into the arrays above, which the view owns.
    TYBrowserScrollView* inspectorScroll_ = nullptr;
    TYBrowserMatrix* currentMatrix_ = nullptr;
};

}   // namespace tessaray
