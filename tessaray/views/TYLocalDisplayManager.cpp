/*
 * Adapts the general display manager to the local disk. Most overrides add a local step before or
 * after the base class version, so the order of the two calls matters. A saved path is first
 * walked up to a readable folder and only then loaded, and a folder about to be shown is marked
 * for a fresh read. The window title and an extra info box follow the current rep. A missing path
 * or a failed unmount is reported as an alert sheet through the app delegate, and without a
 * delegate nothing is shown.
 */
#include "tessaray/views/TYLocalDisplayManager.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/workspace/Workspace.h"
#include "platform/core/Bundle.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYFSView.h"
#include "tessaray/views/TYIconViewMatrix.h"
#include "tessaray/views/TYLocalShelfMatrix.h"

namespace tessaray {

namespace {
TYLocalDisplayManager::ReadableCheck& readableCheck() {
    // A static inside the function is built on first use, so the check does not depend on the
    // order in which files are initialised. It is shared by all local managers.
    static TYLocalDisplayManager::ReadableCheck check;
    return check;
}
bool isReadable(const std::string& path) {
    const auto& check = readableCheck();
    return check ? check(path) : platform::FileManager::isReadable(path);
}
std::string localized(const std::string& english) { return platform::mainBundle().localizedString(english, "", ""); }
}   // namespace

// Replaces the test that repairedPath uses; an empty check brings back the file manager's own.
void TYLocalDisplayManager::setReadableCheck(ReadableCheck check) { readableCheck() = std::move(check); }

// A manager whose init fails is logged and dropped, so callers, makeSameKind among them, can
// receive null.
platform::Ref<TYLocalDisplayManager> TYLocalDisplayManager::newLocalManager() {
    auto manager = platform::make<TYLocalDisplayManager>();
    std::string error;
    if (!manager->init(&error)) {
        platform::log(0, "TYLocalDisplayManager", "init", error);
        return nullptr;
    }
    return manager;
}

platform::Ref<TYDisplayManager> TYLocalDisplayManager::makeSameKind() const { return newLocalManager(); }

TYDisplayManager::ShelfMatrixFactory TYLocalDisplayManager::shelfMatrixClass() const {
    return [](const platform::ui::Rect& frame) { return platform::make<TYLocalShelfMatrix>(frame); };
}

std::string TYLocalDisplayManager::repairedPath(const std::string& path, bool* changed) {
    std::string p = path;
    bool didChange = false;
    // Drops one component at a time until the path is readable. If "/a/b/c" and "/a/b" are
    // unreadable but "/a" is readable, the result is "/a" and changed is true. The home folder is
    // taken without a further test, which ends the loop.
    while (!isReadable(p)) {
        didChange = true;
        const std::string up = stringByDeletingLastPathComponent(p, '/');
        // Nothing left to drop (also "/" itself unreadable): the home folder.
        if (up.empty() || up == p) {
            p = platform::FileManager::homeDirectory();
            break;
        }
        p = up;
    }
    if (changed) *changed = didChange;
    return p;
}

int TYLocalDisplayManager::loadFromDictAnswer(const platform::Dictionary& dict) {
    auto it = dict.find("TYViewerPath");
    bool changed = false;
    const std::string path = repairedPath(it == dict.end() ? std::string() : it->second.stringValue(), &changed);
    if (!changed) return TYDisplayManager::loadFromDictAnswer(dict);
    // The caller's dictionary stays untouched. Both keys get the repaired path, so the current rep
    // cannot point below a folder that was given up.
    platform::Dictionary repaired = dict;
    repaired["TYViewerPath"] = platform::Value(path);
    repaired["TYCurrentFileRep"] = platform::Value(path);
    return TYDisplayManager::loadFromDictAnswer(repaired);
}

void TYLocalDisplayManager::loadRepResetHistory(const RepRef& rep, int flag) {
    auto win = window();
    // Screen updates are held back while the folder reloads. The same window pointer is tested
    // again at the end, so the two calls stay paired.
    if (win) win->disableFlushWindow();
    // Marked not loaded, the folder is read from the disk again on the way.
    if (rep && rep->isDirectory() && !rep->isLoading()) rep->repStatus(TYRepStatus::NotLoaded);
    TYDisplayManager::loadRepResetHistory(rep, flag);
    if (win) win->enableFlushWindow();
}

void TYLocalDisplayManager::selectPathWithString(const std::string& path) {
    if (path.empty() || hasTerminated()) return;
    if (platform::FileManager::exists(path)) {
        TYDisplayManager::selectPathWithString(path);
        return;
    }
    if (auto controller = tyGlobals().appDelegate)
        controller->runAlertSheetInWindow(window(), localized("Alert"), "", "", "", nullptr,
                                          localized("%@ does not exist"), {path});
}

void TYLocalDisplayManager::currentFileRep(const RepRef& rep) {
    // The base class takes the rep first. The title names the folder shown in the viewer, not the
    // rep: selecting a file inside "Documents" gives "Documents".
    TYDisplayManager::currentFileRep(rep);
    auto win = window();
    auto view = currentViewer();
    auto folder = view ? view->directoryRep() : nullptr;
    if (win && folder) win->setTitle(folder->filename());
}

void TYLocalDisplayManager::setupInspector() {
    // The box is made once and reused when the inspector is set up again.
    if (!infoBoxL_.box) infoBoxL_ = makeInfoBox(true);
    setupInfoBox(infoBoxL_);
    TYDisplayManager::setupInspector();
}

void TYLocalDisplayManager::updateInspector() {
    if (hasTerminated()) return;
    TYDisplayManager::updateInspector();
    fillInfoBox(infoBoxL_, currentFileRep());
}

void TYLocalDisplayManager::resetDisplays() {
    // The image view does not exist until the info box has been made, so a reset before that skips
    // it.
    if (infoBoxL_.bigImageView) infoBoxL_.bigImageView->resetDisplays();
    TYDisplayManager::resetDisplays();
}

void TYLocalDisplayManager::ejectMedia(const platform::Ref<platform::Object>&) { ejectRep(currentFileRep()); }

void TYLocalDisplayManager::ejectRep(const RepRef& rep) {
    // A volume the user can unmount goes too, as the Eject item offers it.
    if (!rep || !(rep->isRemovable() || rep->isUnMountable()) || !tyGlobals().workspace) return;
    std::string reason;
    // The reason is passed by reference and shown in the sheet only when the unmount fails;
    // success ends silently.
    if (tyGlobals().workspace->unmountAndEjectVolume(rep->fullPath(), reason)) return;
    if (auto controller = tyGlobals().appDelegate)
        controller->runAlertSheetInWindow(window(), localized("Alert"), "", "", "", nullptr,
                                          localized("Unmount failed: %@"), {reason});
}

}   // namespace tessaray
