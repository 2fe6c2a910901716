// The viewer window's history, navigation and go-to-folder sheet; its status
// bar and progress bar.
#include "tessaray/views/TYDisplayManager.h"

#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"
#include "tessaray/views/TYFSView.h"
#include "tessaray/views/TYHistoryNode.h"
#include "tessaray/views/TYSplitView.h"

namespace tessaray {

namespace ui = platform::ui;
using platform::Ref;

namespace {

// Both places that add items to the recent folders menu give them this tag.
constexpr int kRecentFolderTag = 1004;
constexpr std::size_t kRecentFolderLimit = 15;
// The status bar is hidden by moving it far up, to y 2000, and counts as visible below 1800. The
// progress bar works the other way: -2 when shown, -100 when hidden. No view is removed, so the
// frame itself is the record of the state.
constexpr double kStatusBarHiddenY = 2000;
constexpr double kStatusBarVisibleBelow = 1800;
constexpr double kProgressShownY = -2;
constexpr double kProgressHiddenY = -100;

// The path of the folder that holds the rep, as directoryAncestor gives it, or an empty string if
// there is none.
std::string folderPathOf(const Ref<TYFileRep>& rep) {
    auto folder = rep ? rep->directoryAncestor() : nullptr;
    return folder ? folder->fullPath() : std::string();
}

}   // namespace

// --- history -----------------------------------------------------------------------------

void TYDisplayManager::resetHistory(const RepRef& rep) {
    // Records the rep's folder as the newest history entry and adds it to the recent folders menu.
    // A multiple selection leaves the history as it is.
    if (hasTerminated_ || !rep || rep->isMultiple()) return;
    const std::string path = folderPathOf(rep);
    auto current = currentHistoryNode();
    // goBack and goForward set the current node before they load its path. A call for that same
    // folder stops here, so the nodes after it stay reachable for goForward.
    if (current && current->folderPath() == path) return;
    auto node = TYHistoryNode::newWithPath(path);
    if (rootHistoryNode_) {
        if (!current) current = rootHistoryNode_;
        // The new node replaces whatever followed the current one. With A, B, C and the viewer
        // back at A, a visit to D leaves A, D. If there is a root but no current node, the new one
        // is hung directly on the root.
        current->childNode(node);
    } else {
        rootHistoryNode_ = node;
    }
    currentHistoryNode_ = node;
    auto menu = recentFoldersMenu_ ? recentFoldersMenu_->submenu() : nullptr;
    // The menu lists a path once; a folder visited again keeps its old place. The history above is
    // already updated by now, with or without a menu.
    if (!menu || menu->itemWithTitle(path)) return;
    auto item = platform::make<ui::MenuItem>(path, platform::Selector::method<TYDisplayManager, ui::MenuItem>(
                                                       "goToRecentFolder:", &TYDisplayManager::goToRecentFolder));
    item->setTarget(self());
    item->setTag(kRecentFolderTag);
    menu->addItem(item);
    // Items are added at the end, so the first one is the oldest. A sixteenth item pushes it out
    // and the count is 15 again.
    if (static_cast<std::size_t>(menu->numberOfItems()) > kRecentFolderLimit) menu->removeItemAtIndex(0);
}

// Takes every node with exactly this path out of the history; nodes for folders below it stay. The
// same folder can occur several times, so each pass removes one node and the search starts again
// from the root until a pass finds none.
void TYDisplayManager::pathDeleted(const std::string& path) {
    if (hasTerminated_ || !rootHistoryNode_ || path.empty()) return;
    bool removed = false;
    bool again = true;
    while (again && rootHistoryNode_) {
        again = false;
        if (rootHistoryNode_->folderPath() == path) {
            // Losing the root drops the whole history, not just one entry. The next resetHistory
            // then starts a new root.
            rootHistoryNode_.reset();
            currentHistoryNode_.reset();
            removed = true;
            break;
        }
        for (auto prev = rootHistoryNode_; prev->childNode(); prev = prev->childNode()) {
            auto node = prev->childNode();
            if (node->folderPath() != path) continue;
            // Asked before the node is unlinked. If the viewer stood on it, the node before
            // becomes current: with A, B, C and B deleted while current, the chain is A, C and the
            // current node is A.
            const bool wasCurrent = currentHistoryNode() == node;
            prev->childNode(node->childNode());
            // The removed node lets go of the rest of the chain, which now belongs to prev alone.
            node->childNode(nullptr);
            if (wasCurrent) currentHistoryNode_ = prev;
            removed = again = true;
            break;
        }
    }
    if (removed) syncRecentFoldersMenu();
}

// Rebuilds the menu from the history chain, from root to end. Items whose folders are no longer in
// the chain, such as those cut off by a new branch in resetHistory, disappear as well.
void TYDisplayManager::syncRecentFoldersMenu() {
    if (hasTerminated_) return;
    auto menu = recentFoldersMenu_ ? recentFoldersMenu_->submenu() : nullptr;
    if (!menu) return;
    menu->removeAllItems();
    for (auto node = rootHistoryNode_; node; node = node->childNode()) {
        // A folder visited twice has two nodes but gets one item, at the place of its first visit.
        if (menu->itemWithTitle(node->folderPath())) continue;
        auto item = platform::make<ui::MenuItem>(node->folderPath(),
                                                 platform::Selector::method<TYDisplayManager, ui::MenuItem>(
                                                     "goToRecentFolder:", &TYDisplayManager::goToRecentFolder));
        item->setTarget(self());
        item->setTag(kRecentFolderTag);
        menu->addItem(item);
    }
}

void TYDisplayManager::goBack(const Ref<platform::Object>&) {
    auto current = currentHistoryNode();
    if (!current || !rootHistoryNode_ || current == rootHistoryNode_) return;
    // Nodes link forward only, so the one before the current node has to be searched for from the
    // root. If the current node is not in the chain, nothing happens.
    for (auto node = rootHistoryNode_; node; node = node->childNode()) {
        if (node->childNode() != current) continue;
        currentHistoryNode_ = node;
        selectPathWithString(node->folderPath());
        return;
    }
}

void TYDisplayManager::goForward(const Ref<platform::Object>&) {
    auto current = currentHistoryNode();
    if (!current || !current->childNode()) return;
    auto next = current->childNode();
    // Set before the path is loaded, so that a resetHistory for this folder finds it current and
    // does not cut the chain.
    currentHistoryNode_ = next;
    selectPathWithString(next->folderPath());
}

void TYDisplayManager::goUp(const Ref<platform::Object>&) {
    if (hasTerminated_) return;
    // The folder shown by the viewer comes first; the current rep's folder serves only when the
    // viewer has none. At a folder without a parent nothing is loaded.
    auto folder = currentViewer_ ? currentViewer_->directoryRep() : nullptr;
    if (!folder && currentFileRep_) folder = currentFileRep_->directoryAncestor();
    if (!folder) return;
    if (auto parent = folder->parent()) cleanLoadRep(parent);
}

void TYDisplayManager::goToRecentFolder(const Ref<ui::MenuItem>& item) {
    // The title is the full path, as resetHistory and syncRecentFoldersMenu set it. These items
    // carry no rep, unlike those of goToFolderFromMenu.
    if (item) selectPathWithString(item->title());
}

void TYDisplayManager::goToFolderFromMenu(const Ref<ui::MenuItem>& item) {
    if (!item) return;
    auto rep = std::dynamic_pointer_cast<TYFileRep>(item->representedObject());
    if (rep && rep != currentFileRep_) cleanLoadRep(rep);
}

// These three read the buttons rather than the history, so they are as fresh as the last
// updateNavigationButtons. A missing button counts as disabled.
bool TYDisplayManager::canGoBack() const { return backButton_ && backButton_->isEnabled(); }
bool TYDisplayManager::canGoForward() const { return forwardButton_ && forwardButton_->isEnabled(); }
bool TYDisplayManager::canGoUp() const { return upButton_ && upButton_->isEnabled(); }

void TYDisplayManager::updateNavigationButtons() {
    auto current = currentHistoryNode();
    auto folder = currentFileRep_ ? currentFileRep_->directoryAncestor() : nullptr;
    // Up is disabled only when the folder is known to be the root. With no current rep it stays
    // enabled, and goUp does its own checks.
    if (upButton_) upButton_->setEnabled(!(folder && folder->isRoot()));
    if (forwardButton_) forwardButton_->setEnabled(current && current->childNode());
    if (backButton_) backButton_->setEnabled(current && current != rootHistoryNode_);
}

void TYDisplayManager::windowDidUpdate(ui::Window&) {
    updateNavigationButtons();
    updateTransferTypeControls();
}

// --- go-to-folder sheet ------------------------------------------------------------------

Ref<ui::Panel> TYDisplayManager::goToFolderPanel() {
    if (hasTerminated_) return nullptr;
    if (goToFolderPanel_) return goToFolderPanel_;
    std::string error;
    goToFolderFile_ = ui::InterfaceFile::load("LoadPath", self(), &error);
    if (!goToFolderFile_) {
        platform::log(0, "TYDisplayManager", "goToFolderPanel", error);
        return nullptr;
    }
    goToFolderPanel_ = goToFolderFile_->object<ui::Panel>("goToFolderPanel");
    goToFolderText_ = goToFolderFile_->object<ui::TextField>("goToFolderText");
    goToFolderMachineText_ = goToFolderFile_->object<ui::TextField>("goToFolderMachineText");
    homeOnlyText_ = goToFolderFile_->object<ui::TextField>("homeOnlyText");
    auto site = fileSystemRep();
    // The note about the home folder stays only for a site limited to it. This is decided once, at
    // loading, since later calls return the kept panel.
    if (homeOnlyText_ && !(site && site->homeOnly())) {
        homeOnlyText_->removeFromSuperview();
        homeOnlyText_.reset();
    }
    return goToFolderPanel_;
}

void TYDisplayManager::goToFolder(const Ref<platform::Object>&) {
    auto panel = goToFolderPanel();
    if (!panel || !window_) return;
    window_->beginSheet(panel);
    // The path typed last time stays, selected: typing replaces it.
    if (goToFolderText_) goToFolderText_->selectText();
}

void TYDisplayManager::selectPath(const Ref<platform::Object>& sender) {
    // The text is read first, and the sheet is closed before any check, so that it goes away for
    // every sender and even after the viewer has terminated.
    const std::string text = goToFolderText_ ? goToFolderText_->stringValue() : std::string();
    if (goToFolderPanel_) {
        if (window_ && window_->attachedSheet() == goToFolderPanel_) window_->endSheet(*goToFolderPanel_);
        goToFolderPanel_->orderOut();
    }
    if (hasTerminated_) return;
    auto view = std::dynamic_pointer_cast<ui::View>(sender);
    // Only a view with tag 1 goes to the typed path; any other sender just closes the sheet.
    if (!view || view->tag() != 1 || text.empty()) return;
    const std::string path = pathForTypedText(text);
    if (!path.empty()) selectPathWithString(path);
}

// Turns typed text into a full path, or an empty string if there is no site or no text. The order
// of the cases matters: a leading separator on a home-only site first, then a tilde, then a path
// relative to the current folder, and last a full path taken as it is.
std::string TYDisplayManager::pathForTypedText(const std::string& t) const {
    auto site = fileSystemRep();
    if (!site || t.empty()) return "";
    const std::string separator = site->separatorString();
    // Joins with exactly one separator, whether base ends with it, rest begins with it, or both.
    // Joining / and docs gives /docs, and an empty rest gives base unchanged. The test for an
    // empty separator keeps the loop from running forever.
    auto join = [&](const std::string& base, std::string rest) {
        while (rest.rfind(separator, 0) == 0 && !separator.empty()) rest.erase(0, separator.size());
        if (rest.empty()) return base;
        if (!base.empty() && base.size() >= separator.size() &&
            base.compare(base.size() - separator.size(), separator.size(), separator) == 0)
            return base + rest;
        return base + separator + rest;
    };
    auto home = site->homeDirectoryRep();
    const std::string homePath = home ? home->fullPath() : site->homePath();
    const bool startsWithSeparator = t.rfind(separator, 0) == 0;
    if (startsWithSeparator && site->homeOnly()) {
        // The path line shows full paths: one that is the home folder or lies
        // below it is taken as it is; any other counts from the home folder.
        const bool homeEndsWithSeparator =
            homePath.size() >= separator.size() &&
            homePath.compare(homePath.size() - separator.size(), separator.size(), separator) == 0;
        // A matching prefix is not enough; a separator or the end must follow it. With the home
        // folder /home/u, /home/u/x is kept, while /home/user2 is not below it and becomes
        // /home/u/home/user2.
        const bool belowHome =
            t.rfind(homePath, 0) == 0 && (homeEndsWithSeparator || t.size() == homePath.size() ||
                                          t.compare(homePath.size(), separator.size(), separator) == 0);
        return belowHome ? t : join(homePath, t);
    }
    // Both ~/docs and ~docs lead to docs in the home folder, because join strips leading
    // separators. A name after the tilde is not looked up as a user.
    if (t[0] == '~') return t.size() == 1 ? homePath : join(homePath, t.substr(1));
    if (!startsWithSeparator) return join(folderPathOf(currentFileRep_), t);
    return t;
}

void TYDisplayManager::selectPathWithString(const std::string& path) {
    if (hasTerminated_) return;
    auto site = fileSystemRep();
    if (!site) return;
    // A path for which the site gives no directory loads nothing, and the viewer stays where it
    // is.
    if (auto rep = site->directoryForPath(path)) loadRepAnswer(rep);
}

// --- status bar --------------------------------------------------------------------------

int TYDisplayManager::isStatusBarVisible() const {
    return statusBarView_ && statusBarView_->frame().origin.y < kStatusBarVisibleBelow;
}

// Shows the bar for a nonzero flag and hides it for zero. A call for the state the bar is already
// in returns early; otherwise the window would grow or shrink a second time.
void TYDisplayManager::setStatusBarState(int flag) {
    if (!statusBarView_ || !splitView_ || !window_) return;
    const ui::Rect bar = statusBarView_->frame();
    const double h = bar.size.height;
    if (flag) {
        if (bar.origin.y < kStatusBarVisibleBelow) return;
        // Raised only after the early returns and cleared at the end, so the flag is set just
        // while the frames change.
        isStatusBarMoving_ = 1;
        ui::Rect split = splitView_->frame();
        // The split view gives up the bar's height, and the bar goes one unit above its new top
        // edge. The window grows only after that.
        split.size.height -= h;
        splitView_->setFrame(split);
        statusBarView_->setFrameOrigin({bar.origin.x, split.origin.y + split.size.height + 1});
        ui::Rect frame = window_->frame();
        frame.size.height += h;
        // The origin is at the bottom left, so moving it down by the added height keeps the top
        // edge still. With a bar of 20, y 200 and height 400 become 180 and 420, and the top stays
        // at 600. Hiding does the reverse.
        frame.origin.y -= h;
        window_->setFrame(frame, true);
    } else {
        if (bar.origin.y > kStatusBarVisibleBelow) return;
        isStatusBarMoving_ = 1;
        statusBarView_->setFrameOrigin({bar.origin.x, kStatusBarHiddenY});
        ui::Rect split = splitView_->frame();
        split.size.height += h;
        splitView_->setFrame(split);
        ui::Rect frame = window_->frame();
        frame.size.height -= h;
        frame.origin.y += h;
        window_->setFrame(frame, true);
        // The bar follows the window's top edge when it shrinks: it is put
        // back out of sight.
        statusBarView_->setFrameOrigin({bar.origin.x, kStatusBarHiddenY});
    }
    isStatusBarMoving_ = 0;
    currentVersion_ = 0;
    updateDisplays();
}

void TYDisplayManager::showStatusbar(const Ref<platform::Object>& sender) {
    int tag = 0;
    if (auto view = std::dynamic_pointer_cast<ui::View>(sender))
        tag = view->tag();
    else if (auto item = std::dynamic_pointer_cast<ui::MenuItem>(sender))
        tag = item->tag();
    // Only tag 113 shows the bar. Any other tag hides it, and so does a sender that is neither a
    // view nor a menu item, since its tag stays 0.
    setStatusBarState(tag == 113 ? 1 : 0);
}

void TYDisplayManager::displayAvailSpace() {
    if (!isStatusBarVisible() || !availSpaceText_) return;
    // Without a viewer the count is 0, which takes the plural form.
    const int count = currentViewer_ ? currentViewer_->numberOfItems() : 0;
    std::string text = platform::format(platform::localizedString(count == 1 ? "%d item" : "%d items"), count);
    auto site = fileSystemRep();
    if (site && site->hasAvailableSpace() && currentFileRep_) {
        if (currentFileRep_->mountPoint()) {
            auto space = currentFileRep_->availSpace();
            // A text of one character or none is treated as no answer, and the count stands alone.
            if (space && space->size() > 1) text += platform::format(", %@", *space);
        }
    }
    availSpaceText_->setStringValue(text);
}

// --- progress ----------------------------------------------------------------------------

void TYDisplayManager::operationStarted() {
    hasActiveProcesses_ = 1;
    updateProgressItems();
}

// Runs once a second while processes are active and the status bar is visible, by scheduling
// itself again. Once hasActiveProcesses_ is 0, the next run puts the progress bar away and stops
// the arrows.
void TYDisplayManager::updateProgressItems() {
    if (isProgressBarShown() && hasActiveProcesses_ == 0) {
        if (chasingArrowView_) chasingArrowView_->stopAnimation();
        removeProgressBar();
        // Frees the bar for the next operation; until then percentOfProgress turns away every
        // other key.
        progressKey_.clear();
    }
    // The progress bar is put away before this test, so that also happens with the status bar
    // hidden. Returning here ends the repetition until something calls this method again.
    if (hasTerminated_ || !isStatusBarVisible()) return;
    if (hasActiveProcesses_) {
        if (chasingArrowView_) chasingArrowView_->startAnimation();
        perform(
            *this,
            platform::Selector::method<TYDisplayManager>("updateProgressItems", &TYDisplayManager::updateProgressItems),
            nullptr, 1.0, true);
    } else if (chasingArrowView_) {
        chasingArrowView_->stopAnimation();
    }
}

// The limit of -10 lies between the shown position, -2, and the hidden one, -100.
bool TYDisplayManager::isProgressBarShown() const { return progressBar_ && progressBar_->frame().origin.y > -10; }

void TYDisplayManager::percentOfProgress(int percent, const std::string& key) {
    // The first key to report owns the bar, and reports with another key are ignored until
    // updateProgressItems clears it. Two operations at once would otherwise make the bar jump
    // between their values.
    if (!progressKey_.empty() && progressKey_ != key) return;
    progressKey_ = key;
    insertProgressBar();
    if (!progressBar_) return;
    // From 1 to 99 the bar shows the value. At 100 it turns indeterminate again, as the operation
    // may still be finishing. Values below 1 change nothing, so a bar just inserted keeps its
    // moving stripes.
    if (percent > 99) {
        progressBar_->setIndeterminate(true);
        progressBar_->startAnimation();
    } else if (percent >= 1) {
        progressBar_->stopAnimation();
        progressBar_->setIndeterminate(false);
        progressBar_->setDoubleValue(percent);
    }
}

void TYDisplayManager::insertProgressBar() {
    if (!progressBar_ || isProgressBarShown()) return;
    ui::Rect f = progressBar_->frame();
    progressBar_->setFrame(ui::Rect(f.origin.x, kProgressShownY, f.size.width, 18));
    progressBar_->setIndeterminate(true);
    progressBar_->startAnimation();
    if (window_) window_->contentView()->setNeedsDisplay();
}

void TYDisplayManager::removeProgressBar() {
    if (!progressBar_ || !isProgressBarShown()) return;
    ui::Rect f = progressBar_->frame();
    // The frame is read again by isProgressBarShown, so moving the bar is what marks it as hidden.
    progressBar_->setFrameOrigin({f.origin.x, kProgressHiddenY});
    progressBar_->stopAnimation();
    progressBar_->setIndeterminate(false);
    if (window_) window_->contentView()->setNeedsDisplay();
}

}   // namespace tessaray
