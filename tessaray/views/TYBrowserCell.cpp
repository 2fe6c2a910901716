/*
 * Draws one row and keeps its drag hover state. A drag that may drop here sets isOpen_, which adds
 * the fill and the outline until iconExited clears it; both ask the column for a redraw only when
 * the state changes. The icon is fetched at the first drawing and kept as the cell's image, so
 * code that gives the cell another rep has to clear the image as well.
 */
#include "tessaray/views/TYBrowserCell.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "tessaray/views/TYBrowserMatrix.h"
#include "tessaray/views/TYImage.h"
#include "tessaray/views/TYViewerAppController.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <cmath>

namespace tessaray {

using platform::Ref;
using platform::ui::Rect;

TYBrowserCell::TYBrowserCell() : ZNValueListCell(std::string()) {}

Ref<platform::ui::Cell> TYBrowserCell::copy() const { return platform::make<TYBrowserCell>(*this); }

// Null while the cell sits in no browser column, so callers test the result.
Ref<TYBrowserMatrix> TYBrowserCell::column() const {
    return std::dynamic_pointer_cast<TYBrowserMatrix>(ZNValueListCell::parentMatrix());
}

void TYBrowserCell::parentMatrix(const Ref<TYIconMatrix>& matrix) { ZNValueListCell::parentMatrix(matrix); }

void TYBrowserCell::redisplayColumn() {
    if (auto matrix = column()) matrix->setNeedsDisplay();
}

// selected() reads only the highlight; the state is set along with it to keep the two in step.
void TYBrowserCell::selected(bool flag) {
    setHighlighted(flag);
    setState(flag ? platform::ui::OnState : platform::ui::OffState);
}

bool TYBrowserCell::canDrop(const RepRef& dragged, unsigned mask) { return cellCanDrop(fileRep_, dragged, mask); }

unsigned TYBrowserCell::iconEntered(const TYDragFacts* info) {
    const int wasOpen = isOpen_;
    auto controller = viewerAppController();
    auto source = controller ? std::dynamic_pointer_cast<TYFileRep>(controller->globalDragSource()) : nullptr;
    // A drag from inside the program is judged by canDrop. Without such a source, only a directory
    // with a status of at least NotLoaded accepts, and only while the controller holds external
    // paths.
    if (source) {
        if (!canDrop(source, dragSourceMask(info))) return TYDragOperationNone;
    } else if (!fileRep_ || fileRep_->repStatus() < TYRepStatus::NotLoaded || !fileRep_->isDirectory() || !controller ||
               controller->externalDraggedPaths().empty()) {
        return TYDragOperationNone;
    }
    if (!fileRep_) return TYDragOperationNone;
    isOpen_ = 1;
    if (!wasOpen) redisplayColumn();
    return cellDropOperation(source, fileRep_);
}

void TYBrowserCell::iconExited(const TYDragFacts*) {
    const int wasOpen = isOpen_;
    // Without an image the next drawing fetches the icon again.
    setImage(nullptr);
    isOpen_ = 0;
    if (wasOpen) redisplayColumn();
}

void TYBrowserCell::frameRect(const Rect& rect) {
    iconRect_ = Rect(rect.origin.x, rect.origin.y + rect.size.height, rect.size.height, rect.size.height);
}

void TYBrowserCell::setCellAttributes(const Rect& frame, const Ref<TYIconMatrix>&, int) { frameRect(frame); }

void TYBrowserCell::drawInteriorWithFrame(platform::ui::GraphicsContext& context, const Rect& frame,
                                          platform::ui::View& controlView) {
    const bool enabled = fileRep_ && fileRep_->isValid() && fileRep_->isReadable();
    auto matrix = column();
    if ((selected() || isOpen_) && matrix) context.fillRect(frame, matrix->selectedCellColor());
    if (!image() && fileRep_) {
        auto icon = TYImage::fromObject(fileRep_->fileIcon());
        if (!icon) icon = TYImage::doc();
        setImage(enabled ? icon->smallImage() : icon->disabledSmallImage());
    }
    // Image, name and branch arrow over the row's own fill (the column's
    // selection colour stands for the platform's highlight).
    if (auto picture = image()) {
        const platform::ui::Size s = picture->size();
        // Centred on a whole unit: an icon 16 high in a row of 19 starts floor(1.5) = 1 past minY.
        const double y = frame.minY() + std::floor((frame.height() - s.height) / 2);
        context.drawImage(*picture, Rect(frame.minX() + 2, y, s.width, s.height));
    }
    if (!BrowserCell::isLeaf()) {
        auto arrow = selected() ? highlightedBranchImage() : branchImage();
        const platform::ui::Size s = arrow->size();
        const double y = frame.minY() + std::floor((frame.height() - s.height) / 2);
        context.drawImage(*arrow, Rect(frame.maxX() - 10, y, s.width, s.height));
    }
    Rect title = titleRectForBounds(frame);
    const double line = std::ceil(font().lineHeight());
    if (title.height() > line)
        title = Rect(title.minX(), title.minY() + std::floor((title.height() - line) / 2), title.width(), line);
    (void)controlView;
    context.drawString(stringValue(), title, font(), textColorForDrawing(), alignment(), lineBreakMode());
    // Drawn last, so that neither the icon nor the name covers the outline.
    if (isOpen_)
        context.strokeRect(Rect(frame.origin.x + 1, frame.origin.y + 1, frame.size.width - 1, frame.size.height - 1),
                           viewerGlobals().selectedCellOutlColor);
}

}   // namespace tessaray
