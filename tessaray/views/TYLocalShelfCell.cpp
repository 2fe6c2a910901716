/*
 * Restores a shelf slot from a saved dictionary only when that dictionary exists and its
 * TYViewerShelfPath can be read now; otherwise it returns false before the base class loads
 * anything.
 */
#include "tessaray/views/TYLocalShelfCell.h"

#include "platform/core/FileManager.h"

namespace tessaray {

platform::Ref<platform::ui::Cell> TYLocalShelfCell::copy() const { return platform::make<TYLocalShelfCell>(*this); }

bool TYLocalShelfCell::loadFromDict(const platform::Dictionary* dict) {
    if (!dict) return false;
    auto path = dict->find("TYViewerShelfPath");
    if (path == dict->end() || !platform::FileManager::isReadable(path->second.stringValue())) return false;
    return TYShelfCell::loadFromDict(dict);
}

}   // namespace tessaray
