// The shelf above a viewer's files: a grid of slots (TYShelfCell) holding
// favourite folders and files of the window's site. It fits its rows and
// columns to the space the window gives it (rows beyond those shown keep
// their items for when it grows again), sets up the wired-down root and home
// slots, loads a folder into the viewer with a click, opens or loads with a
// double click, takes drops into slots, copies its slots into a duplicated
// window and writes and reads its part of the saved viewer state. Main
// thread.
#pragma once

#include "tessaray/model/TYFileRep.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "platform/core/Value.h"
#include "tessaray/views/TYIconMatrix.h"

#include <vector>

namespace tessaray {

class TYDisplayManager;

class TYShelfMatrix : public TYIconMatrix {
public:
    explicit TYShelfMatrix(const platform::ui::Rect& frame);
    ~TYShelfMatrix() override;

    // --- hooks of the icon matrix ------------------------------------------------
    bool usesStaticToolTips() const override { return false; }
    bool acceptsDropInEmptyCell() const override { return true; }
    bool acceptsForeignDrops() const override { return true; }
    RepRef draggedFileRep() override;
    bool shouldSlideBack() const override { return false; }
    void handleSingleClick(const platform::Ref<platform::Object>& sender) override;
    void handleDoubleClick(const CellRef& cell) override;
    CellRef cellHitAtLocation(platform::ui::Point point, int* row, int* col, bool includeText) override;

    // Puts the rep in the first empty slot, row by row; nothing when a slot
    // holds it already or none is empty.
    void dropRepInAvailableCell(const RepRef& rep);
    platform::Dictionary stateDict() const;
    bool loadFromDict(const platform::Dictionary* dict);
    bool needsValidation() const { return true; }
    void resetToolTips();
    // Fits rows and columns to the frame the window gave the shelf.
    void realignSelf();
    // The wired-down slots of the site's root and home folder.
    void setupWithFSRep(const platform::Ref<TYFileSystemRep>& site);
    void mouseDown(const platform::ui::Event& event) override;
    void reloadCells();
    void unloadRep(const RepRef& rep);
    void unload() override;
    void invalidateReps() override;
    virtual void loadPathWithRep(const RepRef& rep);
    void copyCellsFrom(const platform::Ref<TYShelfMatrix>& other);

    int shelfCols() const { return shelfCols_; }
    void shelfCols(int cols) { shelfCols_ = cols; }
    int shelfRows() const { return shelfRows_; }
    void shelfRows(int rows) { shelfRows_ = rows; }
    int maxRows() const { return maxRows_; }
    void maxRows(int rows) { maxRows_ = rows; }

    std::string className() const override { return "TYShelfMatrix"; }

protected:
    // Every slot, those of rows kept hidden included, up to maxRows x shelfCols.
    std::vector<CellRef> slotsWithin(int rows, int cols);

    int shelfRows_ = 0;
    int shelfCols_ = 0;
    int maxRows_ = 0;
};

}   // namespace tessaray
