// The icon viewer of a viewer window: the shown folder's files as a grid of
// icons (a TYIconViewMatrix) filtered and sorted like the other viewers. The
// view keeps the shown file list and the rep to select after a load, fills
// the grid only when the folder's change counter moved or another folder is
// shown, and answers the viewer's questions; presses and drops live in the
// matrix. Main thread.
#pragma once

#include "tessaray/views/TYFSView.h"

#include <string>
#include <vector>

namespace tessaray {

class TYIconViewMatrix;

class TYIconView : public TYFSView {
public:
    explicit TYIconView(const platform::ui::Rect& frame);
    ~TYIconView() override;

    std::vector<RepRef> selectedReps() const;
    // The matrix's double action: opens every selected rep.
    void cellDoubleClicked(const platform::Ref<platform::Object>& sender);
    // Selects every shown file (not the empty cells of the grid).
    void selectAll(const platform::Ref<platform::Object>& sender) override;
    int numberOfItems() override;
    void hasTerminated(int flag) override;
    using TYFSView::hasTerminated;
    bool hasVisibleSelection() override;
    void display();
    std::vector<RepRef> displayedReps() override;
    bool hasLinkTarget() override;
    void deselectAll() override;
    RepRef previousSelectionByName() override;
    RepRef nextSelectionByName() override;
    // The matrix's action (its delayed single click).
    RepRef cellClicked(const platform::Ref<platform::Object>& sender) override;
    RepRef loadRep(const RepRef& rep) override;
    void resetDisplays() override;
    void updateDisplays() override;
    void startEditRepName(const RepRef& rep) override;
    void selectRep(const RepRef& rep) override;
    // The icon view acts when an arrow key is released.
    void arrowKeyUp(const platform::ui::Event& event) override;
    void arrowKeyDown(const platform::ui::Event&) override {}
    int loadDirectoryFrom(const RepRef& folder);
    int loadDirectoryFrom(const RepRef& folder, const RepRef& select);
    // Type-select: the first shown file whose name begins with the text,
    // ignoring case.
    RepRef repWithNameApprox(const std::string& text) override;
    bool isOpaque() const override { return false; }
    platform::Ref<TYIconViewMatrix> internalMatrix() const { return internalMatrix_; }
    const std::vector<RepRef>& files() const { return fileArray_; }
    void unload() override;
    void unloadFiles();
    void windowDidResize() override;
    void sizeToFit() override;
    void displayManager(const platform::Ref<TYDisplayManager>& manager) override;
    using TYFSView::displayManager;
    void fileSystemRep(const platform::Ref<TYFileSystemRep>& site) override;
    using TYFSView::fileSystemRep;
    void makeColumnCurrent(int) override {}
    void makeColumnFor(int) override {}
    void readjustWidthFor(int) override {}
    RepRef repToBeSelected() const { return repToBeSelected_; }

    std::string className() const override { return "TYIconView"; }

private:
    void queueManagerLoad(const RepRef& rep);
    // Whether a name of the grid is being edited.
    bool isEditingName() const;
    void setCurrentFileRep(const RepRef& rep);

    platform::Ref<TYIconViewMatrix> internalMatrix_;
    RepRef repToBeSelected_;
    std::vector<RepRef> fileArray_;
};

}   // namespace tessaray
