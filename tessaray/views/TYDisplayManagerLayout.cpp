// The viewer window's layout: set-up, the kinds of view, live resizing, the
// split view, closing, the key window; and the column bookkeeping and keys.
#include "tessaray/views/TYDisplayManager.h"

#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Box.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/MenuItem.h"
#include "tessaray/views/TYFSScrollView.h"
#include "tessaray/views/TYFSView.h"
#include "tessaray/views/TYPlainFSView.h"
#include "tessaray/views/TYIconView.h"
#include "tessaray/views/TYIconViewMatrix.h"
#include "tessaray/views/TYListView.h"
#include "tessaray/views/TYShelfMatrix.h"
#include "tessaray/views/TYSplitView.h"
#include "tessaray/views/TYViewerAppController.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <algorithm>
#include <cmath>

namespace tessaray {

namespace ui = platform::ui;
using platform::Ref;

namespace {

constexpr const char* kClass = "TYDisplayManager";
// Height kept free below the split view: setupWindow puts the split view's lower edge at this y
// and takes the same amount off its height.
constexpr double kBottomStrip = 16;

std::string localized(const std::string& english) { return platform::mainBundle().localizedString(english, "", ""); }

}   // namespace

// --- widths ----------------------------------------------------------------------------

double TYDisplayManager::fsScrollWidthWithColumns(int columns) const {
    // Lets the toolkit add the bezel border around the columns, with no scrollers counted. The 300
    // is only a height to fill the size; the width alone is returned.
    return ui::ScrollView::frameSizeForContentSize(ui::Size{double(columns) * columnWidth_, 300}, false, false,
                                                   ui::BorderType::BezelBorder)
        .width;
}

// Adds one point and both side margins to the scroll view's width. With 3 columns of 200 and
// margins of 4, that is 600 plus the border, plus 1, plus 8. windowWillResize uses the same sum,
// so set-up and live resizing snap to the same widths.
double TYDisplayManager::calculateWindowWidthWithColumns(int columns) const {
    return fsScrollWidthWithColumns(columns) + 1 + leftOffset_ + rightOffset_;
}

// Works out the room inside the scroll view from its frame, scrollers and border, then takes 16
// points off the width whether or not a vertical scroller is present. Before setupWindow has built
// the scroll view the answer is an empty size.
ui::Size TYDisplayManager::fsViewSize() const {
    if (!boundingScroll_) return {};
    ui::Size size =
        ui::ScrollView::contentSizeForFrameSize(boundingScroll_->frame().size, boundingScroll_->hasHorizontalScroller(),
                                                boundingScroll_->hasVerticalScroller(), boundingScroll_->borderType());
    size.width -= 16;
    return size;
}

// --- set-up ------------------------------------------------------------------------------

void TYDisplayManager::setupWindow(double height, double leftOffset, double rightOffset, int viewerType,
                                   int columnWidth, int shelfRows, int visible, int needsStatusbar,
                                   const SiteRef& site) {
    // The order of steps below matters. The site and the column width come first because the
    // widths and installViewer read them; the scroll view must exist before installViewer, and the
    // shelf before layoutSplitView. No folder is loaded here on a first set-up; loadFromDictAnswer
    // does that afterwards.
    auto& globals = viewerGlobals();
    shelfHeight_ = globals.tyImageSize + 28;
    leftOffset_ = static_cast<int>(leftOffset);
    rightOffset_ = static_cast<int>(rightOffset);
    // The visible range is inclusive at both ends and keeps last = first + count - 1: 3 visible
    // columns give 0 to 2. setLastColumn and windowDidResize move these three numbers together.
    numVisibleCols_ = visible;
    firstVisibleCol_ = 0;
    lastVisibleCol_ = visible - 1;
    viewerType_ = viewerType;
    if (window_) window_->setAcceptsMouseMovedEvents(true);
    fileSystemRep(site);
    columnWidth_ = columnWidth;

    const double scrollWidth = fsScrollWidthWithColumns(numVisibleCols_) + 1;
    if (window_) {
        window_->setFrame(window_->frameRectForContentRect(
                              ui::Rect(100, 100, calculateWindowWidthWithColumns(numVisibleCols_), height)),
                          false);
        // Makes a drag of the window edge step by one whole column in width and by single points
        // in height.
        window_->setResizeIncrements(ui::Size{double(columnWidth_), 1});
        window_->setDelegate(self());
        window_->contentView()->setAutoresizesSubviews(true);
    }
    // Read back from the window, since the height asked for need not be the height obtained.
    // Without a window the requested height is used.
    const double contentHeight = window_ ? window_->contentView()->frame().size.height : height;

    // The frame is a placeholder. The real one is set further down, once the status bar's height
    // is known.
    splitView_ = platform::make<TYSplitView>(ui::Rect(0, 0, 100, 100));
    splitView_->displayManager(me());
    splitView_->setAutoresizingMask(ui::ViewWidthSizable | ui::ViewHeightSizable);
    splitView_->setAutoresizesSubviews(true);
    // Needed from here on: the scroll rectangle below, layoutSplitView and updateMinimumSize all
    // count the divider's height.
    divHeight_ = splitView_->dividerThickness();

    // A style of 0 means none was chosen and becomes the icon view.
    if (viewerType_ == 0) viewerType_ = TYViewerStyleIcons;
    // An unwanted status bar is moved far above the content instead of being taken out, so the
    // view stays in place in the hierarchy.
    if (!needsStatusbar && statusBarView_) {
        auto f = statusBarView_->frame();
        statusBarView_->setFrameOrigin({f.origin.x, 2000});
    }

    // A first estimate of the viewer's room. With a content height of 500, a divider of 10 and 2
    // shelf rows of 60 it is 370 high. layoutSplitView sets the final frame.
    const ui::Rect scrollRect(0, 0, scrollWidth, contentHeight - divHeight_ - shelfRows * shelfHeight_);
    boundingScroll_ = platform::make<TYFSScrollView>(scrollRect);
    boundingScroll_->displayManager(me());
    boundingScroll_->setAutoresizesSubviews(true);
    installViewer(viewerType_, scrollRect);

    const double statusHeight = isStatusBarVisible() && statusBarView_ ? statusBarView_->frame().size.height : 0;
    // The split view takes what the bottom strip and a visible status bar leave: a content height
    // of 500 and a bar of 20 give 500 - 16 - 20 = 464.
    splitView_->setFrame(ui::Rect(leftOffset_, kBottomStrip, scrollWidth, contentHeight - kBottomStrip - statusHeight));
    if (window_) window_->contentView()->addSubview(splitView_);
    if (statusBarView_ && isStatusBarVisible()) {
        auto f = statusBarView_->frame();
        const auto split = splitView_->frame();
        statusBarView_->setFrame(
            ui::Rect(leftOffset_, split.origin.y + split.size.height + 1, scrollWidth, f.size.height));
    }

    const auto split = splitView_->frame();
    // A stored cell width that is zero or negative falls back to the column width, so shelf cells
    // line up with the columns.
    double cellWidth = static_cast<double>(platform::UserDefaults::standard().integer("TYShelfCellWidth"));
    if (cellWidth <= 0) cellWidth = columnWidth_;
    // The height given here counts beyond this line: layoutSplitView reads it back from the
    // shelf's frame to place the divider. Origin and width are replaced there.
    shelfMatrix_ =
        shelfMatrixClass()(ui::Rect(leftOffset_, split.origin.y + split.size.height + 1,
                                    double(numVisibleCols_) * columnWidth_, double(shelfRows) * shelfHeight_));
    shelfMatrix_->setCellSize(ui::Size{cellWidth, double(shelfHeight_)});
    shelfMatrix_->fileSystemRep(site);
    shelfMatrix_->displayManager(me());
    shelfMatrix_->shelfRows(shelfRows);
    shelfMatrix_->setBackgroundColor(globals.bckgdColor);
    // The shelf goes in before the scroll view, as the order of subviews in a split view is the
    // order of its panes.
    splitView_->addSubview(shelfMatrix_);
    splitView_->addSubview(boundingScroll_);
    // Called directly because the split view gets its delegate only at the end, when both panes
    // are in place. Until then no delegate callback would do the layout.
    layoutSplitView();
    shelfMatrix_->realignSelf();
    shelfMatrix_->setupWithFSRep(site);
    splitView_->setDelegate(self());

    if (window_ && site) {
        // Comes before setTitle, so that the plain title set below has the last word over the one
        // made from the file name.
        window_->setTitleWithRepresentedFilename("/");
        if (site->isLocal())
            window_->setTitle(site->remoteHostName());
        else
            window_->setTitle(platform::format("%@     %@ - %@", site->protocolName(), site->remoteHostName(),
                                               site->remoteUserName()));
    }
}

// Replaces the view in the scroll view by the one for the style and carries the shown folder and
// the current rep over to it. Callers set viewerType_ first, as scrollIntoFirstVisibleCol tests
// it. An unknown style, or one whose view is already shown, changes nothing.
void TYDisplayManager::installViewer(int style, const ui::Rect& rect) {
    if (style < TYViewerStyleColumns || style > TYViewerStyleIcons) return;
    auto previous = currentViewer_;
    if (previous && viewOfStyle(style) == previous) return;
    // Both are read before the old view is unloaded and the new one loads, since either step may
    // change what is current.
    RepRef rememberedRep = currentFileRep_;
    RepRef shownFolder = previous ? previous->directoryRep() : nullptr;

    ui::Rect frame = rect;
    // Only the frame handed to ensureView is trimmed here; the scroll view keeps its own.
    if (style == TYViewerStyleColumns) frame.size.height -= 18;
    if (style == TYViewerStyleList)
        frame = ui::Rect(rect.origin.x, rect.origin.y - 3, rect.size.width + 2, rect.size.height - 3);
    ensureView(style, frame);
    auto view = views_[style];
    if (boundingScroll_) {
        // The old document is detached before the scrollers change and before its view is unloaded
        // further down.
        boundingScroll_->setDocumentView(nullptr);
        // Columns scroll sideways only, icons up and down only, and the list both ways.
        boundingScroll_->setHasVerticalScroller(style != TYViewerStyleColumns);
        boundingScroll_->setHasHorizontalScroller(style != TYViewerStyleIcons);
        if (style == TYViewerStyleColumns) {
            // One line or page of scrolling moves a whole column, so the left edge stays on a
            // column boundary.
            boundingScroll_->setHorizontalLineScroll(columnWidth_);
            boundingScroll_->setHorizontalPageScroll(columnWidth_);
        } else if (style == TYViewerStyleIcons) {
            boundingScroll_->setVerticalLineScroll(10);
        }
    }
    // Set before anything is loaded, because makeColumns, makeColumnCurrent and setLastColumn all
    // act on currentViewer_.
    currentViewer_ = view;
    view->fileSystemRep(fileSystemRep());
    view->displayManager(me());
    // The column view is left out here and attached at the end, once it has been loaded and sized.
    if (style != TYViewerStyleColumns && boundingScroll_) {
        // The list shows through its outline view.
        // The list shows through its outline view, the icons through their grid.
        auto list = std::dynamic_pointer_cast<TYListView>(view);
        auto icons = std::dynamic_pointer_cast<TYIconView>(view);
        // The view itself is the fallback document when it has no inner table or grid.
        platform::Ref<ui::View> document = view;
        if (list && list->tableView()) document = list->tableView();
        if (icons && icons->internalMatrix()) document = icons->internalMatrix();
        boundingScroll_->setDocumentView(document);
    }

    if (previous) previous->unload();
    // The folder is loaded first and the remembered rep selected in it afterwards. If /a was shown
    // with /a/b current, /a is loaded and b is then made current and selected again. When the
    // folder itself was current, loading it is enough.
    if (shownFolder) {
        loadRepAnswer(shownFolder);
        if (rememberedRep && rememberedRep != shownFolder) {
            currentFileRep(rememberedRep);
            view->selectRep(rememberedRep);
        }
    } else if (rememberedRep) {
        // No folder was shown before, but a rep is already current, so the new view is loaded from
        // that rep.
        cleanLoadRep(rememberedRep);
    }
    view->sizeToFit();
    if (style == TYViewerStyleColumns && boundingScroll_) boundingScroll_->setDocumentView(view);
    if (window_) window_->contentView()->setNeedsDisplay();
}

// Takes the style from the tag of a view or a menu item. The toolbar's menu entries carry the
// style itself as their tag; a tag above 106 has kViewerStyleTagOffset taken off first. A tag
// outside the styles, or the style already set, is ignored.
void TYDisplayManager::setViewerType(const Ref<platform::Object>& sender) {
    auto view = std::dynamic_pointer_cast<ui::View>(sender);
    int t = view ? view->tag() : 0;
    if (!view)
        if (auto item = std::dynamic_pointer_cast<ui::MenuItem>(sender)) t = item->tag();
    if (t > 106) t -= kViewerStyleTagOffset;
    if (t < TYViewerStyleColumns || t > TYViewerStyleIcons || t == viewerType_) return;
    viewerType_ = t;
    installViewer(t, boundingScroll_ ? boundingScroll_->frame() : ui::Rect());
    adjustSubviewsHeightChanged(true, true);
}

// Brings the shelf, the viewer's width and the scroll position back in step after a change of
// size. With neither flag set it only asks for a redraw.
void TYDisplayManager::adjustSubviewsHeightChanged(bool heightChanged, bool widthChanged) {
    if (!heightChanged && !widthChanged) {
        if (window_) window_->contentView()->setNeedsDisplay();
        return;
    }
    // A failure is logged and goes no further, so callers such as splitAdjustFinished still reach
    // the lines that reset their state.
    try {
        if (widthChanged) {
            if (shelfMatrix_) shelfMatrix_->realignSelf();
            // Wide enough for the current column as well as the visible ones: with column 4
            // current and 3 visible, max(5, 3) gives 5. The scroll position is set after this,
            // when the width is there to scroll in.
            if (currentViewer_) currentViewer_->readjustWidthFor(std::max(currentCol_ + 1, numVisibleCols_));
        }
        scrollIntoFirstVisibleCol(firstVisibleCol_);
        if (splitView_) splitView_->setNeedsDisplay();
    } catch (const std::exception& e) {
        platform::log(0, kClass, "adjustSubviewsHeightChanged:widthChanged:", e.what());
    }
}

// Opens a drag of the divider, and splitAdjustFinished closes it. The viewer hears of the drag
// through the same pair of calls as for a window resize, so the two must stay matched.
void TYDisplayManager::splitAdjustStarted() {
    splitViewResizing_ = 1;
    if (currentViewer_) currentViewer_->windowWillResize();
}

void TYDisplayManager::splitAdjustFinished() {
    splitViewResizing_ = 0;
    // Only the height has changed, so the viewer's width is not readjusted; the shelf is realigned
    // separately below.
    adjustSubviewsHeightChanged(true, false);
    splitViewDidAdjust_ = 0;
    if (shelfMatrix_) shelfMatrix_->realignSelf();
    if (currentViewer_) {
        currentViewer_->sizeToFit();
        currentViewer_->windowDidResize();
    }
}

// --- live resizing -------------------------------------------------------------------

ui::Size TYDisplayManager::windowWillResize(ui::Window&, ui::Size proposed) {
    // A column width that is not yet positive would make the division below meaningless, so the
    // proposed size passes unchanged. The same holds while the status bar is moving.
    if (isStatusBarMoving_ || columnWidth_ <= 0) return proposed;
    windowResizing_ = 1;
    // Turns the proposed width into whole columns, never fewer than 2. With columns of 200, a
    // width of 700 gives 670 / 200 + 1 = 4.35, so 4 columns; a width of 200 gives 1.85, raised to
    // 2. The height is left as proposed.
    const int n = static_cast<int>(std::max(2.0, (static_cast<int>(proposed.width) - 30.0) / columnWidth_ + 1.0));
    if (currentViewer_) currentViewer_->windowWillResize();
    return ui::Size{calculateWindowWidthWithColumns(n), proposed.height};
}

// Counts the columns that fit the new width and moves the right end of the visible range by the
// difference, leaving firstVisibleCol_ where it is. Resizes of other windows are ignored.
void TYDisplayManager::windowDidResize(ui::Window& window) {
    if (isStatusBarMoving_ || columnWidth_ <= 0 || &window != window_.get()) return;
    // With columns of 200, a window 809 wide gives 829 / 200 = 4. If 3 were visible before, d is
    // 1, and a range of 0 to 2 becomes 0 to 3.
    const int n = static_cast<int>((window.frame().size.width + 20.0) / columnWidth_);
    const int d = n - numVisibleCols_;
    // Only a wider window needs more columns. A narrower one keeps those it has, since makeColumns
    // never removes any.
    if (d > 0) makeColumns(numCols_ + d);
    lastVisibleCol_ += d;
    numVisibleCols_ += d;
    if (d != 0 && currentViewer_) {
        // The columns stay as wide as the range now counted visible, and
        // scrolled to it: a wider window would otherwise scroll back on its
        // own, and later loads would take a column for shown that is not.
        currentViewer_->readjustWidthFor(std::max(currentCol_, lastVisibleCol_) + 1);
        scrollIntoFirstVisibleCol(firstVisibleCol_);
    }
    if (boundingScroll_) boundingScroll_->reflectScroll();
    if (currentViewer_) currentViewer_->windowDidResize();
    if (d != 0) updateMinimumSize();
    if (shelfMatrix_) shelfMatrix_->realignSelf();
    if (currentViewer_) currentViewer_->sizeToFit();
    // Cleared only after the viewer and the shelf have been brought to the new size.
    windowResizing_ = 0;
    splitViewDidAdjust_ = 0;
    currentVersion_ = 0;
    // The viewer is told once more through the queue, after the direct call above.
    if (currentViewer_)
        queueSelector(*currentViewer_, platform::Selector::function("windowDidResize:",
                                                                    [view = platform::Weak<TYFSView>(currentViewer_)] {
                                                                        // The queue holds only a weak reference, so a view
                                                                        // released before its turn is skipped.
                                                                        if (auto v = view.lock()) v->windowDidResize();
                                                                    }));
    updateDisplays();
}

// --- split view ---------------------------------------------------------------------------

double TYDisplayManager::splitViewConstrainMinCoordinate(ui::SplitView&, double, int) { return 0; }

// Stops the divider on a whole shelf row and leaves at least one row's height for the viewer. With
// a height of 500, a divider of 10 and rows of 60, 490 / 60 is 8 in whole numbers, less 1 is 7, so
// the limit is 420.
double TYDisplayManager::splitViewConstrainMaxCoordinate(ui::SplitView& splitView, double, int) {
    if (shelfHeight_ <= 0) return 0;
    const int usable = static_cast<int>(splitView.frame().size.height - divHeight_);
    return double(usable / shelfHeight_ - 1) * shelfHeight_;
}

// Only the shelf may be collapsed; the viewer's pane may not.
bool TYDisplayManager::splitViewCanCollapseSubview(ui::SplitView&, ui::View& view) {
    return &view == shelfMatrix_.get();
}

// Replaces the split view's own sharing out of space: the shelf keeps its height and the viewer
// takes up the whole change. The old size is therefore not needed.
void TYDisplayManager::splitViewResizeSubviewsWithOldSize(ui::SplitView&, ui::Size) { layoutSplitView(); }

// The shelf on top at its own height, the scroll view below the divider.
void TYDisplayManager::layoutSplitView() {
    if (!splitView_ || isStatusBarMoving_) return;
    const ui::Size size = splitView_->frame().size;
    // Heights of 3 or less and above 2000 are not laid out, so the panes keep their frames through
    // such sizes.
    if (size.height <= 3 || size.height > 2000) return;
    // With no rows the shelf counts as 0 high whatever its frame says, and the viewer starts right
    // below the divider.
    const double shelfH = shelfMatrix_ && shelfMatrix_->shelfRows() > 0 ? shelfMatrix_->frame().size.height : 0;
    const ui::Rect shelfFrame(0, 0, size.width, shelfH);
    // For a height of 500, a shelf of 120 and a divider of 10, the scroll view starts at 130 and
    // is 370 high.
    const ui::Rect scrollFrame(0, shelfH + divHeight_, size.width, size.height - shelfH - divHeight_);
    // A frame that is already right is not set again, so a repeated layout does no needless
    // resizing.
    if (shelfMatrix_ && !(shelfMatrix_->frame() == shelfFrame)) shelfMatrix_->setFrame(shelfFrame);
    if (boundingScroll_ && !(boundingScroll_->frame() == scrollFrame)) boundingScroll_->setFrame(scrollFrame);
}

void TYDisplayManager::splitViewDidResizeSubviews(ui::SplitView&) { updateMinimumSize(); }

// The width allows two columns, in line with the floor in windowWillResize. The height is one
// shelf row more than the present shelf and divider, so a taller shelf raises the minimum; that is
// why each resize of the panes calls this.
void TYDisplayManager::updateMinimumSize() {
    if (isStatusBarMoving_ || !window_) return;
    const double shelfH = shelfMatrix_ ? shelfMatrix_->frame().size.height : 0;
    window_->setMinSize(ui::Size{2.0 * columnWidth_, shelfHeight_ + divHeight_ + shelfH});
}

// --- window events ------------------------------------------------------------------------

void TYDisplayManager::windowDidBecomeKey(ui::Window& window) {
    if (&window != window_.get()) return;
    // Making this viewer the current document is queued, not done within the window's callback. By
    // the time it runs the manager or the controller may be gone, so both are looked up again
    // then.
    if (auto controller = viewerAppController())
        queueSelector(*this,
                      platform::Selector::function("setCurrentDoc:", [weak = platform::Weak<TYDisplayManager>(me())] {
                          auto manager = weak.lock();
                          auto c = viewerAppController();
                          if (manager && c) c->setCurrentDoc(manager);
                      }));
    if (currentViewer_) currentViewer_->setNeedsDisplay();
}

void TYDisplayManager::windowDidResignKey(ui::Window&) {
    if (currentViewer_) currentViewer_->setNeedsDisplay();
}

void TYDisplayManager::windowWillMiniaturize(ui::Window& window) {
    if (&window != window_.get()) return;
    auto rep = currentFileRep_;
    if (!rep) return;   // no current rep: the window keeps its own icon and title
    // The miniature stands for the folder of the current rep, not for the selected file. A remote
    // site is titled by its host, and a local one by the folder's name.
    auto folder = rep->directoryAncestor();
    if (!folder) return;
    auto site = fileSystemRep();
    if (auto image = std::dynamic_pointer_cast<ui::Image>(folder->fileIcon())) window.setMiniwindowImage(image);
    window.setMiniwindowTitle(site && !site->isLocal() ? site->remoteHostName() : folder->filename());
}

// Decides what closing means for the site. If other viewers show it, this one just leaves the
// site's list. The last viewer of a local site closes the connection at once; the last one of a
// remote site asks first. True lets the window close, false keeps the toolkit from closing it.
bool TYDisplayManager::windowShouldClose(ui::Window&) {
    auto site = fileSystemRep();
    if (!site) return true;
    auto list = site->displayList();
    // A missing or empty list does not count as being the last viewer, so the window then closes
    // without ending the connection.
    const bool onlyMe = list && list->size() == 1 && list->front().get() == this;
    if (!onlyMe) {
        site->removeViewer(me());
        queueUpdateDisplays();
        return true;
    }
    if (site->isLocal()) {
        site->closeConnection();
        return true;
    }
    auto controller = tyGlobals().appDelegate;
    // Without a controller there is nobody to ask, so the window stays open and connected.
    if (!controller) return false;
    // Running background processes change the question, as disconnecting ends them too. Without a
    // process panel the count is taken as 0.
    const int running =
        tyGlobals().processPanelManager ? tyGlobals().processPanelManager->numberOfProcessCellsForFsRep(site) : 0;
    int answer;
    if (running > 0)
        answer = controller->runAlertSheetInWindow(
            window_, localized("Disconnect Site"), localized("Disconnect"), localized("Cancel"), "", nullptr,
            localized("Closing this window will disconnect from %@ (including %d background processes).\nAre you "
                      "sure you want to do this?"),
            {site->remoteHostName(), running});
    else
        answer = controller->runAlertSheetInWindow(
            window_, localized("Disconnect Site"), localized("Disconnect"), localized("Cancel"), "", nullptr,
            localized("Closing this window will disconnect from %@.\nAre you sure you want to do this?"),
            {site->remoteHostName()});
    // The answer is dealt with here and false is returned either way: when the user agrees,
    // windowCloseSheetDidEnd takes the window off the screen itself.
    windowCloseSheetDidEnd(answer);
    return false;
}

// Only an answer of 1 disconnects. The window is hidden before the connection is closed.
void TYDisplayManager::windowCloseSheetDidEnd(int returnCode) {
    if (returnCode != 1) return;
    if (window_) window_->orderOut();
    if (auto site = fileSystemRep()) site->closeConnection();
}

// --- columns -----------------------------------------------------------------------------

void TYDisplayManager::makeColumns(int count) {
    // Compared with the viewer's own count, not numCols_, because a newly installed view may have
    // fewer columns. With 3 present and a count of 5, columns 3 and 4 are made.
    const int existing = currentViewer_ ? currentViewer_->columns() : 0;
    // The count only grows, and it is kept even when there is no viewer yet.
    if (numCols_ < count) numCols_ = count;
    if (!currentViewer_) return;
    for (int i = existing; i < count; ++i) currentViewer_->makeColumnFor(i);
}

// currentCol_ is set before setLastColumn, which reads it. A negative column becomes 0. With 3 to
// 5 visible, going to column 1 moves the range back to 0 to 2.
void TYDisplayManager::makeColumnCurrent(int column) {
    if (column < 0) column = 0;
    currentCol_ = column;
    if (column < firstVisibleCol_) setLastColumn(column);
    if (currentViewer_) currentViewer_->makeColumnCurrent(column);
}

// Moves the visible range so that it ends at column a, keeping its length. It does nothing on a
// normal load when the current column is already in view. From 0 to 2 with column 3 current, a = 3
// shifts the range to 1 to 3.
void TYDisplayManager::setLastColumn(int a) {
    int d = a - lastVisibleCol_;
    const int w = currentViewer_ ? currentViewer_->wantsCleanLoad() : TYLoadNormal;
    // Taken before the range moves: it tells whether the range reached past the current column, to
    // columns that are no longer wanted.
    const bool beyond = lastVisibleCol_ > currentCol_;
    if (w == TYLoadNormal && firstVisibleCol_ <= currentCol_ && currentCol_ <= lastVisibleCol_) return;
    // Limits a shift to the left so that the first visible column never falls below 0.
    if (firstVisibleCol_ + d < 0) d = -firstVisibleCol_;
    firstVisibleCol_ += d;
    lastVisibleCol_ += d;
    // Here the range is worked out afresh to end at the current column: column 5 with 3 visible
    // gives 3 to 5, and column 1 gives 0 to 2. The viewer is also cut to the width of the columns
    // up to the current one.
    if (w == TYLoadClean || beyond) {
        firstVisibleCol_ = std::max(0, currentCol_ - numVisibleCols_ + 1);
        lastVisibleCol_ = firstVisibleCol_ + numVisibleCols_ - 1;
        if (currentViewer_) currentViewer_->readjustWidthFor(currentCol_ + 1);
    }
    scrollIntoFirstVisibleCol(firstVisibleCol_);
}

// Scrolls to the member firstVisibleCol_; the argument is not used. Set the member before calling.
void TYDisplayManager::scrollIntoFirstVisibleCol(int) {
    if (viewerType_ != TYViewerStyleColumns || !boundingScroll_ || !currentViewer_) return;
    // During a change of style viewerType_ is already new while currentViewer_ may still be the
    // old view, so both must be the column view before scrolling.
    if (viewOfStyle(TYViewerStyleColumns) != currentViewer_) return;
    platform::log(6, kClass, "scrollIntoFirstVisibleCol:", platform::format("first column %d", firstVisibleCol_));
    boundingScroll_->contentView()->scrollToPoint(ui::Point{double(firstVisibleCol_) * columnWidth_, 0});
    boundingScroll_->reflectScroll();
}

// --- keys ------------------------------------------------------------------------------------

void TYDisplayManager::tabKeyHit(bool shift) {
    if (hasTerminated_ || !currentViewer_) return;
    auto rep = shift ? currentViewer_->previousSelectionByName() : currentViewer_->nextSelectionByName();
    if (!rep) return;
    // Selecting in the view and making the rep current are two steps; both are needed to keep the
    // manager and the view in agreement.
    currentViewer_->selectRep(rep);
    currentFileRep(rep);
}

// Arrow keys do not reach the viewer while the site reports editing, so they do not move the
// selection at that time. arrowKeyUp keeps to the same rule.
void TYDisplayManager::arrowKeyDown(const ui::Event& event) {
    auto site = fileSystemRep();
    if (site && site->isEditing()) return;
    if (currentViewer_) currentViewer_->arrowKeyDown(event);
}

void TYDisplayManager::arrowKeyUp(const ui::Event& event) {
    auto site = fileSystemRep();
    if (site && site->isEditing()) return;
    if (currentViewer_) currentViewer_->arrowKeyUp(event);
}

void TYDisplayManager::loadRepWithNameApprox(const std::string& text) {
    if (hasTerminated_ || !currentViewer_) return;
    auto rep = currentViewer_->repWithNameApprox(text);
    if (!rep) return;
    // This clears the view's selection only. The manager's own deselectAll would also make the
    // folder current in between.
    currentViewer_->deselectAll();
    currentViewer_->selectRep(rep);
    currentFileRep(rep);
}

void TYDisplayManager::selectAll(const Ref<platform::Object>& sender) {
    if (currentViewer_) currentViewer_->selectAll(sender);
}

// Clears the selection and then makes the containing folder current, so that a deselected file
// does not remain the current rep.
void TYDisplayManager::deselectAll() {
    if (currentViewer_) currentViewer_->deselectAll();
    if (!currentFileRep_) return;   // nothing selected, nothing to fall back to
    if (auto folder = currentFileRep_->directoryAncestor()) currentFileRep(folder);
}

bool TYDisplayManager::hasVisibleSelection() { return currentViewer_ && currentViewer_->hasVisibleSelection(); }

// Needs a current rep that is not read-only before the viewer is asked at all.
bool TYDisplayManager::hasLinkTarget() {
    if (!currentFileRep_) return false;   // no current rep: nothing to link to
    if (currentFileRep_->isReadOnly()) return false;
    return currentViewer_ && currentViewer_->hasLinkTarget();
}

}   // namespace tessaray
