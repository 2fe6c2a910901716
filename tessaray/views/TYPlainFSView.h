// The view a viewer window shows until its kinds of view (columns, list,
// icons) are there: the names of the shown folder, one per line.
#pragma once

#include "tessaray/views/TYFSView.h"

namespace tessaray {

class TYPlainFSView : public TYFSView {
public:
    explicit TYPlainFSView(const platform::ui::Rect& frame);

    RepRef loadRep(const RepRef& rep) override;
    RepRef cellClicked(const platform::Ref<platform::Object>& sender) override;
    std::vector<RepRef> displayedReps() override;
    int numberOfItems() override;
    void updateDisplays() override;
    void resetDisplays() override;
    void unload() override { directoryRep(nullptr); }
    using TYFSView::hasTerminated;
    void hasTerminated(int flag) override;
    bool isFlipped() const override { return true; }
    void drawRect(platform::ui::GraphicsContext& context, const platform::ui::Rect& dirty) override;
};

}   // namespace tessaray
