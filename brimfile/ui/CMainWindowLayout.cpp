// The main window's geometry after a size change, the columns of both
// lists, and the transfer-type pop-up.
#include "brimfile/ui/CMainWindow.h"

#include "brimfile/ui/CBrowser.h"
#include "brimfile/ui/CMenu.h"

#include "platform/ui/DataBrowser.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace brimfile {

namespace {

const DataBrowserPropertyID kColumnProps[] = {kPropName, kPropSize, kPropDate};

platform::ui::DataBrowser* List(ControlRef c) { return dynamic_cast<platform::ui::DataBrowser*>(c); }

// Frames are in the content's coordinates, the origin at the lower left.
void SetHoriz(ControlRef c, double left, double right) {
    if (!c) return;
    platform::ui::Rect f = c->frame();
    f.origin.x = left;
    f.size.width = std::max(0.0, right - left);
    c->setFrame(f);
}

void SetLeft(ControlRef c, double left) {
    if (!c) return;
    platform::ui::Rect f = c->frame();
    f.origin.x = left;
    c->setFrame(f);
}

// The name column follows a change of the list's width.
void GrowNameColumn(ControlRef list, double change) {
    auto* l = List(list);
    if (!l || change == 0) return;
    l->setColumnWidth(kPropName, std::max(0.0, l->columnWidth(kPropName) + change));
}

}   // namespace

void CMainWindow::MoveDownControl(ControlRef control, std::int16_t distance, double) {
    // The control keeps its height; its bottom edge stays `distance` above the content's bottom.
    if (!control) return;
    platform::ui::Rect f = control->frame();
    f.origin.y = distance;
    control->setFrame(f);
}

void CMainWindow::RecalcWindowControls() {
    if (!fWindow || !fRemoteList || !fLocalList || fLayout.listsBottom == 0) return;
    static bool running = false;   // a resize below calls back in
    if (running) return;
    running = true;

    // 1. The content height is a multiple of 8.
    platform::ui::Size size = fWindow->contentRect().size;
    long height = std::lround(size.height);
    long rest = height % 8;
    if (rest != 0) {
        height = rest <= 4 ? height - rest : height + 8 - rest;
        fWindow->setContentSize(platform::ui::Size{size.width, double(height)});
        size = fWindow->contentRect().size;
    }
    const double W = size.width;

    // 2. Control 24 only in a wide window.
    if (fCorner) fCorner->setHidden(!(W > 574));

    // 3. The left list and its path text.
    const bool reversedLocal = fReversed && fShowLocal;
    ControlRef left = reversedLocal ? fLocalList : fRemoteList;
    ControlRef leftText = reversedLocal ? fLocalPathText : fRemotePathText;
    ControlRef right = reversedLocal ? fRemoteList : fLocalList;
    ControlRef rightText = reversedLocal ? fRemotePathText : fLocalPathText;
    const double halfGap = fLayout.listGap / 2.0;
    {
        platform::ui::Rect f = left->frame();
        const double oldWidth = f.size.width;
        const double top = f.maxY();
        f.origin.y = fLayout.listsBottom;
        f.size.height = std::max(0.0, top - fLayout.listsBottom);
        if (fShowLocal) {
            f.size.width = std::floor(W / 2 - halfGap) - f.origin.x;
        } else {
            if (fReversed) f.origin.x = std::min(fLocalList->frame().minX(), fRemoteList->frame().minX());
            f.size.width = W - fLayout.listRight - f.origin.x;
        }
        left->setFrame(f);
        if (!fFirstLayout) GrowNameColumn(left, f.size.width - oldWidth);
        if (leftText && !leftText->isHidden()) SetHoriz(leftText, f.minX(), f.maxX());
    }

    // 4. Control 25 and the full-path box.
    if (fRightControl) SetLeft(fRightControl, W - fLayout.rightControlRight - fRightControl->frame().size.width);
    if (fFullPathBox) {
        double boxRight = fShowLocal ? left->frame().maxX() - fLayout.fullPathFromList
                                     : (fRightControl ? fRightControl->frame().minX() - 10 : 0);
        // Never left of the list's own left edge (a narrow window).
        SetLeft(fFullPathBox, std::max(left->frame().minX(), boxRight - fFullPathBox->frame().size.width));
    }

    // 5. The right list, its path text and its row of pop-up and buttons.
    if (fShowLocal) {
        platform::ui::Rect f = right->frame();
        const double oldWidth = f.size.width;
        const platform::ui::Rect lf = left->frame();
        f.origin.x = std::ceil(W / 2 + halfGap);
        f.size.width = W - fLayout.listRight - f.origin.x;
        f.origin.y = lf.origin.y;
        f.size.height = lf.size.height;
        right->setFrame(f);
        if (!fFirstLayout) GrowNameColumn(right, f.size.width - oldWidth);
        if (rightText) SetHoriz(rightText, f.minX(), f.maxX());
        const bool driveShown = fDriveButton && !fDriveButton->isHidden();
        if (fReversed && fDriveButton) SetLeft(fDriveButton, f.minX());
        ControlRef popup = fReversed ? fRemotePopup : fLocalPopup;
        ControlRef up = fReversed ? fRemoteUpButton : fLocalUpButton;
        ControlRef home = fReversed ? fRemoteHomeButton : fLocalHomeButton;
        double x = fReversed && driveShown ? fDriveButton->frame().maxX() + 10 : f.minX();
        SetLeft(popup, x);
        SetLeft(up, popup->frame().maxX() + fLayout.popupToUp);
        SetLeft(home, up->frame().maxX() + fLayout.upToHome);
    }

    // 6. The status line keeps its distances from the bottom. (The row of
    // buttons stands at the top in this window and keeps its place there.)
    MoveDownControl(fStatusText, fLayout.statusBottom, size.height);
    MoveDownControl(fTimeLeft, fLayout.timeLeftBottom, size.height);
    MoveDownControl(fProgressBar, fLayout.progressBottom, size.height);

    // 7. Control 24 keeps its distances from the bottom-right corner.
    if (fCorner && !fCorner->isHidden()) {
        platform::ui::Rect f = fCorner->frame();
        f.origin.x = W - fLayout.cornerRight - f.size.width;
        f.origin.y = fLayout.cornerBottom;
        fCorner->setFrame(f);
    }

    // 8.
    if (auto content = fWindow->contentView()) content->setNeedsDisplay();
    fFirstLayout = 0;
    running = false;
}

// --- columns ---------------------------------------------------------------------------

std::int16_t CMainWindow::GetBrowserViewWidth(ControlRef list) const {
    return list ? static_cast<std::int16_t>(std::lround(list->frame().size.width - 23)) : 0;
}

std::int16_t CMainWindow::GetBrowserColumnsWidth(ControlRef list) const {
    auto* l = List(list);
    if (!l) return 0;
    double sum = 0;
    for (DataBrowserPropertyID p : kColumnProps) sum += l->columnWidth(p);
    return static_cast<std::int16_t>(std::lround(sum));
}

void CMainWindow::SetColumnsOptimumSize() {
    CBrowser* pane = nullptr;
    ControlRef list = BrowserInFocus(&pane);
    auto* l = List(list);
    if (!l) return;
    double change = GetBrowserViewWidth(list) - GetBrowserColumnsWidth(list);
    l->setColumnWidth(kPropName, std::max(0.0, l->columnWidth(kPropName) + change));
}

void CMainWindow::SetColSizes(DataBrowserPropertyID column, std::int16_t remoteWidth, std::int16_t localWidth,
                              std::int16_t remoteExtra, std::int16_t localExtra) {
    struct One {
        ControlRef list;
        std::int16_t width, extra;
    };
    for (const One& o : {One{fRemoteList, remoteWidth, remoteExtra}, One{fLocalList, localWidth, localExtra}}) {
        auto* l = List(o.list);
        if (!l) continue;
        // The room left over in the view; a list whose last column stretches
        // to its inner edge has none (its columns may reach past the width
        // less 23, into what would be the scroll bar's place).
        const int spare = std::max(0, GetBrowserViewWidth(o.list) - GetBrowserColumnsWidth(o.list));
        double name = l->columnWidth(kPropName) + spare + o.extra;
        l->setColumnWidth(kPropName, std::max(0.0, name));
        l->setColumnWidth(column, o.width);
    }
}

void CMainWindow::StoreCol(int index) {
    if (index < 0 || index > 2) return;
    auto r = static_cast<std::int16_t>(std::lround(List(fRemoteList)->columnWidth(kColumnProps[index])));
    auto l = static_cast<std::int16_t>(std::lround(List(fLocalList)->columnWidth(kColumnProps[index])));
    if (r) fRemoteColumns[index] = r;
    if (l) fLocalColumns[index] = l;
}

void CMainWindow::ShowColumn(int index, bool show) {
    if (index < 1 || index > 2 || !List(fRemoteList) || !List(fLocalList)) return;
    const DataBrowserPropertyID p = kColumnProps[index];
    if (!show) {
        StoreCol(index);
        SetColSizes(p, 0, 0, fRemoteColumns[index], fLocalColumns[index]);
    } else {
        SetColSizes(p, fRemoteColumns[index], fLocalColumns[index], static_cast<std::int16_t>(-fRemoteColumns[index]),
                    static_cast<std::int16_t>(-fLocalColumns[index]));
    }
}

// --- the transfer type ------------------------------------------------------------------

void CMainWindow::ChangeTransferType() {
    if (!fWindow || !fTransferButton) return;
    const double H = fWindow->contentRect().size.height;
    const platform::ui::Rect f = fTransferButton->frame();
    CMenu menu(128, "Arial", 10);
    int chosen = menu.ShowPopUp(fWindow.get(), static_cast<std::int16_t>(std::lround(H - f.minY() + 5)),
                                static_cast<std::int16_t>(std::lround(f.minX() + 2)), fTransferType);
    if (chosen < 1 || chosen > 3) return;
    fTransferType = static_cast<std::int16_t>(chosen);
    ChangePBHandler(fTransferButton, sTransBtnResId[fTransferType][0], sTransBtnResId[fTransferType][1]);
}

}   // namespace brimfile
