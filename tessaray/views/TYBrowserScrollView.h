// The scroll view of one browser column: it shows the column's drop hover
// as a frame, turns a click below the rows into loading the column's
// folder, and carries a drop onto the column out half a second after the
// platform's drop request (the dragged rep to the display manager, files
// from other programs to the target folder). Main thread.
#pragma once

#include "tessaray/model/TYFileRep.h"
#include "platform/ui/ScrollView.h"
#include "tessaray/views/TYIconCell.h"

namespace tessaray {

class TYBrowserMatrix;

class TYBrowserScrollView : public platform::ui::ScrollView {
public:
    using RepRef = platform::Ref<TYFileRep>;

    explicit TYBrowserScrollView(const platform::ui::Rect& frame);
    ~TYBrowserScrollView() override;

    // The column it holds, or null.
    TYBrowserMatrix* column() const;

    void mouseDown(const platform::ui::Event& event) override;
    // Draws or takes away the hover frame when the column's open state changed.
    void reflectOpenState();
    int isOpenPrev() const { return isOpenPrev_; }

    // --- drop destination -----------------------------------------------------
    int draggingEntered(platform::ui::DraggingInfo& info) override;
    int draggingUpdated(platform::ui::DraggingInfo& info) override;
    void draggingExited(platform::ui::DraggingInfo& info) override;
    bool prepareForDragOperation(platform::ui::DraggingInfo& info) override;
    bool performDragOperation(platform::ui::DraggingInfo& info) override;
    void concludeDragOperation(platform::ui::DraggingInfo& info) override;
    // The drop onto the column: the application's dragged rep onto its drop
    // target (else the column's folder), carried out after the pause.
    bool performDrop(const TYDragFacts& info);
    // Carries the drop out (run by the pause's timer).
    void reallyDroppedItem(const RepRef& dragged, const RepRef& target);
    bool acceptsForeignDrops() const { return true; }
    bool isOpaque() const override { return false; }

    void drawRect(platform::ui::GraphicsContext& context, const platform::ui::Rect& dirty) override;
    std::string className() const override { return "TYBrowserScrollView"; }

private:
    int isOpenPrev_ = 0;
};

}   // namespace tessaray
