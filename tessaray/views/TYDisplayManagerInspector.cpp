// The viewer's info box: a large icon of the current rep with its name, size
// and dates (the local viewer's box adds the kind and the creation date).
// The boxes stay out of the window; the column browser shows one in the
// column after a selected file.
#include "tessaray/views/TYDisplayManager.h"

#include "platform/core/DateFormat.h"
#include "platform/ui/Box.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYIconViewMatrix.h"
#include "tessaray/views/TYInspectorCell.h"

namespace tessaray {

namespace ui = platform::ui;
using platform::Ref;

namespace {

constexpr double kBoxWidth = 180;
constexpr double kIconSide = 48;
constexpr double kLine = 17;

// A plain caption: no frame, no background, and not editable by the user.
Ref<ui::TextField> label(const ui::Rect& frame) {
    auto field = platform::make<ui::TextField>(frame);
    field->setEditable(false);
    field->setBordered(false);
    field->setDrawsBackground(false);
    field->setStringValue("");
    return field;
}

// A missing date gives an empty string, which leaves its line in the box blank.
std::string shortDate(const TYFileRep::Date& date) {
    return date ? date->format(platform::shortTimeDateFormatString()) : std::string();
}

}   // namespace

// Lays out the box from the top down: the icon, then one line per field. The kind and creation
// fields exist only in the local form and stay null otherwise, so code that fills the box tests
// each field.
TYDisplayManager::InfoBox TYDisplayManager::makeInfoBox(bool local) {
    InfoBox info;
    const int lines = local ? 5 : 3;
    // Five lines give 48 + 16 + 85 + 8 = 157, and three give 123.
    const double height = kIconSide + 16 + lines * kLine + 8;
    info.box = platform::make<ui::Box>(ui::Rect(0, 0, kBoxWidth, height));
    // No frame, title or margins: the content is laid out for the box's
    // whole size, and nothing of it is cut off at the edges.
    info.box->setBorderType(ui::BorderType::NoBorder);
    info.box->setTitlePosition(ui::TitlePosition::NoTitle);
    info.box->setContentViewMargins(ui::Size{0, 0});
    auto content = platform::make<ui::View>(ui::Rect(0, 0, kBoxWidth, height));
    info.box->setContentView(content);
    info.bigImageView = platform::make<TYIconViewMatrix>(
        ui::Rect((kBoxWidth - kIconSide) / 2, height - kIconSide - 8, kIconSide, kIconSide));
    content->addSubview(info.bigImageView);
    // In the local box the lines start at 157 - 48 - 16 - 17 = 76 and go down by 17 to 59, 42, 25
    // and 8. The box with three lines starts at 42 and ends at 8 too.
    double y = height - kIconSide - 16 - kLine;
    // Each call places a field and moves y down, so the order of the calls below is the order on
    // screen.
    auto next = [&] {
        auto field = label(ui::Rect(4, y, kBoxWidth - 8, kLine - 2));
        content->addSubview(field);
        y -= kLine;
        return field;
    };
    info.nameText = next();
    if (local) info.kindText = next();
    info.sizeText = next();
    if (local) info.createdText = next();
    info.modifiedText = next();
    return info;
}

// Ties an existing box to this viewer and its file system. It can be called again for the same
// box, which is then taken out of its superview first.
void TYDisplayManager::setupInfoBox(InfoBox& info) {
    if (!info.box) return;
    info.box->removeFromSuperview();
    auto& matrix = info.bigImageView;
    matrix->displayManager(me());
    matrix->fileSystemRep(fileSystemRep());
    // Class and size are set before renewRows, which fills the grid with cells. The single cell is
    // fetched last, since an earlier one may not be the cell in use; the cast gives null if it is
    // of another class.
    matrix->setCellClass(ui::Matrix::cellClassOf<TYInspectorCell>());
    matrix->setCellSize(ui::Size{kIconSide, kIconSide});
    matrix->renewRows(1, 1);
    matrix->iconRows(1);
    matrix->iconCols(1);
    info.bigImageCell = std::dynamic_pointer_cast<TYInspectorCell>(matrix->cellAtRow(0, 0));
}

void TYDisplayManager::setupInspector() {
    // The box is built once and reused, while setupInfoBox runs on every call because the file
    // system may have changed.
    if (!infoBox_.box) infoBox_ = makeInfoBox(false);
    setupInfoBox(infoBox_);
    inspectorBox_ = infoBox_.box;
    auto site = fileSystemRep();
    // Remote viewers never show the local box.
    if (!site || !site->isLocal()) {
        if (infoBoxL_.box) infoBoxL_.box->removeFromSuperview();
        // Drops this viewer's hold on the whole local box, its fields and its cell. A viewer
        // without a site is treated as remote.
        infoBoxL_ = InfoBox{};
    }
}

void TYDisplayManager::fillInfoBox(InfoBox& info, const RepRef& rep) {
    if (!info.box) return;
    auto clear = [](const Ref<ui::TextField>& field) {
        if (field) field->setStringValue("");
    };
    // With no rep, or one that is not shown as a file, the box is emptied so that it does not keep
    // the details of the previous file.
    if (!rep || !rep->shouldDisplayAsFile()) {
        for (auto* field : {&info.nameText, &info.kindText, &info.sizeText, &info.createdText, &info.modifiedText})
            clear(*field);
        if (info.bigImageCell) info.bigImageCell->fileRep(nullptr);
        if (info.bigImageView) info.bigImageView->setNeedsDisplay();
        return;
    }
    // Holds back drawing so that the fields change together on screen. Every path from here
    // reaches enableFlushWindow below; a return in between would leave the window without updates.
    if (window_) window_->disableFlushWindow();
    if (info.nameText) info.nameText->setStringValue(rep->filename());
    if (info.kindText) info.kindText->setStringValue(rep->kindString());
    if (info.sizeText) info.sizeText->setStringValue(rep->sizeString());
    if (info.createdText) info.createdText->setStringValue(shortDate(rep->creationDate()));
    if (info.modifiedText) info.modifiedText->setStringValue(shortDate(rep->modifyDate()));
    if (info.bigImageCell) {
        // The icon of the previous file is cleared before the cell gets the new rep.
        info.bigImageCell->fileIcon(nullptr);
        info.bigImageCell->fileRep(rep);
    }
    if (info.bigImageView) info.bigImageView->setNeedsDisplay();
    if (window_) window_->enableFlushWindow();
}

void TYDisplayManager::updateInspector() {
    if (hasTerminated_) return;
    // Sort tags count from 1 and popup items from 0, so tag 3 selects item 2. A tag below 1 leaves
    // the popup alone.
    if (sortPopup_ && currentSortTag_ >= 1) sortPopup_->selectItemAtIndex(currentSortTag_ - 1);
    fillInfoBox(infoBox_, currentFileRep_);
}

}   // namespace tessaray
