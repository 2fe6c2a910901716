/*
 * Gives a rep its identity, tree lock and change counter, and carries an operation from its panel
 * row to its end. startOperation adds the row and tells the site; the key it answers later leads
 * operationFinished back to that row. Status and counter are atomics, while the site reference is
 * read and written under the tree lock.
 */
#include "tessaray/model/TYGenericRep.h"

#include "tessaray/foundation/TYThreadChecks.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYOpInfo.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/ValueObject.h"

namespace tessaray {

namespace {

// Starts at 1, so 0 is not handed out as an identity; being atomic, it lets reps be made on
// several threads at once.
std::atomic<std::uint64_t> nextIdentity{1};

std::string localized(const char* english) { return platform::mainBundle().localizedString(english, "", ""); }

}   // namespace

// The rep begins with a lock of its own, so fsRep() can lock even before a site is set.
TYGenericRep::TYGenericRep() : identity_(nextIdentity.fetch_add(1)), lock_(std::make_shared<TYTreeLock>()) {}

TYGenericRep::~TYGenericRep() = default;

std::string TYGenericRep::opName(TYOpCode op) { return localized(opInfo(op).title); }

std::optional<std::string> TYGenericRep::shortOpName(TYOpCode op) {
    const char* s = opInfo(op).shortTitle;
    if (!s) return std::nullopt;
    return localized(s);
}

std::string TYGenericRep::initNotificationName() const { return "TY_INIT_" + std::to_string(identity_); }

platform::Ref<TYFileSystemRep> TYGenericRep::fsRep() const {
    std::lock_guard<TYTreeLock> guard(*lock_);
    return fsRep_.lock();
}

void TYGenericRep::fsRep(const platform::Ref<TYFileSystemRep>& site) {
    // Later sites, and null, leave the lock alone, so threads already using the rep keep meeting
    // on one mutex.
    if (site && !hasSiteLock_) {
        lock_ = site->treeLockRef();
        hasSiteLock_ = true;
    }
    // Taken after the swap: a guard on the old mutex could outlive it, since the assignment may
    // drop its last reference.
    std::lock_guard<TYTreeLock> guard(*lock_);
    fsRep_ = site;
}

void TYGenericRep::repStatus(TYRepStatus status) {
    repStatus_.store(status);
    updateCurrentVersion(false);
}

// fetch_add answers the old value, hence the + 1: from 7 it stores and answers 8, from 4294967295
// both become 0.
std::uint32_t TYGenericRep::updateCurrentVersion(bool /*flag*/) { return currentVersion_.fetch_add(1) + 1; }

std::string TYGenericRep::startOperation(TYOpCode op, const platform::Ref<TYGenericRep>& source,
                                         const platform::Ref<TYInfoDictionary>& info, int needKillButton,
                                         int needProgressBar) {
    assertMainThread("TYGenericRep::startOperation");
    platform::log(4, className(), "startOperation:source:info:needKillButton:needProgressBar:", "");
    auto panel = tyGlobals().processPanelManager;
    if (!panel) return "";
    std::string key = panel->addOp(op, source, self(), info, needKillButton, needProgressBar);
    // Without a row there is no operation to end, so the site hears of a start only when a key
    // came back.
    if (!key.empty())
        if (auto site = fsRep()) site->operationStarted();
    return key;
}

void TYGenericRep::operationFinished(const std::string& key, const platform::Ref<platform::Object>& /*data*/,
                                     TYRetCode retCode) {
    assertMainThread("TYGenericRep::operationFinished");
    auto panel = tyGlobals().processPanelManager;
    if (key.empty() || !panel) return;
    auto cell = panel->processCellWithKey(key);
    if (!cell) return;
    platform::log(3, className(), "operationFinished:data:retCode:", key);
    updateCurrentVersion(false);
    auto site = fsRep();
    // On a terminated site only the row goes; viewers, windows and the site are not told.
    if (site && site->hasTerminated()) {
        panel->removeProcessCell(cell);
        return;
    }
    // Removing the row may drop the last other reference to this rep.
    auto keep = self();
    if (retCode == TYRetCode::Done && site) {
        if (auto viewer = site->viewerWithID(cell->sourceViewerID())) viewer->operationFinished(cell);
    }
    queueUpdateDisplays();
    if (auto controller = tyGlobals().appDelegate) controller->updateWindows();
    // The row goes after the viewer has used the cell, and before the site hears of the end.
    panel->removeProcessCell(cell);
    if (site) site->operationFinished();
}

int TYGenericRep::changeNameTo(const std::string& newName) {
    assertMainThread("TYGenericRep::changeNameTo");
    platform::log(4, className(), "changeNameTo:", "");
    auto info = platform::make<TYInfoDictionary>();
    (*info)[std::to_string(TYOpCode::Rename)] = platform::box(newName);
    std::string key = startOperation(TYOpCode::Rename, nullptr, info, 1, 0);
    if (key.empty()) return 0;
    auto site = fsRep();
    // A 0 from changeName means the site took no work, so the row is closed here; otherwise the
    // site holds the key.
    if (!site || site->changeName(selfAs<TYGenericRep>(), newName, key) == 0)
        TYGenericRep::operationFinished(key, nullptr, TYRetCode::Done);
    return 1;
}

// Keeps lock_, so the rep can still be locked afterwards and fsRep() then answers null.
void TYGenericRep::unload() {
    std::lock_guard<TYTreeLock> guard(*lock_);
    fsRep_.reset();
}

std::string TYGenericRep::description() const { return className(); }

}   // namespace tessaray
