// The shelf above a viewer's files: for now a plain view of the frame the
// window computes for it, answering its rows. Its cells come later.
#pragma once

#include "model/TYFileRep.h"
#include "model/TYFileSystemRep.h"
#include "platform/core/Value.h"
#include "platform/ui/View.h"

#include <vector>

namespace tessaray {

class TYDisplayManager;

class TYShelfMatrix : public platform::ui::View {
public:
    TYShelfMatrix(const platform::ui::Rect& frame, int rows, double cellWidth, double cellHeight);

    int shelfRows() const { return rows_; }
    void shelfRows(int rows) { rows_ = rows; }
    int shelfCols() const;
    double cellHeight() const { return cellHeight_; }
    void displayManager(const platform::Ref<TYDisplayManager>& manager) { displayManager_ = manager; }
    void fileSystemRep(const platform::Ref<TYFileSystemRep>& site) { fileSystemRep_ = site; }
    void backgroundColor(const platform::ui::Color& color) { background_ = color; }

    // Rows follow the height the split view gives the shelf.
    void realignSelf();
    void setupWithFSRep(const platform::Ref<TYFileSystemRep>& site) { fileSystemRep_ = site; }
    void copyCellsFrom(const platform::Ref<TYShelfMatrix>& /*other*/) {}
    void loadFromDict(const platform::Dictionary* /*dict*/) {}
    void updateDisplays() {}
    void resetDisplays() {}
    void unload() {}
    void aboutToClose() {}
    void hasTerminated(int flag) { hasTerminated_ = flag; }
    int hasTerminated() const { return hasTerminated_; }
    std::vector<platform::Ref<TYFileRep>> displayedReps() const { return {}; }

    bool isFlipped() const override { return true; }
    void drawRect(platform::ui::GraphicsContext& context, const platform::ui::Rect& dirty) override;

private:
    platform::Weak<TYDisplayManager> displayManager_;
    platform::Weak<TYFileSystemRep> fileSystemRep_;
    int rows_;
    double cellWidth_, cellHeight_;
    int hasTerminated_ = 0;
    platform::ui::Color background_ = platform::ui::Color::white(0.93);
};

} // namespace tessaray
