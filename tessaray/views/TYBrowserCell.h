// One row of a browser column: a small icon, the (possibly shortened) name
// of a rep and, for folders, the branch arrow. It answers the icon cells'
// interface, so the column reuses the icon matrix's selection, drag and drop
// machinery, and it shows the hover state of a drag over its row.
#pragma once

#include "tessaray/framework/ui/ZNValueListCell.h"
#include "tessaray/model/TYFileRep.h"
#include "tessaray/views/TYIconCell.h"

#include <string>

namespace tessaray {

class TYBrowserMatrix;

class TYBrowserCell : public ZNValueListCell, public TYIconCellInterface {
public:
    TYBrowserCell();
    TYBrowserCell(const TYBrowserCell&) = default;
    platform::Ref<platform::ui::Cell> copy() const override;

    // --- the icon cells' interface -----------------------------------------------
    bool canDrop(const RepRef& dragged, unsigned mask) override;
    unsigned iconEntered(const TYDragFacts* info) override;
    void iconExited(const TYDragFacts* info) override;
    // The column carries out drops through its scroll view; a cell drops nothing.
    bool iconDropped(const RepRef& /*dragged*/) override { return false; }
    void resetDisplays() override {}
    void updateDisplays() override {}
    void frameRect(const platform::ui::Rect& rect);
    void setCellAttributes(const platform::ui::Rect& frame, const platform::Ref<TYIconMatrix>& parent,
                           int tag) override;
    void unloadFileRep() override { fileRep(nullptr); }
    void invalidateRep() override {}
    RepRef fileRep() const override { return fileRep_; }
    void fileRep(const RepRef& rep) override { fileRep_ = rep; }
    // The row's selection is the column's highlighting (list mode).
    bool selected() const override { return isHighlighted(); }
    void selected(bool flag) override;
    int isOpen() const override { return isOpen_; }
    void isOpen(int flag) override { isOpen_ = flag; }
    platform::ui::Rect iconRect() const override { return iconRect_; }
    void iconRect(const platform::ui::Rect& rect) { iconRect_ = rect; }
    int toolTipTag() const override { return toolTipTag_; }
    void toolTipTag(int tag) override { toolTipTag_ = tag; }
    using ZNValueListCell::parentMatrix;
    void parentMatrix(const platform::Ref<TYIconMatrix>& matrix) override;

    // --- the row ----------------------------------------------------------------------
    // No branch arrow for 1 (files, packages shown as files).
    int isLeaf() const { return BrowserCell::isLeaf() ? 1 : 0; }
    void isLeaf(int flag) { setLeaf(flag != 0); }
    const std::string& realStringValue() const { return realStringValue_; }
    void realStringValue(const std::string& name) { realStringValue_ = name; }
    // The shown name is still the whole name, not yet fitted to the column.
    bool needsFitting() const { return needsFitting_; }
    void needsFitting(bool flag) { needsFitting_ = flag; }
    bool acceptsFirstMouse(const platform::ui::Event*) const { return true; }
    void drawInteriorWithFrame(platform::ui::GraphicsContext& context, const platform::ui::Rect& frame,
                               platform::ui::View& controlView) override;

    std::string className() const override { return "TYBrowserCell"; }
    std::string description() const override { return stringValue(); }

private:
    platform::Ref<TYBrowserMatrix> column() const;
    void redisplayColumn();

    int isOpen_ = 0;
    std::string realStringValue_;
    RepRef fileRep_;
    platform::ui::Rect iconRect_;
    int toolTipTag_ = 0;
    bool needsFitting_ = false;
};

}   // namespace tessaray
