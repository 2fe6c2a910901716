// One column of the column browser: a one-column matrix of browser rows
// listing the children of one folder. It fills itself from its folder
// (filter and sort order of the window only in the current column), follows
// the folder's change counter, keeps or restores the selection and the
// scroll position, and sizes itself. Main thread.
#pragma once

#include "views/TYBrowserCell.h"
#include "views/TYFSView.h"
#include "views/TYIconMatrix.h"

#include <cstdint>
#include <optional>

namespace tessaray {

class TYBrowserMatrix;

// What a column asks of the browser view that owns it. The browser view is
// a TYFSView that implements this too.
class TYBrowserColumnOwner {
public:
    virtual ~TYBrowserColumnOwner() = default;
    // The size every column takes.
    virtual platform::ui::Size matrixSize() const = 0;
    // Whether the column is the view's current (focused) column.
    virtual bool isCurrentMatrix(const TYBrowserMatrix& column) const = 0;
    virtual void releaseInspector() {}
    virtual void resetFirstResponder() {}
    // Selects the current column and loads the result.
    virtual void selectAllInView(const platform::Ref<platform::Object>& /*sender*/) {}
};

class TYBrowserMatrix : public TYIconMatrix {
public:
    explicit TYBrowserMatrix(const platform::ui::Rect& frame);
    ~TYBrowserMatrix() override;

    // --- set-up ------------------------------------------------------------------
    void setup();
    void setCellSizeForClass(platform::ui::CellFactory factory);
    void setFont(const platform::ui::Font& font);
    double cellHeight() const { return cellSize().height; }
    double getWidth() const;
    platform::Ref<TYFSView> browserView() const { return browserView_.lock(); }
    void browserView(const platform::Ref<TYFSView>& view) { browserView_ = view; }
    platform::ui::View* scrollView() const { return scrollView_; }
    void setScrollView(platform::ui::View* view) { scrollView_ = view; }
    int lastRow() const { return lastRow_; }
    void setLastRow(int row) { lastRow_ = row; }
    unsigned lastModifiers() const { return lastModifiers_; }
    void lastModifiers(unsigned flags) { lastModifiers_ = flags; }
    unsigned shiftKeyDown() const { return shiftKeyDown_; }
    void shiftKeyDown(unsigned flag) { shiftKeyDown_ = flag; }
    unsigned commandKeyDown() const { return commandKeyDown_; }
    void commandKeyDown(unsigned flag) { commandKeyDown_ = flag; }
    std::uint32_t currentVersion() const { return currentVersion_; }
    void currentVersion(std::uint32_t version) { currentVersion_ = version; }
    RepRef repToBeSelected() const { return repToBeSelected_.lock(); }
    RepRef directoryRep() const { return directoryRep_; }

    // --- loading and refresh -------------------------------------------------------
    void directoryRep(const RepRef& folder);
    void repToBeSelected(const RepRef& rep);
    int loadDirectoryFrom(const RepRef& folder, const RepRef& select);
    int loadDirectoryFrom(const RepRef& folder);
    bool needsUpdate() const;
    void updateDisplays() override;
    void resetDisplays() override;
    void unload() override;
    void terminate();

    // --- selection --------------------------------------------------------------------
    std::vector<RepRef> selectedReps() const override;
    CellRef selectedIconCell() const override;
    CellRef selectedObject() const;
    void selectCell(const CellRef& cell) override;
    CellRef selectCellWithTitle(const std::string& name);
    bool selectBrowserCellWithRep(const RepRef& rep);
    RepRef repWithNameApprox(const std::string& text);
    void tySelectAll(const platform::Ref<platform::Object>& sender);
    void selectAllInView(const platform::Ref<platform::Object>& sender);
    void scrollVisible(int row);

    // --- sizing and drawing --------------------------------------------------------------
    void sizeToCellsIfFree();
    void sizeToFit() override;
    void resizeWithOldSuperviewSize(platform::ui::Size oldSize) override;
    platform::ui::Color selectedCellColor();
    void drawRect(platform::ui::GraphicsContext& context, const platform::ui::Rect& dirty) override;

    std::string className() const override { return "TYBrowserMatrix"; }

private:
    TYBrowserColumnOwner* owner() const;
    platform::ui::View* clipView() const;
    double clipOriginY() const;
    void scrollClipTo(double x, double y);
    // Every row whose state is on, in order.
    std::vector<CellRef> selectedRows() const;
    TYBrowserCell* rowCell(int row) const;

    RepRef directoryRep_;
    platform::Weak<TYFSView> browserView_;
    int lastRow_ = -1;
    int newSelection_ = 0;
    unsigned shiftKeyDown_ = 0, commandKeyDown_ = 0;
    unsigned canLoad_ = 0;
    unsigned lastModifiers_ = 0;
    double lastPosition_ = 0;
    platform::ui::View* scrollView_ = nullptr;   // the enclosing scroll view outlives the column
    std::uint32_t currentVersion_ = 0;
    platform::Weak<TYFileRep> repToBeSelected_;
    bool hasRepToBeSelected_ = false;   // a rep was set, though it may be gone since
    platform::Ref<TYBrowserCell> editedCell_, draggedCell_;
    std::optional<platform::ui::Color> selColor_;
};

} // namespace tessaray
