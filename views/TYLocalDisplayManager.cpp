/*
 * Creates managers for local viewer windows and restores their saved state, first making sure the
 * saved folder can still be read. Restoring runs the path through the repair loop, which asks a
 * replaceable check at each level, and then hands the base class either the original dictionary or
 * a corrected copy. The check is shared by all managers.
 */
#include "views/TYLocalDisplayManager.h"

#include "foundation/NSStringAdditions.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "views/TYLocalShelfMatrix.h"

namespace tessaray {

namespace {
TYLocalDisplayManager::ReadableCheck& readableCheck() {
    static TYLocalDisplayManager::ReadableCheck check;
    return check;
}
bool isReadable(const std::string& path) {
    const auto& check = readableCheck();
    return check ? check(path) : platform::FileManager::isReadable(path);
}
} // namespace

void TYLocalDisplayManager::setReadableCheck(ReadableCheck check) { readableCheck() = std::move(check); }

// Gives null when init fails, after logging the error, so callers, makeSameKind() included, must
// expect it.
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

// Climbs one folder per turn until the check passes. If only /a is readable, /a/b/c goes to /a/b
// and then /a, with changed set to true. The home folder is taken without being checked, which
// guarantees that the loop ends.
std::string TYLocalDisplayManager::repairedPath(const std::string& path, bool* changed) {
    std::string p = path;
    bool didChange = false;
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
    // The caller's dictionary is const, so a copy is altered. Both entries get the repaired path,
    // otherwise the current file could still point into the lost folder.
    platform::Dictionary repaired = dict;
    repaired["TYViewerPath"] = platform::Value(path);
    repaired["TYCurrentFileRep"] = platform::Value(path);
    return TYDisplayManager::loadFromDictAnswer(repaired);
}

} // namespace tessaray
