/*
 * Fills a browser column with the rows of one folder and keeps it in step with that folder.
 * loadDirectoryFrom picks filter and order, then lists at once or, for a folder with many
 * children, takes them in steps, sorts them on a worker and returns through listArrived. Both ways
 * end in showListing, which fills the first rows and leaves the rest to slices on the main loop. A
 * late callback compares its request with pendingList_ or pendingFill_ and gives up when it was
 * replaced; reloads_ does the same for the fitting of names. updateDisplays refills when the
 * folder's counter has passed currentVersion_.
 */
#include "tessaray/views/TYBrowserMatrix.h"

#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/model/TYChildListing.h"
#include "tessaray/model/TYMultipleRep.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ShownText.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYViewerAppController.h"
#include "tessaray/views/TYViewerGlobals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace tessaray {

using platform::Ref;
using platform::ui::Cell;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Size;

TYBrowserMatrix::TYBrowserMatrix(const Rect& frame) : TYIconMatrix(frame) {
    setMode(platform::ui::MatrixMode::List);
    setAllowsEmptySelection(true);
    setAutoscroll(true);
    setBackgroundColor(viewerGlobals().ctlBckgdColor);
    setIntercellSpacing(Size{0, 1});
    setCellClass(platform::ui::Matrix::cellClassOf<TYBrowserCell>());
    // lastRow_ is the index of the last filled row, so -1 stands for an empty column.
    lastRow_ = -1;
}

TYBrowserMatrix::~TYBrowserMatrix() = default;

// ---- set-up ----------------------------------------------------------------------------------------------

void TYBrowserMatrix::setup() {
    // The enclosing scroll view: the superview of the clip view.
    scrollView_ = superview() ? superview()->superview() : nullptr;
    setCellSizeForClass(platform::ui::Matrix::cellClassOf<TYBrowserCell>());
}

void TYBrowserMatrix::setCellSizeForClass(platform::ui::CellFactory factory) {
    setIntercellSpacing(Size{0, 1});
    setCellClass(factory);
    auto cell = factory();
    cell->setStringValue("bla bla");
    // The size comes from a sample cell, but a row is never lower than 16: a text 13 high still
    // gives rows of 16.
    const Size size = cell->cellSizeForBounds(Rect(0, 0, 10000, 10000));
    setCellSize(Size{size.width, std::max(size.height, 16.0)});
}

// Takes the width from the column's bounds and only the height from a sample cell in the new font,
// with the same lower limit of 16.
void TYBrowserMatrix::setFont(const platform::ui::Font& font) {
    platform::ui::ActionCell cell("BBB");
    cell.setFont(font);
    const Size size = cell.cellSizeForBounds(bounds());
    setCellSize(Size{bounds().size.width, std::max(size.height, 16.0)});
    Matrix::setFont(font);
}

// Null when the browser view is gone or is no column owner. The pointer does not keep the view
// alive, so use it at once and do not store it.
TYBrowserColumnOwner* TYBrowserMatrix::owner() const {
    auto view = browserView_.lock();
    return dynamic_cast<TYBrowserColumnOwner*>(view.get());
}

double TYBrowserMatrix::getWidth() const {
    auto* view = owner();
    return view ? view->matrixSize().width : frame().size.width;
}

platform::ui::View* TYBrowserMatrix::clipView() const { return dynamic_cast<platform::ui::ClipView*>(superview()); }

double TYBrowserMatrix::clipOriginY() const {
    auto* clip = clipView();
    return clip ? clip->bounds().origin.y : 0;
}

void TYBrowserMatrix::scrollClipTo(double x, double y) {
    if (auto* clip = dynamic_cast<platform::ui::ClipView*>(superview())) clip->scrollToPoint(Point{x, y});
}

// The pointer is borrowed from the matrix; do not keep it across a refill, which replaces the
// cells.
TYBrowserCell* TYBrowserMatrix::rowCell(int row) const { return dynamic_cast<TYBrowserCell*>(cellAtRow(row, 0).get()); }

// The state of one fill, shared by showListing, the slices after it and the fitting while drawing.
// fitting_ still holds it when pendingFill_ has let go, because rows drawn later need its fonts,
// width and measures.
struct TYBrowserMatrix::PendingFill {
    std::vector<RepRef> listing;
    int next = 0;               // the first row still to fill
    std::uint64_t reload = 0;   // the refill it belongs to
    platform::ui::Font font, italic;
    double widest = 0;   // the widest name shown whole
    // Rows filled in slices keep their whole name until they are drawn:
    // only the rows that come into view are fitted to the column.
    bool fitWhenDrawn = false;

    // Measuring a text in a font shapes it, which costs more than the rest
    // of a row together. A fill measures each text once per font (the pieces
    // that shortening tries repeat from name to name), and a plain ASCII
    // name far enough inside the width by the sum of its letters' widths is
    // not measured at all.
    struct Measures {
        std::unordered_map<std::string, double> widths;
        // Indexed by character code; only 32 to 126 are filled, the same range that clearlyFits
        // lets through.
        std::array<double, 128> advances{};
        bool hasAdvances = false;
    };
    Measures measures[2];   // the font's, the italic font's

    double widthOf(bool slanted, const std::string& text) {
        auto& m = measures[slanted ? 1 : 0];
        // Many distinct long names would keep the table growing for nothing.
        if (m.widths.size() > 20000) m.widths.clear();
        // try_emplace leaves a known text alone, so one lookup serves both the test and the store.
        auto [it, added] = m.widths.try_emplace(text, 0.0);
        if (added) it->second = (slanted ? italic : font).widthOfString(text);
        return it->second;
    }

    // Whether the name is shown whole without a doubt (false: measure it).
    bool clearlyFits(bool slanted, const std::string& name) {
        auto& m = measures[slanted ? 1 : 0];
        if (!m.hasAdvances) {
            const platform::ui::Font& f = slanted ? italic : font;
            for (int c = 32; c < 127; ++c) m.advances[std::size_t(c)] = f.widthOfString(std::string(1, char(c)));
            m.hasAdvances = true;
        }
        // A sum of 100 counts as about 112: with `widest` at 120 the name passes, at 110 it has to
        // be measured.
        double sum = 0;
        for (const char c : name) {
            const auto u = static_cast<unsigned char>(c);
            // Control characters and the bytes of non-ASCII text have no entry in the table.
            // Giving up here also keeps the index below 128.
            if (u < 32 || u >= 127) return false;
            sum += m.advances[u];
        }
        // Room for the pairs a font sets wider than their letters.
        return sum * 1.1 + 2 <= widest;
    }
};

// ---- loading and refresh -------------------------------------------------------------------------------------

void TYBrowserMatrix::directoryRep(const RepRef& folder) {
    // For the same folder the rows and a listing under way are kept.
    if (folder == directoryRep_) return;
    directoryRep_ = folder;
    // Drops the request for the former folder, so that its late answer finds nothing to fill.
    pendingList_.reset();
    currentVersion_ = 0;
    renewRows(0, 1);
    sizeToCells();
}

void TYBrowserMatrix::repToBeSelected(const RepRef& rep) {
    repToBeSelected_ = rep;
    // The rep is held weakly. The flag tells a wanted rep that has since gone from no wanted rep
    // at all; showListing answers 0 for the first.
    hasRepToBeSelected_ = rep != nullptr;
    newSelection_ = 1;
    if (rep && numberOfRows() == 0) {
        // A placeholder row while the folder is loading.
        renewRows(1, 1);
        if (auto* cell = rowCell(0)) {
            cell->fileRep(rep);
            cell->realStringValue(rep->filename());
            cell->setStringValue(platform::shownText(rep->filename()));
            cell->isLeaf(rep->shouldDisplayAsFile() ? 1 : 0);
        }
        selectCellAtRow(0, 0);
        if (auto* cell = rowCell(0)) cell->selected(true);
    }
}

int TYBrowserMatrix::loadDirectoryFrom(const RepRef& folder, const RepRef& select) {
    if (!displayManager()) return 0;
    // Named before the load, because showListing reads it when it restores the selection.
    repToBeSelected(select);
    return loadDirectoryFrom(folder);
}

// Answers 0 without a display manager, for a folder that is null or below NotLoaded (the column is
// then emptied), and when showListing misses the rep to select. 1 can also mean that the listing
// has only been started or was put off.
int TYBrowserMatrix::loadDirectoryFrom(const RepRef& folder) {
    auto manager = displayManager();
    if (!manager) return 0;
    if (commandKeyDown_ || (folder && folder->isMultiple())) return 1;
    // A refill would replace the cell being edited, so refillHeld_ only notes that one is due.
    if (editedCell_ && folder == directoryRep_) {
        refillHeld_ = true;
        return 1;
    }

    editedCell_.reset();
    if (folder != directoryRep_) {
        directoryRep(folder);
        // The kept scroll position belongs to the former folder.
        lastPosition_ = 0;
    }
    if (!folder || folder->repStatus() < TYRepStatus::NotLoaded) {
        unload();
        setNeedsDisplay();
        currentVersion_ = 0;
        return 0;
    }
    if (!subviews().empty())
        if (auto* view = owner()) view->releaseInspector();

    // Only the column of the current folder uses the window's filter and order.
    auto current = manager->currentFileRep();
    const bool isCurrent = current && current->directoryAncestor() == folder;
    int filter = 1;
    std::string extension;
    int sortKey = 1;
    if (isCurrent) {
        filter = manager->filterTagAndExtension(&extension);
        sortKey = manager->currentSortTag();
    } else {
        const auto tag = platform::UserDefaults::standard().integer("TYDefaultSortTag");
        // A default of 0 or less gives sort key 1.
        sortKey = tag > 0 ? static_cast<int>(tag) : 1;
    }
    // With shiftKeyDown_ set the list is made here at once, whatever the number of children.
    if (folder->childCount() >= kListOnWorkerFrom && !shiftKeyDown_) {
        listOnWorker(folder, filter, extension, sortKey);
        return 1;
    }
    // This listing replaces one still on its way, whose callbacks then find their request gone.
    pendingList_.reset();
    return showListing(folder, folder->filteredFiles(filter, extension, sortKey));
}

// One listing under way. pendingList_ owns it between steps and the queued callbacks hold it
// weakly, so resetting pendingList_ cancels it.
struct TYBrowserMatrix::PendingList {
    RepRef folder;
    std::vector<RepRef> reps;    // the children as taken; only the main thread touches them
    std::uint32_t version = 0;   // the folder's change counter when the taking began
    // What the worker needs of the children, taken a step per pass; then
    // the worker's.
    std::shared_ptr<TYChildListing> listing;
};

void TYBrowserMatrix::listOnWorker(const RepRef& folder, int filter, const std::string& extension, int sortKey) {
    // The rest of an earlier listing no longer matters.
    pendingFill_.reset();
    auto request = std::make_shared<PendingList>();
    request->folder = folder;
    request->listing = std::make_shared<TYChildListing>(TYChildListing::begin(*folder, filter, extension, sortKey));
    // Copied out of the listing, which moves to the worker before listArrived compares the
    // versions.
    request->version = request->listing->folderVersion();
    pendingList_ = request;
    // Counts the coming list as shown already; otherwise needsUpdate would stay true and
    // updateDisplays would start the same listing again.
    currentVersion_ = request->version;

    // Until the list is back the rows stay; a rep to select that they lack
    // is shown alone meanwhile, so that the browser view finds it selected.
    auto wanted = hasRepToBeSelected_ ? repToBeSelected_.lock() : nullptr;
    if (wanted && !wanted->isMultiple()) {
        bool listed = false;
        for (int i = 0; i < numberOfRows() && !listed; ++i)
            if (auto* cell = rowCell(i)) listed = cell->fileRep() == wanted;
        if (!listed) {
            // With the count moved on, the fitting data of the former fill no longer applies, even
            // if something still holds it.
            ++reloads_;
            fitting_.reset();
            removeAllToolTips();
            renewRows(0, 1);
            // Adds the placeholder row, which it does only because the rows were emptied just
            // before.
            repToBeSelected(wanted);
            lastRow_ = numberOfRows() - 1;
            sizeToFit();
            setNeedsDisplay();
        }
    }

    takeListStep(request);
}

void TYBrowserMatrix::takeListStep(const std::shared_ptr<PendingList>& request) {
    if (request != pendingList_ || !request->listing || !displayManager()) return;
    // The column is reached through the request, which the column drops
    // when it refills, unloads or goes. A folder that changes meanwhile
    // moves its counter, so that the list is made again once back.
    std::weak_ptr<PendingList> weak = request;
    // A false answer means that children remain. The next step waits for another pass of the main
    // loop, so that events are handled in between.
    if (!request->listing->takeStep(*request->folder, kTakenPerPass, request->reps)) {
        platform::RunLoop::main().performAfter(0, [this, weak] {
            if (auto pending = weak.lock()) takeListStep(pending);
        });
        return;
    }
    // The worker sees only the taken fields.
    auto loop = platform::RunLoop::mainLoop();
    // The listing moves into the thread, which leaves request->listing null; a further step for
    // this request would stop at the test at the top.
    std::thread([this, weak, listing = std::move(request->listing), loop]() mutable {
        auto order = listing->arrange();
        // The taken fields are freed on the worker, since the main loop needs only the order.
        listing.reset();
        // The thread merely carries `this` along. It is used on the main loop, and only after the
        // weak request has proved to be alive still.
        loop->post([this, weak, order = std::move(order)] {
            if (auto request = weak.lock()) listArrived(request, order);
        });
    }).detach();
}

void TYBrowserMatrix::listArrived(const std::shared_ptr<PendingList>& request,
                                  const std::vector<std::uint32_t>& order) {
    if (request != pendingList_) return;
    // Cleared before the reload below, which may put a new request in its place.
    pendingList_.reset();
    const auto folder = request->folder;
    if (folder != directoryRep_ || !displayManager()) return;
    if (editedCell_) {
        refillHeld_ = true;
        return;
    }
    // The children changed while the order was being made, so the list is made again instead of
    // showing an outdated one.
    if (folder->currentVersion() != request->version) {
        loadDirectoryFrom(folder);
        return;
    }
    // The order comes back as plain numbers; pick uses them to arrange the reps, which never left
    // the main thread.
    showListing(folder, TYChildListing::pick(std::move(request->reps), order));
}

// Replaces the rows by the listing and restores selection and scroll position. Answers 0 when the
// single rep to select is not among the rows filled now; for a multiple selection with members the
// answer is 1 even if none of them is found.
int TYBrowserMatrix::showListing(const RepRef& folder, std::vector<RepRef> listing) {
    auto controller = viewerAppController();
    const platform::ui::Font font = controller ? controller->font() : platform::ui::Font::systemFont(12);
    const platform::ui::Font italic = controller ? controller->italicFont() : font;

    // The icon is as wide as the row is high.
    const double widest = cellSize().width - 25 - cellSize().height;

    // What to select after the reload.
    std::vector<RepRef> members;
    RepRef single;
    bool wanted = false;   // a rep to select was named
    if (hasRepToBeSelected_) {
        wanted = true;
        auto rep = repToBeSelected_.lock();
        if (auto selection = std::dynamic_pointer_cast<TYMultipleRep>(rep))
            members = selection->selectedArray();
        else
            single = rep;
    } else if (auto* cell = dynamic_cast<TYBrowserCell*>(Matrix::selectedCell().get())) {
        // No rep was named, so the one selected now is to stay selected. It is read here because
        // the refill below removes its cell.
        single = cell->fileRep();
        wanted = single != nullptr;
    }

    const int count = static_cast<int>(listing.size());
    // Makes the fitting data and the slices of earlier fills stale.
    ++reloads_;
    pendingFill_.reset();
    // One pointer lookup per row, instead of a search through all the members for each row.
    std::unordered_set<const TYFileRep*> memberSet;
    for (const auto& member : members) memberSet.insert(member.get());
    // A long listing fills its first rows now, as far as the rows to select
    // and the rows shown at the kept scroll position; the rest follows a
    // slice per run-loop pass.
    int now = count;
    if (!shiftKeyDown_ && count > kRowsAtOnce) {
        now = kRowsAtOnce;
        // Runs through to the end without a break, so that the last row to select decides how far
        // the first fill goes.
        for (int i = now; i < count; ++i) {
            const auto& rep = listing[static_cast<std::size_t>(i)];
            if ((single && rep == single) || memberSet.count(rep.get())) now = i + 1;
        }
        // With cells 16 high and a gap of 1, a view that reaches down to 3400 asks for 3400 / 17 +
        // 2 = 202 rows. Fewer would leave the column too short to scroll back to the kept
        // position.
        const double rowHeight = cellSize().height + intercellSpacing().height;
        const double shownTo = std::max(lastPosition_, clipOriginY()) + visibleRect().size.height;
        if (rowHeight > 0) now = std::max(now, std::min(count, static_cast<int>(shownTo / rowHeight) + 2));
    }
    // The rows are emptied and the cells removed before the new count is set, so that no old cell
    // comes back with its highlight or hover state.
    if (!shiftKeyDown_) {
        renewRows(0, 1);
        removeAllCells();
        renewRows(now, 1);
    }
    removeAllToolTips();

    auto look = std::make_shared<PendingFill>();
    look->reload = reloads_;
    look->font = font;
    look->italic = italic;
    // A cell 200 wide in rows 17 high leaves 200 - 25 - 17 = 158 for the name.
    look->widest = widest;
    // Names wait for their drawing only when some rows are left to later slices; a listing that is
    // filled whole is fitted at once.
    look->fitWhenDrawn = now < count;
    fitting_ = look;
    // May be less than `now`: a row without a cell, a rep or a name ends the fill there.
    const int filled = fillRows(listing, 0, now, *look);
    int singleRow = -1;
    if (single)
        for (int i = 0; i < filled; ++i)
            if (listing[static_cast<std::size_t>(i)] == single) {
                singleRow = i;
                break;
            }
    // The frame has to hold the new rows before the scrolling below can reach them.
    sizeToFit();

    int result = 1;
    bool membersSelected = false;
    deselectAllCells();
    for (const auto& cell : cells())
        if (auto* row = dynamic_cast<TYBrowserCell*>(cell.get())) row->selected(false);
    if (!members.empty()) {
        bool first = true;
        for (int i = 0; i < filled; ++i) {
            auto* cell = rowCell(i);
            if (!cell || !memberSet.count(cell->fileRep().get())) continue;
            if (first) {
                // Only the first member found becomes the matrix's own selected cell. The others
                // get just the highlight, which is what selectedRows goes by.
                selectCellAtRow(i, 0);
                first = false;
            }
            cell->selected(true);
            membersSelected = true;
        }
    } else if (wanted) {
        if (singleRow >= 0) {
            selectCellAtRow(singleRow, 0);
            if (auto* cell = rowCell(singleRow)) cell->selected(true);
        } else {
            // The rep to select is no longer listed (or is gone altogether).
            result = 0;
        }
    }

    auto* clip = clipView();
    const double previousX = clip ? clip->bounds().origin.x : 0;
    // A position kept from the last listing wins. Otherwise the present one is set again, unless a
    // new rep to select was named.
    const double previousY = clipOriginY();
    if (lastPosition_ > 0)
        scrollClipTo(previousX, lastPosition_);
    else if (!newSelection_ && previousY > 0)
        scrollClipTo(previousX, previousY);

    auto view = browserView();
    const int selected = selectedRow();
    // Scrolls to the selected row only when it is not wholly in view. With several members
    // selected the position is left alone unless the view wants a clean load.
    if ((!membersSelected || (view && view->wantsCleanLoad())) && selected >= 0) {
        if (!visibleRect().contains(cellFrameAtRow(selected, 0))) scrollVisible(selected);
    }

    setNeedsDisplay();
    newSelection_ = 0;
    lastRow_ = filled - 1;
    lastPosition_ = clipOriginY();
    // From here needsUpdate is false until the folder's counter moves on.
    currentVersion_ = folder->currentVersion();
    // Slices follow only when every row of the first part was filled; a fill that broke off early
    // is not continued.
    if (filled == now && now < count) {
        look->listing = std::move(listing);
        look->next = now;
        pendingFill_ = look;
        scheduleNextSlice();
    }
    // A column left without a selected row does not stay first responder; the owner is asked to
    // reset it.
    if (selectedRow() < 0 && window() && window()->firstResponder() == this)
        if (auto* browser = owner()) browser->resetFirstResponder();
    return result;
}

// Fills the rows from `from` up to but not including `to`, which must exist already. Answers the
// index after the last row filled, so `from` itself when the first one fails.
int TYBrowserMatrix::fillRows(const std::vector<RepRef>& listing, int from, int to, PendingFill& look) {
    int filled = from;
    for (int i = from; i < to; ++i) {
        auto* cell = rowCell(i);
        const auto& rep = listing[static_cast<std::size_t>(i)];
        if (!cell || !rep) break;
        const std::string name = rep->filename();
        if (name.empty()) break;
        // The column is redrawn once for the whole fill, not for each change
        // of each row.
        cell->setControlView(nullptr);
        cell->setTag(i);
        cell->realStringValue(name);
        const bool slanted = rep->isLink();
        cell->setFont(slanted ? look.italic : look.font);
        cell->toolTipTag(0);
        cell->setStringValue(platform::shownText(name));
        cell->fileRep(rep);
        cell->needsFitting(false);
        if (look.fitWhenDrawn)
            cell->needsFitting(!look.clearlyFits(slanted, name));
        else
            fitName(*cell, i, look);
        // The conditional covers the whole `||`: a package gets no branch arrow although it may be
        // a directory.
        cell->isLeaf(rep->filePackage() == TYFilePackageKind::Package || !rep->isDirectory() ? 1 : 0);
        // The cell fetches an icon only when it has no image, so a left-over one would show the
        // icon of another rep.
        cell->setImage(nullptr);
        cell->setControlView(this);
        filled = i + 1;
    }
    return filled;
}

void TYBrowserMatrix::fitName(TYBrowserCell& cell, int row, PendingFill& look) {
    // Cleared whatever the outcome, so that a name that fits is not measured again at the next
    // drawing.
    cell.needsFitting(false);
    const std::string& name = cell.realStringValue();
    const bool slanted = cell.fileRep() ? cell.fileRep()->isLink() : false;
    // The cheap sum goes first; widthOf is reached only for names it cannot vouch for.
    if (look.clearlyFits(slanted, name) || look.widthOf(slanted, name) <= look.widest) return;
    cell.setStringValue(
        reduceToLength(name, look.widest, [&look, slanted](const std::string& t) { return look.widthOf(slanted, t); }));
    // Only a shortened row gets a tool tip, with the whole name. It is tied to the row's present
    // frame, which is why every refill removes all tool tips first.
    cell.toolTipTag(addToolTipRect(cellFrameAtRow(row, 0), name));
}

void TYBrowserMatrix::fitRowsIn(const Rect& rect) {
    // Fonts and width of an earlier fill must not be applied to the rows of a later one.
    if (!fitting_ || fitting_->reload != reloads_) return;
    const double height = cellSize().height + intercellSpacing().height;
    if (height <= 0 || numberOfRows() == 0) return;
    // With rows 17 high including the gap, an area from 30 to 100 covers rows floor(1.76) = 1 to
    // floor(5.88) = 5.
    const int first = std::max(0, static_cast<int>(std::floor(rect.minY() / height)));
    const int last = std::min(numberOfRows() - 1, static_cast<int>(std::floor(rect.maxY() / height)));
    for (int i = first; i <= last; ++i) {
        auto* cell = rowCell(i);
        if (!cell || !cell->needsFitting()) continue;
        // Fitting happens while drawing: no redraw asked for.
        cell->setControlView(nullptr);
        fitName(*cell, i, *fitting_);
        cell->setControlView(this);
    }
}

void TYBrowserMatrix::scheduleNextSlice() {
    std::weak_ptr<PendingFill> weak = pendingFill_;
    // The column outlives its pending fill: a refill, an unload or the
    // column's end drops the fill, and the call then does nothing.
    platform::RunLoop::main().performAfter(0, [this, weak] {
        if (auto fill = weak.lock()) fillNextSlice(fill);
    });
}

void TYBrowserMatrix::fillNextSlice(const std::shared_ptr<PendingFill>& fill) {
    // A row count other than `next` means that the rows were renewed since the last slice, so the
    // remaining names would land in the wrong rows.
    if (fill != pendingFill_ || fill->reload != reloads_ || numberOfRows() != fill->next || !displayManager()) {
        // pendingFill_ may already hold a newer fill, which has to stay.
        if (fill == pendingFill_) pendingFill_.reset();
        return;
    }
    const int count = static_cast<int>(fill->listing.size());
    const int limit = std::min(count, fill->next + kRowsPerPass);
    // A slice ends after its rows or its time, whichever comes first.
    const auto stop = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSliceMilliseconds);
    // `end` counts the rows added and `filled` those given a rep; once they differ, a row could
    // not be filled and the loop ends.
    int end = fill->next, filled = fill->next;
    while (end < limit && filled == end) {
        // From 500 with a limit of 750 the steps end at 600, 700 and 750. The clock is read after
        // each step, so even a slow slice gets one step done.
        const int step = std::min(limit, end + 100);
        for (int i = end; i < step; ++i) addRow();
        filled = fillRows(fill->listing, end, step, *fill);
        end = step;
        if (std::chrono::steady_clock::now() >= stop) break;
    }
    lastRow_ = filled - 1;
    sizeToFit();
    setNeedsDisplay();
    // Finished, either because a row could not be filled or because the whole listing is in.
    if (filled < end || end >= count) {
        fill->listing.clear();   // the fitting of rows drawn later keeps the rest
        pendingFill_.reset();
        return;
    }
    fill->next = end;
    scheduleNextSlice();
}

bool TYBrowserMatrix::needsUpdate() const { return directoryRep_ && currentVersion_ < directoryRep_->currentVersion(); }

void TYBrowserMatrix::updateDisplays() {
    auto manager = displayManager();
    if (!manager || !directoryRep_ || currentVersion_ >= directoryRep_->currentVersion()) return;
    if (editedCell_) {
        refillHeld_ = true;
        return;
    }
    // Asked before the load, since unload forgets the rep to select.
    const bool toSelect = hasRepToBeSelected_ && repToBeSelected_.lock();
    auto folder = directoryRep_;
    // Taken before the load, so that one that returns early, as with commandKeyDown_ set, is not
    // tried again at every update.
    currentVersion_ = folder->currentVersion();
    if (folder->repStatus() >= TYRepStatus::NotLoaded) {
        // A link of unknown kind is tried like a folder; a rep that displays as a file leaves the
        // column empty.
        if (folder->isUnknownLink() || (folder->isDirectory() && !folder->shouldDisplayAsFile()))
            loadDirectoryFrom(folder);
        else
            unload();
        if (toSelect && selectedRow() < 0) {
            // The call is queued, so it holds the manager weakly and does nothing if that has gone
            // by then.
            platform::Weak<TYDisplayManager> weak = manager;
            queueSelector(*manager, platform::Selector::function("loadRep:", [weak, folder] {
                if (auto m = weak.lock()) m->loadRep(folder);
            }));
        }
        setNeedsDisplay();
    } else {
        unload();
        // A deleted folder has nothing left to list, so the manager is sent to its parent instead.
        if (folder->isDeleted()) {
            auto parent = folder->parent();
            if (parent) {
                parent->invalidateStatus();
                platform::Weak<TYDisplayManager> weak = manager;
                queueSelector(*manager, platform::Selector::function("loadRep:", [weak, parent] {
                    if (auto m = weak.lock()) m->loadRep(parent);
                }));
            }
        }
    }
}

void TYBrowserMatrix::resetDisplays() {
    auto manager = displayManager();
    auto site = fileSystemRep();
    if (!manager || !browserView() || (site && site->hasTerminated())) return;
    // Sets the version back so that updateDisplays refills although the folder itself has not
    // changed.
    currentVersion_ = 0;
    updateDisplays();
}

// Cancels the pending listing and fill and forgets the rep to select, but keeps directoryRep_, so
// that the same folder can be loaded again.
void TYBrowserMatrix::unload() {
    if (!displayManager()) return;
    ++reloads_;
    pendingFill_.reset();
    pendingList_.reset();
    fitting_.reset();
    removeAllToolTips();
    repToBeSelected_.reset();
    hasRepToBeSelected_ = false;
    renewRows(0, 1);
    sizeToFit();
    deselectAllCells();
    lastRow_ = -1;
    setNeedsDisplay();
    currentVersion_ = 0;
}

void TYBrowserMatrix::terminate() {
    // Without a manager the loads and the callbacks still queued return before they touch the
    // rows.
    displayManager(nullptr);
    hasTerminated(1);
}

// ---- selection ------------------------------------------------------------------------------------------------

std::vector<Ref<Cell>> TYBrowserMatrix::selectedRows() const {
    // Goes by the highlight of each row, so it also finds the rows beyond the matrix's single
    // selected cell.
    std::vector<Ref<Cell>> rows;
    for (const auto& cell : cells())
        if (auto* row = dynamic_cast<TYBrowserCell*>(cell.get()); row && row->selected()) rows.push_back(cell);
    return rows;
}

std::vector<TYBrowserMatrix::RepRef> TYBrowserMatrix::selectedReps() const {
    std::vector<RepRef> reps;
    for (const auto& cell : selectedRows())
        if (auto rep = static_cast<TYBrowserCell*>(cell.get())->fileRep()) reps.push_back(rep);
    return reps;
}

Ref<Cell> TYBrowserMatrix::selectedIconCell() const {
    auto rows = selectedRows();
    return rows.empty() ? nullptr : rows.front();
}

// The matrix's own selected cell; selectedIconCell answers the first highlighted row, which may be
// a different one.
Ref<Cell> TYBrowserMatrix::selectedObject() const { return cellAtRow(selectedRow(), 0); }

void TYBrowserMatrix::selectCell(const Ref<Cell>& cell) {
    if (!cell) return;
    Matrix::selectCell(cell);
}

Ref<Cell> TYBrowserMatrix::selectCellWithTitle(const std::string& name) {
    for (int i = 0; i <= lastRow_ && i < numberOfRows(); ++i) {
        auto* cell = rowCell(i);
        // Compares the real name, because the shown one may have been shortened.
        if (cell && cell->realStringValue() == name) {
            auto found = cellAtRow(i, 0);
            selectCell(found);
            // Asks for the row above, so that the found one does not sit right at the edge; for
            // row 0 scrollVisible raises -1 to 0.
            scrollVisible(i - 1);
            return found;
        }
    }
    return nullptr;
}

bool TYBrowserMatrix::selectBrowserCellWithRep(const RepRef& rep) {
    if (!rep) {
        deselectAllCells();
        return true;
    }
    // Remembered even when no row matches, so that a later showListing can select it.
    repToBeSelected_ = rep;
    hasRepToBeSelected_ = true;
    std::vector<RepRef> wanted;
    if (auto selection = std::dynamic_pointer_cast<TYMultipleRep>(rep))
        wanted = selection->selectedArray();
    else
        wanted.push_back(rep);
    const auto selected = selectedReps();
    if (selected.size() == 1 && selected.front() == rep) return true;
    // The same reps are selected already, in whatever order: selection and scroll position stay
    // untouched.
    if (!selected.empty() && selected.size() == wanted.size() &&
        std::all_of(wanted.begin(), wanted.end(),
                    [&](const RepRef& r) { return std::find(selected.begin(), selected.end(), r) != selected.end(); }))
        return true;
    deselectAllCells();
    // Becomes true with the first rep found, so the answer does not promise that all of them were.
    bool any = false;
    for (const auto& want : wanted) {
        for (int i = 0; i < numberOfRows(); ++i) {
            auto* cell = rowCell(i);
            if (!cell || cell->fileRep() != want) continue;
            if (!any) selectCellAtRow(i, 0);
            cell->selected(true);
            scrollVisible(i - 1);
            any = true;
            break;
        }
    }
    setNeedsDisplay();
    return any;
}

// Finds the first row whose name starts with the text, ignoring case: "re" finds "Readme". The row
// is scrolled to but not selected, and an empty text matches the first row.
TYBrowserMatrix::RepRef TYBrowserMatrix::repWithNameApprox(const std::string& text) {
    const std::string wanted = lowercaseString(text);
    for (int i = 0; i < numberOfRows(); ++i) {
        auto* cell = rowCell(i);
        if (!cell) continue;
        const std::string& name = cell->realStringValue();
        if (name.size() < text.size()) continue;
        if (lowercaseString(name.substr(0, text.size())) == wanted) {
            scrollVisible(i);
            return cell->fileRep();
        }
    }
    return nullptr;
}

void TYBrowserMatrix::tySelectAll(const Ref<platform::Object>&) {
    if (numberOfRows() == 0) return;
    // Reaches only to lastRow_, so rows that a pending slice has yet to add are not selected.
    setSelectionFrom(0, lastRow_, 0, true);
    for (int i = 0; i <= lastRow_; ++i)
        if (auto* cell = rowCell(i)) cell->selected(true);
}

void TYBrowserMatrix::selectAllInView(const Ref<platform::Object>& sender) {
    if (auto* view = owner()) view->selectAllInView(sender);
}

void TYBrowserMatrix::scrollVisible(int row) {
    const double height = cellSize().height + intercellSpacing().height;
    if (height <= 0) return;
    const Rect visible = visibleRect();
    const int first = static_cast<int>(visible.origin.y / height);
    const int last = static_cast<int>((visible.origin.y + visible.size.height) / height);
    // Half a view of rows is the margin around the target. With rows 17 high, 100 of them and a
    // view from 0 to 340, `last` is 20 and `half` 10: row 5 scrolls to 0, row 12 is itself the
    // target, row 30 scrolls to 40 and so lands near the middle, and row 95 scrolls to 99.
    const int half = std::abs((last - first) / 2);
    const int rows = numberOfRows();
    int target;
    // A view of so few rows has no useful margin, so the row itself is the target.
    if (half <= 2)
        target = row;
    else if (row <= half)
        target = 0;
    else if (rows - row <= half)
        target = rows - 1;
    else if (row >= last)
        target = row + half;
    else if (row <= first)
        target = row - half;
    else
        target = row;
    // Keeps the target inside the matrix, also for the row -1 that callers pass for the row above
    // the first.
    target = std::clamp(target, 0, std::max(rows - 1, 0));
    if (rows > 0) scrollCellToVisibleAtRow(target, 0);
}

// ---- sizing and drawing ---------------------------------------------------------------------------------------

void TYBrowserMatrix::sizeToCellsIfFree() {
    if (!subviews().empty()) return;
    sizeToCells();
}

void TYBrowserMatrix::sizeToFit() {
    // While the column holds a subview its size is left alone.
    if (!subviews().empty()) return;
    sizeToCells();
    auto* view = owner();
    auto manager = displayManager();
    if (!view || !manager || numberOfRows() == 0 || !directoryRep_) return;
    // A short column is stretched to one less than the owner's height: with 400 there, a column
    // 170 high becomes 399. This waits while the window or the split view is being resized.
    const double height = view->matrixSize().height;
    if (frame().size.height < height && !manager->windowResizing() && !manager->splitViewResizing())
        setFrameSize(Size{frame().size.width, height - 1});
}

void TYBrowserMatrix::resizeWithOldSuperviewSize(Size oldSize) {
    TYIconMatrix::resizeWithOldSuperviewSize(oldSize);
    sizeToFit();
}

// The colour is kept until the next drawRect, so all rows of one drawing share it and the window
// and the owner are asked only once.
platform::ui::Color TYBrowserMatrix::selectedCellColor() {
    if (selColor_) return *selColor_;
    auto* view = owner();
    const bool main = window() && window()->isKeyWindow() && view && view->isCurrentMatrix(*this);
    selColor_ = main ? viewerGlobals().selectedMainCellBckgdColor : viewerGlobals().selectedCellBckgdColor;
    return *selColor_;
}

void TYBrowserMatrix::drawRect(platform::ui::GraphicsContext& context, const Rect& dirty) {
    // Comes before the base class draws, because the rows in the dirty area need their final text
    // by then.
    fitRowsIn(dirty);
    // The key window or the current column may have changed since the last drawing, so the colour
    // is chosen anew.
    selColor_.reset();
    selectedCellColor();
    TYIconMatrix::drawRect(context, dirty);
}

}   // namespace tessaray
