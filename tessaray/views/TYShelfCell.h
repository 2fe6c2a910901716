// One slot of a viewer's shelf: an icon cell that may be empty, hold a folder
// or file of the window's site, or be wired down to the site's root or home
// folder (slots the user cannot empty). It saves and restores itself in the
// shelf state, shows a half-strength ghost of an item dragged over it while
// empty, takes a dropped item into an empty slot (saving the site document)
// or hands it to its folder, and empties itself when its item is dragged out
// or deleted. Main thread.
#pragma once

#include "platform/core/Timer.h"
#include "platform/core/Value.h"
#include "platform/ui/Image.h"
#include "tessaray/views/TYIconCell.h"

#include <string>

namespace tessaray {

class TYShelfMatrix;

class TYShelfCell : public TYIconCell {
public:
    TYShelfCell();
    TYShelfCell(const TYShelfCell& other);
    ~TYShelfCell() override;
    platform::Ref<platform::ui::Cell> copy() const override;

    bool canEditFilename() const override { return false; }
    // The slot's saved state (asked only of slots holding a single rep).
    virtual platform::Dictionary stateDict() const;
    // Fills the slot from its saved state (null: none); the fixed slots 0
    // and 1 take the site's root or home whatever the state says.
    virtual bool loadFromDict(const platform::Dictionary* dict);

    unsigned iconEntered(const TYDragFacts* info) override;
    void iconExited(const TYDragFacts* info) override;
    bool canDrop(const RepRef& dragged, unsigned mask) override;
    void resetToolTip();
    // The icon cell's drop of the rep into the slot's folder.
    bool _iconDropped(const RepRef& rep);
    bool iconDropped(const RepRef& dragged) override;
    void invalidateRep() override;
    // Empties the slot; a wired slot only when forced.
    void reallyUnloadFileRep(bool force);
    // Empties the slot 1.0 s from now (a pending request replaced); wired
    // slots stay.
    void unloadFileRep() override;
    using TYIconCell::fileRep;
    void fileRep(const RepRef& rep) override;
    void selected(bool flag) override;
    using TYIconCell::selected;
    void updateDisplays() override;
    bool shouldHighlightText() const override { return false; }
    void drawInteriorWithFrame(platform::ui::GraphicsContext& context, const platform::ui::Rect& frame,
                               platform::ui::View& controlView) override;
    void aboutToClose() override;

    platform::Ref<platform::ui::Image> shadowImage() const { return shadowImage_; }
    void shadowImage(const platform::Ref<platform::ui::Image>& image) { shadowImage_ = image; }
    std::string shadowText() const { return shadowText_; }
    void shadowText(const std::string& text) { shadowText_ = text; }
    int isWiredDown() const { return isWiredDown_; }
    void isWiredDown(int flag) { isWiredDown_ = flag; }

    std::string className() const override { return "TYShelfCell"; }
    std::string description() const override;

protected:
    platform::Ref<TYShelfMatrix> shelf() const;
    void queueResetToolTips();
    void scheduleUnload();

    platform::Ref<platform::ui::Image> shadowImage_;
    std::string shadowText_;
    int isWiredDown_ = 0;
    platform::Ref<platform::Timer> unloadTimer_, dropTimer_;
};

}   // namespace tessaray
