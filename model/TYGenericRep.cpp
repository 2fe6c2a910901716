/*
 * Ties a rep to its site and runs the life of an operation on it. startOperation adds a row to the
 * process panel and tells the site; the key it returns identifies that row until operationFinished
 * informs the viewer, refreshes the displays, removes the row and tells the site again. The weak
 * site reference is guarded by a tree lock, while status and version changes go through atomics.
 */
#include "model/TYGenericRep.h"

#include "model/TYAppControllerBase.h"
#include "model/TYFileSystemRep.h"
#include "model/TYProcessPanelManagerBase.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/ValueObject.h"
#include "platform/ui/Application.h"

namespace tessaray {

namespace {

// Atomic, so that reps created on different threads still get different numbers.
std::atomic<std::uint64_t> nextIdentity{1};

struct OpNames {
    const char* name;
    const char* shortName;   // nullptr: none
};

// The texts are English and serve as lookup keys for localized, so changing one here also needs a
// change in the translations.
OpNames opNames(TYOpCode op) {
    switch (op) {
    case 3: return {"Loading Directory", nullptr};
    case 7: return {"Loading Filesystem Info", nullptr};
    case 8: return {"Setting Permissions", "Set Permissions on"};
    case 9: return {"Loading Filesystem Info", nullptr};
    case 10: return {"Renaming", "Rename"};
    case 11: return {"Sizing", nullptr};
    case 13: return {"Moving", "Move"};
    case 14: return {"Copying", "Copy"};
    case 15: return {"Linking", nullptr};
    case 16: return {"Deleting", "Delete"};
    case 17: return {"Compressing", "Compress"};
    case 18: return {"Duplicating", "Duplicate"};
    case 20: return {"Setting File Group", "Set File Group on"};
    case 29: return {"Decompressing", "Decompress"};
    case 30: return {"Initializing File System", nullptr};
    case 35: return {"Loading Link Target", nullptr};
    case 39: case 41: case 44: case 46: case 48: case 50: case 52:
        return {"Preparing for File Transfer", "Transfer"};
    case 40: case 42: case 51: case 53: return {"Transferring Files", "Transfer"};
    case 45: return {"Opening Document", nullptr};
    case 47: return {"Saving back", nullptr};
    case 54: return {"Moving to Trash", "Move to Trash"};
    case 55: return {"Setting File Owner", "Set File Owner on"};
    case 56: return {"Resolving Links", nullptr};
    case 57: return {"Linking", nullptr};
    case 58: return {"Verifying Settings", nullptr};
    default: return {"File Operation", nullptr};   // 19, 36, 49, 59 and every code without a name
    }
}

std::string localized(const char* english) { return platform::mainBundle().localizedString(english, "", ""); }

} // namespace

// A new rep has a lock of its own, so the accessors work before it belongs to a site.
TYGenericRep::TYGenericRep() : identity_(nextIdentity.fetch_add(1)), lock_(std::make_shared<TYTreeLock>()) {}

TYGenericRep::~TYGenericRep() = default;

std::string TYGenericRep::opName(TYOpCode op) { return localized(opNames(op).name); }

std::optional<std::string> TYGenericRep::shortOpName(TYOpCode op) {
    const char* s = opNames(op).shortName;
    // No short name is reported as none rather than as an empty text, so callers can tell the
    // difference.
    if (!s) return std::nullopt;
    return localized(s);
}

std::string TYGenericRep::initNotificationName() const { return "TY_INIT_" + std::to_string(identity_); }

platform::Ref<TYFileSystemRep> TYGenericRep::fsRep() const {
    std::lock_guard<TYTreeLock> guard(*lock_);
    // Promoted under the lock; the result is null after unload or once the site is gone, so
    // callers must check it.
    return fsRep_.lock();
}

void TYGenericRep::fsRep(const platform::Ref<TYFileSystemRep>& site) {
    // The first site's lock replaces the private one, so reps that join the same site first share
    // a lock. Later calls, with null or another site, keep that lock.
    if (site && !hasSiteLock_) {
        lock_ = site->treeLockRef();
        hasSiteLock_ = true;
    }
    std::lock_guard<TYTreeLock> guard(*lock_);
    fsRep_ = site;
}

void TYGenericRep::repStatus(TYRepStatus status) {
    // Stored before the counter moves, so whoever sees the new version also finds the new status.
    repStatus_.store(status);
    updateCurrentVersion(false);
}

// fetch_add gives the old value, hence the + 1: a counter at 4 becomes 5 and 5 is returned. The
// flag has no effect.
std::uint32_t TYGenericRep::updateCurrentVersion(bool /*flag*/) { return currentVersion_.fetch_add(1) + 1; }

std::string TYGenericRep::startOperation(TYOpCode op, const platform::Ref<TYGenericRep>& source,
                                         const platform::Ref<TYInfoDictionary>& info, int needKillButton,
                                         int needProgressBar) {
    platform::log(4, className(), "startOperation:source:info:needKillButton:needProgressBar:", "");
    auto panel = _processPanelManager;
    // An empty key means that nothing was started, and callers must then not go on to the site.
    if (!panel) return "";
    std::string key = panel->addOp(op, source, self(), info, needKillButton, needProgressBar);
    if (!key.empty())
        if (auto site = fsRep()) site->operationStarted();
    return key;
}

void TYGenericRep::operationFinished(const std::string& key, const platform::Ref<platform::Object>& /*data*/,
                                     TYRetCode retCode) {
    auto panel = _processPanelManager;
    if (key.empty() || !panel) return;
    auto cell = panel->processCellWithKey(key);
    // A key without a row is ignored, so the site is not told about an operation the panel does
    // not know.
    if (!cell) return;
    platform::log(3, className(), "operationFinished:data:retCode:", key);
    updateCurrentVersion(false);
    auto site = fsRep();
    // For a terminated site only the row is removed; viewer, displays and site are left alone.
    if (site && site->hasTerminated()) {
        panel->removeProcessCell(cell);
        return;
    }
    // Removing the row may drop the last other reference to this rep.
    auto keep = self();
    // The viewer that started the operation hears of it only for return code 1, and needs the
    // cell, so the row is removed after this.
    if (retCode == 1 && site) {
        if (auto viewer = site->viewerWithID(cell->sourceViewerID())) viewer->operationFinished(cell);
    }
    queueUpdateDisplays();
    platform::ui::Application::shared().updateWindows();
    panel->removeProcessCell(cell);
    if (site) site->operationFinished();
}

// Returns 1 once the operation is opened, even if the site then declines; 0 means none was opened.
int TYGenericRep::changeNameTo(const std::string& newName) {
    platform::log(4, className(), "changeNameTo:", "");
    auto info = platform::make<TYInfoDictionary>();
    (*info)["10"] = platform::box(newName);
    std::string key = startOperation(10, nullptr, info, 1, 0);
    if (key.empty()) return 0;
    auto site = fsRep();
    // When no site takes the work, nothing else would close the operation, so it is finished at
    // once.
    if (!site || site->changeName(selfAs<TYGenericRep>(), newName, key) == 0)
        TYGenericRep::operationFinished(key, nullptr, 1);
    return 1;
}

void TYGenericRep::unload() {
    std::lock_guard<TYTreeLock> guard(*lock_);
    // Only the site reference goes; the rep keeps the shared lock, so the accessors still work
    // after unload.
    fsRep_.reset();
}

std::string TYGenericRep::description() const { return className(); }

} // namespace tessaray
