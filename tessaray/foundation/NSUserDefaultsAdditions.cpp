/*
 * Changes saved settings by copying the whole persistent domain out of the standard defaults,
 * editing the copy, storing it back and then synchronizing. The store must come before the
 * synchronize, or the edit would not be part of what is saved.
 */
#include "tessaray/foundation/NSUserDefaultsAdditions.h"

#include "platform/core/UserDefaults.h"

namespace tessaray {

void writePersistentDefaults(const std::string& key, const platform::Value& value) {
    if (key.empty() || value.isNull()) return;
    auto& defaults = platform::UserDefaults::standard();
    platform::Dictionary domain = defaults.persistentDomain();
    domain[key] = value;
    defaults.setPersistentDomain(domain);
    defaults.synchronize();
}

void writeDictPersistentDefaults(const platform::Dictionary& entries) {
    auto& defaults = platform::UserDefaults::standard();
    platform::Dictionary domain = defaults.persistentDomain();
    // An entry replaces a stored one of the same key; other stored keys stay.
    for (const auto& [key, value] : entries) domain[key] = value;
    defaults.setPersistentDomain(domain);
    defaults.synchronize();
}

void removeFromPersistentDefaults(const std::string& key) {
    auto& defaults = platform::UserDefaults::standard();
    if (key.empty() || !defaults.hasPersistentDomain()) return;
    platform::Dictionary domain = defaults.persistentDomain();
    domain.erase(key);
    defaults.setPersistentDomain(domain);
    defaults.synchronize();
}

}   // namespace tessaray
