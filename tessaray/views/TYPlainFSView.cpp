/*
 * Shows the filtered children of one folder as plain lines of text. loadRep sets the folder, and
 * updateDisplays compares its version with the one last seen to decide on a redraw. Termination
 * releases the display manager, after which loading does nothing.
 */
#include "tessaray/views/TYPlainFSView.h"

#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYViewerGlobals.h"

namespace tessaray {

namespace ui = platform::ui;

TYPlainFSView::TYPlainFSView(const ui::Rect& frame) : TYFSView(frame) {}

TYFSView::RepRef TYPlainFSView::loadRep(const RepRef& rep) {
    if (hasTerminated() || !rep || !displayManager()) return nullptr;
    // A file is shown through its enclosing folder, yet the caller gets back the rep it passed in.
    auto folder = rep->directoryAncestor();
    if (!folder) return nullptr;
    directoryRep(folder);
    // Version 0 makes the next updateDisplays redraw unless the folder's own version is 0 too.
    currentVersion(0);
    setNeedsDisplay();
    return rep;
}

TYFSView::RepRef TYPlainFSView::cellClicked(const platform::Ref<platform::Object>&) { return directoryRep(); }

std::vector<TYFSView::RepRef> TYPlainFSView::displayedReps() {
    if (auto folder = directoryRep()) return {folder};
    return {};
}

int TYPlainFSView::numberOfItems() {
    auto folder = directoryRep();
    return folder ? static_cast<int>(folder->childCount()) : 0;
}

void TYPlainFSView::updateDisplays() {
    auto folder = directoryRep();
    if (hasTerminated() || !folder) return;
    if (folder->currentVersion() != currentVersion()) {
        currentVersion(folder->currentVersion());
        setNeedsDisplay();
    }
}

void TYPlainFSView::resetDisplays() {
    currentVersion(0);
    updateDisplays();
}

void TYPlainFSView::hasTerminated(int flag) {
    TYFSView::hasTerminated(flag);
    // The manager is let go only after the base class has handled the termination.
    if (flag) displayManager(nullptr);
}

void TYPlainFSView::drawRect(ui::GraphicsContext& context, const ui::Rect& dirty) {
    context.fillRect(dirty, viewerGlobals().ctlBckgdColor);
    auto folder = directoryRep();
    if (!folder) return;
    const auto font = ui::Font::systemFont(12);
    double y = 2;
    for (const auto& child : folder->filteredFiles(1, "", TYSortByName)) {
        context.drawString(child->filename(), ui::Point{6, y}, font, ui::Color::black());
        y += viewerGlobals().browserCellHeight;
        // Lines below the view's bottom edge are not drawn, so a long folder costs little.
        if (y > bounds().size.height) break;
    }
}

}   // namespace tessaray
