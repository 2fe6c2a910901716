#include "tessaray/views/TYDocumentWindow.h"

#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Event.h"
#include "platform/ui/TextField.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYListView.h"
#include "tessaray/views/TYViewerAppController.h"
#include "tessaray/views/TYViewerGlobals.h"

namespace tessaray {

namespace ui = platform::ui;

TYDocumentWindow::TYDocumentWindow() { setBackgroundColor(viewerGlobals().bckgdColor); }

TYDocumentWindow::~TYDocumentWindow() {
    platform::log(4, "TYDocumentWindow", "dealloc", "window released");
    if (viewerGlobals().currentWindow == this) viewerGlobals().currentWindow = nullptr;
}

void TYDocumentWindow::awakeFromNib() {
    searchString_.clear();
    setBackgroundColor(viewerGlobals().bckgdColor);
}

platform::Ref<TYDisplayManager> TYDocumentWindow::manager() const {
    return std::dynamic_pointer_cast<TYDisplayManager>(delegate());
}

bool TYDocumentWindow::onPathLine(const ui::Event& event) {
    auto delegate = manager();
    auto line = delegate ? delegate->currentFolderText() : nullptr;
    if (!line || line->window() != this || line->isHidden() || !delegate->isStatusBarVisible()) return false;
    // The label lets clicks through to the status bar under it: the place
    // decides.
    return line->convertRectToView(line->bounds(), nullptr).contains(event.locationInWindow());
}

void TYDocumentWindow::sendEvent(const ui::Event& event) {
    const bool press = event.type() == ui::EventType::LeftMouseDown;
    const bool commandClick = press && (event.modifierFlags() & ui::CommandKeyMask);
    // A click on the path line above the views shows the folders that hold
    // the shown one, up to the root; choosing one shows it. The menu opens
    // once the button is up, as a menu opened by a click does.
    if (press && !commandClick && onPathLine(event)) {
        if (!isKeyWindow() && canBecomeKeyWindow()) makeKeyWindow();
        pathLinePressed_ = true;
        return;
    }
    if (pathLinePressed_ &&
        (event.type() == ui::EventType::LeftMouseDragged || event.type() == ui::EventType::LeftMouseUp)) {
        if (event.type() == ui::EventType::LeftMouseDragged) return;
        pathLinePressed_ = false;
        if (!onPathLine(event)) return;
        auto keep = selfAs<TYDocumentWindow>();
        viewerGlobals().currentWindow = this;
        popUpPathMenu(event);
        if (viewerGlobals().currentWindow == this) viewerGlobals().currentWindow = nullptr;
        return;
    }
    if (commandClick) viewerGlobals().currentWindow = this;
    ZNDocumentWindow::sendEvent(event);
    if (commandClick) viewerGlobals().currentWindow = nullptr;
}

void TYDocumentWindow::keyDown(const ui::Event& event) {
    auto delegate = manager();
    const char32_t c = ui::firstCharacter(event.charactersIgnoringModifiers());
    if (c == ui::keys::Tab || c == ui::keys::BackTab) {
        if (delegate) delegate->tabKeyHit((event.modifierFlags() & ui::ShiftKeyMask) != 0);
        return;
    }
    if (c == ui::keys::Return) {
        if (!delegate) return;
        auto rep = delegate->currentFileRep();
        if (rep && rep->isOpenable() && platform::UserDefaults::standard().boolean("TYReturnOpensFiles")) {
            if (auto controller = viewerAppController()) controller->currentDisplayID(delegate->displayID());
            rep->openDocumentInApp("");
            return;
        }
        // Otherwise Return renames the one selected row of a list.
        auto list = std::dynamic_pointer_cast<TYListView>(delegate->currentViewer());
        if (list && rep && !rep->isMultiple() && list->selectedReps().size() == 1 &&
            list->selectedReps().front() == rep)
            list->startEditRepName(rep);
        return;
    }
    if (c >= ui::keys::UpArrow && c <= ui::keys::RightArrow) {
        if (delegate) delegate->arrowKeyDown(event);
        return;
    }
    const double now = event.timestamp() > 0 ? event.timestamp() : platform::RunLoop::main().now();
    if (now - timeStamp_ > 1.0) searchString_.clear();
    searchString_ += event.characters();
    perform(*this, platform::Selector::method<TYDocumentWindow>("callSearch", &TYDocumentWindow::callSearch), nullptr,
            0.5, true);
    timeStamp_ = now;
}

void TYDocumentWindow::keyUp(const ui::Event& event) {
    if (auto delegate = manager()) delegate->arrowKeyUp(event);
}

void TYDocumentWindow::callSearch() {
    if (searchString_.empty()) return;
    if (auto delegate = manager()) delegate->loadRepWithNameApprox(searchString_);
    searchString_.clear();
    // The search runs after the last key, with no event behind it that
    // would have the window's items (the toolbar's Trash) validated again.
    update();
}

}   // namespace tessaray
