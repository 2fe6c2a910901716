/*
 * Guards a node's rep, backup name and child list with one mutex, held for a single call at a
 * time. Getters return copies made under that lock, so a caller's read followed by a write is not
 * atomic.
 */
#include "tessaray/operations/TYFileTransfer.h"

#include "platform/core/Format.h"
#include "platform/core/Log.h"

#include <algorithm>

namespace tessaray {

namespace {

void refuseNull(const char* method) {
    if (platform::logEnabled(0))
        platform::logLine(0, platform::format("%@:%s - %@", "TYFileTransfer", method, "NO TRANSFER ERROR"));
}

}   // namespace

TYFileTransfer::NodeRef TYFileTransfer::newWithRep(const RepRef& rep) {
    auto node = platform::make<TYFileTransfer>();
    node->fileRep(rep);
    return node;
}

void TYFileTransfer::addTransferObject(const NodeRef& node) {
    // Refused before the lock is taken, so logging never runs with the mutex held.
    if (!node) return refuseNull("addTransferObject:");
    std::lock_guard guard(mutex_);
    transferObjects_.push_back(node);
}

void TYFileTransfer::removeTransferObject(const NodeRef& node) {
    if (!node) return refuseNull("removeTransferObject:");
    std::lock_guard guard(mutex_);
    // Every matching entry goes: removing A from A, B, A leaves B. An absent node changes nothing.
    transferObjects_.erase(std::remove(transferObjects_.begin(), transferObjects_.end(), node), transferObjects_.end());
}

void TYFileTransfer::clearTransferObjects() {
    std::lock_guard guard(mutex_);
    transferObjects_.clear();
}

std::optional<std::vector<TYFileTransfer::NodeRef>> TYFileTransfer::transferEnumerator() const {
    std::lock_guard guard(mutex_);
    if (transferObjects_.empty()) return std::nullopt;
    // The caller walks its own copy, so later adds or removals don't disturb the loop; the child
    // nodes themselves are shared.
    return transferObjects_;
}

std::vector<TYFileTransfer::NodeRef> TYFileTransfer::transferObjects() const {
    std::lock_guard guard(mutex_);
    return transferObjects_;
}

TYFileTransfer::RepRef TYFileTransfer::fileRep() const {
    std::lock_guard guard(mutex_);
    return fileRep_;
}

void TYFileTransfer::fileRep(const RepRef& rep) {
    std::lock_guard guard(mutex_);
    fileRep_ = rep;
}

std::optional<std::string> TYFileTransfer::backupName() const {
    std::lock_guard guard(mutex_);
    return backupName_;
}

void TYFileTransfer::backupName(const std::optional<std::string>& path) {
    std::lock_guard guard(mutex_);
    backupName_ = path;
}

std::string TYFileTransfer::description() const {
    // The getter locks the non-recursive mutex itself, so holding it here would deadlock. The
    // local reference keeps the rep alive if another thread replaces it meanwhile.
    const RepRef rep = fileRep();
    return rep ? rep->description() : std::string();
}

}   // namespace tessaray
