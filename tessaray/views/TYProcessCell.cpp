/*
 * Represents one running operation as a row: its source, its target, the object doing the work and
 * a title built from them. Setting opObject lets that object point the row's meters at its own
 * progress values, which progressData and progressMessage then read. The object and the meter
 * pointers are shared under threadLock, while the key has a mutex of its own. Cancelling clears
 * the meters those readers depend on and marks the row aborted; unload drops the references to the
 * object, source and target.
 */
#include "tessaray/views/TYProcessCell.h"

#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYFSInfo.h"
#include "tessaray/model/TYFileRep.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYOpInfo.h"
#include "tessaray/operations/TYConnection.h"
#include "tessaray/operations/TYDownloadAgent.h"
#include "tessaray/operations/TYHandleOwner.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/ui/Window.h"

namespace tessaray {

namespace {

std::string localized(const std::string& english) { return platform::mainBundle().localizedString(english, "", ""); }

// The host of an object: its site's remoteHostName ("" without a site).
std::string hostOf(const platform::Ref<platform::Object>& object) {
    if (auto site = std::dynamic_pointer_cast<TYFileSystemRep>(object)) return site->remoteHostName();
    if (auto rep = std::dynamic_pointer_cast<TYGenericRep>(object))
        if (auto site = rep->fsRep()) return site->remoteHostName();
    return "";
}

std::string fullPathOf(const platform::Ref<platform::Object>& object) {
    if (auto rep = std::dynamic_pointer_cast<TYFileRep>(object)) return rep->fullPath();
    return "";
}

// The path of an object; a selection of exactly one member gives that member's.
std::string pathOf(const platform::Ref<platform::Object>& object) {
    if (auto rep = std::dynamic_pointer_cast<TYFileRep>(object)) {
        if (rep->isMultiple()) {
            auto members = rep->selectedArray();
            if (members.size() == 1 && members.front()) return members.front()->fullPath();
        }
        return rep->fullPath();
    }
    return "";
}

platform::Ref<platform::ui::Window> visibleWindowOf(const platform::Ref<TYDisplayManagerBase>& viewer) {
    // A window that exists but is hidden counts as none, so messageWindow moves on to its next
    // candidate.
    if (!viewer) return nullptr;
    auto window = viewer->window();
    return window && window->isVisible() ? window : nullptr;
}

}   // namespace

TYProcessCell::TYProcessCell() { unloadTransferMeters(); }

TYProcessCell::~TYProcessCell() { platform::log(4, "TYProcessCell", "dealloc", ""); }

platform::Ref<platform::ui::Cell> TYProcessCell::copy() const {
    // Rows are records of operations, not prototypes: a copy is a fresh row.
    return platform::make<TYProcessCell>();
}

std::string TYProcessCell::key() const {
    // The key is returned as a copy made under its own mutex, so reading it does not wait for
    // threadLock.
    std::lock_guard guard(keyMutex_);
    return key_;
}

void TYProcessCell::key(const std::string& key) {
    std::lock_guard guard(keyMutex_);
    key_ = key;
}

platform::Ref<TYGenericRep> TYProcessCell::srcRep() const { return srcRep_; }
void TYProcessCell::srcRep(const platform::Ref<TYGenericRep>& rep) { srcRep_ = rep; }
platform::Ref<platform::Object> TYProcessCell::targetRep() const { return targetRep_; }
void TYProcessCell::targetRep(const platform::Ref<platform::Object>& rep) { targetRep_ = rep; }

platform::Ref<OpObjectProtocol> TYProcessCell::opObject() const {
    std::lock_guard guard(tyGlobals().threadLock);
    return opObject_;
}

void TYProcessCell::opObject(const platform::Ref<OpObjectProtocol>& object) {
    // Declared before the guard, this is destroyed after it, so the last reference to the old
    // object is dropped with threadLock already released.
    platform::Ref<OpObjectProtocol> previous;
    std::lock_guard guard(tyGlobals().threadLock);
    // The meters belong to the old object and must not outlive the change. Setting null therefore
    // leaves them cleared, while setting a new object fills them again below.
    if (object != opObject_) unloadTransferMetersLocked();
    previous = std::move(opObject_);
    opObject_ = object;
    if (object)
        object->addresses(&fileTransferSize_, &totalTransferSize_, &fileBytesTransferred_, &totalBytesTransferred_,
                          &fileTransferPercent_, &totalTransferPercent_, &fileTransferAvg_, &totalTransferAvg_,
                          &lastReportTime_, &totalTransferStart_, &stringArg_, &tetaString_, &fetaString_,
                          &curFileName_);
}

platform::Ref<TYFileSystemRep> TYProcessCell::srcFSRep() const { return srcRep_ ? srcRep_->fsRep() : nullptr; }

platform::Ref<TYFileSystemRep> TYProcessCell::targetFSRep() const {
    if (auto site = std::dynamic_pointer_cast<TYFileSystemRep>(targetRep_)) return site;
    if (auto rep = std::dynamic_pointer_cast<TYGenericRep>(targetRep_)) return rep->fsRep();
    return nullptr;
}

std::string TYProcessCell::makeTitleString(int flag) const {
    using enum codes::TYOpCode;
    const TYOpInfo& info = opInfo(op_);
    // The operation's pass is looked at before its code, so preparing and transferring have one
    // form of title whatever the operation; transfers of documents go on to the switch.
    if (info.pass == TYOpPass::Preparing) return localized("Preparing for file transfer");
    if (info.pass == TYOpPass::Transfer && !info.document) {
        // Untranslated, this gives "alpha:/a/f -> beta:/c". Without a source site the first host
        // and its colon both vanish, leaving "/a/f -> beta:/c".
        const bool hasSite = srcRep_ && srcRep_->fsRep();
        return platform::format(localized("%@%@%@ -> %@:%@"), hasSite ? hostOf(srcRep_) : std::string(),
                                hasSite ? ":" : "", pathOf(srcRep_), hostOf(targetRep_), fullPathOf(targetRep_));
    }
    switch (op_) {
    case VerifySettings: return platform::format(localized("Verifying Settings for %@"), hostOf(targetRep_));
    case InitSite: {
        auto site = std::dynamic_pointer_cast<TYFileSystemRep>(targetRep_);
        if (site && site->isLocal()) return localized("Checking Local File System");
        return platform::format(localized("Connecting to %@"), hostOf(targetRep_));
    }
    case VolumeInfo: return platform::format("%@ %@", TYGenericRep::opName(op_), hostOf(targetRep_));
    case MountPointInfo: {
        platform::Ref<platform::Object> volume;
        // The target here is an information record, not a rep, so the host comes from the rep the
        // record was made for.
        if (auto info = std::dynamic_pointer_cast<TYFSInfo>(targetRep_)) volume = info->srcRep();
        return platform::format("%@ %@", TYGenericRep::opName(op_), hostOf(volume));
    }
    case OpenDocument: return platform::format(localized("Opening %@"), pathOf(targetRep_));
    case SaveBack: return platform::format(localized("Saving back %@"), fullPathOf(targetRep_));
    case Download: {
        std::string url;
        // A password in the URL is never shown.
        if (auto connection = std::dynamic_pointer_cast<TYConnection>(opObject()))
            url = TYDownloadAgent::displayText(connection->downloadURL());
        return platform::format(localized("Downloading %@"), url);
    }
    default: {
        std::string where;
        // A nonzero flag puts the full path in the title, which is empty for a target that is not
        // a TYFileRep; setDisplayString passes 0 and gets the description.
        if (targetRep_) where = flag ? fullPathOf(targetRep_) : targetRep_->description();
        return platform::format(localized("%@ %@:%@"), TYGenericRep::opName(op_), hostOf(targetRep_), where);
    }
    }
}

void TYProcessCell::setDisplayString() { setStringValue(makeTitleString(0)); }

void TYProcessCell::progressData(double* totalSize, double* fileSize, double* totalBytes, double* fileBytes,
                                 int* totalPercent, int* filePercent, std::string* curFileName, std::string* teta,
                                 std::string* feta, std::string* avg) const {
    // The lock is held for the whole read, because another thread may clear the meters or replace
    // the object they point into.
    std::lock_guard guard(tyGlobals().threadLock);
    // Without a positive total size no output is written, so callers must set their variables
    // beforehand. Each output pointer may be null when its value is not wanted.
    if (!opObject_ || !totalTransferSize_ || *totalTransferSize_ <= 0) return;
    const double fileSizeMeter = fileTransferSize_ ? *fileTransferSize_ : 0;
    const int filePercentMeter = fileTransferPercent_ ? *fileTransferPercent_ : 0;
    if (totalBytes) *totalBytes = totalBytesTransferred_ && *totalBytesTransferred_ > 0 ? *totalBytesTransferred_ : 0;
    if (fileBytes) {
        const double done = fileBytesTransferred_ ? *fileBytesTransferred_ : 0;
        *fileBytes = done > 0 ? done : 0;
        // When no bytes have been counted yet, the amount is worked out from the percentage: a
        // file of 2000 at 25 percent gives 500.
        if (done < 1 && fileSizeMeter > 0 && filePercentMeter > 0) *fileBytes = fileSizeMeter * filePercentMeter / 100;
    }
    if (totalSize) *totalSize = *totalTransferSize_;
    if (fileSize && fileSizeMeter > 0) *fileSize = fileSizeMeter;
    // A total of 1 or less is not taken as a real size. The file's own size and percentage then
    // stand in for the total, so the overall progress still moves.
    const bool mirrored = *totalTransferSize_ <= 1;
    if (mirrored && totalSize) *totalSize = fileSizeMeter;
    if (!fileTransferPercent_) return;
    const int p = *fileTransferPercent_;
    int fileOut;
    // Percentages outside the range are clamped: 150 is reported as 100 with the file's size, and
    // -1 as 0 with size 0. In both cases the function ends before the name, rate and time texts.
    if (p > 101) {
        fileOut = 100;
        if (fileSize) *fileSize = fileSizeMeter;
    } else if (p < 0) {
        fileOut = 0;
        if (fileSize) *fileSize = 0;
    } else {
        fileOut = p;
    }
    if (filePercent) *filePercent = fileOut;
    if (mirrored && totalPercent) *totalPercent = fileOut;
    if (p > 101 || p < 0) return;
    // A positive total percentage replaces the mirrored one written above, so this must come after
    // it.
    if (totalPercent && totalTransferPercent_ && *totalTransferPercent_ > 0) *totalPercent = *totalTransferPercent_;
    if (curFileName && curFileName_ && !curFileName_->empty()) *curFileName = *curFileName_;
    // A rate of 1 or less is treated as not yet known, and the caller's text stays as it was.
    if (avg && fileTransferAvg_ && *fileTransferAvg_ > 1)
        *avg = platform::format(localized("%@/sec"), stringForSize(*fileTransferAvg_));
    if (teta && tetaString_ && !tetaString_->empty()) *teta = *tetaString_;
    if (feta && fetaString_ && !fetaString_->empty()) *feta = *fetaString_;
}

void TYProcessCell::progressMessage(std::string* message) const {
    std::lock_guard guard(tyGlobals().threadLock);
    // An empty text leaves the caller's message untouched, so the last one shown can remain.
    if (message && stringArg_ && !stringArg_->empty()) *message = *stringArg_;
}

void TYProcessCell::progressMessage(std::string* message, int* percent) const {
    std::lock_guard guard(tyGlobals().threadLock);
    if (message && stringArg_ && !stringArg_->empty()) *message = *stringArg_;
    // A percentage of zero is not written either; the caller keeps its earlier value.
    if (percent && totalTransferPercent_ && *totalTransferPercent_ > 0) *percent = *totalTransferPercent_;
}

void TYProcessCell::killProcess(const platform::Ref<platform::Object>& /*sender*/) {
    {
        std::lock_guard guard(tyGlobals().threadLock);
        try {
            // The meters go first: once the size and text pointers are null, progressData and
            // progressMessage report nothing, even though opObject_ itself is kept.
            totalTransferSize_ = nullptr;
            fileTransferSize_ = nullptr;
            fileTransferPercent_ = nullptr;
            totalTransferPercent_ = nullptr;
            stringArg_ = tetaString_ = fetaString_ = curFileName_ = nullptr;
            // The local reference keeps the object alive through both calls. The handle is given
            // up before the object hears of the cancel, and the row passed along is null if
            // nothing owns it any more.
            if (auto object = opObject_) {
                object->deallocateHandle();
                object->opCancelled(std::dynamic_pointer_cast<platform::Object>(weak_from_this().lock()));
            }
        } catch (...) {
            // A failing cancel still leaves the row aborted.
        }
    }
    // This runs after the cancel calls, so opCancelled does not yet see the flag set by this call.
    aborted_ = 1;
}

void TYProcessCell::reallyKillprocess() {
    // Only an object that owns a handle is acted on, and opCancelled is not called. opObject() has
    // released threadLock by the time the handle is freed.
    if (auto owner = std::dynamic_pointer_cast<TYHandleOwner>(opObject())) owner->reallyDeallocateHandle();
    aborted_ = 1;
}

platform::Ref<platform::ui::Window> TYProcessCell::messageWindow() const {
    auto target = targetFSRep();
    auto source = srcFSRep();
    // The viewer that started the operation comes first, on the target's site and then on the
    // source's, and its window is returned even when hidden. After that only visible windows
    // count: the main viewers in the same order, then the login panel, else null.
    if (!sourceViewerID_.empty()) {
        if (target)
            if (auto viewer = target->viewerWithID(sourceViewerID_)) return viewer->window();
        if (source)
            if (auto viewer = source->viewerWithID(sourceViewerID_)) return viewer->window();
    }
    if (target)
        if (auto window = visibleWindowOf(target->mainViewer())) return window;
    if (source)
        if (auto window = visibleWindowOf(source->mainViewer())) return window;
    if (auto controller = tyGlobals().appDelegate) {
        auto login = controller->loginPanel();
        if (login && login->isVisible()) return login;
    }
    return nullptr;
}

void TYProcessCell::unloadTransferMeters() {
    // This takes threadLock itself; code already holding the lock uses unloadTransferMetersLocked.
    std::lock_guard guard(tyGlobals().threadLock);
    unloadTransferMetersLocked();
}

void TYProcessCell::unloadTransferMetersLocked() {
    // The caller must hold threadLock. Only the pointers are cleared; the values they led to
    // belong to the operation's object.
    fileTransferPercent_ = totalTransferPercent_ = fileTransferAvg_ = totalTransferAvg_ = nullptr;
    totalTransferStart_ = lastReportTime_ = nullptr;
    fileTransferSize_ = totalTransferSize_ = fileBytesTransferred_ = totalBytesTransferred_ = nullptr;
    stringArg_ = tetaString_ = fetaString_ = curFileName_ = nullptr;
}

void TYProcessCell::unload() {
    // The object is moved out under the lock but released when the function ends, so its
    // destructor does not run with threadLock held here.
    platform::Ref<OpObjectProtocol> object;
    {
        std::lock_guard guard(tyGlobals().threadLock);
        object = std::move(opObject_);
        opObject_.reset();
        unloadTransferMetersLocked();
    }
    srcRep_.reset();
    targetRep_.reset();
    warningMessage_.clear();
}

}   // namespace tessaray
