// Extension methods on the user defaults: changes written straight into the
// program's persistent domain (the standard defaults, whose identifier is
// the main bundle's) and saved at once.
#pragma once

#include "platform/core/Value.h"

#include <string>

namespace tessaray {

// Sets the value for the key in the persistent domain (made when there is
// none) and saves it. Nothing for an empty key or a null value.
void writePersistentDefaults(const std::string& key, const platform::Value& value);
// Adds every entry of the dictionary to the persistent domain and saves it.
void writeDictPersistentDefaults(const platform::Dictionary& entries);
// Removes the key from the persistent domain and saves it. Nothing for an
// empty key or when there is no persistent domain.
void removeFromPersistentDefaults(const std::string& key);

}   // namespace tessaray
