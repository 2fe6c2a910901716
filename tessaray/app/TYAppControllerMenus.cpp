// The menus: items enabled by their tags, the context menu of the file
// views, the dock menu, the help menu, and the menu actions the controller
// passes to the current viewer.
#include "tessaray/app/TYAppController.h"

#include "tessaray/model/TYFileRep.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYFileTypeServices.h"
#include "tessaray/model/TYGlobals.h"
#include "tessaray/model/TYOpInfo.h"
#include "platform/workspace/Workspace.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Application.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tessaray/remote/ftp/TYFTPFileSystemRep.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYLocalDisplayManager.h"
#include "tessaray/views/TYShelfMatrix.h"

#include <cstdio>

namespace tessaray {

namespace ui = platform::ui;
using platform::Ref;

namespace {

// Gives 0 for a null sender and for a sender that is not a menu item, since the cast then yields
// null. Callers can therefore pass on whatever sent the action and test the number alone.
int senderTag(const Ref<platform::Object>& sender) {
    auto item = std::dynamic_pointer_cast<ui::MenuItem>(sender);
    return item ? item->tag() : 0;
}

// The transfer style of an FTP site (0 for any other site).
int transferTypeOf(const Ref<TYFileSystemRep>& site) {
    // The cast of a null site is null as well, so a viewer without a site also ends at 0.
    if (auto* ftp = dynamic_cast<TYFTPFileSystemRep*>(site.get())) return static_cast<int>(ftp->ftpTransferType());
    return 0;
}

// "file://" and the path with every byte outside the unreserved set and
// "/" written as an escape.
std::string fileURL(const std::string& path) {
    std::string url = "file://";
    // The bytes are read as unsigned char because isalnum needs a non-negative value, and because
    // a negative char would be widened to int and print as more than two hex digits. A UTF-8
    // letter outside ASCII takes one escape for each of its bytes.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the closing null.
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            url += escape;
        }
    }
    return url;
}

}   // namespace

// Ties the selector names that menu items carry to the methods of this class. Ops with a
// menuAction all share startMenuOp under their own selector names, so the handler has to tell them
// apart by the sender's tag, and a new op needs a table entry but no new method here.
void TYAppController::registerMenuActions() {
    using S = platform::Selector;
    // The flag belongs to the function and not to an object, so the actions are added once in the
    // whole program however many times this is called.
    static bool done = false;
    if (done) return;
    done = true;
    ui::Actions::add({
        S::method<TYAppController, ui::MenuItem>("contextMenuAction:", &TYAppController::contextMenuAction),
        S::method<TYAppController, ui::MenuItem>("getHTMLResource:", &TYAppController::getHTMLResource),
        S::method<TYAppController>("goBack:", &TYAppController::goBack),
        S::method<TYAppController>("goForward:", &TYAppController::goForward),
        S::method<TYAppController>("goUp:", &TYAppController::goUp),
        S::method<TYAppController>("ftpTransferType:", &TYAppController::ftpTransferType),
        S::method<TYAppController>("customizeToolbar:", &TYAppController::customizeToolbar),
        S::method<TYAppController>("showToolbar:", &TYAppController::showToolbar),
        S::method<TYAppController>("showStatusbar:", &TYAppController::showStatusbar),
        S::method<TYAppController>("setViewerType:", &TYAppController::setViewerType),
        S::method<TYAppController>("openAsDirectory:", &TYAppController::openAsDirectory),
        S::method<TYAppController>("ejectMedia:", &TYAppController::ejectMedia),
        S::method<TYAppController>("updateCurrentDirectory:", &TYAppController::updateCurrentDirectory),
        S::method<TYAppController>("goToFolder:", &TYAppController::goToFolder),
        S::method<TYAppController>("open:", &TYAppController::open),
        S::method<TYAppController>("newViewer:", &TYAppController::newViewer),
        S::method<TYAppController>("updateConnection:", &TYAppController::updateConnection),
        S::method<TYAppController>("updateAllConnections:", &TYAppController::updateAllConnections),
        S::method<TYAppController>("refreshAppList:", &TYAppController::refreshAppList),
        S::method<TYAppController>("find:", &TYAppController::find),
        S::method<TYAppController>("download:", &TYAppController::download),
        S::method<TYAppController>("closeConnection:", &TYAppController::closeConnection),
        S::method<TYAppController>("getProcessPanel:", &TYAppController::getProcessPanel),
    });
    // The Files-menu items that start an op.
    for (const TYOpInfo& info : opInfoTable())
        if (info.menuAction)
            ui::Actions::add({S::method<TYAppController>(info.menuAction, &TYAppController::startMenuOp)});
}

// The two items taken here are the sources applicationDockMenu copies from. Until this has run
// they give the dock menu nothing to show.
void TYAppController::awakeMenus(ui::InterfaceFile& file) {
    file.takeOutlet(anonFtpConnsMenu_, "anonFtpConnsMenu", this);
    file.takeOutlet(ftpConnsMenu_, "ftpConnsMenu", this);
}

// ---- validation ------------------------------------------------------------------------

Ref<TYFileRep> TYAppController::menuTargetRep(bool withSelectionTest) {
    // Relies on isContext_ and viewerKey_, which validateMenuItem sets for the item at hand, so it
    // has a meaning only below that call. A context item answers with the clicked rep whatever the
    // viewer has selected, and the selection test is skipped for it.
    if (isContext_) return _curContextRep;
    auto viewer = currentDisplayManager();
    if (!viewer || !viewerKey_) return nullptr;
    if (withSelectionTest && !viewer->hasVisibleSelection()) return nullptr;
    return viewer->currentFileRep();
}

// Decides whether one item is enabled. It first records where the item stands in viewerKey_ and
// isContext_, which the update methods and menuTargetRep read, so these must be set before any of
// them is called. Then the op table gets the first say by tag, and the switch handles the tags the
// table does not know.
bool TYAppController::validateMenuItem(ui::MenuItem& item) {
    auto viewer = currentDisplayManager();
    auto window = viewer ? viewer->window() : nullptr;
    // This is 1 only when there is a current viewer, it has a window, and that window is the key
    // one. With a panel in front the value is 0, although the viewer is still the current one.
    viewerKey_ = window && window.get() == ui::Application::shared().keyWindow() ? 1 : 0;
    isContext_ = contextMenu_ && item.menu() == contextMenu_.get() ? 1 : 0;
    const int tag = item.tag();
    // A tag listed in the op table never reaches the switch, so a case added below for such a tag
    // would have no effect.
    if (const TYOpCode op = opForMenuTag(tag); op != TYOpCode::None) return updateOpMenu(op);
    switch (tag) {
    case 18: return updateRevertMenu(item);
    case 31:
    case 32:
    case 33: return updateEditMenus(item);
    case 82: return updateWindowsMiniaturize(item);
    case 83: return updateWindowsClose(item);
    case 108:
    case 109:
    case 110: return viewer != nullptr;
    // Both tags belong to one item, because updateToolbarMenu rewrites the tag each time it runs.
    // If either case were dropped, the item would stop being updated after its first change. Tags
    // 113 and 115 of the status bar work the same way.
    case 111:
    case 114: return updateToolbarMenu(item);
    case 112: return updateCustomizeToolbarMenu(item);
    case 113:
    case 115: return updateStatusbarMenu(item);
    case 200:
    case 220: {
        if (!contextOrViewerKey()) return false;
        auto rep = menuTargetRep(false);
        // Plain folders are refused here: the rep has to be a directory that is also a file
        // package.
        return rep && rep->isDirectory() && rep->isFilePackage();
    }
    case 210: return contextOrViewerKey() && updateOpenMenus(item);
    case 211:
    case 212:
        if (isContext_) return _curContextRep != nullptr;
        // viewerKey_ is set only when there is a viewer, so viewer needs no null test of its own
        // after it.
        return viewerKey_ && viewer->currentFileRep();
    case 262: {
        auto rep = menuTargetRep();
        // The download item needs a remote rep below the root of its site. contextMenuAction calls
        // download() for this tag without repeating the test.
        return rep && !rep->isLocal() && !rep->isRoot();
    }
    case 263:
    case 264:
    case 265:
    case 266: return updateFTPTransferStyleMenu(item);
    case 270: return contextOrViewerKey() && viewer != nullptr;
    // Enabled only when the menu was opened over a shelf, the one kind of view contextMenuAction
    // can take a rep off. The view is held weakly, so one that is gone by now disables the item.
    case 275: return isContext_ && std::dynamic_pointer_cast<TYShelfMatrix>(_curContextUIObject.lock()) != nullptr;
    case 280: return contextOrViewerKey() && updateEjectMenu(item);
    case 290: return isLocal(item);
    case 300:
    case 305:
    case 306: return viewer && viewer->canGoBack();
    case 307: return viewer && viewer->canGoForward();
    case 309: return viewer && viewer->canGoUp();
    case 14:
    case 15:
    case 16:
    case 17:
    case 19:
    case 34:
    case 35:
    case 43:
    case 44:
    case 45:
    case 102:
    case 308:
    case 350:
    case 351:
    case 360: return updateDocMenus(item);
    // An item whose tag has no rule stays enabled, so a new item that depends on a viewer or a
    // selection needs a case above.
    default: return true;
    }
}

bool TYAppController::updateDocMenus(ui::MenuItem&) { return currentDisplayManager() != nullptr; }

bool TYAppController::updateRevertMenu(ui::MenuItem&) {
    auto viewer = currentDisplayManager();
    auto window = viewer ? viewer->window() : nullptr;
    return window && window->isDocumentEdited();
}

bool TYAppController::updateEditMenus(ui::MenuItem& item) {
    auto viewer = currentDisplayManager();
    auto rep = viewer ? viewer->currentFileRep() : nullptr;
    if (!rep || rep->isReadOnly()) return false;
    auto& app = ui::Application::shared();
    ui::Window* key = app.keyWindow();
    if (!key) return false;
    // Copy in the key viewer puts its selected files on the clipboard.
    if (item.tag() == 32 && viewer->window().get() == key && viewer->hasVisibleSelection()) return true;
    // Whether the key window's chain of responders takes a paste.
    const auto paste = ui::Actions::named("paste:");
    // The walk begins at the first responder, or at the window itself when there is none, and
    // follows nextResponder until it is null. One responder that answers to the action is enough.
    for (ui::Responder* r = key->firstResponder() ? key->firstResponder() : key; r; r = r->nextResponder())
        if (paste.respondsTo(r)) return true;
    return false;
}

// Asks which object the item's action would reach at this moment. If that is no window, or there
// is none, the cast gives null and the item is disabled; otherwise the window's style mask
// decides. updateWindowsClose works alike with the closable bit.
bool TYAppController::updateWindowsMiniaturize(ui::MenuItem& item) {
    auto* window = dynamic_cast<ui::Window*>(ui::Application::shared().targetForAction(item.action()));
    return window && (window->styleMask() & ui::MiniaturizableWindowMask);
}

bool TYAppController::updateWindowsClose(ui::MenuItem& item) {
    auto* window = dynamic_cast<ui::Window*>(ui::Application::shared().targetForAction(item.action()));
    return window && (window->styleMask() & ui::ClosableWindowMask);
}

// Title and tag change together, so the tag always tells which of the two states the item offers:
// 114 to hide, 111 to show. Without a viewer or its window both are left as they were.
bool TYAppController::updateToolbarMenu(ui::MenuItem& item) {
    auto viewer = currentDisplayManager();
    if (!viewer || !viewer->window()) return false;
    if (viewer->toolbarVisible()) {
        item.setTitle(platform::localizedString("Hide Toolbar"));
        item.setTag(114);
    } else {
        item.setTitle(platform::localizedString("Show Toolbar"));
        item.setTag(111);
    }
    return true;
}

bool TYAppController::updateCustomizeToolbarMenu(ui::MenuItem&) {
    auto viewer = currentDisplayManager();
    return viewer && viewer->window();
}

bool TYAppController::updateStatusbarMenu(ui::MenuItem& item) {
    auto viewer = currentDisplayManager();
    if (!viewer) return false;
    if (viewer->isStatusBarVisible()) {
        item.setTitle(platform::localizedString("Hide Status Bar"));
        item.setTag(115);
    } else {
        item.setTitle(platform::localizedString("Show Status Bar"));
        item.setTag(113);
    }
    return true;
}

// The two origins differ for folders. From the context menu the rep must be openable, in step with
// contextMenuAction, which opens nothing else. From the menu bar a directory that is not openable
// passes too, by the last line, but something visible must be selected.
bool TYAppController::updateOpenMenus(ui::MenuItem&) {
    Ref<TYFileRep> rep;
    if (isContext_) {
        rep = _curContextRep;
        if (!rep || !rep->isOpenable()) return false;
    } else {
        auto viewer = currentDisplayManager();
        if (!viewer || !viewer->hasVisibleSelection()) return false;
        rep = viewer->currentFileRep();
    }
    // A file of a remote site opens too: it is downloaded for editing.
    if (!rep) return false;
    return rep->isOpenable() || rep->isDirectory();
}

// Applies the menu rule of one op in two stages: the target kind picks the rep and the site or
// settles the answer at once, then the tests after the switch narrow it down. Any test that fails
// disables the item.
bool TYAppController::updateOpMenu(TYOpCode op) {
    const TYMenuRule& rule = opInfo(op).menu;
    auto viewer = currentDisplayManager();
    Ref<TYFileRep> rep;
    Ref<TYFileSystemRep> site;
    switch (rule.target) {
    case TYMenuTarget::None: return true;
    case TYMenuTarget::LinkTarget: return viewerKey_ && viewer && viewer->hasLinkTarget();
    case TYMenuTarget::ViewerFolder:
        if (!viewer || !viewerKey_) return false;
        rep = viewer->currentFileRep();
        site = viewer->fileSystemRep();
        break;
    case TYMenuTarget::ViewerSelection:
        if (!contextOrViewerKey() || !viewer || !viewer->hasVisibleSelection()) return false;
        rep = viewer->currentFileRep();
        site = viewer->fileSystemRep();
        break;
    case TYMenuTarget::Selection:   // nothing unless from the context menu or the key viewer
        rep = menuTargetRep();
        site = rep ? rep->fsRep() : nullptr;
        break;
    }
    // The site has its own say, so the same op can be enabled in one viewer and disabled in
    // another. A target kind that found no rep ends here as well.
    if (!rep || !site || !site->offersOp(op)) return false;
    if (rule.writable && rep->isReadOnly()) return false;
    if (rule.named && site->isAnonymous()) return false;
    // Several files at once may mix archives and plain files, so the compressed state is not asked
    // of them. The user default lifts only this last test; the writable and named rules above
    // still hold.
    if (rule.archive == TYMenuArchiveState::Any || rep->isMultiple() ||
        platform::standardUserDefaults().boolean("TYAlwaysEnableArchiveMenus"))
        return true;
    // Both sides are truth values that must agree. A rule for compressed files and a plain file
    // give true == false, so the item is disabled; a rule for files not compressed gives false ==
    // false and enables it.
    return (rule.archive == TYMenuArchiveState::Compressed) == rep->isCompressed();
}

bool TYAppController::updateEjectMenu(ui::MenuItem&) {
    auto rep = menuTargetRep();
    return rep && (rep->isRemovable() || rep->isUnMountable());
}

// Enabled only when the viewer's site is an FTP site with a style other than 0. Tag 263 is enabled
// by the same test but gets no check mark.
bool TYAppController::updateFTPTransferStyleMenu(ui::MenuItem& item) {
    auto viewer = currentDisplayManager();
    const int style = transferTypeOf(viewer ? viewer->fileSystemRep() : nullptr);
    if (style == 0) return false;
    // Tags 264 to 266 stand for styles 1 to 3. With style 2 the item tagged 265 is checked, as 265
    // - 263 is 2, and the other two are cleared.
    if (item.tag() >= 264 && item.tag() <= 266) item.setState(style == item.tag() - 263 ? ui::OnState : ui::OffState);
    return true;
}

bool TYAppController::singleOnly(ui::MenuItem&) {
    auto viewer = currentDisplayManager();
    auto rep = viewer ? viewer->currentFileRep() : nullptr;
    return rep && !rep->isMultiple();
}

bool TYAppController::isLocal(ui::MenuItem&) {
    auto viewer = currentDisplayManager();
    auto rep = viewer ? viewer->currentFileRep() : nullptr;
    return rep && rep->isLocal();
}

bool TYAppController::isDeleteEnabled() { return editDelete_ && editDelete_->isEnabled(); }

// ---- the context menu ---------------------------------------------------------------------

Ref<ui::Menu> TYAppController::menuForRep(const Ref<TYFileRep>& rep, const Ref<TYDisplayManager>& manager,
                                          const Ref<ui::View>& view) {
    // Without a rep no menu is shown and the earlier context stays. Otherwise the click is
    // remembered first, because validateMenuItem and contextMenuAction run later and learn of
    // their target only from these three members. The same menu object serves every view.
    if (!rep) return nullptr;
    _curContextRep = rep;
    _curContextDisplayManager = manager;
    _curContextUIObject = view;
    return contextMenu_;
}

// Carries out an item on the rep that was clicked, not on the viewer's selection. The viewer and
// the shelf are held weakly and may be null by now, so each is tested where it is used; only the
// rep is required.
void TYAppController::contextMenuAction(const Ref<ui::MenuItem>& item) {
    if (!item) return;
    const int tag = item->tag();
    auto rep = _curContextRep;
    auto viewer = _curContextDisplayManager.lock();
    auto shelf = std::dynamic_pointer_cast<TYShelfMatrix>(_curContextUIObject.lock());
    if (!rep) return;
    switch (tag) {
    case 210:
        if (rep->isOpenable()) (void)rep->openDocumentInApp("");
        return;
    case 211:
    case 212:
        if (viewer) viewer->loadRep(rep);
        getInspectorPanel(item);
        return;
    case 200:
    case 220:
        if (viewer) viewer->openRepAsDirectory(rep);
        return;
    case 262: (void)rep->download(); return;
    case 275:
        if (shelf) shelf->unloadRep(rep);
        return;
    case 280:
        if (viewer) viewer->ejectRep(rep);
        // Ejecting also takes the rep off the shelf it was clicked on, since its medium is on the
        // way out. The viewer and the shelf are handled independently, so either may be missing.
        if (shelf) shelf->unloadRep(rep);
        return;
    default: break;
    }
    // The other items start the op the op table gives their tag.
    const TYOpCode op = opForMenuTag(tag);
    if (op == TYOpCode::None) return;
    rep->fileOp(op, rep);
    // An operation started: the click is done with.
    _curContextRep.reset();
    // The returns above leave the context in place. That does not mix up clicks, since menuForRep
    // overwrites all three members together the next time.
    _curContextDisplayManager.reset();
    _curContextUIObject.reset();
}

// ---- the dock menu ------------------------------------------------------------------------

Ref<ui::MenuItem> TYAppController::fixOwnershipOfMenuItem(const Ref<ui::MenuItem>& item) {
    // Makes a deep copy of an item, calling itself for the items of a submenu. An item whose
    // submenu is empty gives null, and callers leave null out, so a heading with nothing under it
    // does not appear.
    if (!item) return nullptr;
    auto submenu = item->submenu();
    if (submenu && submenu->numberOfItems() == 0) return nullptr;
    auto copy = platform::make<ui::MenuItem>(item->title(), item->action(), item->keyEquivalent());
    copy->setKeyEquivalentModifierMask(item->keyEquivalentModifierMask());
    copy->setTag(item->tag());
    // An item without a target is copied without one, so its action is still looked up at the time
    // of the click.
    if (item->hasTarget()) copy->setTarget(item->target());
    copy->setEnabled(item->isEnabled());
    copy->setState(item->state());
    copy->setRepresentedObject(item->representedObject());
    copy->setImage(item->image());
    if (submenu) {
        auto menu = platform::make<ui::Menu>(submenu->title());
        menu->setAutoenablesItems(submenu->autoenablesItems());
        for (const auto& sub : submenu->items())
            if (auto subCopy = sub->isSeparatorItem() ? ui::MenuItem::separatorItem() : fixOwnershipOfMenuItem(sub))
                menu->addItem(subCopy);
        copy->setSubmenu(menu);
    }
    return copy;
}

Ref<ui::Menu> TYAppController::applicationDockMenu() {
    if (!appDockMenu_) return nullptr;
    // The menu is rebuilt at each request, so it follows the connections listed at that time.
    // Without the clearing the copies would pile up. Copies are added because an item belongs to
    // one menu at a time, and the originals must stay in theirs.
    appDockMenu_->removeAllItems();
    for (const auto& item : {anonFtpConnsMenu_, ftpConnsMenu_})
        if (auto copy = fixOwnershipOfMenuItem(item)) appDockMenu_->addItem(copy);
    return appDockMenu_;
}

// ---- the help menu ---------------------------------------------------------------------------

void TYAppController::getHTMLResource(const Ref<ui::MenuItem>& item) {
    if (!item) return;
    auto& defaults = platform::standardUserDefaults();
    // The setting holds the name of a page without its extension, looked up in the HTMLDocs folder
    // of the bundle. An empty setting, a page that is not found or a missing workspace ends it
    // without a message.
    auto openPage = [&](const char* key) {
        const std::string name = defaults.string(key);
        if (name.empty()) return;
        const std::string path = platform::mainBundle().pathForResource(name, "html", "HTMLDocs");
        if (path.empty() || !tyGlobals().workspace) return;
        (void)tyGlobals().workspace->openURL(fileURL(path));
    };
    // Here the setting is a whole address and goes out unchanged. Passing it through fileURL would
    // put the file scheme before it and escape its colon as %3A.
    auto openAddress = [&](const char* key) {
        const std::string address = defaults.string(key);
        if (address.empty() || !tyGlobals().workspace) return;
        (void)tyGlobals().workspace->openURL(address);
    };
    // Without an address the item would do nothing at all: the user is told.
    auto checkForNewVersion = [&] {
        if (defaults.string("TYDownloadURL").empty()) {
            runAlertSheetInWindow(currentViewerWindow(), platform::localizedString("Alert"), "", "", "", nullptr,
                                  platform::localizedString("There is no address to check for a new version at."), {});
            return;
        }
        openAddress("TYDownloadURL");
    };
    switch (item->tag()) {
    case 501:
    case 502: openPage("TYHelpURL"); break;
    case 503:
    case 504: openPage("TYReleaseNotesURL"); break;
    case 505:
        // Each call looks at its own setting and does nothing when that is empty, so this item may
        // open both, one or neither.
        openAddress("TYSuggestionURL");
        openPage("TYSubmissionGuidelinesURL");
        break;
    case 508: checkForNewVersion(); break;
    default: break;
    }
}

// ---- actions passed to the current viewer ----------------------------------------------------

void TYAppController::goBack(const Ref<platform::Object>& sender) {
    // The viewer is looked up at the time of the click, and without one nothing happens. The short
    // methods below follow the same pattern, and those that hand on the sender let the viewer read
    // it for itself.
    if (auto viewer = currentDisplayManager()) viewer->goBack(sender);
}
void TYAppController::goForward(const Ref<platform::Object>& sender) {
    if (auto viewer = currentDisplayManager()) viewer->goForward(sender);
}
void TYAppController::goUp(const Ref<platform::Object>& sender) {
    if (auto viewer = currentDisplayManager()) viewer->goUp(sender);
}
void TYAppController::ftpTransferType(const Ref<platform::Object>& sender) {
    auto viewer = currentDisplayManager();
    if (!viewer) return;
    // The FTP site's own style; the viewer's transfer-style controls follow.
    if (auto* ftp = dynamic_cast<TYFTPFileSystemRep*>(viewer->fileSystemRep().get())) {
        const int tag = senderTag(sender);
        // The same offset as in updateFTPTransferStyleMenu, so tag 266 sets style 3. The range
        // test keeps other senders, whose tag may be 0, from being cast to a style that does not
        // exist.
        if (tag >= 264 && tag <= 266) ftp->ftpTransferType(static_cast<TYFTPTransferType>(tag - 263));
    }
    // Runs for every kind of site, and after the site has taken its new style, so the viewer can
    // read that style back.
    viewer->ftpTransferType(sender);
}
void TYAppController::customizeToolbar(const Ref<platform::Object>& sender) {
    if (auto viewer = currentDisplayManager()) viewer->customizeToolbar(sender);
}
void TYAppController::showToolbar(const Ref<platform::Object>& sender) {
    if (auto viewer = currentDisplayManager()) viewer->showToolbar(sender);
}
void TYAppController::showStatusbar(const Ref<platform::Object>& sender) {
    if (auto viewer = currentDisplayManager()) viewer->showStatusbar(sender);
}
void TYAppController::setViewerType(const Ref<platform::Object>& sender) {
    if (auto viewer = currentDisplayManager()) viewer->setViewerType(sender);
}
void TYAppController::openAsDirectory(const Ref<platform::Object>& sender) {
    if (auto viewer = currentDisplayManager()) viewer->openAsDirectory(sender);
}
void TYAppController::ejectMedia(const Ref<platform::Object>& sender) {
    // Remote viewers have nothing to eject.
    if (auto viewer = std::dynamic_pointer_cast<TYLocalDisplayManager>(currentDisplayManager()))
        viewer->ejectMedia(sender);
}
void TYAppController::updateCurrentDirectory(const Ref<platform::Object>& sender) {
    if (auto viewer = currentDisplayManager()) viewer->updateCurrentDirectory(sender);
}
void TYAppController::open(const Ref<platform::Object>&) {
    auto viewer = currentDisplayManager();
    if (!viewer) return;
    // Set before the call, so that whatever open() leads to already finds this viewer's ID as the
    // current one.
    currentDisplayID(viewer->displayID());
    viewer->open(nullptr);
}
// Serves all the selectors registered from the op table; the tag of the item chooses the op. It
// works through the current viewer, while contextMenuAction starts the same ops on the clicked
// rep.
void TYAppController::startMenuOp(const Ref<platform::Object>& sender) {
    const TYOpCode op = opForMenuTag(senderTag(sender));
    if (op == TYOpCode::None) return;
    if (auto viewer = currentDisplayManager()) viewer->fileOp(op);
}
// The new viewer is asked of the site, not of the viewer, so a viewer that has no site yet gives
// none.
void TYAppController::newViewer(const Ref<platform::Object>& sender) {
    auto viewer = currentDisplayManager();
    if (auto site = viewer ? viewer->fileSystemRep() : nullptr) site->duplicateCurrentViewer(sender);
}
void TYAppController::updateConnection(const Ref<platform::Object>&) {
    auto viewer = currentDisplayManager();
    if (auto site = viewer ? viewer->fileSystemRep() : nullptr) site->updateViewers();
}
void TYAppController::updateAllConnections(const Ref<platform::Object>&) {
    // Holds its own copy of the list, so a document opened or closed while the viewers update does
    // not disturb the loop. Documents that are not file systems are passed over by the cast.
    const auto documents = docArray();
    for (const auto& document : documents)
        if (auto site = std::dynamic_pointer_cast<TYFileSystemRep>(document)) site->updateViewers();
}
void TYAppController::refreshAppList(const Ref<platform::Object>&) {
    if (auto services = TYFileTypeServices::shared()) services->rebuildSuffixMappings();
}
void TYAppController::find(const Ref<platform::Object>&) {
    const std::string application = platform::standardUserDefaults().string("TYLocalFindApplication");
    if (!tyGlobals().workspace) return;
    // A successful launch ends here. An empty setting skips the launch, so the alerts below can
    // tell a program that is not set from one that did not start, and the second names it in place
    // of %@.
    if (!application.empty() && tyGlobals().workspace->launchApplication(application)) return;
    // The find program is missing or would not start: the user is told why
    // nothing happens.
    if (application.empty())
        runAlertSheetInWindow(currentViewerWindow(), platform::localizedString("Alert"), "", "", "", nullptr,
                              platform::localizedString("No program to find files with is set."), {});
    else
        runAlertSheetInWindow(
            currentViewerWindow(), platform::localizedString("Alert"), "", "", "", nullptr,
            platform::localizedString("The program to find files with, \"%@\", could not be started. It may not be "
                                      "installed."),
            {application});
}

}   // namespace tessaray
