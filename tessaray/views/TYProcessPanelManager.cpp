/*
 * Runs the operations panel, from addOp, which lists a row and returns its key, to
 * removeProcessCell. Running rows sit in cells_, cancelled ones in aborted_ until they are
 * removed; mutex_ guards both lists, while the list view is changed outside it. processCellClicked
 * refreshes the panel for the selected row, and updateProgress reads the meters and picks the
 * boxes to show. Cancelling goes from killProcess through killButtonHit to reallyKillprocess, the
 * hard stop for rows still in aborted_.
 */
#include "tessaray/views/TYProcessPanelManager.h"

#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/foundation/TYThreadChecks.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYGenericRep.h"
#include "tessaray/model/TYOpInfo.h"
#include "platform/core/Bundle.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"
#include "tessaray/views/TYProcessCell.h"
#include "tessaray/views/TYProcessMatrix.h"

#include <algorithm>
#include <atomic>
#include <ctime>

namespace tessaray {

using platform::ui::Rect;

namespace {

// The first number of a process key: one per row, never given twice in a run.
std::atomic<std::uint64_t> nextRowNumber{1};

std::string localized(const std::string& english) { return platform::mainBundle().localizedString(english, "", ""); }

// Tries the object as a site first, then asks a TYGenericRep for its site. A null object or one of
// another type gives null.
platform::Ref<TYFileSystemRep> siteOf(const platform::Ref<platform::Object>& object) {
    if (auto site = std::dynamic_pointer_cast<TYFileSystemRep>(object)) return site;
    if (auto rep = std::dynamic_pointer_cast<TYGenericRep>(object)) return rep->fsRep();
    return nullptr;
}

// A box out of sight keeps its horizontal place and size.
constexpr double kHiddenY = -200;

// Only y changes, so a box that was put at kHiddenY comes back at its old x.
void placeBox(const platform::Ref<platform::ui::Box>& box, double y) {
    if (!box) return;
    Rect f = box->frame();
    box->setFrameOrigin({f.origin.x, y});
}

// A missing view counts as hidden. Without a divider line setOpView therefore places boxes below
// kHiddenY, for example at -200 - 91 = -291, and none comes into sight.
double originY(const platform::Ref<platform::ui::View>& view) { return view ? view->frame().origin.y : kHiddenY; }

void setText(const platform::Ref<platform::ui::TextField>& field, const std::string& text) {
    if (field) field->setStringValue(text);
}

}   // namespace

TYProcessPanelManager::~TYProcessPanelManager() = default;

// The static initialiser runs the registrations once, however often this is called, and C++ makes
// that first run thread-safe.
void TYProcessPanelManager::registerClasses() {
    static const bool done = [] {
        auto& r = platform::ClassRegistry::shared();
        r.registerClass<TYProcessPanelManager>("TYProcessPanelManager");
        r.registerClass<TYProcessMatrix>("TYProcessMatrix");
        r.registerClass<TYProcessCell>("TYProcessCell");
        return true;
    }();
    (void)done;
}

// Null means one of two failures: the load itself, where the error text is left to load, or a
// missing manager object, where the text is written here if the caller passed an error string.
platform::Ref<TYProcessPanelManager> TYProcessPanelManager::loadFromInterface(std::string* error) {
    assertMainThread("TYProcessPanelManager::loadFromInterface");
    registerClasses();
    auto file = platform::ui::InterfaceFile::load("ProcessPanel", nullptr, error);
    if (!file) return nullptr;
    auto manager = file->object<TYProcessPanelManager>("processPanelManager");
    if (!manager && error) *error = "ProcessPanel: no TYProcessPanelManager named processPanelManager";
    return manager;
}

// --- registry ------------------------------------------------------------------------

std::string TYProcessPanelManager::addOp(TYOpCode op, const platform::Ref<TYGenericRep>& source,
                                         const platform::Ref<platform::Object>& target,
                                         const platform::Ref<TYInfoDictionary>& infoDict, int needKillButton,
                                         int needProgressBar) {
    // Builds the row completely, lists it, then refreshes the panel. The returned key is the
    // handle for finding and removing the row; an empty string means that no row was added.
    assertMainThread("TYProcessPanelManager::addOp");
    bool show = platform::UserDefaults::standard().boolean("TYShowProgressBar");
    // With the preference off, an operation that opens the panel still brings up a hidden one.
    // Setting isHandOpened_ to 0 lets removeProcessCell take the panel away again afterwards.
    if (!show && opInfo(op).opensPanel && !isVisible()) {
        isHandOpened_ = 0;
        show = true;
    }
    // Just cells_ is searched, so a row that the kill button has moved to aborted_ does not hold
    // up a fresh start of the same operation.
    if (processCellWithSource(source, target, op)) {
        platform::log(3, "TYProcessPanelManager", "addOp:src:target:infoDict:needKillButton:needProgressBar:",
                      platform::format("Process %@ is already running", TYGenericRep::opName(op)));
        return "";
    }
    auto cell = platform::make<TYProcessCell>();
    cell->op(op);
    cell->needKillButton(needKillButton);
    cell->needProgressBar(needProgressBar);
    cell->targetRep(target);
    cell->srcRep(source);
    cell->infoDict(infoDict);
    cell->panelManager(this);
    if (auto controller = tyGlobals().appDelegate) cell->sourceViewerID(controller->currentDisplayID());
    // The counter alone keeps keys apart within a run: a first row added at time 1000 gets
    // "1_1000", a second one in the same second "2_1000".
    const std::string key = platform::format("%llu_%lld", static_cast<unsigned long long>(nextRowNumber.fetch_add(1)),
                                             static_cast<long long>(std::time(nullptr)));
    cell->key(key);
    cell->setDisplayString();
    {
        // Key and fields are set before this point, because look-ups on other threads can reach
        // the row as soon as it is in cells_.
        std::lock_guard guard(mutex_);
        cells_.push_back(cell);
    }
    if (processMatrix_) {
        // addRow comes first, so that the last row exists when putCell fills it: with two rows
        // before, the cell goes to row 2.
        processMatrix_->addRow();
        processMatrix_->putCell(cell, processMatrix_->numberOfRows() - 1, 0);
        refitList();
        // An existing selection is left alone; the new row is selected when there is none.
        if (!processMatrix_->selectedCell()) processMatrix_->selectCell(cell);
        processMatrix_->setNeedsDisplay();
    }
    processCellClicked(processMatrix_);
    // A panel opened by hand comes to the front for a new row even if the operation does not open
    // the panel itself.
    if ((opInfo(op).opensPanel && show) || isHandOpened_) orderFrontPanel();
    return key;
}

platform::Ref<TYProcessCellBase> TYProcessPanelManager::processCellWithKey(const std::string& key) {
    return processCellForKey(key);
}

// Aborted rows are searched as well, so a cancelled operation can still be matched to its row
// until removeProcessCell has run.
TYProcessPanelManager::CellRef TYProcessPanelManager::processCellForKey(const std::string& key) {
    // removeProcessCell blanks the key of a row, so an empty key must not be allowed to match.
    if (key.empty()) return nullptr;
    std::lock_guard guard(mutex_);
    for (const auto& c : cells_)
        if (c->key() == key) return c;
    for (const auto& c : aborted_)
        if (c->key() == key) return c;
    return nullptr;
}

// Source and target are compared as pointers: two separate objects for the same path do not make a
// duplicate.
TYProcessPanelManager::CellRef
TYProcessPanelManager::processCellWithSource(const platform::Ref<TYGenericRep>& source,
                                             const platform::Ref<platform::Object>& target, TYOpCode op) {
    std::lock_guard guard(mutex_);
    for (const auto& c : cells_)
        if (c->srcRep() == source && c->targetRep() == target && c->op() == op) return c;
    return nullptr;
}

// Loops over the copy from processCells(), so mutex_ is free while the rows are asked for their
// sites. A row with both ends on the site is added once.
std::vector<TYProcessPanelManager::CellRef>
TYProcessPanelManager::processCellsForFsRep(const platform::Ref<TYFileSystemRep>& site) {
    std::vector<CellRef> found;
    for (const auto& c : processCells())
        if (c->srcFSRep() == site || c->targetFSRep() == site) found.push_back(c);
    return found;
}

// Counts by target alone: a copy from site A to site B counts for B and not for A. A null site
// counts the rows whose target has no site.
int TYProcessPanelManager::numberOfProcessCellsForFsRep(const platform::Ref<TYFileSystemRep>& site) {
    int n = 0;
    for (const auto& c : processCells())
        if (siteOf(c->targetRep()) == site) ++n;
    return n;
}

// Counts a row for either end, and once if both ends lie on the site.
int TYProcessPanelManager::numberOfProgressCellsForFsRep(const platform::Ref<TYFileSystemRep>& site) {
    int n = 0;
    for (const auto& c : processCells()) {
        auto target = std::dynamic_pointer_cast<TYGenericRep>(c->targetRep());
        if ((target && target->fsRep() == site) || c->srcFSRep() == site) ++n;
    }
    return n;
}

void TYProcessPanelManager::removeProcessCellWithKey(const std::string& key) {
    if (auto cell = processCellForKey(key)) removeProcessCell(cell);
}

// Serves running and aborted rows alike. The row is blanked first, then taken out of the lists,
// and the panel is refreshed last.
void TYProcessPanelManager::removeProcessCell(const platform::Ref<TYProcessCellBase>& base) {
    assertMainThread("TYProcessPanelManager::removeProcessCell");
    auto cell = std::dynamic_pointer_cast<TYProcessCell>(base);
    if (!cell) {
        platform::log(0, "TYProcessPanelManager", "removeProcessCell:", "No Cell, cannot remove");
        return;
    }
    // Read before the row is blanked, since closesPanel is looked up with it at the end, when
    // cell->op() is already None.
    const TYOpCode op = cell->op();
    // The empty key puts the row out of reach of look-ups by key before unload() detaches its
    // objects.
    cell->key("");
    cell->op(TYOpCode::None);
    cell->unload();
    bool remain;
    {
        std::lock_guard guard(mutex_);
        // Leaving aborted_ also calls off the hard stop requested by killButtonHit, because
        // reallyKillprocess acts only on rows it finds there.
        if (cell->cancelled()) std::erase(aborted_, cell);
    }
    // Changes nothing for a row that the kill button has already taken out of cells_. A row
    // stopped by fsRepWillClose is still listed and goes here.
    dropFromList(cell);
    {
        std::lock_guard guard(mutex_);
        remain = !cells_.empty();
    }
    if (remain) selectLastRow();
    if (processMatrix_) processMatrix_->setNeedsDisplay();
    processCellClicked(processMatrix_);
    // A panel opened by hand stays. Otherwise it goes when no row is left, or when the ended
    // operation is of a kind that closes it, even if other rows remain.
    if (!isHandOpened_ && (!remain || opInfo(op).closesPanel))
        if (processPanel_) processPanel_->orderOut();
}

// Hard-stops the rows that touch the site, newest first, and files them in aborted_ too. They stay
// in cells_, and so in the list, until removeProcessCell takes them out.
void TYProcessPanelManager::fsRepWillClose(const platform::Ref<TYFileSystemRep>& site) {
    assertMainThread("TYProcessPanelManager::fsRepWillClose");
    auto rows = processCells();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const auto& c = *it;
        if (c->srcFSRep() != site && c->targetFSRep() != site) continue;
        c->reallyKillprocess();
        std::lock_guard guard(mutex_);
        // The search keeps a second call for the same site from filing a row twice.
        if (std::find(aborted_.begin(), aborted_.end(), c) == aborted_.end()) aborted_.push_back(c);
    }
}

// Hands out a copy, so callers can loop without the lock while rows come and go; the references
// keep the rows alive meanwhile.
std::vector<TYProcessPanelManager::CellRef> TYProcessPanelManager::processCells() const {
    std::lock_guard guard(mutex_);
    return cells_;
}

std::vector<TYProcessPanelManager::CellRef> TYProcessPanelManager::abortedCells() const {
    std::lock_guard guard(mutex_);
    return aborted_;
}

// Takes the row out of cells_ under the lock and out of the list view after it. The result tells
// whether it was in cells_; if not, the view is left untouched.
bool TYProcessPanelManager::dropFromList(const CellRef& cell) {
    bool listed = false;
    {
        std::lock_guard guard(mutex_);
        auto it = std::find(cells_.begin(), cells_.end(), cell);
        if (it != cells_.end()) {
            cells_.erase(it);
            listed = true;
        }
    }
    if (listed && processMatrix_) {
        int row = -1, column = -1;
        if (processMatrix_->getRowColumnOfCell(cell.get(), &row, &column)) processMatrix_->removeRow(row);
        refitList();
    }
    return listed;
}

void TYProcessPanelManager::selectLastRow() {
    if (!processMatrix_ || processMatrix_->numberOfRows() == 0) return;
    processMatrix_->selectCellAtRow(processMatrix_->numberOfRows() - 1, 0);
}

// Null without a list, without a selection, or when the selected cell is not a TYProcessCell.
TYProcessPanelManager::CellRef TYProcessPanelManager::selectedCell() const {
    if (!processMatrix_) return nullptr;
    return std::dynamic_pointer_cast<TYProcessCell>(processMatrix_->selectedCell());
}

// --- panel -------------------------------------------------------------------------------

void TYProcessPanelManager::awakeFromInterface(platform::ui::InterfaceFile& file) {
    // Outlets are connected by name before awakeFromNib() is called, because that method sets
    // targets and the starting state through them.
    processPanel_ = file.outlet<platform::ui::Panel>("processPanel", this);
    processMatrix_ = file.outlet<TYProcessMatrix>("processMatrix", this);
    killButton_ = file.outlet<platform::ui::Button>("killButton", this);
    ovBox_ = file.outlet<platform::ui::Box>("ovBox", this);
    fileBox_ = file.outlet<platform::ui::Box>("fileBox", this);
    mesgBox_ = file.outlet<platform::ui::Box>("mesgBox", this);
    mesgProgBox_ = file.outlet<platform::ui::Box>("mesgProgBox", this);
    dividerLine_ = file.outlet<platform::ui::Box>("dividerLine", this);
    fileProgressView_ = file.outlet<platform::ui::ProgressIndicator>("fileProgressView", this);
    ovProgressView_ = file.outlet<platform::ui::ProgressIndicator>("ovProgressView", this);
    mesgProgProgressView_ = file.outlet<platform::ui::ProgressIndicator>("mesgProgProgressView", this);
    auto text = [&](const char* name) { return file.outlet<platform::ui::TextField>(name, this); };
    ovPercentText_ = text("ovPercentText");
    fileSizeText_ = text("fileSizeText");
    ovTimeSpentText_ = text("ovTimeSpentText");
    ovTimeLeftText_ = text("ovTimeLeftText");
    ovAvgSpeedText_ = text("ovAvgSpeedText");
    fileAvgSpeedText_ = text("fileAvgSpeedText");
    fileTimeLeftText_ = text("fileTimeLeftText");
    ovTotalBytesText_ = text("ovTotalBytesText");
    fileBytesText_ = text("fileBytesText");
    ovBytesText_ = text("ovBytesText");
    mesgOnlyText_ = text("mesgOnlyText");
    mesgProgText_ = text("mesgProgText");
    awakeFromNib();
}

void TYProcessPanelManager::awakeFromNib() {
    auto me = selfAs<TYProcessPanelManager>();
    if (processMatrix_) {
        processMatrix_->setTarget(me);
        processMatrix_->setAction(platform::Selector::method<TYProcessPanelManager>(
            "processCellClicked:", &TYProcessPanelManager::processCellClicked));
    }
    if (killButton_) {
        killButton_->setTarget(me);
        killButton_->setAction(
            platform::Selector::method<TYProcessPanelManager>("killProcess:", &TYProcessPanelManager::killProcess));
    }
    if (processPanel_) {
        processPanel_->setFrameAutosaveName("TYProcessPanelPos");
        processPanel_->setDelegate(me);
        processPanel_->setFloating(true);
    }
    {
        std::lock_guard guard(mutex_);
        aborted_.clear();
    }
    // killProcess picks these pictures by killIndex_, so their order is the order of its
    // countdown.
    killImages_.clear();
    for (const char* name : {"Kill_1", "Kill_2", "Kill_3", "Kill_4"})
        killImages_.push_back(platform::ui::Image::named(name));
    isHandOpened_ = 0;
    // The panel starts without kill button and boxes; processCellClicked brings them in when a row
    // needs them.
    removeKillButton();
    setOpView(0);
}

bool TYProcessPanelManager::isVisible() const { return processPanel_ && processPanel_->isVisible(); }

void TYProcessPanelManager::closePanel() {
    if (processPanel_) processPanel_->performClose();
}

// Always lets the window close, after ending a modal session that runs on the panel. With
// isHandOpened_ at 0, later rows no longer bring the panel up on that ground alone.
bool TYProcessPanelManager::windowShouldClose(platform::ui::Window& /*window*/) {
    auto& app = platform::ui::Application::shared();
    if (processPanel_ && app.modalWindow() == processPanel_.get()) app.stopModal(1);
    isHandOpened_ = 0;
    return true;
}

void TYProcessPanelManager::windowDidResize(platform::ui::Window& /*window*/) { refitList(); }

void TYProcessPanelManager::refitList() {
    if (processMatrix_) processMatrix_->sizeToFit();
}

void TYProcessPanelManager::redrawPanel() {
    if (processPanel_) processPanel_->setViewsNeedDisplay();
}

// The common refresh after a click, after adding or removing a row, and for updateDisplay(). The
// sender is ignored and the selection read afresh, so it does not matter what callers pass.
void TYProcessPanelManager::processCellClicked(const platform::Ref<platform::Object>& /*sender*/) {
    // Holds back drawing until all parts are in place, so that no half-changed panel shows. It
    // must be paired with enableFlushWindow() below, so an early return in between would leave the
    // panel frozen.
    if (processPanel_) processPanel_->disableFlushWindow();
    auto cell = selectedCell();
    if (cell && cell->needKillButton())
        addKillButton();
    else
        removeKillButton();
    if (cell && cell->needProgressBar()) {
        if (fileBox_) fileBox_->setTitlePosition(platform::ui::TitlePosition::AtTop);
        // This also reports the percentages of the other rows to their sites, not just that of the
        // selected row.
        updateProgress();
    } else {
        clearPanel();
    }
    if (!cell) setOpView(0);
    // Puts the countdown of the kill button back to its first picture.
    killIndex_ = 0;
    if (killButton_ && !killImages_.empty()) killButton_->setImage(killImages_[0]);
    redrawPanel();
    if (processPanel_) {
        processPanel_->enableFlushWindow();
        processPanel_->flushWindow();
    }
}

void TYProcessPanelManager::updateDisplay() { processCellClicked(processMatrix_); }

void TYProcessPanelManager::orderFrontPanel() {
    if (processPanel_) processPanel_->orderFront();
}

// Views: 1 overall and file box, 2 file box alone, 3 message with bar, 4 message alone, other
// values nothing. Places are measured down from the divider line: with it at y 200, view 1 puts
// ovBox_ at 109 and fileBox_ at 11.
void TYProcessPanelManager::setOpView(int n) {
    const double divider = originY(dividerLine_);
    auto visible = [](const platform::Ref<platform::ui::Box>& box) { return box && box->frame().origin.y > 0; };
    switch (n) {
    case 1:
        // The view is already in place, so the moves and the redraw are skipped when
        // updateProgress asks for it again.
        if (visible(ovBox_)) return;
        placeBox(mesgBox_, kHiddenY);
        placeBox(mesgProgBox_, kHiddenY);
        placeBox(ovBox_, divider - 91);
        placeBox(fileBox_, divider - 189);
        break;
    case 2:
        // fileBox_ is shown in view 1 as well, so view 2 is in place only when ovBox_ is hidden.
        if (visible(fileBox_) && !visible(ovBox_)) return;
        placeBox(mesgBox_, kHiddenY);
        placeBox(mesgProgBox_, kHiddenY);
        placeBox(ovBox_, kHiddenY);
        placeBox(fileBox_, divider - 189);
        break;
    case 3:
        if (visible(mesgProgBox_)) return;
        placeBox(mesgBox_, kHiddenY);
        placeBox(ovBox_, kHiddenY);
        placeBox(fileBox_, kHiddenY);
        placeBox(mesgProgBox_, divider - 92);
        break;
    case 4:
        if (visible(mesgBox_)) return;
        placeBox(mesgProgBox_, kHiddenY);
        placeBox(ovBox_, kHiddenY);
        placeBox(fileBox_, kHiddenY);
        placeBox(mesgBox_, divider - 39);
        break;
    default:
        placeBox(mesgBox_, kHiddenY);
        placeBox(mesgProgBox_, kHiddenY);
        placeBox(ovBox_, kHiddenY);
        placeBox(fileBox_, kHiddenY);
        break;
    }
    redrawPanel();
}

// Resets values and texts but moves no box; that is left to setOpView.
void TYProcessPanelManager::clearPanel() {
    for (const auto& bar : {fileProgressView_, ovProgressView_, mesgProgProgressView_})
        if (bar) bar->setDoubleValue(0);
    if (ovProgressView_) ovProgressView_->setIndeterminate(false);
    for (const auto& f :
         {ovTimeLeftText_, ovTotalBytesText_, ovBytesText_, ovPercentText_, ovAvgSpeedText_, fileSizeText_,
          fileBytesText_, fileAvgSpeedText_, fileTimeLeftText_, mesgOnlyText_, mesgProgText_})
        setText(f, "");
    if (fileBox_) {
        fileBox_->setTitlePosition(platform::ui::TitlePosition::NoTitle);
        fileBox_->setTitle("");
    }
}

// Hides the button by moving it down 400, for example from y 12 to -388. A second call finds y
// below -5 and returns, so the button is not moved twice.
void TYProcessPanelManager::removeKillButton() {
    if (!killButton_ || killButton_->frame().origin.y < -5) return;
    Rect f = killButton_->frame();
    killButton_->setFrameOrigin({f.origin.x, f.origin.y - 400});
    killButton_->setTransparent(true);
    killButton_->setEnabled(false);
    redrawPanel();
}

// The way back, from -388 to 12. The tests in both methods rely on the button's proper y lying
// between 0 and 395: at 395 the hidden y would be -5, which no longer counts as hidden.
void TYProcessPanelManager::addKillButton() {
    if (!killButton_ || killButton_->frame().origin.y > 0) return;
    Rect f = killButton_->frame();
    killButton_->setFrameOrigin({f.origin.x, f.origin.y + 400});
    killButton_->setTransparent(false);
    killButton_->setEnabled(true);
    redrawPanel();
}

// Runs a countdown before anything is stopped. The first three calls raise killIndex_ to 1, 2 and
// 3, change the picture and queue the next call; the fourth finds 3 and goes on to killButtonHit.
void TYProcessPanelManager::killProcess(const platform::Ref<platform::Object>& sender) {
    if (killIndex_ >= 0 && killIndex_ <= 2) {
        ++killIndex_;
        if (killButton_ && killIndex_ < static_cast<int>(killImages_.size()))
            killButton_->setImage(killImages_[killIndex_]);
        static const platform::Selector again =
            platform::Selector::method<TYProcessPanelManager>("killProcess:", &TYProcessPanelManager::killProcess);
        // Queued, because a direct call would run through all the pictures in one go.
        queueSelector(*this, again);
        if (killButton_) killButton_->setNeedsDisplay();
        return;
    }
    killButtonHit(sender);
}

void TYProcessPanelManager::killButtonHit(const platform::Ref<platform::Object>& /*sender*/) {
    auto cell = selectedCell();
    if (!cell) return;
    cell->killProcess(self());
    setText(ovTotalBytesText_, localized("ABORTED, please wait..."));
    // With the flag at 0, updateProgress passes the row over and its site gets no more percentages
    // from it.
    cell->needProgressBar(0);
    {
        std::lock_guard guard(mutex_);
        // Filed in aborted_ before it leaves cells_, so that processCellForKey can find the row at
        // every moment in between.
        aborted_.push_back(cell);
    }
    dropFromList(cell);
    if (!processCells().empty()) selectLastRow();
    if (processMatrix_) processMatrix_->setNeedsDisplay();
    processCellClicked(processMatrix_);
    static const platform::Selector hardKill = platform::Selector::method<TYProcessPanelManager>(
        "reallyKillprocess:", &TYProcessPanelManager::reallyKillprocess);
    // The row travels with the request. This is the fallback for an operation that does not end
    // after the first stop; reallyKillprocess checks whether it is still needed.
    perform(*this, hardKill, cell, 10.0, false);
}

// A row still in aborted_ has not been through removeProcessCell, so its operation has not been
// wound up. The check is made under mutex_, the stop itself after the lock is released.
void TYProcessPanelManager::reallyKillprocess(const platform::Ref<platform::Object>& object) {
    auto cell = std::dynamic_pointer_cast<TYProcessCell>(object);
    if (!cell) return;
    bool stillAborted;
    {
        std::lock_guard guard(mutex_);
        stillAborted = std::find(aborted_.begin(), aborted_.end(), cell) != aborted_.end();
    }
    if (stillAborted) cell->reallyKillprocess();
}

// The table holds pointers to members, so one static copy serves every manager and the outlet is
// read at the time of the call. An unknown name gives null.
platform::Ref<platform::ui::TextField> TYProcessPanelManager::field(const std::string& name) const {
    static const std::pair<const char*, platform::Ref<platform::ui::TextField> TYProcessPanelManager::*> fields[] = {
        {"ovPercentText", &TYProcessPanelManager::ovPercentText_},
        {"fileSizeText", &TYProcessPanelManager::fileSizeText_},
        {"ovTimeSpentText", &TYProcessPanelManager::ovTimeSpentText_},
        {"ovTimeLeftText", &TYProcessPanelManager::ovTimeLeftText_},
        {"ovAvgSpeedText", &TYProcessPanelManager::ovAvgSpeedText_},
        {"fileAvgSpeedText", &TYProcessPanelManager::fileAvgSpeedText_},
        {"fileTimeLeftText", &TYProcessPanelManager::fileTimeLeftText_},
        {"ovTotalBytesText", &TYProcessPanelManager::ovTotalBytesText_},
        {"fileBytesText", &TYProcessPanelManager::fileBytesText_},
        {"ovBytesText", &TYProcessPanelManager::ovBytesText_},
        {"mesgOnlyText", &TYProcessPanelManager::mesgOnlyText_},
        {"mesgProgText", &TYProcessPanelManager::mesgProgText_},
    };
    for (const auto& [n, member] : fields)
        if (name == n) return this->*member;
    return nullptr;
}

// Does two jobs: rows with a progress bar report their total percent to a site, then the selected
// row's figures are put into the panel.
void TYProcessPanelManager::updateProgress() {
    assertMainThread("TYProcessPanelManager::updateProgress");
    auto rows = processCells();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const auto& c = *it;
        if (!c->needProgressBar()) continue;
        const TYProgressSite shows = opInfo(c->op()).progressSite;
        if (shows == TYProgressSite::None) continue;
        platform::Ref<TYFileSystemRep> site;
        // The kind of operation names the end that shows the progress. The other end is the
        // fallback, for instance when the source has no site.
        if (shows == TYProgressSite::Source) {
            site = c->srcFSRep();
            if (!site) site = c->targetFSRep();
        } else {
            site = c->targetFSRep();
            if (!site) site = c->srcFSRep();
        }
        if (!site) continue;
        // Set to zero inside the loop, so that no figure of the previous row can carry over.
        double ts = 0, fs = 0, tb = 0, fb = 0;
        int tp = 0, fp = 0;
        c->progressData(&ts, &fs, &tb, &fb, &tp, &fp, nullptr, nullptr, nullptr, nullptr);
        site->percentOfProgress(tp, c->key());
    }
    // Comes after the loop, so sites keep getting their percentages while the panel is out of
    // sight.
    if (!isVisible()) return;
    auto cell = selectedCell();
    if (!cell) {
        setOpView(0);
        removeKillButton();
        redrawPanel();
        return;
    }
    if (cell->needKillButton())
        addKillButton();
    else
        removeKillButton();
    double totalSize = 0, fileSize = 0, totalBytes = 0, fileBytes = 0;
    int totalPercent = 0, filePercent = 0;
    std::string fileName, teta, feta, avg;
    cell->progressData(&totalSize, &fileSize, &totalBytes, &fileBytes, &totalPercent, &filePercent, &fileName, &teta,
                       &feta, &avg);
    // Without a measurable percent the bar runs as an animation beside the file name. This is
    // decided before the operation is asked for its display type, so view 3 takes precedence over
    // it.
    if (filePercent == 101) {
        if (mesgProgProgressView_) {
            mesgProgProgressView_->setIndeterminate(true);
            mesgProgProgressView_->startAnimation();
        }
        setText(mesgProgText_,
                fileName.empty() ? std::string() : platform::format(localized("Transferring %@"), fileName));
        setOpView(3);
        redrawPanel();
        return;
    }
    // Ends the animation that an earlier call may have started in the branch above.
    for (const auto& bar : {fileProgressView_, ovProgressView_, mesgProgProgressView_})
        if (bar) bar->setIndeterminate(false);
    if (mesgProgProgressView_) mesgProgProgressView_->stopAnimation();
    // A row without an operation object gets view 0, which hides all the boxes.
    auto object = cell->opObject();
    const int n = object ? object->transactionDisplayType() : 0;
    setOpView(n);
    if (!cell->needProgressBar()) {
        std::string message;
        cell->progressMessage(&message);
        setText(mesgOnlyText_, message);
        redrawPanel();
        return;
    }
    switch (n) {
    case 1:
        // Without a total there are no overall figures to show. The return also skips the file
        // part that case 1 otherwise falls through to.
        if (totalSize <= 0) {
            clearPanel();
            return;
        }
        if (ovProgressView_) ovProgressView_->setDoubleValue(totalPercent);
        setText(ovTotalBytesText_, stringForSize(totalSize));
        setText(ovTimeLeftText_, teta);
        setText(ovBytesText_, stringForSize(totalBytes));
        setText(ovPercentText_, platform::format(localized("%d percent done..."), totalPercent));
        // View 1 has the file box below the overall box, so from here on it shares the code of
        // view 2.
        [[fallthrough]];
    case 2:
        // A name shorter than two characters counts as none, and the whole panel is blanked,
        // overall figures included.
        if (fileName.size() < 2) {
            clearPanel();
        } else {
            if (fileBox_) {
                fileBox_->setTitlePosition(platform::ui::TitlePosition::AtTop);
                fileBox_->setTitle(fileName);
            }
            if (fileProgressView_) fileProgressView_->setDoubleValue(filePercent);
            setText(fileAvgSpeedText_, avg);
            setText(fileSizeText_, stringForSize(fileSize));
            setText(fileBytesText_, stringForSize(fileBytes));
            setText(fileTimeLeftText_, feta);
        }
        redrawPanel();
        break;
    case 3: {
        std::string message;
        int percent = 0;
        cell->progressMessage(&message, &percent);
        // Message and bar show from 1 to 99 percent: 42 sets the bar to 42, while 100 blanks the
        // text and sets it to 0. So does the initial 0, which stays when no percent is delivered.
        if (percent >= 1 && percent <= 99) {
            setText(mesgProgText_, message);
            if (mesgProgProgressView_) mesgProgProgressView_->setDoubleValue(percent);
        } else {
            setText(mesgProgText_, "");
            if (mesgProgProgressView_) mesgProgProgressView_->setDoubleValue(0);
        }
        break;
    }
    case 4: {
        std::string message;
        // No percent is read for this view, so the message shows whatever the progress is.
        cell->progressMessage(&message);
        setText(mesgOnlyText_, message);
        break;
    }
    default: break;
    }
}

}   // namespace tessaray
