// The save panel's type table: no file extension counts as known, so the
// save panel never hides or adds one.
#pragma once

#include "tessaray/foundation/NSStringAdditions.h"

#include <optional>
#include <string>

namespace tessaray {

// None: the panel knows no extensions.
std::optional<StringArray> knownFileExtensions();
// NO for every extension.
bool isFileExtensionKnown(const std::string& extension);

}   // namespace tessaray
