/*
 * Gives constant answers without any lookup: no list, and false whatever the extension.
 */
#include "tessaray/foundation/TYTypeTable.h"

namespace tessaray {

std::optional<StringArray> knownFileExtensions() { return std::nullopt; }

bool isFileExtensionKnown(const std::string& /*extension*/) { return false; }

}   // namespace tessaray
